// PNG reader and writer: every colour type and depth made by ImageMagick and
// netpbm and compared with their decoding, transparency composited over the
// background (hand-worked), text chunks, hostile files, recognition by
// signature, and written files read back by ImageMagick, pngtopam and
// pngcheck.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "formats/alpha.h"
#include "formats/png.h"
#include "ui/dir.h"

#include "rastertest.h"

using namespace qztest;

namespace {

// One row per peer-made PNG: the file name, the picture type expected, the colour words in
// fullInfo, and the colour type.
struct PngFixture {
  const char *file;  // in fixtures/png
  int type;
  const char *kind;  // the description's colour words
  int colType;
};

// 16-bit grey and every grey+alpha file load as PIC24, while 8-bit grey stays PIC8. Only the 1-bit
// grey file is reported as F_BWDITHER.
const PngFixture pngFixtures[] = {
    {"grey1.bits21x13.png", PIC8, "1-bit grey", F_BWDITHER},
    {"grey2.grey19x11.png", PIC8, "2-bit grey", F_GREYSCALE},
    {"grey4.grey19x11.png", PIC8, "4-bit grey", F_GREYSCALE},
    {"grey8.grey19x11.png", PIC8, "8-bit grey", F_GREYSCALE},
    {"grey8.trns.grey19x11.png", PIC8, "8-bit grey", F_GREYSCALE},
    {"grey16.ramp16x4.png", PIC24, "16-bit grey", F_GREYSCALE},
    {"greya8.grey19x11.png", PIC24, "8-bit grey+alpha", F_GREYSCALE},
    {"greya16.grey19x11.png", PIC24, "16-bit grey+alpha", F_GREYSCALE},
    {"pal1.bits21x13.png", PIC8, "1-bit palette", F_FULLCOLOR},
    {"pal2.c4_12x10.png", PIC8, "2-bit palette", F_FULLCOLOR},
    {"pal2.trns.c4_12x10.png", PIC8, "2-bit palette", F_FULLCOLOR},
    {"pal4.c16_24x14.png", PIC8, "4-bit palette", F_FULLCOLOR},
    {"pal8.pal100_30x20.png", PIC8, "8-bit palette", F_FULLCOLOR},
    {"pal8.adam7.pal100_30x20.png", PIC8, "8-bit palette, interlaced", F_FULLCOLOR},
    {"rgb8.grad50x37.png", PIC24, "8-bit RGB", F_FULLCOLOR},
    {"rgb8.odd5x3.png", PIC24, "8-bit RGB", F_FULLCOLOR},
    {"rgb8.trns.grad50x37.png", PIC24, "8-bit RGB", F_FULLCOLOR},
    {"rgb8.adam7.photo120x80.png", PIC24, "8-bit RGB, interlaced", F_FULLCOLOR},
    {"rgb16.grad50x37.png", PIC24, "16-bit RGB", F_FULLCOLOR},
    {"rgb16.adam7.grad50x37.png", PIC24, "16-bit RGB, interlaced", F_FULLCOLOR},
    {"rgba8.photo120x80.png", PIC24, "8-bit RGBA", F_FULLCOLOR},
    {"rgba16.photo120x80.png", PIC24, "16-bit RGBA", F_FULLCOLOR},
};

class PngFixtures : public ::testing::TestWithParam<PngFixture> {};

TEST_P(PngFixtures, LoadsExactlyAsThePeerDecodesIt)
{
  const PngFixture &fx = GetParam();
  std::string path = fixture(std::string("png/") + fx.file);
  Loaded pd;
  // Zero from loadAndCompare means the pixels equal the peer's decoding.
  EXPECT_EQ(loadAndCompare(LoadPNG, path, pd), 0);
  EXPECT_STREQ(GetISTR(1), "");
  char info[128];
  // The expected text is "PNG, <kind>.  (<size> bytes)".
  std::snprintf(info, sizeof info, "PNG, %s.  (%ld bytes)", fx.kind, (long)readFile(path).size());
  EXPECT_STREQ(pd.fullInfo, info);
  expectDescription(pd, fx.type, F_PNG, fx.colType, "PNG");
  // The file is recognised as PNG by its contents.
  EXPECT_EQ(ReadFileType(path.c_str()), RFT_PNG);
}

INSTANTIATE_TEST_SUITE_P(Peers, PngFixtures, ::testing::ValuesIn(pngFixtures),
                         [](const auto &info) { return testName(info.param.file); });

// Sets the alpha background for one test.
struct AlphaBackground {
  unsigned char saved[3];
  AlphaBackground(int r, int g, int b)
  {
    std::memcpy(saved, alphaBackground, 3);
    alphaBackground[0] = (unsigned char)r, alphaBackground[1] = (unsigned char)g, alphaBackground[2] = (unsigned char)b;
  }
  ~AlphaBackground() { std::memcpy(alphaBackground, saved, 3); }
};

// Expands the loaded picture into packed RGB bytes, three per pixel.
std::vector<unsigned char> pixels(const PICDESC &pd)
{
  RGB e = expand(pd);
  return e.px;
}

TEST(PngAlpha, CompositedOverTheBackgroundByHand)
{
  // (200,100,0) at alpha 128 and (10,20,30) at alpha 0.
  std::string path = fixture("hostile/png/rgba2x1.png");
  {
    // White: 200*128/255 + 255*127/255 = 227.4, 100*128/255 + 127 = 177.2, 127.
    Loaded pd;
    // No AlphaBackground is in scope here, so the background is whatever alphaBackground already
    // holds.
    ASSERT_EQ(LoadPNG(path.c_str(), &pd), 1);
    EXPECT_EQ(pixels(pd), (std::vector<unsigned char>{227, 177, 127, 255, 255, 255}));
  }
  {
    AlphaBackground blue(0, 0, 255);
    Loaded pd;
    ASSERT_EQ(LoadPNG(path.c_str(), &pd), 1);
    // Over blue: 200*128/255 = 100.4, 100*128/255 = 50.2, and 255*127/255 = 127. The fully
    // transparent pixel becomes plain (0,0,255).
    EXPECT_EQ(pixels(pd), (std::vector<unsigned char>{100, 50, 127, 0, 0, 255}));
  }
  {
    // 16-bit grey 0x8000 at alpha 0x4000: 32768/4 + 49151 = 57343.1 of
    // 65535, 223.1 of 255; then opaque white.
    Loaded pd;
    ASSERT_EQ(LoadPNG(fixture("hostile/png/greya16-2x1.png").c_str(), &pd), 1);
    EXPECT_EQ(pixels(pd), (std::vector<unsigned char>{223, 223, 223, 255, 255, 255}));
  }
}

TEST(PngAlpha, TransparentPaletteEntryTakesTheBackground)
{
  // c4_12x10 has one colour, (255,34,85), marked transparent.
  AlphaBackground green(0, 200, 0);
  Loaded plain, trns;
  ASSERT_EQ(LoadPNG(fixture("png/pal2.c4_12x10.png").c_str(), &plain), 1);
  ASSERT_EQ(LoadPNG(fixture("png/pal2.trns.c4_12x10.png").c_str(), &trns), 1);
  std::vector<unsigned char> a = pixels(plain), b = pixels(trns);
  ASSERT_EQ(a.size(), b.size());
  int changed = 0;
  for (size_t i = 0; i < a.size(); i += 3) {
    bool red = a[i] == 255 && a[i + 1] == 34 && a[i + 2] == 85;
    std::vector<unsigned char> want = red ? std::vector<unsigned char>{0, 200, 0}
                                          : std::vector<unsigned char>{a[i], a[i + 1], a[i + 2]};
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + (long)i, b.begin() + (long)i + 3), want) << i / 3;
    changed += red;
  }
  // Exactly 27 pixels must have changed.
  EXPECT_EQ(changed, 27);  // ppmhist's count of that colour
}

