// Sun rasterfile reader and writer: the peer-made fixtures, hostile files,
// the Part's edge cases, and files we write read back by netpbm and
// ImageMagick.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "core/conv824.h"
#include "formats/sunras.h"

#include "rastertest.h"

using namespace qztest;

namespace {

struct SunFixture {
  const char *file;
  int type, colType;
  const char *info;  // fullInfo without the byte count
};

// Depth 1 loads as PIC8 with F_BWDITHER, depth 8 as PIC8 with a full colour map, and depths 24 and
// 32 as PIC24.
const SunFixture sunFixtures[] = {
    {"sun/bits32x9.std1.ras", PIC8, F_BWDITHER, "Sun standard rasterfile.  (1 plane)"},
    {"sun/bits32x9.rle1.ras", PIC8, F_BWDITHER, "Sun rle rasterfile.  (1 plane)"},
    {"sun/pal100_30x20.std8.ras", PIC8, F_FULLCOLOR, "Sun standard rasterfile.  (8 planes)"},
    {"sun/pal100_30x20.rle8.ras", PIC8, F_FULLCOLOR, "Sun rle rasterfile.  (8 planes)"},
    {"sun/grad50x37.std24.ras", PIC24, F_FULLCOLOR, "Sun standard rasterfile.  (24 planes)"},
    {"sun/grad50x37.im-rgb24.ras", PIC24, F_FULLCOLOR, "Sun standard rasterfile.  (24 planes)"},
    {"sun/grad50x37.im-rgb32.ras", PIC24, F_FULLCOLOR, "Sun standard rasterfile.  (32 planes)"},
    {"sun/odd5x3.im-rgb24.ras", PIC24, F_FULLCOLOR, "Sun standard rasterfile.  (24 planes)"},
    {"sun/odd11x3.im-rgb24.ras", PIC24, F_FULLCOLOR, "Sun standard rasterfile.  (24 planes)"},
};

class SunFixtures : public ::testing::TestWithParam<SunFixture> {};

TEST_P(SunFixtures, LoadsExactly)
{
  const SunFixture &fx = GetParam();
  Loaded pd;
  EXPECT_EQ(loadAndCompare(LoadSunRas, fixture(fx.file), pd), 0);
  EXPECT_STREQ(GetISTR(1), "");
  // rfind(..., 0) == 0 is a prefix test. fullInfo must start with the info text, two spaces and a
  // bracket; the byte count after it is not compared.
  EXPECT_EQ(std::string(pd.fullInfo).rfind(std::string(fx.info) + "  (", 0), 0u) << pd.fullInfo;
  expectDescription(pd, fx.type, F_SUNRAS, fx.colType, "Sun Rasterfile");
}

INSTANTIATE_TEST_SUITE_P(Peers, SunFixtures, ::testing::ValuesIn(sunFixtures),
                         [](const auto &info) { return testName(info.param.file); });

// Each entry names a hostile file, the value LoadSunRas must return, and text the status must
// contain. map-300 and the two run-length files still load (1); the test below checks what they
// hold.
const Hostile sunHostile[] = {
    {"sun/overflow.ras", 0, "Image is too large to load."},
    // These report on standard error alone.
    {"sun/depth16.ras", 0, ""},
    {"sun/type5.ras", 0, ""},
    {"sun/maptype3.ras", 0, ""},
    {"sun/maplength-absurd.ras", 0, "file read error"},
    {"sun/map-300.ras", 1, ""},
    {"sun/cut-header.ras", 0, "file read error"},
    {"sun/cut-rows.ras", 0, "file read error"},
    {"sun/rle-past-end.ras", 1, ""},
    {"sun/rle-cut.ras", 1, ""},
};

TEST(SunHostile, FailCleanlyOrLoadInsideThePicture)
{
  for (const Hostile &hc : sunHostile) checkHostile(LoadSunRas, hc);
}

TEST(SunHostile, MapEntriesPast256AreSkippedAndRunsStopAtThePictureEnd)
{
  Loaded m;
  ASSERT_EQ(LoadSunRas(fixture("hostile/sun/map-300.ras").c_str(), &m), 1);
  EXPECT_EQ(m.pic[0], 5);
  EXPECT_EQ(m.r[5], 5);
  EXPECT_EQ(m.g[5], 49);  // greens start at entry 300
  EXPECT_EQ(m.b[5], 93);
  Loaded r;
  ASSERT_EQ(LoadSunRas(fixture("hostile/sun/rle-past-end.ras").c_str(), &r), 1);
  // The runs in this file run past the picture's end. All six pixels come out as 9 and nothing
  // beyond them is written.
  EXPECT_EQ(std::vector<unsigned char>(r.pic, r.pic + 6), std::vector<unsigned char>(6, 9));
}

TEST(SunRle, EscapedByteAndRunsCarriedAcrossRows)
{
  // 3x2, 8 bits (4-byte rows): 0x80 0 is one 0x80; a run of 5 crosses into
  // the second row.
  std::vector<unsigned char> f = {0x59, 0xa6, 0x6a, 0x95, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 8,
                                  0,    0,    0,    0,    0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0x80, 0,    0x80, 4,    7, 1, 2};
  TempDir td;
  writeFile(td.file("r.ras"), f);
  Loaded pd;
  ASSERT_EQ(LoadSunRas(td.file("r.ras").c_str(), &pd), 1) << GetISTR(1);
  EXPECT_EQ(std::vector<unsigned char>(pd.pic, pd.pic + 6), (std::vector<unsigned char>{0x80, 7, 7, 7, 7, 1}));
}

TEST(SunMessages, UnsupportedDepthGoesToStandardErrorOnly)
{
  TempDir td;
  // The message goes to standard error only, so the command merges it into the output with 2>&1
  // and compares the exact text.
  std::string err = run(std::string(QZ_BINARY) + " --convert '" + fixture("hostile/sun/depth16.ras") + "' '" +
                        td.file("o.ppm") + "' 2>&1");
  EXPECT_EQ(err, "Sun rasterfile image has depth 16\nDepths supported are 1, 8, 24, and 32\n");
  err = run(std::string(QZ_BINARY) + " --convert '" + fixture("hostile/sun/type5.ras") + "' '" +
            td.file("o.ppm") + "' 2>&1");
  EXPECT_EQ(err, "Sun rasterfile of unsupported type 5\n");
}

// ---------------------------------------------------------------- writer

TEST(SunWriter, RowsArePaddedTo16Bits)
{
  // Each case gives the header's expected depth, the bytes per row padded to 16 bits, and the map
  // size. Ten 1-bit pixels take 2 bytes and 11 24-bit pixels take 33 bytes, padded to 34. 768 is
  // three channels of 256 entries.
  TempDir td;
  struct {
    Pic pic;
    int style;
    uint32_t depth, rowBytes, mapBytes;
  } cases[] = {
      {palette8(10, 3, 2), F_BWDITHER, 1, 2, 0},
      {palette8(10, 3, 2), F_FULLCOLOR, 8, 10, 768},
      {gradient24(10, 3), F_FULLCOLOR, 24, 30, 0},
      {gradient24(11, 3), F_FULLCOLOR, 24, 34, 0},
  };
  for (auto &c : cases) {
    std::vector<unsigned char> f = readFile(writeWith(td, "ras", "s.ras", c.pic.save(c.style)));
    ASSERT_GE(f.size(), 32u);
    EXPECT_EQ(be32(f, 12), c.depth);
    // The length word at offset 16 covers the pixel data only: three padded rows.
    EXPECT_EQ(be32(f, 16), c.rowBytes * 3);
    EXPECT_EQ(be32(f, 20), 1u);
    EXPECT_EQ(be32(f, 28), c.mapBytes);
    // The whole file is the 32-byte header, then the map, then the rows.
    EXPECT_EQ(f.size(), 32 + c.mapBytes + c.rowBytes * 3);
  }
}

TEST(SunWriter, PeersReadBackDepths1_8And24)
{
  TempDir td;
  struct {
    const char *name;
    Pic pic;
    int style;
  } cases[] = {
      {"bw", gradient24(13, 9), F_BWDITHER},        {"bw8", palette8(9, 4, 100), F_BWDITHER},
      {"pal", palette8(13, 9, 100), F_FULLCOLOR},   {"grey8", palette8(13, 9, 100), F_GREYSCALE},
      {"rgb", gradient24(13, 9), F_FULLCOLOR},      {"grey24", gradient24(5, 9), F_GREYSCALE},
      {"reduced", gradient24(13, 9), F_REDUCED},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    SaveBuffer buf;
    SavePic sp;
    ASSERT_TRUE(ConvertSaveColors(c.pic.save(), c.style, buf, sp));
    std::string out = writeWith(td, "ras", std::string(c.name) + ".ras", sp);
    RGB want = expandSave(sp);
    // Both rasttopnm and ImageMagick must read back exactly the colours the save produced.
    EXPECT_EQ(maxDiff(peerRead("rasttopnm", out), want), 0);
    EXPECT_EQ(maxDiff(peerRead("im", out), want), 0);
  }
  // A 1-bit picture whose entry 0 is white writes white pixels as 0 bits.
  Pic p = palette8(8, 2, 2);
  p.r[0] = p.g[0] = p.b[0] = 255;
  p.r[1] = p.g[1] = p.b[1] = 0;
  for (auto &v : p.px) v &= 1;
  std::string out = writeWith(td, "ras", "white0.ras", p.save(F_BWDITHER));
  EXPECT_EQ(maxDiff(peerRead("rasttopnm", out), expandSave(p.save())), 0);
}

}  // namespace
