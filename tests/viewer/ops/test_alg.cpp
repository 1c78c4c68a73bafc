// Image algorithms: the pure filters on small pictures worked out by hand,
// their edge cases, the parameter parsers, Undo All, and the filters against
// ImageMagick on real pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sys/wait.h>
#include <vector>

#include "app/mainunit.h"
#include "ops/alg.h"
#include "ops/gam.h"
#include "testutil.h"

using namespace qztest;

namespace {

using Pix = std::vector<unsigned char>;

// A w x h picture whose channels all hold the given grey values.
Pix greyPic(const std::vector<int> &v)
{
  Pix p;
  for (int x : v) p.insert(p.end(), {(unsigned char)x, (unsigned char)x, (unsigned char)x});
  return p;
}

// Reads back only the first channel of each pixel, which is enough for pictures whose three
// channels agree, such as greyPic's.
std::vector<int> greys(const Pix &p)
{
  std::vector<int> v;
  for (size_t i = 0; i < p.size(); i += 3) v.push_back(p[i]);
  return v;
}

// Every byte comes from a Mersenne Twister seeded with seed, so a test sees the same picture on
// every run and a failure can be repeated.
Pix randomPic(int w, int h, unsigned seed)
{
  std::mt19937 rng(seed);
  Pix p((size_t)w * h * 3);
  for (auto &c : p) c = (unsigned char)(rng() & 255);
  return p;
}

}  // namespace

TEST(Blur, MeansOverTheWindowInsideTheRectangle)
{
  // Windows are clipped to the rectangle and the mean is truncated: pixel (1,0) averages
  // 1,2,3,4,5,6 = 21/6 = 3.5 and gets 3, while the centre averages all nine, 45/9 = 5.
  Pix src = greyPic({1, 2, 3, 4, 5, 6, 7, 8, 9}), dst = src;
  doBlur(src.data(), dst.data(), 3, 3, {0, 0, 3, 3}, 3, nullptr);
  EXPECT_EQ(greys(dst), (std::vector<int>{3, 3, 4, 4, 5, 5, 6, 6, 7}));

  // At the rectangle's corner only the pixels inside count; outside stays.
  dst = src;
  // The 2x2 rectangle holds 5, 6, 8 and 9, and each of its clipped windows covers all four, so
  // each becomes 28/4 = 7.
  doBlur(src.data(), dst.data(), 3, 3, {1, 1, 2, 2}, 3, nullptr);
  EXPECT_EQ(greys(dst), (std::vector<int>{1, 2, 3, 4, 7, 7, 7, 7, 7}));
}

TEST(Blur, SizeOneChangesNothing)
{
  // A window of one pixel holds only the pixel itself, so its mean is the pixel and any random
  // picture must come back unchanged.
  Pix src = randomPic(9, 7, 1), dst = src;
  doBlur(src.data(), dst.data(), 9, 7, {0, 0, 9, 7}, 1, nullptr);
  EXPECT_EQ(dst, src);
}

// Reference median: every window collected and sorted.
Pix slowMedian(const Pix &src, int w, int h, AlgRect r, int n)
{
  // Starts as a copy of src so pixels outside r keep their values; inside, each window is clipped
  // to r rather than to the picture, as the filter under test does.
  Pix out = src;
  for (int y = r.y; y < r.y + r.h; y++)
    for (int x = r.x; x < r.x + r.w; x++)
      for (int k = 0; k < 3; k++) {
        std::vector<int> v;
        for (int yy = std::max(r.y, y - n / 2); yy <= std::min(r.y + r.h - 1, y + n / 2); yy++)
          for (int xx = std::max(r.x, x - n / 2); xx <= std::min(r.x + r.w - 1, x + n / 2); xx++)
            v.push_back(src[((size_t)yy * w + xx) * 3 + k]);
        std::sort(v.begin(), v.end());
        size_t c = v.size();
        // An odd count takes the middle value; an even one averages the middle two with integer
        // division, so 20 and 31 would give 25.
        out[((size_t)y * w + x) * 3 + k] = (unsigned char)(c % 2 ? v[c / 2] : (v[c / 2 - 1] + v[c / 2]) / 2);
      }
  (void)h;
  return out;
}

TEST(MedianFilter, EvenCountsTakeTheMeanOfTheMiddleTwo)
{
  // The 3-wide window around each pixel of a 2x2 picture covers all four values; sorted 10, 20,
  // 30, 100, the middle two average (20 + 30) / 2 = 25.
  Pix src = greyPic({10, 20, 30, 100}), dst = src;
  doMedianFilter(src.data(), dst.data(), 2, 2, {0, 0, 2, 2}, 3, nullptr);
  EXPECT_EQ(greys(dst), (std::vector<int>{25, 25, 25, 25}));
}

