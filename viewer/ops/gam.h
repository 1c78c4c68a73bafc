// Colour-space conversions shared by the colour editor, the filters and the
// display image, and the grey curve of black-and-white dithering.
#pragma once

// 8-bit r, g, b to hue in degrees (0..360, or -1 for a grey), saturation
// and value in 0..1.
void rgb2hsv(int r, int g, int b, double *hr, double *sr, double *vr);
// Hue (-1 or 0..360), saturation and value back to 8-bit channels.
void hsv2rgb(double h, double s, double v, int *rp, int *gp, int *bp);

// Grey correction applied before black-and-white dithering (FSDither);
// written by GenerateFSGamma.
extern unsigned char fsgamcr[256];
// Fills fsgamcr with the curve through (0,0), (16,0),
// (240,255), (255,255): near-black and near-white greys dither to solid
// black and white. Runs once at program start (before main).
void GenerateFSGamma();
