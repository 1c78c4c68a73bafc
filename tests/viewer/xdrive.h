// Driving the widget toolkit under Xvfb as a user would: a second X
// connection injects pointer and key input with XTest (from a helper thread
// while the widget tracks in the test's thread), reads windows back, finds
// the dialog window and counts bells through XKB. A watchdog ends a test
// that hangs, naming the step it was in.
#pragma once

#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/mainunit.h"
#include "ui/misc.h"
#include "testutil.h"

namespace xdrive {

// ---- watchdog: a step that takes longer than its limit ends the process
inline const char *volatile currentStep = "start";
inline void onAlarm(int)
{
  const char *s = currentStep;
  (void)!write(2, "watchdog: stuck at step: ", 25);
  (void)!write(2, s, std::strlen(s));
  (void)!write(2, "\n", 1);
  _exit(3);
}
struct Step {
  explicit Step(const char *name, unsigned seconds = 10)
  {
    currentStep = name;
    signal(SIGALRM, onAlarm);
    alarm(seconds);
  }
  ~Step() { alarm(0); }
};

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Hands the viewer's queued events to handle until its connection is
// quiet: a round trip with the server brings nothing new. By then every
// event the requests sent so far caused, and whatever their handling asked
// for, has been dealt with; no time is guessed.
template <class Handle>
void settle(Handle handle)
{
  for (;;) {
    XSync(theDisp, False);
    if (!XPending(theDisp)) return;
    while (XPending(theDisp)) {
      XEvent ev;
      XNextEvent(theDisp, &ev);
      handle(ev);
    }
  }
}

// X errors are failures of the test, not the end of the process.
using qztest::countXErrors;
using qztest::xErrors;

// ---- the input connection
struct Input {
  Display *d = nullptr;
  int xkbEvent = 0;
  long bells = 0;

  Input()
  {
    d = XOpenDisplay(nullptr);
    if (!d) return;
    XSetErrorHandler(countXErrors);
    int op, err, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(d, &op, &xkbEvent, &err, &major, &minor))
      XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(d, False);
  }
  ~Input()
  {
    if (d) XCloseDisplay(d);
  }
  void move(int rx, int ry)
  {
    XTestFakeMotionEvent(d, -1, rx, ry, 0);
    XSync(d, False);
  }
  void button(bool down, unsigned b = 1)
  {
    XTestFakeButtonEvent(d, b, down, 0);
    XSync(d, False);
  }
  void key(KeySym ks, bool ctrl = false)
  {
    KeyCode c = XKeysymToKeycode(d, ks), cc = XKeysymToKeycode(d, XK_Control_L);
    if (ctrl) XTestFakeKeyEvent(d, cc, True, 0);
    XTestFakeKeyEvent(d, c, True, 0);
    XTestFakeKeyEvent(d, c, False, 0);
    if (ctrl) XTestFakeKeyEvent(d, cc, False, 0);
    XSync(d, False);
  }
  void type(const char *s)
  {
    for (; *s; s++) key((KeySym)(unsigned char)*s);
  }
  // Bells rung since the last call.
  long takeBells()
  {
    XSync(d, False);
    XEvent ev;
    while (XCheckTypeMask(ev)) {
    }
    long n = bells;
    bells = 0;
    return n;
  }
  // Bells rung since the last call, once at least `expected` have come
  // (bounded wait; a short grace period then catches any extra one).
  long waitBells(long expected)
  {
    for (int t = 0; t < 3000 && bells < expected; t += 10) {
      takeMore();
      if (bells < expected) sleepMs(10);
    }
    sleepMs(100);
    return takeBells();
  }
  void takeMore()
  {
    XSync(d, False);
    XEvent ev;
    while (XCheckTypeMask(ev)) {
    }
  }
  bool XCheckTypeMask(XEvent &ev)
  {
    if (!XPending(d)) return false;
    XNextEvent(d, &ev);
    if (ev.type == xkbEvent && reinterpret_cast<XkbEvent &>(ev).any.xkb_type == XkbBellNotify) bells++;
    return true;
  }
  // Root position of a window's point.
  void rootPos(Window w, int x, int y, int *rx, int *ry)
  {
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, rx, ry, &child);
  }
  void moveTo(Window w, int x, int y)
  {
    int rx, ry;
    rootPos(w, x, y, &rx, &ry);
    move(rx, ry);
  }
  bool viewable(Window w)
  {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  }
  // Waits (bounded) until w is viewable.
  bool waitViewable(Window w, int ms = 5000)
  {
    for (int t = 0; t < ms; t += 5, sleepMs(5))
      if (viewable(w)) return true;
    return false;
  }
  // Maps w (a window of the viewer's connection) and waits until it shows.
  bool mapAndWait(Window w)
  {
    XMapWindow(theDisp, w);
    XSync(theDisp, False);
    return waitViewable(w);
  }
  // The top-level window of that class that is viewable, or None.
  Window findClass(const char *cls)
  {
    Window root = DefaultRootWindow(d), r, p, *kids = nullptr;
    unsigned n = 0;
    Window found = None;
    if (!XQueryTree(d, root, &r, &p, &kids, &n)) return None;
    for (unsigned i = 0; i < n && !found; i++) {
      XClassHint ch{};
      if (XGetClassHint(d, kids[i], &ch)) {
        if (ch.res_class && std::strcmp(ch.res_class, cls) == 0 && viewable(kids[i])) found = kids[i];
        XFree(ch.res_name);
        XFree(ch.res_class);
      }
    }
    if (kids) XFree(kids);
    return found;
  }
  Window waitClass(const char *cls, int ms = 5000)
  {
    for (int t = 0; t < ms; t += 5, sleepMs(5))
      if (Window w = findClass(cls)) return w;
    return None;
  }
  // The viewable top-level window of that class once it shows `title`
  // (bounded), or None. The window is looked at again after its name is
  // read: dialogs share one window whose next title is stored while it is
  // still going away, and a name read then must not count until the window
  // shows again.
  Window waitTitled(const char *cls, const char *title, int ms = 5000)
  {
    for (int t = 0; t < ms; t += 5, sleepMs(5)) {
      Window w = findClass(cls);
      char *name = nullptr;
      if (w && XFetchName(d, w, &name) && name) {
        bool same = std::strcmp(name, title) == 0;
        XFree(name);
        if (same && viewable(w)) return w;
      }
    }
    return None;
  }
  bool waitUnmapped(Window w, int ms = 5000)
  {
    for (int t = 0; t < ms; t += 5, sleepMs(5))
      if (!viewable(w)) return true;
    return false;
  }
  // The window manager's close request, as a WM would send it.
  void sendDelete(Window w)
  {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
  }
  unsigned long pixel(Window w, int x, int y)
  {
    XImage *im = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!im) return ~0UL;
    unsigned long p = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    return p;
  }
};

