// misc services against a real X server (run under with-xvfb.sh): window
// creation and hints, synthetic events, drawing, the busy icon and the
// progress meter's timing rules.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <vector>

#include "app/mainunit.h"
#include "core/image.h"
#include "testutil.h"
#include "ui/butt.h"
#include "ui/misc.h"

using namespace qztest;

namespace {

class MiscX : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    // InitDisplay returns 1 on success; every test in the suite needs this one shared connection,
    // so a failure here stops the whole suite.
    ASSERT_EQ(InitDisplay(nullptr), 1) << "no X server; run under with-xvfb.sh";
    // Errors are only counted into xErrors through countXErrors, and TearDown expects the count to
    // stay at zero, so a test that draws without checking anything still fails if the server
    // rejected one of its requests.
    XSetErrorHandler(countXErrors);
  }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override { xErrors = 0; }
  void TearDown() override
  {
    // XSync waits for the server, so errors from this test's last asynchronous requests are
    // counted before the check and not charged to the next test.
    XSync(theDisp, False);
    EXPECT_EQ(xErrors, 0);
    // Tests store windows in the program's globals mainW, ctrlW and infoW; each is destroyed and
    // set back to None so the next test starts without any, and useroot goes back to 0 for the
    // same reason.
    for (Window *w : {&mainW, &ctrlW, &infoW})
      if (*w) {
        XDestroyWindow(theDisp, *w);
        *w = None;
      }
    useroot = 0;
  }

  // A mapped window that reports exposures, with its first Expose consumed.
  Window mappedWindow(int w, int h)
  {
    // With no geometry and usesize 0 the window is placed at (1, 1) with its given size as a fixed
    // size, as the first geometry case checks.
    Window win = CreateWindow("test", "QZtest", nullptr, w, h, infofg, infobg, 0);
    XSelectInput(theDisp, win, ExposureMask | KeyPressMask | ButtonPressMask);
    XMapWindow(theDisp, win);
    XEvent ev;
    // Blocking for the first Expose makes sure the window is mapped and viewable before anything
    // is drawn or read back from it.
    XWindowEvent(theDisp, win, ExposureMask, &ev);
    drain(win);
    return win;
  }
  static void drain(Window win)
  {
    // XSync first, so exposures the server has already sent are in the queue before it is emptied;
    // tests that expect no Expose then see only the ones they caused.
    XSync(theDisp, False);
    XEvent ev;
    while (XCheckWindowEvent(theDisp, win, ExposureMask, &ev)) {
    }
  }
  static unsigned long pixelAt(Drawable d, int x, int y)
  {
    // A 1x1 ZPixmap image of the point; the raw pixel value is returned, so comparisons depend on
    // the visual's pixel layout.
    XImage *im = XGetImage(theDisp, d, x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    return p;
  }
  Pixmap whitePixmap(int w, int h)
  {
    // The pixmap has the screen's depth and is filled with infobg, so drawing tests start from a
    // known background.
    Pixmap p = XCreatePixmap(theDisp, rootW, (unsigned)w, (unsigned)h, (unsigned)dispDEEP);
    XSetForeground(theDisp, theGC, infobg);
    XFillRectangle(theDisp, p, theGC, 0, 0, (unsigned)w, (unsigned)h);
    return p;
  }
};

// One row per geometry string, with the size, offsets and hint flags CreateWindow should produce.
struct GeomCase {
  const char *geom;
  int usesize;
  int x, y, w, h;           // offsets as written in the geometry
  bool fromRight, fromBottom;
  bool userPos;
};