TEST(PngAlpha, OptionParsing)
{
  unsigned char c[3] = {1, 2, 3};
  EXPECT_TRUE(ParseAlphaBackground("10,20,255", c));
  EXPECT_EQ(std::vector<unsigned char>(c, c + 3), (std::vector<unsigned char>{10, 20, 255}));
  EXPECT_TRUE(ParseAlphaBackground("#FF8000", c));
  EXPECT_EQ(std::vector<unsigned char>(c, c + 3), (std::vector<unsigned char>{255, 128, 0}));
  // Rejected forms: empty, too few or too many fields, a value above 255, a short hex string, a
  // non-hex digit, a minus sign, a blank after a comma, and a colour name.
  for (const char *bad : {"", "1,2", "1,2,256", "1,2,3,4", "#12345", "#12345g", "-1,2,3", "1, 2,3", "white"})
    EXPECT_FALSE(ParseAlphaBackground(bad, c)) << bad;
  // After the failures c still holds the last successful parse, #FF8000.
  EXPECT_EQ(std::vector<unsigned char>(c, c + 3), (std::vector<unsigned char>{255, 128, 0}));
}

TEST(PngText, ChunksBecomeTheComment)
{
  struct Case {
    const char *file, *comment;
  } cases[] = {
      {"png/text.odd5x3.png", "A short comment\nTitle: Odd five"},
      {"png/ztxt.odd5x3.png", "A short comment\nTitle: Odd five"},
      // iTXt, plain and compressed, then a tEXt after the picture data.
      {"hostile/png/itxt.png", "Gr\xc3\xbc\xc3\x9f" "e\nAuthor: Ana\nafter the data"},
      {"png/rgb8.odd5x3.png", nullptr},
  };
  // The text chunks are joined with newlines in file order. The first chunk's text appears bare,
  // and the Title chunk's as "Title: <text>".
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Loaded pd;
    ASSERT_EQ(LoadPNG(fixture(c.file).c_str(), &pd), 1);
    if (c.comment) {
      ASSERT_NE(pd.comment, nullptr);
      EXPECT_STREQ(pd.comment, c.comment);
    } else {
      // A file with no text chunks leaves comment null.
      EXPECT_EQ(pd.comment, nullptr);
    }
  }
}

