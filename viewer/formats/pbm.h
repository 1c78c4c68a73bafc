// Portable bitmap family (P1-P6) reader and writer.
#pragma once

#include <cstdio>

#include "../core/image.h"

int LoadPBM(const char *fname, PICDESC *pinfo);
int WritePBM(FILE *fp, const unsigned char *pic, int ptype, int w, int h,
             const unsigned char *rmap, const unsigned char *gmap,
             const unsigned char *bmap, int numcols, int colorstyle, int raw,
             const char *comment);
