// PostScript and PDF input through Ghostscript: pages of hand-written
// documents checked pixel by pixel by hand and against gs's own rendering,
// the page files, --page, the resolution, and documents gs refuses, loops
// on, or cannot render because it is missing. No temporary file may stay.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "core/host.h"
#include "formats/gs.h"

#include "rastertest.h"

using namespace qztest;

namespace {

// The temporary directory and the Ghostscript settings of one test.
struct GsScope {
  // The folder the code under test writes its temporaries into for the test's lifetime; it is
  // destroyed after the destructor body has restored the globals, taking anything left in it
  // along.
  TempDir td;
  // Saved at construction so a test can change gsProgram, gsResolution and gsTimeout freely; the
  // destructor puts all four globals back, keeping one test's settings out of the next.
  const char *savedTmp = tmpdir, *savedProgram = gsProgram;
  int savedDpi = gsResolution, savedTimeout = gsTimeout;
  // Points tmpdir at td, so the page files the loader writes land where the test can list them.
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
  // -dFirstPage and -dLastPage both set to n render just that page; the alpha-bit options must
  // match the viewer's for comparisons that demand a difference of 0.
  run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -dFirstPage=" +
      std::to_string(n) + " -dLastPage=" + std::to_string(n) + " -sOutputFile='" + out + "' '" + doc + "'");
  RGB r = readP6(readFile(out));
  // Removed at once because td is often the very folder whose emptiness the caller checks
  // afterwards.
  std::remove(out.c_str());
  return r;
}

std::vector<unsigned char> at(const RGB &p, int x, int y)
{
  // Row-major RGB offset (y * w + x) * 3; at(p1, 30, 0) on the 60-wide page reads bytes 90 to 92.
  const unsigned char *c = &p.px[((size_t)y * (size_t)p.w + (size_t)x) * 3];
  return {c[0], c[1], c[2]};
}

using C = std::vector<unsigned char>;
// sky is the colour (0, .5, 1) as rendered, the half step coming out as 127.
const C red{255, 0, 0}, white{255, 255, 255}, black{0, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, sky{0, 127, 255};

TEST(GsPdf, ThreePagesShowPageOneAndKeepTheOthersAsPageFiles)
{
  GsScope s;
  std::string doc = madeFixture("gs/doc3.pdf");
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
  for (int n = 1; n <= 3; n++) {
    SCOPED_TRACE(n);
    Loaded pg;
    // Page files are named pageBase followed by the page number counted from 1, and each is read
    // back through the generic loader.
    ASSERT_EQ(LoadAnyFile((std::string(pd.pageBase) + std::to_string(n)).c_str(), &pg), 1);
    RGB got = expand(pg);
    EXPECT_EQ(got.w, sizes[n - 1].w);
    EXPECT_EQ(got.h, sizes[n - 1].h);
    EXPECT_EQ(maxDiff(got, gsPage(doc, n, s.td)), 0);
  }
  // After KillPageFiles the folder must be empty, which also shows gsPage cleaned up its own
  // output.
  KillPageFiles(pd.pageBase, pd.pageCount);
  EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
}

TEST(GsPdf, ConvertPageTwoEqualsGsAtSeventyTwoDpi)
{
  TempDir td, tmp;
  std::string doc = madeFixture("gs/doc3.pdf"), out = td.file("p2.ppm");
  // TMPDIR sends the child's temporaries into tmp, so the check at the end can see that it left
  // nothing behind.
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
  // Asking for page 4 of a three-page document must fail with status 1 and name the page count.
  EXPECT_EQ(runQzCmd("--convert --page 4 '" + doc + "' '" + td.file("p4.ppm") + "'", &err), 1);
  EXPECT_EQ(err, "qz: " + doc + " has no page 4 (3 pages)\n");
  EXPECT_EQ(listDir(tmp.path), std::vector<std::string>{});
}

TEST(GsPostScript, PagesAndResolution)
{
  GsScope s;
  std::string doc = madeFixture("gs/rgb-boxes.ps");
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
    // 40 x 20 points at two pixels a point gives 80 x 40.
    EXPECT_EQ(pd.w, 80);
    EXPECT_EQ(pd.h, 40);
    EXPECT_STREQ(pd.fullInfo, "PostScript, 2 pages at 144 dpi (Ghostscript).");
    KillPageFiles(pd.pageBase, pd.pageCount);
  }
  EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
}

TEST(GsRefused, ClearMessagesAndNothingLeftBehind)
{
  GsScope s;
  TempDir docs;
  writeFile(docs.file("bad.ps"), std::string("%!PS\n/foo bar\n"));
  writeFile(docs.file("bad.pdf"), std::string("%PDF-1.4\ngarbage\n"));
  // The loop never ends, so only gsTimeout of 2 seconds stops Ghostscript here.
  writeFile(docs.file("loop.ps"), std::string("%!PS\n{} loop\n"));
  // A header alone produces no page, which the loader reports as its own error.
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
    // A refused document leaves no picture, no page count and nothing in the temporary folder,
    // checked after each case, not just at the end.
    EXPECT_EQ(pd.pic, nullptr);
    EXPECT_EQ(pd.pageCount, 0);
    EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
  }
  // Without Ghostscript: what to install.
  gsProgram = "/nonexistent/gs";
  Loaded pd;
  EXPECT_EQ(LoadGhostscript(madeFixture("gs/rgb-boxes.ps").c_str(), &pd), 0);
  EXPECT_STREQ(GetISTR(1),
               "rgb-boxes.ps:  Ghostscript (gs) is needed to show PostScript and PDF files: install the ghostscript "
               "package.");
  EXPECT_EQ(listDir(s.td.path), std::vector<std::string>{});
}

TEST(GsProbe, PdfBySignatureNotBySuffix)
{
  TempDir td;
  // PDF bytes under a .gif name: the type comes from the content alone.
  writeFile(td.file("doc.gif"), readFile(madeFixture("gs/doc3.pdf")));
  EXPECT_EQ(ReadFileType(td.file("doc.gif").c_str()), RFT_PDF);
  // A single changed letter in the signature is enough to stop it being taken as PDF.
  writeFile(td.file("fake.pdf"), std::string("%PDX-1.4\n"));
  EXPECT_NE(ReadFileType(td.file("fake.pdf").c_str()), RFT_PDF);
}

}  // namespace
