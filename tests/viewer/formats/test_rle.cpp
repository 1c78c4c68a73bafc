// Utah RLE reader: the netpbm fixtures, hand-made files for backgrounds,
// colour maps and the four result kinds, runs past the row and the picture,
// and hostile headers.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/rle.h"

#include <cstring>

#include "testutil.h"

using namespace qztest;

namespace {

// One row per netpbm fixture: its path under the fixture tree, the picture type the reader must
// report, and the kind text that fullInfo must start with.
struct RleFixture {
  const char *file;
  int type;
  const char *kind;
};
const RleFixture rleFixtures[] = {
    {"rle/grad50x37.rle", PIC24, "TrueColor RLE."},
    {"rle/grey19x11.rle", PIC8, "Greyscale RLE."},
    {"rle/odd5x3.rle", PIC24, "TrueColor RLE."},
};

class RleFixtures : public ::testing::TestWithParam<RleFixture> {};

TEST_P(RleFixtures, LoadsLikeNetpbm)
{
  const RleFixture &fx = GetParam();
  // Clears status string 1, so that the check after the load shows that reading the fixture wrote
  // no warning.
  SetISTR(1, "%s", "");
  Loaded pd;
  ASSERT_EQ(LoadRLE(fixture(fx.file).c_str(), &pd), 1) << GetISTR(1);
  EXPECT_STREQ(GetISTR(1), "");
  // The decoded picture, expanded to RGB, must match the fixture's .expected.ppm with no
  // difference in any byte.
  EXPECT_EQ(maxDiff(expand(pd), readP6(readFile(fixture(std::string(fx.file) + ".expected.ppm")))), 0);
  EXPECT_EQ(pd.type, fx.type);
  EXPECT_EQ(pd.saveFormat, F_NONE);
  char info[128];
  // fullInfo is the kind text, two spaces, then the fixture's size in bytes in brackets.
  std::snprintf(info, sizeof info, "%s  (%zu bytes)", fx.kind, readFile(fixture(fx.file)).size());
  EXPECT_STREQ(pd.fullInfo, info);
  std::snprintf(info, sizeof info, "%dx%d RLE.", pd.w, pd.h);
  EXPECT_STREQ(pd.shortInfo, info);
  ASSERT_NE(pd.comment, nullptr);
  // 17 is the length of "HISTORY=pnmtorle ", so this checks only that the comment starts with that
  // prefix.
  EXPECT_EQ(std::strncmp(pd.comment, "HISTORY=pnmtorle ", 17), 0) << pd.comment;
}

INSTANTIATE_TEST_SUITE_P(Netpbm, RleFixtures, ::testing::ValuesIn(rleFixtures),
                         [](const auto &info) { return testName(info.param.file); });

// Little-endian 16-bit value, low byte first: 300 becomes {44, 1}.
std::string le16(unsigned v) { return {(char)(v & 255), (char)(v >> 8)}; }
// The 15-byte header: the magic bytes 0x52 0xcc, the x and y position (both 0), the width and
// height as le16, then the flags, channel count, bits per pixel, colour-map channel count and
// colour-map length exponent. The map holds 2^cmaplen entries.
std::string header(int w, int h, int flags, int nchan, int ncmap, int cmaplen, int bits = 8)
{
  return std::string{0x52, (char)0xcc} + le16(0) + le16(0) + le16((unsigned)w) + le16((unsigned)h) +
         std::string{(char)flags, (char)nchan, (char)bits, (char)ncmap, (char)cmaplen};
}
// Operations.
std::string setColor(int c) { return {2, (char)c}; }
// The short forms of the operations take a one-byte operand: opcode 1 skips lines, 2 selects a
// channel, 3 skips pixels.
std::string skipLines(int n) { return {1, (char)n}; }
std::string skipPixels(int n) { return {3, (char)n}; }
std::string bytes(const std::string &b)
{
  // Opcode 5 stores the byte count minus one. The data is padded with a zero byte to an even
  // length, so {1, 2} takes 4 bytes and {77} takes 4.
  std::string s{5, (char)(b.size() - 1)};
  s += b;
  if (b.size() & 1) s += '\0';
  return s;
}
// Opcode 6 stores the count minus one and then the value in a 16-bit word, hence the trailing
// zero.
std::string runOf(int n, int v) { return {6, (char)(n - 1), (char)v, 0}; }
// 0x46 is opcode 6 with the 0x40 long-form bit set. A padding byte follows, then the count minus
// one as le16.
std::string runLong(int n, int v) { return std::string{0x46, 0} + le16((unsigned)(n - 1)) + std::string{(char)v, 0}; }
const std::string END{7, 0};

TEST(RleKinds, BackgroundClearFirstAndPseudoColourMap)
{
  // One channel with background 9 (padded to even), a 3-channel map of 4
  // entries, values written from the bottom row.
  std::string map;
  // Each entry is 16 bits with the colour in the high byte. Entry i of channel c is i*60+c, so
  // entry 3 gives red 180 and green 181.
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < 4; i++) map += le16((unsigned)((i * 60 + c) << 8));
  // Rows are written from the bottom. The bytes {1, 2} fill the bottom row's first two pixels and
  // leave 9 in the third. skipLines moves up one row, and the run puts 3 at x=2. The top-down
  // result is therefore {9,9,3} then {1,2,9}.
  std::string f = header(3, 2, 1, 1, 3, 2) + std::string{9} + map + setColor(0) + bytes(std::string{1, 2}) +
                  skipLines(1) + skipPixels(2) + runOf(1, 3) + END;
  Loaded pd;
  ASSERT_EQ(loadBytes(LoadRLE, f, pd), 1) << GetISTR(1);
  EXPECT_NE(std::strstr(pd.fullInfo, "PseudoColor RLE."), nullptr);
  const unsigned char want[6] = {9, 9, 3, 1, 2, 9};
  EXPECT_EQ(std::memcmp(pd.pic, want, 6), 0);
  EXPECT_EQ(pd.r[3], 180);
  EXPECT_EQ(pd.g[3], 181);
  EXPECT_EQ(pd.colType, F_FULLCOLOR);
}