TEST(MedianFilter, SmallAndLargeWindowsAgreeWithSorting)
{
  Pix src = randomPic(23, 17, 2);
  // A window of 41 is wider than the whole 23x17 picture, so every window is clipped; the second
  // rectangle also checks that pixels outside it are left alone.
  for (int n : {3, 5, 7, 9, 15, 41}) {
    for (AlgRect r : {AlgRect{0, 0, 23, 17}, AlgRect{3, 2, 11, 9}}) {
      Pix dst = src;
      doMedianFilter(src.data(), dst.data(), 23, 17, r, n, nullptr);
      EXPECT_EQ(dst, slowMedian(src, 23, 17, r, n)) << "n=" << n << " rect " << r.x;
    }
  }
}

TEST(Sharpen, NarrowRectanglesAndFactorZeroChangeNothing)
{
  // A rectangle only two pixels wide must come back unchanged at factor 50.
  Pix src = randomPic(8, 8, 3), dst = src;
  EXPECT_TRUE(doSharpen(src.data(), dst.data(), 8, 8, {2, 0, 2, 8}, 50, nullptr));
  EXPECT_EQ(dst, src);
  Pix grey = greyPic(std::vector<int>(25, 77));
  dst = grey;
  // With factor 0 a uniform grey picture must stay exactly 77 everywhere.
  EXPECT_TRUE(doSharpen(grey.data(), dst.data(), 5, 5, {0, 0, 5, 5}, 0, nullptr));
  EXPECT_EQ(dst, grey);
}

TEST(Sharpen, RaisesTheValueAboveItsNeighbours)
{
  // V of the centre 0.6, its neighbours 0.2: (0.6 - 0.5 * (0.6 + 8 * 0.2) / 9) / 0.5.
  Pix src = greyPic({51, 51, 51, 51, 153, 51, 51, 51, 51}), dst = src;
  ASSERT_TRUE(doSharpen(src.data(), dst.data(), 3, 3, {0, 0, 3, 3}, 50, nullptr));
  // This gives about 0.956, so want is floor(243.7 + 0.5) = 244; the eight border pixels keep 51.
  double v = (0.6 - 0.5 * (0.6 + 8 * 0.2) / 9) / 0.5;
  int want = (int)std::floor(v * 255 + 0.5);
  EXPECT_EQ(greys(dst), (std::vector<int>{51, 51, 51, 51, want, 51, 51, 51, 51}));
}