// Each row gives a file under hostile/, the result LoadPNG should return, and the message
// checkHostile compares. A PNG cut short inside its rows still loads and reports the damage.
const Hostile pngHostile[] = {
    {"png/huge.png", 0, "Image is too large to load."},
    {"png/signature-only.png", 0, "PNG error: file ends too soon"},
    {"png/bad-crc.png", 0, "PNG error: IHDR: CRC error"},
    {"png/depth3.png", 0, "PNG error: Invalid IHDR data"},
    {"png/no-idat.png", 0, "PNG error: IEND: out of place"},
    {"png/cut-rows.png", 1, "PNG data damaged or cut short (file ends too soon)."},
    {"png/index-past-palette.png", 1, ""},
    {"png/text-longer-than-file.png", 0, "PNG error: file ends too soon"},
};

TEST(PngHostile, FailCleanlyOrLoadWhatIsThere)
{
  for (const Hostile &hc : pngHostile) checkHostile(LoadPNG, hc);
}

TEST(PngHostile, AChunkLongerThanTheFileIsNeverAllocated)
{
  // The 178-byte file declares a 1.99 GB iTXt chunk: qz --convert on it
  // must stay small (it grew to 1.9 GB when libpng saw the whole file).
  std::string file = fixture("hostile/png/text-longer-than-file.png");
  // The child sends its standard error to /dev/null and runs the built program to convert the file
  // into /dev/null. It exits 127 only if the exec itself fails.
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    execl(QZ_BINARY, QZ_BINARY, "--convert", file.c_str(), "/dev/null", static_cast<char *>(nullptr));
    _exit(127);
  }
  int st = 0;
  rusage ru{};
  // wait4 returns the child's resource use. The child must exit with status 1 and stay under
  // 400*1024 of ru_maxrss, which Linux counts in kilobytes.
  ASSERT_EQ(wait4(pid, &st, 0, &ru), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
  EXPECT_LT(ru.ru_maxrss, 400L * 1024) << "kB";
}

TEST(PngHostile, CutRowsKeepTheRowsRead)
{
  Loaded pd;
  ASSERT_EQ(LoadPNG(fixture("hostile/png/cut-rows.png").c_str(), &pd), 1);
  ASSERT_EQ(pd.w, 4);
  ASSERT_EQ(pd.h, 20);
  // Pixel (x, y) is (x, y, 7 x + 3 y); the file stops inside row 10 of 20.
  for (int y = 0; y < 20; y++) {
    // y*12 is pixel (0,y) in a 4-pixel-wide picture (4 pixels times 3 bytes), whose value is (0,
    // y, 3y). Rows from 10 on were never read and must stay black.
    std::vector<unsigned char> want{0, (unsigned char)y, (unsigned char)(3 * y)};
    if (y >= 10) want = {0, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(pd.pic + y * 12, pd.pic + y * 12 + 3), want) << y;
  }
}

