// Thumbnail files without a display: sizes, the file format byte for byte,
// built-in thumbnails, the reader's limits, refreshing and pruning, writes
// that fail or meet planted links, odd directory entries, the batch command
// over every format the fixtures hold, and a thumbnail against ImageMagick.
#include "testutil.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/image.h"
#include "formats/thumbs.h"

namespace fs = std::filesystem;
using qztest::fixture;

namespace {

// A fresh directory, the current one while the object lives.
struct InDir {
  std::string dir;
  int back;
  InDir()
  {
    char t[] = "/tmp/qzthumbsXXXXXX";
    dir = mkdtemp(t);
    back = open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InDir()
  {
    EXPECT_EQ(fchdir(back), 0);
    close(back);
    fs::remove_all(dir);
  }
};

std::string slurp(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void put(const std::string &path, const std::string &bytes)
{
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::vector<std::string> statusLog;

// A browser of the current directory that records every status text.
struct Browser : BROWINFO {
  Browser()
  {
    path = "./";
    statusLog.clear();
    showStatus = [](BROWINFO *, const char *t) { statusLog.push_back(t); };
  }
  BFIL &entry(const std::string &name)
  {
    for (BFIL &bf : bfList)
      if (bf.name == name) return bf;
    throw std::runtime_error("no entry " + name);
  }
  bool said(const std::string &text) const
  {
    return std::find(statusLog.begin(), statusLog.end(), text) != statusLog.end();
  }
  // scan, then refresh, as the browser's Update does
  std::string update()
  {
    EXPECT_EQ(scanDir(this), 0);
    updateIcons(this);
    return status;
  }
};

std::string version() { return std::string("P7 332\n#QZVERSION:") + QZ_VERSION + "\n"; }

// A binary PPM built by hand.
std::string ppm(int w, int h, const std::vector<int> &rgb)
{
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int v : rgb) s += (char)v;
  return s;
}

std::string builtin(const char *kind) { return version() + "#BUILTIN:" + kind + "\n#IMGINFO:\n#END_OF_COMMENTS\n"; }

// UpdateIconsBatch in this process: its status and both streams.
struct Batch {
  int status;
  std::string out, err;
  explicit Batch(const std::string &dir, bool recursive = false, bool follow = false)
  {
    char *ob = nullptr, *eb = nullptr;
    size_t ol = 0, el = 0;
    FILE *o = open_memstream(&ob, &ol), *e = open_memstream(&eb, &el);
    status = UpdateIconsBatch(dir.c_str(), recursive, follow, o, e);
    std::fclose(o);
    std::fclose(e);
    out.assign(ob, ol);
    err.assign(eb, el);
    std::free(ob);
    std::free(eb);
  }
};

}  // namespace

TEST(ThumbSize, ScaledByTheLargerRatioEachSideAtLeastOne)
{
  struct {
    int w, h, tw, th;
  } cases[] = {
      {160, 120, 80, 60}, {100, 200, 30, 60}, {40, 30, 40, 30}, {1000, 2, 80, 1},
      {2, 1000, 1, 60},   {80, 60, 80, 60},   {81, 60, 80, 59},  {120, 80, 80, 53},
  };
  for (auto c : cases) {
    int tw = -1, th = -1;
    ThumbSize(c.w, c.h, &tw, &th);
    EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
  }
}

// The whole header of a fixture's thumbnail and a pixel block of w*h bytes.
TEST(ThumbFile, HeaderByteForByteAndExactPixelBlock)
{
  struct {
    const char *fixture;
    const char *kind;
    int w, h, tw, th;
  } cases[] = {
      {"pnm/grad50x37.p6.ppm", "Raw PPM file", 50, 37, 50, 37},
      {"pnm/grad50x37.p3.ppm", "Ascii PPM file", 50, 37, 50, 37},
      {"pnm/grey19x11.p5.pgm", "Raw PGM file", 19, 11, 19, 11},
      {"gif/pal100_30x20.87a.gif", "GIF87 file", 30, 20, 30, 20},
      {"gif/pal100_30x20.89a-comment.gif", "GIF89 file", 30, 20, 30, 20},
      {"src/photo120x80.ppm", "Raw PPM file", 120, 80, 80, 53},
  };
  for (auto c : cases) {
    InDir d;
    std::string name = fs::path(c.fixture).filename();
    fs::copy_file(fixture(c.fixture), name);
    Browser br;
    EXPECT_EQ(br.update(), "Update finished:  1 icon created, 0 icons deleted.");
    std::string info = std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.kind + "  (" +
                       std::to_string(fs::file_size(name)) + " bytes)";
    EXPECT_TRUE(br.said(name + ":  " + info)) << c.fixture;
    std::string head = version() + "#IMGINFO:" + info + "\n#END_OF_COMMENTS\n" + std::to_string(c.tw) + " " +
                       std::to_string(c.th) + " 255\n";
    std::string got = slurp(".qzpics/" + name);
    EXPECT_EQ(got.substr(0, head.size()), head) << c.fixture;
    EXPECT_EQ(got.size(), head.size() + (size_t)c.tw * c.th) << c.fixture;
    const BFIL &bf = br.entry(name);
    EXPECT_EQ(bf.ftype, BF_HAVEIMG);
    EXPECT_EQ(bf.imginfo, info);
    EXPECT_EQ(bf.pimage.size(), (size_t)c.tw * c.th);
  }
}

// Colours of the 3-3-2 table come out as their codes: (r>>5, g>>5, b>>6) of
// the cube's own colours, worked out by hand.
TEST(ThumbFile, CubeColoursBecomeTheirCodesAndModesFollow)
{
  InDir d;
  ASSERT_EQ(chmod(".", 0750), 0);
  put("cube.ppm", ppm(3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 36, 72, 85}));
  ASSERT_EQ(chmod("cube.ppm", 0640), 0);
  Browser br;
  br.update();
  std::string got = slurp(".qzpics/cube.ppm");
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got.substr(got.size() - 6), std::string("\xE0\x1C\x03\xFF\x00\x29", 6));
  struct stat st;
  ASSERT_EQ(stat(".qzpics", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  ASSERT_EQ(stat(".qzpics/cube.ppm", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ThumbFile, UnreadablePictureGetsBuiltinErrorAndTheScanTrustsIt)
{
  InDir d;
  put("bad.gif", "GIF89a but nothing more");
  put("notes.txt", "just words\n");
  put("tool", "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(chmod("tool", 0755), 0);
  Browser br;
  br.update();
  EXPECT_EQ(slurp(".qzpics/bad.gif"), builtin("ERROR"));
  EXPECT_EQ(slurp(".qzpics/notes.txt"), builtin("UNKNOWN"));
  EXPECT_FALSE(fs::exists(".qzpics/tool"));  // an executable keeps its own icon
  EXPECT_EQ(br.entry("tool").ftype, BF_EXE);

  // The picture is now readable, but the next scan shows the error icon
  // without reading it.
  fs::copy_file(fixture("gif/pal100_30x20.87a.gif"), "bad.gif", fs::copy_options::overwrite_existing);
  ASSERT_EQ(scanDir(&br), 0);
  EXPECT_EQ(br.entry("bad.gif").ftype, BF_ERROR);
  EXPECT_EQ(br.entry("bad.gif").w, 48);
  EXPECT_EQ(br.entry("notes.txt").ftype, BF_UNKNOWN);
}

// Thumbnails the reader must not accept; each is regenerated by the next
// refresh although it is newer than its picture.
TEST(ThumbReader, BogusSizeLinesAndShortPixelBlocksAreIgnoredThenReplaced)
{
  std::string pix(80 * 60, '\x1c');
  struct {
    std::string body;
    bool bogus;
  } cases[] = {
      {"81 60 255\n" + pix + std::string(60, 'x'), true},
      {"80 0 255\n", true},
      {"80 60 254\n" + pix, true},
      {"80 60\n" + pix, true},
      {"2 2 255\nabc", false},  // one byte short
      {"80 60 255\n" + pix.substr(1), false},
  };
  for (auto &c : cases) {
    InDir d;
    fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "p.ppm");
    fs::create_directory(".qzpics");
    put(".qzpics/p.ppm", version() + "#IMGINFO:claimed\n#END_OF_COMMENTS\n" + c.body);
    Browser br;
    ASSERT_EQ(scanDir(&br), 0);
    EXPECT_EQ(br.said("Bogus thumbnail file for 'p.ppm'.  Skipping."), c.bogus) << c.body.substr(0, 12);
    const BFIL &bf = br.entry("p.ppm");
    EXPECT_EQ(bf.ftype, BF_PICTURE - 1 + RFT_PBM);  // the built-in PPM icon
    EXPECT_EQ(bf.imginfo, "");
    EXPECT_TRUE(bf.pimage.empty());
    updateIcons(&br);
    EXPECT_EQ(br.status, "Update finished:  1 icon created, 0 icons deleted.") << c.body.substr(0, 12);
    EXPECT_NE(slurp(".qzpics/p.ppm").find("\n50 37 255\n"), std::string::npos);
  }
  // The largest accepted thumbnail, and a header line longer than a piece.
  InDir d;
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "p.ppm");
  fs::create_directory(".qzpics");
  put(".qzpics/p.ppm", version() + "#" + std::string(600, 'c') + "\n#IMGINFO:hello\n#END_OF_COMMENTS\n80 60 255\n" + pix);
  Browser br;
  ASSERT_EQ(scanDir(&br), 0);
  EXPECT_EQ(br.entry("p.ppm").ftype, BF_HAVEIMG);
  EXPECT_EQ(br.entry("p.ppm").imginfo, "hello");
  EXPECT_EQ(br.entry("p.ppm").pimage, std::vector<unsigned char>(pix.begin(), pix.end()));
  updateIcons(&br);
  EXPECT_EQ(br.status, "Update finished:  0 icons created, 0 icons deleted.");
}

TEST(ThumbRefresh, DeletedPicturesArePrunedTouchedOnesRemade)
{
  InDir d;
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "a.ppm");
  fs::copy_file(fixture("gif/pal100_30x20.87a.gif"), "b.gif");
  Browser br;
  EXPECT_EQ(br.update(), "Update finished:  2 icons created, 0 icons deleted.");
  EXPECT_EQ(br.update(), "Update finished:  0 icons created, 0 icons deleted.");
  put(".qzpics/notes.txt", "not a thumbnail\n");
  put(".qzpics/almost", "P7 3320\n");
  fs::remove("b.gif");
  EXPECT_EQ(br.update(), "Update finished:  0 icons created, 1 icon deleted.");
  EXPECT_FALSE(fs::exists(".qzpics/b.gif"));
  EXPECT_EQ(slurp(".qzpics/notes.txt"), "not a thumbnail\n");
  EXPECT_TRUE(fs::exists(".qzpics/almost"));
  EXPECT_TRUE(br.said("Scanning for excess icon files..."));

  // touch -d gives an old modification time but a new status-change time.
  ASSERT_EQ(std::system("touch -d '2001-02-03 04:05:06' a.ppm"), 0);
  EXPECT_EQ(br.update(), "Update finished:  1 icon created, 0 icons deleted.");
  EXPECT_EQ(br.update(), "Update finished:  0 icons created, 0 icons deleted.");
  // And a picture written after its thumbnail.
  struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "a.ppm", later, 0), 0);
  EXPECT_EQ(br.update(), "Update finished:  1 icon created, 0 icons deleted.");
}

