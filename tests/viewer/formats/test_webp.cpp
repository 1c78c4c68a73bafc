// WebP reader: lossless and lossy pictures made by cwebp, with and without
// alpha, and an animation made by img2webp, compared with dwebp's, netpbm's
// and ImageMagick's decoding; hostile files; recognition by signature.
// WebP writer: files read back by dwebp, lossless exactly, lossy within a
// stated tolerance; failing writes.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include <set>

#include "formats/alpha.h"
#include "formats/registry.h"
#include "formats/webp.h"

#include "rastertest.h"

using namespace qztest;

namespace {

struct WebPFixture {
  const char *file;  // in fixtures/webp
  const char *kind;  // the description's words
};

const WebPFixture webpFixtures[] = {
    {"lossless.grad50x37.webp", "lossless"},
    {"lossless.odd5x3.webp", "lossless"},
    {"lossy.photo60x40.webp", "lossy"},
    {"lossy.odd11x3.webp", "lossy"},
    {"lossless-alpha.photo60x40.webp", "lossless, alpha"},
    {"lossy-alpha.photo60x40.webp", "lossy, alpha"},  // VP8 data and an ALPH chunk
    {"anim2.grad50x37.webp", "animated, 2 frames (first shown), alpha"},  // webpinfo: Alpha: 1
};

class WebPFixtures : public ::testing::TestWithParam<WebPFixture> {};

TEST_P(WebPFixtures, LoadsExactlyAsThePeerDecodesIt)
{
  const WebPFixture &fx = GetParam();
  std::string path = fixture(std::string("webp/") + fx.file);
  Loaded pd;
  EXPECT_EQ(loadAndCompare(LoadWebP, path, pd), 0);
  EXPECT_STREQ(GetISTR(1), "");
  char info[128];
  std::snprintf(info, sizeof info, "WebP, %s.  (%ld bytes)", fx.kind, (long)readFile(path).size());
  EXPECT_STREQ(pd.fullInfo, info);
  expectDescription(pd, PIC24, F_WEBP, F_FULLCOLOR, "WebP");
  EXPECT_EQ(ReadFileType(path.c_str()), RFT_WEBP);
}

INSTANTIATE_TEST_SUITE_P(Peers, WebPFixtures, ::testing::ValuesIn(webpFixtures),
                         [](const auto &info) { return testName(info.param.file); });

TEST(WebPAlpha, TheBackgroundShowsThroughByItsOpacity)
{
  // The lossless file keeps the photo's colours exactly with an opacity of
  // x/59 at column x: column 0 is the background, column 59 the photo.
  std::string path = fixture("webp/lossless-alpha.photo60x40.webp");
  RGB photo = readP6(readFile(fixture("webp/lossless-alpha.photo60x40.webp.expected.ppm")));
  unsigned char saved[3];
  std::memcpy(saved, alphaBackground, 3);
  alphaBackground[0] = 10, alphaBackground[1] = 20, alphaBackground[2] = 30;
  Loaded pd;
  int ok = LoadWebP(path.c_str(), &pd);
  std::memcpy(alphaBackground, saved, 3);
  ASSERT_EQ(ok, 1);
  RGB got = expand(pd);
  for (int y = 0; y < 40; y++) {
    const unsigned char *left = &got.px[(size_t)y * 60 * 3], *right = left + 59 * 3;
    EXPECT_EQ(std::vector<unsigned char>(left, left + 3), (std::vector<unsigned char>{10, 20, 30})) << y;
    // Fully opaque: the same over any background.
    const unsigned char *p = &photo.px[((size_t)y * 60 + 59) * 3];
    EXPECT_EQ(std::vector<unsigned char>(right, right + 3), std::vector<unsigned char>(p, p + 3)) << y;
  }
}

const Hostile webpHostile[] = {
    {"webp/huge.webp", 0, "Image is too large to load."},
    {"webp/riff-only.webp", 0, "WebP error: damaged data"},
    {"webp/cut-lossless.grad50x37.webp", 0, "WebP error: damaged data"},
    {"webp/cut-lossy.photo60x40.webp", 0, "WebP error: damaged data"},
    {"webp/cut-anim2.grad50x37.webp", 0, "WebP error: damaged animation"},
};

TEST(WebPHostile, FailCleanly)
{
  for (const Hostile &hc : webpHostile) checkHostile(LoadWebP, hc);
}

TEST(WebPProbe, BySignatureNotBySuffix)
{
  TempDir td;
  writeFile(td.file("x.jpg"), readFile(fixture("webp/lossy.odd11x3.webp")));
  EXPECT_EQ(ReadFileType(td.file("x.jpg").c_str()), RFT_WEBP);
  // A RIFF file of another kind (a WAVE sound) is not one.
  writeFile(td.file("s.webp"), std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
  EXPECT_EQ(ReadFileType(td.file("s.webp").c_str()), RFT_UNKNOWN);
}

// ---------------------------------------------------------------- writer

// dwebp's decoding of a file, as RGB.
RGB dwebp(const std::string &file)
{
  std::string out = run("dwebp -quiet -ppm -o - '" + file + "' 2>/dev/null");
  try {
    return readP6(std::vector<unsigned char>(out.begin(), out.end()));
  } catch (const std::exception &e) {
    ADD_FAILURE() << "dwebp could not read " << file << ": " << e.what();
    return {};
  }
}

// The first chunk's tag: "VP8L" for lossless data, "VP8 " for lossy.
std::string firstChunk(const std::string &file)
{
  std::vector<unsigned char> d = readFile(file);
  if (d.size() < 16 || std::string(d.begin(), d.begin() + 4) != "RIFF" || std::string(d.begin() + 8, d.begin() + 12) != "WEBP")
    return "not WebP";
  return std::string(d.begin() + 12, d.begin() + 16);
}

// An 8-bit and a 24-bit picture, as the peers read them.
struct Source {
  const char *file;  // in the fixtures
  const char *peer;  // netpbm's decoder, or "im"
  int type;          // the layout qz loads it in
};
const Source sources[] = {
    {"gif/photo120x80.quant256-interlaced.gif", "giftopnm", PIC8},
    {"src/photo120x80.ppm", "im", PIC24},
};

TEST(WebPWriter, ConvertWritesLosslessReadBackExactlyByDwebp)
{
  TempDir td;
  for (const Source &src : sources) {
    SCOPED_TRACE(src.file);
    std::string in = fixture(src.file), out = td.file("o.webp"), err;
    Loaded pd;
    ASSERT_EQ(LoadAnyFile(in.c_str(), &pd), 1);
    EXPECT_EQ(pd.type, src.type);  // both paths of the writer
    ASSERT_EQ(runQzCmd("--convert '" + in + "' '" + out + "'", &err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(firstChunk(out), "VP8L");
    RGB want = peerRead(src.peer, in);
    ASSERT_EQ(want.w, 120);
    EXPECT_EQ(maxDiff(dwebp(out), want), 0);
    // --format names it for another suffix.
    ASSERT_EQ(runQzCmd("--convert --format webp '" + in + "' '" + td.file("o.img") + "'", &err), 0) << err;
    EXPECT_EQ(readFile(td.file("o.img")), readFile(out));
  }
}

TEST(WebPWriter, EveryColourKindThroughTheSafeOutputReadBackExactly)
{
  TempDir td;
  Pic rgb = gradient24(37, 21), pal = palette8(23, 13, 200);
  for (const Pic *p : {&rgb, &pal}) {
    const Pic &src = *p;
    SCOPED_TRACE(src.type == PIC8 ? "8-bit" : "24-bit");
    RGB full = expandSave(src.save());
    EXPECT_EQ(maxDiff(dwebp(writeWith(td, "webp", "full.webp", src.save())), full), 0);
    // Grey: (11r + 16g + 5b) >> 5 of every pixel, in all three channels.
    RGB grey = full;
    for (size_t i = 0; i < grey.px.size(); i += 3)
      grey.px[i] = grey.px[i + 1] = grey.px[i + 2] = (unsigned char)greyOf(full.px[i], full.px[i + 1], full.px[i + 2]);
    EXPECT_EQ(maxDiff(dwebp(writeWith(td, "webp", "grey.webp", src.save(F_GREYSCALE))), grey), 0);
    RGB bw = dwebp(writeWith(td, "webp", "bw.webp", src.save(F_BWDITHER)));
    EXPECT_EQ(bw.w, src.w);
    EXPECT_EQ(std::set<int>(bw.px.begin(), bw.px.end()), (std::set<int>{0, 255}));
  }
  // A 24-bit picture of few colours reduced keeps them.
  Pic four = palette8(9, 5, 4);
  RGB fourRGB = expandSave(four.save());
  Pic four24;
  four24.w = 9, four24.h = 5, four24.px = fourRGB.px;
  EXPECT_EQ(maxDiff(dwebp(writeWith(td, "webp", "red.webp", four24.save(F_REDUCED))), fourRGB), 0);
  EXPECT_EQ(listDir(td.path).size(), 4u);
}

// Mean absolute difference per channel.
double meanDiff(const RGB &a, const RGB &b)
{
  double sum = 0;
  for (size_t i = 0; i < a.px.size(); i++) sum += std::abs(a.px[i] - b.px[i]);
  return a.px.empty() ? 0 : sum / (double)a.px.size();
}

TEST(WebPWriter, QualityMakesItLossyWithinTolerance)
{
  TempDir td;
  std::string in = fixture("src/photo120x80.ppm"), err;
  RGB src = peerRead("im", in);
  // Tolerance: the mean difference per channel from the source is at most
  // 1.25 times what the peer's encoder (cwebp -q N, read back by dwebp)
  // gives on this photo, and under 10 levels (cwebp: 7.5 at 10, 5.8 at 80,
  // 4.6 at 100).
  std::vector<size_t> sizes;
  for (const char *q : {"10", "80", "100"}) {
    SCOPED_TRACE(q);
    std::string out = td.file(std::string("q") + q + ".webp"), peer = td.file("peer.webp");
    ASSERT_EQ(runQzCmd(std::string("--convert --quality ") + q + " '" + in + "' '" + out + "'", &err), 0) << err;
    EXPECT_EQ(firstChunk(out), "VP8 ");
    RGB got = dwebp(out);
    ASSERT_EQ(got.w, 120);
    ASSERT_EQ(got.h, 80);
    sizes.push_back(readFile(out).size());
    run(std::string("cwebp -quiet -q ") + q + " '" + in + "' -o '" + peer + "'");
    double md = meanDiff(got, src), peerMd = meanDiff(dwebp(peer), src);
    std::remove(peer.c_str());
    EXPECT_GT(peerMd, 0.0);
    EXPECT_LE(md, 1.25 * peerMd);
    EXPECT_LT(md, 10.0);
    EXPECT_GT(md, 0.0);  // lossy indeed
  }
  EXPECT_LT(sizes[0], sizes[1]);
  EXPECT_LT(sizes[1], sizes[2]);
  EXPECT_EQ(runQzCmd("--convert --quality 0 '" + in + "' '" + td.file("x.webp") + "'", &err), 1);
  EXPECT_EQ(err, "qz: bad quality (1-100) '0'\n");
}

TEST(WebPWriter, FailedWritesReportAndLeaveNoFile)
{
  TempDir td;
  std::string out = td.file("old.webp");
  writeFile(out, std::string("the old contents"));
  EXPECT_TRUE(failsUnderSizeLimit(out, "webp", (out + ":  File too large").c_str()));
  std::vector<unsigned char> d = readFile(out);
  EXPECT_EQ(std::string(d.begin(), d.end()), "the old contents");
  EXPECT_EQ(listDir(td.path), std::vector<std::string>{"old.webp"});

  // qz --convert under the same limit and onto a full device: a message
  // and status 1.
  std::string in = fixture("src/photo120x80.ppm"), err, fresh = td.file("new.webp");
  int rc = std::system(("ulimit -f 4; exec " + std::string(QZ_BINARY) + " --convert '" + in + "' '" + fresh +
                        "' 2>'" + td.file("err") + "'").c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
  std::vector<unsigned char> e = readFile(td.file("err"));
  EXPECT_EQ(std::string(e.begin(), e.end()), "qz: " + fresh + ":  File too large\n");
  std::remove(td.file("err").c_str());
  EXPECT_EQ(listDir(td.path), std::vector<std::string>{"old.webp"});
  EXPECT_EQ(runQzCmd("--convert '" + in + "' /dev/full --format webp", &err), 1);
  EXPECT_EQ(err, "qz: /dev/full:  No space left on device\n");
  // Larger than the format holds.
  Pic wide = gradient24(16384, 1);
  EXPECT_EQ(WritePicFile(fresh.c_str(), FindSaveFormat("webp"), wide.save()), -1);
  EXPECT_EQ(std::string(GetISTR(1)), fresh + ":  File too large");
  EXPECT_EQ(listDir(td.path), std::vector<std::string>{"old.webp"});
}

}  // namespace
