// IRIS RGB reader (verbatim and run-length, 1 to 4 channels) and writer
// (run-length, colour or grey).
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

int LoadIRIS(const char *fname, PICDESC *pinfo);
// Seeks back to write its row tables: give it a file, not a pipe.
int WriteIRIS(FILE *fp, const unsigned char *pixels, int ptype, int w, int h,
              const unsigned char *rmap, const unsigned char *gmap,
              const unsigned char *bmap, int ncolors, int grey);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeIRIS(const unsigned char *magic, size_t n, const char *name);
