// The selection unit without a display: coordinate conversions, clipboard
// records (built here byte by byte, independently of the builder), the
// reader's refusals with their messages and buttons, the clipboard file,
// and the pixel work of pasting.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/image.h"
#include "ui/cut.h"
#include "ui/dir.h"
#include "ui/misc.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appends v low byte first: 0x01020304 becomes 04 03 02 01.
void le32(Bytes &b, uint32_t v)
{
  for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * i)));
}
// Appends the low 16 bits of v, low byte first, so 65536 would be written as 0.
void le16(Bytes &b, int v) { b.push_back((unsigned char)v), b.push_back((unsigned char)(v >> 8)); }
// A header as the record format lays it out.
Bytes header(uint32_t len, int w, int h, int type, int transp = 0, int tindex = 0)
{
  // 14 bytes in all: the total record length in 4 bytes, width and height in 2 each, then type,
  // transparency flag and transparent index, then 3 zero bytes. The length counts the header: an
  // indexed record (type 0) is 14 + 768 map bytes + w*h indices, that is w*h + 782, and an RGB
  // record (type 1) is 3*w*h + 14.
  Bytes b;
  le32(b, len);
  le16(b, w), le16(b, h);
  b.push_back((unsigned char)type), b.push_back((unsigned char)transp), b.push_back((unsigned char)tindex);
  b.push_back(0), b.push_back(0), b.push_back(0);
  return b;
}

// ---- conversions ----

struct Geometry {
  // Crop offset, cropped size and shown size, copied into the globals that the coordinate
  // functions read.
  int cx, cy, cw, ch, ew, eh;
};
void setGeometry(const Geometry &g)
{
  // The globals keep these values after the test; setGeometry does not restore them.
  cXOFF = g.cx, cYOFF = g.cy, cWIDE = g.cw, cHIGH = g.ch, eWIDE = g.ew, eHIGH = g.eh;
}

TEST(CutCoords, TableOfConversionsWithNegativeAndNonIntegerRatios)
{
  // x: 3 picture pixels shown as 7 (ratio 7/3), crop offset 5; y: 10 shown
  // as 4 (ratio 2/5), offset 2. Every value worked by hand.
  setGeometry({5, 2, 3, 10, 7, 4});
  struct {
    int e, c;  // E2C along x
  } e2cx[] = {{0, 0}, {6, 2}, {7, 3}, {-1, -1}, {-7, -4}, {-8, -4}, {3, 1}};
  for (auto t : e2cx) {
    int cx, cy;
    CoordE2C(t.e, 0, &cx, &cy);
    EXPECT_EQ(cx, t.c) << "E2C x of " << t.e;
  }
  struct {
    int e, c;  // E2C along y
  } e2cy[] = {{3, 7}, {-1, -3}, {-4, -11}, {4, 10}};
  // Along y the scale is 10/4: 3 gives 7.5, which becomes 7; -1 gives -3; 4 gives exactly 10.
  for (auto t : e2cy) {
    int cx, cy;
    CoordE2C(0, t.e, &cx, &cy);
    EXPECT_EQ(cy, t.c) << "E2C y of " << t.e;
  }
  struct {
    int c, e;  // C2E along x: up for c >= 0, away from zero below
  } c2ex[] = {{0, 0}, {1, 3}, {2, 5}, {3, 7}, {-1, -3}, {-2, -5}, {-3, -7}};
  for (auto t : c2ex) {
    int ex, ey;
    CoordC2E(t.c, 0, &ex, &ey);
    EXPECT_EQ(ex, t.e) << "C2E x of " << t.c;
  }
  struct {
    int c, e;
  } c2ey[] = {{3, 2}, {-3, -2}, {10, 4}, {1, 1}, {-1, -1}, {-6, -3}};
  // Along y the scale is 4/10: 3 gives 1.2, which rounds up to 2, and -6 gives -2.4, which rounds
  // away from zero to -3, the same as along x.
  for (auto t : c2ey) {
    int ex, ey;
    CoordC2E(0, t.c, &ex, &ey);
    EXPECT_EQ(ey, t.e) << "C2E y of " << t.c;
  }
  int a, b;
  // P2C subtracts the crop offset, 6 - 5 = 1 and 1 - 2 = -1, and C2P adds it back.
  CoordP2C(6, 1, &a, &b);
  EXPECT_EQ(a, 1); EXPECT_EQ(b, -1);
  CoordC2P(1, -1, &a, &b);
  EXPECT_EQ(a, 6); EXPECT_EQ(b, 1);
  CoordP2E(6, 5, &a, &b);  // C 1,3
  EXPECT_EQ(a, 3); EXPECT_EQ(b, 2);
  CoordE2P(6, -1, &a, &b);  // C 2,-3
  // Adding the offsets 5 and 2 to C (2, -3) gives picture point (7, -1).
  EXPECT_EQ(a, 7); EXPECT_EQ(b, -1);
}

