// The least main unit: file-type detection, decompression, loading through
// the dispatch, the 8/24-bit conversions and qz's batch conversion.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "app/mainunit.h"
#include "core/conv824.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "formats/fits.h"
#include "formats/gif.h"
#include "formats/pages.h"
#include "formats/iff.h"
#include "formats/pbm.h"
#include "formats/pds.h"
#include "formats/rle.h"
#include "formats/xbm.h"
#include "formats/xpm.h"

#include "testutil.h"

using namespace qztest;

namespace {

// ReadFileType classifies each file by its contents. Both the raw P6 pixmap and the ASCII P1
// bitmap map to RFT_PBM, so the netpbm family shares one code, and a plain text manifest gives
// RFT_UNKNOWN.
TEST(ReadFileType, ByMagicNumber)
{
  struct {
    const char *file;
    // One of the RFT_ codes that ReadFileType returns.
    int type;
  } table[] = {
      {"gif/pal100_30x20.87a.gif", RFT_GIF},          {"pnm/grad50x37.p6.ppm", RFT_PBM},
      {"pnm/bits21x13.p1.pbm", RFT_PBM},              {"bmp/grad50x37.win24.bmp", RFT_BMP},
      {"xwd/pal100_30x20.pseudo8.xwd", RFT_XWD},      {"pcx/pal100_30x20.8bit.pcx", RFT_PCX},
      {"vicar/grey19x11.vicar", RFT_PDSVICAR},        {"ilbm/c4_12x10.iff", RFT_IFF},
      {"rle/grey19x11.rle", RFT_UTAHRLE},             {"MANIFEST.tsv", RFT_UNKNOWN},
  };
  for (auto &t : table) EXPECT_EQ(ReadFileType(fixture(t.file).c_str()), t.type) << t.file;
  // A file that cannot be opened is RFT_ERROR, while /dev/null opens but has no bytes to match, so
  // it is RFT_UNKNOWN. The two cases stay distinct.
  EXPECT_EQ(ReadFileType("/nonexistent/file.gif"), RFT_ERROR);
  EXPECT_EQ(ReadFileType("/dev/null"), RFT_UNKNOWN);
}

// Compresses src with gzip -c into name inside td and returns that path. A failed gzip is only an
// EXPECT, so the caller goes on and then fails at load time.
std::string gzipped(const TempDir &td, const std::string &src, const char *name)
{
  std::string out = td.file(name);
  int st = std::system(("gzip -c '" + src + "' > '" + out + "'").c_str());
  EXPECT_EQ(st, 0);
  return out;
}

// The set includes "." and "..", so an empty directory gives size 2. A directory that cannot be
// opened gives an empty set.
std::set<std::string> entries(const std::string &dir)
{
  std::set<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(Uncompress, CompressedFileLoadsAndLeavesNoTemporary)
{
  TempDir td, tmp;
  std::string gz = gzipped(td, fixture("gif/pal100_30x20.87a.gif"), "pic.gif.gz");
  EXPECT_EQ(ReadFileType(gz.c_str()), RFT_COMPRESS);
  // tmpdir is the global directory the uncompressor writes into. Pointing it at a private TempDir
  // lets the test count what is left behind, and the old value is put back for later tests.
  const char *savedTmp = tmpdir;
  tmpdir = tmp.path.c_str();

  char name[PATH_MAX];
  // UncompressFile returns 1 and writes the temporary's path into name, bounded by sizeof name.
  ASSERT_EQ(UncompressFile(gz.c_str(), name, sizeof name), 1);
  EXPECT_EQ(readFile(name), readFile(fixture("gif/pal100_30x20.87a.gif")));
  // The temporary from the direct call belongs to the caller. Removing it keeps the count below
  // about LoadAnyFile alone.
  unlink(name);

  Loaded pd;
  // The .gz path is given to LoadAnyFile as is, so it has to detect RFT_COMPRESS and decompress by
  // itself.
  ASSERT_EQ(LoadAnyFile(gz.c_str(), &pd), 1) << GetISTR(1);
  RGB want = readP6(readFile(fixture("gif/pal100_30x20.87a.gif.expected.ppm")));
  EXPECT_EQ(maxDiff(expand(pd), want), 0);
  // Only "." and ".." are left, so LoadAnyFile deleted its own temporary after loading.
  EXPECT_EQ(entries(tmp.path).size(), 2u);  // only . and ..
  tmpdir = savedTmp;
}

TEST(Uncompress, CorruptDataFailsWithoutLeftovers)
{
  TempDir td, tmp;
  std::string gz = gzipped(td, fixture("gif/pal100_30x20.87a.gif"), "bad.gz");
  std::vector<unsigned char> d = readFile(gz);
  // Halving the gzip stream cuts off the rest of the deflate data and the trailer, so gzip exits
  // with an error.
  d.resize(d.size() / 2);
  writeFile(gz, d);
  const char *savedTmp = tmpdir;
  tmpdir = tmp.path.c_str();
  char name[PATH_MAX];
  EXPECT_EQ(UncompressFile(gz.c_str(), name, sizeof name), 0);
  Loaded pd;
  EXPECT_EQ(LoadAnyFile(gz.c_str(), &pd), 0);
  EXPECT_STREQ(GetISTR(1), "bad.gz:  Couldn't uncompress file.");
  // A failed decompression still removes its partial temporary.
  EXPECT_EQ(entries(tmp.path).size(), 2u);
  tmpdir = savedTmp;
}

TEST(LoadAnyFile, ReportsUnknownAndMissingFiles)
{
  Loaded a;
  EXPECT_EQ(LoadAnyFile(fixture("MANIFEST.tsv").c_str(), &a), 0);
  EXPECT_STREQ(GetISTR(1), "MANIFEST.tsv:  File not in a recognized format.");
  Loaded b;
  EXPECT_EQ(LoadAnyFile("/nonexistent/z.gif", &b), 0);
  EXPECT_STREQ(GetISTR(1), "z.gif:  No such file or directory");
  // A TIFF with an empty directory: its reader's error.
  TempDir td;
  std::string tiff = td.file("t.tif");
  // This is a little-endian TIFF header, "II*" then offset 8, followed by a zero entry count. The
  // explicit length 10 is needed because the literal holds NUL bytes, and std::string would
  // otherwise stop at the first one.
  writeFile(tiff, std::string("II*\0\x08\0\0\0\0\0", 10));
  Loaded c;
  EXPECT_EQ(LoadAnyFile(tiff.c_str(), &c), 0);
  // Only the prefix is checked with rfind(..., 0) == 0, because the TIFF library's own text
  // follows it.
  EXPECT_EQ(std::string(GetISTR(1)).rfind("t.tif:  TIFF error: ", 0), 0u) << GetISTR(1);
  // A type that no reader takes.
  Loaded d;
  // RFT_COMPRESS is passed directly as the type, a type the dispatch has no reader for. This
  // reaches the "not supported" branch without needing a real file of that kind.
  EXPECT_EQ(ReadPicFile(tiff.c_str(), RFT_COMPRESS, &d, 0), 0);
  EXPECT_STREQ(GetISTR(1), "t.tif:  Reading this format is not supported.");
}

// Each reader's own words for a file it cannot open, on info line 1, and
// nothing left in the record.
TEST(Readers, SayInTheirOwnWordsThatAFileCannotBeOpened)
{
  const char *missing = "/nonexistent/q.pic";
  const struct {
    const char *reader;
    // LoadFITS takes an extra argument, so its case wraps it in a captureless lambda, which
    // converts to this function pointer.
    int (*load)(const char *, PICDESC *);
    const char *line1;
  } cases[] = {
      {"GIF", LoadGIF, "q.pic:  can't open file"},
      {"PBM", LoadPBM, "q.pic:  can't open file"},
      {"XBM", LoadXBM, "q.pic:  couldn't open file"},
      {"XPM", LoadXPM, "q.pic:  couldn't open file"},
      {"IFF", LoadIFF, "q.pic:  cannot open file"},
      {"RLE", LoadRLE, "q.pic:  unable to open file"},
      {"FITS", [](const char *f, PICDESC *p) { return LoadFITS(f, p, 0); }, "Unable to open FITS file"},
      {"PDS", LoadPDS, "LoadPDS: can't open file\n"},
  };
  for (const auto &c : cases) {
    PICDESC pd;
    InitPicDesc(&pd);
    // The value 1 is a non-null pointer that was never allocated. A reader that freed it would
    // crash, so each reader must set these fields to null on failure.
    pd.pic = reinterpret_cast<unsigned char *>(1);  // must be cleared, not freed
    pd.comment = reinterpret_cast<char *>(1);
    SetISTR(1, "%s", "");
    EXPECT_EQ(c.load(missing, &pd), 0) << c.reader;
    // The texts differ from reader to reader. FITS and PDS do not name the file, and the PDS line
    // keeps its newline.
    EXPECT_STREQ(GetISTR(1), c.line1) << c.reader;
    EXPECT_EQ(pd.pic, nullptr) << c.reader;
    EXPECT_EQ(pd.comment, nullptr) << c.reader;
  }
}

TEST(LoadAnyFile, KeepsTheOtherPagesOnlyWhenAsked)
{
  TempDir tmp;
  const char *savedTmp = tmpdir;
  tmpdir = tmp.path.c_str();
  std::string doc = fixture("fits/grad50x37.bitpix8-3planes.fits");
  {
    Loaded pd;
    ASSERT_EQ(LoadAnyFile(doc.c_str(), &pd), 1) << GetISTR(1);
    EXPECT_EQ(pd.pageCount, 0);
    EXPECT_EQ(entries(tmp.path).size(), 2u);  // only . and ..
  }
  Loaded pd;
  // Passing true asks for the other pages. The three-plane FITS cube then reports 3 pages, which
  // are written under tmpdir.
  ASSERT_EQ(LoadAnyFile(doc.c_str(), &pd, true), 1) << GetISTR(1);
  ASSERT_EQ(pd.pageCount, 3);
  for (int i = 1; i <= 3; i++) {
    Loaded page;
    // Page files are named pageBase followed by a 1-based number, e.g. pageBase + "2", and each
    // one loads as a 50x37 picture of its own.
    EXPECT_EQ(LoadAnyFile((std::string(pd.pageBase) + std::to_string(i)).c_str(), &page), 1) << i;
    EXPECT_EQ(page.w, 50);
    EXPECT_EQ(page.h, 37);
  }
  // Removing the page files is the caller's job. Without this call the three files would stay in
  // tmp.
  KillPageFiles(pd.pageBase, pd.pageCount);
  EXPECT_EQ(entries(tmp.path).size(), 2u);
  tmpdir = savedTmp;
}

TEST(KillPageFiles, RemovesNumberedPages)
{
  TempDir td;
  std::string base = td.file("page");
  // Writes dummy files base1, base2 and base3, the names KillPageFiles derives from base and a
  // count of 3.
  for (int i = 1; i <= 3; i++) writeFile(base + std::to_string(i), "x");
  KillPageFiles(base.c_str(), 3);
  EXPECT_EQ(entries(td.path).size(), 2u);
}

TEST(Conversions, EightToTwentyFourExpandsThroughTheMap)
{
  // Only the first three map entries are set. The pixel indices 0, 2 and 1 use only those.
  unsigned char p8[3] = {0, 2, 1}, r[256] = {10, 20, 30}, g[256] = {11, 21, 31}, b[256] = {12, 22, 32};
  // Width 3 and height 1 give three pixels, so the result holds 9 bytes and is released with
  // std::free.
  unsigned char *p24 = Conv8to24(p8, 3, 1, r, g, b);
  ASSERT_NE(p24, nullptr);
  // Worked trace: index 0 gives (10,11,12), index 2 gives (30,31,32) and index 1 gives (20,21,22).
  const unsigned char want[9] = {10, 11, 12, 30, 31, 32, 20, 21, 22};
  EXPECT_EQ(std::memcmp(p24, want, 9), 0);
  std::free(p24);
}

TEST(Conversions, FewColoursSurviveExactly)
{
  Loaded pd;
  ASSERT_EQ(LoadPBM(fixture("pnm/grad50x37.p6.ppm").c_str(), &pd), 1);
  // The source has far more colours; reduce it once, then reduce the result.
  unsigned char r[256], g[256], b[256], r2[256], g2[256], b2[256];
  // The first reduction caps the gradient at 200 colours, and expanding it back gives a 24-bit
  // picture with at most 200 distinct colours.
  unsigned char *p8 = Conv24to8(pd.pic, pd.w, pd.h, 200, r, g, b);
  ASSERT_NE(p8, nullptr);
  unsigned char *p24 = Conv8to24(p8, pd.w, pd.h, r, g, b);
  // Reducing that picture again with room for 256 colours should be lossless, so back must equal
  // p24 byte for byte.
  unsigned char *again = Conv24to8(p24, pd.w, pd.h, 256, r2, g2, b2);
  unsigned char *back = Conv8to24(again, pd.w, pd.h, r2, g2, b2);
  EXPECT_EQ(std::memcmp(p24, back, (size_t)pd.w * pd.h * 3), 0);
  // numcols holds the colour count of the last Conv24to8 call. Its input had at most 200 colours,
  // so the count cannot be higher.
  EXPECT_LE(numcols, 200);
  for (auto *p : {p8, p24, again, back}) std::free(p);
}

TEST(Conversions, MedianCutStaysCloseAndHonoursTheLimit)
{
  // A smooth 24-bit picture with thousands of colours.
  const int w = 96, h = 64;
  std::vector<unsigned char> src;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) src.insert(src.end(), {(unsigned char)(x * 255 / w), (unsigned char)(y * 4), (unsigned char)((x + y) * 255 / (w + h))});
  for (int nc : {256, 16}) {
    unsigned char r[256], g[256], b[256];
    unsigned char *p8 = Conv24to8(src.data(), w, h, nc, r, g, b);
    ASSERT_NE(p8, nullptr);
    // Dithering trades per-pixel error for correct local averages: compare
    // the means of 4x4 blocks.
    double worst = 0, total = 0;
    int blocks = 0;
    // The 96x64 picture splits into 24x16 = 384 blocks of 4x4 pixels.
    for (int by = 0; by < h; by += 4)
      for (int bx = 0; bx < w; bx += 4) {
        for (int k = 0; k < 3; k++) {
          double got = 0, want = 0;
          for (int y = by; y < by + 4; y++)
            for (int x = bx; x < bx + 4; x++) {
              size_t i = (size_t)y * w + (size_t)x;
              // Each index must lie below the colour limit nc, not merely below 256.
              ASSERT_LT(p8[i], nc);
              const unsigned char *map = k == 0 ? r : k == 1 ? g : b;
              got += map[p8[i]];
              want += src[3 * i + (size_t)k];
            }
          // d is the absolute difference between the block means of one channel: the summed error
          // over the 16 pixels, divided by 16.
          double d = std::abs(got - want) / 16;
          worst = std::max(worst, d);
          total += d;
        }
        blocks++;
      }
    // The average runs over 384 blocks times 3 channels, or 1152 block means. The 16-colour limits
    // are looser because coarser maps dither harder.
    EXPECT_LT(total / (blocks * 3), nc == 256 ? 1.5 : 7.0) << nc << " colours";
    EXPECT_LT(worst, nc == 256 ? 8.0 : 56.0) << nc << " colours";
    EXPECT_LE(numcols, nc);
    // More than nc/2 colours must be used, i.e. over 128 for 256 and over 8 for 16, so the palette
    // is not left mostly empty.
    EXPECT_GT(numcols, nc / 2);
    std::free(p8);
  }
}

// ---------------------------------------------------------------- qz --convert

int runQz(const std::string &args, std::string *err) { return runQzCmd(args, err); }

// Without a display qz names the one it tried, or says that none was set.
TEST(QzDisplay, CantOpenDisplayNamesItOrSaysDisplayIsUnset)
{
  std::string err;
  // This assumes no server answers on display :97. The message names the display that was tried.
  EXPECT_EQ(runQz("-display :97 x.ppm", &err), 1);
  EXPECT_EQ(err, "qz: can't open display :97\n");
  // env -u removes DISPLAY for the child, and 2>&1 folds standard error into the captured text.
  std::string unset = run(std::string("env -u DISPLAY ") + QZ_BINARY + " x.ppm 2>&1");
  EXPECT_EQ(unset, "qz: can't open display: DISPLAY is not set\n");
}

// Pipes and directories are refused at once, never read (a FIFO with no
// writer would block for ever).
TEST(LoadAnyFile, RefusesWhatIsNotARegularFile)
{
  TempDir td;
  ASSERT_EQ(mkfifo(td.file("tubo").c_str(), 0600), 0);
  // The three inputs are a FIFO, a directory and a character device. Each is refused by type
  // before any read, so the FIFO without a writer cannot block.
  for (const std::string &f : {td.file("tubo"), td.path, std::string("/dev/null")}) {
    Loaded pd;
    SetISTR(1, "%s", "");
    EXPECT_EQ(LoadAnyFile(f.c_str(), &pd), 0) << f;
    // The message uses BaseName of the path, which for td.path is the directory's last component.
    EXPECT_STREQ(GetISTR(1), (std::string(BaseName(f.c_str())) + ":  Not a regular file").c_str());
  }
  std::string err;
  EXPECT_EQ(runQz("--convert '" + td.file("tubo") + "' '" + td.file("out.ppm") + "'", &err), 1);
  EXPECT_EQ(err, "qz: tubo:  Not a regular file\n");
}

TEST(QzConvert, WritesThePictureAsRawPpm)
{
  TempDir td;
  // The inputs cover GIF, ASCII P3 pixmap and ASCII P1 bitmap. Every one must match its expected
  // raw PPM exactly (maxDiff 0).
  for (const char *f : {"gif/photo120x80.quant256-interlaced.gif", "pnm/grad50x37.p3.ppm", "pnm/bits21x13.p1.pbm"}) {
    std::string out = td.file("out.ppm");
    std::string err;
    ASSERT_EQ(runQz("--convert '" + fixture(f) + "' '" + out + "'", &err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(maxDiff(readP6(readFile(out)), readP6(readFile(fixture(std::string(f) + ".expected.ppm")))), 0) << f;
  }
}

TEST(QzConvert, WritesToStandardOutputAndDevices)
{
  TempDir td;
  std::string in = fixture("gif/c4_12x10.87a-interlaced.gif");
  // The output name "-" sends the PPM to standard output, which run captures.
  std::string out = run(std::string(QZ_BINARY) + " --convert '" + in + "' -");
  EXPECT_EQ(maxDiff(readP6(std::vector<unsigned char>(out.begin(), out.end())),
                    readP6(readFile(in + ".expected.ppm"))),
            0);
  ASSERT_EQ(runQz("--convert '" + in + "' /dev/null", nullptr), 0);
  struct stat st;
  // After the conversion /dev/null must still be a character device, so qz opened it for writing
  // rather than renaming a temporary over it.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));  // written through, not replaced
}

TEST(QzConvert, ReadsCompressedFiles)
{
  TempDir td;
  // A gzipped PGM goes through the same decompression path as a GIF, and it must come out as the
  // grey picture's PPM.
  std::string gz = gzipped(td, fixture("pnm/grey19x11.p5.pgm"), "g.pgm.gz");
  std::string out = td.file("out.ppm");
  ASSERT_EQ(runQz("--convert '" + gz + "' '" + out + "'", nullptr), 0);
  EXPECT_EQ(maxDiff(readP6(readFile(out)), readP6(readFile(fixture("pnm/grey19x11.p5.pgm.expected.ppm")))), 0);
}

TEST(QzConvert, WarningsGoToStandardError)
{
  TempDir td;
  // The header promises 2x2 one-byte samples, four bytes in all, but only two follow. The loader
  // warns and still succeeds, so the exit status is 0.
  writeFile(td.file("short.pgm"), "P5 2 2 255\n\x01\x02");
  std::string err;
  EXPECT_EQ(runQz("--convert '" + td.file("short.pgm") + "' '" + td.file("o.ppm") + "'", &err), 0);
  EXPECT_EQ(err, "qz: short.pgm:  File appears to be truncated.\n");
}

TEST(QzConvert, FailuresExitOneAndWriteNothing)
{
  TempDir td;
  // This is a GIF89a header with nothing after it, so the reader finds no image data.
  writeFile(td.file("bad.gif"), "GIF89a\x01\x00\x01\x00\x80\x00\x00");
  struct {
    std::string in, out, message;
  } cases[] = {
      {td.file("bad.gif"), td.file("o.ppm"), "qz: bad.gif:  no image data found in GIF file\n"},
      {td.file("missing.gif"), td.file("o.ppm"), "qz: missing.gif:  No such file or directory\n"},
      {fixture("MANIFEST.tsv"), td.file("o.ppm"), "qz: MANIFEST.tsv:  File not in a recognized format.\n"},
      {fixture("pnm/one1x1.p6.ppm"), td.file("nodir/o.ppm"),
       "qz: " + td.file("nodir/o.ppm") + ":  No such file or directory\n"},
  };
  for (auto &c : cases) {
    std::string err;
    EXPECT_EQ(runQz("--convert '" + c.in + "' '" + c.out + "'", &err), 1);
    EXPECT_EQ(err, c.message);
    // No output file is created in any failing case.
    EXPECT_NE(access(c.out.c_str(), F_OK), 0);
  }
  // The directory holds only bad.gif afterwards, so no partial o.ppm or stray temporary is left.
  EXPECT_EQ(entries(td.path), (std::set<std::string>{".", "..", "bad.gif"}));
  std::string err;
  // With a single name qz has no output, so it exits 1 with its usage text.
  EXPECT_EQ(runQz("--convert onlyone", &err), 1);
  EXPECT_NE(err.find("usage:"), std::string::npos);
}

TEST(QzConvert, ReadsTheSecondRasterFormats)
{
  TempDir td, tmp;
  for (const char *f : {"xbm/odd13x4.xbm", "xpm/pal100_30x20.xpm", "ilbm/grad50x37.24bit.iff", "rle/grad50x37.rle",
                        "vicar/grey19x11.vicar", "fits/grey19x11.bitpix8.fits", "fits/grad50x37.bitpix8-3planes.fits"}) {
    std::string out = td.file("out.ppm"), err;
    ASSERT_EQ(runQz("--convert '" + fixture(f) + "' '" + out + "'", &err), 0) << f << err;
    // Only the widths are compared for these readers, not the pixels.
    EXPECT_EQ(readP6(readFile(out)).w, readP6(readFile(fixture(std::string(f) + ".expected.ppm"))).w) << f;
  }
  // The cube's page files are gone once the picture is written.
  std::string err;
  // TMPDIR points qz's child process at tmp. After the cube is written, tmp must be empty, which
  // proves its page files were deleted.
  ASSERT_EQ(std::system(("TMPDIR='" + tmp.path + "' " + QZ_BINARY + " --convert '" +
                         fixture("fits/grad50x37.bitpix8-3planes.fits") + "' '" + td.file("o.ppm") + "'")
                            .c_str()),
            0);
  EXPECT_EQ(entries(tmp.path), (std::set<std::string>{".", ".."}));
}

// The writer is chosen by suffix, case-insensitively (.XBM, .Xpm), and .bm and .fts are accepted
// too. --format overrides an unknown suffix such as .dat, and .unknown with no format falls back
// to RFT_PBM.
TEST(QzConvert, WriterBySuffixWithoutCaseOrByName)
{
  TempDir td;
  std::string in = fixture("fits/grey19x11.bitpix8.fits");
  struct {
    std::string out, opts;
    int type;
  } cases[] = {
      {td.file("a.XBM"), "", RFT_XBM},       {td.file("b.bm"), "", RFT_XBM},   {td.file("c.Xpm"), "", RFT_XPM},
      {td.file("d.fts"), "", RFT_FITS},      {td.file("e.fits"), "", RFT_FITS},
      {td.file("f.dat"), "--format FITS ", RFT_FITS}, {td.file("g.unknown"), "", RFT_PBM},
  };
  for (auto &c : cases) {
    std::string err;
    ASSERT_EQ(runQz("--convert " + c.opts + "'" + in + "' '" + c.out + "'", &err), 0) << c.out << err;
    // ReadFileType checks the written file's real format, not its name.
    EXPECT_EQ(ReadFileType(c.out.c_str()), c.type) << c.out;
  }
  // The loaded comment travels into a FITS file.
  auto d = readFile(td.file("e.fits"));
  // The FITS input's comment, written by pnmtofits, is carried into the output header.
  EXPECT_NE(std::string(d.begin(), d.end()).find("COMMENT Created by pnmtofits."), std::string::npos);
  // The standard output, for XPM too.
  std::string out = run(std::string(QZ_BINARY) + " --convert --format xpm '" + in + "' -");
  // XPM written to standard output starts with its usual header, using the variable name "_".
  EXPECT_EQ(out.rfind("/* XPM */\nstatic char *_[] = {\n", 0), 0u) << out.substr(0, 60);
}

}  // namespace
