// The graph editor's natural cubic spline against values worked out by hand
// from the moment equations.
#include <gtest/gtest.h>

#include "testutil.h"
#include "ui/graf.h"
#include "ops/graf-core.h"
#include "core/spline.h"

#include <cmath>
#include <cstring>
#include <string>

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

// ---- the curve record, without a window ----

GRAF freshGraf()
{
  GRAF g;
  memset(&g, 0, sizeof g);
  InitGraf(&g);
  return g;
}

std::string str(const GRAF &g)
{
  char t[GRAF_STRLEN];
  Graf2Str(&g, t);
  return t;
}

TEST(Graf, InitialStateAndText)
{
  GRAF g = freshGraf();
  EXPECT_EQ(g.spline, 1);
  EXPECT_EQ(g.gammamode, 0);
  EXPECT_EQ(g.gamma, 1.0);
  EXPECT_STREQ(g.gvstr, "1");
  EXPECT_EQ(str(g), "S 4 : 0,0 : 64,64 : 192,192 : 255,255");
  // Four handles on the identity: the natural spline is the line itself.
  for (int i = 0; i < 256; i++) ASSERT_EQ(g.func[i], i) << i;
}

// Accepted texts and what they give, worked out by hand.
TEST(Graf, AcceptedTexts)
{
  const char *identity[] = {"s 2 : 0,0 : 255,255", "S2:0,0:255,255", "  s\t2 :\n 0 , 0 :255, 255 ",
                            "l 2 : 0,0 : 255,255", "L 3 : 0,0 : 0,128 : 255,255", "G 1", "g 1.0"};
  // (The three-handle one: the middle handle is moved to x 1 and is
  // then off the identity, so it is checked apart.)
  for (const char *t : identity) {
    GRAF g = freshGraf();
    g.handles[0].y = 9;  // something the text must replace
    ASSERT_EQ(Str2Graf(&g, t), 0) << t;
    if (strchr(t, '3')) {
      EXPECT_EQ(g.handles[1].x, 1);
      EXPECT_EQ(g.func[1], 128);
      EXPECT_EQ(g.func[255], 255);
      continue;
    }
    for (int i = 0; i < 256; i++) ASSERT_EQ(g.func[i], i) << t << " at " << i;
  }
  GRAF g = freshGraf();
  ASSERT_EQ(Str2Graf(&g, "S 2 : 0,0 : 255,255"), 0);
  EXPECT_EQ(g.spline, 1);
  EXPECT_EQ(g.nhandles, 2);
  ASSERT_EQ(Str2Graf(&g, "l 2 : 0,0 : 255,255"), 0);
  EXPECT_EQ(g.spline, 0);
  EXPECT_EQ(Str2Graf(&g, "G 1000"), 0);
  EXPECT_EQ(Str2Graf(&g, "G -1000"), 0);
  EXPECT_EQ(g.gamma, -1000.0);
  EXPECT_EQ(Str2Graf(&g, "L 16 : 0,0 : 1,1 : 2,2 : 3,3 : 4,4 : 5,5 : 6,6 : 7,7 : 8,8 : 9,9 : 10,10 : 11,11 : 12,12 : "
                         "13,13 : 14,14 : 255,255"),
            0);
  EXPECT_EQ(g.nhandles, 16);
}

// Refused texts leave the record exactly as it was.
TEST(Graf, RefusedTextsLeaveTheState)
{
  const char *bad[] = {"", "   ", "X 2 : 0,0 : 255,255", "S 17 : 0,0 : 1,1 : 2,2 : 3,3 : 4,4 : 5,5 : 6,6 : 7,7 : "
                       "8,8 : 9,9 : 10,10 : 11,11 : 12,12 : 13,13 : 14,14 : 15,15 : 255,255",
                       "S 1 : 0,0", "S 0", "S", "S 2 : 0,0 : 256,255", "S 2 : 0,0 : 255,256",
                       "S 2 : -1,0 : 255,255", "S 2 : 0,0", "S 2 : 0,0 : 255,255 : 1,1", "S 2 : 0,0 : 255,255 :",
                       "S 2 : 0,0 ; 255,255", "S 2 : 0 0 : 255,255", "S 4294967298 : 0,0 : 255,255",
                       "S 2 : 0,4294967296 : 255,255", "S 2 : 0,0 : 255,255x", "S +2 : 0,0 : 255,255",
                       "G", "G nan", "G NAN", "G -nan", "G inf", "G -inf", "G 1000.5", "G -1001", "G 1e300",
                       "G 2.2x", "G 0x", "Gamma 2"};
  for (const char *t : bad) {
    GRAF g = freshGraf(), before;
    ASSERT_EQ(Str2Graf(&g, "L 3 : 0,10 : 100,200 : 255,30"), 0);
    memcpy(&before, &g, sizeof g);
    EXPECT_EQ(Str2Graf(&g, t), 1) << t;
    EXPECT_EQ(memcmp(&before, &g, sizeof g), 0) << t;
  }
  // A text longer than any valid one is refused too, not cut.
  std::string longer = "G 1" + std::string(400, '0');
  GRAF g = freshGraf();
  EXPECT_EQ(Str2Graf(&g, longer.c_str()), 1);
}