// Runs script in a helper thread while body runs here; joins it.
template <class Body>
auto whileDriving(std::function<void()> script, Body body)
{
  std::thread t(std::move(script));
  auto r = body();
  t.join();
  return r;
}

// ---- reading windows back (on the test's own connection)
struct Shot {
  XImage *im = nullptr;
  int w = 0, h = 0;
  Shot(Drawable d, int width, int height) : w(width), h(height)
  {
    XSync(theDisp, False);
    im = XGetImage(theDisp, d, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  }
  ~Shot()
  {
    if (im) XDestroyImage(im);
  }
  Shot(const Shot &) = delete;
  Shot &operator=(const Shot &) = delete;
  unsigned long at(int x, int y) const { return XGetPixel(im, x, y); }
};

// Points that differ between two shots, outside the rectangles in keep.
struct Rect {
  int x, y, w, h;
  bool has(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
inline int diffOutside(const Shot &a, const Shot &b, std::initializer_list<Rect> keep)
{
  int n = 0;
  for (int y = 0; y < a.h; y++)
    for (int x = 0; x < a.w; x++) {
      bool inside = false;
      for (const Rect &r : keep) inside = inside || r.has(x, y);
      if (!inside && a.at(x, y) != b.at(x, y)) n++;
    }
  return n;
}
inline int diffInside(const Shot &a, const Shot &b, Rect r)
{
  int n = 0;
  for (int y = r.y; y < r.y + r.h; y++)
    for (int x = r.x; x < r.x + r.w; x++)
      if (a.at(x, y) != b.at(x, y)) n++;
  return n;
}

// Every in-process X test starts from the display as qz sets it up and a
// second connection for input; a missing server fails the set-up.
inline void OpenDisplayAndInput(Input *&in)
{
  ASSERT_EQ(InitDisplay(nullptr), 1) << "no X server; run under with-xvfb.sh";
  in = new Input;
  ASSERT_TRUE(in->d);
}
inline void CloseDisplayAndInput(Input *&in)
{
  delete in;
  in = nullptr;
  CloseDisplay();
}

}  // namespace xdrive