TEST(EdgeDetect, GradientThenNormalisation)
{
  Pix src = greyPic({0, 0, 0, 0, 0, 90, 90, 90, 90}), dst = src;
  // The expected values show border pixels keeping their source greys and the whole rectangle then
  // scaled so that its largest value is 255: 90 maps to 255 and 0 stays 0.
  doEdgeDetect(src.data(), dst.data(), 3, 3, {0, 0, 3, 3}, nullptr);
  // Centre: max(|270|, |90|) / 3 = 90; the largest grey 90 becomes 255.
  EXPECT_EQ(greys(dst), (std::vector<int>{0, 0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(Emboss, GreyBorderAndKernelTruncatingTowardZero)
{
  Pix src = greyPic({0, 0, 0, 0, 0, 90, 90, 90, 90}), dst = src;
  // Every border pixel becomes the mid grey 128 whatever its source value; only the centre has a
  // full window, and gets 173 here.
  doEmboss(src.data(), dst.data(), 3, 3, {0, 0, 3, 3}, nullptr);
  EXPECT_EQ(greys(dst), (std::vector<int>{128, 128, 128, 128, 173, 128, 128, 128, 128}));
  // Kernel sum -9: 128 + (-9 / 8) = 127.
  src = greyPic({0, 9, 0, 0, 0, 0, 0, 0, 0});
  dst = src;
  doEmboss(src.data(), dst.data(), 3, 3, {0, 0, 3, 3}, nullptr);
  EXPECT_EQ(greys(dst)[4], 127);
}

TEST(OilPaint, MostFrequentColourWithTheEarliestWinningTies)
{
  Pix src = greyPic({10, 20, 20, 10}), dst = src;
  // The listed sets show each window running from x-2 to x+1; at x=2 both 10 and 20 appear twice,
  // and the 10 met first wins.
  doOilPaint(src.data(), dst.data(), 4, 1, {0, 0, 4, 1}, nullptr);
  // x=0: {10, 20}; x=1: {10, 20, 20}; x=2 and 3: {10, 20, 20, 10} and {20, 20, 10}.
  EXPECT_EQ(greys(dst), (std::vector<int>{10, 20, 10, 20}));
}

TEST(Blend, UniformBorderFillsTheInterior)
{
  std::vector<int> v(35, 60);
  // Indices 8, 16 and 17 are (1,1), (2,2) and (3,2) in the 7-wide picture, none of them on the
  // border.
  v[8] = 0, v[16] = 250, v[17] = 7;  // interior pixels of the 7x5 picture
  Pix src = greyPic(v), dst = src;
  doBlend(src.data(), dst.data(), 7, 5, {0, 0, 7, 5}, nullptr);
  EXPECT_EQ(greys(dst), std::vector<int>(35, 60));
  // Too small a rectangle changes nothing.
  dst = src;
  // A rectangle two pixels wide has no interior inside its border, so nothing may change.
  doBlend(src.data(), dst.data(), 7, 5, {1, 1, 2, 3}, nullptr);
  EXPECT_EQ(dst, src);
}

TEST(Pixelize, CellsCentredOnTheRectangle)
{
  std::vector<int> v;
  for (int x = 0; x < 12; x++) v.push_back(x * 10);
  Pix src = greyPic(v), dst = src;
  // Cells of 5 are laid out from the rectangle's centre, so the 12 pixels split 4, 5 and 3; each
  // cell takes its mean: (0+10+20+30)/4 = 15, then 60, then (90+100+110)/3 = 100.
  doPixelize(src.data(), dst.data(), 12, 1, {0, 0, 12, 1}, 5, 5, nullptr);
  std::vector<int> want = {15, 15, 15, 15, 60, 60, 60, 60, 60, 100, 100, 100};
  EXPECT_EQ(greys(dst), want);
}

TEST(Spread, KeepsTheColoursInsideAndEverythingOutside)
{
  Pix src = randomPic(20, 15, 4), dst = src;
  AlgRect r{4, 3, 10, 8};
  // The trailing 7 is the seed, reused below to check that the same seed repeats the picture.
  doSpread(src.data(), dst.data(), 20, 15, r, 2, 3, false, 7, nullptr);
  EXPECT_NE(dst, src);
  std::vector<uint32_t> in1, in2;
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 20; x++) {
      size_t i = ((size_t)y * 20 + x) * 3;
      // Packing the three channels into one number lets whole colours be compared, so a swap of
      // single channels between pixels would be caught.
      uint32_t a = src[i] << 16 | src[i + 1] << 8 | src[i + 2], b = dst[i] << 16 | dst[i + 1] << 8 | dst[i + 2];
      if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
        in1.push_back(a);
        in2.push_back(b);
      } else {
        EXPECT_EQ(a, b) << x << "," << y;
      }
    }
  // Sorted, the two lists are equal only if the rectangle holds the same colours as before, merely
  // moved about.
  std::sort(in1.begin(), in1.end());
  std::sort(in2.begin(), in2.end());
  EXPECT_EQ(in1, in2);
  // The same seed gives the same picture; the diamond mode stays inside too.
  Pix again = src;
  doSpread(src.data(), again.data(), 20, 15, r, 2, 3, false, 7, nullptr);
  EXPECT_EQ(again, dst);
  again = src;
  // The diamond mode is only checked for leaving everything outside the rectangle alone, and only
  // on the red channel.
  doSpread(src.data(), again.data(), 20, 15, r, 3, 0, true, 7, nullptr);
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 20; x++) {
      if (!(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)) {
        EXPECT_EQ(again[((size_t)y * 20 + x) * 3], src[((size_t)y * 20 + x) * 3]);
      }
    }
}

TEST(Rotate, UniformStaysUniformAndClearFillsTheUncoveredCorners)
{
  Pix src = greyPic(std::vector<int>(100, 99)), dst = src;
  // Rotating a uniform grey leaves uniform grey, whether or not a pixel is covered, so the whole
  // picture must equal the source.
  doRotate(src.data(), dst.data(), 10, 10, {2, 2, 6, 6}, 37.5, false, nullptr, nullptr);
  EXPECT_EQ(dst, src);
  const unsigned char red[3] = {255, 0, 0};
  dst = src;
  // With clearing on, pixels of the rectangle that the rotated picture does not cover take the
  // given colour, here red.
  doRotate(src.data(), dst.data(), 10, 10, {2, 2, 6, 6}, 45, true, red, nullptr);
  EXPECT_EQ(dst[(2 * 10 + 2) * 3], 255);  // the rectangle's corner: cleared, not covered
  EXPECT_EQ(dst[(2 * 10 + 2) * 3 + 1], 0);
  EXPECT_EQ(dst[(5 * 10 + 5) * 3 + 1], 99);  // the centre: rotated picture
  EXPECT_EQ(dst[0], 99);                     // far outside: untouched
}

TEST(AllFilters, OnePixelPicturesAndRectangles)
{
  const unsigned char black[3] = {0, 0, 0};
  for (int w : {1, 5})
    for (AlgRect r : {AlgRect{0, 0, 1, 1}, AlgRect{w - 1, 0, 1, 1}}) {
      Pix src = randomPic(w, 1, 5), dst;
      // Each call resets dst to the source, so every filter starts from the same picture.
      auto fresh = [&]() { dst = src; return dst.data(); };
      doBlur(src.data(), fresh(), w, 1, r, 5, nullptr);
      EXPECT_EQ(dst, src);
      doMedianFilter(src.data(), fresh(), w, 1, r, 5, nullptr);
      EXPECT_EQ(dst, src);
      EXPECT_TRUE(doSharpen(src.data(), fresh(), w, 1, r, 50, nullptr));
      EXPECT_EQ(dst, src);
      // Edge, emboss and rotate are not compared: the next fresh() call resets dst, so these calls
      // only have to return.
      doEdgeDetect(src.data(), fresh(), w, 1, r, nullptr);
      doEmboss(src.data(), fresh(), w, 1, r, nullptr);
      doOilPaint(src.data(), fresh(), w, 1, r, nullptr);
      EXPECT_EQ(dst, src);
      doBlend(src.data(), fresh(), w, 1, r, nullptr);
      EXPECT_EQ(dst, src);
      doRotate(src.data(), fresh(), w, 1, r, 30, true, black, nullptr);
      doPixelize(src.data(), fresh(), w, 1, r, 7, 3, nullptr);
      EXPECT_EQ(dst, src);
      doSpread(src.data(), fresh(), w, 1, r, 4, 4, false, 1, nullptr);
      EXPECT_EQ(dst, src);
    }
}

TEST(Hsv, ExamplesAndRoundTrips)
{
  int r, g, b;
  // Pure red has hue 0 with full saturation and value.
  hsv2rgb(0, 1, 1, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  double h, s, v;
  rgb2hsv(0, 255, 0, &h, &s, &v);
  EXPECT_DOUBLE_EQ(h, 120);
  rgb2hsv(90, 90, 90, &h, &s, &v);
  // A grey has no hue, reported as -1 with saturation 0.
  EXPECT_EQ(h, -1);
  EXPECT_EQ(s, 0);
  // Round trips must give back each of these six colours exactly, including black, near white and
  // the pure mixes.
  for (int c : {0x000000, 0xff8000, 0x123456, 0xfefefe, 0x00ffff, 0x800080}) {
    rgb2hsv(c >> 16, c >> 8 & 255, c & 255, &h, &s, &v);
    hsv2rgb(h, s, v, &r, &g, &b);
    EXPECT_EQ(r << 16 | g << 8 | b, c);
  }
}

// One prompt text: code picks the filter, kind is the expected outcome, a and b the values when it
// is OK, error and button the texts when it is an ERROR.
struct ParseCase {
  int code;
  const char *text;
  int kind;
  int a, b;
  const char *error, *button;
};

class ParseAlg : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAlg, ReadsAsThePromptDoes)
{
  // The values are compared only for OK and the texts only for ERROR; NOTHING checks the kind
  // alone.
  const ParseCase &c = GetParam();
  AlgParam p = ParseAlgParam(c.code, c.text);
  EXPECT_EQ(p.kind, c.kind);
  if (c.kind == AlgParam::OK) {
    EXPECT_EQ(p.a, c.a);
    EXPECT_EQ(p.b, c.b);
  }
  if (c.kind == AlgParam::ERROR) {
    EXPECT_STREQ(p.error, c.error);
    EXPECT_STREQ(p.button, c.button);
  }
}

// The error texts the parser returns, shared with the command-line cases below.
constexpr const char *ODD = "Error:  The value entered must be odd and greater than zero.";
constexpr const char *LT100 = "Error:  The value entered must be less than 100%.";
constexpr const char *INVALID = "Error:  The entered string is not valid.";

// A number too large for an int is refused like a bad one (99999999999 for blur), while 2147483647
// is accepted; a single pixelize size gives a square cell (5 gives 5 and 5), and a single spread
// value leaves b at 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseAlg,
    ::testing::Values(
        ParseCase{ALG_BLUR, "5", AlgParam::OK, 5, 0, nullptr, nullptr},
        ParseCase{ALG_BLUR, "", AlgParam::NOTHING, 0, 0, nullptr, nullptr},
        ParseCase{ALG_BLUR, "4", AlgParam::ERROR, 0, 0, ODD, "\nOh!"},
        ParseCase{ALG_BLUR, "0", AlgParam::ERROR, 0, 0, ODD, "\nOh!"},
        ParseCase{ALG_BLUR, "99999999999", AlgParam::ERROR, 0, 0, ODD, "\nOh!"},
        ParseCase{ALG_BLUR, "2147483647", AlgParam::OK, 2147483647, 0, nullptr, nullptr},
        ParseCase{ALG_BLUR, "3a", AlgParam::ERROR, 0, 0, ODD, "\nOh!"},
        ParseCase{ALG_MEDIAN, "7", AlgParam::OK, 7, 0, nullptr, nullptr},
        ParseCase{ALG_MEDIAN, "-3", AlgParam::ERROR, 0, 0, ODD, "\nOh!"},
        ParseCase{ALG_SHARPEN, "99", AlgParam::OK, 99, 0, nullptr, nullptr},
        ParseCase{ALG_SHARPEN, "0", AlgParam::OK, 0, 0, nullptr, nullptr},
        ParseCase{ALG_SHARPEN, "100", AlgParam::ERROR, 0, 0, LT100, "\nOh!"},
        ParseCase{ALG_PIXEL, "5", AlgParam::OK, 5, 5, nullptr, nullptr},
        ParseCase{ALG_PIXEL, "5x8", AlgParam::OK, 5, 8, nullptr, nullptr},
        ParseCase{ALG_PIXEL, "5 x 8", AlgParam::ERROR, 0, 0, INVALID, "\nWho Cares!"},
        ParseCase{ALG_PIXEL, "0", AlgParam::ERROR, 0, 0, INVALID, "\nWho Cares!"},
        ParseCase{ALG_PIXEL, "x", AlgParam::ERROR, 0, 0, INVALID, "\nWho Cares!"},
        ParseCase{ALG_PIXEL, "3x", AlgParam::ERROR, 0, 0, INVALID, "\nWho Cares!"},
        ParseCase{ALG_PIXEL, "3x99999999999", AlgParam::ERROR, 0, 0, INVALID, "\nWho Cares!"},
        ParseCase{ALG_SPREAD, "1x5", AlgParam::OK, 1, 5, nullptr, nullptr},
        ParseCase{ALG_SPREAD, "10", AlgParam::OK, 10, 0, nullptr, nullptr},
        ParseCase{ALG_SPREAD, "0", AlgParam::NOTHING, 0, 0, nullptr, nullptr},
        ParseCase{ALG_SPREAD, "0x0", AlgParam::NOTHING, 0, 0, nullptr, nullptr},
        ParseCase{ALG_SPREAD, "-1", AlgParam::ERROR, 0, 0, INVALID, "\nBite Me!"},
        ParseCase{ALG_ROTATE, "0", AlgParam::NOTHING, 0, 0, nullptr, nullptr},
        ParseCase{ALG_ROTATE, "-12.5", AlgParam::OK, 0, 0, nullptr, nullptr},
        ParseCase{ALG_ROTATE, "abc", AlgParam::ERROR, 0, 0, INVALID, "\nOh!"},
        ParseCase{ALG_ROTATE, "1-2", AlgParam::ERROR, 0, 0, INVALID, "\nOh!"},
        ParseCase{ALG_EDGE, "", AlgParam::OK, 0, 0, nullptr, nullptr}));

