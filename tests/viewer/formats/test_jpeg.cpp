// JPEG reader and writer: the peer-made fixtures (the same libjpeg decodes
// them, so exactly), comments, quick and colour-mapped loads, refused and
// broken files, and files we write checked against cjpeg through djpeg.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include <set>

#include "core/host.h"
#include "formats/jpeg.h"
#include "rastertest.h"

using namespace qztest;

namespace {

// Checks LoadJFIF and the JPEG writer. loadNormal fixes LoadJFIF's third argument at 0 for a
// normal load, while 1 asks for the reduced quick load. Fixtures must decode exactly, and the same
// way through LoadAnyFile. withAfterSOI and com splice COM markers or stray bytes in right after
// SOI, to test how comments are joined and which files are refused with which message. Further
// tests cover quick-load sizes and colour-mapped decodes against djpeg's quantisers. The writer is
// compared with cjpeg through djpeg, and its comment and CREATOR handling, grey output and failure
// on a full device are checked.
int loadNormal(const char *f, PICDESC *p) { return LoadJFIF(f, p, 0); }

struct JpegFixture {
  const char *file;
  bool grey;
  const char *comment;  // nullptr: none
};

const JpegFixture jpegFixtures[] = {
    {"jpeg/grad50x37.q75.jpg", false, nullptr},
    {"jpeg/photo120x80.progressive.jpg", false, nullptr},
    {"jpeg/grey19x11.grey.jpg", true, nullptr},
    {"jpeg/grad50x37.comment.jpg", false, "a JPEG comment"},
    {"jpeg/photo120x80.im-444.jpg", false, nullptr},
};

class JpegFixtures : public ::testing::TestWithParam<JpegFixture> {};

TEST_P(JpegFixtures, LoadsExactly)
{
  const JpegFixture &fx = GetParam();
  std::string path = fixture(fx.file);
  Loaded pd;
  EXPECT_EQ(loadAndCompare(loadNormal, path, pd), 0);
  EXPECT_STREQ(GetISTR(1), "");
  // Grey files load as PIC8 with an identity grey map (checked below); colour ones load as PIC24.
  EXPECT_EQ(pd.type, fx.grey ? PIC8 : PIC24);
  EXPECT_EQ(pd.saveFormat, F_JPEG);
  EXPECT_EQ(pd.colType, fx.grey ? F_GREYSCALE : F_FULLCOLOR);
  // A normal load keeps the picture at its full size, so normW and normH equal w and h.
  EXPECT_EQ(pd.normW, pd.w);
  EXPECT_EQ(pd.normH, pd.h);
  long size = (long)readFile(path).size();
  const char *kind = fx.grey ? "Greyscale" : "Color";
  // fullInfo and shortInfo use different spacing: "Color JPEG. (N bytes)" against "50x37 Color
  // JPEG. ", which has two spaces and a trailing one.
  EXPECT_EQ(std::string(pd.fullInfo), std::string(kind) + " JPEG. (" + std::to_string(size) + " bytes)");
  EXPECT_EQ(std::string(pd.shortInfo),
            std::to_string(pd.w) + "x" + std::to_string(pd.h) + " " + kind + "  JPEG. ");
  EXPECT_EQ(std::string(GetISTR(0)), "Loading " + std::to_string(pd.w) + "x" + std::to_string(pd.h) + " " + kind +
                                         " JPEG (" + std::to_string(size) + " bytes)...");
  if (fx.grey) {
    for (int i = 0; i < 256; i++) ASSERT_TRUE(pd.r[i] == i && pd.g[i] == i && pd.b[i] == i);
  }
  if (fx.comment)
    EXPECT_STREQ(pd.comment, fx.comment);
  else
    EXPECT_EQ(pd.comment, nullptr);
  // The main unit's reader table finds it.
  Loaded any;
  // LoadAnyFile goes through the main unit's reader table and must give the same pixels.
  ASSERT_EQ(LoadAnyFile(path.c_str(), &any), 1) << GetISTR(1);
  EXPECT_EQ(maxDiff(expand(any), expand(pd)), 0);
}

INSTANTIATE_TEST_SUITE_P(Peers, JpegFixtures, ::testing::ValuesIn(jpegFixtures),
                         [](const auto &info) { return testName(info.param.file); });

// A JPEG with extra bytes spliced in after SOI.
std::vector<unsigned char> withAfterSOI(const std::vector<unsigned char> &jpg, std::vector<unsigned char> extra)
{
  // SOI is the first two bytes, so the extra bytes come before every other marker in the file.
  std::vector<unsigned char> out(jpg.begin(), jpg.begin() + 2);
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), jpg.begin() + 2, jpg.end());
  return out;
}

