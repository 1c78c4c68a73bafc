// The colour-space conversions every unit uses (the pad's blends, the
// filters, the colour editor's pipeline): 8-bit RGB to hue, saturation and
// value and back. No display. rgb2hsv compares the channels in the order
// red, green, blue, so a colour with two equal maxima takes the first
// one's sextant.
#pragma once

// 8-bit r, g, b to hue in degrees (0..360, or -1 for a grey), saturation
// and value in 0..1.
void rgb2hsv(int r, int g, int b, double *hr, double *sr, double *vr);
// Hue (-1 or 0..360), saturation and value back to 8-bit channels.
void hsv2rgb(double h, double s, double v, int *rp, int *gp, int *bp);

// The channels of sextant i (0..5; 5 for anything past) of the hue circle
// from value v and the three ramps p (lowest), q (falling), t (rising).
template <class T> inline void sextant(int i, T v, T p, T q, T t, T &r, T &g, T &b)
{
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
}