// Progress every 100 entries and every 20 icons made: 120 files that are no
// pictures each get a built-in thumbnail. The list is ".." and the 120
// files, so the 20th icon is made at entry 21 (counted from 1), and entry
// 101 is reached after 100 entries.
TEST(ThumbRefresh, ProgressTextsAtTheirCadences)
{
  InDir d;
  for (int i = 0; i < 120; i++) put("x" + std::to_string(1000 + i), "words\n");
  Browser br;
  EXPECT_EQ(br.update(), "Update finished:  120 icons created, 0 icons deleted.");
  std::vector<std::string> progress;
  for (auto &t : statusLog)
    if (t.rfind("Processed", 0) == 0) progress.push_back(t);
  std::vector<std::string> want;
  for (int n : {21, 41, 61, 81, 100, 101, 121}) want.push_back("Processed " + std::to_string(n) + " out of 121...");
  EXPECT_EQ(progress, want);
}

TEST(ThumbWrite, PlantedLinkIsReplacedNeverWrittenThrough)
{
  InDir d;
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "p.ppm");
  fs::create_directory(".qzpics");
  put("victim", "keep me\n");
  fs::create_symlink(d.dir + "/victim", ".qzpics/p.ppm");
  Browser br;
  br.update();
  EXPECT_EQ(slurp("victim"), "keep me\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(".qzpics/p.ppm")));
  EXPECT_EQ(slurp(".qzpics/p.ppm").substr(0, 7), "P7 332\n");
}

