// BMP reader and writer: the peer-made fixtures, hostile files, the Part's
// edge cases, and files we write read back by netpbm and ImageMagick.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "core/conv824.h"
#include "formats/bmp.h"

#include "rastertest.h"

using namespace qztest;

namespace {

// One peer-made BMP file and what loading it must report: the picture type, which pairs PIC24 with
// 24-bit files and PIC8 with 1, 4 and 8-bit palette files, and the fixed start of the description.
struct BmpFixture {
  const char *file;  // under QZ_FIXTURES
  int type;
  const char *info;  // fullInfo before "  (%ld bytes)"
};

// Windows and old OS/2 headers at each depth the reader accepts, plus odd widths whose rows end in
// padding bytes, such as 11 pixels at 24 bits: 33 bytes padded to 36.
const BmpFixture bmpFixtures[] = {
    {"bmp/grad50x37.win24.bmp", PIC24, "Windows BMP, 24 bits per pixel."},
    {"bmp/pal100_30x20.win8.bmp", PIC8, "Windows BMP, 8 bits per pixel."},
    {"bmp/c16_24x14.win4.bmp", PIC8, "Windows BMP, 4 bits per pixel."},
    {"bmp/bits21x13.win1.bmp", PIC8, "Windows BMP, 1 bit per pixel."},
    {"bmp/grad50x37.os2-24.bmp", PIC24, "Old OS/2 BMP, 24 bits per pixel."},
    {"bmp/pal100_30x20.os2-8.bmp", PIC8, "Old OS/2 BMP, 8 bits per pixel."},
    {"bmp/photo120x80.im-rle8.bmp", PIC8, "Windows BMP, 8 bits per pixel, RLE8 compressed."},
    {"bmp/grad50x37.im-bmp3-24.bmp", PIC24, "Windows BMP, 24 bits per pixel."},
    {"bmp/odd2x3.win24.bmp", PIC24, "Windows BMP, 24 bits per pixel."},
    {"bmp/odd5x3.win24.bmp", PIC24, "Windows BMP, 24 bits per pixel."},
    {"bmp/odd11x3.win24.bmp", PIC24, "Windows BMP, 24 bits per pixel."},
    {"bmp/odd13x3.win24.bmp", PIC24, "Windows BMP, 24 bits per pixel."},
    {"bmp/odd5x4.win1.bmp", PIC8, "Windows BMP, 1 bit per pixel."},
    {"bmp/odd13x4.win1.bmp", PIC8, "Windows BMP, 1 bit per pixel."},
    {"bmp/odd16c5x3.win4.bmp", PIC8, "Windows BMP, 4 bits per pixel."},
    {"bmp/odd16c11x3.win4.bmp", PIC8, "Windows BMP, 4 bits per pixel."},
    // 124-byte headers (ImageMagick's default) and ImageMagick's RLE8 at
    // widths that are not multiples of 4.
    {"bmp/grad50x37.im-v5.bmp", PIC24, "BMP, 24 bits per pixel."},
    {"bmp/odd11x3.im-v5.bmp", PIC24, "BMP, 24 bits per pixel."},
    {"bmp/odd5x3.im-rle8.bmp", PIC8, "Windows BMP, 8 bits per pixel, RLE8 compressed."},
    {"bmp/pal100_30x20.im-rle8.bmp", PIC8, "Windows BMP, 8 bits per pixel, RLE8 compressed."},
    {"bmp/photo61x40.im-rle8.bmp", PIC8, "Windows BMP, 8 bits per pixel, RLE8 compressed."},
};

class BmpFixtures : public ::testing::TestWithParam<BmpFixture> {};

TEST_P(BmpFixtures, LoadsExactly)
{
  const BmpFixture &fx = GetParam();
  std::string path = fixture(fx.file);
  Loaded pd;
  EXPECT_EQ(loadAndCompare(LoadBMP, path, pd), 0);
  EXPECT_STREQ(GetISTR(1), "");
  EXPECT_EQ(pd.comment, nullptr);
  char info[128];
  // The reader appends the file's length in bytes to the description, so the expected text is
  // built from the fixture's real size.
  std::snprintf(info, sizeof info, "%s  (%ld bytes)", fx.info, (long)readFile(path).size());
  EXPECT_STREQ(pd.fullInfo, info);
  expectDescription(pd, fx.type, F_BMP, F_FULLCOLOR, "BMP");
}

INSTANTIATE_TEST_SUITE_P(Peers, BmpFixtures, ::testing::ValuesIn(bmpFixtures),
                         [](const auto &info) { return testName(info.param.file); });

// Each hostile file with the return LoadBMP must give (0 refused, 1 loaded) and its exact info
// text; those that load with "" must raise no warning, while a cut file loads with the "Winging
// it" note.
const Hostile bmpHostile[] = {
    {"bmp/overflow.bmp", 0, "Image is too large to load."},
    {"bmp/zero-width.bmp", 0, "Image size is zero or negative."},
    {"bmp/colors-absurd.bmp", 0, "EOF reached in BMP colormap"},
    {"bmp/colors-300.bmp", 1, ""},
    {"bmp/header-64.bmp", 1, ""},
    {"bmp/header-20.bmp", 0, "unsupported BMP info header size (20 bytes)"},
    {"bmp/cut-file-header.bmp", 0, "EOF reached in file header"},
    {"bmp/cut-info-header.bmp", 0, "EOF reached in file header"},
    {"bmp/cut-colormap.bmp", 0, "EOF reached in BMP colormap"},
    {"bmp/cut-pixels.bmp", 1, "File appears truncated.  Winging it.\n"},
    {"bmp/bits16.bmp", 0, "Bogus BMP File!  (bitCount=16, Planes=1, Compression=0)"},
    {"bmp/bits24-rle8.bmp", 0, "Bogus BMP File!  (bitCount=24, Compression=1)"},
    {"bmp/planes2.bmp", 0, "Bogus BMP File!  (bitCount=24, Planes=2, Compression=0)"},
    {"bmp/rle8-past-row.bmp", 1, ""},
    {"bmp/rle8-delta-out.bmp", 1, ""},
    {"bmp/rle8-no-end.bmp", 1, "File appears truncated.  Winging it.\n"},
    {"bmp/rle4-past-row.bmp", 1, ""},
};

TEST(BmpHostile, FailCleanlyOrLoadInsideThePicture)
{
  for (const Hostile &hc : bmpHostile) checkHostile(LoadBMP, hc);
}

// Loads a file from the hostile folder, expects success and copies w*h bytes, one per pixel, so it
// only suits results with one byte per pixel.
std::vector<unsigned char> loadPixels(const char *file, PICDESC &pd)
{
  EXPECT_EQ(LoadBMP(fixture(std::string("hostile/") + file).c_str(), &pd), 1);
  return std::vector<unsigned char>(pd.pic, pd.pic + (size_t)pd.w * pd.h);
}

TEST(BmpRle, RunsStopAtTheRowEndAndNeverWrap)
{
  Loaded a, b, c;
  // RLE8, 4x2: a run of 200 fills the bottom row only; a literal of 7 on
  // the top row keeps its first 4.
  EXPECT_EQ(loadPixels("bmp/rle8-past-row.bmp", a), (std::vector<unsigned char>{2, 3, 2, 3, 1, 1, 1, 1}));
  // A delta past the picture ends the decoding.
  EXPECT_EQ(loadPixels("bmp/rle8-delta-out.bmp", b), (std::vector<unsigned char>{0, 0, 0, 0, 1, 1, 0, 0}));
  // RLE4, 3x2: a run of 9 and a literal of 5 keep 3 pixels each.
  EXPECT_EQ(loadPixels("bmp/rle4-past-row.bmp", c), (std::vector<unsigned char>{3, 1, 2, 1, 2, 1}));
}

// A 64-byte info header is read with the Windows field layout, and a map declaring 300 colours
// still gives the pixels their indices and colour 3 its red.
TEST(BmpHeaders, SixtyFourBytesIsWindowsLayoutWithoutPrefixAndMapsPast256AreSkipped)
{
  Loaded pd;
  ASSERT_EQ(LoadBMP(fixture("hostile/bmp/header-64.bmp").c_str(), &pd), 1);
  // rfind with position 0 tests for a prefix, since the byte count follows the fixed text.
  EXPECT_EQ(std::string(pd.fullInfo).rfind("BMP, 24 bits per pixel.  (", 0), 0u) << pd.fullInfo;
  EXPECT_EQ(pd.pic[0], 3);  // stored blue, green, red
  EXPECT_EQ(pd.pic[2], 1);
  Loaded m;
  EXPECT_EQ(loadPixels("bmp/colors-300.bmp", m), (std::vector<unsigned char>{1, 0, 3, 2}));
  EXPECT_EQ(m.r[3], 180);
}

TEST(BmpRle, LiteralRunsOfOddLengthSkipOnePaddingByte)
{
  // 8x1 RLE8: a literal of 3 (+1 padding byte), a literal of 4 (none), a
  // run of 1, end of bitmap.
  std::vector<unsigned char> f = {'B', 'M'};
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; i++) f.push_back((unsigned char)(v >> (8 * i)));
  };
  // File size and reserved fields 0, pixel offset 62 = 14 + 40 + 2 map entries of 4 bytes; then
  // the info header's size 40, width 8 and height 1.
  for (uint32_t v : {0u, 0u, 62u, 40u, 8u, 1u}) le(v, 4);  // 8x1
  // Planes 1 and 8 bits per pixel, each a 16-bit field.
  le(1, 2);
  le(8, 2);
  // Compression 1 is RLE8; image size and resolutions 0, then 2 colours used and 0 important.
  for (uint32_t v : {1u, 0u, 0u, 0u, 2u, 0u}) le(v, 4);  // RLE8, 2 colours
  // Map entries black and white (blue, green, red, 0), then the codes: 0,3 a literal of 1,0,1 and
  // its pad 0x55, 0,4 a literal of 0,1,1,0 with no pad, 1,1 a run of one 1, and 0,1 the end of the
  // bitmap.
  std::vector<unsigned char> rest = {0, 0, 0, 0, 255, 255, 255, 0, 0, 3, 1, 0, 1, 0x55, 0, 4, 0, 1, 1, 0, 1, 1, 0, 1};
  f.insert(f.end(), rest.begin(), rest.end());
  TempDir td;
  writeFile(td.file("lit.bmp"), f);
  Loaded pd;
  ASSERT_EQ(LoadBMP(td.file("lit.bmp").c_str(), &pd), 1) << GetISTR(1);
  // The pad byte 0x55 never appears as a pixel, and the codes after it are still read in step.
  EXPECT_EQ(std::vector<unsigned char>(pd.pic, pd.pic + 8), (std::vector<unsigned char>{1, 0, 1, 0, 1, 1, 0, 1}));
  EXPECT_STREQ(GetISTR(1), "");
}

