// The test host (test-host.h): the main unit's services as the window-free
// floor's tests need them, with nothing drawn.
#include "test-host.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "core/color.h"
#include "core/host.h"

namespace {
// The same line width as the main unit's info lines, so GetISTR returns
// the same (possibly cut) text.
std::array<std::array<char, 256>, NISTR> istr{};
std::vector<qzhost::InfoLine> infoLog;
}  // namespace

void SetISTR(int line, const char *fmt, ...)
{
  if (line < 0 || line >= NISTR) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(istr[(size_t)line].data(), istr[0].size(), fmt, ap);
  va_end(ap);
  if (DEBUG) std::fprintf(stderr, "SetISTR(%d, %s)\n", line, istr[(size_t)line].data());
  infoLog.push_back({line, istr[(size_t)line].data()});
}

const char *GetISTR(int line)
{
  if (line < 0 || line >= NISTR) return "";
  return istr[(size_t)line].data();
}

const std::vector<qzhost::InfoLine> &qzhost::InfoLog() { return infoLog; }

void qzhost::ClearInfoLog()
{
  infoLog.clear();
  for (auto &l : istr) l[0] = '\0';
}

std::vector<std::string> qzhost::InfoLinesOn(int line)
{
  std::vector<std::string> out;
  for (const auto &l : infoLog)
    if (l.line == line) out.push_back(l.text);
  return out;
}

// No format table: a picture is read by calling its reader.
int ReadFileType(const char *) { return RFT_UNKNOWN; }

int ReadPicFile(const char *fname, int, PICDESC *, int)
{
  SetISTR(1, "%s:  no reader dispatch in the test host", fname);
  return 0;
}

int UncompressFile(const char *name, char *, size_t)
{
  SetISTR(1, "%s:  no decompression in the test host", name);
  return 0;
}

// No window shows the picture.
void HandleDispMode() {}

// core/color.h: no browser windows.
int BrowseMayUseCube() { return 0; }
int BrowseWindowsUp() { return 0; }
void RegenBrowseIcons() {}
