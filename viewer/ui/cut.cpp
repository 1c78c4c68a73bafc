// The selection's window side: the marching outline and its handles, the
// mouse gestures on the picture window, the Copy/Cut/Paste/Clear commands
// and the clipboard's root property. The outline is drawn in invert mode,
// so every draw toggles it: whoever repaints the picture under it draws it
// once more, and taking it away is one more draw before haveSel drops.
#include "cut.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "../core/color.h"
#include "../core/host.h"
#include "../core/image.h"
#include "ctrl.h"
#include "dir.h"
#include "misc.h"
#include "popup.h"

int forceClipFile;

namespace {
int selColor;         // mask index of the outline, 0..7
int selFill;          // 0 outline and handles, 1 with diagonals, 2 solid
bool selTracking;     // a new rectangle is being dragged: no handles
Time lastPress;       // last button-1 click, for double clicks
bool havePress;       // ... and it was a click (a drag is not)
bool pointerMoved;    // the last follow() saw the pointer move
Cursor moveCursor, cutCursor, copyCursor;

void bell() { XBell(theDisp, 0); }

Atom clipAtom() { return XInternAtom(theDisp, "QZ_CLIPBOARD", False); }

// The selection's box in window coordinates (x2, y2 exclusive).
struct Box {
  int x1, y1, x2, y2;
  int w() const { return x2 - x1; }
  int h() const { return y2 - y1; }
};
Box selBox()
{
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  Box b;
  CoordP2E(x, y, &b.x1, &b.y1);
  CoordP2E(x + w, y + h, &b.x2, &b.y2);
  return b;
}

// Handle half-width by the box's shorter side; 0: no handles.
int handleHalf(int side) { return side >= 35 ? 3 : side >= 20 ? 2 : side >= 9 ? 1 : 0; }
// Grab zone of a handle (a square of this side).
int zoneSide(int side) { return side >= 35 ? 7 : side >= 20 ? 5 : side >= 9 ? 3 : 0; }

void setInvert(bool on)
{
  XSetFunction(theDisp, theGC, on ? GXinvert : GXcopy);
  XSetPlaneMask(theDisp, theGC, on && xorMasks[selColor] ? xorMasks[selColor] : AllPlanes);
}

bool pointer(int *x, int *y, unsigned int *mask)
{
  Window rw, cw;
  int rx, ry;
  return XQueryPointer(theDisp, mainW, &rw, &cw, &rx, &ry, x, y, mask);
}

// Shows the selection at x,y,w,h (taking the old outline away first).
void showRect(int x, int y, int w, int h)
{
  int ox, oy, ow, oh;
  GetSelRCoords(&ox, &oy, &ow, &oh);
  if (HaveSelection() && ox == x && oy == y && ow == w && oh == h) return;
  if (HaveSelection()) DrawSelection(0);
  SetSelRCoords(x, y, w, h);
  SetHaveSel(1);
  DrawSelection(0);
  XFlush(theDisp);
  if (DEBUG) std::fprintf(stderr, "DBGSEL: %d,%d %dx%d\n", x, y, w, h);
}

// The paste questions, traced for the tests as "DBGSEL: ask TEXT".
int ask(const char *text, const char **labels, int n)
{
  if (DEBUG) std::fprintf(stderr, "DBGSEL: ask %s\n", text);
  return PopUp(text, labels, n);
}

void march()
{
  DrawSelection(0);
  DrawSelection(1);
  XFlush(theDisp);
}

// Follows the drag until the button goes up; onMove gets each new
// position, and while the pointer rests the outline marches. Returns the
// modifiers and buttons last seen while the button was still down. The
// positions are the queued motion and release events (the picture window
// selects them from its start), so a drag quicker than any look at the
// pointer still has them all; the pointer is only asked, while nothing
// comes, whether the button is still down (a release taken by another
// grab never arrives).
template <class F> unsigned int follow(unsigned int buttonMask, int x, int y, F onMove)
{
  const long mask = ButtonMotionMask | ButtonReleaseMask;
  unsigned int button = buttonMask == Button1Mask ? Button1 : buttonMask == Button2Mask ? Button2 : Button3;
  int lx = x, ly = y;
  unsigned int held = buttonMask;
  pointerMoved = false;
  auto moveTo = [&](int ex, int ey, unsigned int state) {
    if (ex == lx && ey == ly) return;
    lx = ex, ly = ey;
    pointerMoved = true;
    onMove(ex, ey, state);
  };
  for (;;) {
    XEvent ev;
    if (XCheckWindowEvent(theDisp, mainW, mask, &ev)) {
      // Of a run of motions only the last place counts.
      for (XEvent next; ev.type == MotionNotify && XCheckTypedWindowEvent(theDisp, mainW, MotionNotify, &next);)
        ev = next;
      if (ev.type == MotionNotify && (ev.xmotion.state & buttonMask)) {
        held = ev.xmotion.state;
        moveTo(ev.xmotion.x, ev.xmotion.y, held);
      } else if (ev.type == ButtonRelease && ev.xbutton.button == button) {
        held = ev.xbutton.state;
        moveTo(ev.xbutton.x, ev.xbutton.y, held);
        return held;
      }
      continue;
    }
    XFlush(theDisp);
    struct pollfd fd = {ConnectionNumber(theDisp), POLLIN, 0};
    if (poll(&fd, 1, 100) == 0 && HaveSelection()) march();
    // The reply comes after every event sent before it: a release that
    // happened is then in the queue.
    int ex, ey;
    unsigned int state;
    if (!pointer(&ex, &ey, &state) || !(state & buttonMask)) {
      if (XCheckWindowEvent(theDisp, mainW, mask, &ev)) {
        XPutBackEvent(theDisp, &ev);
        continue;
      }
      return held;
    }
  }
}

// The selection overlaps the visible (cropped) part of the picture.
bool overlapsVisible()
{
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  return x < cXOFF + cWIDE && y < cYOFF + cHIGH && (long long)x + w > cXOFF && (long long)y + h > cYOFF;
}

void dropIfHidden()
{
  if (HaveSelection() && !overlapsVisible()) EnableSelection(0);
}

void makeCursors()
{
  if (cutCursor) return;
  // Scissors for cut, a plus for copy; 16 x 16, hot spot in the middle.
  static const unsigned char cutBits[] = {0x00, 0x00, 0x08, 0x10, 0x08, 0x10, 0x10, 0x08, 0x10, 0x08, 0x20,
                                          0x04, 0x40, 0x02, 0x80, 0x01, 0x80, 0x01, 0x40, 0x02, 0x3c, 0x3c,
                                          0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x3c, 0x3c, 0x00, 0x00};
  static const unsigned char copyBits[] = {0x00, 0x00, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80,
                                           0x01, 0x80, 0x01, 0xfe, 0x7f, 0xfe, 0x7f, 0x80, 0x01, 0x80, 0x01,
                                           0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x00, 0x00};
  XColor fg{}, bg{};
  fg.red = fg.green = fg.blue = 0;
  bg.red = bg.green = bg.blue = 0xffff;
  Pixmap c1 = XCreateBitmapFromData(theDisp, rootW, reinterpret_cast<const char *>(cutBits), 16, 16);
  Pixmap c2 = XCreateBitmapFromData(theDisp, rootW, reinterpret_cast<const char *>(copyBits), 16, 16);
  if (!c1 || !c2) FatalError("can't create cut/copy cursors...");
  cutCursor = XCreatePixmapCursor(theDisp, c1, c1, &fg, &bg, 7, 7);
  copyCursor = XCreatePixmapCursor(theDisp, c2, c2, &fg, &bg, 7, 7);
  XFreePixmap(theDisp, c1);
  XFreePixmap(theDisp, c2);
  if (!cutCursor || !copyCursor) FatalError("can't create cut/copy cursors...");
  moveCursor = XCreateFontCursor(theDisp, XC_fleur);
}

// The derived pictures and the window again after the pixels changed.
void regenerate()
{
  GenerateCpic();
  GenerateEpic(eWIDE, eHIGH);
  DrawEpic();
  if (HaveSelection() && !useroot) DrawSelection(0);
  XFlush(theDisp);
}

// The selection clipped to the picture; false when it is outside.
bool clippedSel(int *x, int *y, int *w, int *h)
{
  GetSelRCoords(x, y, w, h);
  if (*x >= pWIDE || *y >= pHIGH || (long long)*x + *w <= 0 || (long long)*y + *h <= 0) return false;
  CropRect2Rect(x, y, w, h, 0, 0, pWIDE, pHIGH);
  return true;
}

// The part of the selection Copy, Cut and Clear act on; the bell and false
// when they may not act.
bool actionableSel(int *x, int *y, int *w, int *h)
{
  if (pic && HaveSelection() && CutAllowed() && clippedSel(x, y, w, h)) return true;
  bell();
  return false;
}

// The record of the selected pixels; false (with the bell or the notice)
// when there is none.
bool takeSelection(std::vector<unsigned char> &rec, int x, int y, int w, int h)
{
  try {
    if (!BuildClipRecord(pic, picType, pWIDE, pHIGH, rMap, gMap, bMap, numcols, x, y, w, h, rec)) {
      bell();
      return false;
    }
  } catch (const std::bad_alloc &) {
    Notice("Unable to malloc() temporary space for the selection.", "\nByte Me!");
    return false;
  }
  return true;
}

void fillArea(int x, int y, int w, int h)
{
  for (int j = 0; j < h; j++) {
    unsigned char *p = pic + ((size_t)(y + j) * (size_t)pWIDE + (size_t)x) * (picType == PIC24 ? 3 : 1);
    for (int i = 0; i < w; i++) {
      if (picType == PIC24) *p++ = (unsigned char)clearR, *p++ = (unsigned char)clearG, *p++ = (unsigned char)clearB;
      else *p++ = (unsigned char)editColor;
    }
  }
}

// Pastes a valid record into x,y,w,h of the picture, asking first where a
// question is due; false when cancelled.
bool pasteRecord(const std::vector<unsigned char> &rec, const ClipInfo &ci, int x, int y, int w, int h)
{
  int q = ClipPasteQuestion(rec.data(), ci, picType, rMap, gMap, bMap, numcols);
  if (q == PASTEQ_PROMOTE) {
    static const char *labels[] = {"\nOkay", "\033Cancel"};
    if (ask("Warning:  Pasting this 24-bit image will require promoting the current image to 24 bits.", labels,
              2) != 0)
      return false;
    Change824Mode(PIC24);
  } else if (q == PASTEQ_COLORS) {
    static const char *labels[] = {"\nPromote", "8Keep 8-bit", "\033Cancel"};
    int i = ask("Warning:  The image and the clipboard combine to have more than 256 unique colors.  Promoting "
                  "the image to 24 bits is recommended, otherwise the contents of the clipboard will probably lose "
                  "some colors.",
                  labels, 3);
    if (i == 2) return false;
    if (i == 0) Change824Mode(PIC24);
  }
  WaitCursor();
  PasteTarget t{pic, picType, pWIDE, pHIGH, rMap, gMap, bMap, &numcols};
  int before = numcols;
  if (!ClipPastePixels(rec.data(), ci, t, x, y, w, h)) FatalError("Out of memory in DoImgPaste()\n");
  if (picType == PIC8 && numcols != before) {
    // New colours: the picture's map is the loaded map now, and colours
    // are allocated again (which redraws).
    std::memcpy(rorg, rMap, 256), std::memcpy(gorg, gMap, 256), std::memcpy(borg, bMap, 256);
    InstallNewPic();
    if (HaveSelection() && !useroot) DrawSelection(0);
  } else {
    regenerate();
  }
  SetCursors(-1);
  if (DEBUG) std::fprintf(stderr, "DBGSEL: pasted %dx%d at %d,%d\n", w, h, x, y);
  return true;
}

// ---- gestures ----

// A new rectangle from the press point; with Shift a square.
void dragNew(XButtonEvent *ev)
{
  if (HaveSelection()) EnableSelection(0);
  int ax, ay;
  CoordE2P(ev->x, ev->y, &ax, &ay);
  selTracking = true;
  bool any = false;
  auto place = [&](int ex, int ey, unsigned int mask) {
    int px, py;
    CoordE2P(ex, ey, &px, &py);
    long long dx = (long long)px - ax, dy = (long long)py - ay;
    if (mask & ShiftMask) {
      long long s = std::min(std::llabs(dx), std::llabs(dy));
      dx = dx < 0 ? -s : s, dy = dy < 0 ? -s : s;
    }
    int x = (int)std::min<long long>(ax, ax + dx), y = (int)std::min<long long>(ay, ay + dy);
    int w = (int)std::llabs(dx), h = (int)std::llabs(dy);
    if (!w || !h) {
      if (HaveSelection()) DrawSelection(0), SetHaveSel(0);
      any = false;
      return;
    }
    CropRect2Rect(&x, &y, &w, &h, 0, 0, pWIDE, pHIGH);
    showRect(x, y, w, h);
    any = true;
  };
  follow(Button1Mask, ev->x, ev->y, place);
  if (HaveSelection()) DrawSelection(0);
  selTracking = false;
  SetHaveSel(0);
  if (any) EnableSelection(1);
}

// Moves the rectangle (no pixels change).
void dragMove(XButtonEvent *ev)
{
  int x0, y0, w, h, ax, ay;
  GetSelRCoords(&x0, &y0, &w, &h);
  CoordE2P(ev->x, ev->y, &ax, &ay);
  makeCursors();
  XDefineCursor(theDisp, mainW, moveCursor);
  follow(Button1Mask, ev->x, ev->y, [&](int ex, int ey, unsigned int) {
    int px, py;
    CoordE2P(ex, ey, &px, &py);
    showRect(x0 + px - ax, y0 + py - ay, w, h);
  });
  SetCursors(-1);
  dropIfHidden();
  SetSelectionString();
}

// Drags a corner or an edge: sx, sy say which sides move (-1 left/top,
// 1 right/bottom, 0 none).
void dragHandle(XButtonEvent *ev, int sx, int sy)
{
  int x0, y0, w0, h0;
  GetSelRCoords(&x0, &y0, &w0, &h0);
  DrawSelection(0);
  selFill = 1;
  DrawSelection(0);
  follow(Button1Mask, ev->x, ev->y, [&](int ex, int ey, unsigned int mask) {
    int px, py;
    CoordE2P(ex, ey, &px, &py);
    long long l = x0, t = y0, r = (long long)x0 + w0, b = (long long)y0 + h0;
    if (sx < 0) l = px;
    if (sx > 0) r = px + 1LL;
    if (sy < 0) t = py;
    if (sy > 0) b = py + 1LL;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    long long w = std::max(1LL, r - l), h = std::max(1LL, b - t);
    if (mask & (ShiftMask | ControlMask)) {
      // The aspect of the selection at the press, from the side that moved.
      if (sx && (!sy || w * h0 >= h * w0)) {
        h = std::max(1LL, (w * h0 + w0 / 2) / w0);
      } else {
        w = std::max(1LL, (h * w0 + h0 / 2) / h0);
        if (sx < 0) l = r - w;
      }
      if (sy < 0) t = b - h;
    }
    int x = (int)std::clamp<long long>(l, -(1LL << 30), 1LL << 30), y = (int)std::clamp<long long>(t, -(1LL << 30), 1LL << 30);
    int iw = (int)std::min<long long>(w, 1 << 30), ih = (int)std::min<long long>(h, 1 << 30);
    CropRect2Rect(&x, &y, &iw, &ih, 0, 0, pWIDE, pHIGH);
    showRect(x, y, iw, ih);
  });
  DrawSelection(0);
  selFill = 0;
  DrawSelection(0);
  dropIfHidden();
  SetSelectionString();
}

// Button 2: drags the selected pixels; Control copies instead of moving.
void dragPixels(XButtonEvent *ev)
{
  int x0, y0, w, h, ax, ay;
  GetSelRCoords(&x0, &y0, &w, &h);
  CoordE2P(ev->x, ev->y, &ax, &ay);
  makeCursors();
  bool copying = ev->state & ControlMask;
  XDefineCursor(theDisp, mainW, copying ? copyCursor : cutCursor);
  unsigned int last = follow(Button2Mask, ev->x, ev->y, [&](int ex, int ey, unsigned int mask) {
    bool c = mask & ControlMask;
    if (c != copying) XDefineCursor(theDisp, mainW, (copying = c) ? copyCursor : cutCursor);
    int px, py;
    CoordE2P(ex, ey, &px, &py);
    showRect(x0 + px - ax, y0 + py - ay, w, h);
  });
  copying = last & ControlMask;
  if (DEBUG) std::fprintf(stderr, "DBGSEL: pixels %s (state 0x%x)\n", copying ? "copied" : "moved", last);
  SetCursors(-1);
  if (!overlapsVisible()) {
    EnableSelection(0);
    return;
  }
  int nx, ny, nw, nh;
  GetSelRCoords(&nx, &ny, &nw, &nh);
  if (nx == x0 && ny == y0) return;
  // The old place's pixels as a record in memory: the shared clipboard
  // stays as it was.
  SetSelRCoords(x0, y0, w, h);
  int cx, cy, cw, ch;
  std::vector<unsigned char> rec;
  bool ok = clippedSel(&cx, &cy, &cw, &ch) && takeSelection(rec, cx, cy, cw, ch);
  SetSelRCoords(nx, ny, w, h);
  ClipInfo ci;
  if (!ok || !ClipRecordInfo(rec.data(), rec.size(), &ci)) return;
  if (!copying) fillArea(cx, cy, cw, ch);
  if (!pasteRecord(rec, ci, nx + (cx - x0), ny + (cy - y0), cw, ch) && !copying) regenerate();
  SetSelectionString();
}
}  // namespace

