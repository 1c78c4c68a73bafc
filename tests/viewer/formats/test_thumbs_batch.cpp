// qz --update-icons as a user who cannot write everything: a thumbnail
// that was not written is an error line only (no "NAME: ..." line saying it
// was made), a subfolder that cannot be entered is reported with its
// parent's path, and the walk ends with a line counting what failed.
// Run as user 1000 (the suite runs as root, which every folder admits).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runas.h"
#include "testutil.h"

using namespace qztest;

namespace {
constexpr uid_t USER = 1000;
// A folder user 1000 may enter, removed at the end.
struct SharedDir {
  std::string path;
  SharedDir()
  {
    char t[] = "/tmp/qzthumbsbatchXXXXXX";
    path = mkdtemp(t);
    chmod(path.c_str(), 0755);
  }
  ~SharedDir()
  {
    (void)!std::system(("chmod -R u+rwx '" + path + "'; rm -rf '" + path + "'").c_str());
  }
};
}  // namespace

TEST(ThumbBatchAsUser, UnwrittenThumbnailsAreNotAnnounced)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  SharedDir d;
  std::string ro = d.path + "/ro";
  mkdir(ro.c_str(), 0755);
  writeFile(ro + "/p.ppm", readFile(fixture("pnm/grad50x37.p6.ppm")));
  chmod(ro.c_str(), 0555);  // root's: user 1000 cannot make .qzpics
  AsUserRun r = runAsUser(USER, {QZ_BINARY, "--update-icons", ro});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("p.ppm:  50x37"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "Can't create thumbnail file '.qzpics/p.ppm':  Permission denied\n");
}

TEST(ThumbBatchAsUser, AWalkReportsAFolderItCannotEnterUnderItsParent)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  SharedDir d;
  std::string top = d.path + "/top";
  mkdir(top.c_str(), 0755);
  mkdir((top + "/a").c_str(), 0755);
  mkdir((top + "/z").c_str(), 0);
  writeFile(top + "/a/p.ppm", readFile(fixture("pnm/grad50x37.p6.ppm")));
  for (const char *p : {"", "/a", "/a/p.ppm"}) chown((top + p).c_str(), USER, USER);
  AsUserRun r = runAsUser(USER, {QZ_BINARY, "--update-icons", "--recursive", "."}, top);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "./: Unable to cd to './z/':  Permission denied\n");
  EXPECT_NE(r.out.find("./a/: p.ppm:  50x37 Raw PPM file"), std::string::npos) << r.out;
  std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  EXPECT_EQ(last, "./: Recursive update finished:  1 failed:  Unable to cd to './z/':  Permission denied\n");
}
