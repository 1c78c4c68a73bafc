// PostScript output rendered by Ghostscript: every colour style, compressed
// maps, preview, orientations, papers, scales; each picture pixel's centre
// at 720 dpi, the marked area inside the bounding box, the colorimage
// fallback, the run-length blocks, and PostScript files refused as input.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include <sstream>

#include "core/host.h"
#include "formats/ps.h"
#include "rastertest.h"

using namespace qztest;

namespace {

// The numbers on the line after the line that is exactly `label`.
std::vector<double> after(const std::string &ps, const std::string &label)
{
  size_t at = ps.find(label + "\n");
  std::vector<double> v;
  if (at == std::string::npos) return v;
  std::istringstream in(ps.substr(at + label.size() + 1, ps.find('\n', at + label.size() + 1) - at - label.size() - 1));
  double d;
  while (in >> d) v.push_back(d);
  return v;
}

std::vector<int> boundingBox(const std::string &ps, const char *key = "%%BoundingBox:")
{
  size_t at = ps.find(key);
  std::vector<int> v(4, 0);
  if (at == std::string::npos) return v;
  std::istringstream in(ps.substr(at + std::strlen(key)));
  for (int &x : v) in >> x;
  return v;
}

// Renders an EPS file at 720 dpi, cropped to its bounding box; prologue is
// PostScript run just before the page.
RGB render(const std::string &file, const std::string &prologue = "")
{
  std::string name = file;
  if (!prologue.empty()) {
    std::vector<unsigned char> bytes = readFile(file);
    std::string ps(bytes.begin(), bytes.end());
    ps.insert(ps.find("%%EndProlog\n") + 12, prologue);
    name = file + ".with-prologue.eps";
    writeFile(name, ps);
  }
  std::string out = run("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r720 -sDEVICE=ppmraw -sOutputFile=- '" + name + "'");
  return readP6(std::vector<unsigned char>(out.begin(), out.end()));
}

// The colour at the centre of every picture pixel on the rendered page.
RGB sampleCentres(const std::string &ps, const RGB &page, int w, int h)
{
  auto ll = after(ps, "% lower left corner");
  auto sz = after(ps, "% size of image (on paper, in 1/72inch coords)");
  auto bb = boundingBox(ps);
  bool landscape = ps.find("90 rotate 0 ") != std::string::npos;
  double t = landscape ? std::strtod(ps.c_str() + ps.find("90 rotate 0 ") + 12, nullptr) : 0;
  RGB out;
  out.w = w, out.h = h;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      double x = ll[0] + (i + 0.5) * sz[0] / w, y = ll[1] + sz[1] - (j + 0.5) * sz[1] / h;
      if (landscape) {
        double ox = -t - y;
        y = x, x = ox;
      }
      int px = (int)((x - bb[0]) * 10), py = (int)((bb[3] - y) * 10);
      size_t k = ((size_t)py * page.w + px) * 3;
      out.px.insert(out.px.end(), page.px.begin() + (long)k, page.px.begin() + (long)k + 3);
    }
  return out;
}

struct Variant {
  const char *name, *opts;
  const char *expect;  // "rgb", "grey", or the --colors style qz gives the expected picture with
};

const Variant variants[] = {
    {"rgb", "", "rgb"},
    {"grey", "--colors grey", "grey"},
    {"bw", "--colors bw", "bw"},
    {"reducedCompressed", "--colors reduced --compress", "reduced"},
    {"greyCompressed", "--colors grey --compress", "grey"},
    {"previewLandscape", "--preview --landscape", "rgb"},
    {"bwPreviewLandscapeA4", "--colors bw --preview --landscape --paper a4", "bw"},
    {"greyCompressedPreview", "--colors grey --compress --preview --paper b5", "grey"},
    {"scale317", "--scale 317 --paper a3", "rgb"},
    {"scale50", "--scale 50 --paper 8.5x14 --compress --colors reduced", "reduced"},
    {"max11x17", "--scale max --paper 11x17", "rgb"},
    {"film4x5", "--paper 4x5 --scale max", "rgb"},
    {"film35mm", "--paper 35mm", "rgb"},
};

class PsVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(PsVariants, GhostscriptRendersEveryPixel)
{
  const Variant &v = GetParam();
  TempDir td;
  Pic p = gradient24(12, 8);
  std::string src = writeWith(td, "ppm", "src.ppm", p.save());
  std::string out = td.file("o.eps"), err;
  ASSERT_EQ(runQzCmd(std::string("--convert ") + v.opts + " '" + src + "' '" + out + "'", &err), 0) << err;
  std::vector<unsigned char> bytes = readFile(out);
  std::string ps(bytes.begin(), bytes.end());
  EXPECT_EQ(ps.rfind("%!PS-Adobe-2.0 EPSF-2.0\n%%Title: " + out + "\n%%Creator: QZ 1.0\n%%BoundingBox: ", 0), 0u);
  EXPECT_NE(ps.find("origstate restore\n\n%%Trailer\n"), std::string::npos);

