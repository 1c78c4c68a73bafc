// Colour allocation against a real X server (run under with-xvfb.sh, once
// per visual: the tests that need a class skip on the others). Scarcity is
// made by a second connection that takes cells, never by assuming how many
// the server leaves free.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include <X11/Xutil.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/mainunit.h"
#include "core/color.h"
#include "ops/gam.h"
#include "testutil.h"
#include "ui/misc.h"

using namespace qztest;

namespace {

bool isClass(int c) { return theVisual->c_class == c; }
// Only these two classes have a map whose cells a client may allocate and write, so the tests that
// count or take cells skip on the other classes.
bool writableMap() { return isClass(PseudoColor) || isClass(GrayScale); }
const char *className()
{
  // Indexed by the X visual class value, which runs from StaticGray (0) to DirectColor (5) in this
  // order.
  static const char *names[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor", "DirectColor"};
  return names[theVisual->c_class];
}

// Free cells of the default map, counted from a connection of its own (its
// cells go back when it closes).
int freeCells()
{
  // Each count uses a connection of its own, so the cells it takes are freed again by
  // XCloseDisplay and the count leaves the map as it found it.
  Display *d = XOpenDisplay(nullptr);
  if (!d) return -1;
  Colormap cm = DefaultColormap(d, DefaultScreen(d));
  int n = 0;
  unsigned long pix;
  while (n < 4096 && XAllocColorCells(d, cm, False, nullptr, 0, &pix, 1)) n++;
  XCloseDisplay(d);
  return n;
}

// A second client holding cells of the default map until it goes away.
struct Hog {
  Display *d = nullptr;
  // Takes every free cell but leave of them on its own connection; with 30 free and leave 20 it
  // takes 10. XSync makes sure the server has handed them out before the test counts.
  explicit Hog(int leave)
  {
    int take = freeCells() - leave;
    d = XOpenDisplay(nullptr);
    Colormap cm = DefaultColormap(d, DefaultScreen(d));
    unsigned long pix;
    for (int i = 0; i < take; i++)
      if (!XAllocColorCells(d, cm, False, nullptr, 0, &pix, 1)) break;
    XSync(d, False);
  }
  ~Hog() { XCloseDisplay(d); }
};

class ColorX : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    // Every test in the suite needs a display; without one the suite stops here.
    ASSERT_EQ(InitDisplay(nullptr), 1) << "no X server; run under with-xvfb.sh";
    // X errors are counted in xErrors instead of ending the process; TearDown expects the count to
    // be zero.
    XSetErrorHandler(countXErrors);
    // Free cells are counted only on writable maps and shown as 0 on the others.
    std::printf("visual: depth %d %s, %d free cells in the default map\n", dispDEEP, className(),
                writableMap() ? freeCells() : 0);
  }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override
  {
    // The colour code keeps its state in globals that outlast a test, so each test starts from
    // normal mode, 255 colours, read-only cells and no cell groups.
    xErrors = 0;
    ncols = 255;
    colorMapMode = CM_NORMAL;
    allocMode = 0;
    mono = 0;
    epicMode = EM_RAW;
    std::memset(cellgroup, 0, sizeof cellgroup);
    curgroup = 0;
    // Messages are cleared so the texts a test compares hold only what its own AllocColors wrote.
    for (int i = 0; i < NISTR; i++) SetISTR(i, "%s", "");
  }
  void TearDown() override
  {
    // Colours and cubes are freed and the server synced before xErrors is checked, so errors
    // caused by freeing are counted too.
    FreeColors();
    freeStdCmaps();
    XSync(theDisp, False);
    EXPECT_EQ(xErrors, 0);
    if (mainW) XDestroyWindow(theDisp, mainW);
    mainW = None;
    // These point into picture, which is cleared next, so none is left pointing into it.
    pic = cpic = epic = nullptr;
    picture.clear();
  }