// ---- the selection ----

void EnableSelection(int on)
{
  if (!on && HaveSelection() && mainW && !useroot) DrawSelection(0);
  SetHaveSel(on);
  if (ctrlW)
    for (int i : {BCOPY, BCUT, BCLEAR, BCROP}) BTSetActive(&but[i], on);
  if (dirW && DirMode() == DIR_SAVE) SetDirSaveMode(0, -1);
  SetSelectionString();
  if (on && mainW && !useroot) DrawSelection(0);
  if (theDisp) XFlush(theDisp);
}

void DrawSelection(int advance)
{
  if (!HaveSelection() || !mainW || useroot) return;
  if (advance) selColor = (selColor + 1) & 7;
  Box b = selBox();
  setInvert(true);
  if (b.w() <= 2 || b.h() <= 2 || selFill == 2) {
    XFillRectangle(theDisp, mainW, theGC, b.x1, b.y1, (unsigned)std::max(b.w(), 1), (unsigned)std::max(b.h(), 1));
  } else {
    // An edge exactly on the right or bottom border would be off the window.
    int rw = b.w() - (b.x2 == eWIDE), rh = b.h() - (b.y2 == eHIGH);
    XDrawRectangle(theDisp, mainW, theGC, b.x1, b.y1, (unsigned)rw, (unsigned)rh);
    if (selFill == 1) {
      XDrawLine(theDisp, mainW, theGC, b.x1 + 1, b.y1 + 1, b.x1 + rw - 1, b.y1 + rh - 1);
      XDrawLine(theDisp, mainW, theGC, b.x1 + rw - 1, b.y1 + 1, b.x1 + 1, b.y1 + rh - 1);
    }
    int hw = handleHalf(std::min(b.w(), b.h()));
    if (selFill == 0 && !selTracking && hw) {
      int xs[3] = {b.x1, b.x1 + rw / 2, b.x1 + rw}, ys[3] = {b.y1, b.y1 + rh / 2, b.y1 + rh};
      for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
          if (i != 1 || j != 1)
            XFillRectangle(theDisp, mainW, theGC, xs[i] - hw, ys[j] - hw, (unsigned)(2 * hw), (unsigned)(2 * hw));
    }
    // Past both sides of the window: a line through the middle keeps it seen.
    if (b.x1 < 0 && b.x2 > eWIDE)
      XDrawLine(theDisp, mainW, theGC, eWIDE / 2, std::max(b.y1, 0), eWIDE / 2, std::min(b.y2, eHIGH));
    if (b.y1 < 0 && b.y2 > eHIGH)
      XDrawLine(theDisp, mainW, theGC, std::max(b.x1, 0), eHIGH / 2, std::min(b.x2, eWIDE), eHIGH / 2);
  }
  setInvert(false);
}