// Tests run as root: the write is made to fail by a file size limit.
TEST(ThumbWrite, FailedWriteKeepsTheOldThumbnail)
{
  InDir d;
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "p.ppm");
  Browser br;
  br.update();
  std::string old = slurp(".qzpics/p.ppm");
  ASSERT_GT(old.size(), 1000u);

  fs::copy_file(fixture("src/photo120x80.ppm"), "p.ppm", fs::copy_options::overwrite_existing);
  struct rlimit saved, small;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  small = saved;
  small.rlim_cur = 200;
  struct sigaction ign {}, oldAct {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &oldAct);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  genIcon(&br, &br.entry("p.ppm"));
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &oldAct, nullptr);

  EXPECT_EQ(br.status, "Can't write thumbnail file '.qzpics/p.ppm':  File too large");
  EXPECT_EQ(slurp(".qzpics/p.ppm"), old);
  int files = 0;
  for (auto &e : fs::directory_iterator(".qzpics")) files++, (void)e;
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

TEST(ThumbWrite, SomeoneElsesThumbnailLinkIsNotUsed)
{
  InDir d;
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "p.ppm");
  fs::create_directory("elsewhere");
  fs::create_directory_symlink("elsewhere", ".qzpics");
  ASSERT_EQ(lchown(".qzpics", 4242, 4242), 0);
  Browser br;
  br.update();
  EXPECT_TRUE(br.said("Can't create thumbnail file '.qzpics/p.ppm':  Operation not permitted"));
  EXPECT_TRUE(fs::is_empty("elsewhere"));
  // One's own link is followed.
  ASSERT_EQ(lchown(".qzpics", geteuid(), getegid()), 0);
  br.update();
  EXPECT_TRUE(fs::exists("elsewhere/p.ppm"));
}

// Names of any bytes, a name of 255 bytes, a fifo, a socket, a link to a
// device, a dangling link and a directory: refreshed without a hang, and
// only pictures get picture thumbnails.
TEST(ThumbRefresh, OddEntriesAreSafe)
{
  InDir d;
  std::string longName(251, 'L');
  longName += ".ppm";
  std::string oddName = "odd\n\xff\x01 'name\".ppm";
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), longName);
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), oddName);
  ASSERT_EQ(mkfifo("fifo.ppm", 0644), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/sock.gif", d.dir.c_str());
  ASSERT_EQ(bind(s, (sockaddr *)&addr, sizeof addr), 0);
  fs::create_symlink("/dev/null", "null.gif");
  fs::create_symlink("nowhere", "dangling.gif");
  fs::create_directory("sub.ppm");
  put("text.ppm", "P6 but not really\n");
  // A compressed picture whose name a shell or an option parser would take apart.
  std::string gz;
  {
    FILE *p = popen(("gzip -c " + fixture("pnm/grad50x37.p6.ppm")).c_str(), "r");
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, p)) > 0) gz.append(chunk, got);
    ASSERT_EQ(pclose(p), 0);
  }
  std::string gzName = "-z $(touch hacked); `x`.ppm.gz";
  put(gzName, gz);

  Batch run(".");
  ASSERT_EQ(run.status, 0);
  const std::string &text = run.out;
  close(s);

  // Printed escaped: the name's newline and bytes stay on its one line.
  EXPECT_NE(text.find("odd\\n\\xff\\x01 'name\".ppm:  50x37 Raw PPM file"), std::string::npos) << text;
  EXPECT_NE(text.find(longName + ":  50x37 Raw PPM file"), std::string::npos);
  EXPECT_NE(text.find(gzName + ":  50x37 Raw PPM file  (" + std::to_string(gz.size()) + " bytes)"), std::string::npos);
  EXPECT_FALSE(fs::exists("hacked"));
  EXPECT_NE(run.err.find("Couldn't open file 'dangling.gif'"), std::string::npos);
  EXPECT_EQ(slurp(".qzpics/dangling.gif"), builtin("ERROR"));
  EXPECT_EQ(slurp(".qzpics/text.ppm"), builtin("ERROR"));
  for (const char *none : {"fifo.ppm", "sock.gif", "null.gif", "sub.ppm"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(std::string(".qzpics/") + none))) << none;
  EXPECT_NE(slurp(".qzpics/" + oddName).find("\n50 37 255\n"), std::string::npos);
  EXPECT_NE(slurp(".qzpics/" + longName).find("\n50 37 255\n"), std::string::npos);
}

