// Hostile files against the budgets of memory, disk and time: each is
// made here (small, or sparse where large), read in a child of its own
// under a budget of 64 MiB, and must end with the expected result and
// text within the budget plus 64 MiB of peak memory. The quadratic cases
// are checked by ratio against a file of the same size that is not
// hostile, never by a clock alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/host.h"
#include "formats/filebytes.h"
#include "formats/fits.h"
#include "formats/gif.h"
#include "formats/iff.h"
#include "formats/jpeg.h"
#include "formats/pbm.h"
#include "formats/pds.h"
#include "formats/xpm.h"

#include <jpeglib.h>
#include <zlib.h>

#include "rastertest.h"

using namespace qztest;

namespace {

constexpr unsigned long long BUDGET = 64ULL << 20;

// An XPM of 1 x 1 pixel whose colour table has n lines, all for code "a".
std::string manyColoursXPM(int n)
{
  std::string s = "/* XPM */\n\"1 1 " + std::to_string(n) + " 1\",\n";
  s.reserve(s.size() + (size_t)n * 4 + 8);
  for (int i = 0; i < n; i++) s += "\"a\"\n";
  return s + "\"a\"};\n";
}

struct Outcome {
  int ok;
  std::string info;  // info line 1 after "<base name>:  "; "*" any
};

// Loads path with load in a child under the 64 MiB budget; status 0 when
// the result and the info line are the expected ones.
template <class Load>
Cost loadIn(Load load, const std::string &path, const Outcome &want, unsigned long long budget = BUDGET)
{
  return measureChild([&] {
    decodeBudget = budget;
    SetISTR(1, "%s", "");
    Loaded pd;
    int ok = load(path.c_str(), &pd);
    std::string line = GetISTR(1), expect = want.info.empty() ? "" : std::string(BaseName(path.c_str())) + ":  " + want.info;
    if (ok != want.ok || (line != expect && want.info != "*")) {
      std::fprintf(stderr, "ok %d, info '%s'\n", ok, line.c_str());
      return 1;
    }
    return 0;
  });
}

void report(const char *what, const Cost &c)
{
  std::printf("%s: peak %ld KB (an idle child %ld KB), %.2f s\n", what, c.maxRssKB, idleChildKB(), c.seconds);
}

// AddressSanitizer's shadow memory and quarantine count in the resident
// size and it owns the address space, so peak memory and a real allocation
// failure are measured in the plain build only; the sanitizer build still
// checks every outcome.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MEMORY_MEASURED = false;
#else
constexpr bool MEMORY_MEASURED = true;
#endif

void expectWithinBudget(const Cost &c, unsigned long long budget = BUDGET)
{
  EXPECT_EQ(c.status, 0);
  if (!MEMORY_MEASURED) {
    std::printf("peak memory not checked under AddressSanitizer (its shadow counts); the plain build checks it\n");
    return;
  }
  EXPECT_LT(c.maxRssKB - idleChildKB(), (long)((budget >> 10) + 64 * 1024)) << c.maxRssKB;
}

TEST(HostileXPM, ColourTableCountedAgainstTheBudget)
{
  TempDir td;
  // 3,000,000 colours (12 MB): the table fits in 64 MiB once it is
  // counted and packed (about 15 bytes a colour), so the picture loads.
  std::string fits = td.file("3M.xpm");
  writeFile(fits, manyColoursXPM(3000000));
  Cost c = loadIn(LoadXPM, fits, {1, ""});
  report("XPM, 3 M colours", c);
  expectWithinBudget(c);
  // 12,000,000 colours (48 MB): file and table pass the budget: refused
  // before the table is made.
  std::string over = td.file("12M.xpm");
  writeFile(over, manyColoursXPM(12000000));
  c = loadIn(LoadXPM, over, {0, "Image is too large to load."});
  report("XPM, 12 M colours", c);
  expectWithinBudget(c);
}

TEST(HostileXPM, RealAllocationFailureIsTheReadersOwnText)
{
  if (!MEMORY_MEASURED)
    GTEST_SKIP() << "AddressSanitizer aborts on an address-space limit instead of failing the allocation; "
                    "the plain build runs this case";
  // A budget of 1 GiB, but an address space that ends 64 MiB above what
  // the child uses: the table's allocation fails for real.
  TempDir td;
  std::string f = td.file("10M.xpm");
  writeFile(f, manyColoursXPM(10000000));
  Cost c = measureChild([&] {
    decodeBudget = 1ULL << 30;
    std::ifstream st("/proc/self/statm");
    unsigned long pages = 0;
    st >> pages;
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = pages * (unsigned long)sysconf(_SC_PAGESIZE) + (64UL << 20) + 40000000UL;
    setrlimit(RLIMIT_AS, &rl);
    SetISTR(1, "%s", "");
    Loaded pd;
    int ok = LoadXPM(f.c_str(), &pd);
    return ok == 0 && std::string(GetISTR(1)) == "10M.xpm:  Not enough memory to load pixmap" ? 0 : 1;
  });
  EXPECT_EQ(c.status, 0);
}

// An XPM of side x side pixels over n colours of four characters; hostile:
// every code's bytes sum to the same value.
std::string fourCharXPM(int n, int side, bool hostile)
{
  std::vector<std::string> codes;
  if (hostile) {
    for (int a = 48; a <= 112 && (int)codes.size() < n; a++)
      for (int b = 48; b <= 112 && (int)codes.size() < n; b++)
        for (int c = 48; c <= 112 && (int)codes.size() < n; c++) {
          int d = 320 - a - b - c;
          if (d >= 48 && d <= 112) codes.push_back({(char)a, (char)b, (char)c, (char)d});
        }
  } else {
    for (int i = 0; i < n; i++)
      codes.push_back({(char)(48 + i % 64), (char)(48 + i / 64 % 64), (char)(48 + i / 4096 % 64), '0'});
  }
  std::string s = "/* XPM */\n\"" + std::to_string(side) + " " + std::to_string(side) + " " + std::to_string(n) + " 4\",\n";
  for (int i = 0; i < n; i++) s += "\"" + codes[(size_t)i] + " c #" + std::string(6, "0123456789"[i % 10]) + "\",\n";
  for (int y = 0; y < side; y++) {
    s += "\"";
    for (int x = 0; x < side; x++) s += codes[(size_t)((y * side + x) * 7919 % n)];
    s += "\",\n";
  }
  return s + "};\n";
}

TEST(HostileXPM, CollidingCodesCostNoMoreThanOthers)
{
  TempDir td;
  std::string hostile = td.file("hostile.xpm"), plain = td.file("plain.xpm");
  writeFile(hostile, fourCharXPM(20000, 200, true));
  writeFile(plain, fourCharXPM(20000, 200, false));
  Cost h = loadIn(LoadXPM, hostile, {1, ""}), p = loadIn(LoadXPM, plain, {1, ""});
  report("XPM, 20,000 colliding codes", h);
  report("XPM, 20,000 plain codes", p);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(p.status, 0);
  // Linear: the same work either way (quadratic: about 200 times more).
  EXPECT_LT(h.seconds, 4 * p.seconds + 0.2);
}

// ---- JPEG

// A 16 x 16 JPEG made by libjpeg (progressive when asked, 1 or 3
// components) with a COM marker of comment (if any).
std::string smallJpeg(bool progressive, int comps)
{
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char *buf = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = c.image_height = 16;
  c.input_components = comps;
  c.in_color_space = comps == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(16 * (size_t)comps, 0x80);
  while (c.next_scanline < 16) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char *>(buf), len);
  std::free(buf);
  return out;
}

