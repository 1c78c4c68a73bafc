// X11 bitmap reader and writer.
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

int LoadXBM(const char *fname, PICDESC *pinfo);
// name: the file name the array name is made from.
int WriteXBM(FILE *fp, const unsigned char *pixels, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, const char *name);

// The C array name for a file: its base name up to the first '.', with every
// character that cannot appear in a C identifier written as '_'.
void XBMArrayName(const char *fname, char *out, size_t outlen);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeXBM(const unsigned char *magic, size_t n, const char *name);