TEST(ThumbRefresh, RecursiveUpdateVisitsEachDirectoryOnce)
{
  InDir d;
  fs::create_directories("a/b");
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "top.ppm");
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "a/b/deep.ppm");
  fs::create_directory_symlink("..", "a/b/up");  // a loop back to a
  fs::create_directory_symlink(d.dir, "a/root");  // and one to the top
  Batch run(".", true, true);
  ASSERT_EQ(run.status, 0);
  const std::string &text = run.out;
  size_t updates = 0;
  for (size_t p = 0; (p = text.find("Update finished:", p)) != std::string::npos; p++) updates++;
  EXPECT_EQ(updates, 3u) << text;  // ., a and a/b
  EXPECT_TRUE(fs::exists(".qzpics/top.ppm"));
  EXPECT_TRUE(fs::exists("a/b/.qzpics/deep.ppm"));
  EXPECT_EQ(fs::current_path(), fs::path(d.dir));
}

// qz --update-icons over one fixture of every format the readers know.
TEST(ThumbBatch, EveryFormatGetsOneThumbnailWithItsDescription)
{
  struct {
    const char *fixture;
    const char *kind;
    int w, h;
  } cases[] = {
      {"gif/pal100_30x20.87a.gif", "GIF87 file", 30, 20},
      {"pnm/bits21x13.p4.pbm", "Raw PBM file", 21, 13},
      {"pnm/grey19x11.p2.pgm", "Ascii PGM file", 19, 11},
      {"xbm/bits21x13.xbm", "X11 bitmap file", 21, 13},
      {"sun/grad50x37.std24.ras", "Sun rasterfile", 50, 37},
      {"bmp/grad50x37.win24.bmp", "BMP file", 50, 37},
      {"rle/grad50x37.rle", "Utah RLE file", 50, 37},
      {"sgi/grad50x37.verbatim.rgb", "Iris RGB file", 50, 37},
      {"pcx/grad50x37.24bit.pcx", "PCX file", 50, 37},
      {"jpeg/photo120x80.progressive.jpg", "JPEG file", 120, 80},
      {"vicar/grad50x37.vicar", "PDS/VICAR file", 50, 37},
      {"ilbm/grad50x37.24bit.iff", "ILBM file", 50, 37},
      {"tga/grad50x37.bottomup.tga", "Targa file", 50, 37},
      {"xpm/pal100_30x20.xpm", "XPM file", 30, 20},
      {"xwd/grad50x37.directcolor32.xwd", "XWD file", 50, 37},
      {"fits/grad50x37.bitpix8-3planes.fits", "FITS file", 50, 37},
  };
  InDir d;
  std::vector<std::string> expected;
  for (auto c : cases) {
    std::string name = fs::path(c.fixture).filename();
    fs::copy_file(fixture(c.fixture), name);
    expected.push_back(name + ":  " + std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.kind + "  (" +
                       std::to_string(fs::file_size(name)) + " bytes)");
  }
  // A compressed picture is described by what it holds.
  ASSERT_EQ(std::system(("gzip -c " + fixture("src/photo120x80.ppm") + " > photo.ppm.gz").c_str()), 0);
  expected.push_back("photo.ppm.gz:  120x80 Raw PPM file  (" + std::to_string(fs::file_size("photo.ppm.gz")) +
                     " bytes)");
  std::sort(expected.begin(), expected.end());

  auto run = [&]() {
    std::string out;
    FILE *p = popen((std::string(QZ_BINARY) + " --update-icons " + d.dir).c_str(), "r");
    char line[1024];
    while (std::fgets(line, sizeof line, p)) out += line;
    EXPECT_EQ(pclose(p), 0);
    return out;
  };
  std::string want;
  for (auto &e : expected) want += e + "\n";
  want += "Scanning for excess icon files...\nUpdate finished:  17 icons created, 0 icons deleted.\n";
  EXPECT_EQ(run(), want);
  int thumbs = 0;
  for (auto &e : fs::directory_iterator(".qzpics")) {
    thumbs++;
    EXPECT_EQ(slurp(e.path()).substr(0, 7), "P7 332\n") << e.path();
    EXPECT_TRUE(fs::exists(e.path().filename()));
  }
  EXPECT_EQ(thumbs, 17);
  EXPECT_EQ(run(), "Scanning for excess icon files...\nUpdate finished:  0 icons created, 0 icons deleted.\n");
}

// The photo's thumbnail, decoded through the 3-3-2 table, against
// ImageMagick's box filter at the same size. Dithering to 3-3-2 moves each
// pixel by up to half a step (18 red/green, 42 blue) but keeps the means.
TEST(ThumbPixels, CloseToImageMagickBoxResize)
{
  InDir d;
  fs::copy_file(fixture("src/photo120x80.ppm"), "photo.ppm");
  ASSERT_EQ(std::system("convert photo.ppm -filter box -resize '80x53!' -depth 8 ppm:im.ppm"), 0);
  Browser br;
  br.update();
  std::string t = slurp(".qzpics/photo.ppm");
  ASSERT_GE(t.size(), 80u * 53);
  std::string codes = t.substr(t.size() - 80 * 53);
  std::string im = slurp("im.ppm");
  ASSERT_GE(im.size(), 80u * 53 * 3);
  std::string rgb = im.substr(im.size() - 80 * 53 * 3);
  double absSum = 0, sum[3] = {0, 0, 0};
  const int n = 80 * 53;
  for (int i = 0; i < n; i++) {
    int c = (unsigned char)codes[(size_t)i];
    int ours[3] = {(c >> 5) * 255 / 7, ((c >> 2) & 7) * 255 / 7, (c & 3) * 255 / 3};
    for (int k = 0; k < 3; k++) {
      int diff = ours[k] - (unsigned char)rgb[(size_t)i * 3 + (size_t)k];
      absSum += std::abs(diff);
      sum[k] += diff;
    }
  }
  double meanAbs = absSum / (3.0 * n);
  std::printf("mean |difference| %.2f; mean difference r %.2f g %.2f b %.2f\n", meanAbs, sum[0] / n, sum[1] / n,
              sum[2] / n);
  EXPECT_LT(meanAbs, 20.0);
  for (double s : sum) EXPECT_LT(std::fabs(s / n), 3.0);
}

