// Fuzz target: message line breaking with a fixed-width metric. Lines must
// stay within the text and in order, hold no newline, fit the width (a line
// of one character excepted), and never exceed the line limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/popup.h"

namespace {
int fixed6(const char *, int n, void *) { return 6 * n; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2) return 0;
  int w = data[0];
  int maxl = 1 + data[1] % TR_MAXLINES;
  std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
  text = text.c_str();  // up to the first zero byte, as the drawer sees it
  std::vector<TRLine> lines((size_t)maxl + 1, TRLine{-1, -1});
  int n = TextRectBreak(text.c_str(), w, fixed6, nullptr, lines.data(), maxl);
  if (n < 0 || n > maxl) abort();
  if (!text.empty() && n == 0) abort();
  if (lines[(size_t)maxl].start != -1) abort();  // wrote past the limit
  int prevEnd = 0;
  for (int i = 0; i < n; i++) {
    const TRLine &l = lines[(size_t)i];
    if (l.start < prevEnd || l.len < 0 || l.start + l.len > (int)text.size()) abort();
    if (text.substr((size_t)l.start, (size_t)l.len).find('\n') != std::string::npos) abort();
    if (l.len > 1 && fixed6(nullptr, l.len, nullptr) > w) abort();
    prevEnd = l.start + l.len;
  }
  return 0;
}