void MoveGrowSelection(int dx, int dy, int dw, int dh)
{
  if (!HaveSelection()) return;
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  int nx = x + dx, ny = y + dy, nw = std::max(1, w + dw), nh = std::max(1, h + dh);
  // A move keeps the size: the rectangle stops at the picture's edges.
  nx = std::clamp(nx, 0, std::max(0, pWIDE - nw)), ny = std::clamp(ny, 0, std::max(0, pHIGH - nh));
  CropRect2Rect(&nx, &ny, &nw, &nh, 0, 0, pWIDE, pHIGH);
  if (nx == x && ny == y && nw == w && nh == h) return;
  showRect(nx, ny, nw, nh);
  SetSelectionString();
}

void BlinkSelection(int n)
{
  for (int i = 0; i < n && HaveSelection(); i++) {
    DrawSelection(0);
    XFlush(theDisp);
    Timer(100);
  }
}

void FlashSelection(int n)
{
  if (!HaveSelection() || !mainW || useroot) return;
  DrawSelection(0);  // the outline goes while the box flashes
  selFill = 2;
  for (int i = 0; i < 2 * n; i++) {
    DrawSelection(0);
    XFlush(theDisp);
    Timer(100);
  }
  selFill = 0;
  DrawSelection(0);
  XFlush(theDisp);
}

