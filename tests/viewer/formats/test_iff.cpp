// IFF ILBM reader: the netpbm fixtures (plain, ByteRun1, 24 planes, HAM6,
// a fine colour map), hand-made files for the modes netpbm does not write
// (EHB, HAM8), ByteRun1 edge cases, and hostile files.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/iff.h"

#include <cstring>

#include "testutil.h"

using namespace qztest;

namespace {

struct IffFixture {
  const char *file;
  int tolerance, type;
  const char *mode;
};
// HAM6: the reader sets a modified channel to (4 bits) * 17; ilbmtoppm keeps
// the previous low bits, so the two differ within one 4-bit step.
const IffFixture iffFixtures[] = {
    {"ilbm/c16_24x14.byterun1.iff", 0, PIC8, "IFF ILBM"},
    {"ilbm/c16_24x14.uncompressed.iff", 0, PIC8, "IFF ILBM"},
    {"ilbm/c4_12x10.iff", 0, PIC8, "IFF ILBM"},
    {"ilbm/grad50x37.24bit.iff", 0, PIC24, "24BIT ILBM"},
    {"ilbm/grad50x37.ham6.iff", 15, PIC24, "HAM ILBM"},
    {"ilbm/pal100_30x20.8planes.iff", 0, PIC8, "IFF ILBM"},
};

class IffFixtures : public ::testing::TestWithParam<IffFixture> {};

TEST_P(IffFixtures, LoadsLikeNetpbm)
{
  const IffFixture &fx = GetParam();
  SetISTR(1, "%s", "");
  Loaded pd;
  ASSERT_EQ(LoadIFF(fixture(fx.file).c_str(), &pd), 1) << GetISTR(1);
  EXPECT_STREQ(GetISTR(1), "");
  // maxDiff gives a negative value when the two pictures differ in size, which the first check
  // below catches; otherwise it is compared with the fixture's tolerance.
  int diff = maxDiff(expand(pd), readP6(readFile(fixture(std::string(fx.file) + ".expected.ppm"))));
  EXPECT_GE(diff, 0);
  EXPECT_LE(diff, fx.tolerance);
  EXPECT_EQ(pd.type, fx.type);
  // Every fixture loads with no save format and a full-colour type, whether the picture comes out
  // 8-bit or 24-bit.
  EXPECT_EQ(pd.saveFormat, F_NONE);
  EXPECT_EQ(pd.colType, F_FULLCOLOR);
  char info[128];
  std::snprintf(info, sizeof info, "%s (%zu bytes)", fx.mode, readFile(fixture(fx.file)).size());
  EXPECT_STREQ(pd.fullInfo, info);
  std::snprintf(info, sizeof info, "%dx%d ILBM.", pd.w, pd.h);
  EXPECT_STREQ(pd.shortInfo, info);
}

INSTANTIATE_TEST_SUITE_P(Netpbm, IffFixtures, ::testing::ValuesIn(iffFixtures),
                         [](const auto &info) { return testName(info.param.file); });

// A chunk is a 4-byte id, a big-endian 32-bit length and the data. The length counts only the
// data, and a zero pad byte follows odd-sized data so the next chunk starts on an even offset. For
// "abc" this gives 12 bytes with a length field of 3.
std::string chunk(const char *id, const std::string &data)
{
  std::string c = std::string(id, 4) + be32((uint32_t)data.size()) + data;
  if (data.size() & 1) c += '\0';
  return c;
}
// Only width (bytes 0-1), height (2-3), plane count (8), masking (9) and compression (10) are set;
// the rest of the 20-byte header stays zero. Width 300 is written as the bytes 1 and 44.
std::string bmhd(int w, int h, int planes, int compression, int masking = 0)
{
  std::string b(20, '\0');
  b[0] = (char)(w >> 8), b[1] = (char)w, b[2] = (char)(h >> 8), b[3] = (char)h;
  b[8] = (char)planes, b[9] = (char)masking, b[10] = (char)compression;
  return chunk("BMHD", b);
}
// The FORM length covers the 4-byte ILBM type plus every chunk, hence chunks.size() + 4.
std::string form(const std::string &chunks) { return "FORM" + be32((uint32_t)(chunks.size() + 4)) + "ILBM" + chunks; }

// One row of 8 pixels (one 16-bit plane word each) holding values v.
std::string planeRow(const std::vector<int> &v, int planes)
{
  std::string row;
  // Plane k carries bit k of each value, and pixel x lands at bit 0x80 >> x, so pixel 0 is the top
  // bit: for {1, 33, 0, 0, ...} plane 0 is 0xC0 and plane 5 is 0x40.
  for (int k = 0; k < planes; k++) {
    unsigned char byte = 0;
    for (int x = 0; x < 8; x++)
      if (v[(size_t)x] >> k & 1) byte |= (unsigned char)(0x80 >> x);
    row += (char)byte;
    // A zero byte pads each plane row to a 16-bit word, because ILBM rows are whole words and 8
    // pixels fill only one byte.
    row += '\0';
  }
  return row;
}

TEST(IffModes, ExtraHalfBrightHalvesTheFirst32Entries)
{
  std::string cmap;
  // Only 32 entries are given. With the CAMG value this test expects to read as EHB, entries 32 to
  // 63 are halves of entries 0 to 31, so entry 33 is half of entry 1 (8, 100, 201).
  for (int i = 0; i < 32; i++) cmap += std::string{(char)(i * 8), (char)100, (char)201};
  std::string f = form(bmhd(8, 1, 6, 0) + chunk("CAMG", be32(0x80)) + chunk("CMAP", cmap) +
                       chunk("BODY", planeRow({1, 33, 0, 63, 0, 0, 0, 0}, 6)));
  Loaded pd;
  ASSERT_EQ(loadBytes(LoadIFF, f, pd), 1) << GetISTR(1);
  EXPECT_NE(std::strstr(pd.fullInfo, "EHB ILBM"), nullptr);
  EXPECT_EQ(pd.pic[1], 33);
  EXPECT_EQ(pd.r[33], 4);  // 8 / 2: the map is finer than 4-bit steps, so kept
  EXPECT_EQ(pd.g[33], 50);
  // Entry 63 halves entry 31's blue, 201, to 100, dropping the odd bit.
  EXPECT_EQ(pd.b[63], 100);
}

TEST(IffModes, HoldAndModifyEightPlanes)
{
  std::string cmap(64 * 3, '\0');
  cmap[3] = (char)0x40, cmap[4] = (char)0x41, cmap[5] = (char)0x42;  // entry 1
  // entry 1, then blue := 63<<2 | old low bits, red := 1<<2 | ..., green := 2<<2 | ...
  std::string f = form(bmhd(8, 1, 8, 0) + chunk("CAMG", be32(0x800)) + chunk("CMAP", cmap) +
                       chunk("BODY", planeRow({1, 0x40 | 63, 0x80 | 1, 0xC0 | 2, 0, 0, 0, 0}, 8)));
  Loaded pd;
  ASSERT_EQ(loadBytes(LoadIFF, f, pd), 1) << GetISTR(1);
  EXPECT_NE(std::strstr(pd.fullInfo, "HAM8 ILBM"), nullptr);
  // The type is asserted first because memcmp reads 12 bytes, more than an 8-pixel PIC8 picture
  // holds.
  ASSERT_EQ(pd.type, PIC24);
  // Traced: entry 1 gives 40 41 42; blue becomes 63<<2 | (0x42 & 3) = 0xfe; red becomes 1<<2 |
  // (0x40 & 3) = 0x04; green becomes 2<<2 | (0x41 & 3) = 0x09. Only the first four pixels are
  // compared.
  const unsigned char want[12] = {0x40, 0x41, 0x42, 0x40, 0x41, 0xfe, 0x04, 0x41, 0xfe, 0x04, 0x09, 0xfe};
  EXPECT_EQ(std::memcmp(pd.pic, want, 12), 0);
}

TEST(IffModes, SixPlanesWithoutFlagsAreSixtyFourColoursAndOldMapsAreStretched)
{
  std::string cmap;
  // Every entry has a zero low nibble, and the map comes back stretched: entry 5's red 0x50
  // becomes 5 * 17 = 0x55, and green 0xf0 becomes 0xff.
  for (int i = 0; i < 64; i++) cmap += std::string{(char)((i & 15) * 16), (char)0xf0, 0};
  // There is no CAMG chunk, so six planes are plain indices: pixel 1 keeps the value 63 and is not
  // treated as EHB or HAM.
  std::string f = form(bmhd(8, 1, 6, 0) + chunk("CMAP", cmap) + chunk("BODY", planeRow({5, 63, 0, 0, 0, 0, 0, 0}, 6)));
  Loaded pd;
  ASSERT_EQ(loadBytes(LoadIFF, f, pd), 1) << GetISTR(1);
  EXPECT_NE(std::strstr(pd.fullInfo, "IFF ILBM"), nullptr);
  EXPECT_EQ(pd.pic[1], 63);
  EXPECT_EQ(pd.r[5], 0x55);
  EXPECT_EQ(pd.g[5], 0xff);
}

TEST(IffByteRun1, ControlByte128IsSkippedAndRunsStopAtTheRow)
{
  // 1 plane, 16 pixels a row (2 bytes), 2 rows = 4 bytes; a run of 100 and
  // a literal past the output are cut at the picture.
  std::string body = std::string{(char)128, (char)0xff, (char)0x80, (char)(257 - 100), (char)0x0f, 5, 1, 2, 3, 4, 5, 6};
  // After the skipped 128, the byte 257 - 100 reads as -99 and repeats the next byte, 0x0f, 100
  // times, cut at the end of the picture. The literal of 6 that follows has nowhere to go.
  std::string f = form(bmhd(16, 2, 1, 1) + chunk("CMAP", std::string{0, 0, 0, (char)255, (char)255, (char)255}) +
                       chunk("BODY", body));
  Loaded pd;
  ASSERT_EQ(loadBytes(LoadIFF, f, pd), 1) << GetISTR(1);
  // First row: 0xff 0x80, second row 0x0f 0x0f.
  EXPECT_EQ(pd.pic[0], 1);
  EXPECT_EQ(pd.pic[8], 1);
  EXPECT_EQ(pd.pic[9], 0);
  // 0x0f is 00001111, so in row 2 pixel 16 (its top bit) is 0 and pixel 20 is 1.
  EXPECT_EQ(pd.pic[16], 0);
  EXPECT_EQ(pd.pic[16 + 4], 1);
}

TEST(IffMasking, MaskPlaneIsSkipped)
{
  std::string body = planeRow({1, 0, 1, 0, 0, 0, 0, 1}, 1) + std::string{(char)0xff, 0};
  // Masking 1 puts a mask row after each row's bit planes. Here it is 0xff 0x00, and none of it
  // may reach the pixels. No CMAP is given.
  std::string f = form(bmhd(8, 1, 1, 0, 1) + chunk("BODY", body));
  Loaded pd;
  ASSERT_EQ(loadBytes(LoadIFF, f, pd), 1) << GetISTR(1);
  const unsigned char want[8] = {1, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(pd.pic, want, 8), 0);
}

struct Hostile {
  const char *name;
  std::string bytes;
  const char *message;
};

TEST(IffHostile, FailsCleanly)
{
  std::string body = chunk("BODY", std::string(4, '\0'));
  std::string bigCmap = chunk("CMAP", std::string(3 * 300, 'x'));
  // The CMAP header claims 1000 bytes but only 3 follow, and form() counts just the bytes that are
  // present.
  std::string cut = form(bmhd(8, 1, 1, 0) + "CMAP" + be32(1000) + "abc");
  const Hostile cases[] = {
      {"empty", "", "not an IFF file"},
      {"not_form", "LIST" + be32(4) + "ILBM", "not an IFF file"},
      {"not_ilbm", "FORM" + be32(4) + "PBM ", "not an ILBM file"},
      {"no_body", form(bmhd(8, 1, 1, 0)), "no BODY chunk in file"},
      {"body_first", form(body + bmhd(8, 1, 1, 0)), "BODY chunk before the BMHD chunk"},
      {"short_bmhd", form(chunk("BMHD", "abc") + body), "BMHD chunk is too short"},
      {"chunk_past_end", cut, "chunk runs past the end of the file"},
      {"nine_planes", form(bmhd(8, 1, 9, 0) + body), "unsupported number of bit planes"},
      {"zero_planes", form(bmhd(8, 1, 0, 0) + body), "unsupported number of bit planes"},
      {"zero_size", form(bmhd(0, 1, 1, 0) + body), "Image size is zero or negative."},
      {"compression_2", form(bmhd(8, 1, 1, 2) + body), "unknown compression method"},
      {"size_overflow", form(bmhd(65535, 65535, 24, 1) + body), "Image is too large to load."},
  };
  for (const Hostile &hc : cases) {
    Loaded pd;
    EXPECT_EQ(loadBytes(LoadIFF, hc.bytes, pd), 0) << hc.name;
    EXPECT_EQ(pd.pic, nullptr);
    EXPECT_NE(std::strstr(GetISTR(1), hc.message), nullptr) << hc.name << ": " << GetISTR(1);
  }
  // A map of 300 entries keeps 256; a body cut short is shown with a warning.
  Loaded pd;
  SetISTR(1, "%s", "");
  // The BODY claims 100 bytes but holds 3, and it is appended after form(), outside the FORM's
  // stated length. With 16 pixels and 8 planes a row needs 16 bytes, so 0xff 0xff fills plane 0 of
  // row 0 and the third byte sets plane 1 for its first 8 pixels.
  std::string shortBody = "BODY" + be32(100) + std::string(3, '\xff');
  ASSERT_EQ(loadBytes(LoadIFF, form(bmhd(16, 4, 8, 0) + bigCmap) + shortBody, pd), 1);
  EXPECT_NE(std::strstr(GetISTR(1), "appears to be truncated"), nullptr);
  // Pixel 0 has bits 0 and 1 set, giving 3; row 1 got no data and stays 0.
  EXPECT_EQ(pd.pic[0], 3);
  EXPECT_EQ(pd.pic[16], 0);
}

}  // namespace
