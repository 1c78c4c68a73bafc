// The viewer's command line: a bad option or value is one line naming both
// (status 1), --help is the usage on standard output (status 0), "--" ends
// --convert's options, names reach the terminal escaped, and a picture
// over the memory budget is refused in the budget's words. Run on a
// display: -quit opens the viewer's windows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "runas.h"
#include "testutil.h"

using namespace qztest;

namespace {
AsUserRun qz(std::vector<std::string> args, const std::string &dir = "/")
{
  args.insert(args.begin(), QZ_BINARY);
  return runAsUser(geteuid(), args, dir);
}
}  // namespace

TEST(ViewerOptions, BadOptionsNameOptionAndValueInOneLine)
{
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-bogus", "a.gif"}, "qz: unknown option '-bogus'\n"},
      {{"-ncols", "abc", "a.gif"}, "qz: bad -ncols (0-256) 'abc'\n"},
      {{"-ncols", "257", "a.gif"}, "qz: bad -ncols (0-256) '257'\n"},
      {{"-membudget", "5", "a.gif"}, "qz: bad -membudget (16-1048576 MB) '5'\n"},
      {{"-root", "11", "a.gif"}, "qz: bad -root (0-9) '11'\n"},
      {{"-dpi", "5", "a.gif"}, "qz: bad -dpi (10-1200) '5'\n"},
      {{"-wait", "-1", "a.gif"}, "qz: bad -wait (0-86400 seconds) '-1'\n"},
      {{"-alphabg", "red", "a.gif"}, "qz: bad -alphabg (r,g,b or #rrggbb) 'red'\n"},
      {{"-size", "0x5", "a.gif"}, "qz: bad -size (WxH or N%) '0x5'\n"},
      {{"-geometry", "bogus", "a.gif"}, "qz: bad -geometry (WxH+X+Y) 'bogus'\n"},
      {{"-geometry", "100x", "a.gif"}, "qz: bad -geometry (WxH+X+Y) '100x'\n"},
      {{"-geometry", "+10", "a.gif"}, "qz: bad -geometry (WxH+X+Y) '+10'\n"},
      {{"-display"}, "qz: no value after '-display'\n"},
      {{"-ncols", "\x1b[31m"}, "qz: bad -ncols (0-256) '\\x1b[31m'\n"},
  };
  for (const Case &c : cases) {
    AsUserRun r = qz(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
  }
  // Geometries X accepts are taken: qz goes on to the display and the file.
  for (const char *g : {"100x200", "100x200+10-20", "=50x60", "-0+0", "+5+5"}) {
    AsUserRun r = qz({"-geometry", g, "-quit", "/nonexistent.gif"});
    EXPECT_EQ(r.err.find("bad -geometry"), std::string::npos) << g << ": " << r.err;
  }
}

TEST(ViewerOptions, HelpIsTheUsageOnStandardOutput)
{
  for (const char *h : {"--help", "-help"}) {
    AsUserRun r = qz({h});
    EXPECT_EQ(r.status, 0) << h;
    EXPECT_EQ(r.err, "") << h;
    EXPECT_EQ(r.out.rfind("usage: qz [-display disp]", 0), 0u) << h << ": " << r.out;
    EXPECT_NE(r.out.find("qz --help | --version\n"), std::string::npos) << h;
  }
}

// "--" ends the options of --convert: a file may start with '-'.
TEST(ViewerOptions, ConvertTakesNamesAfterDoubleDash)
{
  TempDir td;
  writeFile(td.file("-dash.gif"), readFile(fixture("gif/pal100_30x20.87a.gif")));
  AsUserRun r = qz({"--convert", "--", "-dash.gif", "-o.ppm"}, td.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run("giftopnm '" + td.file("-dash.gif") + "' | ppmtoppm | md5sum"),
            run("ppmtoppm < '" + td.file("-o.ppm") + "' | md5sum"));
}

// A name with a terminal's escape sequence is printed escaped on every
// line: the load line of -quit, a reader's failure, a writer's.
TEST(ViewerOptions, NamesReachTheTerminalEscaped)
{
  TempDir td;
  std::string bad = "a\x1b[31mred.gif", shown = "a\\x1b[31mred.gif";
  writeFile(td.file(bad), readFile(fixture("gif/pal100_30x20.87a.gif")));
  AsUserRun r = qz({"-quit", bad}, td.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(shown + ": 30x20 GIF87.", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  r = qz({"-quit", "no\x1b[2Jpe.gif"}, td.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no\\x1b[2Jpe.gif: "), std::string::npos) << r.out;
  r = qz({"--convert", "no\x1b[2Jpe.gif", "o.ppm"}, td.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  r = qz({"--convert", bad, "nodir/\x1b[2J.ppm"}, td.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qz: nodir/\\x1b[2J.ppm:  No such file or directory\n");
}

// A JPEG whose header asks for 8000 x 8000 pixels, over a 16 MB budget:
// the budget's words, not "out of memory".
TEST(ViewerOptions, BudgetRefusalSaysSo)
{
  TempDir td;
  std::string small = run("ppmmake gray 8 8 | cjpeg");
  size_t sof = small.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  small[sof + 5] = small[sof + 7] = (char)(8000 >> 8);
  small[sof + 6] = small[sof + 8] = (char)(8000 & 255);
  writeFile(td.file("big.jpg"), small);
  AsUserRun r = qz({"--convert", "--memory-budget", "16", "big.jpg", "o.ppm"}, td.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qz: big.jpg:  Image is too large to load.\n");
}
