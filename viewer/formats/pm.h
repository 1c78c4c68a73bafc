// PM reader (char and integer forms, either byte order) and writer.
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

int LoadPM(const char *fname, PICDESC *pinfo);
int WritePM(FILE *fp, const unsigned char *pixels, int ptype, int w, int h,
            const unsigned char *rmap, const unsigned char *gmap,
            const unsigned char *bmap, int ncolors, int colorstyle,
            const char *comment);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbePM(const unsigned char *magic, size_t n, const char *name);
