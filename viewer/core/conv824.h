// The 8/24-bit conversions: Conv8to24 through the map, and Conv24to8, which
// keeps a picture of few colours exactly and reduces any other by median
// cut with Floyd-Steinberg dithering; and the save conversions to a
// writer's colour style (SavePic is core/host.h's). No display: the busy cursor only
// through misc. Both return a new malloc'd picture, or null when memory
// runs out.
#pragma once

#include <vector>

#include "host.h"

unsigned char *Conv8to24(const unsigned char *pic8, int w, int h,
                         const unsigned char *rmap, const unsigned char *gmap,
                         const unsigned char *bmap);
// nc: at most this many colours (1..256; anything else is 256); the map
// goes into rm, gm, bm (entries past the colours used are zero).
unsigned char *Conv24to8(const unsigned char *pic24, int w, int h, int nc,
                         unsigned char *rm, unsigned char *gm, unsigned char *bm);

// The picture a writer is handed in a colour style, converted as the save
// dialog converts it: F_GREYSCALE to 8-bit greys (r*11 + g*16 + b*5) >> 5
// with the identity map; F_BWDITHER by FSDither to values 0 (black) and 1
// (white); F_REDUCED by Conv24to8 (an 8-bit picture stays as it is);
// F_FULLCOLOR as it is. out's pixels and map live in buf. false when memory
// runs out.
struct SaveBuffer {
  std::vector<unsigned char> pix;
  unsigned char r[256], g[256], b[256];
};
bool ConvertSaveColors(const SavePic &in, int colorstyle, SaveBuffer &buf, SavePic &out);
