// The natural cubic spline through a curve's handles, on the window-free
// floor so that the curves (ops/graf-core), the widget over them (ui/graf)
// and the dithering's grey correction (ximage) share it; no X. The
// tridiagonal system is solved once per change of the handles (InitSpline);
// each evaluation then costs one bisection and one cubic (EvalSpline).
#include "spline.h"

#include <vector>

#include "../ui/misc.h"

namespace {
[[noreturn]] void sameX() { FatalError("spline: two handles with the same x"); }
}  // namespace

void InitSpline(const int *x, const int *y, int n, double *y2)
{
  if (n < 1) return;
  for (int i = 1; i < n; i++)
    if (x[i] == x[i - 1]) sameX();
  std::vector<double> u((size_t)n, 0.0);
  y2[0] = 0.0;
  for (int i = 1; i < n - 1; i++) {
    double sig = (double)(x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    double d = (double)(y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (double)(y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[(size_t)i] = (6.0 * d / (x[i + 1] - x[i - 1]) - sig * u[(size_t)i - 1]) / p;
  }
  y2[n - 1] = 0.0;
  for (int k = n - 2; k >= 0; k--) y2[k] = y2[k] * y2[k + 1] + u[(size_t)k];
}

double EvalSpline(const int *x, const int *y, const double *y2, int n, double v)
{
  if (n < 2) return n == 1 ? y[0] : 0.0;
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    int k = (hi + lo) / 2;
    if (x[k] > v)
      hi = k;
    else
      lo = k;
  }
  double h = x[hi] - x[lo];
  if (h == 0.0) sameX();
  double a = (x[hi] - v) / h, b = (v - x[lo]) / h;
  return a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0;
}

unsigned char CurveByte(double v)
{
  if (!(v > -1e6)) return 0;  // also NaN
  if (v > 1e6) return 255;
  int i = (int)(v + 0.5);
  return (unsigned char)(i < 0 ? 0 : i > 255 ? 255 : i);
}

void SplineTable(const int *x, const int *y, int n, unsigned char out[256])
{
  double y2[256];
  if (n > 256) n = 256;
  InitSpline(x, y, n, y2);
  for (int i = 0; i < 256; i++) out[i] = CurveByte(EvalSpline(x, y, y2, n, i));
}
