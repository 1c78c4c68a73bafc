// Text windows: the layout of a text as lines and columns (ASCII) or as hex
// dump lines, and the two scrolling windows that show it. See text.h for
// the layout's invariants.
#include "text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

// ---- layout ----

int TextByteCols(unsigned char c, long long col)
{
  if (c == '\t') return (int)(8 - col % 8);
  if (c == '\r') return 0;
  if (c < 0x20 || c == 0x7f) return 2;
  if (c > 0x7f) return 4;
  return 1;
}

void TextLayoutLines(TextLines *tl, const char *text, size_t len)
{
  tl->text = reinterpret_cast<const unsigned char *>(text);
  tl->len = text ? len : 0;
  tl->nlines = 0;
  tl->maxCols = 0;
  tl->marks.clear();
  const unsigned char *p = tl->text, *end = p + tl->len;
  size_t start = 0;
  while (start < tl->len) {
    if (tl->nlines % TL_MARK == 0) tl->marks.push_back(start);
    const unsigned char *nl =
        static_cast<const unsigned char *>(std::memchr(p + start, '\n', tl->len - start));
    const unsigned char *stop = nl ? nl : end;
    long long col = 0;
    for (const unsigned char *q = p + start; q < stop; q++) {
      unsigned char c = *q;
      col += (c >= 0x20 && c < 0x7f) ? 1 : TextByteCols(c, col);
    }
    tl->maxCols = std::max(tl->maxCols, col);
    tl->nlines++;
    start = nl ? (size_t)(nl - p) + 1 : tl->len;
  }
}

size_t TextLineEnd(const TextLines *tl, size_t start)
{
  if (start >= tl->len) return tl->len;
  const void *nl = std::memchr(tl->text + start, '\n', tl->len - start);
  return nl ? (size_t)(static_cast<const unsigned char *>(nl) - tl->text) : tl->len;
}

size_t TextLineStart(const TextLines *tl, size_t n)
{
  if (n >= tl->nlines || tl->marks.empty()) return tl->len;
  size_t start = tl->marks[n / TL_MARK];
  for (size_t k = n % TL_MARK; k > 0; k--) start = std::min(tl->len, TextLineEnd(tl, start) + 1);
  return start;
}

void TextRenderLine(const unsigned char *s, size_t n, long long first, int ncols, char *out)
{
  if (ncols < 0) ncols = 0;
  std::memset(out, ' ', (size_t)ncols);
  out[ncols] = '\0';
  long long last = first + ncols, col = 0;
  for (size_t i = 0; i < n && col < last; i++) {
    unsigned char c = s[i];
    int w = TextByteCols(c, col);
    char glyph[5];
    if (c == '\t' || c == '\r') {
      col += w;
      continue;
    }
    if (w == 1)
      glyph[0] = (char)c;
    else if (w == 2)
      glyph[0] = '^', glyph[1] = (char)(c == 0x7f ? '?' : c + '@');
    else
      std::snprintf(glyph, sizeof glyph, "\\%03o", c);
    for (int k = 0; k < w; k++, col++)
      if (col >= first && col < last) out[col - first] = glyph[k];
  }
}

size_t TextHexLines(size_t len) { return len / TL_HEXBYTES + (len % TL_HEXBYTES != 0); }

int TextHexLine(const unsigned char *text, size_t len, size_t n, char *out)
{
  size_t off = n * TL_HEXBYTES;
  if (off >= len) {
    out[0] = '\0';
    return 0;
  }
  size_t cnt = std::min<size_t>(TL_HEXBYTES, len - off);
  int k = std::snprintf(out, 13, "0x%08x: ", (unsigned)off);
  for (size_t i = 0; i < TL_HEXBYTES; i++) {
    if (i < cnt)
      k += std::snprintf(out + k, 4, "%02x ", text[off + i]);
    else
      k += std::snprintf(out + k, 4, "   ");
    if (i == 7) k += std::snprintf(out + k, 3, "%s", cnt > 8 ? "- " : "  ");
  }
  for (size_t i = 0; i < cnt; i++) {
    unsigned char c = text[off + i];
    out[k++] = (c >= 0x20 && c < 0x7f) ? (char)c : '.';
  }
  out[k] = '\0';
  return k;
}

void TextStatus(char *out, size_t outlen, size_t bytes, size_t lines)
{
  std::snprintf(out, outlen, "%d byte%s, %d line%s", (int)std::min<size_t>(bytes, INT_MAX),
                bytes == 1 ? "" : "s", (int)std::min<size_t>(lines, INT_MAX), lines == 1 ? "" : "s");
}