  // An 8-bit picture with the given colours, one pixel each, installed as
  // the current picture and compacted and ordered as a new picture is.
  void install(const std::vector<std::array<int, 3>> &colours)
  {
    // Entry i gets colour i and a single pixel of index i; pic, cpic and epic all share this one
    // row.
    picture.clear();
    for (size_t i = 0; i < colours.size(); i++) {
      rorg[i] = (unsigned char)colours[i][0];
      gorg[i] = (unsigned char)colours[i][1];
      borg[i] = (unsigned char)colours[i][2];
      picture.push_back((unsigned char)i);
    }
    pic = cpic = epic = picture.data();
    pWIDE = cWIDE = eWIDE = (int)picture.size();
    pHIGH = cHIGH = eHIGH = 1;
    picType = PIC8;
    std::memcpy(rMap, rorg, 256), std::memcpy(gMap, gorg, 256), std::memcpy(bMap, borg, 256);
    unsigned char trans[256];
    // SortColormap sets numcols to the colours in use, fills colAllocOrder and the old-to-new
    // table trans; ColorCompress8 then rewrites the pixels to the new indexes, and rcmap, gcmap
    // and bcmap start as copies of the compacted map.
    SortColormap(pic, pWIDE, pHIGH, &numcols, rMap, gMap, bMap, colAllocOrder, trans);
    ColorCompress8(trans);
    std::memcpy(rcmap, rMap, 256), std::memcpy(gcmap, gMap, 256), std::memcpy(bcmap, bMap, 256);
  }

  // 256 distinct colours, none black or white nor any other colour a
  // server puts in a fresh map.
  static std::vector<std::array<int, 3>> manyColours()
  {
    std::vector<std::array<int, 3>> c;
    // Red runs 3 to 252 and green 2 to 251, so no entry is black or white; i = 0 gives (14, 7, 40)
    // and i = 200 gives (164, 207, 100).
    for (int i = 0; i < 256; i++) c.push_back({(i * 37 + 11) % 250 + 3, (i * 91 + 5) % 250 + 2, i < 128 ? 40 + i : i - 100});
    return c;
  }

  Window pictureWindow()
  {
    // Kept in mainW so TearDown destroys it.
    mainW = CreateWindow("test", "QZtest", nullptr, 50, 50, infofg, infobg, 0);
    return mainW;
  }

  // What the server holds for the pixel in the given map, as 16-bit components.
  static XColor query(Colormap cm, unsigned long pixel)
  {
    XColor c{};
    c.pixel = pixel;
    XQueryColor(theDisp, cm, &c);
    return c;
  }

  std::vector<unsigned char> picture;
};

TEST_F(ColorX, ComputedPixelsNeedNoServerRequest)
{
  if (!isClass(TrueColor) && !isClass(DirectColor)) GTEST_SKIP() << className();
  ncols = 256;
  install(manyColours());
  XSync(theDisp, False);
  // The request serial before and after AllocColors; if they are equal, no request was queued.
  unsigned long before = NextRequest(theDisp);
  AllocColors();
  EXPECT_EQ(NextRequest(theDisp), before) << "a request reached the server";
  // "Got all 256 colors." is 19 characters, so only that start of the message is compared.
  EXPECT_STREQ(std::string(GetISTR(8)).substr(0, 19).c_str(), "Got all 256 colors.");
  // What the server shows for each pixel is the colour obtained.
  int tol = dispDEEP >= 24 ? 0 : dispDEEP >= 15 ? 8 : 64;
  for (int i = 0; i < numcols; i++) {
    XColor c = query(theCmap, cols[i]);
    EXPECT_NEAR(c.red >> 8, rMap[i], tol) << i;
    EXPECT_NEAR(c.green >> 8, gMap[i], tol) << i;
    EXPECT_NEAR(c.blue >> 8, bMap[i], tol) << i;
    if (dispDEEP >= 24) {
      EXPECT_EQ(rdisp[i], rMap[i]);
    }
  }
}

TEST_F(ColorX, DirectColorMapIsALinearRamp)
{
  if (!isClass(DirectColor)) GTEST_SKIP() << className();
  // A DirectColor display gets a map of its own, not the default one.
  EXPECT_NE(theCmap, DefaultColormap(theDisp, theScreen));
  XColor black{}, white{};
  white.red = white.green = white.blue = 0xFFFF;
  qzAllocColor(theDisp, theCmap, &black);
  qzAllocColor(theDisp, theCmap, &white);
  EXPECT_EQ(black.pixel, 0UL);
  EXPECT_EQ(query(theCmap, white.pixel).red, 0xFFFF);
  EXPECT_EQ(infofg, black.pixel);
  EXPECT_EQ(infobg, white.pixel);
}