int DoSelection(XButtonEvent *ev)
{
  if (ev->window != mainW || !mainW || useroot || !pic) return 0;
  Box b = selBox();
  bool have = HaveSelection();
  bool inside = have && ev->x >= b.x1 && ev->x < b.x2 && ev->y >= b.y1 && ev->y < b.y2;
  if (ev->button == Button2) {
    if (!inside) return 0;
    dragPixels(ev);
    return 1;
  }
  if (ev->button != Button1) return 0;
  bool dbl = havePress && ev->time - lastPress < 500;
  lastPress = ev->time, havePress = !dbl;
  if (dbl) {
    if (inside) {
      EnableSelection(0);
    } else {
      if (have) EnableSelection(0);
      SetSelRCoords(cXOFF, cYOFF, cWIDE, cHIGH);
      EnableSelection(1);
    }
    return 1;
  }
  if (have) {
    // Handles: the corners and the middles of the edges.
    int z = zoneSide(std::min(b.w(), b.h())) / 2;
    int xs[3] = {b.x1, (b.x1 + b.x2) / 2, b.x2}, ys[3] = {b.y1, (b.y1 + b.y2) / 2, b.y2};
    if (zoneSide(std::min(b.w(), b.h())))
      for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
          if ((i != 1 || j != 1) && std::abs(ev->x - xs[i]) <= z && std::abs(ev->y - ys[j]) <= z) {
            dragHandle(ev, i - 1, j - 1);
            havePress = havePress && !pointerMoved;
            return 1;
          }
    if (inside) {
      dragMove(ev);
      havePress = havePress && !pointerMoved;
      return 1;
    }
  }
  dragNew(ev);
  havePress = havePress && !pointerMoved;
  return 1;
}

