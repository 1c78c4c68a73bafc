// The test host: what core/host.h promises the window-free floor (qz-lower),
// for the tests of the formats, the core and the ops, in place of the main
// unit and the windows. The shared variables and the colour set-up are the
// main unit's own files (app/shared.cpp, app/colors.cpp); the conversions
// are qz-lower's. There is no info window: SetISTR keeps each line, for
// GetISTR, and records every call, for the tests to assert. There is no
// format table and no decompression here: ReadFileType answers
// RFT_UNKNOWN, ReadPicFile and UncompressFile fail with a reason on info
// line 1 (a test of the dispatch links the whole program). The writers'
// table and the control window's list are not here: no lower unit calls
// them (qz-lower-aislado links every lower object with this host alone).
#pragma once

#include <string>
#include <vector>

namespace qzhost {

// One SetISTR call: its line and the text as formatted.
struct InfoLine {
  int line;
  std::string text;
  bool operator==(const InfoLine &) const = default;
};

// Every SetISTR call since the start or the last ClearInfoLog, oldest
// first (calls with a line outside 0..NISTR-1 are ignored, as the main
// unit ignores them).
const std::vector<InfoLine> &InfoLog();
// Forgets the record and blanks every info line.
void ClearInfoLog();
// The texts set on one line, oldest first.
std::vector<std::string> InfoLinesOn(int line);

}  // namespace qzhost