TEST(CutCoords, CropRect2RectClipsAndLeavesOnePixel)
{
  struct {
    int x, y, w, h, ex, ey, ew, eh;
  } cases[] = {
      {-3, -2, 10, 10, 0, 0, 7, 8},   // over the top left
      {5, 5, 100, 100, 5, 5, 15, 25},  // over the bottom right
      {30, 40, 5, 5, 19, 29, 1, 1},    // wholly outside: one pixel in the corner
      {-10, 2, 3, 3, 0, 2, 1, 3},      // wholly left
  };
  // The rectangle is clipped to the 20 by 30 area at 0,0. The first case loses 3 columns and 2
  // rows, leaving 7 by 8; the second is cut to 20 - 5 = 15 by 30 - 5 = 25. A rectangle wholly
  // outside shrinks to one pixel in the nearest edge, and only along the side that is outside.
  for (auto c : cases) {
    int x = c.x, y = c.y, w = c.w, h = c.h;
    CropRect2Rect(&x, &y, &w, &h, 0, 0, 20, 30);
    EXPECT_EQ(x, c.ex); EXPECT_EQ(y, c.ey); EXPECT_EQ(w, c.ew); EXPECT_EQ(h, c.eh) << c.x << "," << c.y;
  }
}

// ---- records ----

TEST(CutRecord, Exactly256ColoursGiveAnIndexedRecordInFirstAppearanceOrder)
{
  // 20 x 18 picture; the 17 x 16 selection at 2,1 holds 272 pixels of 256
  // colours (green tells them apart), pixel i of the selection having
  // colour number i % 256. Outside: (1, 2, 3).
  const int pw = 20, ph = 18, sx = 2, sy = 1, w = 17, h = 16;
  // Every pixel starts as (1, 2, 3), which matches no selection colour; if pixels outside the
  // selection were counted, it would be a 257th colour and the record would turn RGB.
  Bytes pic((size_t)pw * ph * 3);
  for (size_t i = 0; i < pic.size(); i += 3) pic[i] = 1, pic[i + 1] = 2, pic[i + 2] = 3;
  // Green equals k, so all 256 colours differ; red wraps at 256 and alone would not tell them
  // apart.
  auto colour = [](int k, unsigned char *p) { p[0] = (unsigned char)(k * 7), p[1] = (unsigned char)k, p[2] = (unsigned char)(255 - k); };
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) colour((j * w + i) % 256, &pic[((size_t)(sy + j) * pw + sx + i) * 3]);
  // 17 * 16 = 272 indices plus 782 gives a length of 1054.
  Bytes want = header((uint32_t)(w * h + 782), w, h, 0);
  for (int k = 0; k < 256; k++) {
    unsigned char c[3];
    colour(k, c);
    want.insert(want.end(), c, c + 3);
  }
  // Colour k first appears at selection pixel k, so first-appearance order gives it index k, and
  // pixel i gets i % 256.
  for (int i = 0; i < w * h; i++) want.push_back((unsigned char)(i % 256));
  ASSERT_EQ(want.size(), (size_t)(w * h + 782));
  Bytes got;
  ASSERT_TRUE(BuildClipRecord(pic.data(), PIC24, pw, ph, nullptr, nullptr, nullptr, 0, sx, sy, w, h, got));
  EXPECT_EQ(got, want);
}