TEST_F(ColorX, NormalModeWithScarceCells)
{
  if (!writableMap()) GTEST_SKIP() << className();
  const int K = 20;
  Hog hog(K);
  // The hog has left exactly K free cells, whatever the server started with.
  ASSERT_EQ(freeCells(), K);
  install(manyColours());
  AllocColors();
  int got = 0, total = 0, unique = 0;
  // The message must give all three numbers; if not, the test stops and prints it.
  ASSERT_EQ(std::sscanf(GetISTR(8), "Got %d of %d colors.  (%d unique)", &got, &total, &unique), 3) << GetISTR(8);
  EXPECT_EQ(total, 256);
  // A grey can be in a read-only cell already: GrayScale may get one more.
  EXPECT_GE(unique, K);
  EXPECT_GE(got, unique);
  if (isClass(PseudoColor)) {
    EXPECT_EQ(std::string(GetISTR(8)), "Got 20 of 256 colors.  (20 unique)");
    int close = 0;
    ASSERT_EQ(std::sscanf(GetISTR(9), "Got %d 'close' colors.", &close), 1) << GetISTR(9);
    // With 255 colours asked and 20 exact cells held, pass 2 adds 255 - 20 = 235 close colours.
    EXPECT_EQ(close, 255 - K);  // pass 2 goes on until ncols are held
    EXPECT_EQ(nfcols, 255);
  }
  // Every free cell of the shared map went to the picture.
  EXPECT_EQ(freeCells(), 0);
  // Every entry shows some obtained colour.
  for (int i = 0; i < numcols; i++) {
    XColor c = query(theCmap, cols[i]);
    EXPECT_EQ(c.red >> 8, rdisp[i]) << i;
  }
  FreeColors();
  EXPECT_EQ(nfcols, 0);
  // Freeing gives back exactly the K cells taken.
  EXPECT_EQ(freeCells(), K);
}

TEST_F(ColorX, StaticVisualsGiveEveryColour)
{
  if (!isClass(StaticColor) && !isClass(StaticGray)) GTEST_SKIP() << className();
  ncols = 256;
  install(manyColours());
  AllocColors();
  EXPECT_EQ(std::string(GetISTR(8)).substr(0, 19), "Got all 256 colors.");
  EXPECT_EQ(std::string(GetISTR(9)), "");
}

TEST_F(ColorX, PerfectModeInstallsAPrivateMapAndStartsAgain)
{
  if (!writableMap()) GTEST_SKIP() << className();
  const int K = 10;
  Hog hog(K);
  Window w = pictureWindow();
  ncols = 256;
  colorMapMode = CM_PERFECT;
  install(manyColours());
  AllocColors();
  ASSERT_NE(LocalCmap, 0UL);
  XWindowAttributes a;
  XGetWindowAttributes(theDisp, w, &a);
  EXPECT_EQ(a.colormap, LocalCmap);
  EXPECT_EQ(std::string(GetISTR(8)).substr(0, 19), "Got all 256 colors.");
  // The cells taken from the shared map before the switch to the private map were returned.
  EXPECT_EQ(freeCells(), K) << "what the shared map gave was given back";
  // The private map holds every desired colour (PseudoColor: exactly).
  if (isClass(PseudoColor))
    for (int i = 0; i < numcols; i++) {
      XColor c = query(LocalCmap, cols[i]);
      ASSERT_EQ(c.red >> 8, rMap[i]) << i;
      ASSERT_EQ(c.blue >> 8, bMap[i]) << i;
    }
  FreeColors();
  // Freeing drops the private map and gives the window the default map again.
  EXPECT_EQ(LocalCmap, 0UL);
  XGetWindowAttributes(theDisp, w, &a);
  EXPECT_EQ(a.colormap, DefaultColormap(theDisp, theScreen));
}

TEST_F(ColorX, OwnColormapModeNeverTouchesTheSharedMap)
{
  if (!writableMap()) GTEST_SKIP() << className();
  int before = freeCells();
  pictureWindow();
  colorMapMode = CM_OWNCMAP;
  install({{10, 20, 30}, {200, 100, 0}, {1, 2, 3}});
  AllocColors();
  ASSERT_NE(LocalCmap, 0UL);
  EXPECT_EQ(std::string(GetISTR(8)), "Got all 3 colors.");
  // A map of its own leaves the shared map's free count as it was.
  EXPECT_EQ(freeCells(), before);
  EXPECT_EQ(nfcols, 3);
}

