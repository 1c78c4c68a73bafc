// The window commands' arithmetic without a display: the Set Size text,
// every size-menu item on a table of geometries, the read-out text, the
// pen's digital line, the blur mean, nearest map entries, the X errors let
// through and the print target.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "ui/event.h"

#include <X11/Xproto.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Each row is parsed against a 400 x 300 window, and a percentage scales the side it stands for
// with the fraction dropped. So "33%" gives 400 * 33 / 100 = 132 and 300 * 33 / 100 = 99. A lone
// percentage applies to both sides. Sides from 1 to 64000 are OK, while 0 or anything above 64000
// is LUDICROUS. A bare number, an empty side or an extra "x" is INVALID.
TEST(SetSize, ReadsSizesAndRatiosAndRefusesTheRest)
{
  // The current window size is what every percentage in the table is taken of.
  const int cw = 400, ch = 300;
  struct Row {
    const char *text;
    SetSizeResult::Kind kind;
    long long w, h;
  } rows[] = {
      {"50%", SetSizeResult::OK, 200, 150},
      {"200 x 50%", SetSizeResult::OK, 200, 150},
      {"   200   x   50%   ", SetSizeResult::OK, 200, 150},
      {"200x50 %", SetSizeResult::OK, 200, 150},
      {"50% x 200%", SetSizeResult::OK, 200, 600},
      {"640x480", SetSizeResult::OK, 640, 480},
      {"64000 x 64000", SetSizeResult::OK, 64000, 64000},
      {"33%", SetSizeResult::OK, 132, 99},
      {"0 x 10", SetSizeResult::LUDICROUS, 0, 10},
      {"70000 x 10", SetSizeResult::LUDICROUS, 70000, 10},
      {"10 x 64001", SetSizeResult::LUDICROUS, 10, 64001},
      {"0%", SetSizeResult::LUDICROUS, 0, 0},
      {"300", SetSizeResult::INVALID, 0, 0},  // a bare number
      // hostile rows the filter lets through
      {"", SetSizeResult::INVALID, 0, 0},
      {"   ", SetSizeResult::INVALID, 0, 0},
      {"x", SetSizeResult::INVALID, 0, 0},
      {" x ", SetSizeResult::INVALID, 0, 0},
      {"%", SetSizeResult::INVALID, 0, 0},
      {"%%", SetSizeResult::INVALID, 0, 0},
      {"50%%", SetSizeResult::INVALID, 0, 0},
      {"%50", SetSizeResult::INVALID, 0, 0},
      {"10 x 10 x 10", SetSizeResult::INVALID, 0, 0},
      {"10 x", SetSizeResult::INVALID, 0, 0},
      {"x 10", SetSizeResult::INVALID, 0, 0},
      {"10 10", SetSizeResult::INVALID, 0, 0},
      {"1 0 x 10", SetSizeResult::INVALID, 0, 0},
      {"xx", SetSizeResult::INVALID, 0, 0},
      {"10x%", SetSizeResult::INVALID, 0, 0},
  };
  for (const Row &r : rows) {
    SetSizeResult got = ParseSetSize(r.text, cw, ch);
    EXPECT_EQ(got.kind, r.kind) << "'" << r.text << "'";
    // Sizes are compared only when the text parsed, since an INVALID result carries no sizes the
    // table pins down.
    if (r.kind != SetSizeResult::INVALID) {
      EXPECT_EQ(got.w, r.w) << "'" << r.text << "'";
      EXPECT_EQ(got.h, r.h) << "'" << r.text << "'";
    }
  }
}