// ---------------------------------------------------------------- writer

unsigned u16At(const std::vector<unsigned char> &f, size_t at) { return f[at] | f[at + 1] << 8; }
// Little-endian reads of the header's 16 and 32-bit fields.
unsigned u32At(const std::vector<unsigned char> &f, size_t at) { return u16At(f, at) | u16At(f, at + 2) << 16; }

// A writer case: how to make the picture, the colour style to save in, and the bit depth and map
// size the header must declare.
struct BmpWriteCase {
  const char *name;
  Pic (*make)(int w, int h);
  int style;
  unsigned bits, colours;  // 0: as many as the conversion found
};

// Palettes of 2, 16 and 100 colours pick 1, 4 and 8 bits; greyscale saves use 8 bits and 256
// entries; the reduced case sets 0 and 0, leaving both to the conversion.
const BmpWriteCase bmpWrites[] = {
    {"rgb24", [](int w, int h) { return gradient24(w, h); }, F_FULLCOLOR, 24, 0},
    {"twoOf256", [](int w, int h) { return palette8(w, h, 2); }, F_FULLCOLOR, 1, 2},
    {"sixteen", [](int w, int h) { return palette8(w, h, 16); }, F_FULLCOLOR, 4, 16},
    {"hundred", [](int w, int h) { return palette8(w, h, 100); }, F_FULLCOLOR, 8, 100},
    {"grey24", [](int w, int h) { return gradient24(w, h); }, F_GREYSCALE, 8, 256},
    {"grey16", [](int w, int h) { return palette8(w, h, 16); }, F_GREYSCALE, 8, 256},
    {"bw24", [](int w, int h) { return gradient24(w, h); }, F_BWDITHER, 1, 2},
    {"reduced24", [](int w, int h) { return gradient24(w, h); }, F_REDUCED, 0, 0},
};

