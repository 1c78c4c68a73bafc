// Buttons, menus, scrollbars and dials on a real X server, in both looks,
// driven with XTest while they track. CTest runs this at depth 24
// (TrueColor) and depth 8 (PseudoColor).
#include "xdrive.h"

#include <sys/resource.h>

#include <cmath>

#include "ui/butt.h"
#include "ui/dial.h"
#include "ui/scrl.h"

using namespace xdrive;

namespace {

// Draws the toolkit's push, radio and check buttons, menus, scrollbars and dials into one shared
// test window on a real display, and presses and drags them through a second input connection
// while each widget's own tracking loop runs. The global environment opens the display, creates
// and maps the window, waits for its first expose and opens the Input; every test shares win and
// in. hold() is the common path: press, then a helper thread runs during() and releases while the
// tracking call runs on the test thread. Results are then checked through returned values, widget
// fields and pixels read back with Shot or px(). Looks and its Scroll and Dials subclasses run
// each test with ctrlColor 1 and then 0, restoring 1 afterwards.
Window win;
// Created only after the window is mapped; every hold() and in->pixel() call goes through this one
// connection.
Input *in;

class X : public ::testing::Environment {
 public:
  void SetUp() override
  {
    // InitDisplay must return 1; a failed ASSERT ends SetUp here, so no window or Input is made.
    ASSERT_EQ(InitDisplay(nullptr), 1) << "no X server; run under with-xvfb.sh";
    win = CreateWindow("widgets", "QZtest", "+10+10", 520, 420, fgcolor, bgcolor, 0);
    XSelectInput(theDisp, win, ExposureMask | ButtonPressMask | KeyPressMask);
    XMapWindow(theDisp, win);
    XEvent ev;
    // Blocks until the window's first Expose, so it is mapped before any test draws into it or
    // reads it back.
    XWindowEvent(theDisp, win, ExposureMask, &ev);
    in = new Input;
    ASSERT_TRUE(in->d);
  }
  void TearDown() override
  {
    delete in;
    CloseDisplay();
  }
};
auto *env = ::testing::AddGlobalTestEnvironment(new X);

// A pixel read on the test's own connection, after everything drawn.
unsigned long px(Window w, int x, int y)
{
  // Flushes and waits until every request queued on theDisp has been handled, so the pixel read
  // includes all drawing done so far.
  XSync(theDisp, False);
  XImage *im = XGetImage(theDisp, w, x, y, 1, 1, AllPlanes, ZPixmap);
  // The raw pixel value, compared in the tests with fgcolor, bgcolor, hicol and locol rather than
  // with RGB triples.
  unsigned long p = XGetPixel(im, 0, 0);
  XDestroyImage(im);
  return p;
}

void clearWin()
{
  // Clears the window, then throws away every pending event for it, so Expose or ButtonPress
  // events left by an earlier test do not reach a later one.
  XClearWindow(theDisp, win);
  XSync(theDisp, False);
  XEvent ev;
  while (XCheckWindowEvent(theDisp, win, ~0L, &ev)) {
  }
}

// Presses button 1 at (x, y) of w, runs during() from a helper thread, then
// releases there (or where during() left the pointer) while track() runs
// here; returns track's result.
template <class Track>
auto hold(Window w, int x, int y, std::function<void()> during, Track track)
{
  // Drawing requests still queued must reach the server before the press, or the tracking loop
  // could start against a stale picture.
  XSync(theDisp, False);
  in->moveTo(w, x, y);
  // The button goes down before whileDriving starts, so the tracking call always begins with
  // button 1 already held.
  in->button(true);
  auto r = whileDriving(
      [during] {
        // With an empty during() the release follows the press at once, which makes a quick click.
        if (during) during();
        in->button(false);
      },
      track);
  XSync(theDisp, False);
  return r;
}

// GetParam() becomes ctrlColor: 1 gives the bevelled colour look drawn with hicol and locol, 0 the
// look drawn only in fgcolor.
class Looks : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override
  {
    ctrlColor = GetParam();
    clearWin();
  }
  // Set back to 1 so that tests outside this fixture, such as Tracking and Menus, always run in
  // the colour look.
  void TearDown() override { ctrlColor = 1; }
};

// ---------------------------------------------------------------- push buttons