TEST(Graf, GammaZeroAndMinusOne)
{
  GRAF g = freshGraf();
  ASSERT_EQ(Str2Graf(&g, "G 0"), 0);
  for (int i = 0; i < 256; i++) ASSERT_EQ(g.func[i], 0) << i;
  for (int i = 0; i < g.nhandles; i++) EXPECT_EQ(g.handles[i].y, 0);
  ASSERT_EQ(Str2Graf(&g, "G -1"), 0);
  for (int i = 0; i < 256; i++) ASSERT_EQ(g.func[i], 255 - i) << i;
  // Handles sit on the curve: (0,255), (64,191), (192,63), (255,0).
  EXPECT_EQ(str(g), "G -1");
  const int ys[] = {255, 191, 63, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(g.handles[i].y, ys[i]);
}

// 255 sqrt(i/255): at 1 it is 15.97, at 64 127.75, at 128 180.67.
TEST(Graf, GammaTwoByHand)
{
  GRAF g = freshGraf();
  ASSERT_EQ(Str2Graf(&g, "G 2"), 0);
  EXPECT_EQ(g.func[0], 0);
  EXPECT_EQ(g.func[1], 16);
  EXPECT_EQ(g.func[64], 128);
  EXPECT_EQ(g.func[128], 181);
  EXPECT_EQ(g.func[255], 255);
  EXPECT_STREQ(g.gvstr, "2");
  ASSERT_EQ(Str2Graf(&g, "G -2"), 0);  // the mirror: func[255 - i]
  EXPECT_EQ(g.func[255 - 64], 128);
  EXPECT_EQ(g.func[254], 16);
  EXPECT_EQ(g.func[0], 255);
  EXPECT_EQ(g.func[255], 0);
  ASSERT_EQ(Str2Graf(&g, "G 2.123456789"), 0);
  EXPECT_STREQ(g.gvstr, "2.1235");
}

// (0,0) (30,0) (200,255) (255,255): 255/170 = 1.5 per step between 30 and 200.
TEST(Graf, LinesByHand)
{
  GRAF g = freshGraf();
  ASSERT_EQ(Str2Graf(&g, "L 4 : 0,0 : 30,0 : 200,255 : 255,255"), 0);
  const int at[][2] = {{0, 0}, {29, 0}, {30, 0}, {31, 2}, {32, 3}, {115, 128}, {199, 254}, {200, 255}, {255, 255}};
  for (auto &a : at) EXPECT_EQ(g.func[a[0]], a[1]) << a[0];
  ASSERT_EQ(Str2Graf(&g, "L 3 : 0,255 : 3,0 : 255,0"), 0);  // falling: 255, 170, 85, 0
  const int down[][2] = {{0, 255}, {1, 170}, {2, 85}, {3, 0}, {4, 0}};
  for (auto &a : down) EXPECT_EQ(g.func[a[0]], a[1]) << a[0];
}

// Normalised before the function is generated: clamped, ends at 0 and 255,
// inner x between i and i - n + 256 and past the previous one.
TEST(Graf, Normalisation)
{
  struct Case {
    std::vector<int> x, want;
  } cases[] = {
      {{0, 0, 255}, {0, 1, 255}},
      {{40, 0, 0, 0, 0}, {0, 1, 2, 3, 255}},
      {{0, 250, 250, 250, 0}, {0, 250, 251, 252, 255}},
      {{0, 255, 255, 255}, {0, 253, 254, 255}},
      {{0, 300, -5, 255}, {0, 253, 254, 255}},
      {{9, 100, 50, 7}, {0, 100, 101, 255}},
  };
  for (auto &c : cases) {
    for (int spline = 0; spline < 2; spline++) {
      GRAF g = freshGraf();
      g.spline = spline;
      g.nhandles = (int)c.x.size();
      for (size_t i = 0; i < c.x.size(); i++) g.handles[i] = {(int16_t)c.x[i], (int16_t)(i * 20)};
      GenerateGrafFunc(&g, 0);  // a spline over equal x would be fatal
      for (size_t i = 0; i < c.x.size(); i++) EXPECT_EQ(g.handles[i].x, c.want[i]) << i;
    }
  }
  GRAF g = freshGraf();
  g.handles[1].y = 400;
  g.handles[2].y = -3;
  GenerateGrafFunc(&g, 0);
  EXPECT_EQ(g.handles[1].y, 255);
  EXPECT_EQ(g.handles[2].y, 0);
}

// The curve passes exactly through every handle in both forms.
TEST(Graf, CurvesPassThroughTheirHandles)
{
  const char *texts[] = {"S 4 : 0,0 : 105,0 : 155,140 : 255,255", "S 5 : 0,0 : 57,135 : 127,255 : 198,135 : 255,0",
                         "S 4 : 0,255 : 100,140 : 150,0 : 255,0", "L 5 : 0,105 : 19,255 : 66,232 : 108,62:255,21",
                         "S 16 : 0,0 : 1,255 : 2,0 : 3,255 : 4,0 : 5,255 : 100,3 : 101,250 : 150,9 : 151,240 : "
                         "200,100 : 201,101 : 240,7 : 250,251 : 254,0 : 255,255",
                         "S 3 : 0,128 : 128,0 : 255,128"};
  for (const char *t : texts) {
    GRAF g = freshGraf();
    ASSERT_EQ(Str2Graf(&g, t), 0) << t;
    for (int i = 0; i < g.nhandles; i++) EXPECT_EQ(g.func[g.handles[i].x], g.handles[i].y) << t << " handle " << i;
  }
}

// Overshoot of a spline is clamped: this one dips below 0 near 8 and goes
// past 255 near 248 (Spline.FourUnevenPointsByHand).
TEST(Graf, SplineIsClamped)
{
  GRAF g = freshGraf();
  ASSERT_EQ(Str2Graf(&g, "S 4 : 0,0 : 16,0 : 240,255 : 255,255"), 0);
  EXPECT_EQ(g.func[8], 0);
  EXPECT_EQ(g.func[248], 255);
  EXPECT_EQ(g.func[128], 128);  // 127.739 rounded
}

TEST(Graf, TextRoundTrip)
{
  const char *texts[] = {"S 4 : 0,0 : 64,64 : 192,192 : 255,255", "L 2 : 0,255 : 255,0", "G 2.2", "G -0.45",
                         "G 0", "L 5 : 0,105 : 19,255 : 66,232 : 108,62 : 255,21",
                         "S 16 : 0,0 : 1,1 : 2,2 : 3,3 : 4,4 : 5,5 : 6,6 : 7,7 : 8,8 : 9,9 : 10,10 : 11,11 : 12,12 "
                         ": 13,13 : 14,14 : 255,0"};
  for (const char *t : texts) {
    GRAF g = freshGraf();
    ASSERT_EQ(Str2Graf(&g, t), 0) << t;
    EXPECT_EQ(str(g), t);
    GRAF h = freshGraf();
    ASSERT_EQ(Str2Graf(&h, str(g).c_str()), 0);
    EXPECT_EQ(memcmp(g.func, h.func, 256), 0) << t;
  }
}

TEST(Graf, StateCopiesAndReportsChange)
{
  GRAF a = freshGraf(), b = freshGraf();
  ASSERT_EQ(Str2Graf(&a, "L 3 : 0,10 : 100,200 : 255,30"), 0);
  GRAF_STATE s;
  GetGrafState(&a, &s);
  EXPECT_EQ(SetGrafState(&b, &s), 1);
  EXPECT_EQ(str(b), "L 3 : 0,10 : 100,200 : 255,30");
  EXPECT_EQ(memcmp(a.func, b.func, 256), 0);
  EXPECT_EQ(SetGrafState(&b, &s), 0);
  ASSERT_EQ(Str2Graf(&a, "G 3"), 0);
  GetGrafState(&a, &s);
  EXPECT_EQ(SetGrafState(&b, &s), 1);
  EXPECT_STREQ(b.gvstr, "3");
  EXPECT_EQ(b.func[64], a.func[64]);
}

// Redrawing goes through the hook, and only for a graph with a window.
TEST(Graf, RedrawOnlyThroughTheHook)
{
  static int calls;
  calls = 0;
  grafRedrawHook = [](GRAF *) { calls++; };
  GRAF g = freshGraf();
  GenerateGrafFunc(&g, 1);
  EXPECT_EQ(calls, 0);
  g.win = 12345;
  GenerateGrafFunc(&g, 0);
  EXPECT_EQ(calls, 0);
  GenerateGrafFunc(&g, 1);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(Str2Graf(&g, "G 2"), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GrafAddHandle(&g), 1);
  EXPECT_EQ(calls, 2);
  grafRedrawHook = nullptr;
}

// Add goes up to 16 handles and remove down to 2, each keeping the curve
// normalised; past either end nothing changes.
TEST(Graf, AddAndRemoveKeepTwoToSixteen)
{
  GRAF g = freshGraf();
  for (int n = 5; n <= 16; n++) {
    ASSERT_EQ(GrafAddHandle(&g), 1) << n;
    ASSERT_EQ(g.nhandles, n);
    for (int i = 1; i < n; i++) ASSERT_LT(g.handles[i - 1].x, g.handles[i].x);
    for (int i = 0; i < 256; i++) ASSERT_EQ(g.func[i], i);  // added on the curve
  }
  GRAF before = g;
  EXPECT_EQ(GrafAddHandle(&g), 0);
  EXPECT_EQ(memcmp(&before, &g, sizeof g), 0);
  for (int n = 15; n >= 2; n--) {
    ASSERT_EQ(GrafDelHandle(&g), 1) << n;
    ASSERT_EQ(g.nhandles, n);
    EXPECT_EQ(g.handles[0].x, 0);
    EXPECT_EQ(g.handles[n - 1].x, 255);
  }
  before = g;
  EXPECT_EQ(GrafDelHandle(&g), 0);
  EXPECT_EQ(memcmp(&before, &g, sizeof g), 0);
  // First added handle: in the widest gap, (64..192) of the initial curve.
  GRAF f = freshGraf();
  ASSERT_EQ(GrafAddHandle(&f), 1);
  EXPECT_EQ(str(f), "S 5 : 0,0 : 64,64 : 128,128 : 192,192 : 255,255");
  // Removing takes the handle whose neighbours are closest.
  ASSERT_EQ(Str2Graf(&f, "L 5 : 0,0 : 10,50 : 20,0 : 200,0 : 255,255"), 0);
  ASSERT_EQ(GrafDelHandle(&f), 1);
  EXPECT_EQ(str(f), "L 4 : 0,0 : 20,0 : 200,0 : 255,255");
}

TEST(Graf, ButtonsEdits)
{
  GRAF g = freshGraf();
  EXPECT_EQ(GrafSetSpline(&g, 1), 0);
  EXPECT_EQ(GrafSetSpline(&g, 0), 1);
  EXPECT_EQ(str(g), "L 4 : 0,0 : 64,64 : 192,192 : 255,255");
  EXPECT_EQ(GrafSetGamma(&g, 2.0), 1);
  EXPECT_EQ(str(g), "G 2");
  EXPECT_EQ(g.func[64], 128);
  EXPECT_EQ(GrafSetGamma(&g, std::nan("")), 0);
  EXPECT_EQ(GrafSetGamma(&g, 1000.5), 0);
  EXPECT_EQ(str(g), "G 2");
  // Leaving gamma mode keeps the handles where the gamma curve put them.
  EXPECT_EQ(GrafSetSpline(&g, 0), 1);
  EXPECT_EQ(str(g), "L 4 : 0,0 : 64,128 : 192,221 : 255,255");
  // Moving: inner handles stay between their neighbours, ends keep x.
  EXPECT_EQ(GrafMoveHandle(&g, 1, 250, 300), 1);
  EXPECT_EQ(g.handles[1].x, 191);
  EXPECT_EQ(g.handles[1].y, 255);
  EXPECT_EQ(GrafMoveHandle(&g, 0, 90, 40), 1);
  EXPECT_EQ(g.handles[0].x, 0);
  EXPECT_EQ(g.handles[0].y, 40);
  EXPECT_EQ(GrafMoveHandle(&g, 0, 90, 40), 0);
  EXPECT_EQ(GrafMoveHandle(&g, 4, 0, 0), 0);
  EXPECT_EQ(GrafReset(&g), 1);
  EXPECT_EQ(str(g), "S 4 : 0,0 : 64,64 : 192,192 : 255,255");
  EXPECT_EQ(GrafReset(&g), 0);
}

}  // namespace