TEST_F(MiscX, CreateWindowGeometry)
{
  // With usesize 0 the size in the geometry is ignored: "200x150+5+6" still gives the default
  // 100x50, while with usesize 1 it gives 200x150.
  const GeomCase cases[] = {
      {nullptr, 0, 1, 1, 100, 50, false, false, false},
      {"+10+20", 0, 10, 20, 100, 50, false, false, true},
      {"200x150+5+6", 1, 5, 6, 200, 150, false, false, true},
      {"200x150+5+6", 0, 5, 6, 100, 50, false, false, true},
      {"300x40", 1, 1, 1, 300, 40, false, false, false},
      {"-0-0", 0, 0, 0, 100, 50, true, true, true},
      {"-10+7", 0, 10, 7, 100, 50, true, false, true},
      {"+3-20", 0, 3, 20, 100, 50, false, true, true},
      {"64x32-0-0", 1, 0, 0, 64, 32, true, true, true},
  };
  for (const GeomCase &c : cases) {
    SCOPED_TRACE(c.geom ? c.geom : "(none)");
    Window win = CreateWindow("geom", "QZgeom", c.geom, 100, 50, infofg, infobg, c.usesize);
    ASSERT_NE(win, (Window)None);
    Window root;
    int x, y;
    unsigned int w, h, bw, depth;
    XGetGeometry(theDisp, win, &root, &x, &y, &w, &h, &bw, &depth);
    EXPECT_EQ((int)w, c.w);
    EXPECT_EQ((int)h, c.h);
    // Negative offsets count from the far edge: for "-10+7", x = dispWIDE - 100 - 10 and y = 7.
    EXPECT_EQ(x, c.fromRight ? dispWIDE - c.w - c.x : c.x);
    EXPECT_EQ(y, c.fromBottom ? dispHIGH - c.h - c.y : c.y);
    EXPECT_EQ((int)bw, bwidth);

    XSizeHints hints;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(theDisp, win, &hints, &supplied));
    // USPosition is set only when the geometry gave a position, and PPosition otherwise, so the
    // two flags always disagree.
    EXPECT_EQ((hints.flags & USPosition) != 0, c.userPos);
    EXPECT_EQ((hints.flags & PPosition) != 0, !c.userPos);
    // usesize 0 pins the size with min and max equal to it; with usesize 1 no minimum size hint is
    // set at all.
    if (!c.usesize) {
      EXPECT_EQ(hints.min_width, c.w);
      EXPECT_EQ(hints.max_width, c.w);
      EXPECT_EQ(hints.min_height, c.h);
      EXPECT_EQ(hints.max_height, c.h);
    } else {
      EXPECT_FALSE(hints.flags & PMinSize);
    }

    XClassHint ch;
    ASSERT_TRUE(XGetClassHint(theDisp, win, &ch));
    // The resource name is always "qz", whatever name the window was given; only the class follows
    // the argument.
    EXPECT_STREQ(ch.res_name, "qz");
    EXPECT_STREQ(ch.res_class, "QZgeom");
    XFree(ch.res_name);
    XFree(ch.res_class);

    Atom *protocols;
    int n;
    ASSERT_TRUE(XGetWMProtocols(theDisp, win, &protocols, &n));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(protocols[0], XInternAtom(theDisp, "WM_DELETE_WINDOW", False));
    XFree(protocols);

    char *name;
    ASSERT_TRUE(XFetchName(theDisp, win, &name));
    EXPECT_STREQ(name, "geom");
    XFree(name);
    XDestroyWindow(theDisp, win);
  }
}

TEST_F(MiscX, MinusZeroPlacesAgainstBottomRight)
{
  // A null class is accepted here.
  Window win = CreateWindow("corner", nullptr, "-0-0", 64, 32, infofg, infobg, 0);
  Window root;
  int x, y;
  unsigned int w, h, bw, depth;
  XGetGeometry(theDisp, win, &root, &x, &y, &w, &h, &bw, &depth);
  // "-0-0" puts the window flush against the bottom right: its position plus its size reaches the
  // screen's width and height exactly.
  EXPECT_EQ(x + (int)w, dispWIDE);
  EXPECT_EQ(y + (int)h, dispHIGH);
  XDestroyWindow(theDisp, win);
}