// Bad command lines and directories end with a message and status 1.
TEST(ThumbBatch, BadArgumentsAndMissingDirectoryFailCleanly)
{
  struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--update-icons", "usage:"},
      {"--update-icons --recursive", "usage:"},
      {"--update-icons a b", "usage:"},
      {"--update-icons /nonexistent/qz --bogus", "usage:"},
      {"--update-icons --follow-links /nonexistent/qz", "usage:"},  // only with --recursive
      {"--update-icons --recursive /nonexistent/qz /nonexistent/qz", "usage:"},
      {"--update-icons /nonexistent/dir", "Unable to cd to '/nonexistent/dir':  No such file or directory"},
  };
  for (auto &c : cases) {
    FILE *p = popen((std::string(QZ_BINARY) + " " + c.args + " 2>&1").c_str(), "r");
    std::string out;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) out += line;
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.args;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
  }
}

// ---------------------------------------------------------------- safety

namespace {

// Runs body in a child with the rights of uid (its group too, no others),
// bounded by an alarm. What body finds wrong comes back as text: "" when
// every check held.
std::string asUser(uid_t uid, const std::function<void(std::vector<std::string> &)> &body)
{
  int p[2];
  if (pipe(p) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    alarm(60);
    std::vector<std::string> bad;
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) bad.push_back("cannot drop rights");
    else body(bad);
    std::string all;
    for (auto &b : bad) all += b + "\n";
    if (!all.empty() && write(p[1], all.data(), all.size()) < 0) _exit(2);
    _exit(0);
  }
  close(p[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) got.append(buf, (size_t)n);
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) got += "child ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
  return got;
}

#define CHECK_IN_CHILD(cond)                                         \
  do {                                                               \
    if (!(cond)) bad.push_back(std::string(#cond) + " (line " + std::to_string(__LINE__) + ")"); \
  } while (0)

// Every entry of dir with its bytes, mode and modification time: a
// directory someone must not have touched is compared before and after.
std::string snapshot(const std::string &dir)
{
  std::string s;
  std::vector<std::string> names;
  for (auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  for (auto &n : names) {
    struct stat st;
    lstat((dir + "/" + n).c_str(), &st);
    s += n + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + " " + slurp(dir + "/" + n) + "\n";
  }
  return s;
}

void chownTree(const std::string &p, uid_t uid)
{
  ASSERT_EQ(lchown(p.c_str(), uid, uid), 0);
  if (fs::is_directory(fs::symlink_status(p))) {
    for (auto &e : fs::recursive_directory_iterator(p)) ASSERT_EQ(lchown(e.path().c_str(), uid, uid), 0);
  }
}

constexpr uid_t USER = 1000, OTHER = 1001;

}  // namespace

// A shared sticky folder whose ".qzpics" is another user's link into the
// user's own documents: making, pruning, copying, moving, renaming and
// deleting thumbnails there, as that user, change nothing of the documents.
TEST(ThumbDirLink, AnotherUsersLinkInASharedFolderLeadsNowhere)
{
  InDir d;
  ASSERT_EQ(chmod(".", 0755), 0);
  fs::create_directories("home/Documents");
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "home/Documents/p6.ppm");
  put("home/Documents/readme.txt", "my notes\n");
  put("home/Documents/keepme.txt", "keep me\n");
  put("home/Documents/old.ppm", builtin("UNKNOWN"));  // looks like a thumbnail whose picture is gone
  fs::create_directory("home/mine");
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "home/mine/p6.ppm");
  chownTree("home", USER);
  fs::create_directory("shared");
  ASSERT_EQ(chmod("shared", 01777), 0);
  fs::copy_file(fixture("gif/pal100_30x20.87a.gif"), "shared/p6.ppm");
  put("shared/readme.txt", "shared notes\n");
  put("shared/x.txt", "renamed\n");
  for (const char *f : {"shared/p6.ppm", "shared/readme.txt", "shared/x.txt"}) ASSERT_EQ(chown(f, USER, USER), 0);
  fs::create_symlink(d.dir + "/home/Documents", "shared/.qzpics");
  ASSERT_EQ(lchown("shared/.qzpics", OTHER, OTHER), 0);
  std::string before = snapshot("home/Documents");

  std::string shared = d.dir + "/shared", mine = d.dir + "/home/mine";
  std::string bad = asUser(USER, [&](std::vector<std::string> &bad) {
    // Make and prune: refused, and told.
    Batch run(shared);
    CHECK_IN_CHILD(run.status == 1);
    CHECK_IN_CHILD(run.err.find("Can't create thumbnail file '.qzpics/p6.ppm':  Operation not permitted") !=
                   std::string::npos);
    // The user's own thumbnail carried into the shared folder (a copy,
    // then a move), a delete and a rename there.
    Batch own(mine);
    CHECK_IN_CHILD(own.status == 0 && fs::exists(mine + "/.qzpics/p6.ppm"));
    CHECK_IN_CHILD(ThumbCarry(mine, "p6.ppm", shared, "p6.ppm", false) == -1 && errno == EPERM);
    CHECK_IN_CHILD(ThumbCarry(mine, "p6.ppm", shared, "p6.ppm", true) == -1);
    CHECK_IN_CHILD(fs::exists(mine + "/.qzpics/p6.ppm"));  // a move that could not put it keeps it
    CHECK_IN_CHILD(ThumbDelete(shared, "readme.txt") == 0);
    CHECK_IN_CHILD(ThumbCarry(shared, "x.txt", shared, "keepme.txt", true) == 0);
    CHECK_IN_CHILD(OpenThumbDir(shared, true) == -1 && errno == EPERM);
  });
  EXPECT_EQ(bad, "");
  EXPECT_EQ(snapshot("home/Documents"), before);
  // The user's own link and root's are followed.
  for (uid_t owner : {USER, (uid_t)0}) {
    ASSERT_EQ(lchown("shared/.qzpics", owner, owner), 0);
    int fd = -1;
    std::string got = asUser(USER, [&](std::vector<std::string> &bad) {
      fd = OpenThumbDir(shared, false);
      CHECK_IN_CHILD(fd >= 0);
    });
    EXPECT_EQ(got, "") << "owner " << owner;
  }
}

