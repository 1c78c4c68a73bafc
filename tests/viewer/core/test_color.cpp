// Colour-map ordering and computed pixels, without a display: the order of
// allocation worked out by hand, compaction, the diverse order of the cubes,
// pixels computed from TrueColor and DirectColor masks, and the cube kind.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/color.h"
#include "core/host.h"

namespace {

TEST(SortColormap, ThreeOfTheEntriesUsedAreCompactedAndRewritten)
{
  unsigned char r[256], g[256], b[256], order[256], trans[256];
  for (int i = 0; i < 256; i++) r[i] = (unsigned char)i, g[i] = (unsigned char)(255 - i), b[i] = 9;
  // pic, a separate cpic and a separate epic, all using 7, 50 and 200.
  std::vector<unsigned char> p = {200, 7, 50, 7, 7, 200}, c = {50, 200}, e = {7, 50, 200, 7};
  int n = -1;
  SortColormap(p.data(), 3, 2, &n, r, g, b, order, trans);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(r[0], 7);
  EXPECT_EQ(r[1], 50);
  EXPECT_EQ(r[2], 200);
  EXPECT_EQ(g[2], 55);
  EXPECT_EQ(trans[7], 0);
  EXPECT_EQ(trans[50], 1);
  EXPECT_EQ(trans[200], 2);
  for (int i = 3; i < 256; i++) EXPECT_EQ(order[i], i);  // preset beyond the used ones
  EXPECT_EQ(order[0], 0);  // 7 is used most

  pic = p.data(), pWIDE = 3, pHIGH = 2;
  cpic = c.data(), cWIDE = 2, cHIGH = 1;
  epic = e.data(), eWIDE = 2, eHIGH = 2;
  picType = PIC8;
  ColorCompress8(trans);
  EXPECT_EQ(p, (std::vector<unsigned char>{2, 0, 1, 0, 0, 2}));
  EXPECT_EQ(c, (std::vector<unsigned char>{1, 2}));
  EXPECT_EQ(e, (std::vector<unsigned char>{0, 1, 2, 0}));

  // A chain that shares blocks is rewritten once.
  std::vector<unsigned char> q = {200, 7};
  pic = cpic = epic = q.data();
  pWIDE = cWIDE = eWIDE = 2, pHIGH = cHIGH = eHIGH = 1;
  ColorCompress8(trans);
  EXPECT_EQ(q, (std::vector<unsigned char>{2, 0}));
  pic = cpic = epic = nullptr;
}

TEST(SortColormap, AllocationOrderWorkedOutByHand)
{
  // Thirteen reds (green and blue 0) at scattered indexes, with counts. By
  // hand: the most used (30) first; then the farthest each time, ties to the
  // lowest index; at steps 10 and 12 the most used of those left instead.
  const int reds[13] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 255};
  const int counts[13] = {5, 1, 2, 9, 3, 4, 1, 6, 1, 7, 8, 1, 2};
  unsigned char r[256] = {}, g[256] = {}, b[256] = {}, order[256], trans[256];
  std::vector<unsigned char> p;
  for (int j = 0; j < 13; j++) {
    int old = 3 * j + 1;
    r[old] = (unsigned char)reds[j];
    for (int k = 0; k < counts[j]; k++) p.push_back((unsigned char)old);
  }
  int n = 0;
  SortColormap(p.data(), (int)p.size(), 1, &n, r, g, b, order, trans);
  ASSERT_EQ(n, 13);
  const int want[13] = {3, 12, 11, 7, 0, 5, 9, 1, 2, 4, 10, 6, 8};
  for (int l = 0; l < 13; l++) EXPECT_EQ(order[l], want[l]) << "step " << l;
}

TEST(SortColormap, AllEqualColoursAndOneColour)
{
  unsigned char r[256], g[256], b[256], order[256], trans[256];
  std::memset(r, 40, 256), std::memset(g, 40, 256), std::memset(b, 40, 256);
  std::vector<unsigned char> p = {4, 9, 9, 4, 250, 9};
  int n = 0;
  SortColormap(p.data(), 6, 1, &n, r, g, b, order, trans);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(order[0], 1);  // 9 is used most
  EXPECT_EQ(order[1], 0);  // all distances 0: the lowest index left
  EXPECT_EQ(order[2], 2);

  std::vector<unsigned char> one = {17};
  SortColormap(one.data(), 1, 1, &n, r, g, b, order, trans);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(trans[17], 0);
}

TEST(DiverseOrder, BrightestThenFarthest)
{
  const unsigned char r[] = {0, 255, 250, 0, 128}, g[] = {0, 0, 0, 0, 128}, b[] = {0, 0, 0, 255, 128};
  unsigned char order[5];
  diverseOrder(r, g, b, 5, order);
  const unsigned char want[] = {1, 3, 0, 4, 2};
  for (int i = 0; i < 5; i++) EXPECT_EQ(order[i], want[i]) << i;
}

// A visual of the given class and masks, standing in for the server's.
struct FakeVisual {
  Visual v{};
  Visual *saved;
  FakeVisual(int cls, unsigned long rm, unsigned long gm, unsigned long bm, int entries)
  {
    v.c_class = cls;
    v.red_mask = rm, v.green_mask = gm, v.blue_mask = bm;
    v.map_entries = entries;
    saved = theVisual;
    theVisual = &v;
  }
  ~FakeVisual() { theVisual = saved; }
};

