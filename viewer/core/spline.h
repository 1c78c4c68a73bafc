// The natural cubic spline (spline.cpp): the curves of the graph editor and
// the colour editor (ops/graf-core) and the black-and-white dithering's grey
// correction (core/ximage). No X. Handles have strictly increasing x.
#pragma once

// Second derivatives y2[0..n-1] of the natural spline (zero at both ends)
// through the n points (x[i], y[i]). Two points with the same x are fatal.
void InitSpline(const int *x, const int *y, int n, double *y2);
// The spline's value at v, from the points and InitSpline's y2; the
// interval holding v is found by bisection.
double EvalSpline(const int *x, const int *y, const double *y2, int n, double v);

// A curve's value as a byte, as every curve rounds it: add a half,
// truncate, clamp to 0..255 (NaN gives 0).
unsigned char CurveByte(double v);
// The spline through the n points at 0..255, each value through CurveByte.
void SplineTable(const int *x, const int *y, int n, unsigned char out[256]);
