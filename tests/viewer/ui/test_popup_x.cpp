// The pop-up dialogs on a real X server: each kind's title, size, class and
// placement; dismissal by keys and by the close box; text fields under real
// key presses (bells counted through XKB); the grab and pad dialogs with
// widgets tracked inside them; nested loops (a signal handler closing the
// dialog, an alert replaced by a notice); the bell for other windows.
#include "xdrive.h"

#include <pthread.h>

#include <cstdlib>

#include "ui/butt.h"
#include "ui/popup.h"

using namespace xdrive;

namespace {

Window other;
Input *in;
pthread_t mainThread;
constexpr int NRES = 2;  // Defaults entries set with xrdb
const std::string longValue(400, 'x');

class X : public ::testing::Environment {
 public:
  void SetUp() override
  {
    mainThread = pthread_self();
    // Connected first: the server resets when its last client leaves.
    ASSERT_EQ(InitDisplay(nullptr), 1) << "no X server; run under with-xvfb.sh";
    // Resources for the pad dialog's Defaults menu, as a user sets them.
    std::string path = "/tmp/qzres" + std::to_string(getpid());
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fprintf(f, "qz.pad.color.val0: %s\nqz.pad.color.val1: orange\n"
                    "qz.pad.color.name1: A name that is much too long\n", longValue.c_str());
    std::fclose(f);
    ASSERT_EQ(std::system(("xrdb -nocpp -load " + path).c_str()), 0);
    std::remove(path.c_str());
    other = CreateWindow("other", "QZtest", "+0+0", 200, 100, fgcolor, bgcolor, 0);
    XSelectInput(theDisp, other, ExposureMask | ButtonPressMask | KeyPressMask);
    XMapWindow(theDisp, other);
    XEvent ev;
    XWindowEvent(theDisp, other, ExposureMask, &ev);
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

// What the helper thread saw of the dialog.
struct Seen {
  Window w = None;
  std::string title;
  int x = 0, y = 0, wide = 0, high = 0, px = -1, py = -1;
  long bells = 0;
  bool stillUp = false;
};

// Waits for the dialog and records its title, geometry and where the
// pointer lies in it.
Window look(Seen &s)
{
  s.w = in->waitClass("QZconfirm");
  if (!s.w) return None;
  char *name = nullptr;
  if (XFetchName(in->d, s.w, &name) && name) {
    s.title = name;
    XFree(name);
  }
  Window r, c;
  unsigned w, h, bw, dp;
  XGetGeometry(in->d, s.w, &r, &s.x, &s.y, &w, &h, &bw, &dp);
  s.wide = (int)w;
  s.high = (int)h;
  int rx, ry;
  unsigned mask;
  XQueryPointer(in->d, s.w, &r, &c, &rx, &ry, &s.px, &s.py, &mask);
  return s.w;
}

// Runs a dialog here while script drives it from the helper thread.
template <class Dialog>
int run(std::function<void()> script, Dialog dialog)
{
  XSync(theDisp, False);
  in->takeBells();
  int r = whileDriving(std::move(script), dialog);
  XSync(theDisp, False);
  return r;
}

void click(Window w, int x, int y)
{
  in->moveTo(w, x, y);
  in->button(true);
  sleepMs(30);
  in->button(false);
  sleepMs(150);  // the widget's own press delay and redraw
}

const char *okCancel[] = {"\nOk", "\033Cancel"};

TEST(Dialogs, KindsTitlesSizesAndPlacement)
{
  struct Kind {
    const char *title;
    int w, h, nbut;
    std::function<int()> open;
  };
  char buf[64] = "";
  int hide = 0, delay = 5, mode = 0, wide = 100, high = 100, opaque = 100, omode = 0;
  char *text = nullptr;
  const char *three[] = {"\nYes", "nNo", "\033Cancel"};
  std::vector<Kind> kinds = {
      {"qz confirm", 400, 170, 3, [&] { return PopUp("Really?", three, 3); }},
      {"qz prompt", 400, 170, 2, [&] { return GetStrPopUp("Name:", okCancel, 2, buf, 64, nullptr, 0); }},
      {"qz grab", 400, 170, 3, [&] { return GrabPopUp(&hide, &delay); }},
      {"qz pad", 480, 215, 2, [&] { return PadPopUp(&mode, &text, &wide, &high, &opaque, &omode); }},
  };
  for (Kind &k : kinds) {
    Step st(k.title);
    in->move(400, 300);
    Seen s;
    int r = run(
        [&] {
          look(s);
          in->key(XK_Escape);
        },
        k.open);
    EXPECT_EQ(r, k.nbut - 1) << k.title;
    EXPECT_EQ(s.title, k.title);
    EXPECT_EQ(s.wide, k.w) << k.title;
    EXPECT_EQ(s.high, k.h) << k.title;
    // Point (40, 12) of the first button lies under the pointer.
    EXPECT_EQ(s.px, k.w - k.nbut * 90 + 40) << k.title;
    EXPECT_EQ(s.py, k.h - 34 + 12) << k.title;
    EXPECT_TRUE(in->waitUnmapped(s.w));
  }
}

TEST(Dialogs, KeptOnTheScreen)
{
  Step st("corners");
  int sw = DisplayWidth(theDisp, theScreen), sh = DisplayHeight(theDisp, theScreen);
  for (auto [px, py] : {std::pair{2, 2}, std::pair{sw - 2, sh - 2}}) {
    in->move(px, py);
    Seen s;
    run([&] { look(s); in->key(XK_Return); }, [] { return ErrPopUp("Corner", "\nOk"); });
    EXPECT_GE(s.x, 0);
    EXPECT_GE(s.y, 0);
    EXPECT_LE(s.x + s.wide + 2 * bwidth, sw);
    EXPECT_LE(s.y + s.high + 2 * bwidth, sh);
  }
}

TEST(Dialogs, NoticeIsDismissedByReturnEscapeAndClosing)
{
  in->move(400, 300);
  for (int how = 0; how < 3; how++) {
    Step st(how == 0 ? "notice: Return" : how == 1 ? "notice: Escape" : "notice: close box");
    Seen s;
    int r = run(
        [&] {
          if (!look(s)) return;
          if (how == 0) in->key(XK_Return);
          if (how == 1) in->key(XK_Escape);
          if (how == 2) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = s.w;
            ev.xclient.message_type = XInternAtom(in->d, "WM_PROTOCOLS", False);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = (long)XInternAtom(in->d, "WM_DELETE_WINDOW", False);
            XSendEvent(in->d, s.w, False, NoEventMask, &ev);
            XSync(in->d, False);
          }
        },
        [] { return ErrPopUp("Can't do that.", "\nBummer"); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s.title, "qz confirm");
    EXPECT_TRUE(in->waitUnmapped(s.w));
  }
}

TEST(Dialogs, EmptyPromptIgnoresReturn)
{
  Step st("empty prompt");
  in->move(400, 300);
  char buf[32] = "";
  Seen s;
  int r = run(
      [&] {
        if (!look(s)) return;
        in->key(XK_Return);
        sleepMs(100);
        s.bells = in->waitBells(1);
        s.stillUp = in->viewable(s.w);
        in->type("a");
        in->key(XK_Return);
      },
      [&] { return GetStrPopUp("Enter something:", okCancel, 2, buf, sizeof buf, nullptr, 0); });
  EXPECT_EQ(s.bells, 1);
  EXPECT_TRUE(s.stillUp);
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(buf, "a");
}

TEST(Dialogs, LineEditingUnderRealKeys)
{
  Step st("line editing keys");
  in->move(400, 300);
  char buf[32] = "hello";
  Seen s;
  int r = run(
      [&] {
        if (!look(s)) return;
        for (int i = 0; i < 6; i++) in->key(XK_Left);  // the sixth rings
        in->key(XK_d, true);                           // Ctrl-D: "ello"
        in->key(XK_e, true);                           // Ctrl-E
        in->key(XK_k, true);                           // nothing to erase: rings
        in->type("s");
        in->key(XK_b, true);
        in->key(XK_BackSpace);                         // "ells"
        in->key(XK_a, true);
        in->key(XK_Right);
        in->key(XK_Delete);                            // "lls"
        sleepMs(50);
        s.bells = in->waitBells(2);
        in->key(XK_Return);
      },
      [&] { return GetStrPopUp("Edit:", okCancel, 2, buf, sizeof buf, nullptr, 0); });
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(buf, "lls");
  EXPECT_EQ(s.bells, 2);
}

TEST(Dialogs, OverlongTextStaysInsideItsField)
{
  Step st("long field");
  in->move(400, 300);
  std::string initial(299, 'x');
  std::vector<char> buf(initial.begin(), initial.end());
  buf.push_back('\0');
  int fh = mfinfo->ascent + mfinfo->descent + 8, fy = (116 - fh) / 2 + 10;
  int diff = -1;
  Seen s;
  run(
      [&] {
        if (!look(s)) return;
        for (int t = 0; t < 3000 && in->pixel(s.w, 70, fy) != fgcolor; t += 10) sleepMs(10);  // drawn
        sleepMs(50);
        XImage *a = XGetImage(in->d, s.w, 0, 0, 400, 170, AllPlanes, ZPixmap);
        in->type("y");  // full: rings
        for (int i = 0; i < 100; i++) in->key(XK_Left);
        in->key(XK_BackSpace);
        in->type("zz");
        s.bells = in->waitBells(2);  // every key handled
        XImage *b = XGetImage(in->d, s.w, 0, 0, 400, 170, AllPlanes, ZPixmap);
        diff = 0;
        for (int y = 0; y < 170; y++)
          for (int x = 0; x < 400; x++) {
            bool field = x >= 70 && x <= 390 && y >= fy && y <= fy + fh;
            if (!field && XGetPixel(a, x, y) != XGetPixel(b, x, y)) diff++;
          }
        XDestroyImage(a);
        XDestroyImage(b);
        in->key(XK_Escape);
      },
      [&] { return GetStrPopUp("Long:", okCancel, 2, buf.data(), 256, nullptr, 0); });
  EXPECT_EQ(std::strlen(buf.data()), 255u);
  EXPECT_EQ(diff, 0);
  EXPECT_EQ(s.bells, 2);  // the full field refused 'y' and the second 'z'
}

TEST(Dialogs, GrabTakesTwoDigitsAndItsCheckButton)
{
  Step st("grab");
  in->move(400, 300);
  int hide = 0, delay = 0;
  int fh = mfinfo->ascent + mfinfo->descent + 8, fx = StringWidth("Delay:") + 15, fy = 131 - fh;
  Seen s;
  int r = run(
      [&] {
        if (!look(s)) return;
        in->key(XK_a);  // AutoGrab is inactive while the delay is 0: rings
        in->key(XK_BackSpace);
        in->type("x123");  // x is no digit, 3 is one too many
        click(s.w, fx + 32 + 20 + 8, fy + (fh - 16) / 2 + 8);  // Hide QZ windows
        sleepMs(50);
        s.bells = in->waitBells(3);
        s.stillUp = in->viewable(s.w);
        in->key(XK_a);
      },
      [&] { return GrabPopUp(&hide, &delay); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(delay, 12);
  EXPECT_EQ(hide, 1);
  EXPECT_EQ(s.bells, 3);
  EXPECT_TRUE(s.stillUp);
}

// The pad dialog's Defaults menu: a titled menu at (160, 10), 90 wide.
// The top-level window under the point (x, y) of window w.
Window topAt(Window w, int x, int y)
{
  int rx, ry, cx, cy;
  in->rootPos(w, x, y, &rx, &ry);
  Window root = DefaultRootWindow(in->d), child = None;
  XTranslateCoordinates(in->d, root, root, rx, ry, &cx, &cy, &child);
  return child;
}

// Waits (bounded) until a menu covers the point (x, y) of the dialog pw, or
// until none does any more: the menu is a window of its own over the dialog.
bool waitMenu(Window pw, int x, int y, bool shown)
{
  for (int t = 0; t < 5000; t += 5, sleepMs(5))
    if ((topAt(pw, x, y) != pw) == shown) return true;
  return false;
}

// Picks row of the Defaults menu: pressed on its button, released on the
// row once the menu is up; returns once the menu has blinked and gone, so
// the next key reaches the dialog and not the menu.
void pickDefault(Window pw, int row)
{
  int A = mfinfo->ascent, D = mfinfo->descent, T = A + D + 6, I = A + D + 3;
  // The pop-up opens at the button's corner less one, plus its border.
  int x = 180, y = 9 + 2 + T + 2 + row * I + I / 2;
  in->moveTo(pw, 205, 20);
  in->button(true);
  EXPECT_TRUE(waitMenu(pw, x, y, true)) << "the Defaults menu did not open";
  in->moveTo(pw, x, y);
  in->button(false);
  EXPECT_TRUE(waitMenu(pw, x, y, false)) << "the Defaults menu did not close";
}

// Pixels of the rows of the open Defaults menu that differ from the
// expected names drawn by the test in the same font.
int defaultNamesDiff(Window pw, const std::vector<std::string> &names)
{
  int A = mfinfo->ascent, D = mfinfo->descent, T = A + D + 6, I = A + D + 3;
  int L = 1;
  for (const std::string &n : names) L = std::max(L, StringWidth(n.c_str()));
  int M = std::max(L + 8, 91), ox = 160 - 1 - (M - 90) / 2 + 2, oy = 9 + 2;
  int w = L, h = (int)names.size() * I;
  XImage *got = XGetImage(in->d, pw, ox + 4, oy + T + 3, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  Pixmap pm = XCreatePixmap(in->d, pw, (unsigned)w, (unsigned)h, (unsigned)dispDEEP);
  GC gc = XCreateGC(in->d, pm, 0, nullptr);
  XFontStruct *font = XLoadQueryFont(in->d, "fixed");
  XSetFont(in->d, gc, font->fid);
  XSetForeground(in->d, gc, bgcolor);
  XFillRectangle(in->d, pm, gc, 0, 0, (unsigned)w, (unsigned)h);
  XSetForeground(in->d, gc, fgcolor);
  for (size_t r = 0; r < names.size(); r++)
    XDrawString(in->d, pm, gc, 0, A + (int)r * I, names[r].c_str(), (int)names[r].size());
  XImage *want = XGetImage(in->d, pm, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  int diff = got && want ? 0 : -1;
  if (got) XDestroyImage(got);
  if (want) XDestroyImage(want);
  XFreeFont(in->d, font);
  XFreeGC(in->d, gc);
  XFreePixmap(in->d, pm);
  return diff;
}

TEST(Dialogs, PadDefaultsDialsAndCancel)
{
  in->move(400, 300);
  int mode = 0, wide = 640, high = 480, opaque = 100, omode = 0;
  char *text = nullptr;
  auto pad = [&] { return PadPopUp(&mode, &text, &wide, &high, &opaque, &omode); };
  {
    Step st("pad: Defaults names");
    Seen s;
    int diff = -2;
    run(
        [&] {
          look(s);
          in->moveTo(s.w, 205, 20);
          in->button(true);
          // Within the menu's first row, whatever the font.
          int mx = 180, my = 9 + 2 + mfinfo->ascent + mfinfo->descent + 6 + 4;
          EXPECT_TRUE(waitMenu(s.w, mx, my, true)) << "the Defaults menu did not open";
          // Drawn once the names are there (bounded).
          for (int t = 0; t < 3000; t += 10, sleepMs(10))
            if ((diff = defaultNamesDiff(s.w, {std::string(18, 'x') + "...", "A name that is muc...", "black",
                                               "red", "yellow", "green", "cyan", "blue", "magenta", "white",
                                               "50% gray"})) == 0)
              break;
          in->move(0, 0);
          in->button(false);
          EXPECT_TRUE(waitMenu(s.w, mx, my, false)) << "the Defaults menu did not close";
          in->move(400, 300);
          in->key(XK_Escape);
        },
        pad);
    EXPECT_EQ(diff, 0);
  }
  {
    Step st("pad: resource value cut to the field");
    Seen s;
    int r = run([&] { look(s); pickDefault(s.w, 0); in->key(XK_Return); }, pad);
    EXPECT_EQ(r, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text), longValue.substr(0, 255));
  }
  {
    Step st("pad: named resource, then a built-in");
    Seen s;
    run([&] { look(s); pickDefault(s.w, 1); in->key(XK_Return); }, pad);
    EXPECT_STREQ(text, "orange");
    run([&] { look(s); pickDefault(s.w, NRES + 8); in->key(XK_Return); }, pad);
    EXPECT_STREQ(text, "gray50");
  }
  {
    Step st("pad: dial stepped, then cancelled");
    Seen s;
    int r = run(
        [&] {
          look(s);
          click(s.w, 10 + 1 + 52 + 5, 98 + 1 + 88 + 5);  // the Width dial's +1
          click(s.w, 290 + 23, 110 + 9);                  // the blend button
          s.stillUp = in->viewable(s.w);
          in->key(XK_Escape);
        },
        pad);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(s.stillUp);
    EXPECT_EQ(wide, 640);
    EXPECT_EQ(omode, 0);
    run([&] { look(s); in->key(XK_Return); }, pad);
    EXPECT_EQ(wide, 640);  // the dial was restored by the cancel
    run(
        [&] {
          look(s);
          click(s.w, 10 + 1 + 52 + 5, 98 + 1 + 88 + 5);
          click(s.w, 290 + 23, 110 + 9);
          in->key(XK_Return);
        },
        pad);
    EXPECT_EQ(wide, 641);
    EXPECT_EQ(omode, 1);
  }
}

void closeOnSignal(int) { ClosePopUp(); }

TEST(Dialogs, ClosedFromASignalHandler)
{
  Step st("signal");
  in->move(400, 300);
  signal(SIGUSR1, closeOnSignal);
  const char *three[] = {"\nOne", "tTwo", "hThree"};
  int r = run(
      [&] {
        Seen s;
        if (!look(s)) return;
        pthread_kill(mainThread, SIGUSR1);
        sleepMs(50);
        // The interrupt path then sends an event, which wakes the loop.
        XEvent ev{};
        ev.xexpose.type = Expose;
        ev.xexpose.window = s.w;
        XSendEvent(in->d, s.w, False, NoEventMask, &ev);
        XSync(in->d, False);
      },
      [&] { return PopUp("Waiting", three, 3); });
  EXPECT_EQ(r, 2);
  signal(SIGUSR1, SIG_DFL);
}

TEST(Dialogs, AlertIsClosedBeforeANotice)
{
  Step st("alert then notice");
  in->move(400, 300);
  OpenAlert("Loading...");
  XSync(theDisp, False);
  Seen a;
  look(a);
  EXPECT_EQ(a.title, "qz notice");
  EXPECT_EQ(a.wide, 400);
  Seen s;
  run(
      [&] {
        // The alert is the same window: until the notice has replaced it,
        // the window still shows "qz notice" and a key would go to it.
        in->waitTitled("QZconfirm", "qz confirm");
        look(s);
        in->key(XK_Return);
      },
      [] { return ErrPopUp("Failed.", "\nOk"); });
  EXPECT_EQ(s.title, "qz confirm");
  EXPECT_TRUE(in->waitUnmapped(s.w));
  CloseAlert();  // already closed: nothing happens
  XSync(theDisp, False);
  EXPECT_FALSE(in->viewable(s.w));
}

TEST(Dialogs, OtherWindowsGetTheBell)
{
  Step st("other windows");
  in->move(500, 400);
  Seen s;
  int r = run(
      [&] {
        if (!look(s)) return;
        in->moveTo(other, 50, 50);
        in->key(XK_x);
        click(other, 60, 50);
        sleepMs(50);
        s.bells = in->waitBells(2);
        s.stillUp = in->viewable(s.w);
        in->move(500, 400);
        in->key(XK_Escape);
      },
      [] { return PopUp("Modal", okCancel, 2); });
  EXPECT_EQ(s.bells, 2);
  EXPECT_TRUE(s.stillUp);
  EXPECT_EQ(r, 1);
}

TEST(Dialogs, WarningShowsAnAlertWithoutInfoWindow)
{
  Step st("warning alert", 15);
  SetISTR(1, "%s", "Something odd happened.");
  Seen s;
  std::thread t([&] { look(s); });
  Warning();
  t.join();
  EXPECT_EQ(s.title, "qz notice");
  XSync(theDisp, False);
  EXPECT_FALSE(in->viewable(s.w));
}

}  // namespace
