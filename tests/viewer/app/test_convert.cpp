// qz --convert into the raster formats: the writer chosen by suffix or
// --format, the colour styles of --colors, standard output for every
// format, and files read back by netpbm.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include <sys/wait.h>

#include <set>

#include "rastertest.h"

using namespace qztest;

namespace {

int runQz(const std::string &args, std::string *err) { return runQzCmd(args, err); }

// Suffix, and the netpbm reader of the format (empty: read back by qz).
const std::pair<const char *, const char *> outFormats[] = {
    {"bmp", "bmptopnm"}, {"BMP", "bmptopnm"}, {"ras", "rasttopnm"}, {"tga", "tgatoppm"},
    {"rgb", "sgitopnm"}, {"bw", "sgitopnm"},  {"sgi", "sgitopnm"},  {"pm", ""},
};

RGB readBack(const char *peer, const std::string &file)
{
  if (peer[0]) return peerRead(peer, file);
  Loaded pd;
  EXPECT_EQ(LoadAnyFile(file.c_str(), &pd), 1) << GetISTR(1);
  return expand(pd);
}

TEST(QzConvertRaster, EveryFormatKeepsThePixels)
{
  TempDir td;
  for (const char *in : {"gif/photo120x80.quant256-interlaced.gif", "pnm/grad50x37.p6.ppm", "pnm/bits21x13.p4.pbm",
                         "bmp/odd5x3.win24.bmp", "xwd/xvfb-d8-pseudocolor-xlogo.xwd"}) {
    RGB want = readP6(readFile(fixture(std::string(in) + ".expected.ppm")));
    for (auto &[suffix, peer] : outFormats) {
      SCOPED_TRACE(std::string(in) + " -> " + suffix);
      std::string out = td.file(std::string("o.") + suffix), err;
      ASSERT_EQ(runQz("--convert '" + fixture(in) + "' '" + out + "'", &err), 0) << err;
      EXPECT_EQ(err, "");
      EXPECT_EQ(maxDiff(readBack(peer, out), want), 0);
    }
  }
  // Nothing is left beside the outputs.
  std::set<std::string> names;
  for (auto &[suffix, peer] : outFormats) names.insert(std::string("o.") + suffix);
  std::string ls = run("ls '" + td.path + "'");
  for (auto &n : names) EXPECT_NE(ls.find(n), std::string::npos);
  EXPECT_EQ(std::count(ls.begin(), ls.end(), '\n'), (long)names.size());
}

TEST(QzConvertRaster, ColourStyles)
{
  TempDir td;
  std::string in = fixture("pnm/grad50x37.p6.ppm");
  RGB src = readP6(readFile(in + ".expected.ppm"));
  for (auto &[suffix, peer] : outFormats) {
    SCOPED_TRACE(suffix);
    std::string out = td.file(std::string("c.") + suffix);
    ASSERT_EQ(runQz("--convert --colors grey '" + in + "' '" + out + "'", nullptr), 0);
    RGB grey = readBack(peer, out);
    ASSERT_EQ(grey.px.size(), src.px.size());
    // The picture is made grey before any writer sees it, so the IRIS
    // writer's own weights leave its greys as they are.
    for (size_t i = 0; i < src.px.size(); i += 3) {
      int g = qztest::greyOf(src.px[i], src.px[i + 1], src.px[i + 2]);
      ASSERT_EQ(grey.px[i], g) << i;
      ASSERT_EQ(grey.px[i + 2], g) << i;
    }
    ASSERT_EQ(runQz("--convert --colors bw '" + in + "' '" + out + "'", nullptr), 0);
    RGB bw = readBack(peer, out);
    std::set<int> values(bw.px.begin(), bw.px.end());
    EXPECT_EQ(values, (std::set<int>{0, 255}));
    ASSERT_EQ(runQz("--convert --colors reduced '" + in + "' '" + out + "'", nullptr), 0);
    RGB reduced = readBack(peer, out);
    EXPECT_EQ(reduced.w, src.w);
    std::set<long> colours;
    for (size_t i = 0; i + 2 < reduced.px.size(); i += 3)
      colours.insert(reduced.px[i] << 16 | reduced.px[i + 1] << 8 | reduced.px[i + 2]);
    EXPECT_LE(colours.size(), 256u);
  }
}

TEST(QzConvertRaster, FormatOptionAndStandardOutput)
{
  TempDir td;
  std::string in = fixture("sun/pal100_30x20.std8.ras");
  RGB want = readP6(readFile(in + ".expected.ppm"));
  for (const char *fmt : {"bmp", "ras", "tga", "rgb", "pm", "ppm"}) {
    SCOPED_TRACE(fmt);
    std::string file = td.file(std::string("named.") + fmt), odd = td.file("odd.name");
    ASSERT_EQ(runQz(std::string("--convert --format ") + fmt + " '" + in + "' '" + file + "'", nullptr), 0);
    ASSERT_EQ(runQz(std::string("--colors full --format ") + fmt + " --convert '" + in + "' '" + odd + "'", nullptr),
              1);  // --convert comes first
    ASSERT_EQ(runQz(std::string("--convert --colors full --format ") + fmt + " '" + in + "' '" + odd + "'", nullptr), 0);
    std::vector<unsigned char> a = readFile(file);
    EXPECT_EQ(readFile(odd), a);
    std::string piped = run(std::string(QZ_BINARY) + " --convert --format " + fmt + " '" + in + "' - | cat");
    EXPECT_EQ(std::vector<unsigned char>(piped.begin(), piped.end()), a);
    Loaded pd;
    ASSERT_EQ(LoadAnyFile(file.c_str(), &pd), 1) << GetISTR(1);
    EXPECT_EQ(maxDiff(expand(pd), want), 0);
  }
}

TEST(QzConvertRaster, BmpMapHoldsOnlyTheColoursInUse)
{
  // A 16-colour file whose loaded map has 256 entries, the rest black.
  TempDir td;
  std::string out = td.file("c16.bmp");
  ASSERT_EQ(runQz("--convert '" + fixture("bmp/c16_24x14.win4.bmp") + "' '" + out + "'", nullptr), 0);
  std::vector<unsigned char> f = readFile(out);
  ASSERT_GE(f.size(), 54u);
  EXPECT_EQ(f[28], 4);   // bits per pixel
  EXPECT_EQ(f[46], 16);  // colours used
  EXPECT_EQ(maxDiff(peerRead("bmptopnm", out), readP6(readFile(fixture("bmp/c16_24x14.win4.bmp.expected.ppm")))), 0);
}

TEST(QzConvertRaster, BadOptionsAndQuietFailures)
{
  TempDir td;
  std::string err;
  EXPECT_EQ(runQz("--convert --colors sepia a b", &err), 1);
  EXPECT_EQ(err, "qz: unknown colour style 'sepia' (full, grey, bw or reduced)\n");
  // A loader that explains itself on standard error leaves no empty line.
  writeFile(td.file("d16.ras"), readFile(fixture("hostile/sun/depth16.ras")));
  EXPECT_EQ(runQz("--convert '" + td.file("d16.ras") + "' '" + td.file("o.bmp") + "'", &err), 1);
  EXPECT_EQ(err, "Sun rasterfile image has depth 16\nDepths supported are 1, 8, 24, and 32\n");
  EXPECT_NE(access(td.file("o.bmp").c_str(), F_OK), 0);
  // A warning with its own line feed is printed once.
  EXPECT_EQ(runQz("--convert '" + fixture("hostile/bmp/cut-pixels.bmp") + "' '" + td.file("o.tga") + "'", &err),
            0);
  EXPECT_EQ(err, "qz: cut-pixels.bmp:  File appears truncated.  Winging it.\n");
}

}  // namespace