// Numbers far past the long long range must saturate rather than wrap, even when multiplied by
// huge current sizes. The result stays LUDICROUS, non-negative and beyond SETSIZE_MAX on at least
// one side.
TEST(SetSize, HugeNumbersStayLudicrousAndPrintClamped)
{
  struct Row {
    const char *text;
    int cw, ch;
  } rows[] = {
      {"99999999999%", 400, 300},
      {"99999999999999999999999999999999 x 5", 400, 300},
      {"5 x 99999999999999999999999999999999%", 400, 300},
      {"99999999999%", 1 << 28, 1 << 28},
      {"99999999999999999999% x 99999999999999999999%", INT_MAX, INT_MAX},
  };
  for (const Row &r : rows) {
    SetSizeResult got = ParseSetSize(r.text, r.cw, r.ch);
    EXPECT_EQ(got.kind, SetSizeResult::LUDICROUS) << r.text;
    EXPECT_TRUE(got.w > SETSIZE_MAX || got.h > SETSIZE_MAX) << r.text;
    EXPECT_GE(got.w, 0) << r.text;  // never wrapped round
    EXPECT_GE(got.h, 0) << r.text;
  }
  // The notice quotes the sides typed, not the saturated numbers.
  struct Quote {
    // Quoted sides drop leading zeros ("007" becomes "7") and turn a percentage into pixels
    // ("200%" of 400 becomes "800"). An overlong number is kept exactly as typed, so the notice
    // never shows a saturated value.
    const char *text, *w, *h;
  } quotes[] = {
      {"99999999999999999999 x 5", "99999999999999999999", "5"},
      {"007 x 70000", "7", "70000"},
      {"0 x 10", "0", "10"},
      {"200% x 99999999999999999999", "800", "99999999999999999999"},
  };
  for (const Quote &q : quotes) {
    SetSizeResult got = ParseSetSize(q.text, 400, 300);
    EXPECT_EQ(got.wText, q.w) << q.text;
    EXPECT_EQ(got.hText, q.h) << q.text;
  }
  // ClampToInt saturates at INT_MAX and INT_MIN on either side, and passes in-range values such as
  // 70000 through unchanged.
  SetSizeResult big = ParseSetSize("99999999999%", 400, 300);
  EXPECT_EQ(ClampToInt(big.w), INT_MAX);
  EXPECT_EQ(ClampToInt(big.h), INT_MAX);
  EXPECT_EQ(ClampToInt(-5000000000LL), INT_MIN);
  EXPECT_EQ(ClampToInt(70000), 70000);
}