TEST(RleKinds, OneChannelThroughAGreyMapAndThreeChannelsThroughOneMap)
{
  std::string map;
  // An inverting ramp: entry i holds 255-i.
  for (int i = 0; i < 256; i++) map += le16((unsigned)((255 - i) << 8));
  Loaded grey;
  // One channel with a one-channel map counts as greyscale. The second pixel, 10, comes out as
  // 255-10 = 245.
  ASSERT_EQ(loadBytes(LoadRLE, header(2, 1, 2, 1, 1, 8) + std::string{0} + map + setColor(0) + bytes(std::string{0, 10}) + END, grey), 1);
  EXPECT_NE(std::strstr(grey.fullInfo, "Greyscale RLE."), nullptr);
  EXPECT_EQ(grey.colType, F_GREYSCALE);
  EXPECT_EQ(grey.r[grey.pic[1]], 245);
  Loaded rgb;
  // All three channels pass through the single map: 0, 10 and 20 become 255, 245 and 235. runLong
  // covers the long form on blue.
  std::string ops = setColor(0) + runOf(2, 0) + setColor(1) + runOf(2, 10) + setColor(2) + runLong(2, 20) + END;
  ASSERT_EQ(loadBytes(LoadRLE, header(2, 1, 2, 3, 1, 8) + std::string{0} + map + ops, rgb), 1);
  const unsigned char want[6] = {255, 245, 235, 255, 245, 235};
  EXPECT_EQ(std::memcmp(rgb.pic, want, 6), 0);
}

TEST(RleKinds, NoBackgroundFlagSkipsOneFillerByteBeforeTheComment)
{
  // Flags 2|8 mean no background plus a comment. The 15-byte header is followed by one filler
  // byte, then the le16 length 5, then the comment with its embedded NUL, then one pad byte
  // because 5 is odd.
  std::string f = header(1, 1, 2 | 8, 1, 0, 0) + std::string{0} + le16(5) + std::string("a\0bcd", 5) + std::string{0} +
                  setColor(0) + bytes(std::string{77}) + END;
  Loaded pd;
  ASSERT_EQ(loadBytes(LoadRLE, f, pd), 1) << GetISTR(1);
  EXPECT_STREQ(pd.comment, "a\nbcd");
  EXPECT_EQ(pd.pic[0], 77);
}