int CutAllowed() { return ctrlW ? but[BCUT].active : HaveSelection(); }

int PasteAllowed()
{
  if (useroot || !theDisp) return 0;
  if (!forceClipFile) {
    Atom type;
    int fmt;
    unsigned long n, left;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(theDisp, rootW, clipAtom(), 0, 0, False, AnyPropertyType, &type, &fmt, &n, &left,
                           &data) == Success) {
      if (data) XFree(data);
      if (type != None) return 1;
    }
  }
  return access(ClipFileName().c_str(), F_OK) == 0;
}

// ---- the clipboard ----

namespace {
int clipError;
int noteClipError(Display *, XErrorEvent *e)
{
  clipError = e->error_code;
  return 0;
}
}  // namespace

void ForceClipFile()
{
  forceClipFile = 1;
  if (theDisp) XDeleteProperty(theDisp, rootW, clipAtom());
}

void SaveToClip(const std::vector<unsigned char> &rec)
{
  // A record past what one request can count goes to the file at once.
  if (!forceClipFile && rec.size() <= (size_t)INT_MAX) {
    XSync(theDisp, False);
    clipError = 0;
    auto old = XSetErrorHandler(noteClipError);
    XChangeProperty(theDisp, rootW, clipAtom(), XA_STRING, 8, PropModeReplace, rec.data(), (int)rec.size());
    XSync(theDisp, False);
    XSetErrorHandler(old);
    if (!clipError) {
      if (DEBUG) std::fprintf(stderr, "DBGSEL: stored %zu bytes in the property\n", rec.size());
      // The file too, so that a viewer on another display of this home
      // pastes this record, not an older one. Without a file it finds none
      // rather than a stale one.
      std::string why;
      if (WriteClipFile(rec, &why)) {
        if (DEBUG) std::fprintf(stderr, "DBGSEL: stored %zu bytes in the file too\n", rec.size());
      } else {
        unlink(ClipFileName().c_str());
        std::fprintf(stderr, "%s: clipboard file '%s' not written: %s\n", cmd, ClipFileName().c_str(), why.c_str());
      }
      return;
    }
    if (DEBUG) std::fprintf(stderr, "DBGSEL: property refused (error %d), the file instead\n", clipError);
    XDeleteProperty(theDisp, rootW, clipAtom());
    XSync(theDisp, False);
  }
  if (WriteClipFile(rec) && DEBUG) std::fprintf(stderr, "DBGSEL: stored %zu bytes in the file\n", rec.size());
}