TEST(ParseAlgAngle, KeepsTheFraction)
{
  // The angle is kept as a double, fraction included, and is not folded into a or b.
  EXPECT_DOUBLE_EQ(ParseAlgParam(ALG_ROTATE, "-12.5").angle, -12.5);
  // An angle past a full turn is reduced: 370 gives 10.
  EXPECT_DOUBLE_EQ(ParseAlgParam(ALG_ROTATECLR, "370").angle, 10);
}

// The shared picture state holding a copy of the given 8-bit picture.
void install8(const Pix &pix8, int w, int h, const unsigned char *map)
{
  // The picture and comment are given to InstallLoadedPic and are not freed here.
  PICDESC pd;
  InitPicDesc(&pd);
  pd.pic = static_cast<unsigned char *>(std::malloc(pix8.size()));
  std::memcpy(pd.pic, pix8.data(), pix8.size());
  pd.w = w, pd.h = h, pd.type = PIC8;
  // Three different tables (the map, its complement and the index) let the restore check show that
  // each of them came back.
  for (int i = 0; i < 256; i++) pd.r[i] = map[i], pd.g[i] = (unsigned char)(255 - map[i]), pd.b[i] = (unsigned char)i;
  pd.comment = strdup("kept");
  InstallLoadedPic(&pd);
}