  RGB want;
  if (!std::strcmp(v.expect, "rgb")) {
    want = expandSave(p.save());
  } else if (!std::strcmp(v.expect, "grey")) {
    want = expandSave(p.save());
    for (size_t i = 0; i < want.px.size(); i += 3)
      want.px[i] = want.px[i + 1] = want.px[i + 2] = (unsigned char)qztest::greyOf(want.px[i], want.px[i + 1], want.px[i + 2]);
  } else {
    std::string ppm = td.file("want.ppm");
    ASSERT_EQ(runQzCmd(std::string("--convert --colors ") + v.expect + " '" + src + "' '" + ppm + "'"), 0);
    want = readP6(readFile(ppm));
  }
  RGB page = render(out);
  ASSERT_GT(page.w, 0);
  EXPECT_EQ(maxDiff(sampleCentres(ps, page, p.w, p.h), want), 0);

  // The box is the marks' (film recorders black the whole page), its far
  // corner at the picture's size rounded to the nearest point: within half
  // a point of where gs finds the marks.
  if (ps.find("film recorder") == std::string::npos) {
    std::string hires = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + out + "' 2>&1");
    std::istringstream in(hires.substr(hires.find("%%HiResBoundingBox:") + 19));
    double m[4];
    for (double &d : m) in >> d;
    auto bb = boundingBox(ps);
    EXPECT_GE(m[0], bb[0] - 0.01);
    EXPECT_GE(m[1], bb[1] - 0.01);
    EXPECT_NEAR(m[2], bb[2], 0.51);
    EXPECT_NEAR(m[3], bb[3], 0.51);
  } else {
    EXPECT_NE(ps.find("  0 setgray\n  fill\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Ghostscript, PsVariants, ::testing::ValuesIn(variants),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PsWriter, BoundingBoxRoundsEachCorner)
{
  // 12 x 8 pixels at 100 % on Letter, centred, by hand: the size is
  // 0.167" x 0.111" (rounded to 1/1000"), 12.024 x 7.992 points; the
  // position 4.1665" from the left and 5.4445" from the top, kept to
  // 4.167" and 5.445" (4.166" and 5.444" when halves round down), so the
  // lower left corner is (300, 392) and the far corner, the size rounded
  // to the nearest point, (312, 400): a corner rounded up would be 313.
  TempDir td;
  Pic p = gradient24(12, 8);
  std::string src = writeWith(td, "ppm", "src.ppm", p.save());
  std::string out = td.file("o.ps");
  ASSERT_EQ(runQzCmd("--convert '" + src + "' '" + out + "'"), 0);
  std::vector<unsigned char> bytes = readFile(out);
  std::string ps(bytes.begin(), bytes.end());
  EXPECT_EQ(boundingBox(ps), (std::vector<int>{300, 392, 312, 400}));
}

TEST(PsWriter, ColorimageFallbackRendersGrey)
{
  TempDir td;
  Pic p = gradient24(12, 8);
  std::string src = writeWith(td, "ppm", "src.ppm", p.save());
  std::string out = td.file("o.ps");
  ASSERT_EQ(runQzCmd("--convert '" + src + "' '" + out + "'"), 0);
  std::string prologue = "/origwhere /where load def\n"
                         "/where { dup /colorimage eq { pop false } { origwhere } ifelse } def\n";
  std::vector<unsigned char> bytes = readFile(out);
  std::string ps(bytes.begin(), bytes.end());
  EXPECT_NE(ps.find("% define 'colorimage' if it isn't defined\n"), std::string::npos);
  EXPECT_NE(ps.find("  } ifelse          % end of 'false' case\n"), std::string::npos);
  RGB want = expandSave(p.save());
  for (size_t i = 0; i < want.px.size(); i += 3)
    want.px[i] = want.px[i + 1] = want.px[i + 2] =
        (unsigned char)((20 * want.px[i] + 32 * want.px[i + 1] + 12 * want.px[i + 2]) / 64);
  EXPECT_EQ(maxDiff(sampleCentres(ps, render(out, prologue), p.w, p.h), want), 0);
}

TEST(PsWriter, RunsBecomeBlocksOfAtMost128)
{
  TempDir td;
  Pic p;
  p.w = 203, p.h = 1, p.type = PIC8;
  p.px.assign(200, 5);
  p.px.insert(p.px.end(), {1, 2, 3});
  p.r[5] = 255, p.r[1] = 10, p.g[2] = 20, p.b[3] = 30;
  psCompress = 1;
  SavePic sp = p.save();
  sp.numcols = 6;
  std::string out = writeWith(td, "ps", "r.ps", sp);
  psCompress = 0;
  std::vector<unsigned char> bytes = readFile(out);
  std::string ps(bytes.begin(), bytes.end());
  EXPECT_NE(ps.find("rlecmapimage\n\n7f05470582010203\n"), std::string::npos);
  EXPECT_NE(ps.find("% Compression made this file 1.31% of the uncompressed size.\n"), std::string::npos);
  EXPECT_NE(ps.find("/cmap 18 string def"), std::string::npos);
}

TEST(PsWriter, BlackAndWhitePreviewRows)
{
  TempDir td;
  Pic p;
  p.w = 10, p.h = 2, p.type = PIC8;
  p.px = {0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
  p.r[1] = p.g[1] = p.b[1] = 255;  // 1 is white
  psPreview = 1;
  std::string out = writeWith(td, "ps", "p.ps", p.save(F_BWDITHER));
  psPreview = 0;
  std::vector<unsigned char> bytes = readFile(out);
  std::string ps(bytes.begin(), bytes.end());
  // Black is 1 in the preview, white 1 in the image.
  EXPECT_NE(ps.find("%%BeginPreview: 10 2 1 2\n% aa00\n% 00c0\n%%EndPreview\n"), std::string::npos);
  EXPECT_NE(ps.find("image\n55c0\nff00\n"), std::string::npos);
}

TEST(PsReader, PostScriptIsRenderedThroughGhostscript)
{
  TempDir td;
  std::string ps = td.file("x.ps"), err;
  // A page drawing nothing gives no picture, and says so.
  writeFile(ps, "%!PS\n");
  EXPECT_EQ(runQzCmd("--convert '" + ps + "' '" + td.file("y.ppm") + "'", &err), 1);
  EXPECT_EQ(err, "qz: x.ps:  Ghostscript: no page rendered\n");
  EXPECT_EQ(run("ls '" + td.path + "'"), "x.ps\n");
  // A 3 x 2 point page filled black is 3 x 2 black pixels at 72 dpi.
  writeFile(ps, "%!PS\n<< /PageSize [3 2] >> setpagedevice 0 0 3 2 rectfill showpage\n");
  EXPECT_EQ(runQzCmd("--convert '" + ps + "' '" + td.file("y.ppm") + "'", &err), 0) << err;
  RGB y = readP6(readFile(td.file("y.ppm")));
  EXPECT_EQ(y.w, 3);
  EXPECT_EQ(y.h, 2);
  EXPECT_EQ(y.px, std::vector<unsigned char>(18, 0));
}

}  // namespace

namespace {

TEST(PsPage, CenterOriginMaxAndTheLimit)
{
  PSSetOrient(0);
  PSSetPaper(PSFindPaper("8.5X11"));
  psPicW = 144, psPicH = 72;
  PSSetScale(100, 100);
  EXPECT_DOUBLE_EQ(sz_inx, 2.0);
  EXPECT_DOUBLE_EQ(sz_iny, 1.0);
  EXPECT_EQ(dpix, 72);
  PSCenter();
  EXPECT_DOUBLE_EQ(pos_inx, 3.25);
  EXPECT_DOUBLE_EQ(pos_iny, 5.0);
  PSOrigin();
  EXPECT_DOUBLE_EQ(pos_inx, 0.0);
  EXPECT_DOUBLE_EQ(pos_iny, 10.0);
  // At least half the picture stays on the paper.
  PSSetPos(-5, 20);
  EXPECT_DOUBLE_EQ(pos_inx, -1.0);
  EXPECT_DOUBLE_EQ(pos_iny, 10.5);
  PSMax();
  EXPECT_DOUBLE_EQ(psScaleX, 375);
  EXPECT_DOUBLE_EQ(psScaleY, 375);
  EXPECT_DOUBLE_EQ(sz_inx, 7.5);
  EXPECT_DOUBLE_EQ(sz_iny, 3.75);
  EXPECT_EQ(dpix, 19);
  EXPECT_DOUBLE_EQ(pos_inx, 0.5);
  EXPECT_DOUBLE_EQ(pos_iny, 3.625);
  // Landscape swaps the paper; unknown papers are not found.
  PSSetOrient(1);
  EXPECT_DOUBLE_EQ(psizex, 11.0);
  EXPECT_DOUBLE_EQ(psizey, 8.5);
  EXPECT_EQ(PSFindPaper("letter"), -1);
  EXPECT_EQ(PSFindPaper("35MM"), 7);
  PSSetOrient(0);
  PSSetScale(100, 100);
}

}  // namespace
