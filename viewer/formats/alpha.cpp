// The alpha background and the compositing every alpha-reading reader
// shares (see alpha.h).
#include "alpha.h"

#include <cstdio>
#include <cstring>

// Starts as white; ParseAlphaBackground never writes it directly, only into the rgb array its
// caller passes.
unsigned char alphaBackground[3] = {255, 255, 255};

bool ParseAlphaBackground(const char *text, unsigned char rgb[3])
{
  unsigned v[3];
  // tail catches any character after the third number, so sscanf returns 4 and the text is
  // refused; for example "1,2,3," fails.
  char tail;
  if (text[0] == '#') {
    // Exactly '#' plus six hex digits, so "#fff" and "#ffffff0" both fail.
    if (std::strlen(text) != 7 || std::strspn(text + 1, "0123456789abcdefABCDEF") != 6) return false;
    if (std::sscanf(text + 1, "%2x%2x%2x", &v[0], &v[1], &v[2]) != 3) return false;
  } else {
    if (std::strspn(text, "0123456789,") != std::strlen(text)) return false;
    if (std::sscanf(text, "%u,%u,%u%c", &v[0], &v[1], &v[2], &tail) != 3) return false;
    if (v[0] > 255 || v[1] > 255 || v[2] > 255) return false;
  }
  for (int i = 0; i < 3; i++) rgb[i] = (unsigned char)v[i];
  return true;
}

void CompositeRGBA8(const unsigned char *src, unsigned char *dst, size_t n)
{
  const unsigned char *bg = alphaBackground;
  for (size_t i = 0; i < n; i++, src += 4, dst += 3) {
    unsigned a = src[3];
    // All three samples are computed before any write because in place they overlap: pixel 1's
    // dst[1] and dst[2] are bytes 4 and 5, which are its src[0] and src[1].
    unsigned char r = Over8(src[0], a, bg[0]), g = Over8(src[1], a, bg[1]), b = Over8(src[2], a, bg[2]);
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
  }
}