// What a peer must show for a picture written in a colour style.
RGB expected(const SavePic &sp)
{
  RGB want = expandSave(sp);
  // Greyscale output is compared with greyOf of each expanded pixel, put in all three channels.
  if (sp.colorstyle == F_GREYSCALE)
    for (size_t i = 0; i < want.px.size(); i += 3)
      want.px[i] = want.px[i + 1] = want.px[i + 2] = (unsigned char)qztest::greyOf(want.px[i], want.px[i + 1], want.px[i + 2]);
  return want;
}

TEST(BmpWriter, PeersReadBackThePictureAtEveryDepthAndWidth)
{
  TempDir td;
  for (const BmpWriteCase &c : bmpWrites) {
    // At 24 bits these widths give rows of 3, 6, 9, 15 and 150 bytes, needing 1, 2, 3, 1 and 2
    // padding bytes.
    for (int w : {1, 2, 3, 5, 50}) {
      SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(w));
      Pic p = c.make(w, 7);
      SaveBuffer buf;
      SavePic sp;
      ASSERT_TRUE(ConvertSaveColors(p.save(), c.style, buf, sp));
      std::string out = writeWith(td, "bmp", "o.bmp", sp);
      std::vector<unsigned char> f = readFile(out);
      ASSERT_GE(f.size(), 54u);
      // In the 54-byte headers the bit count sits at offset 28 and the colours used at 46.
      unsigned bits = u16At(f, 28), nc = u32At(f, 46);
      // When c.bits is 0 only the layout checks below apply.
      if (c.bits) {
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(nc, c.colours);
      }
      // Rows are rounded up to 32-bit words: 4 bits at width 5 is 20 bits, (20+31)/32*4 = 4 bytes;
      // 24 bits at width 50 is 1200 bits, 152 bytes.
      size_t rowBytes = ((size_t)bits * w + 31) / 32 * 4;
      // Headers, 4 bytes per map entry, then the 7 rows.
      EXPECT_EQ(f.size(), 54 + 4 * nc + rowBytes * 7);
      // The file-size field at offset 2 and the pixel offset at 10 must agree with the layout.
      EXPECT_EQ(u32At(f, 2), f.size());
      EXPECT_EQ(u32At(f, 10), 54 + 4 * nc);
      RGB want = expected(sp);
      // netpbm, ImageMagick and this reader must each give back exactly the expected pixels.
      EXPECT_EQ(maxDiff(peerRead("bmptopnm", out), want), 0);
      EXPECT_EQ(maxDiff(peerRead("im", out), want), 0);
      Loaded back;
      ASSERT_EQ(LoadBMP(out.c_str(), &back), 1);
      EXPECT_EQ(maxDiff(expand(back), want), 0);
    }
  }
}