TEST_F(MiscX, SyntheticEventsArrive)
{
  mainW = mappedWindow(80, 60);
  // The Expose is synthetic, so send_event is set, and count 0 marks it as the last one in its
  // series.
  GenExpose(mainW, 3, 4, 20, 10);
  XEvent ev;
  XWindowEvent(theDisp, mainW, ExposureMask, &ev);
  EXPECT_TRUE(ev.xexpose.send_event);
  EXPECT_EQ(ev.xexpose.x, 3);
  EXPECT_EQ(ev.xexpose.y, 4);
  EXPECT_EQ(ev.xexpose.width, 20);
  EXPECT_EQ(ev.xexpose.height, 10);
  EXPECT_EQ(ev.xexpose.count, 0);

  FakeKeyPress(mainW, XK_a);
  XWindowEvent(theDisp, mainW, KeyPressMask, &ev);
  EXPECT_EQ(ev.xkey.keycode, XKeysymToKeycode(theDisp, XK_a));

  // The fake press lands at the button's middle: (10 + 30/2, 20 + 16/2) = (25, 28).
  BUTT bt{};
  bt.win = mainW;
  bt.x = 10;
  bt.y = 20;
  bt.w = 30;
  bt.h = 16;
  FakeButtonPress(&bt);  // returns since no real button is held
  XWindowEvent(theDisp, mainW, ButtonPressMask, &ev);
  EXPECT_EQ(ev.xbutton.button, (unsigned)Button1);
  EXPECT_EQ(ev.xbutton.x, 25);
  EXPECT_EQ(ev.xbutton.y, 28);
}

TEST_F(MiscX, Draw3dRectRaisedAndSunken)
{
  // The test server is 24-bit TrueColor: pixel values are RGB.
  const unsigned long hi = 0xffffff, lo = 0x000000, bg = 0x808080;
  // Raised with bevel width 2: the top and left edges take hi on rows and columns 5 and 6, the
  // bottom and right take lo, and the two corners where they meet, (5, 25) and (25, 5), keep bg.
  Pixmap p = whitePixmap(40, 40);
  XSetForeground(theDisp, theGC, bg);
  XFillRectangle(theDisp, p, theGC, 0, 0, 40, 40);
  Draw3dRect(p, 5, 5, 20, 20, 0, 2, hi, lo, bg);
  EXPECT_EQ(pixelAt(p, 10, 5), hi);   // top
  EXPECT_EQ(pixelAt(p, 10, 6), hi);   // its second line
  EXPECT_EQ(pixelAt(p, 5, 10), hi);   // left
  EXPECT_EQ(pixelAt(p, 10, 25), lo);  // bottom
  EXPECT_EQ(pixelAt(p, 25, 10), lo);  // right
  EXPECT_EQ(pixelAt(p, 5, 25), bg);   // corner points
  EXPECT_EQ(pixelAt(p, 25, 5), bg);
  EXPECT_EQ(pixelAt(p, 15, 15), bg);  // inside untouched

  // The fifth argument 1 draws the sunken look, which swaps hi and lo on each edge.
  Draw3dRect(p, 5, 5, 20, 20, 1, 2, hi, lo, bg);  // sunken swaps the colours
  EXPECT_EQ(pixelAt(p, 10, 5), lo);
  EXPECT_EQ(pixelAt(p, 10, 25), hi);

  // ctrlColor is a global and is set back to 1 afterwards so later tests draw bevels again.
  ctrlColor = 0;  // the monochrome look draws no bevel
  XSetForeground(theDisp, theGC, bg);
  XFillRectangle(theDisp, p, theGC, 0, 0, 40, 40);
  Draw3dRect(p, 5, 5, 20, 20, 0, 2, hi, lo, bg);
  EXPECT_EQ(pixelAt(p, 10, 5), bg);
  ctrlColor = 1;
  XFreePixmap(theDisp, p);
}

TEST_F(MiscX, DimRectStipplesHalfThePixels)
{
  Pixmap p = whitePixmap(16, 16);
  // Half the pixels of the stippled area take the colour: 32 of the 64 in the sampled 8x8 block.
  DimRect(p, 0, 0, 16, 16, infofg);
  int dark = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) dark += pixelAt(p, x, y) == infofg;
  EXPECT_EQ(dark, 32);
  XFreePixmap(theDisp, p);
}

TEST_F(MiscX, GaugeShowsTheDonePart)
{
  Pixmap p = whitePixmap(120, 30);
  // With 0.5 done on a 100-wide gauge, x = 20 lies in the filled part and x = 80 in the unfilled
  // rest.
  DrawTempGauge(p, 0, 0, 100, 19, 0.5, infofg, infobg, infobg, infofg, nullptr);
  EXPECT_EQ(pixelAt(p, 0, 10), infofg);   // outline
  EXPECT_EQ(pixelAt(p, 20, 10), infofg);  // done part
  EXPECT_EQ(pixelAt(p, 80, 4), infobg);   // rest, above the groove
  DrawTempGauge(p, 0, 0, 100, 19, 0.25, infofg, infobg, infobg, infofg, "Working on a long text");
  // Even with a long label at 0.25 done, the point near the right end stays background, so the
  // text does not paint over it.
  EXPECT_EQ(pixelAt(p, 95, 4), infobg);
  XFreePixmap(theDisp, p);
}