std::vector<unsigned char> com(const std::string &text)
{
  // The COM length is big-endian and counts its own two bytes plus the text: "keep" gives ff fe 00
  // 06 followed by the four letters.
  size_t l = text.size() + 2;
  std::vector<unsigned char> m = {0xff, 0xfe, (unsigned char)(l >> 8), (unsigned char)l};
  m.insert(m.end(), text.begin(), text.end());
  return m;
}

std::string loadComment(const std::string &path)
{
  Loaded pd;
  EXPECT_EQ(LoadJFIF(path.c_str(), &pd, 0), 1) << GetISTR(1);
  return pd.comment ? pd.comment : "<none>";
}

TEST(JpegComments, JoinedDroppedAndFromPeers)
{
  TempDir td;
  std::string src = fixture("jpeg/grad50x37.q75.jpg");
  auto jpg = readFile(src);
  // Two COMs (wrjpgcom adds one after the one there) are joined.
  std::string two = td.file("two.jpg");
  run("wrjpgcom -comment 'first' '" + src + "' | wrjpgcom -comment 'second' > '" + two + "'");
  // The two comments are joined with no separator between them.
  EXPECT_EQ(loadComment(two), "firstsecond");
  // ImageMagick's comment.
  std::string im = td.file("im.jpg");
  run("convert '" + fixture("jpeg/grad50x37.q75.jpg.expected.ppm") + "' -set comment 'made by IM' '" + im + "'");
  EXPECT_EQ(loadComment(im), "made by IM");
  // A COM holding a zero byte adds nothing; the others stay.
  std::string zero = td.file("zero.jpg");
  auto withZero = com("keep");
  // A three-byte text with a zero byte in the middle, so its length field is 5.
  auto bad = com(std::string("a\0b", 3));
  withZero.insert(withZero.end(), bad.begin(), bad.end());
  auto more = com("!");
  withZero.insert(withZero.end(), more.begin(), more.end());
  writeFile(zero, withAfterSOI(jpg, withZero));
  // The COM holding the zero byte is left out, while "keep" and "!" still join.
  EXPECT_EQ(loadComment(zero), "keep!");
  // An empty COM is no comment.
  std::string empty = td.file("empty.jpg");
  writeFile(empty, withAfterSOI(jpg, com("")));
  // loadComment returns "" here, so an empty COM leaves pd.comment as an empty string rather than
  // null.
  EXPECT_EQ(loadComment(empty), "");
}

// A hostile file: the load fails with line 1 as given, leaving nothing.
void expectRefused(const std::string &path, const std::string &info)
{
  SCOPED_TRACE(path);
  ThrowOnFatal fatal;
  Loaded pd;
  SetISTR(1, "%s", "");
  EXPECT_EQ(LoadJFIF(path.c_str(), &pd, 0), 0);
  // Messages from the loader itself follow the base name with a colon and two spaces, while
  // libjpeg's own messages follow it with one, as the calls below show.
  EXPECT_EQ(std::string(GetISTR(1)), std::string(BaseName(path.c_str())) + info);
  EXPECT_EQ(pd.pic, nullptr);
  EXPECT_EQ(pd.comment, nullptr);
}

