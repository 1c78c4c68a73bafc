// The file dialog's logic without a display: the name field's rules, Tab
// completion, the suffix change, directory reading, the file list, safe
// output files (with failures made real: RLIMIT_FSIZE, /dev/full, a child
// without privileges), polling on an injected clock, the GIF writer read
// back by our reader, ImageMagick and netpbm, and qz --convert by suffix.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/mainunit.h"
#include "core/safeout.h"
#include "formats/gif.h"
#include "testutil.h"
#include "ui/dir.h"

namespace {



// A fresh directory under the temporary one, removed at the end.
struct TempDir {
  std::string path;
  TempDir()
  {
    // mkdtemp rewrites the six X's in place, so the template must be a writable array. It returns
    // that same array, whose text is copied into path before t goes out of scope.
    char t[] = "/tmp/qzdirtestXXXXXX";
    // mkdtemp creates the directory with mode 0700. Tests that drop privileges chmod it to 0755
    // first, so the unprivileged child can reach the entries inside.
    path = mkdtemp(t);
  }
  // chmod -R u+rwx comes before rm -rf so that directories a test made with mode 0 or 0555 can
  // still be emptied. The (void)! discards system's result.
  ~TempDir() { (void)!std::system(("chmod -R u+rwx '" + path + "'; rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string &n) const { return path + "/" + n; }
  // Names in the directory, for spotting stray files.
  std::vector<std::string> names() const
  {
    std::vector<std::string> out;
    // Each entry is a kind character followed by the name, e.g. " pic" for a plain file. The "d.."
    // parent entry is dropped and the kind character stripped, so a directory holding only pic
    // gives {"pic"}.
    DirReadEntries(path.c_str(), out);
    std::vector<std::string> names;
    for (auto &e : out)
      if (e != "d..") names.push_back(e.substr(1));
    return names;
  }
};

// Runs body in a child process; its exit status.
int inChild(const std::function<int()> &body)
{
  // Every stdio stream is flushed before fork, so buffered output is not written twice, once by
  // each process.
  std::fflush(nullptr);
  pid_t pid = fork();
  // _exit skips atexit handlers and stdio flushing in the child, leaving gtest's state and the
  // parent's buffers alone. body's return value becomes the exit status.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports 100 plus the signal number (SIGKILL gives 109), so it never
  // equals the 0, 1, 2 or 10 that the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// ---- the name field

struct KeyCase {
  // start is the field's text, pos the cursor, ch the key code, accepted whether DirNameKey
  // returns nonzero, and after the buffer's expected text.
  const char *start;
  int pos;
  int ch;
  bool accepted;
  const char *after;
};

TEST(NameField, BlankAndBarRules)
{
  // Codes below 32 are control keys: 8 deletes before the cursor, 5 moves to the end, 21 clears
  // the field. Each case gives the acceptance and the resulting buffer.
  const KeyCase cases[] = {
      {"photo", 5, ' ', false, "photo"},      // no blank in a plain name
      {"", 0, ' ', false, ""},                // nor at the start
      {"| lpr", 5, ' ', true, "| lpr "},      // inside a command
      {"!cmd", 0, ' ', false, "!cmd"},        // not before the command mark
      {"", 0, '|', true, "|"},                // '|' at the start
      {"abc", 0, '|', true, "|abc"},          // at the start of a name
      {"abc", 3, '|', false, "abc"},          // not inside a plain name
      {"| cat", 5, '|', true, "| cat|"},      // inside a command
      {"!x", 2, '|', true, "!x|"},
      {"ab", 1, 'x', true, "axb"},
      {"ab", 2, 8, true, "a"},                // Backspace
      {"ab", 0, 5, true, "ab"},               // Ctrl-E moves
      {"ab", 2, 21, true, ""},                // Ctrl-U
  };
  for (const KeyCase &c : cases) {
    // Each case gets a fresh zeroed buffer of DIR_MAXNAME + 1 bytes, so one case's text cannot
    // leak into the next.
    char buf[DIR_MAXNAME + 1] = {};
    LEField f;
    LEInit(&f, buf, sizeof buf, nullptr, 0);
    LESetText(&f, c.start);
    // The cursor is set after LESetText so insertion in the middle can be tested, e.g. 'x' at
    // position 1 of "ab" gives "axb".
    f.pos = c.pos;
    EXPECT_EQ(DirNameKey(&f, c.ch) != 0, c.accepted) << c.start << " + " << c.ch;
    EXPECT_STREQ(buf, c.after) << c.start << " + " << c.ch;
  }
}

TEST(NameField, StopsAt255Characters)
{
  char buf[DIR_MAXNAME + 1] = {};  // LEInit keeps what the buffer holds
  LEField f;
  LEInit(&f, buf, sizeof buf, nullptr, 0);
  // Each of 255 'a's is accepted. The next key is refused and the text stays at 255 bytes, the
  // buffer's size less its terminator.
  for (int i = 0; i < 255; i++) ASSERT_EQ(DirNameKey(&f, 'a'), 1);
  EXPECT_EQ(DirNameKey(&f, 'b'), 0);  // the caller rings the bell
  EXPECT_EQ(std::strlen(buf), 255u);
  // LESetText cuts a 400-character text down to 255 characters rather than refusing it.
  std::string longName(400, 'z');
  LESetText(&f, longName.c_str());
  EXPECT_EQ(std::strlen(buf), 255u);
}

TEST(NameField, TabCompletion)
{
  // Entries carry the same kind prefix as DirReadEntries. "pi" therefore completes to the
  // directory "pics", and "p" matches four names whose common prefix is only "p".
  const char *entries[] = {"d..", "dpics", " photo-one.gif", " photo-two.gif", " plan.txt", "xrun"};
  struct Case {
    const char *typed;
    int result;
    const char *after;
  } cases[] = {
      {"pla", DIRCOMP_UNIQUE, "plan.txt"},
      {"photo", DIRCOMP_PREFIX, "photo-"},  // common prefix, with a bell
      {"p", DIRCOMP_PREFIX, "p"},           // nothing in common past "p"
      {"pi", DIRCOMP_UNIQUE, "pics"},
      {"q", DIRCOMP_NONE, "q"},
      {"~/pla", DIRCOMP_NONE, "~/pla"},     // not a plain name
      {"a/pla", DIRCOMP_NONE, "a/pla"},
      {"", DIRCOMP_PREFIX, ""},
  };
  for (const Case &c : cases) {
    char buf[DIR_MAXNAME + 1] = {};
    LEField f;
    LEInit(&f, buf, sizeof buf, nullptr, 0);
    LESetText(&f, c.typed);
    // 6 is the entry count. After every outcome the cursor must sit at the end of the text.
    EXPECT_EQ(DirComplete(&f, entries, 6), c.result) << c.typed;
    EXPECT_STREQ(buf, c.after) << c.typed;
    EXPECT_EQ(f.pos, (int)std::strlen(buf));
  }
  // The match skips the kind character: "photo-t" finds index 3, " photo-two.gif". "photo" matches
  // indices 2 and 3 and gives 2. An empty text gives -1, like no match.
  EXPECT_EQ(DirPrefixEntry("photo-t", entries, 6), 3);
  EXPECT_EQ(DirPrefixEntry("photo", entries, 6), 2);
  EXPECT_EQ(DirPrefixEntry("zz", entries, 6), -1);
  EXPECT_EQ(DirPrefixEntry("", entries, 6), -1);
}

TEST(NameField, SuffixChange)
{
  // fmt is the chosen format, col the colour kind, and after the expected name.
  struct Case {
    const char *name;
    int fmt, col;
    const char *after;
  } cases[] = {
      {"photo.GIF", F_JPEG, F_FULLCOLOR, "photo.JPG"},
      {"Photo.gif", F_JPEG, F_FULLCOLOR, "Photo.jpg"},
      {"photo.Gif", F_JPEG, F_FULLCOLOR, "photo.Jpg"},
      {"photo.xyz", F_JPEG, F_FULLCOLOR, "photo.xyz"},  // unknown suffix kept
      {"photo", F_JPEG, F_FULLCOLOR, "photo"},
      {"a.b/photo", F_GIF, F_FULLCOLOR, "a.b/photo"},
      {"pic.gif", F_PBMRAW, F_FULLCOLOR, "pic.ppm"},
      {"pic.gif", F_PBMRAW, F_REDUCED, "pic.ppm"},
      {"pic.ppm", F_PBMASCII, F_GREYSCALE, "pic.pgm"},
      {"pic.pgm", F_PBMRAW, F_BWDITHER, "pic.pbm"},
      {"pic.JPEG", F_FITS, F_GREYSCALE, "pic.FTS"},
      {"pic.tiff", F_SUNRAS, F_FULLCOLOR, "pic.ras"},
      {"pic.jfif", F_PM, F_FULLCOLOR, "pic.pm"},
      {"x.eps", F_XBM, F_BWDITHER, "x.xbm"},
      {"x.bm", F_IRIS, F_FULLCOLOR, "x.rgb"},
      {"x.gif", F_FILELIST, F_FULLCOLOR, "x.gif"},  // the list has no suffix
  };
  // The new suffix copies the old one's case pattern, e.g. ".Gif" to ".Jpg". The pnm suffix
  // follows the colour kind: ppm for full or reduced colour, pgm for greyscale, pbm for
  // black-and-white dither.
  for (const Case &c : cases) EXPECT_EQ(DirChangeSuffix(c.name, c.fmt, c.col), c.after) << c.name;
}

// ---- directories

TEST(Directory, KindsSortingAndHiddenEntries)
{
  TempDir d;
  qztest::writeFile(d / "b.gif", "x");
  qztest::writeFile(d / "a.sh", "x");
  chmod((d / "a.sh").c_str(), 0755);
  mkdir((d / "sub").c_str(), 0755);
  mkdir((d / ".qzpics").c_str(), 0755);
  symlink("b.gif", (d / "link").c_str());
  mkfifo((d / "pipe").c_str(), 0644);
  std::vector<std::string> e;
  ASSERT_EQ(DirReadEntries(d.path.c_str(), e), 0);
  // The list is sorted by name alone. The kinds here are 'x' executable, ' ' plain, 'l' link (even
  // to a file), 'f' fifo and 'd' directory. The hidden ".qzpics" is absent and "d.." comes first.
  std::vector<std::string> want = {"d..", "xa.sh", " b.gif", "llink", "fpipe", "dsub"};
  EXPECT_EQ(e, want);
}

TEST(Directory, NamesOfAnyBytesAreListedAsTheyAre)
{
  TempDir d;
  const std::string names[] = {std::string("ctl\x01\x02\x1b[31m\t\n\x7f", 12), "bad\xff\xfe\xc3(utf8",
                               std::string(255, 'L'), std::string(254, '\xe9') + "x", " lead blank", "-dash"};
  std::vector<std::string> want = {"d.."};
  for (const std::string &n : names) {
    qztest::writeFile(d / n, "x");
    want.push_back(" " + n);
  }
  // strcmp compares bytes as unsigned char, past the kind character, so names with bytes above 127
  // sort after the ASCII ones. The reader must produce this same order.
  std::sort(want.begin(), want.end(),
            [](const std::string &a, const std::string &b) { return std::strcmp(a.c_str() + 1, b.c_str() + 1) < 0; });
  std::vector<std::string> e;
  ASSERT_EQ(DirReadEntries(d.path.c_str(), e), 0);
  EXPECT_EQ(e, want);
}

TEST(Directory, MessageForThe4097thEntry)
{
  TempDir d;
  // These 4096 files plus ".." make 4097 entries. The reader keeps 4096, drops one file and prints
  // a single message prefixed with cmd to stderr.
  for (int i = 0; i < 4096; i++) qztest::writeFile(d / ("f" + std::to_string(i)), "");
  std::vector<std::string> e;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(DirReadEntries(d.path.c_str(), e), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.size(), 4096u);  // ".." and 4095 files
  EXPECT_EQ(err, std::string(cmd) + ": too many directory entries.  Only using first 4096.\n");
}

TEST(Directory, UnreadableOffersTheParent)
{
  TempDir d;
  // 0755 lets the unprivileged child reach "locked", while mode 0 on "locked" itself refuses
  // reading it.
  chmod(d.path.c_str(), 0755);
  mkdir((d / "locked").c_str(), 0);
  // As root permission bits stop nothing: read as an unprivileged user.
  int rc = inChild([&] {
    // setgid goes before setuid, because after setuid the process could no longer change its
    // group. Status 10 marks a failed switch, distinct from the checked outcome.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    std::vector<std::string> e;
    int err = DirReadEntries((d / "locked").c_str(), e);
    // Even on EACCES the list holds the parent entry, so the dialog can offer a way back up.
    return err == EACCES && e == std::vector<std::string>{"d.."} ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST(Directory, FilenameList)
{
  const char *names[] = {"rel.gif", "/abs/x.ppm", "sub/y.jpg"};
  // namelist and numnames are globals. The test points them at its own array and clears them at
  // the end, so later tests never see this stack array.
  namelist = const_cast<char **>(names);
  numnames = 3;
  // initdir prefixes relative names only: "rel.gif" becomes "/start/rel.gif", while "/abs/x.ppm"
  // is written as given.
  std::snprintf(initdir, PATH_MAX, "%s", "/start");
  TempDir d;
  FILE *fp = std::fopen((d / "list").c_str(), "w");
  ASSERT_TRUE(fp);
  EXPECT_EQ(DirWriteFileList(fp), 0);
  std::fclose(fp);
  EXPECT_EQ(qztest::readText(d / "list"), "/start/rel.gif\n/abs/x.ppm\n/start/sub/y.jpg\n");
  namelist = nullptr;
  numnames = 0;
}

// ---- safe output

// Writes text through OpenSafeOut/CloseSafeOut; failed asks for a failure.
int safeWrite(const std::string &target, const std::string &text, int failed = 0)
{
  // -2 marks an open failure, distinct from the -1 that CloseSafeOut returns on a failed write.
  FILE *fp = OpenSafeOut(target.c_str());
  if (!fp) return -2;
  std::fwrite(text.data(), 1, text.size(), fp);
  // A nonzero failed makes CloseSafeOut treat the write as failed, as a writer reporting an error
  // would.
  return CloseSafeOut(fp, failed);
}

TEST(SafeOutput, ReplacesOnlyOnSuccess)
{
  TempDir d;
  qztest::writeFile(d / "pic", "old");
  // With failed set, CloseSafeOut returns -1. The old text stays, and names() shows no leftover
  // temporary file beside "pic".
  EXPECT_EQ(safeWrite(d / "pic", "new", 1), -1);
  EXPECT_EQ(qztest::readText(d / "pic"), "old");
  EXPECT_EQ(d.names(), std::vector<std::string>{"pic"});
  EXPECT_EQ(safeWrite(d / "pic", "new"), 0);
  EXPECT_EQ(qztest::readText(d / "pic"), "new");
  EXPECT_EQ(d.names(), std::vector<std::string>{"pic"});
}

TEST(SafeOutput, KeepsPermissionBitsAndLinks)
{
  TempDir d;
  qztest::writeFile(d / "pic", "old");
  chmod((d / "pic").c_str(), 0640);
  ASSERT_EQ(symlink("pic", (d / "link").c_str()), 0);
  // Writing through the link replaces its target: the link stays a link, and "pic" takes the new
  // text while keeping mode 0640.
  EXPECT_EQ(safeWrite(d / "link", "new"), 0);
  struct stat st;
  ASSERT_EQ(lstat((d / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(qztest::readText(d / "pic"), "new");
  ASSERT_EQ(stat((d / "pic").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A new file: 0666 less the umask.
  mode_t old = umask(022);
  EXPECT_EQ(safeWrite(d / "fresh", "x"), 0);
  umask(old);
  ASSERT_EQ(stat((d / "fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(SafeOutput, FullDeviceIsWrittenInPlaceAndKept)
{
  // 64 KiB is more than a page-sized buffer, so the device's ENOSPC surfaces and -1 comes back.
  // The device remains a character device, not replaced by a regular file.
  std::string big(1 << 16, 'x');
  EXPECT_EQ(safeWrite("/dev/full", big), -1);
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SafeOutput, NamedPipeIsWrittenInPlaceAndKept)
{
  TempDir d;
  std::string fifo = d / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // what labels the case. reader and readerLeaves set up the reading end. result is the expected
  // return, and err the expected errno when nonzero.
  struct Case {
    const char *what;
    bool reader, readerLeaves;
    int result, err;
  } cases[] = {
      {"no reader: no wait for one", false, false, -2, ENXIO},
      {"a reader", true, false, 0, 0},
      {"the reader leaves: a write error, not the end of the process", true, true, -1, EPIPE},
  };
  std::string big(1 << 18, 'p');
  for (const Case &c : cases) {
    // O_NONBLOCK lets the read end open without waiting for a writer. With no reader, OpenSafeOut
    // must return null with ENXIO.
    int rfd = c.reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    // errno is cleared so the value read next comes from OpenSafeOut alone.
    errno = 0;
    FILE *fp = OpenSafeOut(fifo.c_str());
    int rv = -2, err = errno;
    if (fp) {
      std::string got;
      // Closing the only reader before writing makes the writes fail with EPIPE. The drain thread
      // then sees rfd < 0 and ends at once.
      if (c.readerLeaves) close(rfd), rfd = -1;
      // A reader that drains while the writer writes.
      std::thread drain([&] {
        char buf[65536];
        // An empty non-blocking pipe gives -1 with EAGAIN, so the thread sleeps 1 ms and retries.
        // A read of 0 means the writer has closed.
        for (ssize_t n; rfd >= 0 && (n = read(rfd, buf, sizeof buf)) != 0;)
          if (n > 0) got.append(buf, (size_t)n);
          else if (errno == EAGAIN) usleep(1000);
          else break;
      });
      // 256 KiB exceeds a default Linux pipe's capacity, so the write completes only while drain
      // keeps reading.
      if (std::fwrite(big.data(), 1, big.size(), fp) != big.size()) err = errno;
      // CloseSafeOut comes before join: drain only sees end of file once the writing end is
      // closed.
      rv = CloseSafeOut(fp, 0);
      drain.join();
      if (!c.readerLeaves) {
      EXPECT_EQ(got, big) << c.what;
    }
    }
    if (rfd >= 0) close(rfd);
    EXPECT_EQ(rv, c.result) << c.what;
    if (c.err) {
      EXPECT_EQ(err, c.err) << c.what;
    }
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << c.what;
    EXPECT_EQ(d.names(), std::vector<std::string>{"pipe"}) << c.what;
  }
  // Writing to a pipe no longer ignores SIGPIPE afterwards.
  struct sigaction sa;
  // A null new action makes sigaction only read the current disposition.
  sigaction(SIGPIPE, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);
}

TEST(SafeOutput, FileSizeLimitLeavesTheOldFile)
{
  TempDir d;
  std::string old(100, 'o');
  qztest::writeFile(d / "pic.ppm", old);
  int rc = inChild([&] {
    // With SIGXFSZ ignored, passing the limit makes write fail with EFBIG instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    // A 1000-byte limit against 30000 bytes of pixels makes the writer fail part way. Setting it
    // in the child leaves the test process's own limit alone.
    struct rlimit rl{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &rl);
    std::vector<unsigned char> px(100 * 100 * 3, 7);
    SavePic sp{px.data(), PIC24, 100, 100, nullptr, nullptr, nullptr, 256, F_FULLCOLOR, nullptr};
    // The child exits 0 only when WritePicFile returns -1. The parent then checks the old 100
    // bytes and that no other name appeared.
    return WritePicFile((d / "pic.ppm").c_str(), FindSaveFormat("ppm"), sp) == -1 ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(qztest::readText(d / "pic.ppm"), old);
  EXPECT_EQ(d.names(), std::vector<std::string>{"pic.ppm"});
}

TEST(SafeOutput, UnwritableCasesFailWithoutTouchingAnything)
{
  TempDir d;
  chmod(d.path.c_str(), 0755);
  mkdir((d / "ro").c_str(), 0555);
  qztest::writeFile(d / "ro/pic", "old");
  int rc = inChild([&] {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    if (safeWrite(d / "ro/pic", "new") != -2) return 1;     // no new file can be made there
    if (safeWrite(d / "missing/pic", "new") != -2) return 2; // missing directory
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(qztest::readText(d / "ro/pic"), "old");
  // 300 bytes exceeds the 255-byte limit on a single name, so the open fails.
  EXPECT_EQ(safeWrite(d / std::string(300, 'n'), "x"), -2);  // name too long
  EXPECT_EQ(safeWrite(d.path, "x"), -2);                     // a directory
}

// ---- polling

double fakeNow;
// Assigned to dirPollClock, so the test moves time by setting fakeNow instead of waiting.
double fakeClock() { return fakeNow; }

TEST(Polling, ReportsOnlySettledNonEmptyChanges)
{
  TempDir d;
  std::string f = d / "pic";
  qztest::writeFile(f, "one");
  auto realClock = dirPollClock;
  dirPollClock = fakeClock;
  fakeNow = 100;
  // InitPoll records the state of the file named by fullfname, so an unchanged file gives 0 at the
  // first check.
  std::snprintf(fullfname, PATH_MAX, "%s", f.c_str());
  InitPoll();
  EXPECT_EQ(CheckPoll(2), 0);
  // Rewritten every half second for 5 s: never reported meanwhile.
  for (int i = 0; i < 10; i++) {
    qztest::writeFile(f, "rewrite " + std::to_string(i));
    // Each rewrite gets its own modification time, 1000+i seconds, so rewrites within one real
    // second still differ. UTIME_OMIT keeps the access time.
    struct timespec ts[2] = {{0, UTIME_OMIT}, {1000 + i, 0}};
    utimensat(AT_FDCWD, f.c_str(), ts, 0);
    EXPECT_EQ(CheckPoll(2), 0) << i;
    fakeNow += 0.5;
    EXPECT_EQ(CheckPoll(2), 0) << i;
  }
  // The last rewrite came at 104.5 and the clock is now 106.5, exactly 2 s. The +0.1 step reaches
  // 2.1 s, which is reported.
  fakeNow += 1.5;
  EXPECT_EQ(CheckPoll(2), 0);  // stable for exactly 2 s: not more than 2 s
  fakeNow += 0.1;
  EXPECT_EQ(CheckPoll(2), 1);
  EXPECT_EQ(CheckPoll(2), 0);  // reported once
  // An empty file is not reported, however long it stays.
  qztest::writeFile(f, "");
  EXPECT_EQ(CheckPoll(2), 0);
  fakeNow += 10;
  EXPECT_EQ(CheckPoll(2), 0);
  // A file that cannot be examined is ignored.
  unlink(f.c_str());
  fakeNow += 10;
  EXPECT_EQ(CheckPoll(2), 0);
  // The real clock is restored and fullfname cleared before InitPoll again, so no later test polls
  // the deleted file.
  dirPollClock = realClock;
  fullfname[0] = '\0';
  InitPoll();
}

// ---- GIF writer



TEST(GifWriter, RoundTripsInOurReaderImageMagickAndNetpbm)
{
  TempDir d;
  // 8-bit, 200 colours of a 256-entry map, and 24-bit with 100 colours.
  const int W = 37, H = 23;
  std::vector<unsigned char> p8(W * H), p24(W * H * 3);
  unsigned char r[256], g[256], b[256];
  // Each index has a different r, g and b, so a shifted or swapped palette entry shows up as a
  // wrong colour.
  for (int i = 0; i < 256; i++) r[i] = (unsigned char)i, g[i] = (unsigned char)(255 - i), b[i] = (unsigned char)(i * 7);
  for (int i = 0; i < W * H; i++) {
    // Indices cycle through 0..199, all 200 colours the map claims. k gives 100 distinct 24-bit
    // colours, few enough for one GIF palette.
    p8[i] = (unsigned char)(i % 200);
    int k = i % 100;
    p24[3 * i] = (unsigned char)(k * 2), p24[3 * i + 1] = (unsigned char)(k * 3 % 256), p24[3 * i + 2] = 9;
  }
  SavePic s8{p8.data(), PIC8, W, H, r, g, b, 200, F_FULLCOLOR, "a comment"};
  SavePic s24{p24.data(), PIC24, W, H, nullptr, nullptr, nullptr, 256, F_FULLCOLOR, nullptr};
  for (const SavePic *sp : {&s8, &s24}) {
    std::string out = d / "t.gif";
    ASSERT_EQ(WritePicFile(out.c_str(), FindSaveFormat("gif"), *sp), 0);
    std::vector<unsigned char> want(W * H * 3);
    for (int i = 0; i < W * H; i++)
      for (int c = 0; c < 3; c++)
        want[3 * i + c] = sp->ptype == PIC24 ? sp->pic[3 * i + c] : (c == 0 ? r : c == 1 ? g : b)[sp->pic[i]];
    PICDESC pd;
    // Each pixel is compared through the loaded palette, so the writer may reorder colours as long
    // as every pixel resolves to the same RGB.
    ASSERT_EQ(LoadGIF(out.c_str(), &pd), 1);
    ASSERT_EQ(pd.w, W);
    for (int i = 0; i < W * H; i++)
      ASSERT_TRUE(pd.r[pd.pic[i]] == want[3 * i] && pd.g[pd.pic[i]] == want[3 * i + 1] && pd.b[pd.pic[i]] == want[3 * i + 2]) << i;
    if (sp == &s8) {
      EXPECT_STREQ(pd.comment, "a comment");
    }
    FreePicDesc(&pd);
    // Both tools decode to P6 on stdout. The pixels and size must equal want exactly.
    for (const std::string &peer : {"convert '" + out + "' -depth 8 ppm:-", "giftopnm '" + out + "' 2>/dev/null"}) {
      int w = 0, h = 0;
      EXPECT_EQ(qztest::p6Pixels(qztest::run(peer), &w, &h), want) << peer;
      EXPECT_EQ(w, W);
      EXPECT_EQ(h, H);
    }
  }
}

// ---- qz --convert by suffix

TEST(ConvertBySuffix, PgmPbmGifReadBackByNetpbm)
{
  TempDir d;
  std::string in = std::string(QZ_FIXTURES) + "/pnm/grad50x37.p6.ppm";
  int w, h;
  std::vector<unsigned char> src = qztest::p6Pixels(qztest::readText(in), &w, &h);
  ASSERT_EQ(src.size(), (size_t)w * h * 3);
  auto run = [&](const std::string &out) {
    // The output format is chosen from the output name's suffix. system gives 0 for an exit status
    // of 0.
    return std::system((std::string(QZ_BINARY) + " --convert '" + in + "' '" + out + "'").c_str());
  };
  ASSERT_EQ(run(d / "g.pgm"), 0);
  // P5 is a raw greymap. ppmtoppm turns it into P6, whose red byte must equal greyOf of the source
  // pixel.
  EXPECT_EQ(qztest::readText(d / "g.pgm").substr(0, 2), "P5");
  int gw, gh;
  std::vector<unsigned char> grey = qztest::p6Pixels(qztest::run("ppmtoppm < '" + (d / "g.pgm") + "'"), &gw, &gh);
  ASSERT_EQ(grey.size(), src.size());
  for (int i = 0; i < w * h; i++)
    ASSERT_EQ(grey[3 * i], qztest::greyOf(src[3 * i], src[3 * i + 1], src[3 * i + 2])) << i;
  ASSERT_EQ(run(d / "b.PBM"), 0);
  // The capital ".PBM" still selects the raw bitmap, P4, and every value read back must be 0 or
  // 255.
  EXPECT_EQ(qztest::readText(d / "b.PBM").substr(0, 2), "P4");
  std::vector<unsigned char> bits = qztest::p6Pixels(qztest::run("ppmtoppm < '" + (d / "b.PBM") + "'"), &gw, &gh);
  ASSERT_EQ(gw, w);
  ASSERT_EQ(gh, h);
  for (unsigned char v : bits) ASSERT_TRUE(v == 0 || v == 255);
  ASSERT_EQ(run(d / "c.gif"), 0);
  // Only the GIF's width and height are checked, not its pixels.
  std::vector<unsigned char> gif = qztest::p6Pixels(qztest::run("giftopnm '" + (d / "c.gif") + "'"), &gw, &gh);
  EXPECT_EQ(gw, w);
  EXPECT_EQ(gh, h);
  ASSERT_EQ(run(d / "p.ppm"), 0);
  EXPECT_EQ(qztest::readText(d / "p.ppm").substr(0, 2), "P6");
  // An unknown suffix still converts, writing a P6 pixmap.
  ASSERT_EQ(run(d / "p.unknown"), 0);
  EXPECT_EQ(qztest::readText(d / "p.unknown").substr(0, 2), "P6");
}

}  // namespace