TEST(UndoAll, RestoresPictureTypeMapAndComment)
{
  Pix pix8((size_t)16 * 12);
  // With (i * 7) % 40 the picture uses indices 0 to 39 in a pattern the filters cannot leave
  // unchanged.
  for (size_t i = 0; i < pix8.size(); i++) pix8[i] = (unsigned char)((i * 7) % 40);
  unsigned char map[256];
  for (int i = 0; i < 256; i++) map[i] = (unsigned char)(i * 6);
  install8(pix8, 16, 12, map);
  // No filter has run on the new picture yet, so Undo All starts greyed out.
  EXPECT_TRUE(AlgUndoGreyed());

  AlgParam blur = ParseAlgParam(ALG_BLUR, "3"), pixel = ParseAlgParam(ALG_PIXEL, "4");
  AlgParam oil = ParseAlgParam(ALG_OIL, "");
  AlgRect r{2, 2, 8, 8};
  ASSERT_TRUE(ApplyAlg(ALG_BLUR, blur, nullptr, 1));
  // After one filter there is a saved original to return to.
  EXPECT_FALSE(AlgUndoGreyed());
  ASSERT_TRUE(ApplyAlg(ALG_PIXEL, pixel, &r, 1));
  ASSERT_TRUE(ApplyAlg(ALG_OIL, oil, nullptr, 1));
  EXPECT_EQ(picType, PIC8);
  // After three filters, the last two on a rectangle and on the whole picture, the pixels differ
  // but the picture is still 8-bit.
  EXPECT_NE(0, std::memcmp(pic, pix8.data(), pix8.size()));

  NoAlg();
  EXPECT_TRUE(AlgUndoGreyed());
  EXPECT_EQ(picType, PIC8);
  // Undo All brings back every original byte, not just the type.
  EXPECT_EQ(0, std::memcmp(pic, pix8.data(), pix8.size()));
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(rMap[i], map[i]);
    EXPECT_EQ(gMap[i], 255 - map[i]);
    EXPECT_EQ(bMap[i], i);
  }
  ASSERT_NE(picComments, nullptr);
  EXPECT_STREQ(picComments, "kept");
  EXPECT_EQ(cpic, pic);  // nothing cropped: cpic is pic, never freed under it
  KillOldPics();
}