TEST_F(ColorX, StandardModeUsesTheCube)
{
  install({{255, 255, 255}, {0, 0, 0}, {250, 10, 10}, {40, 200, 90}});
  struct {
    int ncols;
    const char *name;
  } cases[] = {{255, "4x8x4"}, {100, "4x4x4"}, {30, "2x2x2"}};
  for (auto &c : cases) {
    ncols = c.ncols;
    ChangeCmapMode(CM_STDCMAP, 0, 0);
    EXPECT_EQ(std::string(GetISTR(8)), std::string("Using ") + c.name + " colormap.") << c.ncols;
    EXPECT_EQ(std::string(GetISTR(9)), stdCmapSuccess);
    EXPECT_EQ(epicMode, EM_DITH) << "entering the cube from raw display dithers";
    for (int i = 0; i < numcols; i++) {
      // The 3-3-2 cube index from the top bits of each channel; (250, 10, 10) gives 0xE0 | 0 | 0 =
      // 0xE0.
      int k = (rMap[i] & 0xE0) | ((gMap[i] >> 3) & 0x1C) | (bMap[i] >> 6);
      EXPECT_EQ(cols[i], stdcols[k]);
    }
    std::printf("ncols %d: %s, %s\n", c.ncols, GetISTR(8), GetISTR(9));
    ChangeCmapMode(CM_NORMAL, 0, 0);
    EXPECT_EQ(epicMode, EM_RAW);
    freeStdCmaps();
  }
}

TEST_F(ColorX, ReadWriteCellsGroupsAndEditing)
{
  if (!writableMap()) GTEST_SKIP() << className();
  int before = freeCells();
  allocMode = 1;
  install({{10, 20, 30}, {100, 110, 120}, {200, 210, 220}, {50, 60, 70}});
  // Entries 1 and 2 are put in group 1, so they should get one writable cell between them.
  cellgroup[1] = cellgroup[2] = 1;  // entries 1 and 2 share a cell
  AllocColors();
  EXPECT_EQ(rwthistime, 1);
  EXPECT_EQ(std::string(GetISTR(8)), "Got all 4 colors.");
  EXPECT_EQ(cols[1], cols[2]);
  EXPECT_EQ(nfcols, 3);
  // Four entries took three cells, one of them shared by entries 1 and 2.
  EXPECT_EQ(freeCells(), before - 3);
  if (isClass(PseudoColor)) {
    XColor c = query(theCmap, cols[3]);
    EXPECT_EQ(c.red >> 8, 50);
    EXPECT_EQ(c.green >> 8, 60);
  }

  // Editing an entry that owns its cell stores into that cell only.
  std::vector<XColor> old;
  for (int i = 0; i < 4; i++) old.push_back(query(theCmap, cols[i]));
  unsigned long pixels[4];
  std::memcpy(pixels, cols, sizeof pixels);
  editColor = 3;
  rcmap[3] = 240, gcmap[3] = 16, bcmap[3] = 8;
  ApplyEditColor(0);
  // An edit of an entry that owns its cell writes the new colour into that cell and keeps every
  // pixel.
  EXPECT_EQ(std::memcmp(pixels, cols, sizeof pixels), 0) << "nothing was reallocated";
  XColor edited = query(theCmap, cols[3]);
  if (isClass(PseudoColor)) {
    EXPECT_EQ(edited.red >> 8, 240);
    EXPECT_EQ(edited.green >> 8, 16);
    EXPECT_EQ(edited.blue >> 8, 8);
  }
  EXPECT_EQ(rdisp[3], 240);
  // The cells of the other entries keep their colours.
  for (int i = 0; i < 3; i++) {
    XColor c = query(theCmap, cols[i]);
    EXPECT_EQ(c.red, old[(size_t)i].red) << i;
    EXPECT_EQ(c.green, old[(size_t)i].green) << i;
  }

  // A shared cell is not private: the entry is reallocated first in order.
  editColor = 1;
  rcmap[1] = 1, gcmap[1] = 2, bcmap[1] = 3;
  ApplyEditColor(0);
  // The edited entry is moved to the front of the allocation order and reallocated.
  EXPECT_EQ(colAllocOrder[0], 1);
  EXPECT_EQ(nfcols, 3);  // 1 now owns the group's cell and 2 shares it
  EXPECT_EQ(cols[1], cols[2]);
  FreeColors();
  EXPECT_EQ(freeCells(), before);
}

TEST_F(ColorX, ReadWriteFallsBackToReadOnly)
{
  if (!writableMap()) GTEST_SKIP() << className();
  // No free cells are left, so asking for writable cells has to fail.
  Hog hog(0);
  allocMode = 1;
  install({{1, 1, 1}, {254, 254, 254}});
  SetISTR(1, "%s", "");
  AllocColors();
  EXPECT_EQ(std::string(GetISTR(1)), "No r/w cells available.  Using r/o color.");
  EXPECT_EQ(rwthistime, 0);
  FreeColors();
  // The fallback message is appended after what message 1 already held, two spaces between.
  SetISTR(1, "%s", "earlier");
  AllocColors();
  EXPECT_EQ(std::string(GetISTR(1)), "earlier  No r/w cells available.  Using r/o color.");
}