std::vector<unsigned char> ReadClip()
{
  std::vector<unsigned char> rec;
  if (!forceClipFile) {
    Atom type;
    int fmt;
    unsigned long n, left;
    unsigned char *data = nullptr;
    Atom a = clipAtom();
    if (XGetWindowProperty(theDisp, rootW, a, 0, 1, False, AnyPropertyType, &type, &fmt, &n, &left, &data) ==
            Success &&
        type != None) {
      // Its first four bytes give the length; only bytes of format 8 are
      // bytes, and no more than the server returns are used.
      uint64_t len = 0;
      bool bytes = fmt == 8 && n >= 4;
      if (bytes) len = data[0] | data[1] << 8 | data[2] << 16 | (uint64_t)data[3] << 24;
      if (data) XFree(data), data = nullptr;
      if (!bytes || len < 4) {
        Notice(clipFormatMsg, "\nMoof!");
        return rec;
      }
      if (!FitsBudget(len)) {
        Notice("Insufficient memory to retrieve clipboard!", "\nShucks!");
        return rec;
      }
      if (XGetWindowProperty(theDisp, rootW, a, 0, (long)((len + 3) / 4), False, AnyPropertyType, &type, &fmt, &n,
                             &left, &data) != Success ||
          !data) {
        Notice("Insufficient memory to retrieve clipboard!", "\nShucks!");
        return rec;
      }
      if (fmt != 8 || n < len) {
        XFree(data);
        Notice(clipFormatMsg, "\nMoof!");
        return rec;
      }
      try {
        rec.assign(data, data + len);
      } catch (const std::bad_alloc &) {
        Notice("Insufficient memory to retrieve clipboard!", "\nShucks!");
      }
      XFree(data);
      return rec;
    }
    if (data) XFree(data);
  }
  ReadClipFile(rec);
  return rec;
}