// Where the first scan's data ends: the first marker after the first SOS
// that is not a restart marker.
size_t firstScanEnd(const std::string &j)
{
  size_t sos = j.find("\xff\xda");
  size_t len = ((unsigned char)j[sos + 2] << 8) | (unsigned char)j[sos + 3];
  for (size_t i = sos + 2 + len; i + 1 < j.size(); i++)
    if ((unsigned char)j[i] == 0xff && j[i + 1] != 0 && ((unsigned char)j[i + 1] < 0xd0 || (unsigned char)j[i + 1] > 0xd7))
      return i;
  return j.size();
}

// The file with its frame header saying w x h.
std::string withSize(std::string j, int w, int h)
{
  size_t sof = j.find("\xff\xc2");
  if (sof == std::string::npos) sof = j.find("\xff\xc0");
  j[sof + 5] = (char)(h >> 8), j[sof + 6] = (char)h;
  j[sof + 7] = (char)(w >> 8), j[sof + 8] = (char)w;
  return j;
}

TEST(HostileJPEG, ProgressiveBuffersCountedFromTheHeader)
{
  // 16 x 16 progressive colour, its frame saying 4096 x 5000, cut after
  // the first scan: the picture (61 MB) and libjpeg's coefficients (92 MB)
  // pass a budget of 64 MiB.
  std::string j = smallJpeg(true, 3);
  TempDir td;
  std::string f = td.file("prog.jpg");
  writeFile(f, withSize(j.substr(0, firstScanEnd(j)), 4096, 5000) + "\xff\xd9");
  Cost c = loadIn([](const char *n, PICDESC *p) { return LoadJFIF(n, p, 0); }, f, {0, "Image is too large to load."});
  report("progressive JPEG declaring 4096 x 5000", c);
  expectWithinBudget(c);
  // The same declaring 2048 x 2048 (12.6 MB of picture, 12.6 MB of
  // coefficients) fits and loads (its data cut short: a warning).
  std::string g = td.file("prog2k.jpg");
  writeFile(g, withSize(j.substr(0, firstScanEnd(j)), 2048, 2048) + "\xff\xd9");
  c = measureChild([&] {
    decodeBudget = BUDGET;
    Loaded pd;
    return LoadJFIF(g.c_str(), &pd, 0) == 1 && pd.w == 2048 ? 0 : 1;
  });
  EXPECT_EQ(c.status, 0);
}