TEST(PngHostile, PaletteIndicesPastTheMapAreBlack)
{
  Loaded pd;
  ASSERT_EQ(LoadPNG(fixture("hostile/png/index-past-palette.png").c_str(), &pd), 1);
  // The four pixels are red and blue from the palette, then two indices past its end, which come
  // out black.
  EXPECT_EQ(pixels(pd), (std::vector<unsigned char>{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}));
}

TEST(PngProbe, BySignatureNotBySuffix)
{
  TempDir td;
  std::vector<unsigned char> png = readFile(fixture("png/rgb8.odd5x3.png"));
  // PNG bytes under a .gif name are still PNG, and P6 text under a .png name is read as PBM.
  // Changing byte 1 of the signature makes the file unknown.
  writeFile(td.file("photo.gif"), png);
  EXPECT_EQ(ReadFileType(td.file("photo.gif").c_str()), RFT_PNG);
  writeFile(td.file("fake.png"), std::string("P6\n1 1\n255\nabc"));
  EXPECT_EQ(ReadFileType(td.file("fake.png").c_str()), RFT_PBM);
  png[1] = 'Q';
  writeFile(td.file("bent.png"), png);
  EXPECT_EQ(ReadFileType(td.file("bent.png").c_str()), RFT_UNKNOWN);
}

// ---------------------------------------------------------------- writer

// The IHDR's bit depth and colour type of a written file.
std::pair<int, int> depthAndType(const std::string &file)
{
  // The IHDR's bit depth and colour type sit at bytes 24 and 25, after the 8-byte signature, the
  // chunk length and type, and the 4-byte width and height. A shorter file gives {-1, -1}.
  std::vector<unsigned char> d = readFile(file);
  if (d.size() < 26) return {-1, -1};
  return {d[24], d[25]};
}

// ImageMagick and pngtopam must both decode the file exactly as want, and pngcheck -q must exit 0.
void expectPeersRead(const std::string &file, const RGB &want)
{
  SCOPED_TRACE(file);
  RGB im = peerRead("im", file);
  RGB nb = peerRead("pngtopam", file);
  EXPECT_EQ(im.w, want.w);
  EXPECT_EQ(im.h, want.h);
  EXPECT_EQ(maxDiff(im, want), 0);
  EXPECT_EQ(maxDiff(nb, want), 0);
  int st = 0;
  std::string out = run("pngcheck -q '" + file + "' 2>&1", &st);
  EXPECT_EQ(st, 0) << out;
}

