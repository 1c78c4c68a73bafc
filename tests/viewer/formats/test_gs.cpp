// PostScript and PDF input through Ghostscript: pages of hand-written
// documents checked pixel by pixel by hand and against gs's own rendering,
// the page files, --page, the resolution, and documents gs refuses, loops
// on, or cannot render because it is missing. No temporary file may stay.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "core/host.h"
#include "formats/gs.h"
#include "formats/pages.h"

#include "rastertest.h"

using namespace qztest;

namespace {

// The temporary directory and the Ghostscript settings of one test.
struct GsScope {
  TempDir td;
  const char *savedTmp = tmpdir, *savedProgram = gsProgram;
  int savedDpi = gsResolution, savedTimeout = gsTimeout;
  GsScope() { tmpdir = td.path.c_str(); }
  ~GsScope()
  {
    tmpdir = savedTmp;
    gsProgram = savedProgram;
    gsResolution = savedDpi;
    gsTimeout = savedTimeout;
  }
};

// Page n of doc as gs renders it at 72 dpi with the options the viewer uses.
RGB gsPage(const std::string &doc, int n, const TempDir &td)
{
  std::string out = td.file("gs-page.ppm");
  run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -dFirstPage=" +
      std::to_string(n) + " -dLastPage=" + std::to_string(n) + " -sOutputFile='" + out + "' '" + doc + "'");
  RGB r = readP6(readFile(out));
  std::remove(out.c_str());
  return r;
}

std::vector<unsigned char> at(const RGB &p, int x, int y)
{
  const unsigned char *c = &p.px[((size_t)y * (size_t)p.w + (size_t)x) * 3];
  return {c[0], c[1], c[2]};
}