TEST(BmpWriter, TwentyFourBitRowsArePaddedByWidthModFour)
{
  TempDir td;
  for (int w : {1, 2, 3, 4}) {
    Pic p = gradient24(w, 2);
    std::vector<unsigned char> f = readFile(writeWith(td, "bmp", "p.bmp", p.save()));
    // For 24 bits 3w + w%4 is the row rounded to 4 bytes: w=1 gives 4, w=2 gives 8, w=3 gives 12,
    // w=4 gives 12.
    EXPECT_EQ(f.size(), 54u + 2 * (3 * (size_t)w + (size_t)w % 4)) << w;
  }
}

// A 24-bit picture handed to the writer as grey with no conversion before
// (as WritePicFile's callers may): the writer makes the grey picture itself,
// into its own buffer, and leaves the caller's pixels and the current
// picture alone.
TEST(BmpWriter, GreyOfATwentyFourBitPictureIsMadeByTheWriter)
{
  TempDir td;
  for (int w : {1, 3, 50}) {
    SCOPED_TRACE("width " + std::to_string(w));
    Pic p = gradient24(w, 5);
    const std::vector<unsigned char> given = p.px;
    // The global current picture pointer is kept so the writer can be shown not to replace it.
    unsigned char *current = pic;
    SavePic sp = p.save(F_GREYSCALE);
    // Asking for greyscale does not convert: the picture handed over is still PIC24.
    ASSERT_EQ(sp.ptype, PIC24);
    std::string out = writeWith(td, "bmp", "g24.bmp", sp);
    EXPECT_EQ(pic, current);
    EXPECT_EQ(p.px, given);
    std::vector<unsigned char> f = readFile(out);
    ASSERT_GE(f.size(), 54u);
    // The file holds an 8-bit greyscale picture.
    EXPECT_EQ(u16At(f, 28), 8u);
    RGB want = expandSave(sp);
    for (size_t i = 0; i < want.px.size(); i += 3)
      want.px[i] = want.px[i + 1] = want.px[i + 2] =
          (unsigned char)qztest::greyOf(want.px[i], want.px[i + 1], want.px[i + 2]);
    EXPECT_EQ(maxDiff(peerRead("bmptopnm", out), want), 0);
    EXPECT_EQ(maxDiff(peerRead("im", out), want), 0);
  }
}

// A 3-colour palette saved as grey: each of the first map entries holds its colour's grey in the
// blue, green and red bytes, starting at offset 54.
TEST(BmpWriter, GreyscaleMapHoldsTheGreys)
{
  TempDir td;
  Pic p = palette8(4, 4, 3);
  std::vector<unsigned char> f = readFile(writeWith(td, "bmp", "g.bmp", p.save(F_GREYSCALE)));
  for (int i = 0; i < 3; i++) {
    int g = qztest::greyOf(p.r[i], p.g[i], p.b[i]);
    EXPECT_EQ(f[54 + 4 * i], g);
    EXPECT_EQ(f[55 + 4 * i], g);
    EXPECT_EQ(f[56 + 4 * i], g);
  }
}

}  // namespace