// SizeItemTarget maps a size-menu item index and a SizeGeom to a target window size. It returns
// false for the separator (7), the Set Size dialog (8) and any index outside 0..11. Non-integer
// results truncate: "10% larger odd" turns 25 x 37 into 27.5 and 40.7, giving 27 x 40. Integer
// expand rounds each axis' factor to the nearest whole number. For example, 25 / 10 = 2.5 goes to
// 3 and 37 / 10 = 3.7 goes to 4, giving 30 x 40. A reduction of 2000 / 700 rounds to 3, giving 666
// x 333.
TEST(SizeMenu, EveryItemOnATableOfGeometries)
{
  // With 2^28-pixel sides, the products used in aspect arithmetic reach 2^56, which only fits in
  // 64-bit values.
  const long long T = 1LL << 28;
  struct Row {
    const char *name;
    SizeGeom g;
    int item;
    bool has;
    long long w, h;
  } rows[] = {
      // cropped, displayed, maxima, screen, aspect
      {"normal 1:1", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 0, true, 400, 300},
      {"max size", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 1, true, 1024, 768},
      {"maxpect", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 2, true, 1024, 768},
      {"double", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 3, true, 800, 600},
      {"half", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 4, true, 200, 150},
      {"10% larger", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 5, true, 440, 330},
      {"10% smaller", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 6, true, 360, 270},
      {"separator", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 7, false, 0, 0},
      {"set size is a dialog", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 8, false, 0, 0},
      {"re-aspect square pixels", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 9, true, 400, 300},
      {"4x3", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 10, true, 400, 300},
      {"int expand 1:1", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 11, true, 400, 300},
      {"past the menu", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, 12, false, 0, 0},
      {"before the menu", {400, 300, 400, 300, 1024, 768, 1024, 768, 1}, -1, false, 0, 0},
      // a large crop shown reduced
      {"normal too big", {2000, 1000, 500, 250, 1024, 768, 1024, 768, 1}, 0, true, 1024, 512},
      {"maxpect wide", {2000, 1000, 500, 250, 1024, 768, 1024, 768, 1}, 2, true, 1024, 512},
      {"double reduced", {2000, 1000, 500, 250, 1024, 768, 1024, 768, 1}, 3, true, 1000, 500},
      {"4x3 reduced", {2000, 1000, 500, 250, 1024, 768, 1024, 768, 1}, 10, true, 500, 375},
      {"int expand 1/4", {2000, 1000, 500, 250, 1024, 768, 1024, 768, 1}, 11, true, 500, 250},
      {"int expand 1/n rounded", {2000, 1000, 700, 300, 1024, 768, 1024, 768, 1}, 11, true, 666, 333},
      // a small crop shown enlarged by odd factors
      {"int expand x3 x4", {10, 10, 25, 37, 1024, 768, 1024, 768, 1}, 11, true, 30, 40},
      {"10% larger odd", {10, 10, 25, 37, 1024, 768, 1024, 768, 1}, 5, true, 27, 40},
      {"10% smaller odd", {10, 10, 25, 37, 1024, 768, 1024, 768, 1}, 6, true, 22, 33},
      {"half odd", {10, 10, 25, 37, 1024, 768, 1024, 768, 1}, 4, true, 12, 18},
      {"re-aspect keeps width", {10, 10, 25, 37, 1024, 768, 1024, 768, 1}, 9, true, 25, 25},
      {"4x3 odd", {10, 10, 25, 37, 1024, 768, 1024, 768, 1}, 10, true, 25, 18},
      {"maxpect square", {10, 10, 25, 37, 1024, 768, 1024, 768, 1}, 2, true, 768, 768},
      // one pixel: larger grows by a pixel, smaller asks for 0 (WResize clamps)
      {"1x1 larger", {1, 1, 1, 1, 1024, 768, 1024, 768, 1}, 5, true, 2, 2},
      {"1x1 smaller", {1, 1, 1, 1, 1024, 768, 1024, 768, 1}, 6, true, 0, 0},
      {"1x1 half", {1, 1, 1, 1, 1024, 768, 1024, 768, 1}, 4, true, 0, 0},
      // pixel aspect 2 (wide pixels)
      {"re-aspect 2:1", {320, 200, 320, 200, 1024, 768, 1024, 768, 2}, 9, true, 320, 100},
      {"re-aspect 1:2", {320, 200, 320, 200, 1024, 768, 1024, 768, 0.5}, 9, true, 320, 400},
      // within the maxima
      {"4x3 too high", {100, 100, 1000, 700, 1024, 700, 1024, 768, 1}, 10, true, 933, 700},
      {"re-aspect too high", {100, 400, 300, 300, 1024, 768, 1024, 768, 1}, 9, true, 192, 768},
      {"maxpect within maxima", {400, 300, 400, 300, 800, 768, 1024, 768, 1}, 2, true, 800, 600},
      // pictures 2^28 pixels on a side
      {"huge normal", {T, T, 768, 768, 1024, 768, 1024, 768, 1}, 0, true, 768, 768},
      {"huge maxpect", {T, T / 2, 1024, 512, 1024, 768, 1024, 768, 1}, 2, true, 1024, 512},
      {"huge int expand", {T, T, 1024, 768, 1024, 768, 1024, 768, 1}, 11, true, 1024, 768},
      {"huge re-aspect", {T, T, 1024, 768, 1024, 768, 1024, 768, 1}, 9, true, 768, 768},
  };
  for (const Row &r : rows) {
    // The outputs are preset to -7 so a row that writes nothing is noticeable. Rows with no target
    // are not checked further.
    long long w = -7, h = -7;
    bool has = SizeItemTarget(r.item, r.g, &w, &h);
    EXPECT_EQ(has, r.has) << r.name;
    if (!r.has) continue;
    EXPECT_EQ(w, r.w) << r.name;
    EXPECT_EQ(h, r.h) << r.name;
  }
}

