// X11 bitmap reader and writer: the peers' fixtures (X11 and X10 forms),
// hostile files, and files we write read back by netpbm and ImageMagick.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/xbm.h"

#include <cstring>

#include "app/mainunit.h"
#include "testutil.h"

using namespace qztest;

namespace {

// Each fixture has a sibling file with ".expected.ppm" appended, holding the netpbm decoding that
// the loaded picture must match exactly.
const char *const xbmFixtures[] = {"xbm/bits21x13.xbm", "xbm/bits21x13.im.xbm", "xbm/odd5x4.xbm",
                                   "xbm/odd13x4.xbm", "xbm/bits21x13.x10.xbm",
                                   // the array name "bits40x25_bits" holds a "0x"
                                   "xbm/bits40x25.xbm", "xbm/bits40x25.x10.xbm"};

class XbmFixtures : public ::testing::TestWithParam<const char *> {};

TEST_P(XbmFixtures, LoadsLikeNetpbm)
{
  // The message is cleared first, so the empty check below proves the loader set no message of its
  // own.
  SetISTR(1, "%s", "");
  Loaded pd;
  ASSERT_EQ(LoadXBM(fixture(GetParam()).c_str(), &pd), 1) << GetISTR(1);
  EXPECT_STREQ(GetISTR(1), "");
  EXPECT_EQ(maxDiff(expand(pd), readP6(readFile(fixture(std::string(GetParam()) + ".expected.ppm")))), 0);
  EXPECT_EQ(pd.type, PIC8);
  EXPECT_EQ(pd.saveFormat, F_XBM);
  EXPECT_EQ(pd.colType, F_BWDITHER);
  char info[128];
  // fullInfo has two spaces before the byte count, while shortInfo is "<w>x<h> X11 Bitmap." with
  // no count.
  std::snprintf(info, sizeof info, "X11 Bitmap  (%zu bytes)", readFile(fixture(GetParam())).size());
  EXPECT_STREQ(pd.fullInfo, info);
  std::snprintf(info, sizeof info, "%dx%d X11 Bitmap.", pd.w, pd.h);
  EXPECT_STREQ(pd.shortInfo, info);
}

INSTANTIATE_TEST_SUITE_P(Peers, XbmFixtures, ::testing::ValuesIn(xbmFixtures),
                         [](const auto &info) { return testName(info.param); });

// Writes text to a temporary t.xbm and loads it into pd. The directory lasts only for this call,
// so the caller inspects only what was loaded.
int loadText(const std::string &text, Loaded &pd)
{
  TempDir td;
  writeFile(td.file("t.xbm"), text);
  return LoadXBM(td.file("t.xbm").c_str(), &pd);
}

TEST(XbmEdges, TenPixelRowsUseTwoBytesAndIgnoreTheRest)
{
  Loaded pd;
  // A width of 10 takes two bytes per row, read least significant bit first. 0x01 sets pixel 0. In
  // 0xfe, bit 0 (pixel 8) is clear and bit 1 (pixel 9) is set, and bits 2 to 7 fall past the
  // width.
  ASSERT_EQ(loadText("#define a_width 10\n#define a_height 1\nstatic char a_bits[] = {0x01, 0xfe};\n", pd), 1);
  const unsigned char want[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(pd.pic, want, 10), 0);
}

TEST(XbmEdges, OneDigitValuesAndTruncation)
{
  Loaded pd;
  SetISTR(1, "%s", "");
  // "0x3" fills pixels 0 and 1 of the first row. The data then ends, so the load still succeeds,
  // with a truncation warning, and the missing row reads as zeros, as the zero-filled rest of want
  // shows.
  ASSERT_EQ(loadText("#define a_width 8\n#define a_height 2\nstatic char a_bits[] = {0x3,", pd), 1);
  EXPECT_NE(std::strstr(GetISTR(1), "The file would appear to be truncated."), nullptr);
  const unsigned char want[16] = {1, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(pd.pic, want, 16), 0);
}

// name becomes the test's name, text is the whole file, and message must occur somewhere in
// GetISTR(1).
struct Hostile {
  const char *name, *text, *message;
};
// A width of 0, 10001, -5 or too many digits for an int all draw the same "not an XBM file"
// message.
const Hostile hostile[] = {
    {"empty", "", "EOF reached in header info."},
    {"no_height", "#define a_width 8\n", "EOF reached in header info."},
    {"no_data", "#define a_width 8\n#define a_height 8\nstatic char a_bits[] = {};\n", "No bitmap data found"},
    {"zero_width", "#define a_width 0\n#define a_height 8\n{0x00}", "not an XBM file"},
    {"huge", "#define a_width 10001\n#define a_height 8\n{0x00}", "not an XBM file"},
    {"negative", "#define a_width -5\n#define a_height 8\n{0x00}", "not an XBM file"},
    {"overflow", "#define a_width 99999999999999\n#define a_height 8\n{0x00}", "not an XBM file"},
};

class XbmHostile : public ::testing::TestWithParam<Hostile> {};
TEST_P(XbmHostile, FailsCleanly)
{
  Loaded pd;
  EXPECT_EQ(loadText(GetParam().text, pd), 0);
  // Failure must leave pd.pic null.
  EXPECT_EQ(pd.pic, nullptr);
  EXPECT_NE(std::strstr(GetISTR(1), GetParam().message), nullptr) << GetISTR(1);
}
INSTANTIATE_TEST_SUITE_P(Files, XbmHostile, ::testing::ValuesIn(hostile),
                         [](const auto &info) { return std::string(info.param.name); });

// A picture of width w with a known pattern, as an 8-bit picture with map
// entries 0 and 1 set to the given colours.
std::vector<unsigned char> pattern(int w, int h)
{
  std::vector<unsigned char> p((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p[(size_t)y * w + x] = ((x * 7 + y * 3) % 5) < 2;
  return p;
}

TEST(XbmWriter, PeersReadWhatWeWrite)
{
  TempDir td;
  // Widths 1, 9 and 17 give rows of one bit, one bit past a byte, and one bit past two bytes.
  for (int w : {1, 9, 17}) {
    for (int darkFirst : {0, 1}) {
      int h = 5;
      auto pix = pattern(w, h);
      // darkFirst chooses whether index 0 or index 1 is black, so both bit senses are written.
      unsigned char map[2] = {(unsigned char)(darkFirst ? 0 : 255), (unsigned char)(darkFirst ? 255 : 0)};
      // The space in the file name must become an underscore in the #define name, as checked at
      // the end of the loop.
      std::string out = td.file("my pic " + std::to_string(w) + ".xbm");
      SavePic sp{pix.data(), PIC8, w, h, map, map, map, 2, F_BWDITHER, nullptr};
      ASSERT_EQ(WritePicFile(out.c_str(), FindSaveFormat("xbm"), sp), 0);
      // Expected: the darker colour is black.
      std::vector<unsigned char> want;
      // Each pixel becomes its map grey repeated three times, the way the peers' P6 output lays it
      // out.
      for (unsigned char v : pix) want.insert(want.end(), 3, map[v]);
      // The peers are netpbm (xbmtopbm widened to PPM by ppmtoppm) and ImageMagick's convert. Each
      // is a format string taking the file path.
      for (const char *peer : {"xbmtopbm '%s' | ppmtoppm", "convert 'xbm:%s' -depth 8 ppm:-"}) {
        char cmdline[512];
        std::snprintf(cmdline, sizeof cmdline, peer, out.c_str());
        std::string data = run(cmdline);
        RGB got = readP6(std::vector<unsigned char>(data.begin(), data.end()));
        EXPECT_EQ(got.w, w);
        EXPECT_EQ(got.px, want) << peer << " w=" << w << " darkFirst=" << darkFirst;
      }
      std::string text(reinterpret_cast<const char *>(readFile(out).data()), readFile(out).size());
      EXPECT_NE(text.find("#define my_pic_" + std::to_string(w) + "_width"), std::string::npos) << text;
    }
  }
}

TEST(XbmWriter, LineBreaksAndLayout)
{
  TempDir td;
  std::vector<unsigned char> pix(16 * 15, 0);
  unsigned char map[2] = {255, 0};
  FILE *fp = std::fopen(td.file("a.xbm").c_str(), "w");
  // The name "dir/a.b.xbm" yields the identifier "a": the directory and everything from the first
  // dot are dropped. With map[0] white, every pixel writes as 0x00.
  ASSERT_EQ(WriteXBM(fp, pix.data(), 16, 15, map, map, map, "dir/a.b.xbm"), 0);
  std::fclose(fp);
  auto d = readFile(td.file("a.xbm"));
  std::string text(d.begin(), d.end());
  // 30 bytes: 14 on the first line (col 1 + 14*5 = 71, the 15th reaches 76).
  std::string want = "#define a_width 16\n#define a_height 15\nstatic char a_bits[] = {\n ";
  // 16 pixels need 2 bytes per row, times 15 rows, for 30 bytes. Only the last byte has no comma
  // before the closing "};".
  for (int i = 0; i < 30; i++) {
    want += i == 29 ? "0x00" : "0x00,";
    if (i == 14) want += "\n ";
  }
  want += "};\n";
  EXPECT_EQ(text, want);
}

}  // namespace
