// The graph editor's natural cubic spline against values worked out by hand
// from the moment equations.
#include <gtest/gtest.h>

#include "testutil.h"
#include "ui/graf.h"

namespace {
using namespace qztest;

// (0,0), (1,1), (2,0): M0 + 4 M1 + M2 = 6 (0 - 2 + 0), M0 = M2 = 0, so
// M1 = -3; halfway along each interval 1/2 + 3/8 * 3/6 = 0.6875.
TEST(Spline, ThreePointsByHand)
{
  const int x[] = {0, 1, 2}, y[] = {0, 1, 0};
  double y2[3];
  InitSpline(x, y, 3, y2);
  EXPECT_DOUBLE_EQ(y2[0], 0.0);
  EXPECT_DOUBLE_EQ(y2[1], -3.0);
  EXPECT_DOUBLE_EQ(y2[2], 0.0);
  const double at[][2] = {{0, 0}, {0.5, 0.6875}, {1, 1}, {1.5, 0.6875}, {2, 0}};
  for (auto &a : at) EXPECT_DOUBLE_EQ(EvalSpline(x, y, y2, 3, a[0]), a[1]) << a[0];
}

// Points on a line: no curvature, the line itself between them.
TEST(Spline, CollinearPointsGiveTheLine)
{
  const int x[] = {0, 10, 30, 255}, y[] = {5, 25, 65, 515};
  double y2[4];
  InitSpline(x, y, 4, y2);
  for (double m : y2) EXPECT_NEAR(m, 0.0, 1e-12);
  for (int v : {0, 3, 15, 29, 100, 255}) EXPECT_NEAR(EvalSpline(x, y, y2, 4, v), 5 + 2 * v, 1e-9) << v;
}

// Unequal intervals, four points: the 2 x 2 moment system
//   2(16+224) M1 + 224 M2 = 6 (255/224),  224 M1 + 2(224+15) M2 = -6 (255/224)
// gives M1 = 0.0267478, M2 = -0.0268240; at 128 the value is 127.739.
TEST(Spline, FourUnevenPointsByHand)
{
  const int x[] = {0, 16, 240, 255}, y[] = {0, 0, 255, 255};
  double y2[4];
  InitSpline(x, y, 4, y2);
  EXPECT_NEAR(y2[1], 0.0267478, 1e-7);
  EXPECT_NEAR(y2[2], -0.0268240, 1e-7);
  EXPECT_NEAR(EvalSpline(x, y, y2, 4, 128), 127.739, 1e-3);
  EXPECT_NEAR(EvalSpline(x, y, y2, 4, 8), -0.428, 1e-3);
  EXPECT_NEAR(EvalSpline(x, y, y2, 4, 248), 255.367, 1e-3);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(EvalSpline(x, y, y2, 4, x[i]), y[i], 1e-9);
}

TEST(Spline, TwoHandlesAtTheSameXAreFatal)
{
  ThrowOnFatal guard;
  const int x[] = {0, 0, 255}, y[] = {0, 9, 255};
  double y2[3];
  EXPECT_THROW(InitSpline(x, y, 3, y2), Fatal);
}

}  // namespace
