// Fuzz target: the line editor. The input picks the field's size (small
// or full), its starting text and filter, then a sequence of keys; after
// every key the text, cursor and length invariants must hold, and a
// refused key must change nothing.
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/popup.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 3) return 0;
  static const KeySym named[] = {XK_Left, XK_Right, XK_BackSpace, XK_Delete, XK_KP_Left,
                                 XK_KP_Right, XK_Return, XK_F1};
  static const char *filters[] = {nullptr, "0123456789", "/ ", "abc"};
  // Small fields, or the pad's full 256-byte one.
  int fsize = (data[0] & 0x80) ? 256 : 1 + data[0] % 12;
  const char *filter = filters[data[1] % 4];
  int allow = (data[1] >> 2) & 1;
  // Room past the field, filled with a canary the editor must not touch.
  std::vector<char> buf((size_t)fsize + 16, '#');
  int fill = data[2] % (fsize + 8);
  for (int i = 0; i < fill && i < fsize + 15; i++) buf[(size_t)i] = (char)('a' + i % 26);
  buf[(size_t)std::min(fill, fsize + 15)] = '\0';
  LEField f;
  LEInit(&f, buf.data(), fsize, filter, allow);
  const std::vector<char> tail(buf.begin() + fsize, buf.end());
  for (size_t i = 3; i + 1 < size; i += 2) {
    std::vector<char> before(buf.begin(), buf.begin() + fsize);
    int pos = f.pos;
    KeySym ks;
    int ch;
    if (data[i] < 8) {
      ks = named[data[i]];
      ch = 0;
    } else {
      ch = data[i + 1] & 0x7f;
      ks = (KeySym)ch;
    }
    int ok = LEKey(&f, ks, ch);
    int len = (int)strnlen(buf.data(), (size_t)fsize);
    if (len > fsize - 1) abort();
    if (f.pos < 0 || f.pos > len) abort();
    if (!std::equal(tail.begin(), tail.end(), buf.begin() + fsize)) abort();
    if (!ok && (f.pos != pos || std::memcmp(before.data(), buf.data(), (size_t)fsize) != 0)) abort();
  }
  return 0;
}