TEST_P(Looks, PushButtonDrawing)
{
  Step s("push button drawing");
  BUTT b;
  // The outline covers x..x+w and y..y+h inclusive: with 20, 20, 80 and 24, its corners are
  // (20,20) and (100,44), the two pixels checked below.
  BTCreate(&b, win, 20, 20, 80, 24, "Push", fgcolor, bgcolor, hicol, locol);
  BTRedraw(&b);
  {
    Shot sh(win, 200, 100);
    EXPECT_EQ(sh.at(20, 20), fgcolor);    // outline
    EXPECT_EQ(sh.at(100, 44), fgcolor);
    if (ctrlColor) {
      EXPECT_EQ(sh.at(21, 30), hicol);    // raised bevel, left
      EXPECT_EQ(sh.at(23, 30), hicol);
      EXPECT_EQ(sh.at(60, 43), locol);    // bottom
      EXPECT_EQ(sh.at(99, 30), locol);    // right
    } else {
      // With x=20 and w=80, x+w-3 is 97 and x+3 is 23.
      EXPECT_EQ(sh.at(97, 30), fgcolor);  // inner rectangle at x+w-3
      EXPECT_EQ(sh.at(23, 30), fgcolor);  // and at x+3
    }
  }
  b.lit = 1;
  BTRedraw(&b);
  {
    Shot sh(win, 200, 100);
    EXPECT_EQ(sh.at(21, 30), fgcolor);  // the second outline of a lit button
    if (!ctrlColor) {
      EXPECT_EQ(sh.at(22, 30), fgcolor);
    }
  }
  // Drawing an inactive button clears its lit state.
  b.active = 0;
  BTRedraw(&b);
  EXPECT_EQ(b.lit, 0);
}

