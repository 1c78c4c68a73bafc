// Transparency for the readers of formats with an alpha channel (PNG,
// WebP, TIFF): the viewer shows no transparency, so every reader composites
// its pixels over one background colour, the same in the windows and in
// the batch mode.
#pragma once

#include <cstddef>
#include <cstdint>

// The colour under transparent pixels: white, the picture window's own
// background, unless qz's -alphabg option (or --alpha-bg in the batch mode,
// or the qz.alphaBackground resource) chose another. Written only by qz's
// option parsing, before any file is read.
extern unsigned char alphaBackground[3];

// Parses "r,g,b" (each 0-255) or "#rrggbb" into rgb; false on anything else.
bool ParseAlphaBackground(const char *text, unsigned char rgb[3]);

// One sample c of opacity a (both 0-255) over the background sample bg,
// rounded to the nearest.
inline unsigned char Over8(unsigned c, unsigned a, unsigned bg)
{
  return (unsigned char)((c * a + bg * (255 - a) + 127) / 255);
}
// The same for 16-bit samples, reduced to 8 bits by rounding.
inline unsigned char Over16(uint32_t c, uint32_t a, unsigned bg)
{
  uint64_t v = (uint64_t)c * a + (uint64_t)(bg * 257u) * (65535 - a);  // 0 .. 65535^2
  uint64_t v16 = (v + 32767) / 65535;                                    // 0 .. 65535
  return (unsigned char)((v16 * 255 + 32767) / 65535);
}
// A 16-bit sample reduced to 8 bits by rounding.
inline unsigned char Round16(uint32_t v) { return (unsigned char)((v * 255 + 32767) / 65535); }

// n RGBA pixels (8 bits a sample) to RGB over alphaBackground; src and dst
// may be the same buffer.
void CompositeRGBA8(const unsigned char *src, unsigned char *dst, size_t n);
