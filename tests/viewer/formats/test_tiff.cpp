// TIFF reader: strips, tiles, planes and the compressions libtiff decodes,
// at every kind of sample, compared with ImageMagick's and netpbm's decoding;
// pages written as page files; hostile files; recognition by signature.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "core/host.h"
#include "formats/pages.h"
#include "formats/tiff.h"

#include "rastertest.h"

using namespace qztest;

namespace {

struct TiffFixture {
  const char *file;  // in fixtures/tiff
  int type;
  const char *kind;  // the description's words
  int colType;
  int tolerance;  // 1 where libtiff premultiplies alpha before we composite
};

const TiffFixture tiffFixtures[] = {
    {"rgb8.none.grad50x37.tif", PIC24, "8-bit RGB, uncompressed", F_FULLCOLOR, 0},
    {"rgb8.lzw.grad50x37.tif", PIC24, "8-bit RGB, LZW", F_FULLCOLOR, 0},
    {"rgb8.deflate.photo60x40.tif", PIC24, "8-bit RGB, Deflate", F_FULLCOLOR, 0},
    {"rgb8.packbits.odd11x3.tif", PIC24, "8-bit RGB, PackBits", F_FULLCOLOR, 0},
    {"rgb8.tiled-lzw.photo60x40.tif", PIC24, "8-bit RGB, LZW, tiled", F_FULLCOLOR, 0},
    {"rgb8.planar.grad50x37.tif", PIC24, "8-bit RGB, uncompressed", F_FULLCOLOR, 0},
    {"rgb16.deflate.grad50x37.tif", PIC24, "16-bit RGB, Deflate", F_FULLCOLOR, 0},
    {"grey1.g4.bits21x13.tif", PIC8, "1-bit grey, CCITT G4", F_BWDITHER, 0},
    {"grey1.g3.bits21x13.tif", PIC8, "1-bit grey, CCITT G3", F_BWDITHER, 0},
    {"grey8.lzw.grey19x11.tif", PIC8, "8-bit grey, LZW", F_GREYSCALE, 0},
    {"grey16.none.grey19x11.tif", PIC24, "16-bit grey, uncompressed", F_GREYSCALE, 0},
    {"pal8.lzw.pal100_30x20.tif", PIC8, "8-bit palette, LZW", F_FULLCOLOR, 0},
    {"pal4.none.c16_24x14.tif", PIC8, "4-bit palette, uncompressed", F_FULLCOLOR, 0},
    {"rgba8.lzw.photo60x40.tif", PIC24, "8-bit RGB+alpha, LZW", F_FULLCOLOR, 1},
    {"cmyk8.lzw.photo60x40.tif", PIC24, "8-bit CMYK, LZW", F_FULLCOLOR, 0},
};

class TiffFixtures : public ::testing::TestWithParam<TiffFixture> {};

// Each fixture must load through LoadTIFF, match the peer decoding within its tolerance, and
// produce the expected description, info text and file type.
TEST_P(TiffFixtures, LoadsAsThePeerDecodesIt)
{
  const TiffFixture &fx = GetParam();
  std::string path = fixture(std::string("tiff/") + fx.file);
  Loaded pd;
  // loadAndCompare's result must lie in 0..tolerance, so only the RGB+alpha fixture may differ
  // from the peer, and then by at most 1.
  int diff = loadAndCompare(LoadTIFF, path, pd);
  EXPECT_GE(diff, 0);
  EXPECT_LE(diff, fx.tolerance);
  EXPECT_STREQ(GetISTR(1), "");
  char info[128];
  // The expected fullInfo is "TIFF, " plus the row's kind, a full stop, two spaces and the file's
  // size in bytes. For example, a 1234-byte file gives "TIFF, 8-bit RGB, LZW.  (1234 bytes)".
  std::snprintf(info, sizeof info, "TIFF, %s.  (%ld bytes)", fx.kind, (long)readFile(path).size());
  EXPECT_STREQ(pd.fullInfo, info);
  expectDescription(pd, fx.type, F_NONE, fx.colType, "TIFF");
  // A single-page file reports pageCount 0, not 1.
  EXPECT_EQ(pd.pageCount, 0);
  EXPECT_EQ(ReadFileType(path.c_str()), RFT_TIFF);
}

INSTANTIATE_TEST_SUITE_P(Peers, TiffFixtures, ::testing::ValuesIn(tiffFixtures),
                         [](const auto &info) { return testName(info.param.file); });

// A three-page file loads its first page at once. Each later page is made into a page file only
// when asked for, and every page must equal its peer-decoded .pageN.expected.ppm.
TEST(TiffPages, EveryPageIsMadeOnDemandEqualToThePeer)
{
  TempDir td;
  const char *saved = tmpdir;
  // tmpdir is redirected only around the load. The page calls below go by pd.pageBase, and the
  // final listing of td shows where they wrote.
  tmpdir = td.path.c_str();
  std::string path = fixture("tiff/pages3.tif");
  Loaded pd;
  ASSERT_EQ(LoadTIFF(path.c_str(), &pd), 1);
  tmpdir = saved;
  EXPECT_EQ(maxDiff(expand(pd), readP6(readFile(path + ".page1.expected.ppm"))), 0);
  ASSERT_EQ(pd.pageCount, 3);
  // A find result of 0 means fullInfo begins with this prefix; anything after it is not checked.
  EXPECT_EQ(std::string(pd.fullInfo).find("TIFF, 8-bit RGB, LZW, 3 pages."), 0u) << pd.fullInfo;
  // Only the reserved name: no page is written before it is asked for.
  EXPECT_EQ(tempFiles(td.path).size(), 1u);
  // Asking for page 3 first, then 1 and 2, shows that pages need not be made in order.
  for (int p : {3, 1, 2}) {
    SCOPED_TRACE(p);
    // A page file's name is pd.pageBase followed by the page number, for example pageBase + "3".
    std::string page = std::string(pd.pageBase) + std::to_string(p);
    Loaded pg;
    ASSERT_TRUE(MakePageFile(pd.pageBase, p));
    ASSERT_EQ(LoadAnyFile(page.c_str(), &pg), 1) << GetISTR(1);
    EXPECT_EQ(maxDiff(expand(pg), readP6(readFile(path + ".page" + std::to_string(p) + ".expected.ppm"))), 0);
  }
  KillPageFiles(pd.pageBase, pd.pageCount);
  // KillPageFiles must remove the reserved name as well as every page made, leaving td empty.
  EXPECT_EQ(listDir(td.path), std::vector<std::string>{});
}

TEST(TiffPages, TwentyEmptyPagesWriteOnlyThePageShown)
{
  // 20 pages of 4096 x 4096 in a few kilobytes: written whole they were
  // 20 page files of 48 MiB each.
  TempDir td;
  const char *saved = tmpdir;
  tmpdir = td.path.c_str();
  std::string path = fixture("hostile/budget/pages-20x4096.tif");
  std::string base;
  // measureChild runs the lambda in a child process and reports its exit status and the bytes it
  // wrote. Each early return gives a distinct status, so a failure shows which check failed.
  Cost open = measureChild([&] {
    Loaded pd;
    if (!LoadTIFF(path.c_str(), &pd) || pd.pageCount != 20 || pd.w != 4096) return 1;
    if (tempFiles(td.path).size() != 1) return 2;
    std::_Exit(0);  // the page source stays: the next child makes a page
  });
  EXPECT_EQ(open.status, 0);
  // Opening all 20 pages must write less than 1 MiB.
  EXPECT_LT(open.written, 1 << 20) << open.written;
  // The first child skipped its cleanup, so td is emptied by hand before the next child reuses it.
  for (const std::string &f : listDir(td.path)) (void)!std::system(("rm -rf '" + td.file(f) + "'").c_str());
  // Page 20 on demand: one page file, 4096 x 4096 x 3 bytes and its header.
  Cost page = measureChild([&] {
    Loaded pd;
    if (!LoadTIFF(path.c_str(), &pd) || !MakePageFile(pd.pageBase, 20)) return 1;
    // Two temporary files are expected: the reserved name and the one page file for page 20.
    if (tempFiles(td.path).size() != 2) return 2;
    KillPageFiles(pd.pageBase, pd.pageCount);
    return listDir(td.path).empty() ? 0 : 3;
  });
  tmpdir = saved;
  EXPECT_EQ(page.status, 0);
  // The budget is 4096 * 4096 * 3 = 50,331,648 bytes of pixels, plus 1 MiB of headroom.
  EXPECT_LT(page.written, (4096LL * 4096 * 3) + (1 << 20)) << page.written;
  std::printf("20 pages of 4096^2: %lld bytes written to open, %lld to show page 20\n", open.written, page.written);
  EXPECT_EQ(listDir(td.path), std::vector<std::string>{});
}

// Each row gives a fixture path, the expected return of LoadTIFF, and the expected message. The
// damaged-strip file still loads (1) with a warning, and the looping file loads with no message.
const Hostile tiffHostile[] = {
    {"tiff/huge.tif", 0, "Image is too large to load."},
    {"tiff/header-only.tif", 0, "TIFF error: Can not read TIFF directory count"},
    {"tiff/cut-pixels.tif", 0, "TIFF error: Can not read TIFF directory count"},
    {"tiff/compression-777.tif", 0, "TIFF error: compression scheme 777 is not supported"},
    {"tiff/strip-past-end.tif", 1, "TIFF data damaged (Read error at scanline 4294967295; got 0 bytes, expected 12)."},
    {"tiff/ifd-loop.tif", 1, ""},
};

TEST(TiffHostile, FailCleanlyOrLoadWhatIsThere)
{
  TempDir td;
  const char *saved = tmpdir;
  tmpdir = td.path.c_str();
  for (const Hostile &hc : tiffHostile) checkHostile(LoadTIFF, hc);
  tmpdir = saved;
}

TEST(TiffHostile, LoopingDirectoriesEndAndShowTheFirst)
{
  TempDir td;
  const char *saved = tmpdir;
  tmpdir = td.path.c_str();
  Loaded pd;
  ASSERT_EQ(LoadTIFF(fixture("hostile/tiff/ifd-loop.tif").c_str(), &pd), 1);
  tmpdir = saved;
  // Red, green / blue, white, as written.
  EXPECT_EQ(expand(pd).px, (std::vector<unsigned char>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
  KillPageFiles(pd.pageBase, pd.pageCount);
  EXPECT_EQ(listDir(td.path), std::vector<std::string>{});
}

TEST(TiffProbe, BySignatureNotBySuffix)
{
  TempDir td;
  std::vector<unsigned char> tif = readFile(fixture("tiff/rgb8.lzw.grad50x37.tif"));
  writeFile(td.file("scan.png"), tif);
  // A TIFF named .png is still recognised by its content.
  EXPECT_EQ(ReadFileType(td.file("scan.png").c_str()), RFT_TIFF);
  // Big-endian and BigTIFF headers too.
  writeFile(td.file("mm"), std::string("MM\0*\0\0\0\x08", 8));
  EXPECT_EQ(ReadFileType(td.file("mm").c_str()), RFT_TIFF);
  writeFile(td.file("big"), std::string("II+\0\x08\0\0\0", 8));
  EXPECT_EQ(ReadFileType(td.file("big").c_str()), RFT_TIFF);
  // Right byte order and a '*', but a fourth byte that is not zero, so this file is not
  // recognised.
  writeFile(td.file("no.tif"), std::string("II*x"));
  EXPECT_EQ(ReadFileType(td.file("no.tif").c_str()), RFT_UNKNOWN);
}

}  // namespace
