// PBM/PGM/PPM reader and writer: the netpbm-made fixtures, the format's edge
// cases, hostile headers, and files we write read back by netpbm itself.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/pbm.h"

#include <cstring>

#include "testutil.h"

using namespace qztest;

namespace {

struct PbmFixture {
  const char *file;
  int tolerance;  // netpbm rounds v*255/maxval where the reader shifts
  int type, saveFormat, colType;
  const char *shortInfo;
};

// Only the two 10-bit greymaps allow a difference of 1; every other fixture must match exactly.
const PbmFixture pbmFixtures[] = {
    {"pnm/bits21x13.p4.pbm", 0, PIC8, F_PBMRAW, F_BWDITHER, "21x13 PBM."},
    {"pnm/bits21x13.p1.pbm", 0, PIC8, F_PBMASCII, F_BWDITHER, "21x13 PBM."},
    {"pnm/bits21x13.p1-comments.pbm", 0, PIC8, F_PBMASCII, F_BWDITHER, "21x13 PBM."},
    {"pnm/odd2x4.p4.pbm", 0, PIC8, F_PBMRAW, F_BWDITHER, "2x4 PBM."},
    {"pnm/odd5x4.p4.pbm", 0, PIC8, F_PBMRAW, F_BWDITHER, "5x4 PBM."},
    {"pnm/odd11x4.p4.pbm", 0, PIC8, F_PBMRAW, F_BWDITHER, "11x4 PBM."},
    {"pnm/odd13x4.p4.pbm", 0, PIC8, F_PBMRAW, F_BWDITHER, "13x4 PBM."},
    {"pnm/grey19x11.p5.pgm", 0, PIC8, F_PBMRAW, F_GREYSCALE, "19x11 PGM."},
    {"pnm/grey19x11.p2.pgm", 0, PIC8, F_PBMASCII, F_GREYSCALE, "19x11 PGM."},
    {"pnm/ramp10bit16x4.p2-maxval1023.pgm", 1, PIC8, F_PBMASCII, F_GREYSCALE, "16x4 PGM."},
    {"pnm/ramp10bit16x4.p5-maxval1023.pgm", 1, PIC8, F_PBMRAW, F_GREYSCALE, "16x4 PGM."},
    {"pnm/grad50x37.p6.ppm", 0, PIC24, F_PBMRAW, F_FULLCOLOR, "50x37 PPM."},
    {"pnm/grad50x37.p3.ppm", 0, PIC24, F_PBMASCII, F_FULLCOLOR, "50x37 PPM."},
    {"pnm/grad50x37.p6-comments.ppm", 0, PIC24, F_PBMRAW, F_FULLCOLOR, "50x37 PPM."},
    {"pnm/grad50x37.p6-maxval15.ppm", 0, PIC24, F_PBMRAW, F_FULLCOLOR, "50x37 PPM."},
    {"pnm/grad50x37.p3-maxval1023.ppm", 0, PIC24, F_PBMASCII, F_FULLCOLOR, "50x37 PPM."},
    {"pnm/one1x1.p6.ppm", 0, PIC24, F_PBMRAW, F_FULLCOLOR, "1x1 PPM."},
};

class PbmFixtures : public ::testing::TestWithParam<PbmFixture> {};

TEST_P(PbmFixtures, LoadsLikeNetpbm)
{
  const PbmFixture &fx = GetParam();
  SetISTR(1, "%s", "");
  Loaded pd;
  ASSERT_EQ(LoadPBM(fixture(fx.file).c_str(), &pd), 1) << GetISTR(1);
  EXPECT_STREQ(GetISTR(1), "");
  RGB want = readP6(readFile(fixture(std::string(fx.file) + ".expected.ppm")));
  int diff = maxDiff(expand(pd), want);
  EXPECT_GE(diff, 0) << "size differs";
  EXPECT_LE(diff, fx.tolerance);
  EXPECT_EQ(pd.type, fx.type);
  EXPECT_EQ(pd.saveFormat, fx.saveFormat);
  EXPECT_EQ(pd.colType, fx.colType);
  // The loaded size is also the normal size.
  EXPECT_EQ(pd.normW, pd.w);
  EXPECT_EQ(pd.normH, pd.h);
  EXPECT_STREQ(pd.shortInfo, fx.shortInfo);
  long len = (long)readFile(fixture(fx.file)).size();
  // PPM for 24-bit pictures, PGM for greyscale 8-bit ones, otherwise PBM, matching the names used
  // in shortInfo.
  const char *kind = fx.type == PIC24 ? "PPM" : fx.colType == F_GREYSCALE ? "PGM" : "PBM";
  char info[128];
  // Raw files say "raw" and plain ones say "ascii", with two spaces before the byte count.
  std::snprintf(info, sizeof info, "%s, %s format.  (%ld bytes)", kind,
                fx.saveFormat == F_PBMRAW ? "raw" : "ascii", len);
  EXPECT_STREQ(pd.fullInfo, info);
}

INSTANTIATE_TEST_SUITE_P(Netpbm, PbmFixtures, ::testing::ValuesIn(pbmFixtures),
                         [](const auto &info) { return testName(info.param.file); });

TEST(PbmComments, HeaderCommentsDropTheirFirstBlank)
{
  Loaded pd;
  ASSERT_EQ(LoadPBM(fixture("pnm/grad50x37.p6-comments.ppm").c_str(), &pd), 1);
  ASSERT_NE(pd.comment, nullptr);
  // Header comments lose the one blank after '#', and each keeps its newline.
  EXPECT_STREQ(pd.comment, "made for the fixtures\nwidth\n");
}

TEST(PbmComments, BitmapDataCommentsKeepTheirBlank)
{
  Loaded pd;
  ASSERT_EQ(LoadPBM(fixture("pnm/bits21x13.p1-comments.pbm").c_str(), &pd), 1);
  ASSERT_NE(pd.comment, nullptr);
  // The comment among the pixels keeps its leading blank and is joined after the header's comment.
  EXPECT_STREQ(pd.comment, "bitmap header comment\n a comment among the pixels\n");
}

TEST(PbmComments, LongCommentIsCutTo250Characters)
{
  TempDir td;
  std::string f = td.file("long.pgm");
  // 300 x's after '#', then a picture whose only sample, 7, follows the maxval on the same line.
  writeFile(f, "P2\n#" + std::string(300, 'x') + "\n1 1 255 7\n");
  Loaded pd;
  ASSERT_EQ(LoadPBM(f.c_str(), &pd), 1);
  // The comment is cut to 250 characters and still ends in a newline, and reading goes on to the
  // pixel.
  EXPECT_EQ(std::string(pd.comment), std::string(250, 'x') + "\n");
  EXPECT_EQ(pd.pic[0], 7);
}

struct SmallCase {
  const char *name;
  const char *data;
  int ok;
  const char *line1;                 // message expected on info line 1
  std::vector<unsigned char> pixels;  // expected pic bytes when ok
};

class PbmSmall : public ::testing::TestWithParam<SmallCase> {};

TEST_P(PbmSmall, Loads)
{
  const SmallCase &c = GetParam();
  TempDir td;
  std::string f = td.file("t.pnm");
  writeFile(f, std::string(c.data));
  SetISTR(1, "%s", "");
  Loaded pd;
  ThrowOnFatal guard;
  ASSERT_EQ(LoadPBM(f.c_str(), &pd), c.ok) << GetISTR(1);
  // A non-empty message is prefixed with the base name, a colon and two spaces.
  EXPECT_STREQ(GetISTR(1), c.line1[0] ? (std::string("t.pnm:  ") + c.line1).c_str() : "");
  if (c.ok) {
    // The number of bytes in pic: three per pixel for PIC24, one for PIC8.
    size_t n = (size_t)pd.w * pd.h * (pd.type == PIC24 ? 3 : 1);
    EXPECT_EQ(std::vector<unsigned char>(pd.pic, pd.pic + n), c.pixels);
  } else {
    // A refused file leaves neither a picture nor a comment.
    EXPECT_EQ(pd.pic, nullptr);
    EXPECT_EQ(pd.comment, nullptr);
  }
}

// Worked values: maxval 1023 is shifted down by 2 (512 -> 128, 1023 -> 255). 16-bit raw samples
// are most significant byte first (0x0201 = 513 -> 128 at maxval 1023, 0x8001 -> 128 at maxval
// 65535). Maxval 15 is scaled by 17 (7 -> 119), samples above maxval clamp to 255, and missing
// data after a cut is zero. A P4 row of 9 pixels takes 2 bytes, so 0xff 0x80 fills only row 0.
const SmallCase smallCases[] = {
    {"AsciiBitmapPixelsTouchingEOF", "P1\n2 2\n0110", 1, "", {0, 1, 1, 0}},
    {"AsciiGreymapLastSampleAtEOF", "P2\n2 1\n255\n10 20", 1, "", {10, 20}},
    {"CommasSeparate", "P2,2,1,255,3,4\n", 1, "", {3, 4}},
    {"CommentBetweenDigitsGroups", "P2 2 1 255 3#c\n4\n", 1, "", {3, 4}},
    {"Maxval1023Shifted", "P2\n3 1\n1023\n0 1023 512\n", 1, "", {0, 255, 128}},
    {"Raw16BitMostSignificantFirst", "P5 2 1 1023\n\x03\xff\x02\x01", 1, "", {255, 128}},
    {"Raw16BitPixmap", "P6 1 1 65535\n\xff\xff\x80\x01\x01\x01", 1, "", {255, 128, 1}},
    {"Maxval15Rescaled", "P3 2 1 15\n15 0 7 1 2 3\n", 1, "", {255, 0, 119, 17, 34, 51}},
    {"SampleAboveMaxvalClamped", "P3 1 1 15\n200 16 15\n", 1, "", {255, 255, 255}},
    {"TruncatedRawGreymap", "P5 2 2 255\n\x01\x02\x03", 1, "File appears to be truncated.", {1, 2, 3, 0}},
    {"TruncatedAsciiBitmap", "P1 2 2 1 1 1", 1, "File appears to be truncated.", {1, 1, 1, 0}},
    {"TruncatedRawBitmap", "P4 9 2\n\xff\x80", 1, "File appears to be truncated.",
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"TruncatedAsciiPixmap", "P3 1 2 255 1 2 3 4", 1, "File appears to be truncated.", {1, 2, 3, 4, 0, 0}},
    {"GarbageInHeader", "P2\n2 x 1\n255\n1 2\n", 0, "Garbage characters in header.", {}},
    {"ZeroMaxval", "P2\n1 1\n0\n0\n", 0, "Garbage characters in header.", {}},
    {"GarbageInData", "P2\n2 1\n255\n1 z 2\n", 0, "Garbage characters in image data.", {}},
    {"GarbageInBitmapData", "P1\n2 1\n0 2\n", 0, "Garbage characters in image data.", {}},
    {"UnknownMagic", "P7\n1 1\n", 0, "unknown format", {}},
    {"NotPnmAtAll", "GIF89a", 0, "unknown format", {}},
    {"EmptyFile", "", 0, "unknown format", {}},
    {"ZeroWidth", "P5 0 5 255\n", 0, "Image size is zero or negative.", {}},
    {"HeaderOnlyMagic", "P6", 0, "Garbage characters in header.", {}},
    {"HugeSize", "P6 100000 100000 255\n", 0, "Image is too large to load.", {}},
    {"OverflowingNumbers", "P5 99999999999999999999 99999999999 255\n", 0, "Image is too large to load.", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PbmSmall, ::testing::ValuesIn(smallCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PbmReader, MaxvalAbove255MakesFullRamp)
{
  TempDir td;
  std::string f = td.file("r.pgm");
  // Sample 4 at maxval 1023 shifts down to 1.
  writeFile(f, "P2 1 1 1023 4\n");
  Loaded pd;
  ASSERT_EQ(LoadPBM(f.c_str(), &pd), 1);
  EXPECT_EQ(pd.pic[0], 1);
  // With a maxval above 255 the map is the full identity ramp, so pic holds grey levels directly.
  for (int i = 0; i < 256; i++) ASSERT_EQ(pd.r[i], i);
}

TEST(PbmReader, MissingFileFails)
{
  Loaded pd;
  EXPECT_EQ(LoadPBM("/nonexistent/dir/x.pbm", &pd), 0);
  EXPECT_STREQ(GetISTR(1), "x.pbm:  can't open file");
  // Opening a directory fails with the same message, named by its base name.
  EXPECT_EQ(LoadPBM("/tmp", &pd), 0);
  EXPECT_STREQ(GetISTR(1), "tmp:  can't open file");
}

// ---------------------------------------------------------------- writer

struct Picture {
  // Mirrors WritePBM's arguments: pixels as map indices or RGB triples, a 256-entry map that is
  // zeroed by default, and the count of used entries.
  int type, w, h;
  std::vector<unsigned char> px;
  unsigned char r[256] = {}, g[256] = {}, b[256] = {};
  int numcols = 0;
};

Picture colourPicture8()
{
  Picture p{PIC8, 13, 7, {}};
  p.numcols = 6;
  const unsigned char cmap[6][3] = {{0, 0, 0}, {255, 0, 0}, {0, 200, 30}, {10, 20, 250}, {255, 255, 255}, {90, 90, 90}};
  for (int i = 0; i < 6; i++) {
    p.r[i] = cmap[i][0];
    p.g[i] = cmap[i][1];
    p.b[i] = cmap[i][2];
  }
  // Indices (i*7 + i/5) % 6 use all six map entries in an irregular pattern.
  for (int i = 0; i < p.w * p.h; i++) p.px.push_back((unsigned char)((i * 7 + i / 5) % 6));
  return p;
}

Picture picture24()
{
  Picture p{PIC24, 29, 5, {}};
  // Channel bytes i*37 + i/3, wrapped to 8 bits, give varied colours.
  for (int i = 0; i < p.w * p.h * 3; i++) p.px.push_back((unsigned char)(i * 37 + i / 3));
  return p;
}

// Two-colour picture; entry 0 dark or light.
Picture bitmapPicture(int w, bool entry0Dark)
{
  Picture p{PIC8, w, 4, {}};
  p.numcols = 2;
  p.r[0] = p.g[0] = p.b[0] = entry0Dark ? 0 : 255;
  p.r[1] = p.g[1] = p.b[1] = entry0Dark ? 255 : 0;
  // Pixel i is index 1 where i % 3 == 0 or i % 7 == 2, and index 0 otherwise.
  for (int i = 0; i < p.w * p.h; i++) p.px.push_back((unsigned char)((i % 3 == 0) || (i % 7 == 2)));
  return p;
}

// What a file written in colorStyle should show for the picture.
RGB expected(const Picture &p, int style)
{
  RGB out;
  out.w = p.w;
  out.h = p.h;
  for (int i = 0; i < p.w * p.h; i++) {
    int r, g, b;
    if (p.type == PIC24) {
      r = p.px[3 * i]; g = p.px[3 * i + 1]; b = p.px[3 * i + 2];
    } else {
      r = p.r[p.px[i]]; g = p.g[p.px[i]]; b = p.b[p.px[i]];
    }
    if (style == 1) r = g = b = qztest::greyOf(r, g, b);
    if (style == 2) {
      // A bitmap pixel turns black when its index is non-zero and entry 0 is not darker than entry
      // 1, or when it is zero and entry 0 is darker. With entry 0 black, index 0 gives 0 and index
      // 1 gives 255, so each pixel follows its entry's brightness.
      bool inv = qztest::greyOf(p.r[0], p.g[0], p.b[0]) < qztest::greyOf(p.r[1], p.g[1], p.b[1]);
      bool black = (p.px[i] != 0) != inv;
      r = g = b = black ? 0 : 255;
    }
    out.px.insert(out.px.end(), {(unsigned char)r, (unsigned char)g, (unsigned char)b});
  }
  return out;
}

std::string writeWith(const TempDir &td, const Picture &p, int style, int raw, const char *comment)
{
  // The name encodes style and raw, so each writer variant gets its own file.
  std::string f = td.file("w" + std::to_string(style) + std::to_string(raw) + ".pnm");
  FILE *fp = std::fopen(f.c_str(), "w");
  EXPECT_NE(fp, nullptr);
  // WritePBM returns 0 here; the full-device test below expects -1 when the write fails.
  EXPECT_EQ(WritePBM(fp, p.px.data(), p.type, p.w, p.h, p.r, p.g, p.b, p.numcols, style, raw, comment), 0);
  std::fclose(fp);
  return f;
}

struct WriteCase {
  const char *name;
  Picture (*make)();
  int style, raw;
};

Picture bitmapDark() { return bitmapPicture(21, true); }
Picture bitmapLight() { return bitmapPicture(21, false); }
Picture bitmap3() { return bitmapPicture(3, true); }

const WriteCase writeCases[] = {
    {"PixmapRaw8", colourPicture8, 0, 1},   {"PixmapAscii8", colourPicture8, 0, 0},
    {"PixmapRaw24", picture24, 0, 1},       {"PixmapAscii24", picture24, 0, 0},
    {"GreymapRaw8", colourPicture8, 1, 1},  {"GreymapAscii8", colourPicture8, 1, 0},
    {"GreymapRaw24", picture24, 1, 1},      {"GreymapAscii24", picture24, 1, 0},
    {"BitmapRawDark0", bitmapDark, 2, 1},   {"BitmapAsciiDark0", bitmapDark, 2, 0},
    {"BitmapRawLight0", bitmapLight, 2, 1}, {"BitmapAsciiLight0", bitmapLight, 2, 0},
    {"BitmapRaw3Wide", bitmap3, 2, 1},      {"BitmapAscii3Wide", bitmap3, 2, 0},
};

class PbmWriteNetpbm : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PbmWriteNetpbm, NetpbmReadsItBack)
{
  const WriteCase &c = GetParam();
  TempDir td;
  Picture p = c.make();
  std::string f = writeWith(td, p, c.style, c.raw, "first line\nsecond line");
  int status = 0;
  // pamdepth 255 brings every file to maxval 255, and ppmtoppm turns bitmaps and greymaps into a
  // P6 pixmap, so one comparison covers all formats. status is non-zero if netpbm refuses the
  // file.
  std::string out = run("pamdepth 255 '" + f + "' | ppmtoppm", &status);
  ASSERT_EQ(status, 0) << "netpbm refused " << f;
  RGB got = readP6(std::vector<unsigned char>(out.begin(), out.end()));
  EXPECT_EQ(maxDiff(got, expected(p, c.style)), 0);

  // Our own reader agrees, and keeps the comments.
  Loaded pd;
  ASSERT_EQ(LoadPBM(f.c_str(), &pd), 1);
  EXPECT_EQ(maxDiff(expand(pd), expected(p, c.style)), 0);
  // The writer puts its CREATOR line first, then each line of the given comment, each ending in a
  // newline.
  EXPECT_EQ(std::string(pd.comment), "CREATOR: QZ " + std::string(QZ_VERSION) + "\nfirst line\nsecond line\n");
}

INSTANTIATE_TEST_SUITE_P(Variants, PbmWriteNetpbm, ::testing::ValuesIn(writeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PbmWriter, ThreeWideRawBitmapIsOneBytePerRow)
{
  TempDir td;
  Picture p{PIC8, 3, 2, {1, 0, 1, 0, 1, 1}};
  p.r[0] = p.g[0] = p.b[0] = 255;  // entry 0 white: pixel 0 -> 0 bit
  std::string f = writeWith(td, p, 2, 1, nullptr);
  std::vector<unsigned char> d = readFile(f);
  // The header is the magic, the CREATOR comment and the size, with no maxval line for a bitmap.
  std::string head = "P4\n# CREATOR: QZ " + std::string(QZ_VERSION) + "\n3 2\n";
  // Two data bytes, because each 3-pixel row is padded to a whole byte.
  ASSERT_EQ(d.size(), head.size() + 2);
  EXPECT_EQ(std::string(d.begin(), d.begin() + (long)head.size()), head);
  EXPECT_EQ(d[head.size()], 0xA0);      // 101 in the top bits
  EXPECT_EQ(d[head.size() + 1], 0x60);  // 011
}

TEST(PbmWriter, AsciiLinesStayShort)
{
  TempDir td;
  for (int style = 0; style < 3; style++) {
    // A 100-pixel-wide bitmap makes the ASCII rows long enough that they must be wrapped.
    Picture p = style == 2 ? bitmapPicture(100, true) : colourPicture8();
    std::vector<unsigned char> d = readFile(writeWith(td, p, style, 0, nullptr));
    std::string text(d.begin(), d.end());
    size_t start = 0, longest = 0;
    // Measures each line up to its newline; any text after the last newline is not counted.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      longest = std::max(longest, nl - start);
    EXPECT_LE(longest, 71u) << "style " << style;
  }
}

TEST(PbmWriter, FullDeviceReportsError)
{
  FILE *fp = std::fopen("/dev/full", "w");
  ASSERT_NE(fp, nullptr);
  Picture p = picture24();
  // numcols 0, style 0 (colour), raw: the write fails on the full device and returns -1.
  EXPECT_EQ(WritePBM(fp, p.px.data(), p.type, p.w, p.h, p.r, p.g, p.b, 0, 0, 1, nullptr), -1);
  std::fclose(fp);
}

TEST(PbmWriter, TrueColourBitmapIsFatal)
{
  TempDir td;
  FILE *fp = std::fopen(td.file("x.pbm").c_str(), "w");
  Picture p = picture24();
  ThrowOnFatal guard;
  // A bitmap (style 2) of a PIC24 picture is refused; with the guard in place, the fatal error
  // shows up as a thrown Fatal.
  EXPECT_THROW(WritePBM(fp, p.px.data(), PIC24, p.w, p.h, p.r, p.g, p.b, 0, 2, 1, nullptr), Fatal);
  std::fclose(fp);
}

}  // namespace
