// WebP reader: lossless and lossy pictures made by cwebp, with and without
// alpha, and an animation made by img2webp, compared with dwebp's, netpbm's
// and ImageMagick's decoding; hostile files; recognition by signature.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/alpha.h"
#include "formats/webp.h"

#include "rastertest.h"

using namespace qztest;

namespace {

struct WebPFixture {
  const char *file;  // in fixtures/webp
  const char *kind;  // the description's words
};

const WebPFixture webpFixtures[] = {
    {"lossless.grad50x37.webp", "lossless"},
    {"lossless.odd5x3.webp", "lossless"},
    {"lossy.photo60x40.webp", "lossy"},
    {"lossy.odd11x3.webp", "lossy"},
    {"lossless-alpha.photo60x40.webp", "lossless, alpha"},
    {"lossy-alpha.photo60x40.webp", "lossy, alpha"},  // VP8 data and an ALPH chunk
    {"anim2.grad50x37.webp", "animated, 2 frames (first shown), alpha"},  // webpinfo: Alpha: 1
};

class WebPFixtures : public ::testing::TestWithParam<WebPFixture> {};

TEST_P(WebPFixtures, LoadsExactlyAsThePeerDecodesIt)
{
  const WebPFixture &fx = GetParam();
  std::string path = fixture(std::string("webp/") + fx.file);
  Loaded pd;
  EXPECT_EQ(loadAndCompare(LoadWebP, path, pd), 0);
  EXPECT_STREQ(GetISTR(1), "");
  char info[128];
  std::snprintf(info, sizeof info, "WebP, %s.  (%ld bytes)", fx.kind, (long)readFile(path).size());
  EXPECT_STREQ(pd.fullInfo, info);
  expectDescription(pd, PIC24, F_NONE, F_FULLCOLOR, "WebP");
  EXPECT_EQ(ReadFileType(path.c_str()), RFT_WEBP);
}

INSTANTIATE_TEST_SUITE_P(Peers, WebPFixtures, ::testing::ValuesIn(webpFixtures),
                         [](const auto &info) { return testName(info.param.file); });

TEST(WebPAlpha, TheBackgroundShowsThroughByItsOpacity)
{
  // The lossless file keeps the photo's colours exactly with an opacity of
  // x/59 at column x: column 0 is the background, column 59 the photo.
  std::string path = fixture("webp/lossless-alpha.photo60x40.webp");
  RGB photo = readP6(readFile(fixture("webp/lossless-alpha.photo60x40.webp.expected.ppm")));
  unsigned char saved[3];
  std::memcpy(saved, alphaBackground, 3);
  alphaBackground[0] = 10, alphaBackground[1] = 20, alphaBackground[2] = 30;
  Loaded pd;
  int ok = LoadWebP(path.c_str(), &pd);
  std::memcpy(alphaBackground, saved, 3);
  ASSERT_EQ(ok, 1);
  RGB got = expand(pd);
  for (int y = 0; y < 40; y++) {
    const unsigned char *left = &got.px[(size_t)y * 60 * 3], *right = left + 59 * 3;
    EXPECT_EQ(std::vector<unsigned char>(left, left + 3), (std::vector<unsigned char>{10, 20, 30})) << y;
    // Fully opaque: the same over any background.
    const unsigned char *p = &photo.px[((size_t)y * 60 + 59) * 3];
    EXPECT_EQ(std::vector<unsigned char>(right, right + 3), std::vector<unsigned char>(p, p + 3)) << y;
  }
}

const Hostile webpHostile[] = {
    {"webp/huge.webp", 0, "Image is too large to load."},
    {"webp/riff-only.webp", 0, "WebP error: damaged data"},
    {"webp/cut-lossless.grad50x37.webp", 0, "WebP error: damaged data"},
    {"webp/cut-lossy.photo60x40.webp", 0, "WebP error: damaged data"},
    {"webp/cut-anim2.grad50x37.webp", 0, "WebP error: damaged animation"},
};

TEST(WebPHostile, FailCleanly)
{
  for (const Hostile &hc : webpHostile) checkHostile(LoadWebP, hc);
}

TEST(WebPProbe, BySignatureNotBySuffix)
{
  TempDir td;
  writeFile(td.file("x.jpg"), readFile(fixture("webp/lossy.odd11x3.webp")));
  EXPECT_EQ(ReadFileType(td.file("x.jpg").c_str()), RFT_WEBP);
  // A RIFF file of another kind (a WAVE sound) is not one.
  writeFile(td.file("s.webp"), std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
  EXPECT_EQ(ReadFileType(td.file("s.webp").c_str()), RFT_UNKNOWN);
}

}  // namespace
