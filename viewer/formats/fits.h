// FITS reader (2 and 3 axes, 8/16/32-bit integers, 32/64-bit floats) and
// 8-bit greyscale writer.
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

int LoadFITS(const char *fname, PICDESC *pinfo, int quick);
int WriteFITS(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
              const unsigned char *gmap, const unsigned char *bmap, int ncolors, int colorstyle,
              const char *comment);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeFITS(const unsigned char *magic, size_t n, const char *name);