TEST(HostileJPEG, AtMostAThousandScans)
{
  // A 512 x 512 grey progressive file whose first (DC) scan is repeated:
  // 1,000 scans load, 1,001 do not.
  std::string j = withSize(smallJpeg(true, 1), 512, 512);
  size_t sos = j.find("\xff\xda"), end = firstScanEnd(j);
  std::string head = j.substr(0, sos), scan = j.substr(sos, end - sos);
  TempDir td;
  for (int scans : {1000, 1001}) {
    std::string body = head;
    for (int i = 0; i < scans; i++) body += scan;
    std::string f = td.file(std::to_string(scans) + ".jpg");
    writeFile(f, body + "\xff\xd9");
    Loaded pd;
    SetISTR(1, "%s", "");
    int ok = LoadJFIF(f.c_str(), &pd, 0);
    SCOPED_TRACE(scans);
    EXPECT_EQ(ok, scans <= 1000 ? 1 : 0);
    if (scans > 1000) EXPECT_EQ(std::string(GetISTR(1)), "1001.jpg:  JPEG file has more than 1000 scans");
  }
}

TEST(HostileJPEG, CommentCutAtTheBudget)
{
  // 300 COM markers of 65,533 bytes (19.7 MB) before a 16 x 16 picture,
  // under a budget of 32 MiB: the comment keeps the markers that fit in a
  // quarter of the budget (8 MiB), whole, and no more; the picture loads.
  std::string j = smallJpeg(false, 1);
  std::string com = "\xff\xfe\xff\xff" + std::string(65533, 'c');
  std::string body = j.substr(0, 2);
  for (int i = 0; i < 300; i++) body += com;
  body += j.substr(2);
  TempDir td;
  std::string f = td.file("comments.jpg");
  writeFile(f, body);
  Cost c = measureChild([&] {
    decodeBudget = 32ULL << 20;
    Loaded pd;
    if (LoadJFIF(f.c_str(), &pd, 0) != 1 || !pd.comment) {
      std::fprintf(stderr, "not loaded: %s\n", GetISTR(1));
      return 1;
    }
    size_t n = std::strlen(pd.comment);
    unsigned long long left = 8ULL << 20;
    if (n % 65533 != 0 || n > left || n + 65533 + 1 <= left) {
      std::fprintf(stderr, "comment of %zu bytes, %llu left\n", n, left);
      return 2;
    }
    return decodeHeld == 0 ? 0 : 3;
  });
  EXPECT_EQ(c.status, 0);
}

