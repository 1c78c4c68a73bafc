// Targa reader (24-bit true colour, uncompressed or run-length) and
// uncompressed 24-bit writer.
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

int LoadTarga(const char *fname, PICDESC *pinfo);
int WriteTarga(FILE *fp, const unsigned char *pixels, int ptype, int w, int h,
               const unsigned char *rmap, const unsigned char *gmap,
               const unsigned char *bmap);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeTarga(const unsigned char *magic, size_t n, const char *name);
