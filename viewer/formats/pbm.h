// Portable bitmap family (P1-P6) reader and writer.
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

int LoadPBM(const char *fname, PICDESC *pinfo);
int WritePBM(FILE *fp, const unsigned char *pixels, int ptype, int w, int h,
             const unsigned char *rmap, const unsigned char *gmap,
             const unsigned char *bmap, int ncolors, int colorstyle, int raw,
             const char *comment);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbePBM(const unsigned char *magic, size_t n, const char *name);
