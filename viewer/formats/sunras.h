// Sun rasterfile reader (depths 1, 8, 24, 32; standard, byte-encoded and RGB
// types) and writer (depths 1, 8, 24).
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

int LoadSunRas(const char *fname, PICDESC *pinfo);
// 0 on success, 1 when the row buffer cannot be had, 2 when a write fails.
int WriteSunRas(FILE *fp, const unsigned char *pixels, int ptype, int w, int h,
                const unsigned char *rmap, const unsigned char *gmap,
                const unsigned char *bmap, int ncolors, int colorstyle);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeSunRas(const unsigned char *magic, size_t n, const char *name);
