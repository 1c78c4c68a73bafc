// PM reader (char and integer forms, either byte order) and writer.
#pragma once

#include <cstdio>

#include "../core/image.h"

int LoadPM(const char *fname, PICDESC *pinfo);
int WritePM(FILE *fp, const unsigned char *pic, int ptype, int w, int h,
            const unsigned char *rmap, const unsigned char *gmap,
            const unsigned char *bmap, int numcols, int colorstyle,
            const char *comment);