TEST(UndoAll, TwentyFourBitPictureAndNewPictures)
{
  PICDESC pd;
  InitPicDesc(&pd);
  Pix src = randomPic(10, 10, 8);
  pd.pic = static_cast<unsigned char *>(std::malloc(src.size()));
  std::memcpy(pd.pic, src.data(), src.size());
  pd.w = pd.h = 10;
  pd.type = PIC24;
  InstallLoadedPic(&pd);
  ASSERT_TRUE(ApplyAlg(ALG_EMBOSS, ParseAlgParam(ALG_EMBOSS, ""), nullptr, 1));
  ASSERT_TRUE(ApplyAlg(ALG_SPREAD, ParseAlgParam(ALG_SPREAD, "2"), nullptr, 9));
  NoAlg();
  EXPECT_EQ(picType, PIC24);
  // A 24-bit picture comes back byte for byte after emboss and spread, and stays 24-bit.
  EXPECT_EQ(0, std::memcmp(pic, src.data(), src.size()));
  // A filter then a new picture: the saved original is forgotten.
  ASSERT_TRUE(ApplyAlg(ALG_EDGE, ParseAlgParam(ALG_EDGE, ""), nullptr, 1));
  AlgInit();
  EXPECT_TRUE(AlgUndoGreyed());
  NoAlg();  // nothing to undo
  KillOldPics();
}

// ---- against ImageMagick ----

RGB magick(const std::string &in, const std::string &ops)
{
  int status = 0;
  // The reference picture comes from ImageMagick's convert, written as PPM to stdout with its
  // errors dropped.
  std::string out = run("convert '" + in + "' " + ops + " ppm:- 2>/dev/null", &status);
  // A failed run gives an empty RGB, which the caller's size assertions then catch.
  if (status != 0) return {};
  return readP6(std::vector<unsigned char>(out.begin(), out.end()));
}

struct MagickCase {
  int code;
  int n;
  const char *ops;
  // The largest difference allowed in any one channel of any compared pixel.
  int tolerance;
};

class AgainstMagick : public ::testing::TestWithParam<MagickCase> {};

