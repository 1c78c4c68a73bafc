// XWD reader: the peer-made fixtures (netpbm, ImageMagick, real Xvfb dumps
// at depths 8, 16 and 24), hostile files, both byte orders, bit orders and
// unit sizes.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/xwd.h"

#include "rastertest.h"

using namespace qztest;

namespace {

struct XwdFixture {
  const char *file;  // under QZ_FIXTURES
  int type, colType, tolerance;
  const char *info;  // fullInfo before "  (%d bytes)"
};

const XwdFixture xwdFixtures[] = {
    {"xwd/grad50x37.directcolor32.xwd", PIC24, F_FULLCOLOR, 0, "XWD, 32-bit DirectColor."},
    {"xwd/pal100_30x20.pseudo8.xwd", PIC8, F_FULLCOLOR, 0, "XWD, 8-bit PseudoColor."},
    {"xwd/grey19x11.staticgray8.xwd", PIC8, F_GREYSCALE, 0, "XWD, 8-bit StaticGray."},
    {"xwd/bits21x13.staticgray1.xwd", PIC8, F_GREYSCALE, 0, "XWD, 1-bit StaticGray."},
    {"xwd/xvfb-d24-truecolor-root.xwd", PIC24, F_FULLCOLOR, 0, "XWD, 32-bit TrueColor."},
    {"xwd/xvfb-d16-truecolor-root.xwd", PIC24, F_FULLCOLOR, 1, "XWD, 16-bit TrueColor."},
    {"xwd/xvfb-d8-pseudocolor-root.xwd", PIC8, F_FULLCOLOR, 0, "XWD, 8-bit PseudoColor."},
    {"xwd/xvfb-d8-pseudocolor-xlogo.xwd", PIC8, F_FULLCOLOR, 0, "XWD, 8-bit PseudoColor."},
    // 24-bit pixels packed in 3 bytes (ImageMagick).
    {"xwd/grad50x37.im24.xwd", PIC24, F_FULLCOLOR, 0, "XWD, 24-bit DirectColor."},
    {"xwd/odd5x3.im24.xwd", PIC24, F_FULLCOLOR, 0, "XWD, 24-bit DirectColor."},
};

class XwdFixtures : public ::testing::TestWithParam<XwdFixture> {};

TEST_P(XwdFixtures, LoadsLikeThePeers)
{
  const XwdFixture &fx = GetParam();
  std::string path = fixture(fx.file);
  Loaded pd;
  int diff = loadAndCompare(LoadXWD, path, pd);
  EXPECT_GE(diff, 0);
  EXPECT_LE(diff, fx.tolerance);
  EXPECT_STREQ(GetISTR(1), "");
  char info[128];
  std::snprintf(info, sizeof info, "%s  (%ld bytes)", fx.info, (long)readFile(path).size());
  EXPECT_STREQ(pd.fullInfo, info);
  expectDescription(pd, fx.type, F_NONE, fx.colType, "XWD");
}

INSTANTIATE_TEST_SUITE_P(Peers, XwdFixtures, ::testing::ValuesIn(xwdFixtures),
                         [](const auto &info) { return testName(info.param.file); });

TEST(XwdReader, SixteenBitChannelsScaleAsNetpbmDoes)
{
  Loaded pd;
  EXPECT_EQ(loadAndCompare(LoadXWD, fixture("xwd/xvfb-d16-truecolor-root.xwd"), pd), 0);
}

const Hostile xwdHostile[] = {
    {"xwd/short-header.xwd", 0, "couldn't read X11 XWD file header"},
    {"xwd/header-size-50.xwd", 0, "couldn't read rest of X11 XWD file header"},
    {"xwd/header-size-absurd.xwd", 0, "couldn't read rest of X11 XWD file header"},
    {"xwd/depth32.xwd", 0, "can't handle X11 pixmap_depth > 24"},
    {"xwd/bits-per-rgb-30.xwd", 0, "can't handle X11 bits_per_rgb > 24"},
    {"xwd/xypixmap-depth8.xwd", 0, "can't handle X11 pixmap_format 1 with depth != 1"},
    {"xwd/unit12.xwd", 0, "X11 bitmap_unit (12) is non-standard - can't handle"},
    {"xwd/class7.xwd", 0, "unknown visual class"},
    {"xwd/truecolor-bpp8.xwd", 0, "True/Direct only supports 16, 24, and 32 bits"},
    {"xwd/pseudocolor-bpp16.xwd", 0, "can't handle colour-mapped X11 dumps deeper than 8 bits"},
    {"xwd/bpp3.xwd", 0, "can't handle X11 bits_per_pixel 3"},
    {"xwd/bpl-too-small.xwd", 0, "X11 bytes_per_line too small for the width"},
    {"xwd/ncolors-absurd.xwd", 0, "couldn't read X11 XWD colormap"},
    {"xwd/overflow.xwd", 0, "Image is too large to load."},
    {"xwd/cut-data.xwd", 1, "unexpected EOF"},
    {"xwd/lsb-pseudo.xwd", 1, ""},
    {"xwd/bpp4-unit16-lsb.xwd", 1, ""},
    {"xwd/truecolor16-msb.xwd", 1, ""},
    {"xwd/one-mask.xwd", 1, ""},
};

TEST(XwdHostile, FailCleanlyOrLoadInsideThePicture)
{
  for (const Hostile &hc : xwdHostile) checkHostile(LoadXWD, hc);
}

std::vector<unsigned char> pixels(const char *file, PICDESC &pd)
{
  EXPECT_EQ(LoadXWD(fixture(std::string("hostile/") + file).c_str(), &pd), 1);
  return std::vector<unsigned char>(pd.pic, pd.pic + (size_t)pd.w * pd.h * (pd.type == PIC24 ? 3 : 1));
}

TEST(XwdReader, ByteOrdersBitOrdersAndUnits)
{
  Loaded a, b, c, d;
  // A dump from a machine of the other byte order: header and colour
  // entries swapped.
  EXPECT_EQ(pixels("xwd/lsb-pseudo.xwd", a), (std::vector<unsigned char>{0, 1, 2, 3, 2, 1}));
  EXPECT_EQ(a.r[1], 40);
  EXPECT_EQ(a.g[1], 254);
  EXPECT_EQ(a.b[3], 0);
  // 4-bit pixels in 16-bit units, least significant byte and bit first.
  EXPECT_EQ(pixels("xwd/bpp4-unit16-lsb.xwd", b), (std::vector<unsigned char>{1, 2, 3, 4, 5}));
  // 16-bit true colour from its masks, most significant byte first.
  EXPECT_EQ(pixels("xwd/truecolor16-msb.xwd", c), (std::vector<unsigned char>{255, 0, 0, 0, 255, 255}));
  // Zero red and green masks read 0.
  std::vector<unsigned char> p = pixels("xwd/one-mask.xwd", d);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
}

}  // namespace