TEST(PngWriter, EveryColourKindReadBackExactlyByPeers)
{
  TempDir td;
  Pic rgb = gradient24(37, 21);
  std::string f = writeWith(td, "png", "rgb.png", rgb.save());
  // 8 bits, colour type 2 (RGB).
  EXPECT_EQ(depthAndType(f), std::make_pair(8, 2));
  expectPeersRead(f, expandSave(rgb.save()));

  // The palette holds the colours used, at the depth their number needs.
  struct Pal {
    int colours, depth;
  } pals[] = {{2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {200, 8}};
  for (const Pal &p : pals) {
    SCOPED_TRACE(p.colours);
    Pic pic = palette8(23, 13, p.colours);
    std::string out = writeWith(td, "png", "pal.png", pic.save());
    EXPECT_EQ(depthAndType(out), std::make_pair(p.depth, 3));
    expectPeersRead(out, expandSave(pic.save()));
  }

  // Grey: the picture's greys at 8 bits, from a 24-bit and an 8-bit picture.
  Pic pal40 = palette8(23, 13, 40);
  for (const Pic *p : {&rgb, &pal40}) {
    const Pic &src = *p;
    std::string out = writeWith(td, "png", "grey.png", src.save(F_GREYSCALE));
    // Colour type 0 is grey; both sources are written at 8 bits.
    EXPECT_EQ(depthAndType(out), std::make_pair(8, 0));
    RGB want = expandSave(src.save());
    for (size_t i = 0; i < want.px.size(); i += 3) {
      int g = greyOf(want.px[i], want.px[i + 1], want.px[i + 2]);
      want.px[i] = want.px[i + 1] = want.px[i + 2] = (unsigned char)g;
    }
    expectPeersRead(out, want);
  }

  // Black and white: a two-colour picture stays as it is, at 1 bit.
  Pic bw;
  bw.w = 9, bw.h = 4, bw.type = PIC8;
  bw.r[1] = bw.g[1] = bw.b[1] = 255;
  // (i*5/3)&1 gives a mixed 0/1 pattern: i = 0, 1, 2, 3, 4 give 0, 1, 1, 1, 0.
  for (int i = 0; i < 36; i++) bw.px.push_back((unsigned char)((i * 5 / 3) & 1));
  std::string out = writeWith(td, "png", "bw.png", bw.save(F_BWDITHER));
  // A 1-bit grey file, colour type 0.
  EXPECT_EQ(depthAndType(out), std::make_pair(1, 0));
  expectPeersRead(out, expandSave(bw.save()));
}

TEST(PngWriter, CommentIsATextChunkAndReadsBack)
{
  TempDir td;
  Pic p = gradient24(5, 4);
  std::string f = writeWith(td, "png", "c.png", p.save(F_FULLCOLOR, "made by hand\nsecond line"));
  // identify's %c format prints the file's comment, so ImageMagick must see the text chunk.
  EXPECT_EQ(run("identify -format '%c' '" + f + "'"), "made by hand\nsecond line");
  Loaded pd;
  ASSERT_EQ(LoadPNG(f.c_str(), &pd), 1);
  EXPECT_STREQ(pd.comment, "made by hand\nsecond line");
}

TEST(PngWriter, ConvertPicksItBySuffixAndTakesTheCompressionLevel)
{
  TempDir td;
  std::string in = fixture("src/photo120x80.ppm");
  std::vector<long> sizes;
  // "0" and "9" pass --compression, and the empty string passes no option, giving o0.png, o.png
  // and o9.png.
  for (const char *level : {"0", "", "9"}) {
    std::string out = td.file(std::string("o") + level + ".png");
    std::string args = std::string("--convert ") + (*level ? std::string("--compression ") + level + " " : "") +
                       "'" + in + "' '" + out + "'";
    ASSERT_EQ(runQzCmd(args), 0) << args;
    std::vector<unsigned char> d = readFile(out);
    ASSERT_GE(d.size(), 8u);
    EXPECT_EQ(std::string(d.begin() + 1, d.begin() + 4), "PNG");
    sizes.push_back((long)d.size());
    expectPeersRead(out, readP6(readFile(in)));
  }
  // Level 0 stores the rows; 6 (the default) and 9 squeeze them.
  EXPECT_GT(sizes[0], 120 * 80 * 3);
  EXPECT_LT(sizes[1], sizes[0]);
  EXPECT_LE(sizes[2], sizes[1]);
  std::string err;
  // Level 10 is refused with status 1 and an exact message. The directory still holds only the
  // three earlier files.
  EXPECT_EQ(runQzCmd("--convert --compression 10 '" + in + "' '" + td.file("x.png") + "'", &err), 1);
  EXPECT_EQ(err, std::string("qz: bad compression (0-9) '10'\n"));
  EXPECT_TRUE(listDir(td.path).size() == 3);
}

TEST(PngWriter, FailedWriteLeavesTheOldFileWhole)
{
  TempDir td;
  std::string out = td.file("old.png");
  writeFile(out, std::string("the old contents"));
  // A write that fails must leave old.png byte for byte and leave no other file in the directory.
  EXPECT_TRUE(failsUnderSizeLimit(out, "png"));
  std::vector<unsigned char> d = readFile(out);
  EXPECT_EQ(std::string(d.begin(), d.end()), "the old contents");
  EXPECT_EQ(listDir(td.path), std::vector<std::string>{"old.png"});
}

TEST(PngWriter, SaveDialogEntryFollowsTheExistingOnes)
{
  // PNG's format number directly follows F_FILELIST. The suffix lookup ignores case ("x.PNG"), and
  // DirChangeSuffix swaps png and gif in both directions.
  EXPECT_EQ(F_FILELIST, 13);
  EXPECT_EQ(F_PNG, 14);
  ASSERT_NE(SaveFormatById(F_PNG), nullptr);
  EXPECT_STREQ(SaveFormatById(F_PNG)->name, "png");
  EXPECT_EQ(SaveFormatBySuffix("x.PNG"), SaveFormatById(F_PNG));
  EXPECT_STREQ(DirFormatSuffix(F_PNG, F_FULLCOLOR), "png");
  EXPECT_EQ(DirChangeSuffix("photo.gif", F_PNG, F_FULLCOLOR), "photo.png");
  EXPECT_EQ(DirChangeSuffix("photo.png", F_GIF, F_FULLCOLOR), "photo.gif");
}

}  // namespace