// Names in one's own ".qzpics" that hold no thumbnail are never deleted or
// replaced: not by a delete, a rename onto them, a refresh or the pruning.
TEST(ThumbDirLink, FilesThatAreNoThumbnailsAreLeftAlone)
{
  InDir d;
  fs::create_directory(".qzpics");
  put(".qzpics/readme.txt", "not a thumbnail\n");
  put(".qzpics/keepme.txt", "mine too\n");
  put(".qzpics/p.ppm", "also mine\n");
  put(".qzpics/gone.ppm", "P7 3320 almost\n");
  put("readme.txt", "words\n");
  put("x.txt", "words\n");
  put(".qzpics/x.txt", builtin("UNKNOWN"));
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "p.ppm");
  std::string before = snapshot(".qzpics");

  errno = 0;
  EXPECT_EQ(ThumbDelete("", "readme.txt"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ThumbCarry("", "x.txt", "", "keepme.txt", true), -1);
  EXPECT_EQ(slurp(".qzpics/x.txt"), builtin("UNKNOWN"));  // not moved when it could not be put
  Browser br;
  EXPECT_EQ(scanDir(&br), 0);
  updateIcons(&br);
  EXPECT_TRUE(br.said("Can't create thumbnail file '.qzpics/p.ppm':  File exists"));
  fs::remove("p.ppm");
  fs::remove("readme.txt");
  br.update();
  EXPECT_EQ(snapshot(".qzpics"), before);
  // A thumbnail itself is deleted and carried.
  EXPECT_EQ(ThumbCarry("", "x.txt", "", "y.txt", true), 0);
  EXPECT_EQ(slurp(".qzpics/y.txt"), builtin("UNKNOWN"));
  EXPECT_FALSE(fs::exists(".qzpics/x.txt"));
  EXPECT_EQ(ThumbDelete("", "y.txt"), 0);
  EXPECT_FALSE(fs::exists(".qzpics/y.txt"));
}

// A thumbnail file of 10 GB (sparse: nothing on disk) is read only as far
// as a header can go: the scan, the refresh, a copy and the batch end in
// well under a second each instead of reading to its end.
TEST(ThumbReader, AHugeThumbnailIsReadOnlyUpToAHeader)
{
  InDir d;
  fs::create_directory(".qzpics");
  for (const char *n : {"a.ppm", "b.ppm", "c.ppm"}) fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), n);
  put(".qzpics/a.ppm", "P7 332\n");                      // zeros: no line ends
  put(".qzpics/b.ppm", "P7 332\n#IMGINFO:");             // one endless line
  put(".qzpics/c.ppm", std::string("P7 332\n") + std::string(5000, '\n'));  // endless empty lines
  for (const char *n : {".qzpics/a.ppm", ".qzpics/b.ppm", ".qzpics/c.ppm"})
    ASSERT_EQ(truncate(n, 10LL << 30), 0);
  // The pictures older than their thumbnails: only a read that gives up
  // makes them again.
  struct timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  for (const char *n : {"a.ppm", "b.ppm", "c.ppm"}) ASSERT_EQ(utimensat(AT_FDCWD, n, old, 0), 0);
  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  Browser br;
  ASSERT_EQ(scanDir(&br), 0);
  for (const char *n : {"a.ppm", "b.ppm", "c.ppm"}) {
    EXPECT_TRUE(br.entry(n).thumbIgnored) << n;
    EXPECT_NE(br.entry(n).ftype, BF_HAVEIMG) << n;
  }
  EXPECT_EQ(ThumbCarry("", "a.ppm", "", "copy.ppm", false), 0);  // too big to be one: not copied
  EXPECT_FALSE(fs::exists(".qzpics/copy.ppm"));
  ASSERT_EQ(truncate(".qzpics/a.ppm", 10LL << 30), 0);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  double scan = (double)(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  EXPECT_LT(scan, 2.0);

  // The batch, as a command, within a bound checked here.
  clock_gettime(CLOCK_MONOTONIC, &t0);
  std::string cmdline = "timeout 60 " + std::string(QZ_BINARY) + " --update-icons " + d.dir + " >/dev/null 2>&1";
  int status = std::system(cmdline.c_str());
  clock_gettime(CLOCK_MONOTONIC, &t1);
  double batch = (double)(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  std::printf("scan and copy %.3f s, batch %.3f s\n", scan, batch);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(batch, 5.0);
  for (const char *n : {"a.ppm", "b.ppm", "c.ppm"})
    EXPECT_NE(slurp(std::string(".qzpics/") + n).find("\n50 37 255\n"), std::string::npos) << n;
}

// A PostScript file that never ends costs a thumbnail run the budget, not
// Ghostscript's whole limit: an ERROR thumbnail, and no Ghostscript left.
TEST(ThumbBudget, ALoopingPostScriptFileIsStoppedWithinTheBudget)
{
  if (std::system("command -v gs >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
  InDir d;
  put("qzthumbloop.ps", "%!PS-Adobe-3.0\n{ 1 pop } loop\nshowpage\n");
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "p.ppm");
  EXPECT_EQ(thumbBudget, 10);
  struct Case {
    int budget;
    bool batch;
  } cases[] = {{2, false}, {10, true}};
  for (auto c : cases) {
    fs::remove_all(".qzpics");
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    int status;
    if (c.batch) {
      // The command's own default.
      status = std::system(("timeout 200 " + std::string(QZ_BINARY) + " --update-icons . >/dev/null 2>&1").c_str());
      status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
      int saved = thumbBudget;
      thumbBudget = c.budget;
      Batch run(".");
      thumbBudget = saved;
      status = run.status;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    double took = (double)(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
    std::printf("budget %d s: the update took %.2f s\n", c.budget, took);
    EXPECT_EQ(status, 0);
    // Far from Ghostscript's own 120 s; the margin is for a loaded machine
    // and a sanitizer build (the child's time is counted by polls).
    EXPECT_LT(took, c.budget * 1.5 + 10.0) << c.budget;
    EXPECT_EQ(slurp(".qzpics/qzthumbloop.ps"), builtin("ERROR"));
    EXPECT_NE(slurp(".qzpics/p.ppm").find("\n50 37 255\n"), std::string::npos);
  }
  // No Ghostscript of ours runs on (the brackets keep pgrep's own shell
  // from matching).
  EXPECT_NE(std::system("pgrep -f -- '[q]zthumbloop.ps' >/dev/null"), 0);
}

// --recursive stays inside DIR: a link to a directory outside is not
// followed unless --follow-links is given (then every directory once).
TEST(ThumbRecursive, StaysInsideUnlessLinksAreFollowed)
{
  InDir d;
  fs::create_directories("tree/a");
  fs::create_directories("outside");
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "tree/a/in.ppm");
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "outside/out.ppm");
  fs::create_directory_symlink(d.dir + "/outside", "tree/a/out");
  fs::create_directory_symlink("..", "tree/a/up");
  struct {
    std::string args;
    bool outside;
    int dirs;
  } cases[] = {
      {"--update-icons --recursive tree", false, 2},
      {"--update-icons tree --recursive", false, 2},  // either order
      {"--update-icons --recursive --follow-links tree", true, 3},
      {"--update-icons tree --follow-links --recursive", true, 3},
  };
  for (auto &c : cases) {
    fs::remove_all("tree/.qzpics");
    fs::remove_all("tree/a/.qzpics");
    fs::remove_all("outside/.qzpics");
    FILE *p = popen((std::string(QZ_BINARY) + " " + c.args).c_str(), "r");
    std::string out;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) out += line;
    EXPECT_EQ(pclose(p), 0) << c.args;
    EXPECT_TRUE(fs::exists("tree/a/.qzpics/in.ppm")) << c.args;
    EXPECT_EQ(fs::exists("outside/.qzpics"), c.outside) << c.args;
    // Every line says its directory.
    size_t finished = 0;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
      EXPECT_EQ(l.rfind("tree/", 0), 0u) << c.args << ": " << l;
      if (l.find("/: Update finished:") != std::string::npos) finished++;
    }
    EXPECT_EQ(finished, (size_t)c.dirs) << out;
    EXPECT_NE(out.find("tree/a/: in.ppm:  50x37 Raw PPM file"), std::string::npos) << out;
  }
}