// ---- comments built from many pieces

// A 1 x 1 PGM whose comment is n lines of "#x" (many) or one line of as
// many bytes (one).
std::string pgmComments(int n, bool many)
{
  std::string s = "P2\n";
  if (many)
    for (int i = 0; i < n; i++) s += "#x\n";
  else
    s += "#" + std::string((size_t)n * 2, 'x') + "\n";
  return s + "1 1\n255\n7\n";
}

// A 1 x 1 GIF with n comment extensions of one byte (many), or one
// extension of n bytes in 255-byte blocks (one).
std::string gifComments(int n, bool many)
{
  std::string s("GIF89a\1\0\1\0\x80\0\0\0\0\0\xff\xff\xff", 19);
  if (many) {
    for (int i = 0; i < n; i++) s += std::string("\x21\xfe\x01x\x00", 5);
  } else {
    s += "\x21\xfe";
    for (int left = n; left > 0; left -= 255) {
      int k = left < 255 ? left : 255;
      s += (char)k + std::string((size_t)k, 'x');
    }
    s += '\0';
  }
  return s + std::string("\x2c\0\0\0\0\1\0\1\0\0\x02\x02\x44\x01\0\x3b", 16);
}

// A 1 x 1 FITS file with n COMMENT cards (many), or n cards of padding
// blanks (one: the same size, one comment).
std::string fitsComments(int n, bool many)
{
  auto card = [](const std::string &t) { return t + std::string(80 - t.size(), ' '); };
  std::string s = card("SIMPLE  =                    T") + card("BITPIX  =                    8") +
                  card("NAXIS   =                    2") + card("NAXIS1  =                    1") +
                  card("NAXIS2  =                    1");
  s += card("COMMENT one");
  for (int i = 0; i < n; i++) s += many ? card("COMMENT x") : card("");
  s += card("END");
  s += std::string((2880 - s.size() % 2880) % 2880, ' ');
  return s + std::string(2880, '\0');
}

TEST(HostileComments, ManyPiecesCostNoMoreThanOne)
{
  struct Case {
    const char *what;
    std::string (*make)(int, bool);
    int (*load)(const char *, PICDESC *);
    int n;
  } cases[] = {
      {"PGM, '#' lines", pgmComments, LoadPBM, 600000},
      {"GIF, comment extensions", gifComments, LoadGIF, 600000},
      {"FITS, COMMENT cards", fitsComments, [](const char *n, PICDESC *p) { return LoadFITS(n, p, 0); }, 400000},
  };
  TempDir td;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string many = td.file("many"), one = td.file("one");
    writeFile(many, c.make(c.n, true));
    writeFile(one, c.make(c.n, false));
    Cost m = loadIn(c.load, many, {1, ""}), o = loadIn(c.load, one, {1, ""});
    report(c.what, m);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(o.status, 0);
    // Linear: about the same work (quadratic: thousands of times more).
    EXPECT_LT(m.seconds, 4 * o.seconds + 1.0);
  }
}