// ClampWindowSize keeps each side between 1 and its maximum, then narrows it to int. That is why
// the 2^40 maxima come out as INT_MAX and a negative width becomes 1.
TEST(SizeMenu, WindowSizesAreClampedToOneAndTheMaxima)
{
  struct Row {
    long long w, h, maxw, maxh;
    int cw, ch;
  } rows[] = {
      {0, 0, 1024, 768, 1, 1},
      {-5, 3000, 1024, 768, 1, 768},
      {2048, 1536, 1024, 768, 1024, 768},
      {1LL << 40, 1LL << 40, 1LL << 40, 1LL << 40, INT_MAX, INT_MAX},
      {500, 400, 1024, 768, 500, 400},
  };
  for (const Row &r : rows) {
    int cw, ch;
    ClampWindowSize(r.w, r.h, r.maxw, r.maxh, &cw, &ch);
    EXPECT_EQ(cw, r.cw);
    EXPECT_EQ(ch, r.ch);
  }
}

// Coordinates are padded to 4 columns, channels to 3 and the offset to 5, with the hex colour,
// then hue in degrees and saturation and value as percentages. For 12, 34, 56, value is 56 / 255 =
// 22%, saturation is (56 - 12) / 56 = 78.6%, rounded to 79, and hue is 210. A grey or black pixel
// reports hue 0.
TEST(Readout, TextPerPixel)
{
  struct Row {
    int x, y, r, g, b, dx, dy;
    const char *text;
  } rows[] = {
      {10, 20, 255, 0, 0, 0, 0, "  10,  20 = 255,  0,  0  #ff0000  (  0 100 100 HSV)  [    0,    0]"},
      {0, 0, 0, 255, 0, -3, 4, "   0,   0 =   0,255,  0  #00ff00  (120 100 100 HSV)  [   -3,    4]"},
      {1, 2, 0, 0, 255, 1, 1, "   1,   2 =   0,  0,255  #0000ff  (240 100 100 HSV)  [    1,    1]"},
      // a grey has no hue: shown as 0
      {5, 6, 128, 128, 128, 0, 0, "   5,   6 = 128,128,128  #808080  (  0   0  50 HSV)  [    0,    0]"},
      {7, 8, 0, 0, 0, 0, 0, "   7,   8 =   0,  0,  0  #000000  (  0   0   0 HSV)  [    0,    0]"},
      {9999, 8888, 255, 128, 0, -2345, 2345,
       "9999,8888 = 255,128,  0  #ff8000  ( 30 100 100 HSV)  [-2345, 2345]"},
      {3, 4, 12, 34, 56, 0, 0, "   3,   4 =  12, 34, 56  #0c2238  (210  79  22 HSV)  [    0,    0]"},
  };
  for (const Row &r : rows) {
    char buf[128];
    FormatReadout(buf, sizeof buf, r.x, r.y, r.r, r.g, r.b, r.dx, r.dy);
    EXPECT_STREQ(buf, r.text);
  }
}