// ---- commands ----

void DoImgCopy()
{
  int x, y, w, h;
  std::vector<unsigned char> rec;
  if (!actionableSel(&x, &y, &w, &h) || !takeSelection(rec, x, y, w, h)) return;
  SaveToClip(rec);
  FlashSelection(2);
}

void DoImgCut()
{
  int x, y, w, h;
  std::vector<unsigned char> rec;
  if (!actionableSel(&x, &y, &w, &h) || !takeSelection(rec, x, y, w, h)) return;
  FlashSelection(2);
  SaveToClip(rec);
  fillArea(x, y, w, h);
  regenerate();
}

void DoImgClear()
{
  int x, y, w, h;
  if (!actionableSel(&x, &y, &w, &h)) return;
  FlashSelection(2);
  fillArea(x, y, w, h);
  regenerate();
}

void DoImgPaste()
{
  if (!pic || !PasteAllowed()) {
    bell();
    return;
  }
  std::vector<unsigned char> rec = ReadClip();
  if (rec.empty()) return;
  ClipInfo ci;
  if (!ClipRecordInfo(rec.data(), rec.size(), &ci)) {
    Notice(clipFormatMsg, "\nMoof!");
    return;
  }
  if (!HaveSelection()) {
    // A place of the clipboard's size in the middle of what is seen; the
    // next Paste fills it.
    SetSelRCoords(cXOFF + (cWIDE - ci.w) / 2, cYOFF + (cHIGH - ci.h) / 2, ci.w, ci.h);
    EnableSelection(1);
    return;
  }
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  pasteRecord(rec, ci, x, y, w, h);
}