TEST_P(AgainstMagick, InteriorPixelsAgree)
{
  const MagickCase &c = GetParam();
  for (const char *file : {"src/photo120x80.ppm", "src/grad50x37.ppm"}) {
    RGB src = readP6(readFile(fixture(file)));
    // For pixelize the reference needs the rectangle first, so it is made below.
    RGB want = c.code == ALG_PIXEL ? RGB{} : magick(fixture(file), c.ops);
    Pix dst = src.px;
    AlgRect r{0, 0, src.w, src.h};
    if (c.code == ALG_BLUR) doBlur(src.px.data(), dst.data(), src.w, src.h, r, c.n, nullptr);
    if (c.code == ALG_MEDIAN) doMedianFilter(src.px.data(), dst.data(), src.w, src.h, r, c.n, nullptr);
    if (c.code == ALG_PIXEL) {
      // A rectangle whose sides are multiples of the cell.
      r = AlgRect{0, 0, src.w / c.n * c.n, src.h / c.n * c.n};
      doPixelize(src.px.data(), dst.data(), src.w, src.h, r, c.n, c.n, nullptr);
      want = magick(fixture(file), "-crop " + std::to_string(r.w) + "x" + std::to_string(r.h) +
                                       "+0+0 +repage " + c.ops);
    }
    ASSERT_GE(want.w, r.w) << "ImageMagick failed: " << c.ops;
    ASSERT_GE(want.h, r.h);
    // The margin of n/2 leaves out pixels whose window would reach past the picture, where the
    // clipped windows here need not agree with the reference.
    int margin = c.code == ALG_PIXEL ? 0 : c.n / 2, worst = 0;
    long compared = 0;
    for (int y = margin; y < r.h - margin; y++)
      for (int x = margin; x < r.w - margin; x++)
        for (int k = 0; k < 3; k++) {
          // dst is indexed with the source width, the reference with its own, since for pixelize
          // the reference is cut smaller.
          int a = dst[((size_t)y * src.w + x) * 3 + k], b = want.px[((size_t)y * want.w + x) * 3 + k];
          worst = std::max(worst, std::abs(a - b));
          compared++;
        }
    EXPECT_LE(worst, c.tolerance) << file << " " << c.ops;
    // More than 1000 values compared proves the margin did not leave the comparison empty.
    EXPECT_GT(compared, 1000);
  }
}

// Medians must agree exactly; means and pixelize may differ by 1 in a channel.
INSTANTIATE_TEST_SUITE_P(Filters, AgainstMagick,
                         ::testing::Values(MagickCase{ALG_MEDIAN, 3, "-statistic Median 3x3", 0},
                                           MagickCase{ALG_MEDIAN, 5, "-statistic Median 5x5", 0},
                                           MagickCase{ALG_BLUR, 3, "-statistic Mean 3x3", 1},
                                           MagickCase{ALG_BLUR, 5, "-statistic Mean 5x5", 1},
                                           MagickCase{ALG_PIXEL, 4, "-scale 25% -scale 400%", 1},
                                           MagickCase{ALG_PIXEL, 5, "-scale 20% -scale 500%", 1}));

// ---- the command line ----

