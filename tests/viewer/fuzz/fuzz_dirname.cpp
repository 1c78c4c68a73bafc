// Fuzz target: the file dialog's name field without a display. The input
// is a sequence of operations on one field: characters and editing keys
// (through the blank and '|' rules), Tab completion against a fixed list
// of entries, the suffix change for any format and colour kind. After each
// step the text stays within 255 bytes, the cursor within the text, a
// blank only inside a command and '|' only at the start or inside one,
// and completion only ever extends a plain name towards an entry.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/dir.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

namespace {
const char *const entries[] = {"d..", "dpics", " photo-one.gif", " photo-two.GIF", " plan.txt",
                               "xrun.sh", "lphoto", " Photo.Jpeg", " a b", " |odd"};
constexpr int NENTRIES = sizeof entries / sizeof entries[0];

bool isCommand(const std::string &s) { return !s.empty() && (s[0] == '!' || s[0] == '|'); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  char buf[DIR_MAXNAME + 1] = "";
  LEField f;
  LEInit(&f, buf, sizeof buf, nullptr, 0);
  for (size_t i = 0; i + 1 < size; i += 2) {
    int op = data[i] % 8, arg = data[i + 1];
    std::string before = buf;
    if (op < 5) {
      // A printable character, or an editing control key.
      int ch = op < 4 ? 32 + arg % 95 : "\x01\x02\x04\x05\x06\x08\x0b\x15\x7f"[arg % 9];
      int pos = f.pos;
      int ok = DirNameKey(&f, ch);
      if (!ok && (before != buf || f.pos != pos)) abort();
      // An accepted blank went inside a command, an accepted '|' at the
      // start or inside one.
      if (ok && ch == ' ' && (!isCommand(before) || pos == 0)) abort();
      if (ok && ch == '|' && pos != 0 && !isCommand(before)) abort();
    } else if (op == 5) {
      int r = DirComplete(&f, entries, NENTRIES);
      if (r == DIRCOMP_NONE && before != buf) abort();
      if (r != DIRCOMP_NONE) {
        if (std::strncmp(buf, before.c_str(), before.size()) != 0) abort();
        bool prefixOfEntry = false;
        for (const char *e : entries) prefixOfEntry = prefixOfEntry || std::strncmp(e + 1, buf, std::strlen(buf)) == 0;
        if (!prefixOfEntry) abort();
      }
      if (DirPrefixEntry(buf, entries, NENTRIES) < -1) abort();
    } else if (op == 6) {
      std::string changed = DirChangeSuffix(buf, arg % (DIR_NFORMATS + 1), (arg >> 4) % 4);
      // Only the part after the last dot may change.
      size_t dot = before.rfind('.');
      if (changed != before && (dot == std::string::npos || changed.compare(0, dot + 1, before, 0, dot + 1) != 0))
        abort();
      if (changed.size() <= DIR_MAXNAME) LESetText(&f, changed.c_str());
    } else {
      f.pos = arg % (DIR_MAXNAME + 2);
      DirNameKey(&f, 5);  // Ctrl-E puts a wild cursor back at the end
    }
    size_t len = std::strlen(buf);
    if (len > DIR_MAXNAME) abort();
    if (f.pos < 0 || f.pos > (int)len) abort();
  }
  return 0;
}