struct PixelCase {
  const char *name;
  int cls;
  unsigned long rm, gm, bm;
  int entries;
  unsigned short in[3];
  unsigned long pixel;
  unsigned short exact[3];
};

TEST(QzAllocColor, ComputedFromTheMasksWithoutAServer)
{
  const PixelCase cases[] = {
      {"8-8-8 0xFFFF blue", TrueColor, 0xFF0000, 0xFF00, 0xFF, 256, {0, 0, 0xFFFF}, 0xFF, {0, 0, 0xFF00}},
      {"8-8-8", TrueColor, 0xFF0000, 0xFF00, 0xFF, 256, {0x1234, 0xABCD, 0x8000}, 0x12AB80, {0x1200, 0xAB00, 0x8000}},
      {"5-6-5", TrueColor, 0xF800, 0x7E0, 0x1F, 64, {0xFFFF, 0x8000, 0x1234}, 0xFC02, {0xF800, 0x8000, 0x1000}},
      {"3-3-2", TrueColor, 0xE0, 0x1C, 0x3, 8, {0x8000, 0xFFFF, 0x4000}, 0x9D, {0x8000, 0xE000, 0x4000}},
      {"10-10-10", TrueColor, 0x3FF00000, 0xFFC00, 0x3FF, 1024, {0xFFFF, 0, 0x8000},
       0x3FF00200, {0xFFC0, 0, 0x8000}},
  };
  for (const auto &c : cases) {
    FakeVisual fv(c.cls, c.rm, c.gm, c.bm, c.entries);
    XColor x{};
    x.red = c.in[0], x.green = c.in[1], x.blue = c.in[2];
    ASSERT_EQ(qzAllocColor(nullptr, 0, &x), 1) << c.name;
    EXPECT_EQ(x.pixel, c.pixel) << c.name;
    EXPECT_EQ(x.red, c.exact[0]) << c.name;
    EXPECT_EQ(x.green, c.exact[1]) << c.name;
    EXPECT_EQ(x.blue, c.exact[2]) << c.name;
  }
}

TEST(QzAllocColor, DirectColorGoesThroughDirectConv)
{
  FakeVisual fv(DirectColor, 0xFF0000, 0xFF00, 0xFF, 256);
  for (int i = 0; i < 256; i++) directConv[i] = (unsigned char)(255 - i);
  XColor x{};
  x.red = 0x1000, x.green = 0xFFFF, x.blue = 0x00FF;
  ASSERT_EQ(qzAllocColor(nullptr, 0, &x), 1);
  EXPECT_EQ(x.pixel, 0xEF00FFUL);
  EXPECT_EQ(x.red, 0xEF00);

  // Fewer map entries: 64 levels, so the table is read at 6 bits.
  FakeVisual fv16(DirectColor, 0xF800, 0x7E0, 0x1F, 64);
  for (int i = 0; i < 256; i++) directConv[i] = (unsigned char)(i < 64 ? 63 - i : 0);
  x = XColor{};
  x.red = 0, x.green = 0x0400, x.blue = 0xFFFF;  // levels 0, 1, 63
  ASSERT_EQ(qzAllocColor(nullptr, 0, &x), 1);
  EXPECT_EQ(x.pixel, (0x1FUL << 11) | (62UL << 5) | 0);
  for (int i = 0; i < 256; i++) directConv[i] = (unsigned char)i;
}

TEST(MakeStdCmaps, KindByVisualAndColourLimit)
{
  // On TrueColor every request is computed, so no server is needed.
  FakeVisual fv(TrueColor, 0xFF0000, 0xFF00, 0xFF, 256);
  struct {
    int ncols;
    int kind;
    const char *success;
  } cases[] = {
      {200, 3, "Got all 128 colors."},
      {256, 5, "Got all 256 colors."},
      {100, 2, "Got all 64 colors."},
      {30, 1, "Got all 8 colors."},
  };
  int saved = ncols;
  for (auto &c : cases) {
    ncols = c.ncols;
    EXPECT_EQ(MakeStdCmaps(), 1) << c.ncols;
    EXPECT_EQ(haveStdCmap, c.kind) << c.ncols;
    EXPECT_STREQ(stdCmapSuccess, c.success);
    EXPECT_EQ(MakeStdCmaps(), 0) << "the same kind is kept";
  }
  // 4x8x4: 3-3-2 index (R,G,B) -> top two bits of R, all of G, both of B.
  ncols = 200;
  MakeStdCmaps();
  int idx = (7 << 5) | (5 << 2) | 2;  // R 7 -> 3, G 5, B 2
  EXPECT_EQ(stdrdisp[idx], 255);
  EXPECT_EQ(stdgdisp[idx], 5 * 255 / 7);
  EXPECT_EQ(stdbdisp[idx], 170);
  EXPECT_EQ(stdcols[idx], 0xFFB6AAUL);
  EXPECT_EQ(browcols[idx], stdcols[idx]);  // the browser shares the cube
  freeStdCmaps();
  EXPECT_EQ(haveStdCmap, 0);
  ncols = saved;
}

TEST(StdCube, ThreeThreeTwoValues)
{
  EXPECT_EQ(stdr[0xFF], 255);
  EXPECT_EQ(stdg[0xFF], 255);
  EXPECT_EQ(stdb[0xFF], 255);
  EXPECT_EQ(stdr[1 << 5], 36);
  EXPECT_EQ(stdg[3 << 2], 109);
  EXPECT_EQ(stdb[1], 85);
}

}  // namespace