TEST_F(MiscX, StringHelpers)
{
  // Only the ordering of widths is checked, since the font's actual widths vary.
  EXPECT_GT(StringWidth("Hello"), StringWidth("Hi"));
  Pixmap p = whitePixmap(100, 30);
  XSetForeground(theDisp, theGC, infofg);
  ULineString(p, 5, 15, "Under");
  // The underline runs one pixel above the descent line.
  EXPECT_EQ(pixelAt(p, 6, 15 + mfinfo->descent - 1), infofg);
  // CenterString is only checked through the absence of X errors at teardown.
  CenterString(p, 50, 15, "centred");
  XFreePixmap(theDisp, p);
}

TEST_F(MiscX, QuickTaskNeverShowsTheMeter)
{
  mainW = mappedWindow(200, 100);
  // 101 calls in quick succession, from 0 to the end of the range: no Expose arrives and the pixel
  // stays background, so nothing was drawn and nothing was cleared.
  for (int v = 0; v <= 100; v++) ProgressMeter(0, 100, v, "Quick");
  XSync(theDisp, False);
  XEvent ev;
  EXPECT_FALSE(XCheckWindowEvent(theDisp, mainW, ExposureMask, &ev));
  EXPECT_EQ(pixelAt(mainW, 5, 10), infobg);
}

TEST_F(MiscX, SlowTaskShowsTheMeterAndClearsIt)
{
  mainW = mappedWindow(200, 100);
  ProgressMeter(0, 100, 0, "Slow");
  // The pause between the first call and the next is what makes this task count as slow, so the
  // next call draws the meter.
  Timer(1100);
  ProgressMeter(0, 100, 10, "Slow");
  XSync(theDisp, False);
  // The gauge's left edge is at x = 5 of mainW.
  EXPECT_EQ(pixelAt(mainW, 5, 14), infofg);  // the gauge's left edge
  ProgressMeter(0, 100, 100, "Slow");
  XEvent ev;
  // Reaching the maximum clears the meter's area, which shows up as an Expose starting at (5, 5).
  XWindowEvent(theDisp, mainW, ExposureMask, &ev);  // the cleared area
  EXPECT_EQ(ev.xexpose.x, 5);
  EXPECT_EQ(ev.xexpose.y, 5);
  EXPECT_EQ(pixelAt(mainW, 5, 14), infobg);
}

TEST_F(MiscX, MeterIgnoresEmptyRangesAndMissingWindows)
{
  // With mainW None the call must return without any X request that could fail.
  ProgressMeter(0, 100, 50, "no window");  // mainW is None
  mainW = mappedWindow(50, 50);
  // An empty range (10 to 10) and a reversed one (10 to 5) are both ignored, with no drawing and
  // no clearing.
  ProgressMeter(10, 10, 10, "empty");
  ProgressMeter(10, 5, 7, "reversed");
  XSync(theDisp, False);
  XEvent ev;
  EXPECT_FALSE(XCheckWindowEvent(theDisp, mainW, ExposureMask, &ev));
}

TEST_F(MiscX, BusyIconWhileWaiting)
{
  mainW = mappedWindow(50, 50);
  // Depth-1 pixmaps serve as the two icons; WaitCursor switches the window's icon hint to
  // riconPix, and SetCursors(-1) puts iconPix back.
  iconPix = XCreatePixmap(theDisp, rootW, 8, 8, 1);
  riconPix = XCreatePixmap(theDisp, rootW, 8, 8, 1);
  WaitCursor();
  WaitCursor();  // within the same second: no new frame, no error
  XWMHints *h = XGetWMHints(theDisp, mainW);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->icon_pixmap, riconPix);
  XFree(h);
  SetCursors(-1);
  h = XGetWMHints(theDisp, mainW);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->icon_pixmap, iconPix);
  XFree(h);
  // Each of the eight frames is checked only through the absence of X errors.
  for (int n = 0; n < 8; n++) SetCursors(n);
  SetCursors(-1);
  XFreePixmap(theDisp, iconPix);
  XFreePixmap(theDisp, riconPix);
  // The globals are cleared so that nothing later refers to the freed pixmaps.
  iconPix = riconPix = None;
}

