// The grab engine on a real server, without the viewer's windows: a window
// filled with known colours read back exactly (24-bit TrueColor, and
// through the colour map on the 8-bit PseudoColor screen), a rectangle of
// the root, clipping at the screen's edge, and the windows that cannot be
// read (unmapped, destroyed), which give a reason and no X error.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "ui/grab.h"

namespace {

Display *d;

struct Colour {
  int r, g, b;
};
// Exact on both screens: channels that are multiples of 257 in 16 bits.
const Colour stripes[4] = {{255, 0, 0}, {0, 170, 85}, {17, 34, 51}, {250, 250, 250}};

// A w x h window at x, y (no border) in four vertical stripes; mapped and
// drawn when map is set.
Window stripeWindow(int x, int y, int w, int h, bool map)
{
  int scr = DefaultScreen(d);
  Window win = XCreateSimpleWindow(d, RootWindow(d, scr), x, y, (unsigned)w, (unsigned)h, 0, 0, 0);
  XSetWindowAttributes a{};
  a.override_redirect = True;  // placed where asked, no one in between
  XChangeWindowAttributes(d, win, CWOverrideRedirect, &a);
  if (!map) return win;
  XSelectInput(d, win, ExposureMask);
  XMapWindow(d, win);
  XEvent ev;
  XWindowEvent(d, win, ExposureMask, &ev);
  GC gc = XCreateGC(d, win, 0, nullptr);
  for (int i = 0; i < 4; i++) {
    XColor c{};
    c.red = (unsigned short)(stripes[i].r * 257), c.green = (unsigned short)(stripes[i].g * 257);
    c.blue = (unsigned short)(stripes[i].b * 257);
    EXPECT_TRUE(XAllocColor(d, DefaultColormap(d, scr), &c));
    XSetForeground(d, gc, c.pixel);
    XFillRectangle(d, win, gc, i * w / 4, 0, (unsigned)(w / 4), (unsigned)h);
  }
  XFreeGC(d, gc);
  XSync(d, False);
  return win;
}

// The stripe colour expected at column x of a w-wide window.
Colour at(int x, int w) { return stripes[x / (w / 4)]; }

int xerrors;
int countErrors(Display *, XErrorEvent *)
{
  xerrors++;
  return 0;
}

class GrabX : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetErrorHandler(countErrors);
  }
  static void TearDownTestSuite() { XCloseDisplay(d); }
};

TEST_F(GrabX, AWindowComesBackExactly)
{
  Window w = stripeWindow(40, 30, 80, 20, true);
  GrabResult g;
  ASSERT_TRUE(GrabWindow(d, w, g)) << g.why;
  ASSERT_EQ(g.w, 80);
  ASSERT_EQ(g.h, 20);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 80; x++) {
      Colour c = at(x, 80);
      const unsigned char *p = &g.rgb[(size_t)(y * 80 + x) * 3];
      ASSERT_EQ((int)p[0], c.r) << x << "," << y;
      ASSERT_EQ((int)p[1], c.g) << x << "," << y;
      ASSERT_EQ((int)p[2], c.b) << x << "," << y;
    }
  // A rectangle of the root over it: the third and fourth stripes.
  ASSERT_TRUE(GrabArea(d, DefaultRootWindow(d), 40 + 40, 30 + 5, 40, 10, g)) << g.why;
  ASSERT_EQ(g.w, 40);
  ASSERT_EQ(g.h, 10);
  EXPECT_EQ((int)g.rgb[0], stripes[2].r);
  EXPECT_EQ((int)g.rgb[(size_t)39 * 3 + 2], stripes[3].b);
  XDestroyWindow(d, w);
  XSync(d, False);
  EXPECT_EQ(xerrors, 0);
}

TEST_F(GrabX, OnlyWhatIsOnTheScreen)
{
  int sw = DisplayWidth(d, DefaultScreen(d));
  Window w = stripeWindow(sw - 40, 0, 80, 20, true);
  GrabResult g;
  ASSERT_TRUE(GrabWindow(d, w, g)) << g.why;
  EXPECT_EQ(g.w, 40);
  EXPECT_EQ(g.h, 20);
  EXPECT_EQ((int)g.rgb[0], stripes[0].r);
  XDestroyWindow(d, w);
  // A rectangle wholly off the window.
  EXPECT_FALSE(GrabArea(d, DefaultRootWindow(d), -50, -50, 10, 10, g));
  EXPECT_FALSE(g.why.empty());
}

TEST_F(GrabX, WindowsThatCannotBeReadGiveAReason)
{
  Window hidden = stripeWindow(10, 10, 40, 40, false);
  GrabResult g;
  EXPECT_FALSE(GrabWindow(d, hidden, g));
  EXPECT_EQ(g.why, "the window is not viewable");
  EXPECT_TRUE(g.rgb.empty());
  XDestroyWindow(d, hidden);
  XSync(d, False);
  EXPECT_FALSE(GrabWindow(d, hidden, g));
  EXPECT_EQ(g.why, "the window is gone");
  // Its errors were the engine's to catch.
  EXPECT_EQ(xerrors, 0);
}

}  // namespace
