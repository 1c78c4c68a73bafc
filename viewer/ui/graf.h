// Graph editor: so far the natural cubic spline its curves are made of (the
// curve widget itself comes later). Handles have strictly increasing x.
#pragma once

// Second derivatives y2[0..n-1] of the natural spline (zero at both ends)
// through the n points (x[i], y[i]). Two points with the same x are fatal.
void InitSpline(const int *x, const int *y, int n, double *y2);
// The spline's value at v, from the points and InitSpline's y2; the
// interval holding v is found by bisection.
double EvalSpline(const int *x, const int *y, const double *y2, int n, double v);
