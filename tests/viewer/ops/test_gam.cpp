// The colour editor's model without X: conversions, the hue table, the one
// cell and 24-bit pipelines, presets, the intensity buttons, histogram
// equalisation and normalisation, the map buttons, the undo ring and the
// settings text. Expected values are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "ops/gam.h"
#include "testutil.h"

namespace {

struct Gam : testing::Test {
  void SetUp() override
  {
    pic = cpic = epic = egampic = nullptr;
    picType = PIC8;
    numcols = 0;
    ncols = 256;
    InitGam();
  }
  void TearDown() override { pic = cpic = epic = egampic = nullptr; }
  // A 24-bit picture of the given pixels, w x 1.
  void pic24(std::vector<unsigned char> &px)
  {
    pic = cpic = px.data();
    epic = nullptr;
    picType = PIC24;
    pWIDE = (int)px.size() / 3, pHIGH = 1;
  }
  // Runs one pixel through GammifyPic24.
  static std::vector<int> px24(int r, int g, int b)
  {
    unsigned char in[3] = {(unsigned char)r, (unsigned char)g, (unsigned char)b};
    unsigned char *out = GammifyPic24(in, 1, 1);
    if (!out) return {r, g, b};
    std::vector<int> v = {out[0], out[1], out[2]};
    std::free(out);
    return v;
  }
  static std::vector<int> cell(int c) { return {rMap[c], gMap[c], bMap[c]}; }
  static void setCell(int c, int r, int g, int b)
  {
    rcmap[c] = (unsigned char)r, gcmap[c] = (unsigned char)g, bcmap[c] = (unsigned char)b;
  }
  static std::vector<int> ed(int c) { return {rcmap[c], gcmap[c], bcmap[c]}; }
};

TEST(GamConvert, EveryColourRoundTrips)
{
  long bad = 0;
  for (int r = 0; r < 256; r++)
    for (int g = 0; g < 256; g++)
      for (int b = 0; b < 256; b++) {
        double h, s, v;
        int r2, g2, b2;
        rgb2hsv(r, g, b, &h, &s, &v);
        hsv2rgb(h, s, v, &r2, &g2, &b2);
        if (r2 != r || g2 != g || b2 != b) bad++;
      }
  EXPECT_EQ(bad, 0);
}

TEST(GamConvert, PinnedValues)
{
  int r, g, b;
  hsv2rgb(0, 1, 1, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({255, 0, 0}));
  double h, s, v;
  rgb2hsv(0, 255, 0, &h, &s, &v);
  EXPECT_DOUBLE_EQ(h, 120.0);
  rgb2hsv(7, 7, 7, &h, &s, &v);
  EXPECT_DOUBLE_EQ(h, -1.0);
  EXPECT_DOUBLE_EQ(s, 0.0);
}

// The spline through (0,0), (16,0), (240,255), (255,255) dips below 0 on
// the first interval and above 255 on the last: clamped to solid ends.
TEST(GamConvert, FsGammaEnds)
{
  GenerateFSGamma();
  for (int i = 0; i <= 16; i++) EXPECT_EQ(fsgamcr[i], 0) << i;
  for (int i = 240; i < 256; i++) EXPECT_EQ(fsgamcr[i], 255) << i;
  EXPECT_GT(fsgamcr[128], 0);
  EXPECT_LT(fsgamcr[128], 255);
}

// hremap after one mapping (index 0), the other five left neutral.
struct ArcCase {
  HMAP m;
  std::vector<std::pair<int, int>> expect;  // hue -> hue
};

TEST_F(Gam, HueArcs)
{
  const ArcCase cases[] = {
      // 350..10 clockwise (n 20) onto 100..120: 350+j -> 100+j, across 0.
      {{350, 10, 0, 100, 120, 0}, {{350, 100}, {359, 109}, {0, 110}, {10, 120}, {11, 11}, {349, 349}}},
      // 10..350 counter-clockwise (n 20) onto 200..180 counter-clockwise
      // (m -20): 10-j -> 200-j.
      {{10, 350, 1, 200, 180, 1}, {{10, 200}, {0, 190}, {359, 189}, {350, 180}, {11, 11}}},
      // Integer division: 0..90 onto 0..45: j*45/90; onto 45..0 CCW:
      // 45 + j*(-45)/90, truncated toward zero.
      {{0, 90, 0, 0, 45, 0}, {{1, 0}, {3, 1}, {90, 45}}},
      {{0, 90, 0, 45, 0, 1}, {{1, 45}, {3, 44}, {90, 0}}},
      // A zero-length source arc maps its one angle.
      {{45, 45, 0, 90, 100, 0}, {{45, 90}, {44, 44}, {46, 46}}},
  };
  for (const ArcCase &c : cases) {
    InitGam();
    hmap[0] = c.m;
    build_hremap();
    for (auto [from, to] : c.expect) EXPECT_EQ(hremap[from], to) << c.m.src_st << ".." << c.m.src_en << " at " << from;
    EXPECT_EQ(calcHSVnonlinear(), 1);
  }
}

// The trace of the table, with -debug.
TEST_F(Gam, HueTableTrace)
{
  hmap[1] = {358, 1, 0, 10, 12, 0};
  DEBUG = 1;
  testing::internal::CaptureStderr();
  build_hremap();
  std::string err = testing::internal::GetCapturedStderr();
  DEBUG = 0;
  // n 3, m 2: j*2/3 = 0, 0, 1, 2.
  EXPECT_EQ(err, "mapping 1: 358,1 CW  10,12 CW\n(358->10)  (359->10)  (0->11)  (1->12)  \n");
}

// Resources: qz.default.* is the start state, qz.presetN.* a preset, the
// flags take X's boolean words; a bad one is reported and ignored.
TEST_F(Gam, ResourcesSetTheStartState)
{
  testing::internal::CaptureStderr();
  GamReadResourceText("qz.default.satval: 20\n"
                      "qz.preset3.whtmap: 10 20 1\n"
                      "qz.default.whtmap: 400 0 1\n"
                      "qz.autoApply: off\n"
                      "qz.dragApply: True\n"
                      "qz.default.igraf: L 2 : 0,255 : 255,0\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "qz: unable to parse resource 'qz.default.whtmap: 400 0 1'\n");
  EXPECT_EQ(satval, 20);
  EXPECT_EQ(whtEnab, 0);
  EXPECT_EQ(intGraf.func[0], 255);
  EXPECT_EQ(intGraf.func[255], 0);
  EXPECT_EQ(presets[2].wht_sat, 20);
  EXPECT_EQ(autoApply, 0);
  EXPECT_EQ(dragApply, 1);
  EXPECT_FALSE(GamCanUndo());
  EXPECT_EQ(hsvnonlinear, 2);
}

TEST_F(Gam, NeutralStateIsIdentity)
{
  EXPECT_EQ(hsvnonlinear, 0);
  for (int i = 0; i < 360; i++) ASSERT_EQ(hremap[i], i);
  unsigned char px[6] = {1, 2, 3, 250, 128, 0};
  EXPECT_EQ(GammifyPic24(px, 2, 1), nullptr);
  setCell(5, 10, 200, 30);
  Gammify1(5);
  EXPECT_EQ(cell(5), std::vector<int>({10, 200, 30}));
  // The text of the neutral state.
  EXPECT_EQ(GamSettingsText("qz.default"),
            "qz.default.huemap1:   0  60  CW   0  60  CW\n"
            "qz.default.huemap2:  60 120  CW  60 120  CW\n"
            "qz.default.huemap3: 120 180  CW 120 180  CW\n"
            "qz.default.huemap4: 180 240  CW 180 240  CW\n"
            "qz.default.huemap5: 240 300  CW 240 300  CW\n"
            "qz.default.huemap6: 300   0  CW 300   0  CW\n"
            "qz.default.whtmap:  0 0 0\n"
            "qz.default.satval:  0\n"
            "qz.default.igraf: S 4 : 0,0 : 64,64 : 192,192 : 255,255\n"
            "qz.default.rgraf: S 4 : 0,0 : 64,64 : 192,192 : 255,255\n"
            "qz.default.ggraf: S 4 : 0,0 : 64,64 : 192,192 : 255,255\n"
            "qz.default.bgraf: S 4 : 0,0 : 64,64 : 192,192 : 255,255\n");
}

TEST_F(Gam, PresetsLoadTheirCurves)
{
  GamPreset(1, 0);
  EXPECT_EQ(intGraf.func[127], 0);
  EXPECT_EQ(intGraf.func[128], 255);
  EXPECT_EQ(rGraf.func[100], 100);
  EXPECT_EQ(hsvnonlinear, 1);

  GamPreset(2, 0);
  EXPECT_EQ(hsvnonlinear, 0);
  for (const GRAF *g : {&rGraf, &gGraf, &bGraf}) {
    EXPECT_EQ(g->func[0], 0);
    EXPECT_EQ(g->func[127], 0);
    EXPECT_EQ(g->func[128], 255);
    EXPECT_EQ(g->func[255], 255);
  }
  EXPECT_EQ(px24(100, 200, 128), std::vector<int>({0, 255, 255}));

  // Splines pass through their handles exactly.
  GamPreset(3, 0);
  const int red3[][2] = {{0, 0}, {105, 0}, {155, 140}, {255, 255}};
  const int green3[][2] = {{0, 0}, {57, 135}, {127, 255}, {198, 135}, {255, 0}};
  const int blue3[][2] = {{0, 255}, {100, 140}, {150, 0}, {255, 0}};
  for (auto &p : red3) EXPECT_EQ(rGraf.func[p[0]], p[1]) << p[0];
  for (auto &p : green3) EXPECT_EQ(gGraf.func[p[0]], p[1]) << p[0];
  for (auto &p : blue3) EXPECT_EQ(bGraf.func[p[0]], p[1]) << p[0];
  EXPECT_EQ(rGraf.spline, 1);

  // Lines: red between (155,255) and (255,146) at 205 is 200.5, rounded 201.
  GamPreset(4, 0);
  EXPECT_EQ(rGraf.func[66], 0);
  EXPECT_EQ(rGraf.func[155], 255);
  EXPECT_EQ(rGraf.func[205], 201);
  EXPECT_EQ(rGraf.func[255], 146);
  EXPECT_EQ(bGraf.func[0], 105);
  EXPECT_EQ(bGraf.func[255], 21);
  EXPECT_EQ(gGraf.func[162], 210);
  EXPECT_EQ(rGraf.spline, 0);

  // Set + preset stores; Reset loads the neutral state.
  satval = 40;
  changedGam();
  GamPreset(2, 1);
  GamReset(0);
  EXPECT_EQ(satval, 0);
  GamPreset(2, 0);
  EXPECT_EQ(satval, 40);
  EXPECT_EQ(presets[1].satval, 40);
}

// One colour through the HSV stage, in floating point (Gammify1) and in
// integers (GammifyPic24).
TEST_F(Gam, HsvStageByHand)
{
  // Hue 0 -> 120 (a zero-length arc).
  hmap[0] = {0, 0, 0, 120, 120, 0};
  changedGam();
  ASSERT_EQ(hsvnonlinear, 1);
  setCell(1, 200, 0, 0);
  setCell(2, 15, 0, 0);  // v 15/255 <= 0.0625: no saturation left
  setCell(3, 17, 0, 0);
  for (int c = 1; c <= 3; c++) Gammify1(c);
  EXPECT_EQ(cell(1), std::vector<int>({0, 200, 0}));
  EXPECT_EQ(cell(2), std::vector<int>({15, 15, 15}));
  EXPECT_EQ(cell(3), std::vector<int>({0, 17, 0}));
  EXPECT_EQ(px24(200, 0, 0), std::vector<int>({0, 200, 0}));
  EXPECT_EQ(px24(15, 0, 0), std::vector<int>({15, 15, 15}));  // v <= 16
  EXPECT_EQ(px24(17, 0, 0), std::vector<int>({0, 17, 0}));

  // White mapping: a grey takes hue 240 at saturation 100.
  InitGam();
  whtEnab = 1, whtHue = 240, whtSat = 100;
  changedGam();
  setCell(4, 128, 128, 128);
  Gammify1(4);
  EXPECT_EQ(cell(4), std::vector<int>({0, 0, 128}));
  EXPECT_EQ(px24(128, 128, 128), std::vector<int>({0, 0, 128}));
  // Hue 0 with saturation 0 is no hue at all.
  whtHue = 0, whtSat = 0;
  changedGam();
  EXPECT_EQ(hsvnonlinear, 0);

  // (255,128,0): h100 = 12800/255 = 50, hue 30; saturation 100 - 50;
  // w = 50*255 = 12750, p = 255 - 127 = 128, d = 50*12750/10000 = 63,
  // t = 191: sextant 0 gives (V, t, p).
  InitGam();
  satval = -50;
  changedGam();
  EXPECT_EQ(px24(255, 128, 0), std::vector<int>({255, 191, 128}));
  // Saturation -100: every colour turns grey at its value.
  satval = -100;
  changedGam();
  setCell(6, 255, 0, 0);
  Gammify1(6);
  EXPECT_EQ(cell(6), std::vector<int>({255, 255, 255}));
  EXPECT_EQ(px24(10, 200, 30), std::vector<int>({200, 200, 200}));

  // "Display with HSV/RGB mods." off: no 24-bit picture, the map copied.
  gamEnable = 0;
  unsigned char px[3] = {1, 2, 3};
  EXPECT_EQ(GammifyPic24(px, 1, 1), nullptr);
  picType = PIC8;
  setCell(7, 255, 0, 0);
  GammifyColors();
  EXPECT_EQ(cell(7), std::vector<int>({255, 0, 0}));
}

TEST_F(Gam, IntensityButtons)
{
  // Neutral handles (0,0) (64,64) (192,192) (255,255).
  IntBrite();
  EXPECT_EQ(intGraf.handles[0].y, 10);
  EXPECT_EQ(intGraf.handles[3].y, 255);
  IntDim();
  IntDim();
  EXPECT_EQ(intGraf.handles[0].y, 0);
  EXPECT_EQ(intGraf.handles[1].y, 54);
  InitGam();
  IntSharp();  // x above 127 +10, others -10
  EXPECT_EQ(intGraf.handles[1].y, 54);
  EXPECT_EQ(intGraf.handles[2].y, 202);
  EXPECT_EQ(intGraf.handles[3].y, 255);
  // Dull: 0 -> 10, 54 -> 64, 202 -> 192, 255 -> 245; then on to 128.
  IntDull();
  EXPECT_EQ(intGraf.handles[0].y, 10);
  EXPECT_EQ(intGraf.handles[1].y, 64);
  EXPECT_EQ(intGraf.handles[2].y, 192);
  EXPECT_EQ(intGraf.handles[3].y, 245);
  for (int k = 0; k < 13; k++) IntDull();
  for (int i = 0; i < intGraf.nhandles; i++) EXPECT_EQ(intGraf.handles[i].y, 128) << i;
  IntDull();
  for (int i = 0; i < intGraf.nhandles; i++) EXPECT_EQ(intGraf.handles[i].y, 128) << i;
  // A gamma curve's handles become a handle curve.
  InitGam();
  ASSERT_EQ(Str2Graf(&intGraf, "G 2"), 0);
  IntBrite();
  EXPECT_EQ(intGraf.gammamode, 0);
}

// 24-bit greys 0, 0, 100, 200: counts below each level are 0 (i <= 0),
// 2 (1..100), 3 (101..200), 4; times 255 over 4: 0, 127, 191, 255. The
// highest level used is 200 (191), so y = c*255/191: 0, 169, 255, 255: a
// staircase, which handles at 0, 1, 100, 101, 200 and 255 (lines) give exactly.
TEST_F(Gam, HistEqByHand)
{
  std::vector<unsigned char> px = {0, 0, 0, 0, 0, 0, 100, 100, 100, 200, 200, 200};
  pic24(px);
  DoHistEq();
  EXPECT_LE(intGraf.nhandles, 16);
  EXPECT_EQ(intGraf.spline, 0);
  EXPECT_EQ(intGraf.gammamode, 0);
  for (int x = 0; x < 256; x++) EXPECT_EQ(intGraf.func[x], x == 0 ? 0 : x <= 100 ? 169 : 255) << x;
  char text[GRAF_STRLEN];
  Graf2Str(&intGraf, text);
  EXPECT_STREQ(text, "L 6 : 0,0 : 1,169 : 100,169 : 101,255 : 200,255 : 255,255");

  // One grey level: nothing to equalise, the curve stays.
  InitGam();
  std::vector<unsigned char> flat(30, 77);
  pic24(flat);
  DoHistEq();
  EXPECT_EQ(intGraf.nhandles, 4);
  EXPECT_EQ(intGraf.func[77], 77);

  // 8-bit pixels 0, 1, 1, 1 through the editor map: cell 0 grey 40, cell 1
  // grey 90. Below 41..90: 1 -> 63; 91..: 4 -> 255. hi = 90 -> 63:
  // x 51, 68, 85 give 255; x 0, 17, 34 give 0.
  InitGam();
  std::vector<unsigned char> p8 = {0, 1, 1, 1};
  pic = cpic = p8.data();
  picType = PIC8, pWIDE = 4, pHIGH = 1, numcols = 2;
  setCell(0, 40, 40, 40);
  setCell(1, 90, 90, 90);
  DoHistEq();
  for (int x = 0; x < 256; x++) EXPECT_EQ(intGraf.func[x], x <= 40 ? 0 : 255) << x;

  // Without a picture both do nothing.
  InitGam();
  pic = nullptr;
  DoHistEq();
  DoNorm();
  EXPECT_EQ(intGraf.nhandles, 4);
  EXPECT_EQ(intGraf.handles[1].y, 64);
}

// A low-contrast picture, greys 72..153 only, most of them near 110
// (level g on 1 + 400 / (1 + (g - 110)^2) + (g * 7) % 5 pixels): the intensity curve follows the exact equalisation curve,
// worked out here from the counts (count below g, times 255, over the
// pixel count; rescaled so that 153 gives 255; 0 below 72, 255 above
// 153), within 3 levels everywhere. Handles at fixed places 17 apart put
// only 5 inside 72..153 and strayed by 55.
TEST_F(Gam, HistEqLowContrastFollowsTheExactCurve)
{
  std::vector<unsigned char> px;
  long long count[256] = {};
  for (int g = 72; g <= 153; g++) {
    count[g] = 1 + 400 / (1 + (g - 110) * (g - 110)) + (g * 7) % 5;
    for (long long k = 0; k < count[g]; k++) px.insert(px.end(), {(unsigned char)g, (unsigned char)g, (unsigned char)g});
  }
  long long n = (long long)px.size() / 3;
  pic24(px);
  DoHistEq();
  long long below = 0, want[256];
  for (int g = 0; g < 256; g++) want[g] = below * 255 / n, below += count[g];
  long long top = want[153];
  int worst = 0;
  for (int g = 0; g < 256; g++) {
    int w = (int)std::min(255LL, want[g] * 255 / top);
    worst = std::max(worst, std::abs(intGraf.func[g] - w));
    if (g <= 72) EXPECT_EQ(intGraf.func[g], 0) << g;
    if (g >= 153) EXPECT_EQ(intGraf.func[g], 255) << g;
  }
  EXPECT_LE(worst, 3);
  EXPECT_LE(intGraf.nhandles, 16);
}

TEST_F(Gam, NormByHand)
{
  // 24-bit greys 50..180.
  std::vector<unsigned char> px = {50, 50, 50, 120, 120, 120, 180, 180, 180};
  pic24(px);
  DoNorm();
  ASSERT_EQ(intGraf.nhandles, 4);
  const int want[4][2] = {{0, 0}, {50, 0}, {180, 255}, {255, 255}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(intGraf.handles[i].x, want[i][0]);
    EXPECT_EQ(intGraf.handles[i].y, want[i][1]);
  }
  EXPECT_EQ(intGraf.spline, 0);
  // (115-50)*255/130 = 127.5 -> 128.
  EXPECT_EQ(intGraf.func[115], 128);
  // Touching both ends: 1 and 254.
  std::vector<unsigned char> full = {0, 0, 0, 255, 255, 255};
  pic24(full);
  DoNorm();
  EXPECT_EQ(intGraf.handles[1].x, 1);
  EXPECT_EQ(intGraf.handles[2].x, 254);
  // One grey level: nothing to stretch, the curve stays.
  InitGam();
  std::vector<unsigned char> flat = {90, 90, 90, 90, 90, 90};
  pic24(flat);
  DoNorm();
  EXPECT_EQ(intGraf.nhandles, 4);
  EXPECT_EQ(intGraf.func[90], 90);
  // 8-bit: the greys of the first numcols editor cells (30 and 200), not
  // of the cells beyond.
  InitGam();
  std::vector<unsigned char> p8 = {0, 1};
  pic = cpic = p8.data();
  picType = PIC8, pWIDE = 2, pHIGH = 1, numcols = 2;
  setCell(0, 30, 30, 30);
  setCell(1, 200, 200, 200);
  setCell(2, 0, 0, 0);
  DoNorm();
  EXPECT_EQ(intGraf.handles[1].x, 30);
  EXPECT_EQ(intGraf.handles[2].x, 200);
}

TEST_F(Gam, UndoRing)
{
  EXPECT_FALSE(GamCanUndo());
  satval = 10;
  changedGam();
  satval = 20;
  changedGam();
  changedGam();  // nothing new: no state pushed
  GamUndo();
  EXPECT_EQ(satval, 10);
  GamUndo();
  EXPECT_EQ(satval, 0);
  EXPECT_FALSE(GamCanUndo());
  EXPECT_TRUE(GamCanRedo());
  GamRedo();
  EXPECT_EQ(satval, 10);
  // A change after an undo drops the redo states.
  satval = 30;
  changedGam();
  EXPECT_FALSE(GamCanRedo());
  // The ring holds a bounded number: after many changes undo stops.
  for (int i = 1; i <= 100; i++) {
    satval = i % 2 ? -i : i;
    changedGam();
  }
  int steps = 0;
  while (GamCanUndo() && steps < 1000) GamUndo(), steps++;
  EXPECT_GT(steps, 8);
  EXPECT_LT(steps, 100);
  EXPECT_EQ(satval, (100 - steps) % 2 ? -(100 - steps) : 100 - steps);
}

TEST_F(Gam, MapButtons)
{
  picType = PIC8;
  setCell(0, 0, 0, 0);
  setCell(4, 100, 50, 7);
  editColor = 0;
  // Ramp 0..4: k*100/4, k*50/4, k*7/4.
  cellgroup[2] = 1, cellgroup[10] = 1, curgroup = 0, maxgroup = 1;
  setCell(10, 9, 9, 9);
  EXPECT_EQ(GamRamp(4), 1);
  EXPECT_EQ(ed(1), std::vector<int>({25, 12, 1}));
  EXPECT_EQ(ed(2), std::vector<int>({50, 25, 3}));
  EXPECT_EQ(ed(3), std::vector<int>({75, 37, 5}));
  EXPECT_EQ(ed(10), std::vector<int>({50, 25, 3}));  // follows cell 2
  EXPECT_EQ(prevcmap.r[10], 9);
  EXPECT_EQ(GamRamp(0), 0);  // the edited cell itself
  EXPECT_EQ(GamRamp(4), 0);  // nothing changes any more

  // ColUndo swaps back and forth.
  GamColUndo();
  EXPECT_EQ(ed(10), std::vector<int>({9, 9, 9}));
  GamColUndo();
  EXPECT_EQ(ed(10), std::vector<int>({50, 25, 3}));

  // Grey: (11*100 + 16*50 + 5*7) >> 5 = 1935 >> 5 = 60.
  GamGrey();
  EXPECT_EQ(ed(4), std::vector<int>({60, 60, 60}));

  setCell(4, 100, 50, 7);
  hsvmode = 0;
  GamRevVid();
  EXPECT_EQ(ed(4), std::vector<int>({155, 205, 248}));
  // HSV: v 1 -> max(0, 0.05) = 0.05: (255,0,0) -> (13,0,0).
  setCell(5, 255, 0, 0);
  hsvmode = 1;
  GamRevVid();
  EXPECT_EQ(ed(5), std::vector<int>({13, 0, 0}));

  // Random: grouped cells copy their group's first cell.
  std::fill(cellgroup, cellgroup + 256, 0);
  cellgroup[3] = cellgroup[7] = cellgroup[200] = 2;
  GamRandom();
  EXPECT_EQ(ed(7), ed(3));
  EXPECT_EQ(ed(200), ed(3));

  // Revert: the loaded map, groups cleared.
  for (int i = 0; i < 256; i++) rorg[i] = (unsigned char)i, gorg[i] = 1, borg[i] = 2;
  GamRevert();
  EXPECT_EQ(ed(200), std::vector<int>({200, 1, 2}));
  EXPECT_EQ(cellgroup[7], 0);
  EXPECT_EQ(maxgroup, 0);
}

TEST_F(Gam, CellDials)
{
  setCell(9, 255, 0, 0);
  editColor = 9;
  hsvmode = 1;
  SetECvals();
  EXPECT_EQ(std::vector<int>(ecvals, ecvals + 3), std::vector<int>({0, 100, 100}));
  // Unmoved dials leave a cell written by others alone.
  setCell(9, 1, 2, 3);
  ApplyECctrls();
  EXPECT_EQ(ed(9), std::vector<int>({1, 2, 3}));
  ecvals[0] = 120, ecvals[1] = 100, ecvals[2] = 100;
  ApplyECctrls();
  EXPECT_EQ(ed(9), std::vector<int>({0, 255, 0}));
  hsvmode = 0;
  SetECvals();
  ecvals[2] = 77;
  ApplyECctrls();
  EXPECT_EQ(ed(9), std::vector<int>({0, 255, 77}));
}

TEST_F(Gam, SettingsTextRoundTrip)
{
  hmap[2] = {350, 10, 0, 100, 120, 1};
  whtHue = 200, whtSat = 35, whtEnab = 1;
  satval = -42;
  ASSERT_EQ(Str2Graf(&intGraf, "G 2.2"), 0);
  ASSERT_EQ(Str2Graf(&rGraf, "L 3 : 0,10 : 128,200 : 255,30"), 0);
  ASSERT_EQ(Str2Graf(&bGraf, "S 5 : 0,0 : 57,135 : 127,255 : 198,135 : 255,0"), 0);
  changedGam();
  std::string text = GamSettingsText("qz.default");
  EXPECT_NE(text.find("qz.default.huemap3: 350  10  CW 100 120 CCW\n"), std::string::npos) << text;
  EXPECT_NE(text.find("qz.default.whtmap:  200 35 1\n"), std::string::npos);
  EXPECT_NE(text.find("qz.default.satval:  -42\n"), std::string::npos);
  EXPECT_NE(text.find("qz.default.igraf: G 2.2\n"), std::string::npos);
  EXPECT_NE(text.find("qz.default.rgraf: L 3 : 0,10 : 128,200 : 255,30\n"), std::string::npos);
  unsigned char f93 = bGraf.func[93];

  InitGam();
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    EXPECT_EQ(GamReadSettingLine(text.substr(at, nl - at).c_str()), 0);
    at = nl + 1;
  }
  SetGamState(&defstate);
  EXPECT_EQ(GamSettingsText("qz.default"), text);
  EXPECT_EQ(hmap[2].dst_ccw, 1);
  EXPECT_EQ(whtSat, 35);
  EXPECT_EQ(satval, -42);
  EXPECT_EQ(intGraf.gammamode, 1);
  EXPECT_DOUBLE_EQ(intGraf.gamma, 2.2);
  EXPECT_EQ(bGraf.func[93], f93);
  // 350..10 onto 100..120 counter-clockwise (m -340): 0 is j 10,
  // 100 - 170 = -70 -> 290.
  EXPECT_EQ(hremap[0], 290);
}

TEST_F(Gam, SettingsRefused)
{
  const char *bad[] = {
      "qz.default.huemap1: 360 10 CW 0 10 CW",     // angle out of range
      "qz.default.huemap1: -1 10 CW 0 10 CW",
      "qz.default.huemap2: 0 10 cw 0 10 CW",       // direction
      "qz.default.huemap2: 0 10 CWW 0 10 CW",
      "qz.default.huemap2: 0 10 CW 0 10",          // too few
      "qz.default.huemap2: 0 10 CW 0 10 CW 4",     // too many
      "qz.default.whtmap: 10 101 1",               // white saturation
      "qz.default.whtmap: 10 -1 1",
      "qz.default.satval: 101",
      "qz.default.satval: -101",
      "qz.default.satval: 99999999999",            // does not fit an int
      "qz.default.whtmap: 10 10 99999999999",
      "qz.default.satval: 5x",
      "qz.default.igraf: G nan",
      "qz.default.igraf: G 1001",
      "qz.default.rgraf: L 17 : 0,0 : 255,255",
      "qz.default.rgraf: L 2 : 0,0 : 256,255",
      "qz.default.huemap7: 0 10 CW 0 10 CW",       // no such key
      "qz.preset5.satval: 3",
      "qz.default.colour: 3",
      "qz.autoApply: maybe",
  };
  for (const char *line : bad) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(GamReadSettingLine(line), -1) << line;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": unable to parse resource 'qz."), std::string::npos) << line << " -> " << err;
  }
  testing::internal::CaptureStderr();
  GamReadSettingLine("qz.default.satval: 101");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qz: unable to parse resource 'qz.default.satval: 101'\n");
  // Lines of another shape are shown as they are, not as a resource.
  struct {
    const char *line, *err;
  } other[] = {
      {"satval 4", "qz: not a setting line (qz.NAME: VALUE): 'satval 4'\n"},
      {"hello world", "qz: not a setting line (qz.NAME: VALUE): 'hello world'\n"},
      {"xv.default.satval: 4", "qz: not a setting line (qz.NAME: VALUE): 'xv.default.satval: 4'\n"},
      // Terminal escapes and other bytes escaped.
      {"\033]0;owned\007 x", "qz: not a setting line (qz.NAME: VALUE): '\\x1b]0;owned\\x07 x'\n"},
  };
  for (auto &o : other) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(GamReadSettingLine(o.line), -1) << o.line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), o.err);
  }
  // A value with escapes is escaped; a long one cut after 60 bytes.
  testing::internal::CaptureStderr();
  GamReadSettingLine("qz.default.satval: 1\033[2J\xff");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qz: unable to parse resource 'qz.default.satval: 1\\x1b[2J\\xff'\n");
  testing::internal::CaptureStderr();
  GamReadSettingLine(("qz.default.igraf: " + std::string(70, 'L')).c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qz: unable to parse resource 'qz.default.igraf: " + std::string(60, 'L') + "...'\n");
  EXPECT_EQ(defstate.satval, 0);
  EXPECT_EQ(defstate.hmap[0].src_st, 0);
  EXPECT_EQ(defstate.wht_sat, 0);
  EXPECT_EQ(defstate.istate.gammamode, 0);

  // Accepted: the ends of each range, presets, flags, comments.
  EXPECT_EQ(GamReadSettingLine("qz.default.huemap6: 359 0 CCW 0 359 CW"), 0);
  EXPECT_EQ(GamReadSettingLine("qz.default.satval: -100"), 0);
  EXPECT_EQ(GamReadSettingLine("qz.preset2.satval:  100"), 0);
  EXPECT_EQ(GamReadSettingLine("qz.default.igraf: s 2 : 0,0 : 255 , 255"), 0);
  EXPECT_EQ(GamReadSettingLine("qz.autoApply: False"), 0);
  EXPECT_EQ(GamReadSettingLine("! a comment"), 0);
  EXPECT_EQ(GamReadSettingLine(""), 0);
  EXPECT_EQ(defstate.hmap[5].src_st, 359);
  EXPECT_EQ(defstate.satval, -100);
  EXPECT_EQ(presets[1].satval, 100);
  EXPECT_EQ(defstate.istate.nhandles, 2);
  EXPECT_EQ(autoApply, 0);
}

}  // namespace