// ---- ILBM

// An ILBM header of w x h with planes and masking, a CAMG chunk (HAM when
// asked) and a BODY that claims 4 GB and holds nothing.
std::string ilbm(int w, int h, int planes, int masking, bool ham)
{
  auto be16 = [](int v) { return std::string{(char)(v >> 8), (char)v}; };
  auto be32 = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
  std::string bmhd = be16(w) + be16(h) + be16(0) + be16(0) + (char)planes + (char)masking + '\0' + '\0' + be16(0) +
                     (char)10 + (char)11 + be16(w) + be16(h);
  std::string body = "ILBM" + std::string("BMHD") + be32(20) + bmhd + "CAMG" + be32(4) + be32(ham ? 0x800 : 0) + "BODY" +
                     be32(0xffffffffu);
  return "FORM" + be32((uint32_t)body.size()) + body;
}

TEST(HostileILBM, PlaneRowsAndTrueColourCounted)
{
  struct Case {
    const char *what;
    int w, h, planes, masking;
    bool ham;
  } cases[] = {
      // 3 bytes a pixel (48 MiB) and 1 of plane rows (16 MiB): over 64 MiB,
      // though one byte a pixel would fit.
      {"HAM8 4096 x 4096", 4096, 4096, 8, 0, true},
      // 24 planes and a mask: 3 bytes a pixel and 25 bits of plane rows.
      {"24 planes + mask, 3400 x 3400", 3400, 3400, 24, 1, false},
  };
  TempDir td;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string f = td.file("x.iff");
    writeFile(f, ilbm(c.w, c.h, c.planes, c.masking, c.ham));
    Cost cost = loadIn(LoadIFF, f, {0, "Image is too large to load."});
    report(c.what, cost);
    expectWithinBudget(cost);
  }
}

// ---- no copy of the file beside the one buffer

// A sparse file of size bytes that starts with head.
void sparse(const std::string &path, const std::string &head, off_t size)
{
  writeFile(path, head);
  ASSERT_EQ(truncate(path.c_str(), size), 0);
}

TEST(HostileFiles, OneBufferForTheWholeFile)
{
  constexpr off_t SIZE = 200 << 20;
  std::string vicar = "LBLSIZE=" + std::to_string(SIZE - 1) + " FORMAT='BYTE' NL=1 NS=1 ";
  struct Case {
    const char *what;
    std::string head;
    int (*load)(const char *, PICDESC *);
  } cases[] = {
      // A 1 x 1 GIF, then zeros.
      {"GIF", std::string("GIF89a\1\0\1\0\x80\0\0\0\0\0\xff\xff\xff\x2c\0\0\0\0\1\0\1\0\0\x02\x02\x44\x01\0\x3b", 35), LoadGIF},
      // A VICAR label as long as the file but its last byte, the pixel.
      {"VICAR", vicar, LoadPDS},
  };
  TempDir td;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string f = td.file("big");
    sparse(f, c.head, SIZE);
    Cost cost = loadIn(c.load, f, {1, "*"}, 1ULL << 30);
    report(c.what, cost);
    EXPECT_EQ(cost.status, 0);
    // The file's bytes once (200 MiB), and little else.
    EXPECT_LT(cost.maxRssKB - idleChildKB(), (long)(SIZE >> 10) + 32 * 1024);
  }
}

// ---- compressed files

// A gzip file of head followed by zeros up to size bytes.
void gzipOf(const std::string &path, const std::string &head, size_t size)
{
  gzFile g = gzopen(path.c_str(), "wb1");
  ASSERT_NE(g, nullptr);
  gzwrite(g, head.data(), (unsigned)head.size());
  std::vector<char> zeros(1 << 20, 0);
  for (size_t done = head.size(); done < size;) {
    size_t n = std::min(zeros.size(), size - done);
    gzwrite(g, zeros.data(), (unsigned)n);
    done += n;
  }
  gzclose(g);
}

