// Fuzz target: the text windows' layout over arbitrary bytes. Every line
// the table gives must lie inside the text and in order, the line count
// and the widest line must match a byte-by-byte count, and rendering any
// line at any horizontal offset in ASCII or hex must stay in its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/text.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2) return 0;
  int ncols = 1 + data[0] % 100;
  long long first = data[1] * 3;
  // An exact-size copy, so a read past the text shows up under the sanitizer.
  std::vector<char> text(data + 2, data + size);
  size_t len = text.size();
  TextLines tl;
  TextLayoutLines(&tl, text.data(), len);
  size_t newlines = 0;
  for (char c : text) newlines += c == '\n';
  if (tl.nlines != newlines + (len && text[len - 1] != '\n')) abort();
  // The widest line, byte by byte, must match the table's.
  long long widest = 0, col = 0;
  for (char c : text) {
    col = c == '\n' ? 0 : col + TextByteCols((unsigned char)c, col);
    widest = col > widest ? col : widest;
  }
  if (widest != tl.maxCols) abort();
  std::vector<char> out((size_t)ncols + 1);
  size_t prev = 0;
  for (size_t n = 0; n < tl.nlines; n++) {
    size_t a = TextLineStart(&tl, n), b = TextLineEnd(&tl, a);
    if (a > len || b > len || a > b || (n && a <= prev)) abort();
    prev = a;
    TextRenderLine(tl.text + a, b - a, first, ncols, out.data());
    if (std::strlen(out.data()) != (size_t)ncols) abort();
  }
  char hex[TL_HEXWIDTH + 1];
  size_t hl = TextHexLines(len);
  for (size_t n = 0; n <= hl; n++) {
    int k = TextHexLine(tl.text, len, n, hex);
    if (k < 0 || k > TL_HEXWIDTH || (n == hl) != (k == 0)) abort();
  }
  char status[64];
  TextStatus(status, sizeof status, len, tl.nlines);
  return 0;
}
