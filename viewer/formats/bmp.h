// Windows and OS/2 bitmap reader (1, 4, 8, 24 bits; plain, RLE8, RLE4) and
// uncompressed Windows bitmap writer.
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

int LoadBMP(const char *fname, PICDESC *pinfo);
int WriteBMP(FILE *fp, const unsigned char *pixels, int ptype, int w, int h,
             const unsigned char *rmap, const unsigned char *gmap,
             const unsigned char *bmap, int ncolors, int colorstyle);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeBMP(const unsigned char *magic, size_t n, const char *name);