TEST_F(ColorX, BrowserPaletteInItsOwnMap)
{
  if (!writableMap()) GTEST_SKIP() << className();
  int before = freeCells();
  // The browser's palette goes into a map of its own, which takes no cells from the shared map.
  browPerfect = 1;
  MakeBrowCmap();
  ASSERT_NE(browCmap, 0UL);
  EXPECT_EQ(browPerfect, 1);
  if (isClass(PseudoColor)) {
    XColor w = query(browCmap, browcols[0xFF]);
    EXPECT_EQ(w.red, 0xFFFF);
    EXPECT_EQ(w.blue, 0xFFFF);
    XColor r = query(browCmap, browcols[0xE0]);
    EXPECT_EQ(r.red, 0xFFFF);
    EXPECT_EQ(r.green, 0);
  }
  EXPECT_EQ(freeCells(), before);
  Colormap first = browCmap;
  // A second call makes a new map and frees the first one.
  MakeBrowCmap();  // again: the first map is given back
  XSync(theDisp, False);
  EXPECT_NE(browCmap, first);
  // The test frees the map itself and resets the browser state for the tests after it.
  XFreeColormap(theDisp, browCmap);
  browCmap = 0;
  browPerfect = 0;
}

TEST_F(ColorX, ChangeCmapModeVisitsAllFourModes)
{
  int before = writableMap() ? freeCells() : 0;
  pictureWindow();
  install({{10, 20, 30}, {200, 100, 0}, {1, 2, 3}, {90, 90, 250}});
  AllocColors();
  // Goes through each mode, and back to own map and normal again, from a picture already
  // allocated.
  for (int mode : {CM_PERFECT, CM_OWNCMAP, CM_STDCMAP, CM_NORMAL, CM_OWNCMAP, CM_NORMAL}) {
    ChangeCmapMode(mode, 1, 0);
    EXPECT_EQ(colorMapMode, mode);
    // A local map exists only in own-map mode and only where the map is writable.
    EXPECT_EQ(LocalCmap != 0, mode == CM_OWNCMAP && writableMap()) << mode;
    if (mode == CM_STDCMAP) {
      EXPECT_NE(haveStdCmap, 0);
    }
    if (mode == CM_NORMAL) {
      // The browser's cube: 4x4x4, or 4x8x4 where pixels are computed.
      EXPECT_EQ(haveStdCmap, writableMap() || isClass(StaticColor) ? 2 : 3);
    }
    if (isClass(PseudoColor) && mode != CM_STDCMAP) {
      // In every mode but the cube, each entry's cell shows the colour recorded for it, read from
      // the map in use.
      for (int i = 0; i < numcols; i++) ASSERT_EQ(query(LocalCmap ? LocalCmap : theCmap, cols[i]).red >> 8, rdisp[i]);
    }
  }
  // With the root window in use, perfect mode is refused and the mode stays normal.
  useroot = 1;
  ChangeCmapMode(CM_PERFECT, 0, 0);
  EXPECT_EQ(colorMapMode, CM_NORMAL) << "no private map for the root window";
  useroot = 0;
  FreeColors();
  freeStdCmaps();
  if (writableMap()) {
    EXPECT_EQ(freeCells(), before);
  }
}

TEST_F(ColorX, NoColoursMeansBlackAndWhite)
{
  // With no colours allowed, every entry is shown as black or white.
  ncols = 0;
  install({{10, 20, 30}, {200, 210, 220}});
  AllocColors();
  EXPECT_EQ(std::string(GetISTR(8)), "Dithering with 'black' & 'white'.");
  EXPECT_EQ(nfcols, 0);
  EXPECT_EQ(rdisp[1], 200);
  // Dark entries show black, light ones white, in the map in use.
  EXPECT_EQ(query(theCmap, cols[0]).red, 0);
  // An entry with red 200 is light, so its pixel shows white.
  EXPECT_EQ(query(theCmap, cols[1]).red, 0xFFFF);
}

TEST_F(ColorX, ReadWriteAskedOnAFixedVisualIsReadOnly)
{
  // Only the fixed visuals, where every cell is read-only, run this test.
  if (writableMap()) GTEST_SKIP() << className();
  allocMode = 1;
  install({{10, 20, 30}, {200, 210, 220}});
  AllocColors();
  EXPECT_EQ(rwthistime, 0);
  EXPECT_EQ(std::string(GetISTR(8)).substr(0, 17), "Got all 2 colors.");
}

}  // namespace
