// FITS reader and writer: the peers' fixtures, hand-made files for the
// sample types and the mends (NaN, the full 32-bit range, short data), the
// page files of a cube, hostile headers, and files we write read back by
// netpbm and ImageMagick.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/fits.h"
#include "formats/pages.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "app/mainunit.h"
#include "testutil.h"

using namespace qztest;

namespace {

// netpbm's fitstopnm shows the first stored row at the top; FITS rows (and
// ImageMagick, and this reader) go bottom-up. The expected pictures are
// therefore compared upside down.
RGB flipped(RGB p)
{
  // Swaps row y with row h-1-y over the top half; the middle row of an odd height stays put.
  size_t row = (size_t)p.w * 3;
  for (int y = 0; y < p.h / 2; y++)
    std::swap_ranges(p.px.begin() + (long)(y * row), p.px.begin() + (long)((y + 1) * row),
                     p.px.begin() + (long)((p.h - 1 - y) * row));
  return p;
}

// A peer's FITS file: the largest level difference allowed against its expected picture, the
// BITPIX the info line must name, and the expected comment, or null to skip that check.
struct FitsFixture {
  const char *file;
  int tolerance, bitpix;
  const char *comment;
};
const FitsFixture fitsFixtures[] = {
    {"fits/grey19x11.bitpix8.fits", 0, 8, "Created by pnmtofits.\n"},
    {"fits/grad50x37.bitpix8-3planes.fits", 0, 8, "Created by pnmtofits.\n"},
    // netpbm scales by DATAMAX (1023); the reader by the values' own range
    // (0..1011) and truncates: at most 3 levels apart.
    {"fits/ramp10bit16x4.bitpix16.fits", 3, 16, "Created by pnmtofits.\n"},
    {"fits/grey19x11.im-bitpix16.fits", 0, 16, nullptr},
};

class FitsFixtures : public ::testing::TestWithParam<FitsFixture> {};

TEST_P(FitsFixtures, LoadsLikeThePeersBottomUp)
{
  const FitsFixture &fx = GetParam();
  SetISTR(1, "%s", "");
  TempDir td;
  // Any temporary file goes to a folder removed with td; tmpdir is set back to "/tmp" at the end.
  tmpdir = td.path.c_str();
  Loaded pd;
  // The last argument 1 asks for a quick load, which makes no page files.
  ASSERT_EQ(LoadFITS(fixture(fx.file).c_str(), &pd, 1), 1) << GetISTR(1);
  // Each fixture's expected PPM is turned upside down to match the reader's bottom-up rows.
  RGB want = flipped(readP6(readFile(fixture(std::string(fx.file) + ".expected.ppm"))));
  int diff = maxDiff(expand(pd), want);
  EXPECT_GE(diff, 0);
  EXPECT_LE(diff, fx.tolerance);
  EXPECT_EQ(pd.type, PIC8);
  EXPECT_EQ(pd.saveFormat, F_FITS);
  EXPECT_EQ(pd.colType, F_GREYSCALE);
  char info[128];
  std::snprintf(info, sizeof info, "FITS, bitpix: %d", fx.bitpix);
  EXPECT_STREQ(pd.fullInfo, info);
  std::snprintf(info, sizeof info, "%dx%d FITS.", pd.w, pd.h);
  EXPECT_STREQ(pd.shortInfo, info);
  if (fx.comment) {
    EXPECT_STREQ(pd.comment, fx.comment);
  }
  EXPECT_EQ(pd.pageCount, 0);  // a quick load makes no pages
  tmpdir = "/tmp";
}

INSTANTIATE_TEST_SUITE_P(Peers, FitsFixtures, ::testing::ValuesIn(fitsFixtures),
                         [](const auto &info) { return testName(info.param.file); });

TEST(FitsCube, ThreePlanesGiveThreePrivatePageFiles)
{
  TempDir td;
  tmpdir = td.path.c_str();
  Loaded pd;
  const char *f = "fits/grad50x37.bitpix8-3planes.fits";
  // The last argument 0 is a full load: each plane of the cube goes to its own page file.
  ASSERT_EQ(LoadFITS(fixture(f).c_str(), &pd, 0), 1) << GetISTR(1);
  EXPECT_EQ(pd.pageCount, 3);
  // Only the three page files are left in the folder.
  EXPECT_EQ(tempFiles(td.path).size(), 3u);  // the reserved base name is gone
  for (int p = 1; p <= 3; p++) {
    std::string page = pd.pageBase + std::to_string(p);
    struct stat st;
    ASSERT_EQ(stat(page.c_str(), &st), 0) << page;
    // Owner read and write only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Loaded pl;
    ASSERT_EQ(LoadFITS(page.c_str(), &pl, 0), 1);
    // Each page holds its plane as netpbm reads it.
    std::string want = run("fitstopnm -image=" + std::to_string(p) + " '" + fixture(f) + "' | pamdepth 255 | ppmtoppm");
    EXPECT_EQ(maxDiff(expand(pl), flipped(readP6(std::vector<unsigned char>(want.begin(), want.end())))), 0);
  }
  // Removing the pages must leave the folder empty.
  KillPageFiles(pd.pageBase, pd.pageCount);
  EXPECT_TRUE(listDir(td.path).empty());
  tmpdir = "/tmp";
}

TEST(FitsCube, UnwritableTemporaryFolderFailsAndLeavesNothing)
{
  Loaded pd;
  // No page file can be made here, so the whole load must fail, keeping no picture and no pages.
  tmpdir = "/nonexistent-qz-folder";
  EXPECT_EQ(LoadFITS(fixture("fits/grad50x37.bitpix8-3planes.fits").c_str(), &pd, 0), 0);
  EXPECT_STREQ(GetISTR(1), "Unable to build temporary filename");
  EXPECT_EQ(pd.pic, nullptr);
  EXPECT_EQ(pd.pageCount, 0);
  tmpdir = "/tmp";
}

// A FITS file: header cards, then data, padded to blocks unless pad is false.
std::string card(const std::string &text) { return (text + std::string(80, ' ')).substr(0, 80); }
// The key fills 8 columns, then "= " and the value right-aligned in 20, so it ends in column 30:
// "BITPIX  =                    8".
std::string intCard(const char *key, long v)
{
  char c[81];
  std::snprintf(c, sizeof c, "%-8s= %20ld", key, v);
  return card(c);
}
std::string fitsFile(int bitpix, std::vector<long> axes, const std::string &data, bool pad = true,
                     const std::string &extra = "")
{
  std::string h = card("SIMPLE  =                    T") + intCard("BITPIX", bitpix) + intCard("NAXIS", (long)axes.size());
  for (size_t i = 0; i < axes.size(); i++) h += intCard(("NAXIS" + std::to_string(i + 1)).c_str(), axes[i]);
  h += extra + card("END");
  // Headers come in 2880-byte blocks of 36 cards: 6 cards (480 bytes) pad to 2880 with spaces.
  h.resize((h.size() + 2879) / 2880 * 2880, ' ');
  std::string d = data;
  // Data is padded with zeros; pad false leaves it short for the truncation cases.
  if (pad) d.resize((d.size() + 2879) / 2880 * 2880, '\0');
  return h + d;
}
// High half first, as FITS stores all samples big-endian.
std::string be64(uint64_t v) { return be32((uint32_t)(v >> 32)) + be32((uint32_t)v); }
// The float's bit pattern, big-endian, as a BITPIX -32 sample.
std::string f32(float f)
{
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return be32(u);
}
std::string f64(double f)
{
  uint64_t u;
  std::memcpy(&u, &f, 8);
  return be64(u);
}

TEST(FitsSamples, FloatWithNaNAndInfinity)
{
  // Stored bottom row first: 0, NaN / 10, inf / -10, 5 -> min -10, max 10.
  std::string data = f32(0) + f32(NAN) + f32(10) + f32(INFINITY) + f32(-10) + f32(5);
  Loaded pd;
  ASSERT_EQ(loadBytes(LoadFITS, fitsFile(-32, {2, 3}, data), pd, 1), 1) << GetISTR(1);
  // With -10..10 mapped to 0..255: -10 gives 0, 5 gives 15*255/20 = 191, 10 gives 255, 0 gives
  // 127; NaN and infinity load as 0.
  const unsigned char want[6] = {0, 191, 255, 0, 127, 0};  // top row first
  EXPECT_EQ(std::memcmp(pd.pic, want, 6), 0);
  Loaded pd64;
  // The 64-bit samples, with minus infinity this time, give the same picture.
  ASSERT_EQ(loadBytes(LoadFITS, fitsFile(-64, {2, 3}, f64(0) + f64(NAN) + f64(10) + f64(-INFINITY) + f64(-10) + f64(5)), pd64, 1), 1);
  EXPECT_EQ(std::memcmp(pd64.pic, want, 6), 0);
}

TEST(FitsSamples, ThirtyTwoBitsOverTheFullRange)
{
  // INT32 minimum, 0, maximum and -2^30: a range of 2^32-1, past any 32-bit int; 0 sits 2^31 above
  // the minimum, 127.5 truncated to 127, and -2^30 gives 63.75, 63.
  std::string data = be32(0x80000000u) + be32(0) + be32(0x7fffffffu) + be32(0xc0000000u);
  Loaded pd;
  ASSERT_EQ(loadBytes(LoadFITS, fitsFile(32, {4, 1}, data), pd, 1), 1) << GetISTR(1);
  const unsigned char want[4] = {0, 127, 255, 63};
  EXPECT_EQ(std::memcmp(pd.pic, want, 4), 0);
}

TEST(FitsSamples, SixteenBitsAllEqualLoadAsZero)
{
  Loaded pd;
  // Every sample is 0x1212, so minimum equals maximum and each pixel loads as 0.
  ASSERT_EQ(loadBytes(LoadFITS, fitsFile(16, {3, 2}, std::string(12, '\x12')), pd, 1), 1);
  for (int i = 0; i < 6; i++) EXPECT_EQ(pd.pic[i], 0);
}

TEST(FitsSamples, ShortDataWithinTheLastBlockIsZeroFilled)
{
  std::string data(3000, '\x40');
  Loaded pd;
  // 100x40 needs 4000 bytes; 3000 are given unpadded, so the last 10 stored rows are zeros.
  ASSERT_EQ(loadBytes(LoadFITS, fitsFile(8, {100, 40}, data, false), pd, 1), 1) << GetISTR(1);
  EXPECT_EQ(pd.pic[0], 0);  // the top row was stored last: missing
  // The last pixel of the bottom row, stored first, keeps its value.
  EXPECT_EQ(pd.pic[3999], 0x40);
}

TEST(FitsComments, HistoryAndCommentCardsBecomeTheComment)
{
  Loaded pd;
  // Only the text after HISTORY and COMMENT is kept, trailing spaces dropped, one line each; the
  // OBJECT card adds nothing.
  std::string extra = card("HISTORY first   ") + card("OBJECT  = 'M31'") + card("COMMENT second");
  ASSERT_EQ(loadBytes(LoadFITS, fitsFile(8, {1, 1}, "x", true, extra), pd, 1), 1);
  EXPECT_STREQ(pd.comment, "first\nsecond\n");
}

// A damaged file: its name, its bytes and the exact info line the load must leave.
struct Hostile {
  const char *name;
  std::string bytes;
  const char *message;
};
std::vector<Hostile> hostile()
{
  // Each case below copies this valid 4x4 file and changes one byte.
  std::string ok = fitsFile(8, {4, 4}, std::string(16, 'a'));
  std::string notSimple = ok;
  // Byte 29 is column 30 of the SIMPLE card, the T of its value.
  notSimple[29] = 'F';
  std::string badLogical = ok;
  badLogical[29] = 'X';
  std::string noValue = ok;
  // Byte 8 is the '=' of the first card; blanking it leaves the keyword with no value.
  noValue[8] = ' ';
  std::string badInt = ok;
  // Byte 25 of the BITPIX card falls inside its value field, in front of the 8.
  badInt[80 + 25] = 'q';
  std::string noEnd = card("SIMPLE  =                    T") + intCard("BITPIX", 8) + intCard("NAXIS", 2) +
                      intCard("NAXIS1", 4) + intCard("NAXIS2", 4);
  // Five cards padded to one block, with no END card.
  noEnd.resize(2880, ' ');
  return {
      {"empty", "", "Error reading FITS file"},
      {"short_block", ok.substr(0, 2000), "Error reading FITS file"},
      {"not_simple", notSimple, "Not a SIMPLE FITS file"},
      {"bad_logical", badLogical, "Keyword has bad logical value in FITS file"},
      {"missing_value", noValue, "FITS file has missing keyword value"},
      {"bad_integer", badInt, "Keyword has bad integer value in FITS file"},
      {"bad_bitpix", fitsFile(12, {4, 4}, "x"), "Bad BITPIX value in FITS file"},
      {"no_axes", fitsFile(8, {}, ""), "FITS file does not contain an image"},
      {"one_axis", fitsFile(8, {4}, "abcd"), "FITS file has fewer than two dimensions"},
      {"zero_axis", fitsFile(8, {4, 0}, ""), "FITS file does not contain an image"},
      {"negative_axis", fitsFile(8, {4, -1}, ""), "Bad NAXISn value in FITS file"},
      {"four_axes", fitsFile(8, {4, 4, 1, 2}, std::string(32, 'a')), "FITS file has more than three dimensions"},
      {"no_end", noEnd, "Unexpected eof in FITS file"},
      {"no_data", fitsFile(8, {4, 4}, ""), "Unexpected EOF reading FITS file"},
      {"size_overflow", fitsFile(8, {2000000000, 2000000000}, "x"), "Image is too large to load."},
      {"cube_beyond_file", fitsFile(16, {100, 100, 100000}, std::string(2000, 'a')), "Unexpected EOF reading FITS file"},
      {"plane_beyond_file", fitsFile(-64, {1000, 1000}, std::string(5760, 'a')), "Unexpected EOF reading FITS file"},
  };
}

TEST(FitsHostile, FailsCleanlyBeforeAllocating)
{
  TempDir td;
  tmpdir = td.path.c_str();
  for (const Hostile &hc : hostile()) {
    // Quick and full loads both fail with no picture, no comment and, per the check after the
    // loop, no file left in the folder.
    for (int quick : {1, 0}) {
      Loaded pd;
      EXPECT_EQ(loadBytes(LoadFITS, hc.bytes, pd, quick), 0) << hc.name;
      EXPECT_EQ(pd.pic, nullptr);
      EXPECT_EQ(pd.comment, nullptr);
      EXPECT_STREQ(GetISTR(1), hc.message) << hc.name;
    }
  }
  EXPECT_TRUE(listDir(td.path).empty());
  tmpdir = "/tmp";
}

RGB peer(const std::string &command)
{
  std::string data = run(command);
  return readP6(std::vector<unsigned char>(data.begin(), data.end()));
}

TEST(FitsWriter, TenByTenIsOneHeaderAndOneDataBlock)
{
  std::vector<unsigned char> pix(100);
  for (int i = 0; i < 100; i++) pix[(size_t)i] = (unsigned char)i;
  unsigned char m[256];
  for (int i = 0; i < 256; i++) m[i] = (unsigned char)i;
  TempDir td;
  FILE *fp = std::fopen(td.file("a.fits").c_str(), "w");
  ASSERT_EQ(WriteFITS(fp, pix.data(), PIC8, 10, 10, m, m, m, 256, F_GREYSCALE, nullptr), 0);
  std::fclose(fp);
  auto d = readFile(td.file("a.fits"));
  ASSERT_EQ(d.size(), 5760u);
  EXPECT_EQ(std::string(d.begin(), d.begin() + 80), card("SIMPLE  =                    T"));
  // The first stored row is the picture's bottom row, pixels 90 to 99.
  EXPECT_EQ(d[2880], 90);  // bottom row first
  // After the 100 data bytes the block is padded with zeros to 5760.
  for (size_t i = 2980; i < 5760; i++) ASSERT_EQ(d[i], 0);
}

TEST(FitsWriter, PeersReadWhatWeWriteWithLongCommentsOverSeveralBlocks)
{
  TempDir td;
  RGB src = readP6(readFile(fixture("src/photo120x80.ppm")));
  // Two blank lines, a 100-character line, a "Written by QZ" line and 40 short lines, more than
  // one header block can hold.
  std::string comment = "\n\n" + std::string(100, 'x') + "\nWritten by QZ " + QZ_VERSION + "\n";
  for (int i = 0; i < 40; i++) comment += "line " + std::to_string(i) + "\n";
  std::string out = td.file("photo.fts");
  SavePic sp{src.px.data(), PIC24, src.w, src.h, nullptr, nullptr, nullptr, 0, F_GREYSCALE, comment.c_str()};
  // The format is chosen first from an upper-case .FITS name, then from the .fts name; both writes
  // go to the same path and must succeed.
  ASSERT_EQ(WritePicFile(out.c_str(), SaveFormatForFile("X.FITS"), sp), 0);
  ASSERT_EQ(WritePicFile(out.c_str(), SaveFormatForFile(out.c_str()), sp), 0);
  auto d = readFile(out);
  EXPECT_EQ(d.size() % 2880, 0u);
  std::string head(d.begin(), d.begin() + 2880 * 2);
  // A COMMENT card holds 72 characters after its 8-column keyword, so the 100 x's are split 72 and
  // 28.
  EXPECT_NE(head.find(card("COMMENT " + std::string(72, 'x'))), std::string::npos);
  EXPECT_NE(head.find(card("COMMENT " + std::string(28, 'x'))), std::string::npos);
  // The "Written by QZ" line is not written as a card.
  EXPECT_EQ(head.find("COMMENT Written by QZ"), std::string::npos);
  EXPECT_NE(head.find(card("COMMENT line 39")), std::string::npos);  // on the second block
  RGB want;
  want.w = src.w;
  want.h = src.h;
  for (size_t i = 0; i < src.px.size(); i += 3)
    want.px.insert(want.px.end(), 3, (unsigned char)qztest::greyOf(src.px[i], src.px[i + 1], src.px[i + 2]));
  // fitstopnm shows the first stored row at the top, so its picture is flipped; ImageMagick's and
  // this reader's are not.
  EXPECT_EQ(maxDiff(flipped(peer("fitstopnm '" + out + "' | pamdepth 255 | ppmtoppm")), want), 0);
  EXPECT_EQ(maxDiff(peer("convert 'fits:" + out + "' -depth 8 ppm:-"), want), 0);
  Loaded back;
  ASSERT_EQ(LoadFITS(out.c_str(), &back, 0), 1);
  EXPECT_EQ(maxDiff(expand(back), want), 0);
}

}  // namespace
