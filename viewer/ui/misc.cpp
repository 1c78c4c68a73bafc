// Small services shared by every window: window creation with hints, text
// and bevel drawing, cursors and the busy fish, synthetic events, the
// progress gauge and meter, timed waits, quitting and fatal errors, and
// portable helpers. Unit state: the looked-up atoms, the fish cursors with
// the busy flag and the time of the last frame, and the progress meter's
// start time and "shown" flag. Every routine that draws is a no-op without
// a display, so batch use and tests without X can call them freely.
#include "misc.h"

#include "../core/cut-core.h"
#include "../formats/pages.h"
#include "butt.h"


#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <dirent.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>


// Hooks set by the layers above; where one is null, its routine falls back to stderr, a default
// answer or nothing at all.
void (*fatalHook)(const char *text);
void (*exitHook)(int status);
void (*noticeHook)(const char *text, const char *button);
int (*askHook)(const char *text, const char **labels, int n, char *buf, int buflen, const char *accepts,
               int allow);
void (*stateChangedHook)(int what, int a, int b, int c, int d);
void (*quitSaveHook)(int status);
void (*quitFreeHook)();
void (*alertHook)(const char *text);
void (*fileChangedHook)(const char *fullname, bool created);

void Notice(const char *text, const char *button)
{
  // Without the hook the button text is unused and the message goes to stderr.
  if (noticeHook) noticeHook(text, button);
  else std::fprintf(stderr, "%s: %s\n", cmd, text);
}

int AskText(const char *text, const char **labels, int n, char *buf, int buflen, const char *accepts,
              int allow)
{
  // Without the hook the answer is the last label; for example, with two labels it returns 1.
  return askHook ? askHook(text, labels, n, buf, buflen, accepts, allow) : n - 1;
}

void StateChanged(int what, int a, int b, int c, int d)
{
  if (stateChangedHook) stateChangedHook(what, a, b, c, d);
}

namespace {

// Looked up on the first StoreDeleteWindowProp call.
Atom atom_wm_protocols, atom_wm_delete;

// ---- busy fish ----
// Five frames of a fish turning round; '#' is a set pixel. The right-hand
// frames are the mirrors of the left-hand ones.
constexpr std::array<const char *, 16> fishLeft = {
    "................", "................", "................",
    "......####......", "....#######...##", "..##########.###",
    ".#.##########.##", "###############.", ".#############..",
    "..##########.###", "....#######...##", "......####......",
    "................", "................", "................",
    "................"};
constexpr std::array<const char *, 16> fishLeftHalf = {
    "................", "................", "................",
    "......###.......", ".....#####...#..", "....#######.##..",
    "...#.#########..", "...###########..", "....#########...",
    "....#######.##..", ".....#####...#..", "......###.......",
    "................", "................", "................",
    "................"};
constexpr std::array<const char *, 16> fishMiddle = {
    "................", "................", "......####......",
    ".....######.....", "....########....", "....#.####.#....",
    "....########....", "....########....", ".....######.....",
    "......####......", ".......##.......", "......#..#......",
    ".....#....#.....", "................", "................",
    "................"};

// Five cursors: left, left-half, middle, then the mirrors of left-half and left.
constexpr int NFISH = 5;
// An entry is None for a frame that could not be made; fishOK is then false.
std::array<Cursor, NFISH> fishCurs{};
bool fishOK;
// Frame n of the animation shows this fish (swims left, turns, swims back).
constexpr std::array<int, 8> fishFrame = {0, 1, 2, 3, 4, 3, 2, 1};
// Index into fishFrame, cycling 0..7; SetCursors(-1) resets it to 0.
int fishNext;
// True from the first WaitCursor until SetCursors(-1).
bool busy;
// The last frame's time, so frames change at most once a second.
struct timeval lastFish;

// ---- progress meter ----
bool pmRunning, pmShown;
// pmStart is when the current meter started and pmLast when it was last drawn.
struct timeval pmStart, pmLast;

long msSince(const struct timeval &t)
{
  struct timeval now;
  gettimeofday(&now, nullptr);
  // A negative microsecond difference is handled by the sum. For example, from 1.9 s to 3.1 s:
  // 2000 + (100000 - 900000) / 1000 = 1200.
  return (now.tv_sec - t.tv_sec) * 1000L + (now.tv_usec - t.tv_usec) / 1000;
}

using Bits = std::array<std::array<bool, 16>, 16>;

Bits artToBits(const std::array<const char *, 16> &art, bool mirror)
{
  Bits b{};
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) b[y][x] = art[y][mirror ? 15 - x : x] == '#';
  return b;
}

// The mask is the shape grown by one pixel, so the fish keeps an outline
// of the background colour on any window.
Bits growBits(const Bits &s)
{
  Bits m{};
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int yy = y + dy, xx = x + dx;
          // A mask pixel is set when any pixel of its 3×3 neighbourhood in the shape is set;
          // neighbours off the edge are ignored.
          if (yy >= 0 && yy < 16 && xx >= 0 && xx < 16 && s[yy][xx]) m[y][x] = true;
        }
  return m;
}