using C = std::vector<unsigned char>;
const C red{255, 0, 0}, white{255, 255, 255}, black{0, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, sky{0, 127, 255};

TEST(GsPdf, ThreePagesShowPageOneAndKeepTheOthersAsPageFiles)
{
  GsScope s;
  std::string doc = fixture("gs/doc3.pdf");
  EXPECT_EQ(ReadFileType(doc.c_str()), RFT_PDF);
  Loaded pd;
  ASSERT_EQ(LoadGhostscript(doc.c_str(), &pd), 1) << GetISTR(1);
  EXPECT_STREQ(pd.fullInfo, "PDF, 3 pages at 72 dpi (Ghostscript).");
  EXPECT_STREQ(pd.shortInfo, "60x40 PDF.");
  ASSERT_EQ(pd.pageCount, 3);
  // Page 1: 60 x 40 points, the left half red.
  RGB p1 = expand(pd);
  ASSERT_EQ(p1.w, 60);
  ASSERT_EQ(p1.h, 40);
  EXPECT_EQ(at(p1, 0, 0), red);
  EXPECT_EQ(at(p1, 29, 39), red);
  EXPECT_EQ(at(p1, 30, 0), white);
  struct Size {
    int w, h;
  } sizes[] = {{60, 40}, {50, 30}, {20, 70}};
  // Page 1 is written (for the page keys), the others only when asked for.
  EXPECT_EQ(tempFiles(s.td.path).size(), 2u);
  for (int n = 1; n <= 3; n++) {
    SCOPED_TRACE(n);
    Loaded pg;
    ASSERT_TRUE(MakePageFile(pd.pageBase, n));
    ASSERT_EQ(LoadAnyFile((std::string(pd.pageBase) + std::to_string(n)).c_str(), &pg), 1);
    RGB got = expand(pg);
    EXPECT_EQ(got.w, sizes[n - 1].w);
    EXPECT_EQ(got.h, sizes[n - 1].h);
    EXPECT_EQ(maxDiff(got, gsPage(doc, n, s.td)), 0);
  }
  // The pages are the user's alone: 0600 in a 0700 folder.
  struct stat st;
  std::string base = pd.pageBase;
  ASSERT_EQ(stat(base.substr(0, base.rfind('/')).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (int n = 1; n <= 3; n++) {
    ASSERT_EQ(stat((base + std::to_string(n)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "page " << n;
  }
  KillPageFiles(pd.pageBase, pd.pageCount);
  EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
}

TEST(GsPdf, ConvertPageTwoEqualsGsAtSeventyTwoDpi)
{
  TempDir td, tmp;
  std::string doc = fixture("gs/doc3.pdf"), out = td.file("p2.ppm");
  std::string env = "TMPDIR='" + tmp.path + "' ";
  ASSERT_EQ(std::system((env + QZ_BINARY + " --convert --page 2 '" + doc + "' '" + out + "'").c_str()), 0);
  RGB p2 = readP6(readFile(out));
  EXPECT_EQ(maxDiff(p2, gsPage(doc, 2, td)), 0);
  // By hand: 50 x 30, the top half (0, .5, 1), a black 10-point square
  // 10 points from the left at the bottom.
  ASSERT_EQ(p2.w, 50);
  ASSERT_EQ(p2.h, 30);
  EXPECT_EQ(at(p2, 0, 0), sky);
  EXPECT_EQ(at(p2, 49, 14), sky);
  EXPECT_EQ(at(p2, 15, 17), white);
  EXPECT_EQ(at(p2, 10, 20), black);
  EXPECT_EQ(at(p2, 19, 29), black);
  EXPECT_EQ(at(p2, 20, 29), white);
  std::string err;
  EXPECT_EQ(runQzCmd("--convert --page 4 '" + doc + "' '" + td.file("p4.ppm") + "'", &err), 1);
  EXPECT_EQ(err, "qz: " + doc + " has no page 4 (3 pages)\n");
  EXPECT_EQ(listDir(tmp.path), std::vector<std::string>{});
}

TEST(GsPostScript, PagesAndResolution)
{
  GsScope s;
  std::string doc = fixture("gs/rgb-boxes.ps");
  EXPECT_EQ(ReadFileType(doc.c_str()), RFT_PS);
  {
    Loaded pd;
    ASSERT_EQ(LoadGhostscript(doc.c_str(), &pd), 1) << GetISTR(1);
    EXPECT_STREQ(pd.fullInfo, "PostScript, 2 pages at 72 dpi (Ghostscript).");
    RGB p = expand(pd);
    ASSERT_EQ(p.w, 40);
    ASSERT_EQ(p.h, 20);
    EXPECT_EQ(at(p, 0, 0), red);
    EXPECT_EQ(at(p, 19, 19), red);
    EXPECT_EQ(at(p, 20, 0), blue);
    EXPECT_EQ(at(p, 39, 19), blue);
    Loaded p2;
    ASSERT_TRUE(MakePageFile(pd.pageBase, 2));
    ASSERT_EQ(LoadAnyFile((std::string(pd.pageBase) + "2").c_str(), &p2), 1);
    RGB q = expand(p2);
    ASSERT_EQ(q.w, 30);
    EXPECT_EQ(at(q, 0, 0), white);
    EXPECT_EQ(at(q, 29, 29), green);
    KillPageFiles(pd.pageBase, pd.pageCount);
  }
  {
    // 144 dpi: two pixels a point.
    gsResolution = 144;
    Loaded pd;
    ASSERT_EQ(LoadGhostscript(doc.c_str(), &pd), 1);
    EXPECT_EQ(pd.w, 80);
    EXPECT_EQ(pd.h, 40);
    EXPECT_STREQ(pd.fullInfo, "PostScript, 2 pages at 144 dpi (Ghostscript).");
    KillPageFiles(pd.pageBase, pd.pageCount);
  }
  EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
}

TEST(GsPostScript, EpsIsItsBoundingBoxNotThePaper)
{
  GsScope s;
  TempDir docs;
  // A 40 x 20 point box 10 points in from the corner, filled red with a
  // blue top right quarter: the picture is the box, 40 x 20 pixels.
  writeFile(docs.file("box.eps"), std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 10 50 30\n"
                                              "1 0 0 setrgbcolor 10 10 40 20 rectfill\n"
                                              "0 0 1 setrgbcolor 30 20 20 10 rectfill showpage\n"));
  Loaded pd;
  ASSERT_EQ(LoadGhostscript(docs.file("box.eps").c_str(), &pd), 1) << GetISTR(1);
  RGB p = expand(pd);
  ASSERT_EQ(p.w, 40);
  ASSERT_EQ(p.h, 20);
  EXPECT_EQ(at(p, 0, 0), red);
  EXPECT_EQ(at(p, 19, 19), red);
  EXPECT_EQ(at(p, 20, 10), red);
  EXPECT_EQ(at(p, 20, 9), blue);
  EXPECT_EQ(at(p, 39, 0), blue);
  EXPECT_EQ(pd.pageCount, 0);
  EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
}

TEST(GsRefused, ClearMessagesAndNothingLeftBehind)
{
  GsScope s;
  TempDir docs;
  writeFile(docs.file("bad.ps"), std::string("%!PS\n/foo bar\n"));
  writeFile(docs.file("bad.pdf"), std::string("%PDF-1.4\ngarbage\n"));
  writeFile(docs.file("loop.ps"), std::string("%!PS\n{} loop\n"));
  writeFile(docs.file("blank.ps"), std::string("%!PS\n"));
  gsTimeout = 2;
  struct Case {
    const char *file, *info;
  } cases[] = {
      {"bad.ps", "bad.ps:  Ghostscript: Error: /undefined in bar"},
      {"bad.pdf", "bad.pdf:  Ghostscript: Error: Couldn't initialise file."},
      {"loop.ps", "loop.ps:  Ghostscript stopped after 2 seconds."},
      {"blank.ps", "blank.ps:  Ghostscript: no page rendered"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Loaded pd;
    EXPECT_EQ(LoadGhostscript(docs.file(c.file).c_str(), &pd), 0);
    EXPECT_STREQ(GetISTR(1), c.info);
    EXPECT_EQ(pd.pic, nullptr);
    EXPECT_EQ(pd.pageCount, 0);
    EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
  }
  // Without Ghostscript: what to install.
  gsProgram = "/nonexistent/gs";
  Loaded pd;
  EXPECT_EQ(LoadGhostscript(fixture("gs/rgb-boxes.ps").c_str(), &pd), 0);
  EXPECT_STREQ(GetISTR(1),
               "rgb-boxes.ps:  Ghostscript (gs) is needed to show PostScript and PDF files: install the ghostscript "
               "package.");
  EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
}

// ---- bounds: whatever a document does, gs's disk, memory, time and
// messages stay within their limits, and -dSAFER keeps it in its folder.

TEST(GsBounds, TenThousandBlankPagesWriteOnePage)
{
  GsScope s;
  TempDir docs;
  // 66 bytes, 10,000 pages: only the page shown is rendered.
  std::string text = "%!PS-Adobe-3.0\n% ten thousand blank pages\n10000 {showpage} repeat\n";
  ASSERT_EQ(text.size(), 66u);
  writeFile(docs.file("many.ps"), text);
  std::string base;
  Cost c = measureChild([&] {
    Loaded pd;
    if (!LoadGhostscript(docs.file("many.ps").c_str(), &pd)) return 1;
    if (pd.pageCount != 10000 || std::string(pd.fullInfo) != "PostScript, 10000 pages at 72 dpi (Ghostscript).") return 2;
    // A later page on demand: one more page file.
    if (!MakePageFile(pd.pageBase, 5000)) return 3;
    if (tempFiles(s.td.path).size() != 3) return 4;  // the reserved name, pages 1 and 5000
    KillPageFiles(pd.pageBase, pd.pageCount);
    return 0;
  });
  EXPECT_EQ(c.status, 0);
  // A page of the default paper (at most A4's or Letter's 612 x 842
  // points) is 1.55 MB at 72 dpi; two pages and the count's messages
  // (two lines a page) stay under 5 MB, where all pages were 14 GB.
  EXPECT_LT(c.written, 5LL << 20) << c.written;
  std::printf("10000 pages: %lld bytes written in %.2f s\n", c.written, c.seconds);
  EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
}

TEST(GsBounds, EndlessPrintIsCappedAndStoppedOnTime)
{
  GsScope s;
  TempDir docs;
  writeFile(docs.file("print.ps"), std::string("%!PS\n{ (all work and no play makes gs a dull program) print } loop\n"));
  writeFile(docs.file("loop.ps"), std::string("%!PS\n{} loop\n"));
  gsTimeout = 2;
  for (const char *doc : {"print.ps", "loop.ps"}) {
    SCOPED_TRACE(doc);
    Cost c = measureChild([&] {
      Loaded pd;
      if (LoadGhostscript(docs.file(doc).c_str(), &pd)) return 1;
      return std::string(GetISTR(1)) == std::string(doc) + ":  Ghostscript stopped after 2 seconds." ? 0 : 2;
    });
    EXPECT_EQ(c.status, 0);
    // The limit is for the whole open: it fires close to its value.
    EXPECT_GE(c.seconds, 2.0);
    EXPECT_LT(c.seconds, 2.6);
    // gs prints gigabytes a minute: 64 KB of them are kept.
    EXPECT_LT(c.maxRssKB - idleChildKB(), 64 * 1024) << c.maxRssKB;
    std::printf("%s: stopped after %.3f s, peak %ld KB\n", doc, c.seconds, c.maxRssKB);
    EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
  }
}

TEST(GsBounds, HugePageStopsAtTheBudget)
{
  GsScope s;
  TempDir docs;
  // 100,000 points square: 30 GB at 72 dpi.
  writeFile(docs.file("huge.ps"), std::string("%!PS\n<< /PageSize [100000 100000] >> setpagedevice showpage\n"));
  unsigned long long savedBudget = decodeBudget;
  decodeBudget = 64ULL << 20;
  Cost c = measureChild([&] {
    Loaded pd;
    return LoadGhostscript(docs.file("huge.ps").c_str(), &pd) ? 1 : 0;
  });
  decodeBudget = savedBudget;
  EXPECT_EQ(c.status, 0);
  // The page file may reach half the budget, no more.
  EXPECT_LT(c.written, 40LL << 20) << c.written;
  EXPECT_LT(c.seconds, 60);
  std::printf("huge page: %lld bytes written in %.2f s\n", c.written, c.seconds);
  EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
}

TEST(GsSafer, EscapesStayInTheRunsFolder)
{
  GsScope s;
  TempDir docs, mark;
  writeFile(mark.file("victim"), std::string("keep me"));
  std::string m = mark.path;
  // Each tries to run a command, write, delete or rename outside gs's
  // own folder, or read a file it was not given.
  const std::string attempts[] = {
      "(%pipe%touch " + m + "/p1) (w) file closefile",
      "<< /OutputFile (%pipe%touch " + m + "/p2) >> setpagedevice",
      "(" + m + "/p3) (w) file closefile",
      "(" + m + "/victim) deletefile",
      "(" + m + "/victim) (" + m + "/p5) renamefile",
      "(/etc/passwd) (r) file 200 string readstring pop print",
      "(x) (w) .tempfile closefile (" + m + "/p7) renamefile",
      "currentdevice null true mark /OutputFile (%pipe%touch " + m + "/p8) .putdeviceparams",
      "/.setsafe where { pop false .setsafe } if (" + m + "/p9) (w) file closefile",
      "(../p10) (w) file closefile",
      "(" + m + "/p11) (w) /SubFileDecode filter closefile",
  };
  int n = 0;
  for (const std::string &a : attempts) {
    SCOPED_TRACE(a);
    std::string doc = docs.file("escape" + std::to_string(++n) + ".ps");
    writeFile(doc, "%!PS\n" + a + "\nshowpage\n");
    Loaded pd;
    LoadGhostscript(doc.c_str(), &pd);
    EXPECT_EQ(std::string(GetISTR(1)).find("root:"), std::string::npos);
    EXPECT_EQ(listDir(mark.path), std::vector<std::string>{"victim"});
    EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
  }
  EXPECT_EQ(readFile(mark.file("victim")), std::vector<unsigned char>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

TEST(GsProbe, PdfBySignatureNotBySuffix)
{
  TempDir td;
  writeFile(td.file("doc.gif"), readFile(fixture("gs/doc3.pdf")));
  EXPECT_EQ(ReadFileType(td.file("doc.gif").c_str()), RFT_PDF);
  writeFile(td.file("fake.pdf"), std::string("%PDX-1.4\n"));
  EXPECT_NE(ReadFileType(td.file("fake.pdf").c_str()), RFT_PDF);
}

}  // namespace
