// Smoothing and dithering engines, without a display: every expected value
// below was worked out by hand from the resampling and dithering rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/color.h"
#include "core/smooth.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Freer {
  void operator()(unsigned char *p) const { std::free(p); }
};
using Pic = std::unique_ptr<unsigned char, Freer>;

// A 24-bit picture whose three channels all hold the given grey values.
Bytes grey24(const std::vector<int> &v)
{
  Bytes out;
  for (int x : v) out.insert(out.end(), {(unsigned char)x, (unsigned char)x, (unsigned char)x});
  return out;
}

// The red channel of a 24-bit result.
std::vector<int> reds(const unsigned char *p, int n)
{
  std::vector<int> out;
  for (int i = 0; i < n; i++) out.push_back(p[3 * i]);
  return out;
}

struct SmoothCase {
  const char *name;
  int sw, sh;
  std::vector<int> src;
  int dw, dh;
  std::vector<int> want;
};

class Smooth24Grey : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(Smooth24Grey, MatchesHandComputation)
{
  const SmoothCase &c = GetParam();
  Bytes src = grey24(c.src);
  Pic out(Smooth24(src.data(), 1, c.sw, c.sh, c.dw, c.dh, nullptr, nullptr, nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(reds(out.get(), c.dw * c.dh), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Smooth24Grey,
    ::testing::Values(
        // Case 1: every 2x2 block's truncated mean.
        SmoothCase{"ShrinkBlockMeans", 4, 4,
                   {0, 10, 100, 101, 20, 31, 102, 104, 200, 201, 7, 8, 202, 203, 9, 11},
                   2, 2, {15, 101, 201, 8}},
        // Case 1, uneven: columns {0,1} {2,3,4}, rows {0} {1,2}.
        SmoothCase{"ShrinkUneven", 5, 3,
                   {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150},
                   2, 2, {15, 40, 90, 115}},
        // Down to one pixel: the mean of all.
        SmoothCase{"ShrinkToOne", 3, 2, {0, 30, 60, 90, 120, 150}, 1, 1, {75}},
        // Case 2 at the same size: centre and left/upper neighbours, 25 each.
        SmoothCase{"SameSize", 2, 2, {0, 100, 200, 40}, 2, 2, {0, 50, 100, 85}},
        // A uniform area keeps its value (four truncated quarters gave 252).
        SmoothCase{"SameSizeWhite", 2, 1, {255, 255}, 2, 1, {255, 255}},
        // Case 2, doubled: quarters or halves of centre and left/upper
        // neighbours, the weighted sum divided once ((250+6375+250+6375)/100).
        SmoothCase{"EnlargeHalfWeights", 2, 1, {10, 255}, 4, 1, {10, 10, 132, 255}},
        // Case 3: rows widened with 64ths, then averaged in one target row.
        SmoothCase{"WidenShrinkRows", 2, 2, {0, 100, 200, 40}, 4, 1, {100, 100, 85, 70}},
        // Case 4: rows blended with 64ths, then columns averaged in runs.
        SmoothCase{"NarrowWidenRows", 4, 2, {10, 20, 30, 50, 100, 120, 0, 0}, 2, 3,
                   {15, 40, 29, 33, 93, 6}},
        // One pixel enlarged: the same colour everywhere.
        SmoothCase{"OneToMany", 1, 1, {77}, 3, 2, {77, 77, 77, 77, 77, 77}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Smooth24, ShrinkingNeverWritesPastTheRowOrTheBuffer)
{
  // 4 columns into 3 and 16 rows into 15 put the last source column and row
  // one past the end with the unmended rule; ASan watches the buffer.
  Bytes src(16 * 4 * 3, 200);
  Pic out(Smooth24(src.data(), 1, 4, 16, 3, 15, nullptr, nullptr, nullptr));
  ASSERT_TRUE(out);
  for (int i = 0; i < 3 * 15 * 3; i++) ASSERT_EQ(out.get()[i], 200) << i;
}

TEST(Smooth24, EightBitUniformAreasKeepTheirColourExactly)
{
  unsigned char r[256] = {}, g[256] = {}, b[256] = {};
  r[5] = 201, g[5] = 203, b[5] = 255;
  r[6] = 0, g[6] = 0, b[6] = 0;
  Bytes src = {5, 5, 5, 5};
  Pic out(Smooth24(src.data(), 0, 2, 2, 5, 5, r, g, b));
  ASSERT_TRUE(out);
  for (int i = 0; i < 25; i++) {
    ASSERT_EQ(out.get()[3 * i], 201);
    ASSERT_EQ(out.get()[3 * i + 1], 203);
    ASSERT_EQ(out.get()[3 * i + 2], 255);
  }
  // Mixed neighbours are weighted (and truncated) like a 24-bit source.
  Bytes mixed = {5, 6, 5, 6};
  Pic m(Smooth24(mixed.data(), 0, 2, 2, 4, 2, r, g, b));
  ASSERT_TRUE(m);
  EXPECT_EQ(m.get()[3 * 2], 100);  // (2,0): centre and vertical black, the others 201: 50*201/100
}

TEST(Smooth24, RejectsEmptySizes)
{
  Bytes src(3, 0);
  EXPECT_EQ(Smooth24(src.data(), 1, 1, 1, 0, 1, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(Smooth24(src.data(), 1, 0, 1, 1, 1, nullptr, nullptr, nullptr), nullptr);
}

TEST(Dither, DampingTable)
{
  const int in[] = {0, 64, 65, 66, 67, 100, 127, 128, 255, 300};
  const int want[] = {0, 64, 65, 66, 66, 83, 96, 97, 97, 97};
  for (size_t i = 0; i < sizeof in / sizeof in[0]; i++) {
    EXPECT_EQ(DampError(in[i]), want[i]) << in[i];
    EXPECT_EQ(DampError(-in[i]), -want[i]) << -in[i];
  }
}

TEST(Dither, RangeRules)
{
  struct {
    int in[3], want[3];
  } cases[] = {
      {{-10, 100, 200}, {0, 95, 195}},
      {{-10, -10, 200}, {0, 0, 195}},   // tie: blue is kept, green is the minimum
      {{-4, 1, 2}, {0, 0, 0}},          // both others fall to black
      {{510, 255, 0}, {255, 127, 0}},   // over the top: scaled by 255/510
      {{300, 300, 300}, {255, 255, 255}},
      {{12, 34, 56}, {12, 34, 56}},
  };
  for (auto &c : cases) {
    int r = c.in[0], g = c.in[1], b = c.in[2];
    DitherIntoRange(r, g, b);
    EXPECT_EQ(r, c.want[0]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
    EXPECT_EQ(g, c.want[1]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
    EXPECT_EQ(b, c.want[2]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
  }
}

TEST(Dither, ExactTargetColourDiffusesNothing)
{
  const unsigned char rd[] = {0, 10, 250}, gd[] = {0, 20, 250}, bd[] = {0, 30, 250};
  Bytes src;
  for (int i = 0; i < 12; i++) src.insert(src.end(), {10, 20, 30});
  Pic out(DoColorDither(src.data(), nullptr, 4, 3, nullptr, nullptr, nullptr, rd, gd, bd, 3));
  ASSERT_TRUE(out);
  for (int i = 0; i < 12; i++) EXPECT_EQ(out.get()[i], 1);
}

TEST(Dither, ErrorsDiffuseByTheSixteenths)
{
  // Grey 100 onto black and white: 100 -> black, error 83 (damped); the
  // next pixel gets 100 + 83*7/16 = 136 -> white, and so on.
  const unsigned char rd[] = {0, 255}, gd[] = {0, 255}, bd[] = {0, 255};
  Bytes src = grey24({100, 100, 100});
  Pic out(DoColorDither(src.data(), nullptr, 3, 1, nullptr, nullptr, nullptr, rd, gd, bd, 2));
  ASSERT_TRUE(out);
  // 136 is nearer white, error -119 damped to -92; the third pixel is
  // 100 - 92*7/16 = 60 -> black.
  EXPECT_EQ(out.get()[0], 0);
  EXPECT_EQ(out.get()[1], 1);
  EXPECT_EQ(out.get()[2], 0);
}

TEST(Dither, EightBitSourceThroughItsMapAndListOfOne)
{
  unsigned char r[256] = {}, g[256] = {}, b[256] = {};
  r[3] = 90;
  Bytes src = {3, 0, 3, 0};
  const unsigned char one[] = {7};
  Pic out(DoColorDither(nullptr, src.data(), 2, 2, r, g, b, one, one, one, 1));
  ASSERT_TRUE(out);
  for (int i = 0; i < 4; i++) EXPECT_EQ(out.get()[i], 0);
  EXPECT_EQ(DoColorDither(nullptr, src.data(), 2, 2, r, g, b, one, one, one, 0), nullptr);
}

TEST(Dither332, WhiteIsCodeFFAndBlackIs00)
{
  Bytes white(5 * 3 * 3, 255), black(5 * 3 * 3, 0);
  Pic w(Do332ColorDither(white.data(), nullptr, 5, 3, nullptr, nullptr, nullptr, stdr, stdg, stdb, 256));
  Pic k(Do332ColorDither(black.data(), nullptr, 5, 3, nullptr, nullptr, nullptr, stdr, stdg, stdb, 256));
  ASSERT_TRUE(w);
  ASSERT_TRUE(k);
  for (int i = 0; i < 15; i++) {
    EXPECT_EQ(w.get()[i], 0xFF);
    EXPECT_EQ(k.get()[i], 0x00);
  }
  EXPECT_EQ(Do332ColorDither(white.data(), nullptr, 5, 3, nullptr, nullptr, nullptr, stdr, stdg, stdb, 255),
            nullptr);
}

TEST(Dither332, SerpentineHalfRightHalfDown)
{
  // Red 20 alone in a 2x2 of red 20: code of red 20+16 = 36 & 0xE0 = 32 ->
  // level 1 (36), error -16: -8 to the right, -8 below.
  Bytes src;
  for (int i = 0; i < 4; i++) src.insert(src.end(), {20, 0, 0});
  Pic out(Do332ColorDither(src.data(), nullptr, 2, 2, nullptr, nullptr, nullptr, stdr, stdg, stdb, 256));
  ASSERT_TRUE(out);
  EXPECT_EQ(out.get()[0], 0x20);  // 20 -> level 1 (36), error -16
  EXPECT_EQ(out.get()[1], 0x00);  // 20-8 = 12, +16 = 28 -> level 0, error 12: 12 below
  EXPECT_EQ(out.get()[3], 0x20);  // row 1 starts at the right: 20+12 -> level 1, error -4: -2 left
  EXPECT_EQ(out.get()[2], 0x00);  // 20-8-2 = 10 -> level 0
}

TEST(SmoothResize, EightBitOntoItsOwnMap)
{
  unsigned char r[256] = {}, g[256] = {}, b[256] = {};
  r[1] = g[1] = b[1] = 255;
  Bytes src = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  Pic out(SmoothResize(src.data(), 4, 4, 2, 2, r, g, b, r, g, b, 2));
  ASSERT_TRUE(out);
  for (int i = 0; i < 4; i++) EXPECT_EQ(out.get()[i], 1);
}

}  // namespace