Pixmap bitsToBitmap(const Bits &b)
{
  // Bitmap data: rows of two bytes, least significant bit first.
  std::array<unsigned char, 32> data{};
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      if (b[y][x]) data[y * 2 + x / 8] |= (unsigned char)(1 << (x % 8));
  return XCreateBitmapFromData(theDisp, rootW, reinterpret_cast<char *>(data.data()), 16, 16);
}

void setBusyIcon(bool on)
{
  // The window whose icon the manager shows: ctrlW when the picture is on the root, otherwise
  // mainW.
  Window w = useroot ? ctrlW : mainW;
  if (!theDisp || !w) return;
  Pixmap ip = on ? riconPix : iconPix, im = on ? riconmask : iconmask;
  // Without an icon pixmap for the requested state, the hints are left as they are.
  if (!ip) return;
  XWMHints hints;
  hints.flags = IconPixmapHint | (im ? IconMaskHint : 0);
  hints.icon_pixmap = ip;
  hints.icon_mask = im;
  XSetWMHints(theDisp, w, &hints);
}

void defineCursor(Window w, Cursor c)
{
  if (w && c) XDefineCursor(theDisp, w, c);
}

// Every window but the picture window gets the same cursor.
void defineOtherCursors(Cursor c)
{
  // Windows that are still 0 are skipped by defineCursor.
  for (Window w : {infoW, ctrlW, dirW, gamW, psW, jpegW}) defineCursor(w, c);
}

}  // namespace

// ---------------------------------------------------------------- windows

Window CreateWindow(const char *name, const char *clname, const char *geom,
                    int defw, int defh, unsigned long fg, unsigned long bg,
                    int usesize)
{
  if (!theDisp) return None;
  int x = 1, y = 1;
  unsigned int w = (unsigned)defw, h = (unsigned)defh;
  int gx = 0, gy = 0;
  unsigned int gw = w, gh = h;
  // Without a geometry string the flags are 0, so the default size and position 1, 1 hold.
  int gflags = geom ? XParseGeometry(geom, &gx, &gy, &gw, &gh) : 0;
  if (usesize) {
    if (gflags & WidthValue) w = gw;
    if (gflags & HeightValue) h = gh;
  }
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  // A negative offset is measured from the right edge. For example, "-10" with width 200 on a
  // 1280-wide display gives 1280 - 200 - 10 = 1070.
  if (gflags & XValue) x = (gflags & XNegative) ? dispWIDE - (int)w - std::abs(gx) : gx;
  if (gflags & YValue) y = (gflags & YNegative) ? dispHIGH - (int)h - std::abs(gy) : gy;

  // With a virtual root, the position is converted to its coordinates.
  if (vrootW && vrootW != rootW) {
    Window child;
    int vx, vy;
    if (XTranslateCoordinates(theDisp, rootW, vrootW, x, y, &vx, &vy, &child)) {
      x = vx;
      y = vy;
    }
  }

  XSizeHints hints{};
  // USPosition when the user gave a position, PPosition otherwise.
  hints.flags = ((gflags & (XValue | YValue)) ? USPosition : PPosition) | PSize;
  hints.x = x;
  hints.y = y;
  hints.width = (int)w;
  hints.height = (int)h;
  if (!usesize) {
    // A window without a user size gets equal minimum and maximum sizes, which makes it fixed.
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = (int)w;
    hints.min_height = hints.max_height = (int)h;
  }

  XSetWindowAttributes attr{};
  unsigned long mask = CWBackPixel | CWBorderPixel | CWColormap;
  attr.background_pixel = bg;
  attr.border_pixel = fg;
  attr.colormap = theCmap;
  if (!usesize) {
    attr.bit_gravity = StaticGravity;
    mask |= CWBitGravity;
  }
  // Created with the program's visual and colour map at its depth, always as a child of rootW.
  Window win = XCreateWindow(theDisp, rootW, x, y, w, h, (unsigned)bwidth, dispDEEP,
                             InputOutput, theVisual, mask, &attr);
  if (!win) return None;

  XSetStandardProperties(theDisp, win, name, name, None, nullptr, 0, &hints);
  XSetWMNormalHints(theDisp, win, &hints);

  XWMHints wmh{};
  wmh.flags = InputHint;
  wmh.input = True;
  if (iconPix) {
    wmh.flags |= IconPixmapHint;
    wmh.icon_pixmap = iconPix;
    if (iconmask) {
      wmh.flags |= IconMaskHint;
      wmh.icon_mask = iconmask;
    }
  }
  XSetWMHints(theDisp, win, &wmh);

  // The class hint and the delete protocol are set only when a class name is given; the resource
  // name is always "qz".
  if (clname && *clname) {
    XClassHint ch;
    ch.res_name = const_cast<char *>("qz");
    ch.res_class = const_cast<char *>(clname);
    XSetClassHint(theDisp, win, &ch);
    StoreDeleteWindowProp(win);
  }
  return win;
}

