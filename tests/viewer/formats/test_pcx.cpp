// PCX reader: the peer-made fixtures (1-bit planes, 8-bit, 24-bit kept as
// stored), hostile files, and the Part's edge cases.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/pcx.h"

#include "rastertest.h"

using namespace qztest;

namespace {

// One row per peer-made fixture: the path under the fixtures directory, the picture type and
// colour type the loaded description must carry, and the text fullInfo must begin with (the test
// appends the size itself).
struct PcxFixture {
  const char *file;
  int type, colType;
  const char *info;  // fullInfo before "  (%ld bytes)"
};

// Each row becomes its own parameterised case. The 24-bit rows expect PIC24, and every other row
// PIC8. The 1-bit single-plane file is the only one reported as F_BWDITHER.
const PcxFixture pcxFixtures[] = {
    {"pcx/c16_24x14.4planes.pcx", PIC8, F_FULLCOLOR, "Color PCX, 4 planes, 1 bit per pixel."},
    {"pcx/c4_12x10.2planes.pcx", PIC8, F_FULLCOLOR, "Color PCX, 2 planes, 1 bit per pixel."},
    {"pcx/bits21x13.1plane.pcx", PIC8, F_BWDITHER, "B&W PCX."},
    {"pcx/pal100_30x20.8bit.pcx", PIC8, F_FULLCOLOR, "Color PCX, 1 plane, 8 bits per pixel."},
    {"pcx/grad50x37.24bit.pcx", PIC24, F_FULLCOLOR, "Color PCX, 3 planes, 8 bits per pixel."},
    // Its brightest byte is 100: kept as stored, not stretched.
    {"pcx/dark12x8.24bit.pcx", PIC24, F_FULLCOLOR, "Color PCX, 3 planes, 8 bits per pixel."},
    {"pcx/odd5x3.24bit.pcx", PIC24, F_FULLCOLOR, "Color PCX, 3 planes, 8 bits per pixel."},
    {"pcx/odd11x3.24bit.pcx", PIC24, F_FULLCOLOR, "Color PCX, 3 planes, 8 bits per pixel."},
    {"pcx/pal100_30x20.im8.pcx", PIC8, F_FULLCOLOR, "Color PCX, 1 plane, 8 bits per pixel."},
};

class PcxFixtures : public ::testing::TestWithParam<PcxFixture> {};

TEST_P(PcxFixtures, LoadsExactly)
{
  const PcxFixture &fx = GetParam();
  Loaded pd;
  // A zero from loadAndCompare is the pass mark for the pixels.
  EXPECT_EQ(loadAndCompare(LoadPCX, fixture(fx.file), pd), 0);
  // A clean load leaves info string 1 empty, so any warning fails the case.
  EXPECT_STREQ(GetISTR(1), "");
  char info[128];
  // The expected text is the fixture's words, two blanks, then the file size in parentheses. For
  // example, a 300-byte file gives "B&W PCX.  (300 bytes)".
  std::snprintf(info, sizeof info, "%s  (%ld bytes)", fx.info, (long)readFile(fixture(fx.file)).size());
  EXPECT_STREQ(pd.fullInfo, info);
  // The save format is expected to be F_NONE, where the PNG tests pass F_PNG here.
  expectDescription(pd, fx.type, F_NONE, fx.colType, "PCX");
}

// Each case is named from its file path, so a failure names the fixture.
INSTANTIATE_TEST_SUITE_P(Peers, PcxFixtures, ::testing::ValuesIn(pcxFixtures),
                         [](const auto &info) { return testName(info.param.file); });

// Each row gives a file under hostile/, the result LoadPCX should return (0 refused, 1 loaded),
// and the text checkHostile compares with the message left behind.
const Hostile pcxHostile[] = {
    {"pcx/short-header.pcx", 0, "EOF reached in PCX header.\n"},
    {"pcx/bits8-planes2.pcx", 0, "No more than 256 colors allowed in PCX file."},
    {"pcx/bits255-planes255.pcx", 0, "No more than 256 colors allowed in PCX file."},
    {"pcx/encoding0.pcx", 0, "Unsupported PCX encoding format."},
    {"pcx/bits2.pcx", 0, "Unsupported # of bits per plane."},
    {"pcx/bad-magic.pcx", 0, "unrecognized magic number"},
    {"pcx/negative-width.pcx", 0, "Image size is zero or negative."},
    {"pcx/overflow.pcx", 0, "Image is too large to load."},
    // Cut short, so its palette is missing too: the last warning shows.
    {"pcx/bpl-huge.pcx", 1, "Error reading PCX colormap.  Using grayscale."},
    {"pcx/runs-past-end.pcx", 1, ""},
    {"pcx/no-palette.pcx", 1, "Error reading PCX colormap.  Using grayscale."},
    {"pcx/cut-data.pcx", 1, "PCX file appears to be truncated."},
};

TEST(PcxHostile, FailCleanlyOrLoadInsideThePicture)
{
  for (const Hostile &hc : pcxHostile) checkHostile(LoadPCX, hc);
}

// Loads the file, expecting success, and copies w*h bytes for PIC8 or 3*w*h for PIC24. For
// example, a 2x2 PIC8 picture yields 4 bytes.
std::vector<unsigned char> pixels(const std::string &path, PICDESC &pd)
{
  EXPECT_EQ(LoadPCX(path.c_str(), &pd), 1);
  return std::vector<unsigned char>(pd.pic, pd.pic + (size_t)pd.w * pd.h * (pd.type == PIC24 ? 3 : 1));
}

TEST(PcxReader, LineBytesBeyondTheWidthAreDroppedAndRunsCrossLines)
{
  Loaded a, b, c;
  // Only the first two bytes of each line land in the picture; the rest of each long line is
  // dropped.
  EXPECT_EQ(pixels(fixture("hostile/pcx/bpl-huge.pcx"), a), (std::vector<unsigned char>{5, 5, 0, 0}));
  EXPECT_EQ(pixels(fixture("hostile/pcx/runs-past-end.pcx"), b), (std::vector<unsigned char>{1, 0, 1, 0}));
  // The file's own colour map is used here, so index 1 is full red.
  EXPECT_EQ(b.r[1], 255);
  std::vector<unsigned char> p = pixels(fixture("hostile/pcx/no-palette.pcx"), c);
  EXPECT_EQ(p, (std::vector<unsigned char>{1, 2}));
  // With the colour map unreadable, index i maps to grey i, so r[2] is 2.
  EXPECT_EQ(c.r[2], 2);  // the grey ramp
}

TEST(PcxReader, FourOneBitPlanesGiveValuesBelow16)
{
  Loaded pd;
  std::vector<unsigned char> p = pixels(fixture("pcx/c16_24x14.4planes.pcx"), pd);
  // Four one-bit planes combine into a 4-bit index. Reaching 15 shows all four planes contribute.
  EXPECT_EQ(*std::max_element(p.begin(), p.end()), 15);
}

TEST(PcxReader, OneBitFileWithTwoEqualGreysIsWhiteOnBlack)
{
  std::vector<unsigned char> f = readFile(fixture("pcx/bits21x13.1plane.pcx"));
  // Bytes 16 to 21 are the first two entries of the PCX header's 16-colour palette. Zeroing them
  // makes both entries the same black.
  for (int i = 16; i < 22; i++) f[(size_t)i] = 0;
  TempDir td;
  writeFile(td.file("flat.pcx"), f);
  Loaded pd;
  pixels(td.file("flat.pcx"), pd);
  // With the two entries equal, the reader gives index 0 white and index 1 black, and still
  // reports a B&W picture.
  EXPECT_EQ(pd.r[0], 255);
  EXPECT_EQ(pd.r[1], 0);
  EXPECT_EQ(pd.colType, F_BWDITHER);
}

}  // namespace