TEST(CutRecord, Colour257MakesAnRgbRecord)
{
  const int w = 257, h = 1;
  Bytes pic((size_t)w * 3);
  // Red and green together count from 0 to 256, so the 257 pixels are all distinct, one more than
  // an indexed record can hold.
  for (int i = 0; i < w; i++) pic[3 * i] = (unsigned char)(i & 255), pic[3 * i + 1] = (unsigned char)(i >> 8), pic[3 * i + 2] = 9;
  // An RGB record is the header followed by the pixels unchanged: 3 * 257 + 14 = 785 bytes.
  Bytes want = header(3 * w * h + 14, w, h, 1);
  want.insert(want.end(), pic.begin(), pic.end());
  Bytes got;
  ASSERT_TRUE(BuildClipRecord(pic.data(), PIC24, w, h, nullptr, nullptr, nullptr, 0, 0, 0, w, h, got));
  EXPECT_EQ(got.size(), (size_t)(3 * 257 + 14));
  EXPECT_EQ(got, want);
}

TEST(CutRecord, EightBitPictureKeepsItsMapAndZeroesUnusedEntries)
{
  unsigned char r[256], g[256], b[256];
  for (int i = 0; i < 256; i++) r[i] = g[i] = b[i] = 0xEE;  // junk past numcols
  // Only the first numcols = 3 entries are copied; the other 253 must come out as zero, not the
  // 0xEE junk.
  r[0] = 10, g[0] = 20, b[0] = 30, r[1] = 40, g[1] = 50, b[1] = 60, r[2] = 70, g[2] = 80, b[2] = 90;
  // 4 x 3 picture, the 2 x 2 selection at 1,1.
  Bytes pic = {0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 1, 0};
  Bytes want = header(4 + 782, 2, 2, 0);
  const unsigned char map[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  want.insert(want.end(), map, map + 9);
  want.resize(14 + 768, 0);
  // Picture row 1 is 1 2 0 1 and row 2 is 2 2 1 0; columns 1 and 2 give 2 0 and 2 1, copied as
  // indices without renumbering.
  for (unsigned char v : {2, 0, 2, 1}) want.push_back(v);
  Bytes got;
  ASSERT_TRUE(BuildClipRecord(pic.data(), PIC8, 4, 3, r, g, b, 3, 1, 1, 2, 2, got));
  EXPECT_EQ(got, want);
}

TEST(CutRecord, ASideTheRecordCannotHoldIsRefused)
{
  Bytes pic(3), got;
  // A side of 65536 does not fit the 16-bit width or height field, so both the 8-bit and the
  // 24-bit build are refused and got stays empty.
  EXPECT_FALSE(BuildClipRecord(pic.data(), PIC8, 1, 1, pic.data(), pic.data(), pic.data(), 1, 0, 0, 65536, 1, got));
  EXPECT_FALSE(BuildClipRecord(pic.data(), PIC24, 1, 1, nullptr, nullptr, nullptr, 0, 0, 0, 1, 65536, got));
  EXPECT_TRUE(got.empty());
}

TEST(CutRecord, ValidationTable)
{
  // A zero-filled 8-bit record of the right size for w by h, carrying whatever length field is
  // passed.
  auto rec8 = [](int w, int h, uint32_t len, int type = 0) {
    Bytes b = header(len, w, h, type);
    b.resize(14 + 768 + (size_t)w * h, 0);
    return b;
  };
  // A 2 by 2 RGB record: 14 + 12 = 26 bytes, with every pixel byte 7.
  Bytes rgb = header(3 * 2 * 2 + 14, 2, 2, 1);
  rgb.resize(26, 7);
  struct {
    const char *what;
    Bytes rec;
    bool ok;
  } cases[] = {
      {"good 8-bit", rec8(3, 2, 6 + 782), true},
      {"good rgb", rgb, true},
      {"lying length", rec8(3, 2, 6 + 783), false},
      {"length of the other type", rec8(3, 2, 3 * 6 + 14), false},
      {"type 2", rec8(3, 2, 6 + 782, 2), false},
      {"zero width", rec8(0, 2, 782), false},
      {"zero height", rec8(3, 0, 782), false},
      {"short header", Bytes(13, 0), false},
      {"fewer bytes than its length", Bytes(rgb.begin(), rgb.end() - 1), false},
  };
  // Each refused case breaks one rule: a length field not equal to the size its type implies (the
  // "other type" case puts the RGB size 3 * 6 + 14 = 32 on an 8-bit record), a type other than 0
  // or 1, a zero side, a header under 14 bytes, or a buffer shorter than its stated length.
  for (auto &c : cases) {
    ClipInfo ci{};
    EXPECT_EQ(ClipRecordInfo(c.rec.data(), c.rec.size(), &ci), c.ok) << c.what;
  }
  ClipInfo ci{};
  ASSERT_TRUE(ClipRecordInfo(rgb.data(), rgb.size(), &ci));
  EXPECT_EQ(ci.w, 2); EXPECT_EQ(ci.h, 2); EXPECT_EQ(ci.type, 1);
}

// ---- the clipboard file ----

struct Notices {
  std::vector<std::pair<std::string, std::string>> seen;
};
// The hook is a lambda without captures so it can be stored as a plain function pointer; it
// reaches the current test's list through this global.
Notices *notices;

class CutFile : public testing::Test {
protected:
  std::string dir, oldHome, oldCwd;
  bool hadHome = false;
  Notices n;
  void (*oldHook)(const char *, const char *) = nullptr;
  // Each test gets a fresh directory as HOME, so the clipboard file is created there; HOME, the
  // working directory and the notice hook are saved for TearDown.
  void SetUp() override
  {
    // mkdtemp replaces the XXXXXX in tmpl in place and creates the directory.
    char tmpl[] = "/tmp/cutfileXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    if (const char *h = std::getenv("HOME")) hadHome = true, oldHome = h;
    setenv("HOME", dir.c_str(), 1);
    char cwd[4096];
    // If getcwd fails, TearDown returns to / instead.
    oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
    notices = &n;
    oldHook = noticeHook;
    noticeHook = [](const char *text, const char *button) { notices->seen.emplace_back(text, button); };
  }
  void TearDown() override
  {
    // Restores what SetUp changed, then removes the directory with everything the test left in it.
    noticeHook = oldHook;
    if (hadHome) setenv("HOME", oldHome.c_str(), 1);
    else unsetenv("HOME");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE();
    std::system(("rm -rf " + dir).c_str());
  }
  // The clipboard file's expected path under the temporary HOME.
  std::string path() const { return dir + "/.qzclip"; }
  void put(const Bytes &b, const std::string &p) const
  {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
  }
  bool exists(const std::string &p) const { return access(p.c_str(), F_OK) == 0; }
  int filesIn() const
  {
    std::string cmd = "ls -A " + dir + " | wc -l";
    // Counts the directory's entries, hidden ones included: ls -A lists one per line and wc -l
    // counts the lines. Unreadable output gives -1, and a failed popen leaves 0.
    FILE *f = popen(cmd.c_str(), "r");
    int k = 0;
    if (f && std::fscanf(f, "%d", &k) != 1) k = -1;
    if (f) pclose(f);
    return k;
  }
};

TEST_F(CutFile, ReaderDefectsGiveTheirMessageAndButtonAndRemoveTheFile)
{
  Bytes good = header(3 * 1 * 2 + 14, 1, 2, 1);
  good.resize(20, 5);
  struct {
    const char *what;
    Bytes file;  // empty: no file
    const char *text, *button;
  } cases[] = {
      {"3-byte file", Bytes{1, 2, 3}, "Error occurred while reading clipboard file.\n\n  ", "\nGlork!"},
      {"short body", Bytes(good.begin(), good.end() - 3), "Error occurred while reading clipboard file.\n\n  ",
       "\nNertz!"},
      {"length field past the end of the file", header(0x7fffffff, 1, 1, 1), "Error occurred while reading clipboard file.\n\n  ",
       "\nNertz!"},
      {"no file", Bytes{}, "Can't read clipboard file '", "\nBletch!"},
  };
  // The file is written only when the case has bytes. The reader deletes each defective file, so
  // the last case, which has no bytes, finds no file; it must stay after the others.
  for (auto &c : cases) {
    n.seen.clear();
    if (!c.file.empty()) put(c.file, path());
    Bytes rec;
    EXPECT_FALSE(ReadClipFile(rec)) << c.what;
    EXPECT_TRUE(rec.empty()) << c.what;
    ASSERT_EQ(n.seen.size(), 1u) << c.what;
    // rfind(text, 0) == 0 means the message starts with text.
    EXPECT_EQ(n.seen[0].first.rfind(c.text, 0), 0u) << c.what << ": " << n.seen[0].first;
    EXPECT_EQ(n.seen[0].second, c.button) << c.what;
    EXPECT_FALSE(exists(path())) << c.what << ": the file stays";
  }
  // The name is in the message.
  EXPECT_NE(n.seen.back().first.find(path()), std::string::npos);
  // A good file reads back whole and stays.
  n.seen.clear();
  // A 1 by 2 RGB record of 3 * 2 + 14 = 20 bytes is valid and must come back unchanged, with no
  // notice.
  put(good, path());
  Bytes rec;
  EXPECT_TRUE(ReadClipFile(rec));
  EXPECT_EQ(rec, good);
  EXPECT_TRUE(n.seen.empty());
  EXPECT_TRUE(exists(path()));
}

TEST_F(CutFile, WriterRenamesIntoPlaceAndReplacesASymbolicLink)
{
  Bytes rec = header(20, 1, 2, 1);
  rec.resize(20, 0x42);
  // A link planted at the name: the target must stay untouched.
  std::string victim = dir + "/victim";
  put(Bytes{'k', 'e', 'e', 'p'}, victim);
  ASSERT_EQ(symlink(victim.c_str(), path().c_str()), 0);
  EXPECT_TRUE(WriteClipFile(rec));
  struct stat st;
  // lstat reports on the name itself, so after the write the name must hold a regular file rather
  // than the link, and the link's target must still read "keep".
  ASSERT_EQ(lstat(path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  std::ifstream v(victim);
  std::string kept((std::istreambuf_iterator<char>(v)), {});
  EXPECT_EQ(kept, "keep");
  Bytes back;
  EXPECT_TRUE(ReadClipFile(back));
  EXPECT_EQ(back, rec);
  // Two entries remain: the victim and the clipboard file.
  EXPECT_EQ(filesIn(), 2) << "no temporary file left";
  EXPECT_TRUE(n.seen.empty());
}

TEST_F(CutFile, AFailedWriteKeepsThePreviousClipboard)
{
  Bytes old = header(20, 1, 2, 1);
  old.resize(20, 1);
  put(old, path());
  Bytes big = header(3 * 100 * 100 + 14, 100, 100, 1);
  big.resize(3 * 100 * 100 + 14, 2);
  // Files may not grow past 1000 bytes for a moment (the signal ignored,
  // so the write fails with EFBIG instead).
  struct rlimit was;
  getrlimit(RLIMIT_FSIZE, &was);
  // The 30014-byte record (3 * 100 * 100 + 14) meets a 1000-byte file size limit. SIGXFSZ would
  // end the process by default; ignoring it turns the oversized write into an error.
  auto oldSig = signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = was;
  lim.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  bool ok = WriteClipFile(big);
  // The limit and the signal are restored before any assertion, so a failure below cannot leave
  // them in place.
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, oldSig);
  EXPECT_FALSE(ok);
  ASSERT_EQ(n.seen.size(), 1u);
  EXPECT_EQ(n.seen[0].first.rfind("Error occurred while writing to clipboard file.\n\n  ", 0), 0u) << n.seen[0].first;
  EXPECT_EQ(n.seen[0].second, "\nGlork!");
  // Only the previous clipboard file is left, and the old record reads back unchanged.
  EXPECT_EQ(filesIn(), 1) << "the temporary file is removed";
  n.seen.clear();
  Bytes back;
  EXPECT_TRUE(ReadClipFile(back));
  EXPECT_EQ(back, old);
}

TEST_F(CutFile, WithoutHomeTheFileIsInTheCurrentDirectory)
{
  unsetenv("HOME");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // With HOME unset the name is relative, so changing into the temporary directory puts the file
  // there; TearDown restores the working directory.
  EXPECT_EQ(ClipFileName(), "./.qzclip");
  Bytes rec = header(20, 1, 2, 1);
  rec.resize(20, 3);
  EXPECT_TRUE(WriteClipFile(rec));
  EXPECT_TRUE(exists(dir + "/.qzclip"));
}

// ---- pasting ----

Bytes record8(int w, int h, const std::vector<std::array<int, 3>> &map, const Bytes &idx, int transp = 0,
              int tindex = 0)
{
  // Same layout as header: the given map entries, zeros to fill 768 bytes, then the w*h indices.
  Bytes b = header((uint32_t)(w * h + 782), w, h, 0, transp, tindex);
  for (auto &c : map)
    for (int v : c) b.push_back((unsigned char)v);
  b.resize(14 + 768, 0);
  b.insert(b.end(), idx.begin(), idx.end());
  return b;
}

TEST(CutPaste, EightBitReusesAppendsThenTakesTheNearest)
{
  // The map starts with two colours: entry 0 is black and entry 1 is (200, 0, 0).
  unsigned char r[256] = {0, 200}, g[256] = {0, 0}, b[256] = {0, 0};
  int numcols = 2;
  Bytes pic(3 * 2, 0);
  // Record colours: 0 = (200,0,0) already in the map as 1; 1 = (0,0,250) new.
  Bytes rec = record8(2, 1, {{200, 0, 0}, {0, 0, 250}}, {0, 1});
  ClipInfo ci{};
  ASSERT_TRUE(ClipRecordInfo(rec.data(), rec.size(), &ci));
  EXPECT_EQ(ClipPasteQuestion(rec.data(), ci, PIC8, r, g, b, numcols), PASTEQ_NONE);
  PasteTarget t{pic.data(), PIC8, 3, 2, r, g, b, &numcols};
  // Pasting the 2 by 1 record at 1,1 of the 3 by 2 picture writes index 1 (reused) and index 2
  // (appended) into its second row.
  ASSERT_TRUE(ClipPastePixels(rec.data(), ci, t, 1, 1, 2, 1));
  EXPECT_EQ(numcols, 3);
  EXPECT_EQ(r[2], 0); EXPECT_EQ(g[2], 0); EXPECT_EQ(b[2], 250);
  EXPECT_EQ(pic, (Bytes{0, 0, 0, 0, 1, 2}));

  // A full map: the new colour (10,10,240) goes to the nearest entry,
  // (0,0,250) at squared distance 300, not (0,0,0) or (200,0,0).
  for (int i = 3; i < 256; i++) r[i] = g[i] = b[i] = 128;
  numcols = 256;
  Bytes rec2 = record8(1, 1, {{10, 10, 240}}, {0});
  ASSERT_TRUE(ClipRecordInfo(rec2.data(), rec2.size(), &ci));
  EXPECT_EQ(ClipPasteQuestion(rec2.data(), ci, PIC8, r, g, b, numcols), PASTEQ_NONE)
      << "the map holds only 4 distinct colours";
  PasteTarget t2{pic.data(), PIC8, 3, 2, r, g, b, &numcols};
  // (10, 10, 240) is 100 + 100 + 100 = 300 from (0, 0, 250) but 2·118² + 112² = 40392 from grey
  // 128, and farther still from black or red, so index 2 is taken and numcols stays 256.
  ASSERT_TRUE(ClipPastePixels(rec2.data(), ci, t2, 0, 0, 1, 1));
  EXPECT_EQ(pic[0], 2);
  EXPECT_EQ(numcols, 256);
}

TEST(CutPaste, QuestionsComeWhereTheyAreDue)
{
  unsigned char r[256], g[256], b[256];
  for (int i = 0; i < 256; i++) r[i] = (unsigned char)i, g[i] = b[i] = 0;
  Bytes rec = record8(1, 1, {{0, 1, 0}}, {0});
  ClipInfo ci{};
  ASSERT_TRUE(ClipRecordInfo(rec.data(), rec.size(), &ci));
  // The map holds 256 distinct reds with green 0, so (0, 1, 0) is not in it: a full map asks about
  // colours, a map with one free slot does not, and a 24-bit target never does.
  EXPECT_EQ(ClipPasteQuestion(rec.data(), ci, PIC8, r, g, b, 256), PASTEQ_COLORS);
  EXPECT_EQ(ClipPasteQuestion(rec.data(), ci, PIC8, r, g, b, 255), PASTEQ_NONE);
  EXPECT_EQ(ClipPasteQuestion(rec.data(), ci, PIC24, r, g, b, 256), PASTEQ_NONE);
  Bytes rgb = header(17, 1, 1, 1);
  rgb.resize(17, 9);
  ASSERT_TRUE(ClipRecordInfo(rgb.data(), rgb.size(), &ci));
  // An RGB record pasted onto an 8-bit picture asks to promote the picture, and its pixels are not
  // pasted while the target is still 8-bit.
  EXPECT_EQ(ClipPasteQuestion(rgb.data(), ci, PIC8, r, g, b, 2), PASTEQ_PROMOTE);
  int n = 2;
  Bytes pic(1);
  PasteTarget t{pic.data(), PIC8, 1, 1, r, g, b, &n};
  EXPECT_FALSE(ClipPastePixels(rgb.data(), ci, t, 0, 0, 1, 1)) << "24-bit only after promoting";
}

TEST(CutPaste, TwentyFourBitExactAtEqualSizeAveragedWhenShrunkClippedAndTransparent)
{
  // 2 x 2 RGB record pasted at -1,0 of a 2 x 2 picture: only its right
  // column lands, in column 0.
  Bytes rgb = header(3 * 4 + 14, 2, 2, 1);
  for (int v : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) rgb.push_back((unsigned char)v);
  ClipInfo ci{};
  ASSERT_TRUE(ClipRecordInfo(rgb.data(), rgb.size(), &ci));
  Bytes pic(12, 0);
  PasteTarget t{pic.data(), PIC24, 2, 2, nullptr, nullptr, nullptr, nullptr};
  // The record's left column falls at x = -1 and is clipped away; its right column (4,5,6 and
  // 10,11,12) lands in column 0, and column 1 stays zero.
  ASSERT_TRUE(ClipPastePixels(rgb.data(), ci, t, -1, 0, 2, 2));
  EXPECT_EQ(pic, (Bytes{4, 5, 6, 0, 0, 0, 10, 11, 12, 0, 0, 0}));

  // 4 x 4 record shrunk to 2 x 2: each pixel the truncated mean of its
  // block (red 0..15 by position; green 10 or 11 alternately).
  Bytes big = header(3 * 16 + 14, 4, 4, 1);
  for (int i = 0; i < 16; i++) big.push_back((unsigned char)i), big.push_back((unsigned char)(10 + i % 2)), big.push_back(0);
  ASSERT_TRUE(ClipRecordInfo(big.data(), big.size(), &ci));
  Bytes pic2(12, 0);
  PasteTarget t2{pic2.data(), PIC24, 2, 2, nullptr, nullptr, nullptr, nullptr};
  ASSERT_TRUE(ClipPastePixels(big.data(), ci, t2, 0, 0, 2, 2));
  // Blocks: {0,1,4,5} -> 2, {2,3,6,7} -> 4, {8,9,12,13} -> 10, {10,11,14,15} -> 12;
  // green (10+11+10+11)/4 = 10.
  EXPECT_EQ(pic2, (Bytes{2, 10, 0, 4, 10, 0, 10, 10, 0, 12, 10, 0}));

  // An indexed record with index 1 transparent leaves those pixels alone.
  Bytes rec = record8(2, 1, {{50, 60, 70}, {1, 1, 1}}, {0, 1}, 1, 1);
  ASSERT_TRUE(ClipRecordInfo(rec.data(), rec.size(), &ci));
  Bytes pic3(6, 99);
  PasteTarget t3{pic3.data(), PIC24, 2, 1, nullptr, nullptr, nullptr, nullptr};
  // The header sets transparency with index 1 transparent, so pixel 0 takes (50, 60, 70) and pixel
  // 1 keeps the 99 already there.
  ASSERT_TRUE(ClipPastePixels(rec.data(), ci, t3, 0, 0, 2, 1));
  EXPECT_EQ(pic3, (Bytes{50, 60, 70, 99, 99, 99}));
}

}  // namespace

namespace {
// The save dialog's "Selected Area": the picture handed to the writers is
// exactly the selected rectangle (clipped to what is shown).
TEST(CutSave, SelectedAreaIsExactlyTheRectangle)
{
  Bytes p(6 * 4 * 3);
  for (size_t i = 0; i < p.size(); i++) p[i] = (unsigned char)i;
  // The picture globals are saved here and restored right after GenSavePic, before the size and
  // pixel checks.
  unsigned char *savedPic = pic, *savedCpic = cpic, *savedEpic = epic;
  int saved[] = {pWIDE, pHIGH, picType, cXOFF, cYOFF, cWIDE, cHIGH};
  // cpic is the whole picture, with no crop offset and no expanded picture, so the full 6 by 4
  // picture is what is shown.
  pic = cpic = p.data(), epic = nullptr;
  pWIDE = cWIDE = 6, pHIGH = cHIGH = 4, picType = PIC24, cXOFF = cYOFF = 0;
  // The selection starts at column 2, row 1, and is 3 wide and 2 high.
  SetSelRCoords(2, 1, 3, 2);
  SetHaveSel(1);
  GenPic gp;
  ASSERT_TRUE(GenSavePic(gp, F_FULLCOLOR, 1, 1));
  SetHaveSel(0);
  pic = savedPic, cpic = savedCpic, epic = savedEpic;
  pWIDE = saved[0], pHIGH = saved[1], picType = saved[2], cXOFF = saved[3], cYOFF = saved[4], cWIDE = saved[5],
  cHIGH = saved[6];
  ASSERT_EQ(gp.sp.w, 3);
  ASSERT_EQ(gp.sp.h, 2);
  // Rows 1 and 2, columns 2..4: byte (row * 6 + col) * 3 + channel.
  Bytes want;
  for (int r = 1; r <= 2; r++)
    for (int c = 2; c <= 4; c++)
      for (int k = 0; k < 3; k++) want.push_back((unsigned char)((r * 6 + c) * 3 + k));
  EXPECT_EQ(Bytes(gp.sp.pic, gp.sp.pic + want.size()), want);
}
}  // namespace