TEST(JpegRefused, CmykShortComCutAndBadMarkers)
{
  TempDir td;
  auto jpg = readFile(fixture("jpeg/grad50x37.comment.jpg"));
  std::string cmyk = td.file("cmyk.jpg");
  run("convert '" + fixture("jpeg/grad50x37.q75.jpg.expected.ppm") + "' -colorspace CMYK '" + cmyk + "'");
  expectRefused(cmyk, ":  can't read 4-plane JPEG file!");
  for (int len : {0, 1}) {
    std::string f = td.file("shortcom" + std::to_string(len) + ".jpg");
    // Length fields of 0 and 1 are below the 2 bytes that the field itself takes.
    writeFile(f, withAfterSOI(jpg, {0xff, 0xfe, 0, (unsigned char)len}));
    expectRefused(f, ":  corrupt JPEG comment (marker length below 2)");
  }
  // Cut in the headers: libjpeg's own message.
  std::string cut = td.file("cut.jpg");
  // 30 bytes end inside the headers, before any image.
  writeFile(cut, std::vector<unsigned char>(jpg.begin(), jpg.begin() + 30));
  expectRefused(cut, ": JPEG datastream contains no image");
  std::string badMarker = td.file("badmarker.jpg");
  // Marker 0xff02 with a length of 4 and two payload bytes, which is reported as an unsupported
  // marker.
  writeFile(badMarker, withAfterSOI(jpg, {0xff, 0x02, 0, 4, 0, 0}));
  expectRefused(badMarker, ": Unsupported marker type 0x02");
  // Cut in the pixel data: libjpeg warns, fills and the load stands.
  std::string cutData = td.file("cutdata.jpg");
  writeFile(cutData, std::vector<unsigned char>(jpg.begin(), jpg.begin() + (long)jpg.size() - 200));
  Loaded pd;
  SetISTR(1, "%s", "");
  EXPECT_EQ(LoadJFIF(cutData.c_str(), &pd, 0), 1);
  EXPECT_EQ(std::string(GetISTR(1)), "cutdata.jpg: Premature end of JPEG file");
  EXPECT_STREQ(pd.comment, "a JPEG comment");
}

TEST(JpegQuickLoad, ReducesAndKeepsTheFullSize)
{
  TempDir td;
  struct Case {
    int w, h, qw, qh;
  };
  // In these cases a quick load reduces the size: 800 wide by 4, 4000 by 8 and 480 by 2, while 479
  // and 100 stay at full size. normW and normH keep the full size in every case.
  for (Case c : {Case{800, 600, 200, 150}, Case{4000, 3000, 500, 375}, Case{480, 360, 240, 180}, Case{479, 360, 479, 360},
                 Case{100, 80, 100, 80}}) {
    SCOPED_TRACE(std::to_string(c.w));
    std::string f = td.file("big.jpg");
    // A flat-colour picture of the given size, made by netpbm and encoded with cjpeg's defaults.
    run("ppmmake rgb:80/40/20 " + std::to_string(c.w) + " " + std::to_string(c.h) + " | cjpeg > '" + f + "'");
    Loaded pd;
    ASSERT_EQ(LoadJFIF(f.c_str(), &pd, 1), 1) << GetISTR(1);
    EXPECT_EQ(pd.w, c.qw);
    EXPECT_EQ(pd.h, c.qh);
    EXPECT_EQ(pd.normW, c.w);
    EXPECT_EQ(pd.normH, c.h);
    EXPECT_EQ(pd.type, PIC24);
  }
}

// The 24/8 menu asks for 8 bits, locked, with a given method.
struct Mode824 {
  // Sets the 24/8 globals for the test's scope: 8 bits, locked, the given conversion method, and
  // the state reset to 0.
  explicit Mode824(int method) { picMode824 = PIC8, lock824 = 1, conv24 = method, state824 = 0; }
  // Restores 24-bit, unlocked, slow conversion and a zero state, so later tests start from those
  // values.
  ~Mode824() { picMode824 = PIC24, lock824 = 0, conv24 = CONV24_SLOW, state824 = 0; }
};

