// The browser's copy, move and delete engine: results checked on disk, and
// failures made real (a file-size limit in a child, /dev/shm as another
// file system) must leave source and destination as they were.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "testutil.h"
#include "core/browse-files.h"

using namespace qztest;

namespace {

struct Notes {
  std::vector<std::string> texts;
  FileOpHooks hooks()
  {
    return FileOpHooks{[this](const std::string &t) { texts.push_back(t); }, nullptr};
  }
};

std::string big(size_t n, char seed)
{
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = (char)(seed + i * 7);
  return s;
}

bool exists(const std::string &p)
{
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// Names in dir beginning with ".qz-part-": temporary copies left behind.
int leftovers(const std::string &dir)
{
  int n = 0;
  for (const std::string &s : listDir(dir))
    if (s.rfind(".qz-part-", 0) == 0) n++;
  return n;
}

// A directory on another file system than /tmp (tmpfs), or "" if none.
std::string otherFs(const std::string &from)
{
  struct stat a, b;
  if (stat("/dev/shm", &b) != 0 || stat(from.c_str(), &a) != 0 || a.st_dev == b.st_dev) return "";
  char tmpl[] = "/dev/shm/qzfopXXXXXX";
  return mkdtemp(tmpl) ? tmpl : "";
}

// Runs f in a child whose files may not grow beyond limit bytes (the
// signal ignored so a write fails with EFBIG); its status.
template <typename F>
int underLimit(rlim_t limit, F f)
{
  pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    _exit(f() & 0x7f);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(BrowseFiles, CopiesAFileWithItsBytesAndModeUnderANameOfAnyBytes)
{
  TempDir t;
  std::string odd = "a\nb\xff c'\"|<>", body = big(300000, 1);
  writeFile(t.file(odd), body);
  chmod(t.file(odd).c_str(), 0640);
  mkdir(t.file("to").c_str(), 0755);
  Notes n;
  ASSERT_EQ(FopCopy(t.file(odd), t.file("to/" + odd), false, n.hooks()), FOP_OK);
  EXPECT_EQ(readText(t.file("to/" + odd)), body);
  EXPECT_EQ(readText(t.file(odd)), body);
  struct stat st;
  stat(t.file("to/" + odd).c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(leftovers(t.file("to")), 0);
}

TEST(BrowseFiles, CopiesATreeKeepingLinksAsLinksAndPipes)
{
  TempDir t;
  mkdir(t.file("src").c_str(), 0755);
  mkdir(t.file("src/sub").c_str(), 0700);
  mkdir(t.file("outside").c_str(), 0755);
  writeFile(t.file("outside/big"), big(1000, 3));
  writeFile(t.file("src/sub/f"), "hello");
  ASSERT_EQ(symlink("../outside", t.file("src/link").c_str()), 0);
  ASSERT_EQ(symlink("/nowhere/at/all", t.file("src/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(t.file("src/pipe").c_str(), 0644), 0);
  Notes n;
  ASSERT_EQ(FopCopy(t.file("src"), t.file("dst"), false, n.hooks()), FOP_OK);
  EXPECT_EQ(readText(t.file("dst/sub/f")), "hello");
  struct stat st;
  ASSERT_EQ(lstat(t.file("dst/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  char buf[64] = {};
  readlink(t.file("dst/link").c_str(), buf, sizeof buf - 1);
  EXPECT_STREQ(buf, "../outside");
  ASSERT_EQ(lstat(t.file("dst/dangling").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(t.file("dst/pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  stat(t.file("dst/sub").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(leftovers(t.path), 0);
}

TEST(BrowseFiles, RefusesCopiesOntoItselfAndIntoItsOwnSubdirectory)
{
  TempDir t;
  mkdir(t.file("d").c_str(), 0755);
  mkdir(t.file("d/e").c_str(), 0755);
  writeFile(t.file("d/f"), "keep");
  Notes n;
  EXPECT_EQ(FopCopy(t.file("d/f"), t.file("d/f"), true, n.hooks()), FOP_SELF);
  EXPECT_EQ(FopMove(t.file("d/f"), t.file("d/./f"), true, n.hooks()), FOP_SELF);
  EXPECT_EQ(FopCopy(t.file("d"), t.file("d/e/d"), true, n.hooks()), FOP_SELF);
  EXPECT_EQ(FopCopy(t.file("d"), t.file("d/d"), false, n.hooks()), FOP_SELF);
  EXPECT_EQ(FopMove(t.file("d"), t.file("d/e/d"), false, n.hooks()), FOP_SELF);
  // Through a link to the directory as well.
  ASSERT_EQ(symlink(t.file("d").c_str(), t.file("alias").c_str()), 0);
  EXPECT_EQ(FopCopy(t.file("d"), t.file("alias/e/x"), false, n.hooks()), FOP_SELF);
  EXPECT_EQ(readText(t.file("d/f")), "keep");
  EXPECT_FALSE(exists(t.file("d/e/d")));
  EXPECT_FALSE(exists(t.file("d/e/x")));
  // A sibling whose name starts the same is not inside.
  EXPECT_EQ(FopCopy(t.file("d/f"), t.file("dd"), false, n.hooks()), FOP_OK);
}

TEST(BrowseFiles, ReplacesOnlyWhenAskedWhateverTheKinds)
{
  TempDir t;
  writeFile(t.file("f"), "new");
  writeFile(t.file("g"), "old");
  Notes n;
  EXPECT_EQ(FopCopy(t.file("f"), t.file("g"), false, n.hooks()), FOP_EXISTS);
  EXPECT_EQ(readText(t.file("g")), "old");
  EXPECT_EQ(FopMove(t.file("f"), t.file("g"), false, n.hooks()), FOP_EXISTS);
  EXPECT_EQ(readText(t.file("f")), "new");
  EXPECT_EQ(FopCopy(t.file("f"), t.file("g"), true, n.hooks()), FOP_OK);
  EXPECT_EQ(readText(t.file("g")), "new");
  // A directory over a file, then a file over a directory.
  mkdir(t.file("d").c_str(), 0755);
  writeFile(t.file("d/x"), "x");
  EXPECT_EQ(FopCopy(t.file("d"), t.file("g"), true, n.hooks()), FOP_OK);
  EXPECT_EQ(readText(t.file("g/x")), "x");
  EXPECT_EQ(FopMove(t.file("f"), t.file("g"), true, n.hooks()), FOP_OK);
  EXPECT_EQ(readText(t.file("g")), "new");
  EXPECT_FALSE(exists(t.file("f")));
  EXPECT_EQ(leftovers(t.path), 0);
}

TEST(BrowseFiles, MovesWithinAndAcrossFileSystems)
{
  TempDir t;
  std::string shm = otherFs(t.path);
  mkdir(t.file("d").c_str(), 0755);
  writeFile(t.file("d/a"), big(5000, 2));
  Notes n;
  ASSERT_EQ(FopMove(t.file("d"), t.file("e"), false, n.hooks()), FOP_OK);
  EXPECT_FALSE(exists(t.file("d")));
  EXPECT_EQ(readText(t.file("e/a")), big(5000, 2));
  if (shm.empty()) GTEST_SKIP() << "no second file system";
  ASSERT_EQ(FopMove(t.file("e"), shm + "/e", false, n.hooks()), FOP_OK);
  EXPECT_FALSE(exists(t.file("e")));
  EXPECT_EQ(readText(shm + "/e/a"), big(5000, 2));
  EXPECT_EQ(leftovers(shm), 0);
  std::system(("rm -rf '" + shm + "'").c_str());
}

TEST(BrowseFiles, AFailedCopyOrMoveLosesNothing)
{
  TempDir t;
  std::string shm = otherFs(t.path);
  writeFile(t.file("src"), big(400000, 5));
  writeFile(t.file("dst"), "the old destination");
  mkdir(t.file("tree").c_str(), 0755);
  writeFile(t.file("tree/small"), "s");
  writeFile(t.file("tree/large"), big(400000, 9));
  // A replacing copy that fails midway: both files as they were.
  EXPECT_NE(underLimit(100000, [&] { return FopCopy(t.file("src"), t.file("dst"), true, FileOpHooks{}) == FOP_OK; }), 1);
  EXPECT_EQ(readText(t.file("dst")), "the old destination");
  EXPECT_EQ(readText(t.file("src")), big(400000, 5));
  EXPECT_EQ(leftovers(t.path), 0);
  // A tree copied over a file: the partial tree goes.
  EXPECT_NE(underLimit(100000, [&] { return FopCopy(t.file("tree"), t.file("dst"), true, FileOpHooks{}) == FOP_OK; }), 1);
  EXPECT_EQ(readText(t.file("dst")), "the old destination");
  EXPECT_EQ(leftovers(t.path), 0);
  if (shm.empty()) GTEST_SKIP() << "no second file system";
  writeFile(shm + "/tree", "old at the other end");
  // A move to another file system that fails: the source tree stays whole.
  EXPECT_NE(underLimit(100000, [&] { return FopMove(t.file("tree"), shm + "/tree", true, FileOpHooks{}) == FOP_OK; }), 1);
  EXPECT_EQ(readText(t.file("tree/small")), "s");
  EXPECT_EQ(readText(t.file("tree/large")), big(400000, 9));
  EXPECT_EQ(readText(shm + "/tree"), "old at the other end");
  EXPECT_EQ(leftovers(shm), 0);
  // And a plain move across with a size it can write works.
  EXPECT_EQ(underLimit(1000000, [&] { return FopMove(t.file("tree"), shm + "/tree", true, FileOpHooks{}) == FOP_OK; }), 1);
  EXPECT_FALSE(exists(t.file("tree")));
  EXPECT_EQ(readText(shm + "/tree/large"), big(400000, 9));
  std::system(("rm -rf '" + shm + "'").c_str());
}

// A destination directory that cannot be searched (mode 0, and a child
// without root's rights): the copy fails with a message instead of looking
// for a free temporary name forever. The alarm turns a hang into a failure.
TEST(BrowseFiles, ACopyIntoAnUnsearchableDirectoryFailsAtOnce)
{
  TempDir t;
  chmod(t.path.c_str(), 0755);
  writeFile(t.file("src"), "bytes");
  chmod(t.file("src").c_str(), 0644);
  mkdir(t.file("locked").c_str(), 0);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    Notes n;
    int rv = FopCopy(t.file("src"), t.file("locked/copy"), false, n.hooks());
    _exit(rv == FOP_FAILED && !n.texts.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(t.file("locked").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status)) << "the copy hung (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(exists(t.file("locked/copy")));
}

TEST(BrowseFiles, DeletesATreeWithoutFollowingItsLinks)
{
  TempDir t;
  mkdir(t.file("keep").c_str(), 0755);
  writeFile(t.file("keep/precious"), "p");
  mkdir(t.file("tree").c_str(), 0755);
  mkdir(t.file("tree/sub").c_str(), 0755);
  writeFile(t.file("tree/sub/x"), "x");
  ASSERT_EQ(symlink("../keep", t.file("tree/sub/link").c_str()), 0);
  ASSERT_EQ(symlink("keep", t.file("toplink").c_str()), 0);
  Notes n;
  EXPECT_EQ(FopDelete(t.file("tree"), n.hooks()), FOP_OK);
  EXPECT_EQ(FopDelete(t.file("toplink"), n.hooks()), FOP_OK);
  EXPECT_FALSE(exists(t.file("tree")));
  EXPECT_FALSE(exists(t.file("toplink")));
  EXPECT_EQ(readText(t.file("keep/precious")), "p");
}

TEST(BrowseFiles, SocketsAreNotCopiedAndLongPathsAreRefused)
{
  TempDir t;
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", t.file("sock").c_str());
  ASSERT_EQ(bind(s, (sockaddr *)&a, sizeof a), 0);
  Notes n;
  EXPECT_EQ(FopCopy(t.file("sock"), t.file("sock2"), false, n.hooks()), FOP_FAILED);
  ASSERT_FALSE(n.texts.empty());
  EXPECT_EQ(n.texts.back(), "Socket file '" + t.file("sock") + "' not copied.");
  EXPECT_FALSE(exists(t.file("sock2")));
  close(s);
  std::string longName = t.path + "/" + std::string(PATH_MAX, 'x');
  n.texts.clear();
  writeFile(t.file("f"), "f");
  EXPECT_EQ(FopCopy(t.file("f"), longName, false, n.hooks()), FOP_FAILED);
  ASSERT_FALSE(n.texts.empty());
  EXPECT_EQ(n.texts.back(), "Path too long error!");
  EXPECT_EQ(leftovers(t.path), 0);
}
