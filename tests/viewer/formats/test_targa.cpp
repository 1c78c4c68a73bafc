// Targa reader and writer: the peer-made fixtures (plain, run-length, ID
// fields), hostile files, interleaved rows at every height, recognition by
// suffix and header, and files we write read back by netpbm and ImageMagick.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/targa.h"

#include "rastertest.h"

using namespace qztest;

namespace {

struct TgaFixture {
  // Whether the fixture is run-length encoded, which decides the wording checked in fullInfo.
  const char *file;  // under QZ_FIXTURES
  bool rle;
};

const TgaFixture tgaFixtures[] = {
    {"tga/grad50x37.bottomup.tga", false},    {"tga/grad50x37.im-topdown.tga", false},
    {"tga/odd5x3.bottomup.tga", false},       {"tga/odd11x3.im-topdown.tga", false},
    {"tga/one1x1.bottomup.tga", false},       {"tga/grad50x37.rle.tga", true},
    {"tga/photo120x80.rle.tga", true},   {"tga/odd11x3.id9.tga", false},
    {"tga/odd5x3.id2-rle.tga", true},
};

class TgaFixtures : public ::testing::TestWithParam<TgaFixture> {};

TEST_P(TgaFixtures, LoadsExactly)
{
  const TgaFixture &fx = GetParam();
  std::string path = fixture(fx.file);
  Loaded pd;
  EXPECT_EQ(loadAndCompare(LoadTarga, path, pd), 0);
  EXPECT_STREQ(GetISTR(1), "");
  char info[128];
  // fullInfo names the encoding, then gives the file size in bytes in brackets.
  std::snprintf(info, sizeof info, "Targa, %s RGB.  (%ld bytes)", fx.rle ? "run-length encoded" : "uncompressed",
                (long)readFile(path).size());
  EXPECT_STREQ(pd.fullInfo, info);
  expectDescription(pd, PIC24, F_TARGA, F_FULLCOLOR, "Targa");
  // Each fixture must also be recognised as Targa by ReadFileType.
  EXPECT_EQ(ReadFileType(path.c_str()), RFT_TARGA);
}

INSTANTIATE_TEST_SUITE_P(Peers, TgaFixtures, ::testing::ValuesIn(tgaFixtures),
                         [](const auto &info) { return testName(info.param.file); });

// Each entry names a hostile file, the value LoadTarga must return, and text the status must
// contain. Truncated files still load (1) but leave a warning.
const Hostile tgaHostile[] = {
    {"tga/short.tga", 0, "file is too short"},
    {"tga/zero-height.tga", 0, "error in Targa header (bad image size)"},
    {"tga/bits16.tga", 0, "unsupported type (not 24-bit)"},
    {"tga/type1.tga", 0, "unsupported type (not 24-bit)"},
    {"tga/id-past-end.tga", 1, "File appears to be truncated."},
    {"tga/map-skipped.tga", 1, ""},
    {"tga/cut-pixels.tga", 1, "File appears to be truncated."},
    {"tga/rle-past-end.tga", 1, ""},
    {"tga/rle-cut.tga", 1, "File appears to be truncated."},
    {"tga/interleave2-h5.tga", 1, ""},
    {"tga/interleave4-h7.tga", 1, ""},
    {"tga/interleave4-h2.tga", 1, ""},
};

TEST(TgaHostile, FailCleanlyOrLoadInsideThePicture)
{
  for (const Hostile &hc : tgaHostile) checkHostile(LoadTarga, hc);
}

TEST(TgaHostile, ColourMapIsSkippedAndRunsStopAtThePictureEnd)
{
  Loaded m;
  ASSERT_EQ(LoadTarga(fixture("hostile/tga/map-skipped.tga").c_str(), &m), 1);
  // The colour map bytes are passed over, so the 24-bit pixels are read from where the map ends.
  EXPECT_EQ(std::vector<unsigned char>(m.pic, m.pic + 6), (std::vector<unsigned char>{3, 2, 1, 6, 5, 4}));
  Loaded r;
  ASSERT_EQ(LoadTarga(fixture("hostile/tga/rle-past-end.tga").c_str(), &r), 1);
  // Only the four pixels inside the picture take the run's value; the rest of the run is dropped.
  for (int i = 0; i < 4; i++) EXPECT_EQ(r.pic[3 * i], 3);
}

// Picture row of each stored row (stored row i has green i).
std::vector<int> storedRowAt(const char *file)
{
  Loaded pd;
  EXPECT_EQ(LoadTarga(fixture(std::string("hostile/") + file).c_str(), &pd), 1);
  std::vector<int> rows;
  // Reads the green byte of each picture row's first pixel, at 3 bytes per pixel, which gives the
  // index of the stored row that landed there.
  for (int y = 0; y < pd.h; y++) rows.push_back(pd.pic[(size_t)y * pd.w * 3 + 1]);
  return rows;
}

// Two-way, 5 rows: stored rows 0,1,2 go to rows 0,2,4 and stored rows 3,4 go to rows 1,3.
// Four-way, 7 rows: stored rows 0-1 go to rows 0,4, then 2-3 to 1,5, then 4-5 to 2,6, then 6 to 3.
TEST(TgaInterleave, EveryStoredRowLandsOnItsOwnRowAtOddHeights)
{
  // Two-way, 5 rows (top-down): passes of 3 and 2 rows.
  EXPECT_EQ(storedRowAt("tga/interleave2-h5.tga"), (std::vector<int>{0, 3, 1, 4, 2}));
  // Four-way, 7 rows (top-down): passes of 2, 2, 2 and 1 rows.
  EXPECT_EQ(storedRowAt("tga/interleave4-h7.tga"), (std::vector<int>{0, 2, 4, 6, 1, 3, 5}));
  // Four-way, 2 rows, bottom-up.
  EXPECT_EQ(storedRowAt("tga/interleave4-h2.tga"), (std::vector<int>{1, 0}));
}

TEST(TgaRecognition, BySuffixAndPlausibleHeaderAfterEveryMagicNumber)
{
  TempDir td;
  std::vector<unsigned char> tga = readFile(fixture("tga/odd5x3.bottomup.tga"));
  struct {
    const char *name;
    std::vector<unsigned char> bytes;
    int type;
  } cases[] = {
      {"a.tga", tga, RFT_TARGA},
      {"A.TGA", tga, RFT_TARGA},
      {"a.Tga", tga, RFT_TARGA},
      {"a.dat", tga, RFT_UNKNOWN},
      {"notga", tga, RFT_UNKNOWN},
      {"short.tga", std::vector<unsigned char>(tga.begin(), tga.begin() + 17), RFT_UNKNOWN},
      {"badtype.tga", tga, RFT_UNKNOWN},
      {"nowidth.tga", tga, RFT_UNKNOWN},
      // An ID field of 10 bytes starts like a PCX header.
      {"id10.tga", readFile(fixture("tga/odd11x3.id9.tga")), RFT_TARGA},
      {"real.tga", readFile(fixture("pcx/c4_12x10.2planes.pcx")), RFT_PCX},
      {"gif.tga", readFile(fixture("gif/pal100_30x20.87a.gif")), RFT_GIF},
  };
  // These edits depend on the order of cases above. Byte 2, the image type, becomes 7 for
  // badtype.tga.
  cases[6].bytes[2] = 7;
  // Bytes 12-13 are the width, set to 0 for nowidth.tga.
  cases[7].bytes[12] = cases[7].bytes[13] = 0;
  cases[8].bytes[0] = 10;
  // The ID length becomes 10 and one byte is inserted at offset 18, where the ID field starts, so
  // the pixel data stays aligned after the longer field.
  cases[8].bytes.insert(cases[8].bytes.begin() + 18, 1, 'x');
  for (auto &c : cases) {
    writeFile(td.file(c.name), c.bytes);
    EXPECT_EQ(ReadFileType(td.file(c.name).c_str()), c.type) << c.name;
  }
  Loaded pd;
  // The 10-byte ID file must load through the general loader and match the 9-byte fixture's
  // expected picture.
  ASSERT_EQ(LoadAnyFile(td.file("id10.tga").c_str(), &pd), 1) << GetISTR(1);
  EXPECT_EQ(maxDiff(expand(pd), readP6(readFile(fixture("tga/odd11x3.id9.tga.expected.ppm")))), 0);
  // A compressed Targa file is known by the name inside its own.
  ASSERT_EQ(std::system(("gzip -c '" + td.file("A.TGA") + "' > '" + td.file("b.TGA.gz") + "'").c_str()), 0);
  Loaded gz;
  ASSERT_EQ(LoadAnyFile(td.file("b.TGA.gz").c_str(), &gz), 1) << GetISTR(1);
  EXPECT_EQ(maxDiff(expand(gz), readP6(readFile(fixture("tga/odd5x3.bottomup.tga.expected.ppm")))), 0);
}

// ---------------------------------------------------------------- writer

TEST(TgaWriter, PeersReadBackEightAndTwentyFourBitPictures)
{
  TempDir td;
  struct {
    const char *name;
    Pic pic;
  } cases[] = {{"rgb", gradient24(13, 9)}, {"pal", palette8(13, 9, 100)}, {"one", gradient24(1, 1)}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = writeWith(td, "tga", std::string(c.name) + ".tga", c.pic.save());
    std::vector<unsigned char> f = readFile(out);
    // An 18-byte header plus 3 bytes per pixel. px holds three bytes per pixel for PIC24 and one
    // for PIC8, hence the division.
    ASSERT_EQ(f.size(), 18 + 3 * c.pic.px.size() / (c.pic.type == PIC24 ? 3 : 1));
    // Image type 2 is uncompressed true colour, 24 is bits per pixel, and descriptor 0x20 sets a
    // top-left origin.
    EXPECT_EQ(f[2], 2);
    EXPECT_EQ(f[16], 24);
    EXPECT_EQ(f[17], 0x20);
    RGB want = expandSave(c.pic.save());
    // Both tgatoppm and ImageMagick must read back exactly the colours the save produced.
    EXPECT_EQ(maxDiff(peerRead("tgatoppm", out), want), 0);
    EXPECT_EQ(maxDiff(peerRead("im", out), want), 0);
  }
}

}  // namespace