// 1,017 nested directories, with at most 64 descriptors: every level is
// refreshed (the walk keeps no descriptor per level). A directory that
// cannot be entered is told on stderr and the status is 1.
TEST(ThumbRecursive, DeepNestingNeedsNoDescriptorPerLevelAndFailuresAreReported)
{
  InDir d;
  ASSERT_EQ(chmod(".", 0755), 0);
  const int levels = 1017;
  {
    int back = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(mkdir("deep", 0755), 0);
    ASSERT_EQ(chdir("deep"), 0);
    for (int i = 1; i < levels; i++) {
      ASSERT_EQ(mkdir("d", 0755), 0);
      ASSERT_EQ(chdir("d"), 0);
    }
    fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "bottom.ppm");
    ASSERT_EQ(fchdir(back), 0);
    close(back);
  }
  qztest::ReachableProgram qz(QZ_BINARY);  // uid USER may not reach the build tree
  auto run = [&](const std::string &dir, uid_t uid, std::string *out, std::string *err) {
    std::string o = d.dir + "/out.txt", e = d.dir + "/err.txt";
    pid_t pid = fork();
    if (pid == 0) {
      alarm(120);
      int fo = open(o.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), fe = open(e.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fo < 0 || fe < 0 || dup2(fo, 1) < 0 || dup2(fe, 2) < 0) _exit(97);
      close(fo);
      close(fe);
      struct rlimit r = {64, 64};
      setrlimit(RLIMIT_NOFILE, &r);
      if (uid && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(99);
      execl(qz.path.c_str(), qz.path.c_str(), "--update-icons", "--recursive", dir.c_str(), (char *)nullptr);
      dprintf(2, "cannot run %s as uid %u: %s\n", qz.path.c_str(), (unsigned)uid, strerror(errno));
      _exit(98);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    *out = slurp(o);
    *err = slurp(e);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };
  std::string out, err;
  EXPECT_EQ(run("deep", 0, &out, &err), 0) << err;
  size_t finished = 0;
  for (size_t p = 0; (p = out.find("Update finished:", p)) != std::string::npos; p++) finished++;
  EXPECT_EQ(finished, (size_t)levels);
  std::string bottom = "deep";
  for (int i = 1; i < levels; i++) bottom += "/d";
  EXPECT_NE(slurp(bottom + "/.qzpics/bottom.ppm").find("\n50 37 255\n"), std::string::npos);
  EXPECT_EQ(err, "");

  // As a plain user, one directory closed to it.
  chownTree("deep", USER);
  std::string closed = "deep/d/d";
  ASSERT_EQ(chown(closed.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(closed.c_str(), 0700), 0);
  EXPECT_EQ(run("deep", USER, &out, &err), 1);
  EXPECT_NE(err.find("deep/d/: Unable to cd to 'deep/d/d/':  Permission denied"), std::string::npos) << err;
}

// --update-icons as a plain user in a folder whose ".qzpics" it may not
// write: the error on stderr, nothing counted as made, status 1, and the
// last line keeps the reason. A dangling link is told once, not counted.
TEST(ThumbBatch, FailuresGoToStderrAreNotCountedAndSetTheStatus)
{
  InDir d;
  ASSERT_EQ(chmod(".", 0777), 0);
  fs::create_directory("ro");
  ASSERT_EQ(chmod("ro", 0777), 0);
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "ro/p.ppm");
  fs::create_directory("ro/.qzpics");  // root's, 0755
  fs::create_directory("ok");
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "ok/p.ppm");
  fs::create_symlink("nowhere.gif", "ok/dangling.gif");
  chownTree("ok", USER);
  std::string ro = d.dir + "/ro", ok = d.dir + "/ok";
  std::string bad = asUser(USER, [&](std::vector<std::string> &bad) {
    Batch r(ro);
    CHECK_IN_CHILD(r.status == 1);
    CHECK_IN_CHILD(r.err == "Can't create thumbnail file '.qzpics/p.ppm':  Permission denied\n");
    CHECK_IN_CHILD(r.out.find("Can't") == r.out.rfind("Can't"));  // only in the last line
    CHECK_IN_CHILD(r.out.find("Update finished:  0 icons created, 0 icons deleted.  1 failed:  Can't create "
                              "thumbnail file '.qzpics/p.ppm':  Permission denied\n") != std::string::npos);
    Batch first(ok);
    CHECK_IN_CHILD(first.status == 0);
    CHECK_IN_CHILD(first.err == "Couldn't open file 'dangling.gif'\n");
    CHECK_IN_CHILD(first.out.find("Update finished:  1 icon created, 0 icons deleted.\n") != std::string::npos);
    Batch again(ok);
    CHECK_IN_CHILD(again.status == 0);
    CHECK_IN_CHILD(again.err == "");
    CHECK_IN_CHILD(again.out == "Scanning for excess icon files...\nUpdate finished:  0 icons created, 0 icons deleted.\n");
    if (!bad.empty()) bad.push_back(r.out + r.err + first.out + first.err + again.out + again.err);
  });
  EXPECT_EQ(bad, "");
  EXPECT_EQ(slurp("ok/.qzpics/dangling.gif"), builtin("ERROR"));
}