TEST_P(Looks, PushButtonTracking)
{
  BUTT b;
  BTCreate(&b, win, 20, 20, 80, 24, "Push", fgcolor, bgcolor, hicol, locol);
  BTRedraw(&b);
  {
    Step s("push released inside");
    unsigned long litPixel = 0;
    // The helper waits 200 ms and samples (21,30) while the button is still down, catching the lit
    // state before BTTrack clears it on release.
    int r = hold(win, 50, 30, [&] { sleepMs(200); litPixel = in->pixel(win, 21, 30); },
                 [&] { return BTTrack(&b); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(litPixel, fgcolor);  // shown pressed while held
    EXPECT_EQ(b.lit, 0);
    // Once released, the second outline at (21,30) is gone again.
    EXPECT_NE(in->pixel(win, 21, 30), fgcolor);
  }
  {
    Step s("push released outside");
    // The pointer leaves the 80x24 button for (150,80) before the release, so BTTrack returns 0.
    int r = hold(win, 50, 30, [&] { sleepMs(150); in->moveTo(win, 150, 80); sleepMs(50); },
                 [&] { return BTTrack(&b); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b.lit, 0);
  }
  {
    Step s("toggle");
    // With toggle set, each release inside flips lit, and a release outside leaves it as it was.
    b.toggle = 1;
    EXPECT_EQ(hold(win, 50, 30, nullptr, [&] { return BTTrack(&b); }), 1);
    EXPECT_EQ(b.lit, 1);
    // Released outside: keeps its old (lit) state.
    EXPECT_EQ(hold(win, 50, 30, [&] { sleepMs(150); in->moveTo(win, 150, 80); sleepMs(30); },
                   [&] { return BTTrack(&b); }),
              0);
    EXPECT_EQ(b.lit, 1);
    EXPECT_EQ(hold(win, 50, 30, nullptr, [&] { return BTTrack(&b); }), 1);
    EXPECT_EQ(b.lit, 0);
  }
  {
    Step s("inactive");
    BTSetActive(&b, 0);
    Shot before(win, 200, 100);
    // diffOutside with no rectangles counts every pixel that differs, so 0 means the press on an
    // inactive button drew nothing at all.
    EXPECT_EQ(hold(win, 50, 30, nullptr, [&] { return BTTrack(&b); }), 0);
    Shot after(win, 200, 100);
    EXPECT_EQ(diffOutside(before, after, {}), 0);
  }
}

TEST(Tracking, HeldButtonCpuTime)
{
  Step s("button held 2 s");
  clearWin();
  BUTT b;
  BTCreate(&b, win, 20, 20, 80, 24, "Held", fgcolor, bgcolor, hicol, locol);
  BTRedraw(&b);
  struct rusage r0, r1;
  getrusage(RUSAGE_SELF, &r0);
  int r = hold(win, 50, 30, [] { sleepMs(2000); }, [&] { return BTTrack(&b); });
  getrusage(RUSAGE_SELF, &r1);
  // Milliseconds between two timevals; user and system time are added below.
  auto ms = [](const timeval &a, const timeval &b) {
    return (b.tv_sec - a.tv_sec) * 1000.0 + (b.tv_usec - a.tv_usec) / 1000.0;
  };
  double cpu = ms(r0.ru_utime, r1.ru_utime) + ms(r0.ru_stime, r1.ru_stime);
  std::printf("CPU while a button was held 2 s: %.0f ms\n", cpu);
  EXPECT_EQ(r, 1);
  // 1000 ms of CPU over a 2 s hold is half a processor, so a busy loop polling the pointer would
  // fail here.
  EXPECT_LT(cpu, 1000.0);  // reading the pointer must not take a whole processor
}

// ---------------------------------------------------------------- radio and check

TEST_P(Looks, RadioButtons)
{
  Step s("radio");
  // A null group makes a new one; each later RBCreate appends its member to g.
  RBUTT *g = RBCreate(nullptr, win, 20, 20, "one", fgcolor, bgcolor, hicol, locol);
  RBCreate(g, win, 20, 40, "two", fgcolor, bgcolor, hicol, locol);
  RBCreate(g, win, 20, 60, "three", fgcolor, bgcolor, hicol, locol);
  RBRedraw(g, -1);
  Shot sh(win, 100, 100);
  // Members sit 20 pixels apart from y 20, so row 27 crosses the first one's ring and centre dot,
  // and row 47 the second's.
  EXPECT_EQ(sh.at(20, 27), fgcolor);  // the thin ring's left edge
  EXPECT_EQ(sh.at(27, 27), fgcolor);  // the selected member's centre dot
  EXPECT_NE(sh.at(27, 47), fgcolor);  // none in the others

  EXPECT_EQ(hold(win, 27, 47, nullptr, [&] { return RBTrack(g, 1); }), 1);
  EXPECT_EQ(RBWhich(g), 1);
  // Pressing the member that is already selected changes nothing and returns 0.
  EXPECT_EQ(hold(win, 27, 47, nullptr, [&] { return RBTrack(g, 1); }), 0);  // already selected
  // Dragged off before the release, the press on member 2 is dropped and member 1 stays selected.
  EXPECT_EQ(hold(win, 27, 67, [] { sleepMs(100); in->moveTo(win, 200, 200); sleepMs(20); },
                 [&] { return RBTrack(g, 2); }),
            0);
  EXPECT_EQ(RBWhich(g), 1);
  RBSetActive(g, 2, 0);
  EXPECT_EQ(hold(win, 27, 67, nullptr, [&] { return RBTrack(g, 2); }), 0);
  // Index 7 is past the three members: RBTrack returns 0 without any press.
  EXPECT_EQ(RBTrack(g, 7), 0);
  while (g) {  // members are the owner's to free
    RBUTT *next = g->next;
    delete g;
    g = next;
  }
}

TEST_P(Looks, CheckButton)
{
  Step s("check");
  CBUTT cb;
  CBCreate(&cb, win, 20, 20, "Check", fgcolor, bgcolor, hicol, locol);
  CBRedraw(&cb);
  EXPECT_EQ(px(win, 20, 20), fgcolor);
  EXPECT_EQ(hold(win, 28, 28, nullptr, [&] { return CBTrack(&cb); }), 1);
  EXPECT_EQ(cb.val, 1);
  EXPECT_EQ(hold(win, 28, 28, [] { sleepMs(100); in->moveTo(win, 200, 200); sleepMs(20); },
                 [&] { return CBTrack(&cb); }),
            0);
  EXPECT_EQ(cb.val, 1);
  // CBClick only tests whether the point is in the box: (35,35) is in it, (36,20) is not.
  EXPECT_TRUE(CBClick(&cb, 35, 35));
  EXPECT_FALSE(CBClick(&cb, 36, 20));
  CBSetActive(&cb, 0);
  EXPECT_EQ(hold(win, 28, 28, nullptr, [&] { return CBTrack(&cb); }), 0);
}

// ---------------------------------------------------------------- menus

struct MenuGeom {
  int x, y, w, h;
};

// Holds the button on mb, reads the pop-up's geometry, then releases at
// row `row` (or at the point (dx, dy) of the pop-up when row < 0).
int pickRow(MBUTT *mb, int row, MenuGeom *g = nullptr, int dx = -1, int dy = -1)
{
  int A = mfinfo->ascent, D = mfinfo->descent;
  int T = mb->title ? A + D + 6 : -2, I = A + D + 3;
  return hold(mb->win, mb->x + mb->w / 2, mb->y + mb->h / 2,
              [&] {
                // If the pop-up never shows, the helper returns and hold() releases at once over
                // the button.
                if (!in->waitViewable(mb->mwin)) return;
                Window r;
                int x, y;
                unsigned w, h, bw, dp;
                XGetGeometry(in->d, mb->mwin, &r, &x, &y, &w, &h, &bw, &dp);
                // The pop-up is a child of the root: its place in the owner's terms.
                Window child;
                // The geometry came in root coordinates; g reports it relative to the owner
                // window, as the expectations use.
                XTranslateCoordinates(in->d, r, mb->win, x, y, &x, &y, &child);
                if (g) *g = {x, y, (int)w, (int)h};
                if (row >= 0)
                  in->moveTo(mb->mwin, 10, T + 2 + row * I + I / 2);
                else
                  in->moveTo(mb->mwin, dx, dy);
                // Gives the tracking loop time to see the pointer over the row before the release.
                sleepMs(30);
              },
              [&] { return MBTrack(mb); });
}

TEST_P(Looks, TitledMenuWithChecks)
{
  Step s("titled menu");
  // "\001" is the separator entry; item 4 is greyed below.
  static const char *items[] = {"Raw", "Dithered", "Smooth", "\001", "Greyed item", "Last"};
  MBUTT mb;
  MBCreate(&mb, win, 100, 40, 60, 20, "Display", items, 6, fgcolor, bgcolor, hicol, locol);
  mb.hascheck = 1;
  // Checks item 1, which MBWhich reports later; tracking a pick does not move the check.
  mb.flags[1] = 1;
  mb.dim[4] = 1;
  MBRedraw(&mb);
  int A = mfinfo->ascent, D = mfinfo->descent;
  int L = 1;
  for (const char *it : items) L = std::max(L, StringWidth(it));
  // The width is the widest item plus 16 but at least the button's 61; the height is the title
  // band, six items and 2, e.g. 19 + 6*16 + 2 = 117 when A=10 and D=3.
  int M = std::max(L + 16, 61), H = (A + D + 6) + 6 * (A + D + 3) + 2;
  MenuGeom g{};
  EXPECT_EQ(pickRow(&mb, 2, &g), 2);
  EXPECT_EQ(g.w, M);
  EXPECT_EQ(g.h, H);
  // A pop-up wider than the 60-pixel button is centred over it: M=80 gives 100-1-10 = 89.
  EXPECT_EQ(g.x, 100 - 1 - (M > 60 ? (M - 60) / 2 : 0));
  EXPECT_EQ(g.y, 39);
  EXPECT_EQ(MBWhich(&mb), 1);  // tracking does not change the checked item
  EXPECT_EQ(pickRow(&mb, 3), -1);  // separator
  EXPECT_EQ(pickRow(&mb, 4), -1);  // greyed
  EXPECT_EQ(pickRow(&mb, 5), 5);
  // A release past the pop-up's right edge picks nothing, and the pop-up is unmapped afterwards.
  EXPECT_EQ(pickRow(&mb, -1, nullptr, M + 20, 30), -1);  // outside horizontally
  EXPECT_FALSE(in->viewable(mb.mwin));
  MBSetActive(&mb, 0);
  // An inactive menu returns -1 without waiting for a press.
  EXPECT_EQ(MBTrack(&mb), -1);
}

TEST_P(Looks, UntitledMenuWithTabs)
{
  Step s("untitled menu");
  static const char *items[] = {"Normal\tn", "Max Size\tm", "Double size\t>"};
  MBUTT mb, ref;
  MBCreate(&mb, win, 60, 40, 100, 20, nullptr, items, 3, fgcolor, bgcolor, hicol, locol);
  // ref has the title "Normal", so its face should match mb's face, which shows item 0 up to its
  // tab; the loop below compares the two 100x20 faces pixel by pixel.
  MBCreate(&ref, win, 60, 100, 100, 20, "Normal", items, 3, fgcolor, bgcolor, hicol, locol);
  MBRedraw(&mb);
  MBRedraw(&ref);
  // The face shows item 0, cut at its tab.
  Shot sh(win, 300, 200);
  EXPECT_EQ(sh.at(60, 40), fgcolor);    // outline
  EXPECT_EQ(sh.at(100, 61), fgcolor);   // drop shadow below
  EXPECT_EQ(sh.at(162, 50), fgcolor);   // and right
  EXPECT_EQ(sh.at(61, 61), bgcolor);    // which starts two pixels in
  if (ctrlColor) {
    EXPECT_EQ(sh.at(61, 50), hicol);    // raised bevel
    EXPECT_EQ(sh.at(159, 50), locol);
  }
  int diff = 0;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 100; x++) diff += sh.at(60 + x, 40 + y) != sh.at(60 + x, 100 + y);
  EXPECT_EQ(diff, 0);

  // R collects the widest text after a tab and L the widest text before it plus R and 4, to
  // rebuild the expected pop-up width.
  int R = 0, L = 1;
  for (const char *it : items) {
    std::string s(it);
    size_t t = s.find('\t');
    R = std::max(R, StringWidth(s.substr(t + 1).c_str()));
    L = std::max(L, StringWidth(s.substr(0, t).c_str()) + R + 4);
  }
  MenuGeom g{};
  EXPECT_EQ(pickRow(&mb, 1, &g), 1);
  // At least the button's width of 100 plus 1.
  EXPECT_EQ(g.w, std::max(L + 8, 101));
  EXPECT_EQ(g.x, 59);  // aligned with the button's left edge
  EXPECT_EQ(g.y, 39);
}

// A long menu on a small owner window near the screen's bottom: the pop-up
// is a child of the root, shows whole on the screen and every item can be
// chosen, the last one too.
TEST(Menus, LongMenuOfASmallOwnerShowsWhole)
{
  Step s("long menu, small owner");
  static const char *items[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "last"};
  int sh = DisplayHeight(in->d, DefaultScreen(in->d));
  // The geometry "+200-0" puts the 120x40 owner at the bottom of the screen.
  Window small = CreateWindow("small", "QZtest", "+200-0", 120, 40, fgcolor, bgcolor, 0);
  ASSERT_TRUE(in->mapAndWait(small));
  MBUTT mb;
  MBCreate(&mb, small, 10, 10, 100, 20, "Format:", items, 14, fgcolor, bgcolor, hicol, locol);
  MBRedraw(&mb);
  XSync(theDisp, False);
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(in->d, mb.mwin, &root, &parent, &kids, &n));
  if (kids) XFree(kids);
  EXPECT_EQ(parent, root);
  int A = mfinfo->ascent, D = mfinfo->descent;
  int H = (A + D + 6) + 14 * (A + D + 3) + 2;
  // The menu must be taller than its 40-pixel owner, or the test would prove nothing about leaving
  // the owner's bounds.
  ASSERT_GT(H, 40);
  MenuGeom g{};
  EXPECT_EQ(pickRow(&mb, 13, &g), 13);
  EXPECT_EQ(g.h, H);
  int rx, ry;
  Window child;
  XTranslateCoordinates(in->d, small, root, g.x, g.y, &rx, &ry, &child);
  EXPECT_GE(ry, 0);
  EXPECT_LE(ry + H + 4, sh);  // on the screen, border included
  EXPECT_EQ(pickRow(&mb, 0), 0);
  XDestroyWindow(in->d, small);
}

TEST(Menus, FortyItemsAndLongTexts)
{
  Step s("long menu");
  clearWin();
  std::vector<std::string> texts;
  // Item 3 is 300 'w' characters; the rest are short.
  for (int i = 0; i < 40; i++) texts.push_back(i == 3 ? std::string(300, 'w') : "it" + std::to_string(i));
  std::vector<const char *> list;
  for (auto &t : texts) list.push_back(t.c_str());
  MBUTT mb;
  MBCreate(&mb, win, 20, 20, 40, 18, nullptr, list.data(), 40, fgcolor, bgcolor, hicol, locol);
  // Items past the 32nd are dropped.
  EXPECT_EQ(mb.nlist, 32);
  MenuGeom g{};
  EXPECT_EQ(pickRow(&mb, 31, &g), 31);
  EXPECT_EQ(g.w, StringWidth(std::string(255, 'w').c_str()) + 8);  // cut at 255 characters
}

// ---------------------------------------------------------------- scrollbars

std::vector<int> deltas;
// Records every delta passed to the hook, in order.
void scrlHook(int d, SCRL *) { deltas.push_back(d); }

class Scroll : public Looks {
 protected:
  SCRL sb;
  void make(int len, int min, int max, int val, int page)
  {
    // A vertical bar (1) at (300,20), len pixels long, reporting changes through scrlHook.
    SCCreate(&sb, win, 300, 20, 1, len, min, max, val, page, fgcolor, bgcolor, hicol, locol, scrlHook);
    XMapWindow(theDisp, sb.win);
    XSync(theDisp, False);
    SCRedraw(&sb);
    // Cleared after SCCreate, whose own single hook call must not count in the tests.
    deltas.clear();
  }
  void TearDown() override
  {
    XDestroyWindow(theDisp, sb.win);
    Looks::TearDown();
  }
  int trackAt(int p, std::function<void()> during)
  {
    // Presses at (9,p) and hands SCTrack the same point; trackAt returns the bar's value, not
    // SCTrack's result.
    hold(sb.win, 9, p, during, [&] {
      SCTrack(&sb, 9, p);
      return 0;
    });
    return sb.val;
  }
};

TEST_P(Scroll, RangeCallsTheHookOnce)
{
  Step s("range");
  make(200, 0, 100, 0, 10);
  SCSetRange(&sb, 0, 50, 20, 5);
  // SCSetRange calls the hook once with delta 0; setting the value it already has returns 0 and
  // calls nothing.
  EXPECT_EQ(deltas, std::vector<int>{0});
  EXPECT_EQ(SCSetVal(&sb, 20), 0);
  EXPECT_EQ(deltas.size(), 1u);
}

TEST_P(Scroll, Arrows)
{
  make(200, 0, 100, 0, 10);
  {
    Step s("quick click");
    // y 190 of the 200-pixel bar is the down arrow: a quick click steps 0 to 1.
    EXPECT_EQ(trackAt(190, nullptr), 1);
  }
  {
    Step s("arrow held 0.7 s");
    // Held 0.7 s, the arrow repeats, taking the value from 1 past 2.
    EXPECT_GT(trackAt(190, [] { sleepMs(700); }), 2);
  }
  {
    Step s("arrow held at the end");
    SCSetVal(&sb, 100);
    deltas.clear();
    unsigned long lit = 0;
    // At the maximum the held arrow gives no hook call, yet is still drawn pressed.
    EXPECT_EQ(trackAt(190, [&] { sleepMs(400); lit = in->pixel(sb.win, 0, 190); }), 100);
    EXPECT_TRUE(deltas.empty());
    if (ctrlColor) {
      EXPECT_EQ(lit, locol);  // sunken: still lit
      EXPECT_EQ(in->pixel(sb.win, 0, 190), hicol);  // unlit after release
    }
  }
  {
    Step s("up arrow");
    // y 5 is the up arrow: 100 steps to 99.
    EXPECT_EQ(trackAt(5, nullptr), 99);
  }
}

TEST_P(Scroll, EmptyRangeIgnoresPresses)
{
  Step s("empty range");
  make(200, 0, 100, 40, 10);
  SCSetRange(&sb, 5, 2, 3, 1);  // max below min: [5, 5]
  EXPECT_EQ(sb.active, 0);
  EXPECT_EQ(sb.val, 5);
  deltas.clear();
  // Presses on the arrow and in the trough both leave the value at 5.
  EXPECT_EQ(trackAt(190, [] { sleepMs(300); }), 5);
  EXPECT_EQ(trackAt(100, nullptr), 5);
  EXPECT_TRUE(deltas.empty());
  // No thumb: the trough shows only the window's background.
  Shot sh(sb.win, 19, 200);
  EXPECT_EQ(sh.at(9, 60), bgcolor);
}

TEST_P(Scroll, PageRegionsDoNotRepeat)
{
  Step s("page held 1 s");
  make(200, 0, 100, 0, 10);
  // Below the thumb is page down: held a full second it still moves one page of 10, from 0 to 10.
  EXPECT_EQ(trackAt(150, [] { sleepMs(1000); }), 10);
  // At value 10 the thumb starts at 20 + 141*10/100 = 34, so y 22 is above it: one page up, 10 to
  // 0.
  EXPECT_EQ(trackAt(22, nullptr), 0);  // above the thumb: page up
}

TEST_P(Scroll, ThumbDragPinsAtTheEnds)
{
  Step s("thumb drag");
  make(200, 0, 100, 50, 10);
  // At value 50 the thumb starts at 20 + 141*50/100 = 90; pressing at tpos+9 grabs the thumb.
  int t = sb.tpos;
  EXPECT_EQ(trackAt(t + 9, [] { in->move(0, 0); sleepMs(20); }), 0);
  EXPECT_EQ(sb.tpos, sb.tmin);
  // y 600 is far below the 200-pixel bar, so the thumb pins at tmax and the value at 100.
  EXPECT_EQ(trackAt(sb.tpos + 9, [&] { in->moveTo(sb.win, 9, 600); sleepMs(20); }), 100);
  EXPECT_EQ(sb.tpos, sb.tmax);
  // A drag by a few pixels rounds to the nearest value.
  SCSetVal(&sb, 0);
  // Ten pixels of the 141-pixel travel, rounded: (1000 + 70) / 141 = 7.
  EXPECT_EQ(trackAt(sb.tpos + 9, [&] { in->moveTo(sb.win, 9, sb.tmin + 9 + 10); sleepMs(20); }),
            (10 * 100 + 141 / 2) / 141);
}

TEST_P(Scroll, ShortBarKeepsItsValueWhenDragged)
{
  Step s("59-pixel bar");
  // A bar of 59 pixels is too short for the thumb to move: the drag leaves 0.
  make(59, 0, 100, 0, 10);
  EXPECT_EQ(sb.tpos, sb.tmin);
  EXPECT_EQ(trackAt(25, [&] { in->moveTo(sb.win, 9, 50); sleepMs(20); }), 0);
  EXPECT_EQ(trackAt(55, nullptr), 1);  // the arrows still step
  EXPECT_EQ(sb.tpos, sb.tmin);
}

TEST_P(Scroll, HugeRange)
{
  Step s("range of 10^8");
  make(200, 0, 100000000, 0, 1000);
  SCSetVal(&sb, 50000000);
  // 141 * 50000000 / 100000000 is 70.5, kept as 70.
  EXPECT_EQ(sb.tpos, 20 + 70);
  // Computed in 64 bits, as 80 * 10^8 does not fit in an int.
  int64_t want = ((int64_t)(90 + 10 - 20) * 100000000 + 141 / 2) / 141;
  EXPECT_EQ(trackAt(sb.tpos + 9, [&] { in->moveTo(sb.win, 9, 90 + 9 + 10); sleepMs(20); }), (int)want);
}

TEST_P(Scroll, ValueChangeRedrawsOnlyTheThumb)
{
  Step s("thumb only");
  make(200, 0, 100, 10, 10);
  XSync(theDisp, False);
  int t0 = sb.tpos;
  Shot before(sb.win, 19, 200);
  SCSetVal(&sb, 80);
  Shot after(sb.win, 19, 200);
  // Only the thumb's old and new 19x19 squares may change; all other pixels must stay the same.
  EXPECT_EQ(diffOutside(before, after, {{0, t0, 19, 19}, {0, sb.tpos, 19, 19}}), 0);
  EXPECT_GT(diffInside(before, after, {0, sb.tpos, 19, 19}), 0);
}

// ---------------------------------------------------------------- dials

class Dials : public Looks {
 protected:
  DIAL d;
  void make(int min, int max, int val, const char *units = nullptr)
  {
    // A 100x140 dial at (20,150) with a page step of 5, as the -page press from 50 to 45 shows.
    DCreate(&d, win, 20, 150, 100, 140, min, max, val, 5, fgcolor, bgcolor, hicol, locol, "Dial", units);
    XMapWindow(theDisp, d.win);
    XSync(theDisp, False);
    DRedraw(&d);
  }
  void TearDown() override
  {
    XDestroyWindow(theDisp, d.win);
    Looks::TearDown();
  }
  int trackAt(int x, int y, std::function<void()> during, int *changed = nullptr)
  {
    // DTrack receives the same point that was pressed.
    int r = hold(d.win, x, y, during, [&] { return DTrack(&d, x, y); });
    if (changed) *changed = r;
    return d.val;
  }
};

TEST_P(Dials, Geometry)
{
  Step s("dial geometry");
  make(-10, 10, 0);
  // rad is (140-48)/2 = 46, cx is half the width, 50, and cy is 46+20 = 66.
  EXPECT_EQ(d.rad, (140 - 48) / 2);  // w is not below h - 40
  EXPECT_EQ(d.cx, 50);
  EXPECT_EQ(d.cy, d.rad + 20);
  EXPECT_EQ(d.bx[0], 82);
  EXPECT_EQ(d.by[3], 126);
  // The pointer of 0 in -10..10 points straight up: its tip is drawn.
  EXPECT_EQ(px(d.win, 50, d.cy - (int)(0.8 * d.rad)), fgcolor);
}

TEST_P(Dials, EmptyRangeDrawsAtTheMinPosition)
{
  Step s("empty dial");
  make(5, 5, 5);
  EXPECT_EQ(d.active, 0);
  // The minimum's angle: cos and sin of 240 degrees are -0.5 and about -0.866, so with rad 46, tx
  // = 50-18 = 32 and ty = 66+31 = 97.
  double a = 240 * 0.0174532925;
  int tx = d.cx + (int)(0.8 * d.rad * std::cos(a)), ty = d.cy - (int)(0.8 * d.rad * std::sin(a));
  XClearWindow(theDisp, d.win);
  // Set active for the redraw so the pointer is not drawn dimmed, then cleared again before the
  // press.
  d.active = 1;  // undimmed, to read the pointer
  DRedraw(&d);
  EXPECT_EQ(px(d.win, tx, ty), fgcolor);
  d.active = 0;
  int changed = 1;
  // A press on the inactive dial's button keeps 5 and reports no change.
  EXPECT_EQ(trackAt(d.bx[0] + 5, d.by[0] + 5, nullptr, &changed), 5);
  EXPECT_EQ(changed, 0);
}

TEST_P(Dials, FaceAndCentre)
{
  Step s("dial face");
  make(-10, 10, 3);
  int changed = 1;
  EXPECT_EQ(trackAt(d.cx + 1, d.cy - 2, nullptr, &changed), 3);  // near the centre: kept
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(trackAt(d.cx, d.cy - d.rad / 2, nullptr, &changed), 0);  // straight up: the middle
  EXPECT_EQ(changed, 1);
  // 180 degrees is 60 degrees on from the minimum's 240 over a 300-degree sweep: -10 +
  // int(20*60/300) = -6.
  EXPECT_EQ(trackAt(d.cx - d.rad / 2, d.cy, nullptr), -10 + (int)(20 * 60 / 300.0));  // 180 degrees
}

TEST_P(Dials, ButtonsRepeatAndStopAtTheEnds)
{
  Step s("dial buttons");
  make(0, 100, 50);
  // bx[0] is +1, bx[2] +page and bx[3] -page; +page from 98 clamps at 100, +1 at 100 reports no
  // change, and -page from 2 stops at 0.
  EXPECT_EQ(trackAt(d.bx[0] + 5, d.by[0] + 5, nullptr), 51);       // one step
  EXPECT_GT(trackAt(d.bx[0] + 5, d.by[0] + 5, [] { sleepMs(700); }), 52);  // repeats
  DSetVal(&d, 50);
  EXPECT_EQ(trackAt(d.bx[3] + 5, d.by[3] + 5, nullptr), 45);  // -page
  DSetVal(&d, 98);
  EXPECT_EQ(trackAt(d.bx[2] + 5, d.by[2] + 5, nullptr), 100);  // +page clamped
  int changed = 1;
  EXPECT_EQ(trackAt(d.bx[0] + 5, d.by[0] + 5, nullptr, &changed), 100);
  EXPECT_EQ(changed, 0);
  DSetVal(&d, 2);
  EXPECT_EQ(trackAt(d.bx[3] + 5, d.by[3] + 5, nullptr), 0);
}

TEST_P(Dials, ValueTextAsDrawn)
{
  Step s("dial value text");
  struct C {
    int val;
    const char *units, *text;
  } cases[] = {{5, nullptr, " +5"}, {-5, nullptr, " -5"}, {0, nullptr, " +0"}, {5, "%", " +5%"}};
  for (const C &c : cases) {
    make(-10, 10, c.val, c.units);
    int n = (int)std::strlen(c.text), tw = XTextWidth(monofinfo, c.text, n);
    int A = monofinfo->ascent, D = monofinfo->descent;
    // The text is centred on x 50 and vertically centred on y 126, 14 above the dial's bottom.
    int x = 50 - tw / 2, base = 140 - 14 + A - (A + D) / 2;
    // A reference pixmap at the display's depth, holding the same string drawn in monofont; theGC
    // gets mfont back afterwards.
    Pixmap pm = XCreatePixmap(theDisp, d.win, 100, 140, (unsigned)dispDEEP);
    XSetForeground(theDisp, theGC, bgcolor);
    XFillRectangle(theDisp, pm, theGC, 0, 0, 100, 140);
    XSetForeground(theDisp, theGC, fgcolor);
    XSetBackground(theDisp, theGC, bgcolor);
    XSetFont(theDisp, theGC, monofont);
    XDrawImageString(theDisp, pm, theGC, x, base, c.text, n);
    XSetFont(theDisp, theGC, mfont);
    Shot got(d.win, 100, 140), want(pm, 100, 140);
    // Only the text's own box is compared.
    EXPECT_EQ(diffInside(got, want, {x, base - A, tw, A + D}), 0) << c.text;
    XFreePixmap(theDisp, pm);
    // Each case's dial window is destroyed before make() builds the next.
    XDestroyWindow(theDisp, d.win);
  }
  // TearDown destroys d.win, so one must still exist.
  make(-10, 10, 0);  // for TearDown
}

TEST_P(Dials, ValueChangeRedrawsOnlyPointerAndText)
{
  Step s("dial redraw");
  make(-10, 10, -7, "%");
  Shot before(d.win, 100, 140);
  DSetVal(&d, 6);
  Shot after(d.win, 100, 140);
  // The pointer's length plus 2 pixels: the square around the centre holds every pointer position.
  int r = (int)(0.8 * d.rad) + 2;
  int th = monofinfo->ascent + monofinfo->descent;
  Rect pointer{d.cx - r, d.cy - r, 2 * r + 1, 2 * r + 1};
  Rect text{0, 140 - 14 - th / 2 - 2, 100, th + 4};
  EXPECT_EQ(diffOutside(before, after, {pointer, text}), 0);
  // The text changes from "-7%" to "+6%", so its band must differ.
  EXPECT_GT(diffInside(before, after, text), 0);
}

// 1 runs each test in the colour look, then 0 in the other.
INSTANTIATE_TEST_SUITE_P(ColourAndMono, Looks, ::testing::Values(1, 0));
INSTANTIATE_TEST_SUITE_P(ColourAndMono, Scroll, ::testing::Values(1, 0));
INSTANTIATE_TEST_SUITE_P(ColourAndMono, Dials, ::testing::Values(1, 0));

}  // namespace