TEST(RleRuns, PastTheRowAndThePictureAreDropped)
{
  // 4x2, with no background, so pixels start at 0. The long run fills the bottom row with 5 and
  // drops the other 996 pixels. The skip and the 9 bytes fall past the row. On the top row only
  // the first 7 lands, at x=3. The 40-line skip leaves the picture, and channel 3 does not exist,
  // so the later runs are dropped.
  std::string f = header(4, 2, 2, 1, 0, 0) + std::string{0} + setColor(0) + runLong(1000, 5) + skipPixels(200) +
                  bytes(std::string(9, 6)) + skipLines(1) + skipPixels(3) + bytes(std::string{7, 7, 7}) +
                  skipLines(40) + runOf(100, 8) + setColor(3) + runOf(4, 9) + END;
  Loaded pd;
  SetISTR(1, "%s", "");
  ASSERT_EQ(loadBytes(LoadRLE, f, pd), 1) << GetISTR(1);
  EXPECT_STREQ(GetISTR(1), "");
  const unsigned char want[8] = {0, 0, 0, 7, 5, 5, 5, 5};
  EXPECT_EQ(std::memcmp(pd.pic, want, 8), 0);
}

TEST(RleRuns, MissingEndIsAWarning)
{
  Loaded pd;
  SetISTR(1, "%s", "");
  // A byte-data operation that claims 10 bytes but carries only one, with no END after it. The
  // load still succeeds.
  ASSERT_EQ(loadBytes(LoadRLE, header(2, 1, 2, 1, 0, 0) + std::string{0} + setColor(0) + std::string{5, 9, 1}, pd), 1);
  EXPECT_NE(std::strstr(GetISTR(1), "RLE file appears to be truncated."), nullptr);
}

TEST(RleHostile, FailsCleanly)
{
  struct Case {
    const char *name;
    std::string bytes;
    const char *message;
  };
  // Each case must return 0, leave pic and comment null, and put its message in status string 1.
  // map_beyond_file asks for 2^16 entries, comment_beyond_file claims 60000 bytes, and
  // size_overflow is 65535x65535 with three channels.
  const Case cases[] = {
      {"empty", "", "unrecognized magic number"},
      {"bad_magic", "RX", "unrecognized magic number"},
      {"short_header", header(2, 2, 2, 1, 0, 0).substr(0, 10), "EOF reached in RLE header."},
      {"zero_width", header(0, 2, 2, 1, 0, 0) + std::string(9, 0), "Bogus size in RLE header."},
      {"bits_16", header(2, 2, 2, 1, 0, 0, 16) + std::string(9, 0), "Only 8-bit pixels supported"},
      {"two_channels", header(2, 2, 2, 2, 0, 0) + std::string(9, 0), "Unsupt. # of channels"},
      {"map_channels", header(2, 2, 2, 3, 2, 0) + std::string(9, 0), "Invalid # of colormap channels"},
      {"map_exponent", header(2, 2, 2, 1, 1, 17) + std::string(9, 0), "Bogus colormap length"},
      {"map_beyond_file", header(2, 2, 2, 1, 1, 16) + std::string(9, 0), "EOF reached in RLE header."},
      {"comment_beyond_file", header(2, 2, 10, 1, 0, 0) + std::string{0} + le16(60000) + "abc", "EOF reached in RLE header."},
      {"size_overflow", header(65535, 65535, 2, 3, 0, 0) + std::string(9, 0) + END, "Image is too large"},
  };
  for (const Case &c : cases) {
    Loaded pd;
    EXPECT_EQ(loadBytes(LoadRLE, c.bytes, pd), 0) << c.name;
    EXPECT_EQ(pd.pic, nullptr);
    EXPECT_EQ(pd.comment, nullptr);
    EXPECT_NE(std::strstr(GetISTR(1), c.message), nullptr) << c.name << ": " << GetISTR(1);
  }
}

}  // namespace