TEST_F(MiscX, DestroyImageFreesOurBuffer)
{
  // 4 x 4 pixels at 32 bits each is 64 bytes, matching the bitmap pad of 32 passed below.
  char *data = static_cast<char *>(std::malloc(4 * 4 * 4));
  XImage *im = XCreateImage(theDisp, theVisual, (unsigned)dispDEEP, ZPixmap, 0, data, 4, 4, 32, 0);
  ASSERT_NE(im, nullptr);
  qzDestroyImage(im);  // ASan reports a leak or a double free otherwise
}

// Quit stores the root information (the _XSETROOT_ID hand-over of the
// background's colours) itself, only for a picture on the root and only
// with status 0; on a static visual there is nothing to hand over.
TEST_F(MiscX, QuitStoresTheRootInfoAfterACleanExitOnly)
{
  struct Quitting {
    int status;
  };
  // Quit calls exitHook, which throws here, so control comes back to the test instead of the
  // process exiting; quit() catches the throw and checks the status passed on.
  exitHook = [](int status) { throw Quitting{status}; };
  auto rootId = [] {
    // only_if_exists is True, so looking the property up never creates the atom.
    Atom a = XInternAtom(theDisp, "_XSETROOT_ID", True);
    if (a == None) return false;
    Atom type = None;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    XGetWindowProperty(theDisp, rootW, a, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data);
    if (data) XFree(data);
    return type == XA_PIXMAP;
  };
  auto quit = [](int status) {
    try {
      Quit(status);
    } catch (const Quitting &q) {
      EXPECT_EQ(q.status, status);
    }
  };
  // Start with no root information, so each later check sees only what these Quit calls stored.
  XDeleteProperty(theDisp, rootW, XInternAtom(theDisp, "_XSETROOT_ID", False));
  useroot = 1;
  quit(1);
  EXPECT_FALSE(rootId()) << "status 1";
  useroot = 0;
  quit(0);
  EXPECT_FALSE(rootId()) << "not on the root";
  useroot = 1;
  quit(0);
  int cls = theVisual->c_class;
  // Root information is expected only on the PseudoColor, GrayScale and DirectColor visual
  // classes.
  EXPECT_EQ(rootId(), cls == PseudoColor || cls == GrayScale || cls == DirectColor) << "visual class " << cls;
  exitHook = nullptr;
  // Restores the default close-down mode and removes the property again, so nothing these Quit
  // calls stored outlives the test.
  XSetCloseDownMode(theDisp, DestroyAll);
  XDeleteProperty(theDisp, rootW, XInternAtom(theDisp, "_XSETROOT_ID", False));
}

// The rubber-band masks: each inverts the top plane of every channel (so an
// outline shows at any depth) and stays inside the visual's planes; on
// channels of 4 bits or more the eight differ (the outline crawls).
TEST_F(MiscX, XorMasksShowAtThisDepth)
{
  std::vector<unsigned long> channels;
  if (theVisual->c_class == TrueColor || theVisual->c_class == DirectColor)
    channels = {theVisual->red_mask, theVisual->green_mask, theVisual->blue_mask};
  else
    channels = {(1UL << dispDEEP) - 1};
  unsigned long planes = 0;
  for (unsigned long c : channels) planes |= c;
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(xorMasks[i] & ~planes, 0UL) << i;
    for (unsigned long c : channels) {
      // The channel's highest set bit: for a red mask of 0xff0000 with 64-bit longs, clzl gives
      // 40, and 63 - 40 = 23 gives 0x800000.
      unsigned long top = 1UL << (63 - __builtin_clzl(c));
      EXPECT_NE(xorMasks[i] & top, 0UL) << "mask " << i << " channel " << std::hex << c;
    }
    // All eight masks must be pairwise different.
    for (int j = 0; j < i; j++) EXPECT_NE(xorMasks[i], xorMasks[j]) << i << " and " << j;
  }
}

}  // namespace