// A picture its owner may not read (mode 000) gets an ERROR thumbnail its
// owner can read, so the next refresh uses it instead of making it again.
TEST(ThumbWrite, AnErrorThumbnailIsAlwaysReadableByItsOwner)
{
  InDir d;
  ASSERT_EQ(chmod(".", 0777), 0);
  fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), "closed.ppm");
  ASSERT_EQ(chown("closed.ppm", USER, USER), 0);
  ASSERT_EQ(chmod("closed.ppm", 0), 0);
  std::string dir = d.dir;
  std::string bad = asUser(USER, [&](std::vector<std::string> &bad) {
    Batch first(dir);
    CHECK_IN_CHILD(first.out.find("Update finished:  1 icon created, 0 icons deleted.") != std::string::npos);
    struct stat st;
    CHECK_IN_CHILD(stat((dir + "/.qzpics/closed.ppm").c_str(), &st) == 0 && (st.st_mode & 0777) == 0400);
    Batch again(dir);
    CHECK_IN_CHILD(again.out.find("Update finished:  0 icons created, 0 icons deleted.") != std::string::npos);
    CHECK_IN_CHILD(again.status == 0);
    if (!bad.empty()) bad.push_back(first.out + first.err + again.out + again.err);
  });
  EXPECT_EQ(bad, "");
  EXPECT_EQ(slurp(".qzpics/closed.ppm"), builtin("ERROR"));
}

// Library formats are described by their kind.
TEST(ThumbBatch, PngWebpTiffAndPdfAreDescribedByTheirFormat)
{
  struct {
    const char *file, *text;
  } cases[] = {
      {"png/grey8.grey19x11.png", "19x11 PNG file"},
      {"webp/lossless.grad50x37.webp", "50x37 WebP file"},
      {"tiff/cmyk8.lzw.photo60x40.tif", "60x40 TIFF file"},
      {"gs/doc3.pdf", "60x40 PDF file"},
  };
  InDir d;
  for (auto &c : cases) {
    std::string name = fs::path(c.file).filename();
    fs::copy_file(std::string(QZ_FIXTURES) + "/" + c.file, name);
  }
  Batch run(".");
  EXPECT_EQ(run.status, 0);
  for (auto &c : cases) {
    std::string name = fs::path(c.file).filename();
    std::string want = name + ":  " + c.text + "  (" + std::to_string(fs::file_size(name)) + " bytes)\n";
    EXPECT_NE(run.out.find(want), std::string::npos) << want << run.out;
  }
}

// Names are printed escaped: a newline stays on its line, a terminal
// escape reaches no terminal, UTF-8 text stays as it is.
TEST(ThumbBatch, NamesArePrintedEscaped)
{
  struct {
    std::string name, shown;
  } cases[] = {
      {"new\nline.ppm", "new\\nline.ppm"},
      {"\x1b]0;owned\x07.ppm", "\\x1b]0;owned\\x07.ppm"},
      {"back\\slash.ppm", "back\\\\slash.ppm"},
      {"caf\xc3\xa9.ppm", "caf\xc3\xa9.ppm"},
      {"c1\xc2\x9b" "31m.ppm", "c1\\xc2\\x9b31m.ppm"},
      {"bad\xff\xc3.ppm", "bad\\xff\\xc3.ppm"},
  };
  InDir d;
  for (auto &c : cases) fs::copy_file(fixture("pnm/grad50x37.p6.ppm"), c.name);
  Batch run(".");
  for (auto &c : cases)
    EXPECT_NE(("\n" + run.out).find("\n" + c.shown + ":  50x37 Raw PPM file"), std::string::npos) << c.shown << "\n" << run.out;
  size_t lines = (size_t)std::count(run.out.begin(), run.out.end(), '\n');
  EXPECT_EQ(lines, std::size(cases) + 2);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}
