// GIF reader: the netpbm- and ImageMagick-made fixtures, the format's edge
// cases, and hostile files built byte by byte.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/gif.h"

#include "gifbuild.h"
#include "testutil.h"

using namespace qztest;

namespace {

// One row of the fixture table. It holds the file under the fixture folder and the start of the
// full info line, to which the test appends the byte count. It also holds the value numcols should
// have after loading, and the expected comment, or nullptr when the file has none.
struct GifFixture {
  const char *file;
  const char *fullInfoStart;  // before the byte count
  int numcols;
  const char *comment;
};

// Each file is compared with a sibling PPM named by appending ".expected.ppm" to its path. The
// two-frame file's comments are expected joined by a newline.
const GifFixture gifFixtures[] = {
    {"gif/pal100_30x20.87a.gif", "GIF87, 7 bits per pixel, non-interlaced.", 128, nullptr},
    {"gif/pal100_30x20.87a-interlaced.gif", "GIF87, 7 bits per pixel, interlaced.", 128, nullptr},
    {"gif/pal100_30x20.89a-comment.gif", "GIF89, 7 bits per pixel, non-interlaced.", 128, "fixture comment"},
    {"gif/pal100_30x20.im89a.gif", "GIF89, 7 bits per pixel, non-interlaced.", 128, nullptr},
    {"gif/bits21x13.87a.gif", "GIF87, 1 bit per pixel, non-interlaced.", 2, nullptr},
    {"gif/c4_12x10.87a-interlaced.gif", "GIF87, 2 bits per pixel, interlaced.", 4, nullptr},
    {"gif/photo120x80.quant256-interlaced.gif", "GIF87, 8 bits per pixel, interlaced.", 256, nullptr},
    {"gif/multi.im-2frames-2comments.gif", "GIF89, 7 bits per pixel, non-interlaced.", 128,
     "comment one\ncomment two"},
    {"gif/one1x1.87a.gif", "GIF87, 1 bit per pixel, non-interlaced.", 2, nullptr},
};

class GifFixtures : public ::testing::TestWithParam<GifFixture> {};

TEST_P(GifFixtures, LoadsLikeNetpbm)
{
  const GifFixture &fx = GetParam();
  SetISTR(1, "%s", "");
  Loaded pd;
  ASSERT_EQ(LoadGIF(fixture(fx.file).c_str(), &pd), 1) << GetISTR(1);
  EXPECT_STREQ(GetISTR(1), "");  // two images or not: no warning
  RGB want = readP6(readFile(fixture(std::string(fx.file) + ".expected.ppm")));
  // expand turns the 8-bit picture into RGB through its colour map. A maximum difference of 0
  // means every channel of every pixel matches the netpbm rendering.
  EXPECT_EQ(maxDiff(expand(pd), want), 0);
  EXPECT_EQ(pd.type, PIC8);
  EXPECT_EQ(pd.saveFormat, F_GIF);
  EXPECT_EQ(pd.colType, F_FULLCOLOR);
  EXPECT_EQ(pd.normW, want.w);
  EXPECT_EQ(pd.normH, want.h);
  EXPECT_EQ(numcols, fx.numcols);
  // The expected full info is the fixture's text, two spaces, and the file's size in bytes in
  // parentheses.
  std::string info = std::string(fx.fullInfoStart) + "  (" +
                     std::to_string(readFile(fixture(fx.file)).size()) + " bytes)";
  EXPECT_EQ(std::string(pd.fullInfo), info);
  // rfind from position 0 only matches at the start, so this tests whether the info begins with
  // "GIF89".
  bool is89 = std::string(fx.fullInfoStart).rfind("GIF89", 0) == 0;
  EXPECT_EQ(std::string(pd.shortInfo),
            std::to_string(want.w) + "x" + std::to_string(want.h) + (is89 ? " GIF89." : " GIF87."));
  if (fx.comment)
    EXPECT_STREQ(pd.comment, fx.comment);
  else
    EXPECT_EQ(pd.comment, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Peers, GifFixtures, ::testing::ValuesIn(gifFixtures),
                         [](const auto &info) { return testName(info.param.file); });

// Writes d into the temporary directory and returns its path. The default name "t.gif" is the
// prefix every expected message in these tests begins with.
std::string writeTemp(const TempDir &td, const std::vector<unsigned char> &d, const char *name = "t.gif")
{
  std::string f = td.file(name);
  writeFile(f, d);
  return f;
}

TEST(GifReader, CutFileKeepsTopRowsAndZeroesTheRest)
{
  TempDir td;
  std::vector<unsigned char> whole = readFile(fixture("gif/pal100_30x20.87a.gif"));
  // Keeps the first 60% of the bytes, rounded down by integer division, so the data stops partway
  // through the 20 rows.
  std::vector<unsigned char> cut(whole.begin(), whole.begin() + (long)(whole.size() * 6 / 10));
  SetISTR(1, "%s", "");
  Loaded pd;
  ASSERT_EQ(LoadGIF(writeTemp(td, cut).c_str(), &pd), 1);
  EXPECT_STREQ(GetISTR(1), "t.gif:  This GIF file seems to be truncated.  Winging it.");
  RGB want = readP6(readFile(fixture("gif/pal100_30x20.87a.gif.expected.ppm")));
  RGB got = expand(pd);
  // The first rows decode as in the whole file; the last row is index 0.
  EXPECT_TRUE(std::equal(got.px.begin(), got.px.begin() + 30 * 3 * 3, want.px.begin()));
  // Row 19 is the last row, and its indices are read straight from pd.pic rather than through the
  // colour map.
  for (int x = 0; x < 30; x++) EXPECT_EQ(pd.pic[19 * 30 + x], 0);
}

TEST(GifReader, CodesAboveTheGlobalMapAreMasked)
{
  // Global map of 4 entries (mask 3), a local map of 256 and 8-bit codes.
  std::vector<int> px = {5, 6, 255, 2, 128, 7};
  GifBytes g;
  // In the packed byte the top bit marks a colour map and the low three bits n give 2^(n+1)
  // entries, so 0x81 gives 4 entries and 0x87 gives 256. The pixels 5, 6, 255, 2, 128 and 7 are
  // therefore expected as 1, 2, 3, 2, 0 and 3.
  g.screen("GIF89a", 3, 2, 0x81).colorMap(4);
  g.imageDesc(3, 2, 0x87).colorMap(256).byte(8).subBlocks(lzwLiterals(px, 8)).trailer();
  TempDir td;
  Loaded pd;
  ASSERT_EQ(LoadGIF(writeTemp(td, g.d).c_str(), &pd), 1) << GetISTR(1);
  for (size_t i = 0; i < px.size(); i++) EXPECT_EQ(pd.pic[i], px[i] & 3) << i;
  EXPECT_EQ(numcols, 4);
  EXPECT_EQ(pd.r[200], 200);  // the local map replaced the record's map
}

TEST(GifReader, NoColourMapMeansEgaColours)
{
  GifBytes g;
  g.screen("GIF87a", 2, 1, 0x03);  // 16 colours, no global map
  // There is no local map either (flags 0), a code size of 4, and the two literal pixels 9 and 15.
  g.imageDesc(2, 1, 0).byte(4).subBlocks(lzwLiterals({9, 15}, 4)).trailer();
  TempDir td;
  SetISTR(1, "%s", "");
  Loaded pd;
  ASSERT_EQ(LoadGIF(writeTemp(td, g.d).c_str(), &pd), 1);
  EXPECT_STREQ(GetISTR(1), "t.gif:  No colormap in this GIF file.  Assuming EGA colors.");
  EXPECT_EQ(pd.r[9], 100);
  EXPECT_EQ(pd.g[9], 100);
  EXPECT_EQ(pd.b[9], 255);
  EXPECT_EQ(pd.r[16 + 4], 128);  // repeated over all 256 entries
}

TEST(GifReader, FullTableWithoutClearKeepsDecoding)
{
  std::vector<int> px;
  // 6000 pixels step by 13 and shift by one at each 100-pixel row, covering all 256 values. For
  // example, pixel 100 is (1300 + 1) & 255 = 21.
  for (int i = 0; i < 100 * 60; i++) px.push_back((i * 13 + i / 100) & 255);
  GifBytes g;
  g.screen("GIF89a", 100, 60, 0x87).colorMap(256);
  g.imageDesc(100, 60, 0).byte(8).subBlocks(lzwLiterals(px, 8, false)).trailer();
  TempDir td;
  SetISTR(1, "%s", "");
  Loaded pd;
  ASSERT_EQ(LoadGIF(writeTemp(td, g.d).c_str(), &pd), 1);
  EXPECT_STREQ(GetISTR(1), "");
  // ASSERT inside the loop stops at the first mismatch instead of reporting thousands of failures.
  for (size_t i = 0; i < px.size(); i++) ASSERT_EQ(pd.pic[i], px[i]) << i;
}

TEST(GifReader, AspectRatios)
{
  TempDir td;
  GifBytes g;
  g.screen("GIF89a", 1, 1, 0x80, 113).colorMap(2);  // (113 + 15) / 64 = 2
  g.imageDesc(1, 1, 0).byte(2).subBlocks(lzwLiterals({1}, 2)).trailer();
  Loaded a;
  ASSERT_EQ(LoadGIF(writeTemp(td, g.d).c_str(), &a), 1);
  // normaspect is a global that the load sets, so it is read right after each LoadGIF.
  EXPECT_FLOAT_EQ(normaspect, 2.0f);

  GifBytes g87;
  g87.screen("GIF87a", 1, 1, 0x80).colorMap(2);
  // 0x21 starts an extension with label 0x52, one 2-byte sub-block (3, 4) and a 0 terminator. In a
  // GIF87 file the test expects 3 / 4 = 0.75 from those two bytes.
  g87.byte(0x21).byte(0x52).byte(2).byte(3).byte(4).byte(0);
  g87.imageDesc(1, 1, 0).byte(2).subBlocks(lzwLiterals({1}, 2)).trailer();
  Loaded b;
  ASSERT_EQ(LoadGIF(writeTemp(td, g87.d).c_str(), &b), 1);
  EXPECT_FLOAT_EQ(normaspect, 0.75f);
}

TEST(GifReader, IgnoredExtensionsAreNamedOnLineZero)
{
  struct {
    int label;
    const char *line0;
  } cases[] = {
      {0x01, "t.gif:  PlainText extension found in GIF file.  Ignored."},
      {0xF9, "t.gif:  Graphic Control Extension in GIF file.  Ignored."},
      {0x42, "t.gif:  Unknown extension 0x42 in GIF file.  Ignored."},
  };
  TempDir td;
  for (auto &c : cases) {
    GifBytes g;
    g.screen("GIF89a", 1, 1, 0x80).colorMap(2).extension(c.label, "0123456789ab");
    g.imageDesc(1, 1, 0).byte(2).subBlocks(lzwLiterals({1}, 2)).trailer();
    SetISTR(0, "%s", "");
    Loaded pd;
    ASSERT_EQ(LoadGIF(writeTemp(td, g.d).c_str(), &pd), 1);
    EXPECT_STREQ(GetISTR(0), c.line0);
    // After the skipped extension, the image that follows must still decode.
    EXPECT_EQ(pd.pic[0], 1);
  }
}

TEST(GifReader, UnknownBlockAfterTheImageIsAWarning)
{
  GifBytes g;
  g.screen("GIF89a", 1, 1, 0x80).colorMap(2);
  g.imageDesc(1, 1, 0).byte(2).subBlocks(lzwLiterals({1}, 2)).byte(0x99);
  TempDir td;
  Loaded pd;
  ASSERT_EQ(LoadGIF(writeTemp(td, g.d).c_str(), &pd), 1);
  EXPECT_STREQ(GetISTR(1), "t.gif:  Unknown block type (0x99) at offset 0x22");
}

struct BadGif {
  const char *name;
  std::vector<unsigned char> (*make)();
  int ok;
  const char *line1;
};

std::vector<unsigned char> notGif() { return GifBytes().raw("GIF88a....").d; }
std::vector<unsigned char> empty() { return {}; }
std::vector<unsigned char> aspect87()
{
  // An aspect byte of 49 in a GIF87a screen is expected to be refused as a corrupt screen
  // descriptor.
  return GifBytes().screen("GIF87a", 1, 1, 0x80, 49).colorMap(2).trailer().d;
}
std::vector<unsigned char> unknownBlockFirst()
{
  return GifBytes().screen("GIF89a", 1, 1, 0x80).colorMap(2).byte(0x77).d;
}
std::vector<unsigned char> noImage() { return GifBytes().screen("GIF89a", 1, 1, 0x80).colorMap(2).trailer().d; }
std::vector<unsigned char> endlessComment()
{
  GifBytes g;
  // 0xFE opens a comment whose sub-block claims 200 bytes, but only 16 follow, so the file ends
  // inside the comment.
  g.screen("GIF89a", 1, 1, 0x80).colorMap(2).byte(0x21).byte(0xFE).byte(200).raw("only a few bytes");
  return g.d;
}
std::vector<unsigned char> hugeImage()
{
  GifBytes g;
  // A 65535 x 65535 image is expected to be refused as too large before any pixel data is read.
  g.screen("GIF89a", 1, 1, 0x80).colorMap(2).imageDesc(65535, 65535, 0).byte(2);
  return g.subBlocks(lzwLiterals({1}, 2)).trailer().d;
}
std::vector<unsigned char> zeroWidth()
{
  GifBytes g;
  g.screen("GIF89a", 1, 1, 0x80).colorMap(2).imageDesc(0, 5, 0).byte(2);
  return g.subBlocks(lzwLiterals({1}, 2)).trailer().d;
}
std::vector<unsigned char> codeSize12()
{
  GifBytes g;
  g.screen("GIF89a", 1, 1, 0x80).colorMap(2).imageDesc(1, 1, 0).byte(12);
  // A minimum code size of 12 is expected to be refused, whatever bytes follow.
  return g.subBlocks({0xff, 0xff, 0xff}).trailer().d;
}
std::vector<unsigned char> noData()
{
  GifBytes g;
  // The descriptor's 0x40 flag is the interlace bit. Nothing follows, neither code size nor data,
  // yet the load is expected to succeed with the truncation warning.
  g.screen("GIF89a", 4, 4, 0x80).colorMap(2).imageDesc(4, 4, 0x40);
  return g.d;
}
// Codes far beyond the next free one, and a prefix chain that loops.
std::vector<unsigned char> wildCodes()
{
  GifBytes g;
  g.screen("GIF89a", 8, 8, 0x80).colorMap(2).imageDesc(8, 8, 0).byte(2);
  std::vector<unsigned char> junk;
  // The cast wraps i * 97 + 31 to a byte, for example 128 for i = 1 and 225 for i = 2.
  for (int i = 0; i < 60; i++) junk.push_back((unsigned char)(i * 97 + 31));
  return g.subBlocks(junk).trailer().d;
}
std::vector<unsigned char> lyingSubBlock()
{
  GifBytes g;
  // The first sub-block claims 250 bytes, but only the few LZW bytes follow before the file ends.
  g.screen("GIF89a", 2, 2, 0x80).colorMap(2).imageDesc(2, 2, 0).byte(2).byte(250);
  std::vector<unsigned char> lzw = lzwLiterals({1, 1}, 2, true, false);
  g.d.insert(g.d.end(), lzw.begin(), lzw.end());
  return g.d;
}

// The first nine cases must fail with ok 0. The last three must load anyway and warn that the file
// is truncated.
const BadGif badGifs[] = {
    {"NotAGif", notGif, 0, "not a GIF file"},
    {"Empty", empty, 0, "not a GIF file"},
    {"AspectInGif87", aspect87, 0, "corrupt GIF file (screen descriptor)"},
    {"UnknownBlockFirst", unknownBlockFirst, 0, "Unknown block type (0x77) at offset 0x13"},
    {"NoImage", noImage, 0, "no image data found in GIF file"},
    {"CommentWithoutEnd", endlessComment, 0, "no image data found in GIF file"},
    {"HugeImage", hugeImage, 0, "Image is too large to load."},
    {"ZeroWidth", zeroWidth, 0, "Image size is zero or negative."},
    {"CodeSize12", codeSize12, 0, "corrupt GIF file (LZW code size)"},
    {"NoImageData", noData, 1, "This GIF file seems to be truncated.  Winging it."},
    {"WildCodes", wildCodes, 1, "This GIF file seems to be truncated.  Winging it."},
    {"LyingSubBlockLength", lyingSubBlock, 1, "This GIF file seems to be truncated.  Winging it."},
};

class GifHostile : public ::testing::TestWithParam<BadGif> {};

TEST_P(GifHostile, FailsOrWarnsCleanly)
{
  const BadGif &c = GetParam();
  TempDir td;
  SetISTR(1, "%s", "");
  Loaded pd;
  ASSERT_EQ(LoadGIF(writeTemp(td, c.make()).c_str(), &pd), c.ok);
  EXPECT_EQ(std::string(GetISTR(1)), std::string("t.gif:  ") + c.line1);
  // A failed load must leave no picture and no comment behind in pd.
  if (!c.ok) {
    EXPECT_EQ(pd.pic, nullptr);
    EXPECT_EQ(pd.comment, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GifHostile, ::testing::ValuesIn(badGifs),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GifReader, MissingFileFails)
{
  Loaded pd;
  EXPECT_EQ(LoadGIF("/nonexistent/y.gif", &pd), 0);
  EXPECT_STREQ(GetISTR(1), "y.gif:  can't open file");
  // /tmp is a directory, and opening it is expected to fail with the same message under its last
  // path component.
  EXPECT_EQ(LoadGIF("/tmp", &pd), 0);
  EXPECT_STREQ(GetISTR(1), "tmp:  can't open file");
}

}  // namespace
