// Pixels to X (ximage.cpp): images in the visual of the display (theDisp,
// theVisual, dispDEEP). Fatal errors end the program through FatalError.
#pragma once

#include <X11/Xlib.h>

// Grey correction applied before black-and-white dithering; written once
// at program start by GenerateFSGamma (this unit's start-up), read-only
// after.
extern unsigned char fsgamcr[256];
// Fills fsgamcr with the spline through (0,0), (16,0), (240,255),
// (255,255) (the colour editor's default intensity curve): near-black and
// near-white greys dither to solid black and white. The user's curves do
// not change it.
void GenerateFSGamma();

// Dithers a picture (8-bit through its map, or 24-bit) to black and white,
// one byte per pixel holding blackVal or whiteVal; nullptr when the output
// cannot be allocated.
unsigned char *FSDither(const unsigned char *inpic, int intype, int w, int h,
                        const unsigned char *rmap, const unsigned char *gmap,
                        const unsigned char *bmap, int blackVal, int whiteVal);
XImage *Pic8ToXImage(const unsigned char *pic8, int w, int h, const unsigned long *pixels,
                     const unsigned char *r, const unsigned char *g, const unsigned char *b);
XImage *Pic24ToXImage(const unsigned char *pic24, int w, int h);
// Black-and-white dithering straight into the rows of a 1-bit image.
void floydDitherize1(XImage *xim, const unsigned char *pic, int ptype, int w, int h,
                     const unsigned char *r, const unsigned char *g, const unsigned char *b);
// The packing of an indexed ZPixmap image: nullptr when depth and bits per
// pixel can be packed, else the fatal text. PackXImageRow stores row y of
// pixel values in the image's byte and bit order.
const char *XImagePackingError(int depth, int bpp);
void PackXImageRow(XImage *xim, int y, const unsigned long *vals);
// A pixel value for r,g,b on a TrueColor or DirectColor visual with these
// masks (DirectColor: through directConv with mapEntries cells).
unsigned long TrueColorPixel(int r, int g, int b, unsigned long rmask, unsigned long gmask,
                             unsigned long bmask, int direct, int mapEntries);