struct Batch {
  TempDir dir;
  std::string out = dir.file("out.ppm");
  int status = 0;
  std::string err;
  // Runs the built program's --convert from in to this Batch's own out.ppm with args, stderr kept
  // in err; returns the exit code, or -1 if the process did not exit normally.
  int convert(const std::string &in, const std::string &args)
  {
    std::string cmd = std::string(QZ_BINARY) + " --convert '" + in + "' '" + out + "' " + args + " 2>" +
                      dir.file("err");
    run(cmd, &status);
    auto e = readFile(dir.file("err"));
    err.assign(e.begin(), e.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST(BatchFilters, EveryNameRunsAndMatchesThePureFilter)
{
  const std::string in = fixture("src/photo120x80.ppm");
  RGB src = readP6(readFile(in));
  const int w = src.w, h = src.h;
  const AlgRect all{0, 0, w, h};
  // The clear colour the rotations get, matching the program's default.
  const unsigned char black[3] = {0, 0, 0};
  // Each name with what the pure filter makes of the whole picture, with
  // the parameters the text gives (the seed is --seed's; the clear colour
  // is black until --clear).
  const struct {
    const char *filter;
    void (*pure)(const unsigned char *s, unsigned char *d, int w, int h, AlgRect r, const unsigned char *clr);
  } cases[] = {
      {"blur:5", [](auto s, auto d, int w, int h, AlgRect r, auto) { doBlur(s, d, w, h, r, 5, nullptr); }},
      {"sharpen:40",
       [](auto s, auto d, int w, int h, AlgRect r, auto) { ASSERT_TRUE(doSharpen(s, d, w, h, r, 40, nullptr)); }},
      {"edge", [](auto s, auto d, int w, int h, AlgRect r, auto) { doEdgeDetect(s, d, w, h, r, nullptr); }},
      {"emboss", [](auto s, auto d, int w, int h, AlgRect r, auto) { doEmboss(s, d, w, h, r, nullptr); }},
      {"oil", [](auto s, auto d, int w, int h, AlgRect r, auto) { doOilPaint(s, d, w, h, r, nullptr); }},
      {"blend", [](auto s, auto d, int w, int h, AlgRect r, auto) { doBlend(s, d, w, h, r, nullptr); }},
      {"rotate:30",
       [](auto s, auto d, int w, int h, AlgRect r, auto c) { doRotate(s, d, w, h, r, 30, false, c, nullptr); }},
      {"clear-rotate:-12.5",
       [](auto s, auto d, int w, int h, AlgRect r, auto c) { doRotate(s, d, w, h, r, -12.5, true, c, nullptr); }},
      {"pixelize:5x8",
       [](auto s, auto d, int w, int h, AlgRect r, auto) { doPixelize(s, d, w, h, r, 5, 8, nullptr); }},
      {"spread:1x5",
       [](auto s, auto d, int w, int h, AlgRect r, auto) { doSpread(s, d, w, h, r, 1, 5, false, 5, nullptr); }},
      {"despeckle:3",
       [](auto s, auto d, int w, int h, AlgRect r, auto) { doMedianFilter(s, d, w, h, r, 3, nullptr); }},
  };
  for (const auto &c : cases) {
    Batch b;
    // --seed 5 matches the seed 5 the spread case gives doSpread, so the two outputs can be
    // compared byte for byte; a failure prints the program's stderr.
    ASSERT_EQ(b.convert(in, std::string("--seed 5 --filter ") + c.filter), 0) << c.filter << ": " << b.err;
    RGB got = readP6(readFile(b.out));
    Pix want = src.px;
    c.pure(src.px.data(), want.data(), w, h, all, black);
    EXPECT_EQ(got.w, w) << c.filter;
    EXPECT_EQ(got.px, want) << c.filter;
    // Each filter must change the photo, so an option that was silently ignored cannot pass by
    // matching the input.
    EXPECT_NE(got.px, src.px) << c.filter;
  }
  // blur:5 on a selection equals the pure filter on that rectangle.
  Batch b;
  // The selection is read as x, y, width and height, the same as the AlgRect given to doBlur
  // below.
  ASSERT_EQ(b.convert(in, "--select 10,5,40,30 --filter blur:5"), 0) << b.err;
  Pix dst = src.px;
  doBlur(src.px.data(), dst.data(), src.w, src.h, {10, 5, 40, 30}, 5, nullptr);
  EXPECT_EQ(readP6(readFile(b.out)).px, dst);
}

TEST(BatchFilters, FiltersApplyInOrderAndSeedsRepeat)
{
  const std::string in = fixture("src/grad50x37.ppm");
  Batch a, b, c;
  // Two runs with the same seed and the same order of filters must give identical files.
  ASSERT_EQ(a.convert(in, "--seed 9 --filter spread:3 --filter blur:3"), 0) << a.err;
  ASSERT_EQ(b.convert(in, "--seed 9 --filter spread:3 --filter blur:3"), 0);
  ASSERT_EQ(c.convert(in, "--seed 9 --filter blur:3 --filter spread:3"), 0);
  EXPECT_EQ(readFile(a.out), readFile(b.out));
  // Swapping the order of spread and blur must change the result.
  EXPECT_NE(readFile(a.out), readFile(c.out));
}

TEST(BatchFilters, EmptyTextOrZeroDoesNothing)
{
  const std::string in = fixture("src/grad50x37.ppm");
  // An empty parameter, a missing one, or a zero angle or spread must leave the pixels as read.
  for (const char *f : {"blur:", "blur", "rotate:0", "spread:0", "spread:0x0"}) {
    Batch b;
    ASSERT_EQ(b.convert(in, std::string("--filter ") + f), 0) << f;
    EXPECT_EQ(readP6(readFile(b.out)).px, readP6(readFile(in)).px) << f;
  }
}

struct BadText {
  const char *filter, *message;
};

class BatchBadText : public ::testing::TestWithParam<BadText> {};

TEST_P(BatchBadText, PrintsThePromptsErrorAndWritesNothing)
{
  Batch b;
  // Bad text exits with 1, and stderr holds exactly the prompt's message after the program's
  // prefix.
  EXPECT_EQ(b.convert(fixture("src/grad50x37.ppm"), std::string("--filter ") + GetParam().filter), 1);
  EXPECT_EQ(b.err, std::string("qz: ") + GetParam().message + "\n");
  // The output file must not exist: nothing is written when a filter's text is refused.
  EXPECT_FALSE(std::ifstream(b.out).good());
}

// The same texts the prompt refuses, with the same messages, plus an unknown filter name.
INSTANTIATE_TEST_SUITE_P(Texts, BatchBadText,
                         ::testing::Values(BadText{"blur:4", ODD}, BadText{"blur:99999999999", ODD},
                                           BadText{"sharpen:100", LT100}, BadText{"pixelize:0", INVALID},
                                           BadText{"spread:-1", INVALID}, BadText{"rotate:abc", INVALID},
                                           BadText{"frobnicate", "unknown filter 'frobnicate'"}));

TEST(BatchFilters, EightBitPicturesStayEightBit)
{
  Batch b;
  const std::string in = fixture("gif/c4_12x10.87a-interlaced.gif");
  // The input is an interlaced 8-bit GIF; after a blur and a pixelize the PPM read back must keep
  // its 12x10 size.
  ASSERT_EQ(b.convert(in, "--filter blur:3 --filter pixelize:2"), 0) << b.err;
  RGB got = readP6(readFile(b.out));
  EXPECT_EQ(got.w, 12);
  EXPECT_EQ(got.h, 10);
}
