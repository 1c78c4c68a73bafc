// XPM colours with a display (run under with-xvfb.sh): XParseColor and the
// reader's own resolution without a display give the same colour for every
// name and numeric form the fixtures use, and the fixtures load the same
// either way.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/xpm.h"

#include "app/mainunit.h"
#include "testutil.h"

using namespace qztest;

namespace {

class XpmX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitDisplay(nullptr), 1) << "no X server; run under with-xvfb.sh"; }
  static void TearDownTestSuite() { CloseDisplay(); }
};

// Resolves a colour without the display.
bool local(const char *colour, int *r, int *g, int *b)
{
  Display *d = theDisp;
  theDisp = nullptr;
  bool ok = XPMParseColor(colour, r, g, b);
  theDisp = d;
  return ok;
}

TEST_F(XpmX, LocalResolutionMatchesXParseColor)
{
  const char *names[] = {"red", "SlateBlue", "slate blue", "gray50", "green", "navy", "white",
                         "light goldenrod yellow", "dark slate gray", "sea green", "SEA GREEN", "#001144",
                         "#0011CC", "#f0a", "#123456789abc", "rgb:f/80/123", "rgb:ffff/0/7"};
  for (const char *s : names) {
    int r1, g1, b1, r2, g2, b2;
    ASSERT_TRUE(XPMParseColor(s, &r1, &g1, &b1)) << s;
    ASSERT_TRUE(local(s, &r2, &g2, &b2)) << s;
    EXPECT_EQ(r1, r2) << s;
    EXPECT_EQ(g1, g2) << s;
    EXPECT_EQ(b1, b2) << s;
  }
  int r, g, b;
  EXPECT_FALSE(XPMParseColor("no such colour", &r, &g, &b));
  EXPECT_FALSE(local("no such colour", &r, &g, &b));
}

TEST_F(XpmX, FixturesLoadTheSameWithADisplay)
{
  for (const char *f : {"xpm/named8x6.names.xpm", "xpm/names4x2.twowords.xpm", "xpm/c16_24x14.xpm"}) {
    Loaded pd;
    ASSERT_EQ(LoadXPM(fixture(f).c_str(), &pd), 1) << GetISTR(1);
    EXPECT_EQ(maxDiff(expand(pd), readP6(readFile(fixture(std::string(f) + ".expected.ppm")))), 0) << f;
  }
}

}  // namespace
