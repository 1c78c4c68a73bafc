// misc services that need no display: cursor keys, key remapping, the
// portable helpers, timers, base names, fatal errors and quitting.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "ui/misc.h"

#include <X11/keysym.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "testutil.h"

using namespace qztest;

namespace {

// Directions 1 to 8 each come from four keysyms (cursor key, keypad key, keypad digit and an R
// key); any key outside the table, such as a letter or Return, gives 0.
TEST(CursorKey, MapsEveryKeyOfTheTable)
{
  struct {
    KeySym ks;
    int dir;
  } table[] = {
      {XK_Left, 1},   {XK_KP_Left, 1},  {XK_KP_4, 1}, {XK_R10, 1}, {XK_Right, 2},  {XK_KP_Right, 2},
      {XK_KP_6, 2},   {XK_R12, 2},      {XK_Up, 3},   {XK_KP_Up, 3}, {XK_KP_8, 3}, {XK_R8, 3},
      {XK_Down, 4},   {XK_KP_Down, 4},  {XK_KP_2, 4}, {XK_R14, 4}, {XK_Prior, 5},  {XK_KP_Prior, 5},
      {XK_KP_9, 5},   {XK_R9, 5},       {XK_Next, 6}, {XK_KP_Next, 6}, {XK_KP_3, 6}, {XK_R15, 6},
      {XK_Home, 7},   {XK_KP_Home, 7},  {XK_KP_7, 7}, {XK_R7, 7},  {XK_End, 8},    {XK_KP_End, 8},
      {XK_KP_1, 8},   {XK_R13, 8},      {XK_a, 0},    {XK_Return, 0},
  };
  for (auto &t : table) {
    EXPECT_EQ(CursorKey(t.ks, 0, 0), t.dir) << std::hex << t.ks;
    EXPECT_EQ(CursorKey(t.ks, 1, 0), t.dir) << std::hex << t.ks;  // shift alone changes nothing
  }
}

// Only with both the second and third arguments set do Up and Down become 5 and 6, and Prior and
// Next become 7 and 8; Left keeps 1, and the third argument alone leaves Up at 3.
TEST(CursorKey, ShiftMeansPage)
{
  EXPECT_EQ(CursorKey(XK_Up, 1, 1), 5);
  EXPECT_EQ(CursorKey(XK_Up, 1, 0), 3);
  EXPECT_EQ(CursorKey(XK_Down, 1, 1), 6);
  EXPECT_EQ(CursorKey(XK_Prior, 1, 1), 7);
  EXPECT_EQ(CursorKey(XK_Next, 1, 1), 8);
  EXPECT_EQ(CursorKey(XK_Left, 1, 1), 1);
  EXPECT_EQ(CursorKey(XK_Up, 0, 1), 3);
}

// Keysym 0x1000FF00 overwrites the buffer with a single control-D (byte 4) and sets the length to
// 1, whatever the length was; other keysyms leave buffer and length untouched.
TEST(RemapKeyCheck, VendorDeleteBecomesCtrlD)
{
  char buf[8] = "x";
  int len = 0;
  RemapKeyCheck(0x1000FF00, buf, &len);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(buf[0], '\004');
  char other[8] = "q";
  int olen = 1;
  RemapKeyCheck(XK_q, other, &olen);
  EXPECT_EQ(olen, 1);
  EXPECT_EQ(other[0], 'q');
}

// An empty needle matches at the start of the haystack, while an empty haystack with a non-empty
// needle gives null.
TEST(Helpers, StrstrFindsFirstOccurrence)
{
  const char *t = "abcabc";
  EXPECT_EQ(qz_strstr(t, "bc"), t + 1);
  EXPECT_EQ(qz_strstr(t, "abc"), t);
  EXPECT_EQ(qz_strstr(t, "cd"), nullptr);
  const char *abc = "abc";
  EXPECT_EQ(qz_strstr(abc, ""), abc);
  EXPECT_EQ(qz_strstr("", "a"), nullptr);
}

TEST(Helpers, BcmpComparesSignedBytes)
{
  const char a[] = "same\x80";
  const char b[] = "same\x80";
  EXPECT_EQ(qzbcmp(a, b, 5), 0);
  // The result is exactly -1 or 1 at the first differing byte, not the difference of the bytes,
  // and a length of 0 compares nothing.
  EXPECT_EQ(qzbcmp("abc", "abd", 3), -1);
  EXPECT_EQ(qzbcmp("abd", "abc", 3), 1);
  // 0x80 is negative as a signed char, so it sorts below 'a'.
  EXPECT_EQ(qzbcmp("\x80", "a", 1), -1);
  EXPECT_EQ(qzbcmp("x", "y", 0), 0);
}

TEST(Helpers, BcopyHandlesOverlapAndBzeroClears)
{
  char buf[] = "0123456789";
  // Source comes first, then destination: six bytes copied forward over themselves give 01, then
  // 012345, then 89, which only holds if no byte is read after being overwritten; the backward
  // copy then restores 012345 and leaves 4589 behind it.
  qzbcopy(buf, buf + 2, 6);
  EXPECT_STREQ(buf, "0101234589");
  qzbcopy(buf + 2, buf, 6);
  EXPECT_STREQ(buf, "0123454589");
  qzbzero(buf, 4);
  EXPECT_EQ(std::memcmp(buf, "\0\0\0\0" "45", 6), 0);
}

TEST(Helpers, GetwdGivesTheWorkingDirectory)
{
  char buf[PATH_MAX], want[PATH_MAX];
  ASSERT_NE(getcwd(want, sizeof want), nullptr);
  EXPECT_STREQ(qz_getwd(buf), want);
}

TEST(Helpers, BaseName)
{
  EXPECT_STREQ(BaseName("/a/b/c.gif"), "c.gif");
  EXPECT_STREQ(BaseName("c.gif"), "c.gif");
  // A path ending in a slash has an empty base name.
  EXPECT_STREQ(BaseName("dir/"), "");
}

TEST(Helpers, FopenOpensAndFails)
{
  FILE *fp = qz_fopen("/dev/null", "r");
  ASSERT_NE(fp, nullptr);
  std::fclose(fp);
  EXPECT_EQ(qz_fopen("/nonexistent/file", "r"), nullptr);
  // A directory opened for reading is refused with errno EISDIR, not returned as a stream.
  EXPECT_EQ(qz_fopen("/tmp", "r"), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

// Wall-clock milliseconds that f takes.
template <class F>
long long elapsedMs(F f)
{
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

TEST(Timer, ZeroAndNegativeReturnAtOnce)
{
  // A wait of even a second would show; a loaded machine still answers in
  // far less.
  EXPECT_LT(elapsedMs([] { Timer(0); }), 500);
  EXPECT_LT(elapsedMs([] { Timer(-5); }), 500);
  EXPECT_LT(elapsedMs([] { Timer(-1000000); }), 500);
}

TEST(Timer, WaitsAtLeastTheTimeAsked)
{
  EXPECT_GE(elapsedMs([] { Timer(120); }), 120);
}

TEST(FatalError, GoesThroughTheHook)
{
  // While the guard lives, FatalError throws Fatal carrying its message instead of returning.
  ThrowOnFatal guard;
  try {
    FatalError("something broke");
    FAIL() << "FatalError returned";
  } catch (const Fatal &f) {
    EXPECT_STREQ(f.what(), "something broke");
  }
}

TEST(FatalErrorDeathTest, PrintsProgramNameAndQuits)
{
  // Without the guard, FatalError writes the program name, a colon and the message to stderr and
  // exits with status 255.
  EXPECT_EXIT(FatalError("out of cheese"), ::testing::ExitedWithCode(255), "^qz: out of cheese\n$");
}

void quitDeletingFiles(const std::string &dir)
{
  // The arrays are static because namelist keeps pointers to them until Quit runs; one name exists
  // in the directory and one does not.
  static char name0[] = "a.gif", name1[] = "missing.gif";
  static char *names[] = {name0, name1};
  std::snprintf(initdir, PATH_MAX, "%s", dir.c_str());
  namelist = names;
  numnames = 2;
  autoDelete = 1;
  Quit(0);
}

TEST(QuitDeathTest, AutoDeleteRemovesNamedFiles)
{
  TempDir td;
  writeFile(td.file("a.gif"), "x");
  // Quit still exits with 0 after failing to delete the missing file, reporting the failure on
  // stderr; the death test's child does the deleting, so the parent sees the existing file gone.
  EXPECT_EXIT(quitDeletingFiles(td.path), ::testing::ExitedWithCode(0),
              "can't delete '.*/missing.gif' - No such file or directory");
  EXPECT_NE(access(td.file("a.gif").c_str(), F_OK), 0);
}

TEST(SetCropString, ShowsNoneOrTheRectangle)
{
  unsigned char whole[4] = {}, part[1] = {};
  pic = cpic = whole;
  SetCropString();
  EXPECT_STREQ(GetISTR(5), "<none>");
  cpic = part;
  cWIDE = 1; cHIGH = 1; cXOFF = 1; cYOFF = 0;
  SetCropString();
  EXPECT_STREQ(GetISTR(5), "1x1 rectangle starting at 1,0");
  pic = cpic = nullptr;
  SetSelectionString();
  EXPECT_STREQ(GetISTR(7), "<none>");
}

TEST(PictureModel, CheckPicSizeRefusesOverflow)
{
  // Null means the size is accepted; a zero or negative side, or a product past the range of int
  // (65536 x 65536 x 3 is about 12.9 billion), gives a non-null result.
  EXPECT_EQ(CheckPicSize(100, 100, 3), nullptr);
  EXPECT_NE(CheckPicSize(0, 10, 1), nullptr);
  EXPECT_NE(CheckPicSize(10, -1, 1), nullptr);
  EXPECT_NE(CheckPicSize(65536, 65536, 3), nullptr);
  EXPECT_NE(CheckPicSize(INT_MAX, INT_MAX, 1), nullptr);
}

TEST(PictureModel, KillOldPicsFreesSharedBuffersOnce)
{
  // cpic and epic share pic's block; egampic is its own. ASan checks the rest.
  pic = static_cast<unsigned char *>(std::malloc(12));
  cpic = epic = pic;
  egampic = static_cast<unsigned char *>(std::malloc(12));
  picComments = strdup("comment");
  KillOldPics();
  EXPECT_EQ(pic, nullptr);
  EXPECT_EQ(cpic, nullptr);
  EXPECT_EQ(epic, nullptr);
  EXPECT_EQ(egampic, nullptr);
  EXPECT_EQ(picComments, nullptr);
}

}  // namespace