void StoreDeleteWindowProp(Window win)
{
  if (!theDisp) return;
  if (!atom_wm_protocols) {
    atom_wm_protocols = XInternAtom(theDisp, "WM_PROTOCOLS", False);
    atom_wm_delete = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
  }
  // Replaces WM_PROTOCOLS with just WM_DELETE_WINDOW.
  XChangeProperty(theDisp, win, atom_wm_protocols, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(&atom_wm_delete), 1);
}

void FakeButtonPress(BUTT *bp)
{
  if (!theDisp || !bp) return;
  XButtonEvent ev{};
  ev.type = ButtonPress;
  ev.send_event = True;
  ev.display = theDisp;
  ev.window = bp->win;
  ev.root = rootW;
  ev.subwindow = None;
  // The press lands at the button's centre, in bp->win's coordinates.
  ev.x = bp->x + bp->w / 2;
  ev.y = bp->y + bp->h / 2;
  ev.state = 0;
  ev.button = Button1;
  // With an empty event mask, X delivers the event to the client that created the window.
  XSendEvent(theDisp, bp->win, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
  XFlush(theDisp);

  // The receiver tracks the press while button 1 is down; wait for its release.
  for (;;) {
    Window rW, cW;
    int rx, ry, x, y;
    unsigned int mask;
    // If the query fails, the wait ends at once.
    if (!XQueryPointer(theDisp, rootW, &rW, &cW, &rx, &ry, &x, &y, &mask)) break;
    if (!(mask & Button1Mask)) break;
    // Polls every 20 ms until button 1 is up.
    Timer(20);
  }
}

void FakeKeyPress(Window win, KeySym ksym)
{
  if (!theDisp) return;
  XKeyEvent ev{};
  ev.type = KeyPress;
  ev.send_event = True;
  ev.display = theDisp;
  ev.window = win;
  ev.root = rootW;
  ev.subwindow = None;
  ev.time = CurrentTime;
  ev.same_screen = True;
  // The keycode is 0 when no key produces ksym; the modifier state is always 0.
  ev.keycode = XKeysymToKeycode(theDisp, ksym);
  XSendEvent(theDisp, win, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
  XFlush(theDisp);
}

void GenExpose(Window win, int x, int y, unsigned int w, unsigned int h)
{
  if (!theDisp) return;
  XExposeEvent ev{};
  ev.type = Expose;
  ev.send_event = True;
  ev.display = theDisp;
  ev.window = win;
  ev.x = x;
  ev.y = y;
  ev.width = (int)w;
  ev.height = (int)h;
  // count 0 marks this as the last exposure of its series.
  ev.count = 0;
  XSendEvent(theDisp, win, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
}

int CursorKey(KeySym ks, int shift, int dontCare)
{
  int dir = 0;
  switch (ks) {
    // Codes 1..8 are left, right, up, down, page up, page down, home and end, and 0 means no
    // cursor key; the R keysyms are alternative names for the same keys.
    case XK_Left: case XK_KP_Left: case XK_KP_4: case XK_R10: dir = 1; break;
    case XK_Right: case XK_KP_Right: case XK_KP_6: case XK_R12: dir = 2; break;
    case XK_Up: case XK_KP_Up: case XK_KP_8: case XK_R8: dir = 3; break;
    case XK_Down: case XK_KP_Down: case XK_KP_2: case XK_R14: dir = 4; break;
    case XK_Prior: case XK_KP_Prior: case XK_KP_9: case XK_R9: dir = 5; break;
    case XK_Next: case XK_KP_Next: case XK_KP_3: case XK_R15: dir = 6; break;
    case XK_Home: case XK_KP_Home: case XK_KP_7: case XK_R7: dir = 7; break;
    case XK_End: case XK_KP_End: case XK_KP_1: case XK_R13: dir = 8; break;
    default: break;
  }
  // With shift and dontCare, up and down become page up and page down, and page keys become home
  // and end. For example, shift-Up gives 5; left and right don't change.
  if (shift && dontCare) {
    switch (dir) {
      case 3: dir = 5; break;
      case 4: dir = 6; break;
      case 5: dir = 7; break;
      case 6: dir = 8; break;
      default: break;
    }
  }
  return dir;
}

void RemapKeyCheck(KeySym ks, char *buf, int *stlen)
{
  // A vendor keyboard's "delete" key arrives as this keysym with no text.
  if (ks == 0x1000FF00) {
    // buf must hold at least 2 bytes; the text becomes Ctrl-D with a length of 1.
    buf[0] = '\004';
    buf[1] = '\0';
    *stlen = 1;
  }
}

// ---------------------------------------------------------------- drawing

void DrawString(Window win, int x, int y, const char *str)
{
  if (!theDisp) return;
  // Uses theGC's current font, colours and function.
  XDrawString(theDisp, win, theGC, x, y, str, (int)std::strlen(str));
}

void CenterString(Window win, int x, int y, const char *str)
{
  if (!theDisp || !mfinfo) return;
  int asc = mfinfo->ascent, desc = mfinfo->descent;
  // Centred on x horizontally and on y vertically. For example, with ascent 10 and descent 3 the
  // baseline is y + 10 - 6 = y + 4.
  DrawString(win, x - StringWidth(str) / 2, y + asc - (asc + desc) / 2, str);
}

int StringWidth(const char *str)
{
  if (!mfinfo) return 0;
  return XTextWidth(mfinfo, str, (int)std::strlen(str));
}

void ULineString(Window win, int x, int y, const char *str)
{
  if (!theDisp || !mfinfo) return;
  DrawString(win, x, y, str);
  // The underline runs along the last pixel row of the descent.
  int uy = y + mfinfo->descent - 1;
  XDrawLine(theDisp, win, theGC, x, uy, x + StringWidth(str), uy);
}

void Draw3dRect(Window win, int x, int y, unsigned int w, unsigned int h,
                int inout, int bw, unsigned long hi, unsigned long lo,
                unsigned long bg)
{
  // Draws only when ctrlColor is set.
  if (!theDisp || !ctrlColor) return;
  int bottom = y + (int)h, right = x + (int)w;
  // inout 1 puts the dark colour top-left, which looks sunken.
  XSetForeground(theDisp, theGC, inout ? lo : hi);
  for (int i = 0; i < bw; i++) {
    // Each pass i steps one pixel inward, bw rings in all.
    XDrawLine(theDisp, win, theGC, x + i, bottom - i, x + i, y + i);
    XDrawLine(theDisp, win, theGC, x + i, y + i, right - i, y + i);
  }
  XSetForeground(theDisp, theGC, inout ? hi : lo);
  for (int i = 0; i < bw; i++) {
    XDrawLine(theDisp, win, theGC, x + i + 1, bottom - i, right - i, bottom - i);
    XDrawLine(theDisp, win, theGC, right - i, bottom - i, right - i, y + i + 1);
  }
  XSetForeground(theDisp, theGC, bg);
  // The two corners where light meets dark are set to bg.
  for (int j = 0; j < bw; j++) {
    XDrawPoint(theDisp, win, theGC, x + j, bottom - j);
    XDrawPoint(theDisp, win, theGC, right - j, y + j);
  }
}

void DimRect(Window win, int x, int y, unsigned int w, unsigned int h, unsigned long bg)
{
  if (!theDisp || !dimStip) return;
  // Fills with the dim stipple in bg, then puts back solid fill, because theGC is shared.
  XSetFillStyle(theDisp, theGC, FillStippled);
  XSetStipple(theDisp, theGC, dimStip);
  XSetForeground(theDisp, theGC, bg);
  XFillRectangle(theDisp, win, theGC, x, y, w, h);
  XSetFillStyle(theDisp, theGC, FillSolid);
}

void DrawTempGauge(Window win, int x, int y, int w, int h, double ratio,
                   unsigned long fg, unsigned long bg, unsigned long hi,
                   unsigned long lo, const char *str)
{
  // Boxes under 6 pixels are skipped.
  if (!theDisp || w < 6 || h < 6) return;
  if (ratio < 0.0) ratio = 0.0;
  if (ratio > 1.0) ratio = 1.0;

  XSetForeground(theDisp, theGC, fg);
  XDrawRectangle(theDisp, win, theGC, x, y, (unsigned)w, (unsigned)h);

  int bx, by, bh, barw, inner;
  if (ctrlColor) {
    Draw3dRect(win, x + 1, y + 1, (unsigned)(w - 2), (unsigned)(h - 2), 1, 2, hi, lo, bg);
    // Inside the bevel. With w 100, inner is 95 and barw = round(96 * ratio), capped at inner, so
    // a ratio of 1 gives 95.
    bx = x + 3; by = y + 3; bh = h - 5; inner = w - 5;
    barw = (int)std::lround((w - 4) * ratio);
  } else {
    // Without the bevel, inner is w - 1 and the bar may fill it.
    bx = x + 1; by = y + 1; bh = h - 1; inner = w - 1;
    barw = (int)std::lround((w - 1) * ratio);
  }
  if (barw > inner) barw = inner;

  if (barw > 0) {
    XSetForeground(theDisp, theGC, fg);
    XFillRectangle(theDisp, win, theGC, bx, by, (unsigned)barw, (unsigned)bh);
  }

  // rx and rw are the unfilled part to the right of the bar.
  int rx = bx + barw, rw = inner - barw;
  if (str && *str) {
    if (rw > 0) {
      XSetForeground(theDisp, theGC, bg);
      XFillRectangle(theDisp, win, theGC, rx, by, (unsigned)rw, (unsigned)bh);
    }
    // Cut the text from the end until it fits, then draw it inverted on the
    // planes where fg and bg differ so it reads on both parts of the bar.
    std::string text(str);
    while (!text.empty() && StringWidth(text.c_str()) > w) text.pop_back();
    XSetFunction(theDisp, theGC, GXinvert);
    // GXinvert on the planes where fg and bg differ swaps those two colours, so the text reads
    // over both the bar and the empty part.
    XSetPlaneMask(theDisp, theGC, fg ^ bg);
    CenterString(win, x + w / 2, y + h / 2, text.c_str());
    XSetFunction(theDisp, theGC, GXcopy);
    XSetPlaneMask(theDisp, theGC, AllPlanes);
  } else if (rw > 0) {
    // Without text, a line runs along the middle of the empty part, with dark and light lines
    // beside it when ctrlColor is set.
    int mid = by + bh / 2;
    XSetForeground(theDisp, theGC, bg);
    XFillRectangle(theDisp, win, theGC, rx, by, (unsigned)rw, (unsigned)bh);
    XSetForeground(theDisp, theGC, fg);
    XDrawLine(theDisp, win, theGC, rx, mid, rx + rw - 1, mid);
    if (ctrlColor) {
      XSetForeground(theDisp, theGC, lo);
      XDrawLine(theDisp, win, theGC, rx, mid - 1, rx + rw - 1, mid - 1);
      XSetForeground(theDisp, theGC, hi);
      XDrawLine(theDisp, win, theGC, rx, mid + 1, rx + rw - 1, mid + 1);
    }
  }
}

void ProgressMeter(int min, int max, int val, const char *str)
{
  Window win = useroot ? ctrlW : mainW;
  int x = useroot ? 10 : 5, y = useroot ? 3 : 5;
  // Needs min < max, which also keeps the division below nonzero.
  if (!theDisp || !win || min >= max) return;

  // At or past max the meter ends: if it was shown, a full bar flashes, then the area is cleared.
  if (val >= max) {
    if (pmShown) {
      DrawTempGauge(win, x, y, 100, 19, 1.0, infofg, infobg, hicol, locol, str);
      XFlush(theDisp);
      // 101×20 covers the 100×19 outline, which spans w + 1 by h + 1 pixels; exposures=True makes
      // the window redraw what was underneath.
      XClearArea(theDisp, win, x, y, 101, 20, True);
    }
    pmRunning = pmShown = false;
    return;
  }
  // The first call only starts the clock and draws nothing.
  if (!pmRunning) {
    pmRunning = true;
    pmShown = false;
    gettimeofday(&pmStart, nullptr);
    return;
  }
  double ratio = (double)(val - min) / (double)(max - min);
  // The gauge first appears only after more than a second and with less than half done, so a job
  // past halfway by then finishes without one; once shown, it redraws at most once a second. For
  // example, at 1.2 s with val 30 of 0..100 the ratio is 0.3 and the gauge appears.
  bool draw = pmShown ? msSince(pmLast) >= 1000 : (msSince(pmStart) > 1000 && ratio < 0.5);
  if (!draw) return;
  DrawTempGauge(win, x, y, 100, 19, ratio, infofg, infobg, hicol, locol, str);
  XFlush(theDisp);
  pmShown = true;
  gettimeofday(&pmLast, nullptr);
}

void SetCropString()
{
  if (cpic && cpic != pic)
    SetISTR(5, "%dx%d rectangle starting at %d,%d", cWIDE, cHIGH, cXOFF, cYOFF);
  else
    SetISTR(5, "<none>");
}

void SetSelectionString()
{
  if (HaveSelection()) {
    int x, y, w, h;
    GetSelRCoords(&x, &y, &w, &h);
    SetISTR(7, "%dx%d rectangle starting at %d,%d", w, h, x, y);
  } else {
    SetISTR(7, "<none>");
  }
}

// ---------------------------------------------------------------- cursors

void LoadFishCursors()
{
  // fishOK stays false unless all five cursors are made.
  fishOK = false;
  if (!theDisp) return;
  const std::array<Bits, NFISH> shapes = {
      artToBits(fishLeft, false), artToBits(fishLeftHalf, false),
      artToBits(fishMiddle, false), artToBits(fishLeftHalf, true),
      artToBits(fishLeft, true)};
  // A black fish with a white outline from the grown mask.
  XColor fgc{}, bgc{};
  fgc.red = fgc.green = fgc.blue = 0;
  bgc.red = bgc.green = bgc.blue = 0xffff;
  fgc.flags = bgc.flags = DoRed | DoGreen | DoBlue;
  bool ok = true;
  for (int i = 0; i < NFISH; i++) {
    Pixmap shape = bitsToBitmap(shapes[i]);
    Pixmap mask = bitsToBitmap(growBits(shapes[i]));
    // The hotspot is 8, 8, the centre of the 16×16 frame.
    fishCurs[i] = (shape && mask) ? XCreatePixmapCursor(theDisp, shape, mask, &fgc, &bgc, 8, 8) : None;
    // The pixmaps are freed right away; X keeps the cursor once it is made.
    if (shape) XFreePixmap(theDisp, shape);
    if (mask) XFreePixmap(theDisp, mask);
    if (!fishCurs[i]) ok = false;
  }
  fishOK = ok;
}

void SetCursors(int n)
{
  if (!theDisp) return;
  if (n < 0) {
    // n < 0 ends the busy state: the normal icon comes back, the animation restarts at frame 0,
    // and the arrow (or zoom) cursor returns.
    if (busy) setBusyIcon(false);
    busy = false;
    fishNext = 0;
    if (!useroot) defineCursor(mainW, showzoomcursor ? zoom : arrow);
    defineOtherCursors(arrow);
  } else if (fishOK) {
    // n picks a frame through fishFrame. For example, n 5 gives frame 3, the mirrored left-half
    // fish.
    Cursor c = fishCurs[fishFrame[n % 8]];
    // When the picture is on the root, mainW keeps its cursor.
    if (!useroot) defineCursor(mainW, c);
    defineOtherCursors(c);
  }
  XFlush(theDisp);
}

// A time on the MonotonicMs clock; 0 or less means no deadline.
long long readDeadline;
// Counts live NoDeadlineThrow objects, so they can nest.
static int noDeadlineThrow;

NoDeadlineThrow::NoDeadlineThrow() { noDeadlineThrow++; }
NoDeadlineThrow::~NoDeadlineThrow() { noDeadlineThrow--; }

long long MonotonicMs()
{
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // A monotonic clock, so changes to the wall clock don't move the deadline.
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

bool PastReadDeadline() { return readDeadline > 0 && MonotonicMs() >= readDeadline; }

void WaitCursor()
{
  // The deadline is checked before the display test, so a read without X still times out; any live
  // NoDeadlineThrow suppresses the throw.
  if (!noDeadlineThrow && PastReadDeadline()) throw ReadTimedOut{};
  if (!theDisp) return;
  if (!busy) {
    busy = true;
    gettimeofday(&lastFish, nullptr);
    setBusyIcon(true);
  } else if (msSince(lastFish) < 1000) {
    return;
  } else {
    gettimeofday(&lastFish, nullptr);
  }
  SetCursors(fishNext);
  // Wraps after 8, the length of fishFrame.
  fishNext = (fishNext + 1) % 8;
}

// ---------------------------------------------------------------- process

namespace {
bool windowIsUp(Window w)
{
  XWindowAttributes a;
  // Viewable means mapped with all its ancestors mapped.
  return w && XGetWindowAttributes(theDisp, w, &a) && a.map_state == IsViewable;
}
}  // namespace

void Warning()
{
  // When the info line is on screen, a 3-second pause is enough.
  if (theDisp && (windowIsUp(infoW) || windowIsUp(ctrlW))) {
    Timer(3000);  // the text is on the info line; leave time to read it
    return;
  }
  // No window shows the info lines: the text goes where the user sees it.
  if (!theDisp) {
    std::fprintf(stderr, "%s: %s\n", cmd, GetISTR(1));
    return;
  }
  // The hook shows the text, and the null call after the pause takes it down.
  if (alertHook) alertHook(GetISTR(1));
  Timer(3000);
  if (alertHook) alertHook(nullptr);
}

namespace {
// Quit's work up to the exit: windows, hooks and page files; the listed
// files too when asked, but only on a real quit.
void closeDown(int status, bool deleteListed)
{
  if (theDisp) {
    // A clean exit leaves the background's colours to the server.
    if (quitSaveHook) quitSaveHook(status);
    // Every window the program made is destroyed and zeroed, the main window last.
    for (Window *w : {&jpegW, &psW, &gamW, &dirW, &ctrlW, &infoW, &mainW})
      if (*w) {
        XDestroyWindow(theDisp, *w);
        *w = None;
      }
    if (quitFreeHook) quitFreeHook();
  }
  // Held children and page files are cleaned up even without a display.
  KillHeldChildren();
  if (numPages) KillPageFiles(pageBaseName, numPages);
  numPages = 0;

  if (autoDelete && deleteListed) {
    for (int i = 0; i < numnames; i++) {
      std::string path = namelist[i];
      // Relative names are resolved against initdir, unless initdir is empty.
      if (path[0] != '/' && initdir[0]) path = std::string(initdir) + "/" + path;
      if (unlink(path.c_str()) != 0)
        std::fprintf(stderr, "%s: can't delete '%s' - %s\n", cmd, path.c_str(), std::strerror(errno));
    }
  }
  // Waits until the server has processed the destroy requests before the exit.
  if (theDisp) XSync(theDisp, False);
}

// Written by NoteTermination; acted on by QuitIfSignalled and WaitEvent.
volatile sig_atomic_t termSignal;

// A termination signal ends the program as Quit does (its page files go),
// then by the signal itself, so the parent sees why. Files named for
// deletion stay: the user did not quit.
[[noreturn]] void quitOnSignal(int sig)
{
  // The status is 128 plus the signal; SIGTERM (15) gives 143.
  closeDown(128 + sig, false);
  if (exitHook) exitHook(128 + sig);
  // The signal's default action is restored and the signal raised again; _Exit runs only if that
  // returns.
  std::signal(sig, SIG_DFL);
  raise(sig);
  std::_Exit(128 + sig);
}
}  // namespace

void Quit(int status)
{
  closeDown(status, true);
  if (exitHook) exitHook(status);
  std::exit(status);
}

void QuitIfSignalled()
{
  if (int sig = termSignal) quitOnSignal(sig);
}

namespace {
struct HeldChild {
  // A process group id; 0 or less marks a free slot.
  int group;
  char dir[PATH_MAX];
};
// One child runs at a time; a few slots spare.
HeldChild heldChildren[4];

// atexit takes a C-linkage function.
extern "C" void killHeldAtExit() { KillHeldChildren(); }
}  // namespace

void HoldChild(int group, const char *dir)
{
  static bool atExit = false;
  // Registers with atexit once, and tries again on the next call if registering failed.
  if (!atExit) atExit = std::atexit(killHeldAtExit) == 0;
  // Takes the first free slot; when all four are in use, nothing is recorded.
  for (HeldChild &h : heldChildren)
    if (h.group <= 0) {
      h.group = group;
      std::snprintf(h.dir, sizeof h.dir, "%s", dir ? dir : "");
      return;
    }
}

void ReleaseChild(int group)
{
  // Frees every slot that holds this group.
  for (HeldChild &h : heldChildren)
    if (h.group == group) h.group = 0, h.dir[0] = '\0';
}

void KillHeldChildren()
{
  for (HeldChild &h : heldChildren) {
    if (h.group <= 0) continue;
    // A negative pid signals the whole group; waitpid then reaps the leader, retrying when
    // interrupted.
    kill(-h.group, SIGKILL);
    while (waitpid(h.group, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (h.dir[0]) RemoveScratchDir(h.dir);
    h.group = 0, h.dir[0] = '\0';
  }
}

void RemoveScratchDir(const char *dir)
{
  if (DIR *d = opendir(dir)) {
    while (dirent *e = readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      // Flag 0 removes files only, so rmdir below succeeds only when nothing else was left.
      unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
  }
  rmdir(dir);
}

bool CloseRequested()
{
  if (!theDisp) return false;
  // Reading a closed connection calls Xlib's handler, which exits.
  XEventsQueued(theDisp, QueuedAfterReading);
  // The atoms are looked up once, on the first call.
  static Atom protocols = XInternAtom(theDisp, "WM_PROTOCOLS", False);
  static Atom del = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
  struct Want {
    Atom protocols, del;
  } want{protocols, del};
  auto isClose = [](Display *, XEvent *ev, XPointer arg) -> Bool {
    const Want *w = reinterpret_cast<const Want *>(arg);
    // Matches only WM_DELETE_WINDOW messages to mainW.
    return ev->type == ClientMessage && ev->xclient.window == mainW && mainW && ev->xclient.message_type == w->protocols &&
           ev->xclient.format == 32 && (Atom)ev->xclient.data.l[0] == w->del;
  };
  XEvent ev;
  if (!XCheckIfEvent(theDisp, &ev, isClose, reinterpret_cast<XPointer>(&want))) return false;
  // Put back, so the normal event loop still handles the close; this only peeks.
  XPutBackEvent(theDisp, &ev);
  return true;
}

void FatalError(const char *text)
{
  if (fatalHook) fatalHook(text);
  std::fprintf(stderr, "%s: %s\n", cmd, text);
  // An exit with -1 reaches the parent as status 255.
  Quit(-1);
}

void Timer(int msec)
{
  // Zero or a negative time returns at once.
  if (msec <= 0) return;
  struct timeval tv;
  // For example, 1500 ms becomes 1 s and 500000 µs.
  tv.tv_sec = msec / 1000;
  tv.tv_usec = (msec % 1000) * 1000;
  // select() may return early on a signal; sleep out the rest.
  while (select(0, nullptr, nullptr, nullptr, &tv) < 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------- waiting

void (*signalAction)();

namespace {
// Signal handlers write a byte to [1]; WaitEvent polls [0], so a signal wakes it.
int sigPipe[2] = {-1, -1};

}  // namespace

void InitSignalPipe()
{
  // Done only once.
  if (sigPipe[0] >= 0) return;
  // If the pipe can't be made, both ends stay -1 and signals are seen only when something else
  // wakes the wait.
  if (pipe(sigPipe) != 0) {
    sigPipe[0] = sigPipe[1] = -1;
    return;
  }
  for (int fd : sigPipe) {
    // Non-blocking, so the handler's write never blocks and the drain stops when the pipe is
    // empty; close-on-exec, so children don't inherit it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

namespace {

// Empties the pipe; true when a signal was noted. A burst of signals is
// acted on once.
bool takeSignals()
{
  // Without the pipe, no signal is ever reported here.
  if (sigPipe[0] < 0) return false;
  char buf[64];
  bool any = false;
  ssize_t n;
  while ((n = read(sigPipe[0], buf, sizeof buf)) > 0) any = true;
  return any;
}

long long nowMs()
{
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}
}  // namespace

void NoteTermination(int sig)
{
  // The signal is recorded before the wake-up, so WaitEvent finds termSignal set when it runs.
  termSignal = sig;
  NoteSignal();
}

void NoteSignal()
{
  // errno is saved and restored because a handler's write can change it under the interrupted
  // code.
  int saved = errno;
  // If the pipe is full the write fails quietly; the bytes already there wake the waiter.
  if (sigPipe[1] >= 0) (void)!write(sigPipe[1], "q", 1);
  errno = saved;
}

int WaitEvent(int msec)
{
  InitSignalPipe();
  // msec < 0 means no time limit; otherwise end is an absolute time.
  long long end = msec >= 0 ? nowMs() + msec : 0;
  for (;;) {
    // The caller's loop may have ended by the action: it looks again.
    bool noted = takeSignals();
    // Termination comes first and never returns.
    if (int sig = termSignal) quitOnSignal(sig);
    if (noted && signalAction) {
      signalAction();
      return 0;
    }
    // Events already queued inside Xlib would not wake poll, so they are checked first.
    if (theDisp && XPending(theDisp)) return 1;
    int left = -1;
    if (msec >= 0) {
      long long l = end - nowMs();
      if (l <= 0) return 0;
      left = (int)l;
    }
    // poll ignores a -1 descriptor, so without a display only the pipe is watched.
    struct pollfd fds[2] = {{theDisp ? ConnectionNumber(theDisp) : -1, POLLIN, 0}, {sigPipe[0], POLLIN, 0}};
    // Any poll error but EINTR ends the wait, with 1 only if events are pending.
    if (poll(fds, 2, left) < 0 && errno != EINTR) return theDisp && XPending(theDisp) ? 1 : 0;
  }
}

void qzDestroyImage(XImage *image)
{
  if (!image) return;
  std::free(image->data);  // the viewer's own buffer, not Xlib's
  // Nulling data first keeps XDestroyImage from freeing it a second time.
  image->data = nullptr;
  XDestroyImage(image);
}

void QZDeletedFile(const char *fullname)
{
  if (fileChangedHook) fileChangedHook(fullname, false);
}

void QZCreatedFile(const char *fullname)
{
  if (fileChangedHook) fileChangedHook(fullname, true);
}

char *BaseName(const char *fname)
{
  const char *s = std::strrchr(fname, '/');
  // Returns a pointer into fname, not a copy: "/a/b.gif" gives "b.gif", and "dir/" gives "".
  return const_cast<char *>(s ? s + 1 : fname);
}

// ---------------------------------------------------------------- helpers

void qzbcopy(const void *src, void *dst, size_t len) { std::memmove(dst, src, len); }

int qzbcmp(const void *s1, const void *s2, size_t len)
{
  // Bytes compare as signed chars; for example, 0x80 against 0x01 compares -128 with 1 and returns
  // -1.
  auto a = static_cast<const signed char *>(s1), b = static_cast<const signed char *>(s2);
  for (size_t i = 0; i < len; i++) {
    if (a[i] < b[i]) return -1;
    if (a[i] > b[i]) return 1;
  }
  return 0;
}

void qzbzero(void *s, size_t len) { std::memset(s, 0, len); }

char *qz_getwd(char *buf)
{
  // buf must hold PATH_MAX bytes; the fallbacks are $PWD, then $cwd, then "./".
  if (getcwd(buf, PATH_MAX)) return buf;
  const char *s = std::getenv("PWD");
  if (!s) s = std::getenv("cwd");
  if (!s) s = "./";
  std::snprintf(buf, PATH_MAX, "%s", s);
  return buf;
}

const char *qz_strstr(const char *text, const char *sub)
{
  return std::strstr(text, sub);
}

FILE *qz_fopen(const char *path, const char *mode)
{
  FILE *fp = std::fopen(path, mode);
  // A directory opens for reading but has no data, and its reported
  // length is nonsense; refuse it like any unreadable file.
  struct stat st;
  // The directory test comes after the open, which succeeds on a directory.
  if (fp && fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    errno = EISDIR;
    return nullptr;
  }
  return fp;
}

std::string qz_shellquote(const std::string &s)
{
  std::string q = "'";
  // Each quote becomes '\'', so it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string qz_printable(const std::string &s)
{
  std::string out;
  auto hex = [&](unsigned char c) {
    char b[5];
    std::snprintf(b, sizeof b, "\\x%02x", c);
    out += b;
  };
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    // A backslash is doubled, so an escape in the output can't be confused with the same text in
    // the input.
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) hex(c);
    else if (c < 0x80) out += (char)c;
    else {
      // A whole UTF-8 sequence of a character that is no control passes.
      int n = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
      // The whole sequence must fit in the string; for example, a lone 0xc3 at the end becomes
      // "\xc3".
      bool ok = n && i + (size_t)n <= s.size();
      // Every continuation byte must be of the form 10xxxxxx.
      for (int k = 1; ok && k < n; k++) ok = ((unsigned char)s[i + (size_t)k] & 0xc0) == 0x80;
      unsigned char c1 = ok ? (unsigned char)s[i + 1] : 0;
      if (ok && ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) ||
                 (c == 0xf4 && c1 >= 0x90) || (c == 0xc2 && c1 < 0xa0)))
        ok = false;  // overlong, surrogate, past U+10FFFF, or a C1 control
      // An invalid byte is escaped alone, and the scan goes on at the next byte.
      if (!ok) {
        hex(c);
        i++;
        continue;
      }
      // A valid sequence is copied through unchanged.
      out.append(s, i, (size_t)n);
      i += (size_t)n;
      continue;
    }
    i++;
  }
  return out;
}
