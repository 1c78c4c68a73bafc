// IRIS RGB reader and writer: the peer-made fixtures, hostile files, the
// Part's edge cases, and files we write read back by netpbm and ImageMagick.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/iris.h"

#include "rastertest.h"

using namespace qztest;

namespace {

// Checks LoadIRIS on IRIS RGB fixtures made by other tools, expecting an exact match with each
// reference picture and the stated info strings. A table of malformed files is run through
// checkHostile. pixels() loads some of those files from the hostile directory and returns their
// raw bytes, so their exact decode can be checked. The writer tests check the byte layout of a
// run-length greyscale file, read written files back with sgitopnm, ImageMagick and LoadIRIS, and
// compare standard output with a file written directly.
struct IrisFixture {
  const char *file;
  bool rle, colour;
};

const IrisFixture irisFixtures[] = {
    {"sgi/grad50x37.rle.rgb", true, true},       {"sgi/grad50x37.verbatim.rgb", false, true},
    {"sgi/grey19x11.rle.bw", true, false},       {"sgi/grey19x11.verbatim.bw", false, false},
    {"sgi/grad50x37.im-rle.sgi", true, true},    {"sgi/odd5x3.verbatim.rgb", false, true},
};

class IrisFixtures : public ::testing::TestWithParam<IrisFixture> {};

TEST_P(IrisFixtures, LoadsExactly)
{
  const IrisFixture &fx = GetParam();
  Loaded pd;
  EXPECT_EQ(loadAndCompare(LoadIRIS, fixture(fx.file), pd), 0);
  EXPECT_STREQ(GetISTR(1), "");
  char info[128];
  // fullInfo names the channel kind and the compression, then gives the size after two spaces,
  // e.g. "IRIS RGB format, RLE compressed.  (N bytes)".
  std::snprintf(info, sizeof info, "IRIS %s format%s  (%ld bytes)", fx.colour ? "RGB" : "Greyscale",
                fx.rle ? ", RLE compressed." : ".", (long)readFile(fixture(fx.file)).size());
  EXPECT_STREQ(pd.fullInfo, info);
  expectDescription(pd, fx.colour ? PIC24 : PIC8, F_IRIS, fx.colour ? F_FULLCOLOR : F_GREYSCALE,
                    fx.colour ? "IRIS RGB" : "IRIS Greyscale");
}

INSTANTIATE_TEST_SUITE_P(Peers, IrisFixtures, ::testing::ValuesIn(irisFixtures),
                         [](const auto &info) { return testName(info.param.file); });

const Hostile irisHostile[] = {
    {"sgi/xsize0.rgb", 0, "error in header info"},
    {"sgi/short-header.rgb", 0, "error in header info"},
    {"sgi/bad-magic.rgb", 0, "bad magic number"},
    {"sgi/bpc2.rgb", 0, "image must have 1 byte per pix chan"},
    {"sgi/tables-absurd.rgb", 0, "error reading scanline tables"},
    {"sgi/row-too-long.rgb", 0, "rlebuf too small (corrupt image file?)"},
    {"sgi/runs-past-row.rgb", 1, "File appears to be truncated."},
    {"sgi/zsize0.rgb", 1, ""},
    {"sgi/zsize5.rgb", 1, ""},
    {"sgi/cut-verbatim.rgb", 1, "File appears to be truncated."},
    {"sgi/offsets-decreasing.rgb", 1, ""},
    {"sgi/two-channels.rgb", 1, ""},
};

TEST(IrisHostile, FailCleanlyOrLoadInsideThePicture)
{
  for (const Hostile &hc : irisHostile) checkHostile(LoadIRIS, hc, ": ");
}

std::vector<unsigned char> pixels(const char *file, int type)
{
  Loaded pd;
  EXPECT_EQ(LoadIRIS(fixture(std::string("hostile/") + file).c_str(), &pd), 1);
  EXPECT_EQ(pd.type, type);
  // Three bytes per pixel for PIC24 and one for PIC8, so the vector covers the whole picture.
  return std::vector<unsigned char>(pd.pic, pd.pic + (size_t)pd.w * pd.h * (type == PIC24 ? 3 : 1));
}

TEST(IrisReader, RowsStayInsideTheirWidthAndChannelsAreChosenByCount)
{
  // Top row from an offset past the end, then a literal of 100 and a run of
  // 127 cut to 4 pixels each.
  EXPECT_EQ(pixels("sgi/runs-past-row.rgb", PIC8),
            (std::vector<unsigned char>{0, 0, 0, 0, 1, 2, 3, 4, 9, 9, 9, 9}));
  EXPECT_EQ(pixels("sgi/offsets-decreasing.rgb", PIC8), (std::vector<unsigned char>{60, 60, 50, 50}));
  // The channel count decides the type: a zsize of 0 or two channels give a greyscale picture, and
  // a zsize of 5 gives a PIC24 one.
  EXPECT_EQ(pixels("sgi/zsize0.rgb", PIC8), (std::vector<unsigned char>{10, 20}));
  EXPECT_EQ(pixels("sgi/two-channels.rgb", PIC8), (std::vector<unsigned char>{10}));
  EXPECT_EQ(pixels("sgi/zsize5.rgb", PIC24), (std::vector<unsigned char>{10, 20, 30}));
}

// ---------------------------------------------------------------- writer

TEST(IrisWriter, LongRunsSplitInto126)
{
  TempDir td;
  Pic p;
  p.w = 300;
  p.h = 1;
  p.type = PIC8;
  // 300 pixels of one grey: index 5 at level 200.
  p.px.assign(300, 5);
  p.r[5] = p.g[5] = p.b[5] = 200;
  std::vector<unsigned char> f = readFile(writeWith(td, "rgb", "run.bw", p.save(F_GREYSCALE)));
  // A 512-byte header, then one 4-byte start entry and one 4-byte length entry for the single row
  // and channel, then 7 bytes of run data.
  ASSERT_EQ(f.size(), 512u + 8 + 7);
  // Runs are split at 126: 126 + 126 + 48 = 300, each count followed by the value 200, and a 0
  // count ends the row.
  EXPECT_EQ(std::vector<unsigned char>(f.begin() + 520, f.end()),
            (std::vector<unsigned char>{126, 200, 126, 200, 48, 200, 0}));
  EXPECT_EQ(f[1], 0xda);
  EXPECT_EQ(f[2], 1);  // run-length
  EXPECT_EQ(f[3], 1);  // one byte per channel
  // The name field at byte 24 holds "no name".
  EXPECT_EQ(std::string(f.begin() + 24, f.begin() + 31), "no name");
  // Tables at byte 512: the row's start and length.
  EXPECT_EQ(f[512 + 3], 520 & 255);
  // Both table entries are big-endian, so the low bytes at 515 and 519 hold the start, 520, and
  // the length, 7.
  EXPECT_EQ(f[516 + 3], 7);
}

TEST(IrisWriter, PeersReadBackColourAndGrey)
{
  TempDir td;
  struct {
    const char *name;
    Pic pic;
    int style;
  } cases[] = {
      {"rgb", gradient24(13, 9), F_FULLCOLOR},    {"pal", palette8(13, 9, 100), F_FULLCOLOR},
      {"grey24", gradient24(13, 9), F_GREYSCALE}, {"grey8", palette8(5, 3, 100), F_GREYSCALE},
      {"flat", palette8(40, 3, 1), F_FULLCOLOR},  {"one", gradient24(1, 1), F_FULLCOLOR},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = writeWith(td, "rgb", std::string(c.name) + ".rgb", c.pic.save(c.style));
    RGB want = expandSave(c.pic.save());
    // Greyscale files should hold (79r + 156g + 21b) >> 8 in every channel. The weights add up to
    // 256, so white stays 255.
    if (c.style == F_GREYSCALE)
      for (size_t i = 0; i < want.px.size(); i += 3)
        want.px[i] = want.px[i + 1] = want.px[i + 2] =
            (unsigned char)((79 * want.px[i] + 156 * want.px[i + 1] + 21 * want.px[i + 2]) >> 8);
    // Both peer readers and LoadIRIS must match the expected picture exactly.
    EXPECT_EQ(maxDiff(peerRead("sgitopnm", out), want), 0);
    EXPECT_EQ(maxDiff(peerRead("im", out), want), 0);
    Loaded back;
    ASSERT_EQ(LoadIRIS(out.c_str(), &back), 1);
    EXPECT_EQ(maxDiff(expand(back), want), 0);
  }
}

TEST(IrisWriter, StandardOutputGetsTheSameBytesThroughATemporaryFile)
{
  TempDir td;
  std::string in = fixture("sgi/grad50x37.rle.rgb");
  std::string file = td.file("o.rgb");
  ASSERT_EQ(std::system((std::string(QZ_BINARY) + " --convert '" + in + "' '" + file + "'").c_str()), 0);
  // Writing to - sends the file to standard output. Piping through cat keeps stdout a pipe, and
  // the bytes must equal those of the file written directly.
  std::string piped = run(std::string(QZ_BINARY) + " --convert --format rgb '" + in + "' - | cat");
  std::vector<unsigned char> f = readFile(file);
  EXPECT_EQ(std::vector<unsigned char>(piped.begin(), piped.end()), f);
  // The written file must also decode to the input fixture's reference picture.
  EXPECT_EQ(maxDiff(peerRead("sgitopnm", file), readP6(readFile(in + ".expected.ppm"))), 0);
}

}  // namespace
