// The colour-space conversions (hsv.h), in doubles; the colour editor's
// 24-bit pipeline has its own integer version over the same sextant rule.
#include "hsv.h"

#include <cmath>

// Converts 8-bit RGB to hue, saturation and value as doubles and back. rgb2hsv finds the largest
// and smallest channel and picks the sextant by which channel is largest. hsv2rgb builds the ramps
// p, q and t and lets sextant choose which ramp goes to each channel, then rounds to 0..255.
void rgb2hsv(int r, int g, int b, double *hr, double *sr, double *vr)
{
  int mx = r, mn = r;
  if (g > mx) mx = g;
  if (b > mx) mx = b;
  if (g < mn) mn = g;
  if (b < mn) mn = b;
  double v = mx / 255.0;
  // Black (mx 0) gets saturation 0, so the division below never runs with delta 0.
  double s = mx ? (double)(mx - mn) / mx : 0.0;
  double h = -1.0;
  if (s != 0.0) {
    double delta = mx - mn;
    double rc = (mx - r) / delta, gc = (mx - g) / delta, bc = (mx - b) / delta;
    if (r == mx) h = bc - gc;
    else if (g == mx) h = 2 + rc - bc;
    else h = 4 + gc - rc;
    h *= 60.0;
    // Example: r 255, g 0, b 128 gives bc ≈ 0.498 and gc 1, so h ≈ -30.1, which wraps to about
    // 329.9.
    if (h < 0.0) h += 360.0;
  }
  *hr = h;
  *sr = s;
  *vr = v;
}

void hsv2rgb(double h, double s, double v, int *rp, int *gp, int *bp)
{
  double r, g, b;
  if (h == -1.0 || s == 0.0) {
    r = g = b = v;
  } else {
    // A hue of exactly 360 would floor to sextant 6; wrapping it to 0 keeps it red.
    if (h == 360.0) h = 0.0;
    h /= 60.0;
    int i = (int)std::floor(h);
    if (i < 0) i = 0;
    double f = h - i;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    sextant(i, v, p, q, t, r, g, b);
  }
  *rp = (int)std::floor(r * 255 + 0.5);
  *gp = (int)std::floor(g * 255 + 0.5);
  *bp = (int)std::floor(b * 255 + 0.5);
}
