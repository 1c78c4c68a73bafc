// Targa reader (24-bit true colour, uncompressed or run-length) and
// uncompressed 24-bit writer.
#pragma once

#include <cstdio>

#include "../core/image.h"

int LoadTarga(const char *fname, PICDESC *pinfo);
int WriteTarga(FILE *fp, const unsigned char *pic, int ptype, int w, int h,
               const unsigned char *rmap, const unsigned char *gmap,
               const unsigned char *bmap);
