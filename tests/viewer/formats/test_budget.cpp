// The decoding budget: tiny files that declare gigabytes (made by
// fixtures/hostile/budget/make.py; the big ones, sparse, at test time)
// are each read in a child of its own, whose peak memory must stay under
// a bound worked out by hand, with a clean error or a picture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/host.h"
#include "formats/filebytes.h"
#include "formats/pbm.h"
#include "formats/png.h"
#include "formats/tiff.h"
#include "formats/webp.h"
#include "core/cut-core.h"

#include "rastertest.h"

using namespace qztest;

namespace {

std::string small(const char *name) { return fixture(std::string("hostile/budget/") + name); }

// The large files, once per run of this program.
const std::string &bigFolder()
{
  static TempDir td;
  static bool made = false;
  if (!made) {
    std::string cmd = "python3 '" + std::string(QZ_FIXTURES) + "/hostile/budget/make.py' --big '" + td.path + "'";
    made = std::system(cmd.c_str()) == 0;
  }
  return td.path;
}

struct Case {
  const char *what;
  std::string file;
  int (*load)(const char *, PICDESC *);
  int ok;
  const char *info;  // info line 1 after the base name, "" for none
  long boundMB;      // peak resident memory of the reading child
};

// Reads the file in a child; its exit status says whether the result and
// the info line were the expected ones.
Cost readIn(const Case &c)
{
  return measureChild([&] {
    SetISTR(1, "%s", "");
    Loaded pd;
    int ok = c.load(c.file.c_str(), &pd);
    std::string want = c.info[0] ? std::string(BaseName(c.file.c_str())) + ":  " + c.info : "";
    if (ok != c.ok) return 1;
    if (GetISTR(1) != want) {
      std::fprintf(stderr, "info: %s\n", GetISTR(1));
      return 2;
    }
    return 0;
  });
}

TEST(DecodingBudget, TinyFilesDeclaringGigabytes)
{
  ASSERT_EQ(decodeBudget, 1ULL << 30);
  const std::string &big = bigFolder();
  const Case cases[] = {
      // Two RGBA canvases of the animation decoder and the picture: 16384^2
      // x 11 bytes = 2.75 GiB, over the budget before anything is allocated.
      {"animated WebP, 16384^2 canvas", small("anim-canvas-16384.webp"), LoadWebP, 0, "Image is too large to load.", 64},
      // 12000^2 x 11 bytes = 1.47 GiB: refused although its picture
      // (12000^2 x 3 = 432 MB) alone would fit.
      {"animated WebP, 12000^2 canvas", small("anim-canvas-12000.webp"), LoadWebP, 0, "Image is too large to load.", 64},
      // 268435456 rows of one pixel: the picture is 256 MiB (of which the
      // few rows the data holds are touched); a table of row pointers
      // would be 2 GiB.
      {"1 x 268435456 1-bit PNG", small("wide-1x268435456.png"), LoadPNG, 1,
       "PNG data damaged or cut short (Not enough image data).", 256 + 64},
      // 100 zTXt chunks of 16 MiB each: none kept (over 1 MiB each).
      {"100 zTXt chunks of 16 MB", big + "/ztxt-100x16MB.png", LoadPNG, 1, "", 64},
      // 16384^2 RGBA: 1 GiB for libtiff's raster, over the budget.
      {"16384^2 TIFF, strip past the end", small("strip-past-end-16384.tif"), LoadTIFF, 0, "Image is too large to load.",
       64},
      // A 2 GiB file (sparse) is not read into memory at all.
      {"2 GB PPM", big + "/sparse-2GB.ppm", LoadPBM, 0, "file is larger than the memory budget", 64},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    struct stat st;
    ASSERT_EQ(stat(c.file.c_str(), &st), 0);
    Cost cost = readIn(c);
    EXPECT_EQ(cost.status, 0);
    EXPECT_LT(cost.maxRssKB - idleChildKB(), c.boundMB * 1024) << cost.maxRssKB;
    EXPECT_LT(cost.seconds, 10);
    std::printf("%s (%lld bytes): peak %ld KB (an idle child %ld KB), %.2f s\n", c.what, (long long)st.st_size,
                cost.maxRssKB, idleChildKB(), cost.seconds);
  }
}

TEST(DecodingBudget, TextChunksAreCappedInSizeAndCount)
{
  // 40 chunks of 100 bytes: at most 32 kept, joined by new lines.
  Loaded pd;
  ASSERT_EQ(LoadPNG(small("ztxt-40x100.png").c_str(), &pd), 1);
  ASSERT_NE(pd.comment, nullptr);
  std::string comment = pd.comment;
  size_t lines = (size_t)std::count(comment.begin(), comment.end(), '\n') + 1;
  EXPECT_GE(lines, 16u);
  EXPECT_LE(lines, 32u);
  EXPECT_EQ(comment.substr(0, 100), std::string(100, 'a'));
  // The same files under a budget of 16 MiB: the sizes are checked
  // against the budget in force.
  unsigned long long saved = decodeBudget;
  decodeBudget = 16ULL << 20;
  Loaded wide;
  SetISTR(1, "%s", "");
  EXPECT_EQ(LoadPNG(small("wide-1x268435456.png").c_str(), &wide), 0);
  EXPECT_EQ(std::string(GetISTR(1)), "wide-1x268435456.png:  Image is too large to load.");
  decodeBudget = saved;
}

TEST(DecodingBudget, ClipboardFileCheckedBeforeItsBody)
{
  const std::string &big = bigFolder();
  TempDir home;
  std::string clip = home.file(".qzclip");
  ASSERT_EQ(std::rename((big + "/clip-65535x21845").c_str(), clip.c_str()), 0);
  const char *savedHome = std::getenv("HOME");
  std::string savedHomeText = savedHome ? savedHome : "";
  setenv("HOME", home.path.c_str(), 1);
  Cost c = measureChild([] {
    static std::string seen;
    noticeHook = [](const char *text, const char *button) { seen = std::string(text) + "|" + button; };
    std::vector<unsigned char> rec;
    if (ReadClipFile(rec) || !rec.empty()) return 1;
    return seen == "Insufficient memory to retrieve clipboard!|\nShucks!" ? 0 : 2;
  });
  if (savedHome) setenv("HOME", savedHomeText.c_str(), 1);
  else unsetenv("HOME");
  EXPECT_EQ(c.status, 0);
  // 4 GiB declared: the header is read, the body is not.
  EXPECT_LT(c.maxRssKB - idleChildKB(), 64 * 1024) << c.maxRssKB;
  std::printf("4 GB clipboard file: peak %ld KB\n", c.maxRssKB);
  // Not damaged, only too large for this budget: it stays.
  struct stat st;
  EXPECT_EQ(stat(clip.c_str(), &st), 0);
}

TEST(DecodingBudget, OptionAndResourceSetIt)
{
  // 3000 x 3000 at 24 bits: 27 MB, over a budget of 16 MiB.
  TempDir td;
  std::string in = td.file("big.ppm"), out = td.file("out.ppm");
  std::string head = "P6\n3000 3000\n255\n";
  writeFile(in, head + std::string((size_t)3000 * 3000 * 3, '\x40'));
  std::string err;
  EXPECT_EQ(runQzCmd("--convert '" + in + "' '" + out + "'", &err), 0) << err;
  EXPECT_EQ(runQzCmd("--convert --memory-budget 16 '" + in + "' '" + out + "'", &err), 1);
  EXPECT_NE(err.find("file is larger than the memory budget"), std::string::npos) << err;
  EXPECT_EQ(runQzCmd("--convert --memory-budget 8 '" + in + "' '" + out + "'", &err), 1);
  EXPECT_NE(err.find("bad memory budget (16-1048576 MB)"), std::string::npos) << err;
}

}  // namespace
