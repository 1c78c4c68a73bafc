// The 8/24-bit conversions: Conv8to24 through the map, and Conv24to8, which
// keeps a picture of few colours exactly and reduces any other by median
// cut with Floyd-Steinberg dithering (the save conversions to a writer's
// colour style, ConvertSaveColors, are the registry's). No display: the busy cursor only
// through misc. Both return a new malloc'd picture, or null when memory
// runs out.
#pragma once

#include "host.h"

unsigned char *Conv8to24(const unsigned char *pic8, int w, int h,
                         const unsigned char *rmap, const unsigned char *gmap,
                         const unsigned char *bmap);
// nc: at most this many colours (1..256; anything else is 256); the map
// goes into rm, gm, bm (entries past the colours used are zero).
unsigned char *Conv24to8(const unsigned char *pic24, int w, int h, int nc,
                         unsigned char *rm, unsigned char *gm, unsigned char *bm);
