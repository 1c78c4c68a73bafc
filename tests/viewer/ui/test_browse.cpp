// The browser's arithmetic without a display: the window layout, the
// double-click timing, labels and the name patterns of Select files.
// Expected values are worked by hand from the layout rules.
#include <gtest/gtest.h>

#include <string>

#include "ui/browse.h"

namespace {

struct LayoutCase {
  int w, h;
  int iconW, iconH, cols, rows, nbut, menuX, firstButX;
};

}  // namespace

TEST(BrowseLayout, TableOfWindowSizes)
{
  // iconW = W - 32; iconH = largest multiple of 88 <= H - 88 (at least 88);
  // The menu button 160 wide (its label "Misc. Commands" did not fit in
  // 80) at W - 165, at least 5; nbut = clamp(W / 85, 1, 13) - 2 (the menu
  // takes two slots), right-aligned before it.
  const LayoutCase cases[] = {
      {615, 356, 583, 264, 6, 3, 5, 450, 450 - 85 * 5},
      {421, 180, 389, 88, 4, 1, 2, 256, 256 - 85 * 2},
      {400, 356, 368, 264, 3, 3, 2, 235, 235 - 85 * 2},
      {1200, 700, 1168, 528, 12, 6, 11, 1035, 1035 - 85 * 11},
      {2000, 200, 1968, 88, 20, 1, 11, 1835, 1835 - 85 * 11},
      {100, 100, 68, 88, 1, 1, 0, 5, -1000},
  };
  for (const LayoutCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    BrowLayout L = BrowComputeLayout(c.w, c.h);
    EXPECT_EQ(L.iconX, 5);
    EXPECT_EQ(L.iconY, 30);
    EXPECT_EQ(L.iconW, c.iconW);
    EXPECT_EQ(L.iconH, c.iconH);
    EXPECT_EQ(L.scrlX, c.iconW + 6);
    EXPECT_EQ(L.scrlLen, c.iconH);
    EXPECT_EQ(L.cols, c.cols);
    EXPECT_EQ(L.rows, c.rows);
    EXPECT_EQ(L.nbut, c.nbut);
    EXPECT_EQ(L.menuX, c.menuX);
    EXPECT_EQ(L.menuY, c.h - 29);
    EXPECT_EQ(L.menuW, 160);
    EXPECT_EQ(L.butX[0], c.firstButX);
    for (int k = 1; k < c.nbut; k++) EXPECT_EQ(L.butX[k], L.butX[k - 1] + 85);
    if (c.nbut > 0) {
      EXPECT_EQ(L.butX[c.nbut - 1] + 85, c.menuX);
    }
    // The buttons that do not fit are out of view.
    for (int k = c.nbut; k < BR_NCMDS; k++) EXPECT_LT(L.butX[k] + L.butW, 0);
  }
}

TEST(BrowseClicks, DoubleClickOnlyWithin299Milliseconds)
{
  EXPECT_TRUE(BrowDoubleClick(3, 1000, 3, 1299));
  EXPECT_FALSE(BrowDoubleClick(3, 1000, 3, 1300));
  EXPECT_TRUE(BrowDoubleClick(3, 1000, 3, 1000));
  EXPECT_FALSE(BrowDoubleClick(3, 1000, 4, 1100));  // another icon
  EXPECT_FALSE(BrowDoubleClick(-1, 1000, -1, 1100));  // empty space
  // Across the server clock's 32-bit wrap: 0x80 + 0x50 = 208 ms.
  EXPECT_TRUE(BrowDoubleClick(0, 0xffffff80UL, 0, 0x50UL));
  EXPECT_FALSE(BrowDoubleClick(0, 0xffffff00UL, 0, 0x50UL));  // 336 ms
}

namespace {
int tenPixels(const char *, int n) { return 10 * n; }
}  // namespace

TEST(BrowseLabels, ParentAndCutNames)
{
  EXPECT_EQ(BrowLabel("..", tenPixels), "<parent>");
  EXPECT_EQ(BrowLabel("abcdefghi", tenPixels), "abcdefghi");  // 90 pixels fits
  // 10 characters are 100 pixels: cut until name + "..." fits 90 (6 + 3).
  EXPECT_EQ(BrowLabel("abcdefghij", tenPixels), "abcdef...");
  // A narrow font: at most 56 characters before "...".
  auto narrow = [](const char *, int n) { return n; };
  EXPECT_EQ(BrowLabel(std::string(100, 'x'), narrow), std::string(56, 'x') + "...");
  EXPECT_EQ(BrowLabel(std::string(90, 'y'), narrow), std::string(90, 'y'));
}

TEST(BrowseSelectFiles, StarMatchesAnyRunOtherBytesLiterally)
{
  EXPECT_TRUE(BrowNameMatches("*.gif", "a.gif"));
  EXPECT_TRUE(BrowNameMatches("*.gif", ".gif"));
  EXPECT_FALSE(BrowNameMatches("*.gif", "a.gifx"));
  EXPECT_TRUE(BrowNameMatches("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(BrowNameMatches("a*b*c", "aXXbYY"));
  EXPECT_TRUE(BrowNameMatches("*.jpg *.gif", "x.gif"));
  EXPECT_FALSE(BrowNameMatches("?.gif", "a.gif"));  // only '*' is special
  EXPECT_TRUE(BrowNameMatches("[a].gif", "[a].gif"));
  EXPECT_FALSE(BrowNameMatches("", "a"));
  EXPECT_TRUE(BrowNameMatches("*", "anything at all"));
  EXPECT_TRUE(BrowNameMatches("**a*", "xa"));
  EXPECT_TRUE(BrowNameMatches("*ab", "aab"));
  EXPECT_FALSE(BrowNameMatches("*a*", "xyz"));
  // Many stars on a long name that does not match: answered at once, not
  // by trying every way to split the name.
  std::string stars, name(250, 'a');
  for (int i = 0; i < 30; i++) stars += "*a";
  EXPECT_FALSE(BrowNameMatches((stars + "b").c_str(), name.c_str()));
  EXPECT_TRUE(BrowNameMatches((stars + "*").c_str(), name.c_str()));
}