// The longer axis advances one unit per point, and the other coordinate is its proportional share
// rounded to nearest. For 0,0 to 5,2, step 1 gives 0.4, so y is 0, and step 2 gives 0.8, so y is
// 1. Negative directions round the same way: toward -2, -5, step 1 gives -0.4, so x is 0, and step
// 2 gives -0.8, so x is -1.
TEST(Pen, DigitalLineStepsAlongTheLongerAxisWithoutGaps)
{
  using V = std::vector<PPoint>;
  EXPECT_EQ(DigitalLine(0, 0, 5, 2), (V{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
  EXPECT_EQ(DigitalLine(0, 0, 2, 1), (V{{0, 0}, {1, 1}, {2, 1}}));  // the half step rounds up
  EXPECT_EQ(DigitalLine(3, 3, 3, 3), (V{{3, 3}}));
  EXPECT_EQ(DigitalLine(2, 5, 2, 1), (V{{2, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1}}));
  EXPECT_EQ(DigitalLine(0, 0, -2, -5), (V{{0, 0}, {0, -1}, {-1, -2}, {-1, -3}, {-2, -4}, {-2, -5}}));
  EXPECT_EQ(DigitalLine(0, 0, 3, -3), (V{{0, 0}, {1, -1}, {2, -2}, {3, -3}}));
  // Any line: both ends, one point per step of the longer axis, neighbours
  // touching (8-connected), so a stroke never has a gap.
  for (int t = 0; t < 200; t++) {
    // rand is never seeded here, so every run draws the same 200 lines with coordinates in
    // -30..30.
    int x0 = std::rand() % 61 - 30, y0 = std::rand() % 61 - 30, x1 = std::rand() % 61 - 30,
        y1 = std::rand() % 61 - 30;
    V v = DigitalLine(x0, y0, x1, y1);
    // The point count is the longer axis' length plus one, which covers both ends. That also makes
    // a zero-length line a single point.
    ASSERT_EQ((int)v.size(), std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1);
    EXPECT_EQ(v.front(), (PPoint{x0, y0}));
    EXPECT_EQ(v.back(), (PPoint{x1, y1}));
    for (size_t i = 1; i < v.size(); i++) {
      EXPECT_LE(std::abs(v[i].x - v[i - 1].x), 1);
      EXPECT_LE(std::abs(v[i].y - v[i - 1].y), 1);
    }
  }
  // Far-apart points do not overflow.
  V big = DigitalLine(0, 0, 100000, 1);
  // Along 100000 steps, y first reaches 1 exactly at the half step, 50000 / 100000 = 0.5, which
  // rounds up; step 49999 still rounds down to 0.
  EXPECT_EQ(big.size(), 100001u);
  EXPECT_EQ(big[50000].y, 1);
  EXPECT_EQ(big[49999].y, 0);
}

// BlurMean averages the 3 x 3 neighbourhood of the given pixel, dropping neighbours outside the
// picture, and rounds halves up. The colour maps are passed as null for 24-bit data, and the mean
// is written to the three-byte output.
TEST(Blur, MeanOfTheNeighbourhoodClippedAtTheEdges)
{
  // 3 x 3 picture: red channel 0..8, green 10 * that, blue constant.
  unsigned char p[27];
  for (int i = 0; i < 9; i++) p[i * 3] = (unsigned char)i, p[i * 3 + 1] = (unsigned char)(10 * i), p[i * 3 + 2] = 7;
  unsigned char m[3];
  // The centre pixel sees all nine neighbours: red sums to 36, and 36 / 9 = 4; green sums to 360,
  // and 360 / 9 = 40.
  BlurMean(p, PIC24, 3, 3, 1, 1, nullptr, nullptr, nullptr, m);
  EXPECT_EQ(m[0], 4);
  EXPECT_EQ(m[1], 40);
  EXPECT_EQ(m[2], 7);
  BlurMean(p, PIC24, 3, 3, 0, 0, nullptr, nullptr, nullptr, m);  // 0, 1, 3, 4 -> 2
  EXPECT_EQ(m[0], 2);
  EXPECT_EQ(m[1], 20);
  // The right edge keeps six pixels: red sums to 27, and 27 / 6 = 4.5, which rounds to 5; green
  // sums to 270, giving 45.
  BlurMean(p, PIC24, 3, 3, 2, 1, nullptr, nullptr, nullptr, m);  // 1, 2, 4, 5, 7, 8 -> 4.5 rounds to 5
  EXPECT_EQ(m[0], 5);
  EXPECT_EQ(m[1], 45);
  // 8-bit: through the map; entries 0..8 hold red 0..8, green 10 times that.
  unsigned char idx[9], rm[256] = {}, gm[256] = {}, bm[256] = {};
  for (int i = 0; i < 9; i++) idx[i] = (unsigned char)i, rm[i] = (unsigned char)i, gm[i] = (unsigned char)(10 * i), bm[i] = 7;
  // For PIC8 each byte is a map index that is looked up before averaging, so the mean is of
  // colours, not of index values.
  BlurMean(idx, PIC8, 3, 3, 0, 0, rm, gm, bm, m);
  EXPECT_EQ(m[0], 2);
  EXPECT_EQ(m[1], 20);
  EXPECT_EQ(m[2], 7);
  unsigned char one[3] = {9, 8, 7};
  // On a 1 x 1 picture the neighbourhood is the pixel itself, so its colour comes back unchanged.
  BlurMean(one, PIC24, 1, 1, 0, 0, nullptr, nullptr, nullptr, m);
  EXPECT_EQ(m[0], 9);
  EXPECT_EQ(m[2], 7);
}

TEST(Blur, NearestMapEntryBySquaredDistance)
{
  unsigned char r[4] = {0, 255, 0, 200}, g[4] = {0, 0, 255, 200}, b[4] = {0, 0, 0, 200};
  // The entry with the smallest squared RGB distance wins.
  EXPECT_EQ(NearestMapEntry(10, 10, 10, r, g, b, 4), 0);
  EXPECT_EQ(NearestMapEntry(250, 20, 0, r, g, b, 4), 1);
  EXPECT_EQ(NearestMapEntry(180, 190, 210, r, g, b, 4), 3);
  // Only the first n entries are searched. For 180, 190, 210, entry 3 (all channels 200) is at 400
  // + 100 + 100 = 600. With n = 3, entry 2 wins at 32400 + 4225 + 44100 = 80725, ahead of entry 1
  // at 85825.
  EXPECT_EQ(NearestMapEntry(180, 190, 210, r, g, b, 3), 2);  // only n entries count
  // The rows show red's top three bits landing in bits 7..5, green's top three in bits 4..2, and
  // blue's top two in bits 1..0. For example, green 0xE0 gives 0x1C.
  EXPECT_EQ(StdColsIndex(255, 255, 255), 0xFF);
  EXPECT_EQ(StdColsIndex(0xE0, 0, 0), 0xE0);
  EXPECT_EQ(StdColsIndex(0, 0xE0, 0), 0x1C);
  EXPECT_EQ(StdColsIndex(0, 0, 0xC0), 0x03);
}

// Errors are ignored only for listed pairs of error code and request opcode. The same code on
// another request is still reported: BadAccess from X_FreeColors is ignored but from X_StoreColors
// it is not.
TEST(XErrors, TheIgnoreList)
{
  struct {
    int code, major;
    bool ignored;
  } rows[] = {
      {BadAlloc, X_CreatePixmap, true},     {BadAccess, X_FreeColors, true},
      {BadAccess, X_KillClient, true},      {BadValue, X_KillClient, true},
      {BadLength, X_ChangeProperty, true},  {BadMatch, X_GetImage, true},
      {BadWindow, X_GetProperty, true},     {BadPixmap, X_FreePixmap, false},
      {BadAccess, X_StoreColors, false},    {BadWindow, X_ChangeProperty, false},
      {BadMatch, X_PutImage, false},        {BadLength, X_GetProperty, false},
  };
  // The result is compared with 0, so any non-zero value counts as ignored.
  for (auto r : rows) EXPECT_EQ(XErrorIgnored(r.code, r.major) != 0, r.ignored) << r.code << " " << r.major;
}

// A command is prefixed with "| " to become a pipe target. Text already starting with '|' or '!'
// is returned as it is.
TEST(Print, CommandBecomesAPipeTarget)
{
  EXPECT_EQ(PrintTarget("lpr -Pname"), "| lpr -Pname");
  EXPECT_EQ(PrintTarget("|lpr"), "|lpr");
  EXPECT_EQ(PrintTarget("!lpr"), "!lpr");
}

}  // namespace
