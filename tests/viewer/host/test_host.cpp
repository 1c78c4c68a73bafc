// The test host itself: info lines kept and recorded as the main unit keeps
// them, the conversions real, a reader's failure text on line 1.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/conv824.h"
#include "formats/pbm.h"
#include "test-host.h"
#include "testutil.h"

using qzhost::InfoLine;

TEST(TestHost, RecordsEveryInfoLineInOrder)
{
  qzhost::ClearInfoLog();
  SetISTR(1, "%s:  %s", "a.pbm", "short");
  SetISTR(0, "%dx%d PBM.", 3, 2);
  SetISTR(NISTR, "%s", "ignored: no such line");
  SetISTR(-1, "%s", "ignored too");
  SetISTR(1, "%s", "");
  std::vector<InfoLine> want = {{1, "a.pbm:  short"}, {0, "3x2 PBM."}, {1, ""}};
  EXPECT_EQ(qzhost::InfoLog(), want);
  EXPECT_STREQ(GetISTR(0), "3x2 PBM.");
  EXPECT_STREQ(GetISTR(1), "");
  EXPECT_STREQ(GetISTR(NISTR), "");
  EXPECT_EQ(qzhost::InfoLinesOn(1), (std::vector<std::string>{"a.pbm:  short", ""}));
  qzhost::ClearInfoLog();
  EXPECT_TRUE(qzhost::InfoLog().empty());
  EXPECT_STREQ(GetISTR(0), "");
}

TEST(TestHost, CutsALongLineAsTheInfoWindowDoes)
{
  // The main unit keeps 255 characters of a line (a 256-byte buffer).
  qzhost::ClearInfoLog();
  std::string longText(400, 'x');
  SetISTR(2, "%s", longText.c_str());
  EXPECT_EQ(std::string(GetISTR(2)), std::string(255, 'x'));
  ASSERT_EQ(qzhost::InfoLog().size(), 1u);
  EXPECT_EQ(qzhost::InfoLog()[0].text.size(), 255u);
}

TEST(TestHost, ConversionsAreReal)
{
  // 8 to 24 bits through the map, worked by hand.
  const unsigned char pic8[4] = {0, 2, 1, 2};
  unsigned char r[256] = {10, 20, 30}, g[256] = {11, 21, 31}, b[256] = {12, 22, 32};
  unsigned char *p24 = Conv8to24(pic8, 2, 2, r, g, b);
  ASSERT_NE(p24, nullptr);
  const unsigned char want24[12] = {10, 11, 12, 30, 31, 32, 20, 21, 22, 30, 31, 32};
  EXPECT_EQ(std::memcmp(p24, want24, 12), 0);
  // Three colours back to 8 bits: each pixel's map entry is its colour.
  unsigned char rm[256], gm[256], bm[256];
  unsigned char *p8 = Conv24to8(p24, 2, 2, 256, rm, gm, bm);
  ASSERT_NE(p8, nullptr);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(rm[p8[i]], want24[3 * i]) << i;
    EXPECT_EQ(gm[p8[i]], want24[3 * i + 1]) << i;
    EXPECT_EQ(bm[p8[i]], want24[3 * i + 2]) << i;
  }
  EXPECT_EQ(p8[1], p8[3]);
  EXPECT_NE(p8[0], p8[1]);
  EXPECT_NE(p8[0], p8[2]);
  std::free(p8);
  std::free(p24);
}

TEST(TestHost, AReadersFailureIsOnLineOne)
{
  // A bad header: line 1 is the base name, two blanks and the reason.
  qztest::TempDir td;
  std::ofstream(td.file("g.pgm")) << "P2\n3 x 2\n255\n";
  qzhost::ClearInfoLog();
  qztest::Loaded pd;
  EXPECT_EQ(LoadPBM(td.file("g.pgm").c_str(), &pd), 0);
  EXPECT_STREQ(GetISTR(1), "g.pgm:  Garbage characters in header.");
  auto line1 = qzhost::InfoLinesOn(1);
  ASSERT_FALSE(line1.empty());
  EXPECT_EQ(line1.back(), "g.pgm:  Garbage characters in header.");
}

TEST(TestHost, NoDispatchAndNoDecompression)
{
  qzhost::ClearInfoLog();
  EXPECT_EQ(ReadFileType("/nonexistent"), RFT_UNKNOWN);
  qztest::Loaded pd;
  EXPECT_EQ(ReadPicFile("x.gif", RFT_GIF, &pd, 0), 0);
  EXPECT_STREQ(GetISTR(1), "x.gif:  no reader dispatch in the test host");
  char out[64];
  EXPECT_EQ(UncompressFile("x.gz", out, sizeof out), 0);
  EXPECT_STREQ(GetISTR(1), "x.gz:  no decompression in the test host");
}