TEST(HostileCompressed, ExpandedInMemoryAndStoppedEarly)
{
  struct Case {
    const char *what;
    std::string head;
    const char *err;
  } cases[] = {
      // A 20000 x 15000 PGM, 300 MB expanded: stopped at the budget.
      {"300 MB PGM", "P5\n20000 15000\n255\n", "file is larger than the memory budget"},
      // 300 MB of zeros: stopped after the first bytes, which are no picture.
      {"300 MB of zeros", "", "File not in a recognized format."},
  };
  TempDir td, tmp;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string gz = td.file("x.gz");
    gzipOf(gz, c.head, 300u << 20);
    std::string err = td.file("err");
    Cost cost = measureChild([&] {
      std::string cmd = "TMPDIR='" + tmp.path + "' " + QZ_BINARY + " --convert --memory-budget 64 '" + gz + "' '" +
                        td.file("out.ppm") + "' 2>'" + err + "'";
      int st = std::system(cmd.c_str());
      return WIFEXITED(st) ? WEXITSTATUS(st) : 99;
    });
    report(c.what, cost);
    EXPECT_EQ(cost.status, 1);
    std::vector<unsigned char> e = readFile(err);
    EXPECT_NE(std::string(e.begin(), e.end()).find(std::string("x.gz:  ") + c.err), std::string::npos);
    EXPECT_LT(cost.maxRssKB - idleChildKB(), (long)((BUDGET >> 10) + 64 * 1024));
    // Nothing written to disk on the way (the error message aside).
    EXPECT_LT(cost.written, 1 << 20);
    EXPECT_EQ(listDir(tmp.path), std::vector<std::string>{});
  }
}

// ---- time

TEST(HostileTime, ReaderStoppedAtItsDeadline)
{
  // An 8192 x 8192 grey progressive file whose first scan comes 1,000
  // times: seconds of work, stopped by --time-limit 1.
  std::string j = withSize(smallJpeg(true, 1), 8192, 8192);
  size_t sos = j.find("\xff\xda"), end = firstScanEnd(j);
  std::string body = j.substr(0, sos);
  for (int i = 0; i < 1000; i++) body += j.substr(sos, end - sos);
  TempDir td;
  std::string f = td.file("slow.jpg"), err;
  writeFile(f, body + "\xff\xd9");
  Cost c = measureChild([&] {
    if (runQzCmd("--convert --time-limit 1 '" + f + "' '" + td.file("out.ppm") + "'", &err) != 1) return 1;
    if (err.find("slow.jpg:  Reading took longer than 1 seconds; stopped.") == std::string::npos) {
      std::fprintf(stderr, "%s", err.c_str());
      return 2;
    }
    return 0;
  });
  report("JPEG of 1,000 full scans, --time-limit 1", c);
  EXPECT_EQ(c.status, 0);
  EXPECT_LT(c.seconds, 1 + 2);  // the deadline and a margin for a loaded machine
}

TEST(HostileTime, SlowDecompressorStoppedAtTheDeadline)
{
  // A compress-ed file whose decompressor says nothing (a gzip that
  // sleeps, found first on the PATH): stopped at --time-limit 1, the child
  // killed and reaped.
  TempDir td;
  std::string bin = td.file("bin");
  mkdir(bin.c_str(), 0755);
  writeFile(bin + "/gzip", "#!/bin/sh\nexec sleep 30\n");
  chmod((bin + "/gzip").c_str(), 0755);
  std::string z = td.file("slow.Z");
  writeFile(z, std::string("\x1f\x9d\x90", 3) + "junk");
  std::string err;
  Cost c = measureChild([&] {
    setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    if (runQzCmd("--convert --time-limit 1 '" + z + "' '" + td.file("out.ppm") + "'", &err) != 1) return 1;
    return err.find("slow.Z:  Reading took longer than 1 seconds; stopped.") == std::string::npos ? 2 : 0;
  });
  report("compress-ed file whose decompressor sleeps, --time-limit 1", c);
  EXPECT_EQ(c.status, 0);
  EXPECT_LT(c.seconds, 1 + 2);  // not the 30 s of the sleeping child
}

