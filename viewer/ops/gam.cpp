// Colour-editor unit: so far the RGB/HSV conversions every other unit uses
// and the grey curve of black-and-white dithering.
// rgb2hsv compares the channels in the order red, green, blue, so a colour
// with two equal maxima takes the first one's sextant.
#include "gam.h"

#include <algorithm>
#include <cmath>

#include "../ui/misc.h"

unsigned char fsgamcr[256];

void rgb2hsv(int r, int g, int b, double *hr, double *sr, double *vr)
{
  int mx = r, mn = r;
  if (g > mx) mx = g;
  if (b > mx) mx = b;
  if (g < mn) mn = g;
  if (b < mn) mn = b;
  double v = mx / 255.0;
  double s = mx ? (double)(mx - mn) / mx : 0.0;
  double h = -1.0;
  if (s != 0.0) {
    double delta = mx - mn;
    double rc = (mx - r) / delta, gc = (mx - g) / delta, bc = (mx - b) / delta;
    if (r == mx) h = bc - gc;
    else if (g == mx) h = 2 + rc - bc;
    else h = 4 + gc - rc;
    h *= 60.0;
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
    if (h == 360.0) h = 0.0;
    h /= 60.0;
    int i = (int)std::floor(h);
    if (i < 0) i = 0;
    double f = h - i;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  *rp = (int)std::floor(r * 255 + 0.5);
  *gp = (int)std::floor(g * 255 + 0.5);
  *bp = (int)std::floor(b * 255 + 0.5);
}

void GenerateFSGamma()
{
  static const int x[] = {0, 16, 240, 255}, y[] = {0, 0, 255, 255};
  double y2[4];
  InitSpline(x, y, 4, y2);
  for (int i = 0; i < 256; i++) {
    double v = EvalSpline(x, y, y2, 4, i) + 0.5;
    fsgamcr[i] = (unsigned char)std::clamp((int)std::floor(v), 0, 255);
  }
}

namespace {
// Every program that dithers links this unit (the pad blends need it), so
// the curve is in place before main runs; fsgamcr, a zero-initialised
// array, needs no construction of its own.
[[maybe_unused]] const bool fsgamAtStart = (GenerateFSGamma(), true);
}  // namespace
