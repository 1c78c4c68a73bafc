// Windows and OS/2 bitmap reader (1, 4, 8, 24 bits; plain, RLE8, RLE4) and
// uncompressed Windows bitmap writer.
#pragma once

#include <cstdio>

#include "../core/image.h"

int LoadBMP(const char *fname, PICDESC *pinfo);
int WriteBMP(FILE *fp, const unsigned char *pic, int ptype, int w, int h,
             const unsigned char *rmap, const unsigned char *gmap,
             const unsigned char *bmap, int numcols, int colorstyle);
