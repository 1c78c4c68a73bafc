// WebP reader and writer through libwebp. The reader takes still pictures,
// lossy and lossless, with alpha composited over alphaBackground; an
// animation shows its first frame. The writer stores RGB without alpha,
// lossless unless a quality is set.
#pragma once

#include <cstddef>
#include <cstdio>

#include "../core/image.h"

// Loads a WebP file as a 24-bit picture. 1 on success, else 0 with the
// reason on info line 1.
int LoadWebP(const char *fname, PICDESC *pinfo);

bool ProbeWebP(const unsigned char *magic, size_t n, const char *name);

// Writer's quality: 0 writes lossless (the save dialog's way), 1-100 lossy
// at that quality (qz --convert --quality).
extern int webpQuality;

// Writes w x h pixels (an 8-bit picture expanded through its map). 0 on
// success, -1 with errno set (EFBIG for a side over the format's 16383).
int WriteWebP(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
              const unsigned char *gmap, const unsigned char *bmap);