TEST(HostileCompressed, CompressedDocumentKeepsItsPages)
{
  // 20 pages of TIFF, gzipped: page 20 is made from the expanded bytes.
  TempDir td;
  std::string gz = td.file("pages.tif.gz"), err;
  ASSERT_EQ(std::system(("gzip -c '" + fixture("hostile/budget/pages-20x4096.tif") + "' > '" + gz + "'").c_str()), 0);
  EXPECT_EQ(runQzCmd("--convert --page 20 '" + gz + "' '" + td.file("p20.pbm") + "' --format pbm", &err), 0) << err;
}

// The processes working in folder dir or below it (Ghostscript works in
// its private folder).
std::vector<pid_t> workingIn(const std::string &dir)
{
  std::vector<pid_t> out;
  if (DIR *d = opendir("/proc")) {
    while (dirent *e = readdir(d)) {
      char *end;
      long pid = std::strtol(e->d_name, &end, 10);
      if (*end || pid <= 0) continue;
      char cwd[4096];
      ssize_t n = readlink(("/proc/" + std::string(e->d_name) + "/cwd").c_str(), cwd, sizeof cwd - 1);
      if (n <= 0) continue;
      cwd[n] = '\0';
      if (std::string(cwd).rfind(dir + "/", 0) == 0) out.push_back((pid_t)pid);
    }
    closedir(d);
  }
  return out;
}

// Waits (20 s at most) until a process works below dir.
std::vector<pid_t> waitWorkingIn(const std::string &dir)
{
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    std::vector<pid_t> w = workingIn(dir);
    if (!w.empty()) return w;
    sched_yield();
  }
  return {};
}

bool gone(pid_t pid)
{
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(st, line)) return true;
    size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    sched_yield();
  }
  return false;
}

// qz --convert and --update-icons stopped by a signal while a reader
// holds a child (Ghostscript on a compressed page that never ends): the child, its
// folder and every temporary go, and qz dies of the signal.
TEST(StoppedBatch, LeavesNoFileAndNoChild)
{
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    for (bool icons : {false, true}) {
      SCOPED_TRACE(std::string(icons ? "--update-icons, " : "--convert, ") + strsignal(sig));
      TempDir tmp, in;
      // Compressed, so a temporary copy exists where decompression makes one.
      writeFile(in.file("spin"), "%!PS\n{} loop\n");
      ASSERT_EQ(std::system(("gzip '" + in.file("spin") + "'").c_str()), 0);
      pid_t qz = fork();
      if (qz == 0) {
        setenv("TMPDIR", tmp.path.c_str(), 1);
        setenv("HOME", in.path.c_str(), 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        if (icons)
          execl(QZ_BINARY, QZ_BINARY, "--update-icons", in.path.c_str(), (char *)nullptr);
        else
          execl(QZ_BINARY, QZ_BINARY, "--convert", in.file("spin.gz").c_str(), in.file("out.ppm").c_str(),
                (char *)nullptr);
        _exit(127);
      }
      std::vector<pid_t> readers = waitWorkingIn(tmp.path);  // Ghostscript at work
      ASSERT_FALSE(readers.empty());
      kill(qz, sig);
      int st = 0;
      ASSERT_EQ(waitpid(qz, &st, 0), qz);
      EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << st;
      for (pid_t r : readers) EXPECT_TRUE(gone(r)) << r;
      EXPECT_EQ(listDir(tmp.path), std::vector<std::string>{});
      std::vector<std::string> left = listDir(in.path);
      EXPECT_EQ(std::count(left.begin(), left.end(), "out.ppm"), 0);
    }
  }
}

}  // namespace