TEST(JpegColorMapped, MatchesDjpegQuantised)
{
  std::string src = fixture("jpeg/photo120x80.progressive.jpg");
  // The quick method must match djpeg's one-pass 256-colour quantiser, and the slow method its
  // default two-pass one.
  for (auto [method, opts] : {std::pair{CONV24_QUICK, "-colors 256 -onepass"}, std::pair{CONV24_SLOW, "-colors 256"}}) {
    SCOPED_TRACE(opts);
    Mode824 mode(method);
    Loaded pd;
    ASSERT_EQ(LoadJFIF(src.c_str(), &pd, 0), 1) << GetISTR(1);
    EXPECT_EQ(pd.type, PIC8);
    EXPECT_EQ(pd.colType, F_FULLCOLOR);
    // state824 is 1 after a load that came out 8-bit.
    EXPECT_EQ(state824, 1);
    std::set<int> used(pd.pic, pd.pic + pd.w * pd.h);
    EXPECT_LE(used.size(), 256u);
    std::string ppm = run(std::string("djpeg ") + opts + " -pnm '" + src + "'");
    EXPECT_EQ(maxDiff(expand(pd), readP6(std::vector<unsigned char>(ppm.begin(), ppm.end()))), 0);
  }
  // Best 24->8 and unlocked modes decode to 24 bits.
  Mode824 best(CONV24_BEST);
  Loaded pd;
  ASSERT_EQ(LoadJFIF(src.c_str(), &pd, 0), 1);
  EXPECT_EQ(pd.type, PIC24);
  EXPECT_EQ(state824, 0);
}

// ---------------------------------------------------------------- writer

TEST(JpegWriter, DecodesLikeCjpeg)
{
  TempDir td;
  std::string colour = fixture("jpeg/photo120x80.progressive.jpg.expected.ppm");
  std::string grey = td.file("grey.pgm");
  run("ppmtopgm '" + colour + "' > '" + grey + "'");
  for (const std::string &src : {colour, grey})
    for (int q : {5, 75, 95})
      for (int s : {0, 20}) {
        std::string tag = std::to_string(q) + "-" + std::to_string(s);
        SCOPED_TRACE(src + " " + tag);
        // The upper-case .JPG suffix must still select the JPEG writer.
        std::string ours = td.file("ours" + tag + ".JPG"), ref = td.file("ref" + tag + ".jpg"), err;
        // Quality 75 and smoothing 0 are passed by leaving the options out, so those runs also
        // test the defaults. cjpeg gets -baseline and the same settings.
        std::string opts = (q == 75 ? "" : " --quality " + std::to_string(q)) +
                           (s == 0 ? "" : " --smoothing " + std::to_string(s));
        ASSERT_EQ(runQzCmd("--convert" + opts + " '" + src + "' '" + ours + "'", &err), 0) << err;
        run("cjpeg -baseline -quality " + std::to_string(q) + " -smooth " + std::to_string(s) + " '" + src +
            "' > '" + ref + "'");
        std::string a = run("djpeg '" + ours + "'"), b = run("djpeg '" + ref + "'");
        EXPECT_FALSE(a.empty());
        // The files are compared after decoding, so they may differ in extra bytes such as our
        // comment but not in pixels.
        EXPECT_EQ(a, b);
        // A grey source must come out with one grey channel, and a colour one as sRGB.
        EXPECT_EQ(run("identify -format '%[channels]' '" + ours + "'"), src == grey ? "gray" : "srgb");
      }
  // --format and the other suffixes; bad values are refused.
  for (auto [name, opt] : {std::pair{"x.jpeg", ""}, std::pair{"x.jfif", ""}, std::pair{"x.bin", "--format jpeg "}}) {
    std::string out = td.file(name);
    EXPECT_EQ(runQzCmd(std::string("--convert ") + opt + "'" + colour + "' " + out), 0) << name;
    EXPECT_EQ(run("identify -format '%m' " + out), "JPEG") << name;
  }
  std::string err;
  // Quality 0 is refused with "bad quality" and exit status 1; smoothing 101 below is refused with
  // the same status.
  EXPECT_EQ(runQzCmd("--convert --quality 0 '" + colour + "' " + td.file("q.jpg"), &err), 1);
  EXPECT_NE(err.find("bad quality"), std::string::npos);
  EXPECT_EQ(runQzCmd("--convert --smoothing 101 '" + colour + "' " + td.file("s.jpg"), &err), 1);
}

TEST(JpegWriter, CommentWithCreatorLine)
{
  TempDir td;
  std::string src = td.file("c.ppm"), out = td.file("c.jpg");
  writeFile(src, "P3\n# first line\n# CREATOR: someone else\n# last\n1 1 255\n1 2 3\n");
  // The PPM reader joins the comment lines; the old creator goes.
  std::string in = td.file("in.jpg");
  struct Case {
    const char *comment, *want;
  };
  // Each saved comment in these cases ends with this line, which shows the default quality 75 and
  // smoothing 0.
  const char *creator = "CREATOR: QZ 1.0  Quality = 75, Smoothing = 0\n";
  // Traced by the cases: without a comment only the creator line is written. The first line
  // starting with "CREATOR:" is dropped and a later one is kept. The text is made to end in a
  // blank line, so "a\n" gains a newline while "a\n\n" stays as it is.
  for (Case c : {Case{nullptr, ""}, Case{"one\nCREATOR: old\ntwo", "one\ntwo\n\n"},
                 Case{"CREATOR: old\nCREATOR: older\n", "CREATOR: older\n\n"}, Case{"a\n\n", "a\n\n"},
                 Case{"a\n", "a\n\n"}}) {
    SCOPED_TRACE(c.comment ? c.comment : "none");
    Pic p = gradient24(7, 5);
    writeWith(td, "jpeg", "c.jpg", p.save(F_FULLCOLOR, c.comment));
    EXPECT_EQ(loadComment(out), std::string(c.want) + creator);
  }
  // What identify shows.
  Pic p = gradient24(7, 5);
  writeWith(td, "jpeg", "c.jpg", p.save(F_FULLCOLOR, "hello\nCREATOR: x\n"));
  // identify reports the same text, with the old creator line gone and the new one last.
  EXPECT_EQ(run("identify -format '%c' '" + out + "'"), std::string("hello\n\n") + creator);
}

TEST(JpegWriter, GreyPicturesGetOneComponentAndLongCommentsSurvive)
{
  TempDir td;
  // An 8-bit picture whose map is grey, and a grey 24-bit one.
  Pic p8 = palette8(9, 6, 16);
  // Making every map entry grey turns the 8-bit picture into a grey one.
  for (int i = 0; i < 256; i++) p8.g[i] = p8.b[i] = p8.r[i];
  Pic p24 = gradient24(9, 6);
  for (size_t i = 0; i < p24.px.size(); i += 3) p24.px[i + 1] = p24.px[i + 2] = p24.px[i];
  Pic colour8 = palette8(9, 6, 16);
  // 70000 characters with a newline every 80. This is more than one COM marker can hold, since its
  // 16-bit length also counts itself, so the text must span several markers and still come back
  // whole.
  std::string big(70000, 'x');
  for (size_t i = 0; i < big.size(); i += 80) big[i] = '\n';
  struct Case {
    const Pic *p;
    int style, type;
  };
  // Grey pictures, whether 8-bit with a grey map or 24-bit with equal channels, and any picture
  // saved greyscale all reload as PIC8. The coloured 8-bit picture saved in full colour reloads as
  // PIC24.
  for (Case c : {Case{&p8, F_FULLCOLOR, PIC8}, Case{&p24, F_FULLCOLOR, PIC8}, Case{&colour8, F_FULLCOLOR, PIC24},
                 Case{&colour8, F_GREYSCALE, PIC8}}) {
    std::string out = writeWith(td, "jpeg", "g.jpg", c.p->save(c.style, big.c_str()));
    Loaded pd;
    ASSERT_EQ(LoadJFIF(out.c_str(), &pd, 0), 1);
    EXPECT_EQ(pd.type, c.type);
    // The long text comes back with a blank line and the creator line appended.
    EXPECT_EQ(std::string(pd.comment), big + "\n\nCREATOR: QZ 1.0  Quality = 75, Smoothing = 0\n");
  }
}

TEST(JpegWriter, FailureLeavesNothing)
{
  TempDir td;
  Pic p = gradient24(300, 200);
  // A full device: the save fails and no file appears.
  SetISTR(1, "%s", "");
  EXPECT_EQ(WritePicFile("/dev/full", FindSaveFormat("jpeg"), p.save()), -1);
  EXPECT_NE(std::string(GetISTR(1)), "");
}

}  // namespace
