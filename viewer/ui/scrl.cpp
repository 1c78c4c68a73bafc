// Scrollbars. The thumb position and the value from a drag are computed in
// 64 bits, so the long ranges of text windows cannot overflow; a bar too
// short for its thumb to travel keeps the thumb at its lowest position and
// ignores drags (arrows and page regions still step). Unit-wide images, the
// eight 13x13 arrow bitmaps and the 25% grey trough stipple, are made on the
// first SCCreate; they are one-bit, so every bar shares them.
#include "scrl.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "../core/host.h"
#include "butt.h"
#include "misc.h"

namespace {

// Thickness of every bar, and also the length of each arrow box along it; the thumb is a square of
// this size.
constexpr int TSIZE = 19;
enum { UP, DOWN, LEFT, RIGHT };
// Indexed by UP..RIGHT; drawArrow uses the outline bitmap normally and the filled one while that
// arrow is held (lit).
std::array<Pixmap, 4> arrowOutline{}, arrowFilled{};
// Besides being the trough stipple, a nonzero value marks that makeImages has already run.
Pixmap grayStip;

using Bits13 = std::array<std::array<bool, 13>, 13>;

// The arrow pointing up: a triangle from the tip at row 2 to its base at
// row 10; the other directions are its turns.
Bits13 upArrow(bool filled)
{
  Bits13 f{};
  for (int y = 2; y <= 10; y++) {
    // Half-width grows from 0 at the tip to (10-2)*5/8 = 5 at the base, so row 10 spans columns
    // 1..11 around the centre column 6.
    int hw = (y - 2) * 5 / 8;
    for (int x = 6 - hw; x <= 6 + hw; x++) f[(size_t)y][(size_t)x] = true;
  }
  if (filled) return f;
  // The outline keeps a triangle pixel only when at least one of its four neighbours is outside
  // it; pixels outside the grid count as outside, so the edges survive.
  Bits13 o{};
  auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < 13 && y < 13 && f[(size_t)y][(size_t)x]; };
  for (int y = 0; y < 13; y++)
    for (int x = 0; x < 13; x++)
      o[(size_t)y][(size_t)x] = at(x, y) && !(at(x - 1, y) && at(x + 1, y) && at(x, y - 1) && at(x, y + 1));
  return o;
}

// Packs the up arrow into X bitmap order (two bytes per 13-pixel row, lowest bit leftmost),
// reading each destination pixel from its turned source pixel.
Pixmap bitmap13(const Bits13 &up, int dir)
{
  std::array<unsigned char, 26> data{};
  for (int y = 0; y < 13; y++)
    for (int x = 0; x < 13; x++) {
      int sx = x, sy = y;
      switch (dir) {
        // LEFT transposes, so the tip at row 2 lands in column 2; RIGHT reads (y, 12-x), putting
        // the tip at column 10.
        case DOWN: sy = 12 - y; break;
        case LEFT: sx = y; sy = x; break;
        case RIGHT: sx = y; sy = 12 - x; break;
        default: break;
      }
      // Example: x = 9 in row y sets bit 1 of byte y*2+1.
      if (up[(size_t)sy][(size_t)sx]) data[(size_t)y * 2 + (size_t)x / 8] |= (unsigned char)(1 << (x % 8));
    }
  return XCreateBitmapFromData(theDisp, rootW, reinterpret_cast<char *>(data.data()), 13, 13);
}

void makeImages()
{
  // The images are made on the first call only; later bars reuse the same pixmaps.
  if (grayStip) return;
  Bits13 o = upArrow(false), f = upArrow(true);
  for (int d = 0; d < 4; d++) {
    arrowOutline[(size_t)d] = bitmap13(o, d);
    arrowFilled[(size_t)d] = bitmap13(f, d);
  }
  static const char gray25[] = {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44};
  grayStip = XCreateBitmapFromData(theDisp, rootW, gray25, 8, 8);
}

// The window's size for a layout: TSIZE across, len along.
void layout(SCRL *sp, int vert, int len)
{
  sp->vert = vert;
  sp->len = len;
  sp->w = vert ? TSIZE : len;
  sp->h = vert ? len : TSIZE;
  sp->tsize = TSIZE;
  // tmin is just past the first arrow and its one-pixel divider; tmax keeps the whole thumb before
  // the far divider. With len 200: tmin 20, tmax 161, so the thumb ends at 179 and the divider
  // sits at 180.
  sp->tmin = TSIZE + 1;
  sp->tmax = len - 2 * TSIZE - 1;
  sp->uplit = sp->dnlit = 0;
}

// Maps val linearly from [min, max] onto [tmin, tmax], truncating; e.g. tmin 20, tmax 161, range
// 0..100, val 50 gives 20 + 141*50/100 = 90.
int thumbPos(const SCRL *sp)
{
  // With no room to travel, or an empty range, the thumb stays at tmin and nothing is divided by
  // zero.
  if (sp->tmax <= sp->tmin || sp->max <= sp->min) return sp->tmin;
  int64_t span = (int64_t)sp->tmax - sp->tmin;
  return sp->tmin + (int)(span * ((int64_t)sp->val - sp->min) / ((int64_t)sp->max - sp->min));
}

// Fills a rectangle given along/across the bar.
void fillAlong(const SCRL *sp, int p, int q, int plen, int qlen)
{
  // On a bar too short for its parts, the computed sizes can be zero or negative; those are
  // skipped.
  if (plen <= 0 || qlen <= 0) return;
  if (sp->vert)
    XFillRectangle(theDisp, sp->win, theGC, q, p, (unsigned)qlen, (unsigned)plen);
  else
    XFillRectangle(theDisp, sp->win, theGC, p, q, (unsigned)plen, (unsigned)qlen);
}
void lineAlong(const SCRL *sp, int p1, int q1, int p2, int q2)
{
  if (sp->vert)
    XDrawLine(theDisp, sp->win, theGC, q1, p1, q2, p2);
  else
    XDrawLine(theDisp, sp->win, theGC, p1, q1, p2, q2);
}

void drawThumb(SCRL *sp)
{
  // The trough lies between the two divider lines; clearing it repaints the background that
  // SCSetRange chose, which erases the old thumb.
  int ts = sp->tsize, trough = sp->len - 2 * ts - 2;
  if (trough > 0) {
    if (sp->vert)
      XClearArea(theDisp, sp->win, 0, ts + 1, (unsigned)ts, (unsigned)trough, False);
    else
      XClearArea(theDisp, sp->win, ts + 1, 0, (unsigned)trough, (unsigned)ts, False);
  }
  // An inactive bar shows only its empty trough.
  if (!sp->active) return;
  int t = sp->tpos;
  XSetForeground(theDisp, theGC, sp->bg);
  fillAlong(sp, t + 1, 1, ts - 2, ts - 2);
  XSetForeground(theDisp, theGC, sp->fg);
  if (sp->vert)
    XDrawRectangle(theDisp, sp->win, theGC, 0, t, (unsigned)(ts - 1), (unsigned)(ts - 1));
  else
    XDrawRectangle(theDisp, sp->win, theGC, t, 0, (unsigned)(ts - 1), (unsigned)(ts - 1));
  // Four grip lines across the thumb, 6, 8, 10 and 12 pixels along from its start.
  for (int k = 6; k <= 12; k += 2) lineAlong(sp, t + k, 6, t + k, 12);
  if (sp->vert)
    Draw3dRect(sp->win, 1, t + 1, (unsigned)(ts - 3), (unsigned)(ts - 3), 0, 2, sp->hi, sp->lo, sp->bg);
  else
    Draw3dRect(sp->win, t + 1, 1, (unsigned)(ts - 3), (unsigned)(ts - 3), 0, 2, sp->hi, sp->lo, sp->bg);
}

// far = 0: the up/left arrow at the start; 1: the down/right arrow.
void drawArrow(SCRL *sp, int far)
{
  int ts = sp->tsize, p = far ? sp->len - ts : 0;
  int lit = far ? sp->dnlit : sp->uplit;
  XSetForeground(theDisp, theGC, sp->bg);
  fillAlong(sp, p, 0, ts, ts);
  int dir = sp->vert ? (far ? DOWN : UP) : (far ? RIGHT : LEFT);
  Pixmap bm = lit ? arrowFilled[(size_t)dir] : arrowOutline[(size_t)dir];
  int ax = 3, ay = 3;
  // The far arrow's bitmap sits 3 pixels into its box, which starts at len - 19.
  if (far) (sp->vert ? ay : ax) = sp->len - 16;
  XSetForeground(theDisp, theGC, sp->fg);
  XSetBackground(theDisp, theGC, sp->bg);
  // Plane 1 of the bitmap: set bits are painted in fg, clear bits in bg.
  XCopyPlane(theDisp, bm, sp->win, theGC, 0, 0, 13, 13, ax, ay, 1);
  int x = sp->vert ? 0 : p, y = sp->vert ? p : 0;
  Draw3dRect(sp->win, x, y, (unsigned)(ts - 1), (unsigned)(ts - 1), lit, 2, sp->hi, sp->lo, sp->bg);
  XFlush(theDisp);
}

enum Where { S_NONE, S_UP, S_DOWN, S_PAGEUP, S_PAGEDOWN, S_THUMB };

// p is the position along the bar and q the position across it.
Where whereInScrl(const SCRL *sp, int mx, int my)
{
  int p = sp->vert ? my : mx, q = sp->vert ? mx : my;
  if (q < 0 || q > sp->tsize || p < 0 || p > sp->len) return S_NONE;
  if (p < sp->tmin) return S_UP;
  // An inactive bar has no thumb or page regions; in practice SCTrack does not call this for such
  // a bar.
  if (!sp->active) return p > sp->tsize + sp->tmax ? S_DOWN : S_NONE;
  if (p < sp->tpos) return S_PAGEUP;
  if (p < sp->tpos + sp->tsize) return S_THUMB;
  // tsize + tmax is where the thumb ends at its highest position (180 for len 200); anything past
  // it is the far arrow.
  if (p <= sp->tsize + sp->tmax) return S_PAGEDOWN;
  return S_DOWN;
}

void setLit(SCRL *sp, int far, int lit)
{
  (far ? sp->dnlit : sp->uplit) = lit;
  drawArrow(sp, far);
}

// One step is taken at once, then, after Timer(240), one per Timer(80) while the pointer stays on
// the arrow; leaving the arrow unlights it and stops stepping.
void trackArrow(SCRL *sp, int far)
{
  auto step = [&]() {
    // Steps only while the value can still move, so the hook is never called at the ends.
    if (far ? sp->val < sp->max : sp->val > sp->min) SCSetVal(sp, sp->val + (far ? 1 : -1));
  };
  const Where self = far ? S_DOWN : S_UP;
  setLit(sp, far, 1);
  step();
  Timer(240);
  int px = -1, py = -1;
  while (TrackPointer(sp->win, &px, &py)) {
    bool on = whereInScrl(sp, px, py) == self;
    int lit = far ? sp->dnlit : sp->uplit;
    // Stepping needs the arrow already lit, so returning onto it first relights it and only the
    // next pass steps.
    if (on && lit) {
      step();
      Timer(80);
    } else if (on != (lit != 0)) {
      setLit(sp, far, on);
    }
  }
  // The arrow is unlit once the button is released.
  setLit(sp, far, 0);
}

void trackThumb(SCRL *sp, int p0)
{
  // offset keeps the grab point at the same place on the thumb, so the thumb does not jump to the
  // pointer.
  int offset = sp->tpos - p0, last = sp->tpos;
  int px = sp->vert ? 0 : p0, py = sp->vert ? p0 : 0;
  bool held;
  do {
    held = TrackPointer(sp->win, &px, &py);
    // continue in a do-while still tests held, so the loop ends on release.
    if (sp->tmax <= sp->tmin) continue;  // no room to travel
    int pos = std::clamp(offset + (sp->vert ? py : px), sp->tmin, sp->tmax);
    if (pos == last) continue;
    last = pos;
    int64_t span = (int64_t)sp->tmax - sp->tmin;
    // Inverse of thumbPos, rounded to the nearest value: pos 90 with tmin 20, span 141 and range
    // 0..100 gives (70*100 + 70)/141 = 50.
    int64_t v = sp->min + (((int64_t)pos - sp->tmin) * ((int64_t)sp->max - sp->min) + span / 2) / span;
    SCSetVal(sp, (int)v);
  } while (held);
}

}  // namespace

void SCCreate(SCRL *sp, Window parent, int x, int y, int vert, int len, int min, int max,
              int val, int page, unsigned long fg, unsigned long bg, unsigned long hi,
              unsigned long lo, SCRLHook hook)
{
  *sp = SCRL{};
  sp->x = x;
  sp->y = y;
  sp->fg = fg;
  sp->bg = bg;
  sp->hi = hi;
  sp->lo = lo;
  sp->drawobj = hook;
  layout(sp, vert, len);
  // Without a display, only the record is filled in: layout and value, but no window and no
  // drawing.
  if (theDisp) {
    makeImages();
    sp->win = XCreateSimpleWindow(theDisp, parent, x, y, (unsigned)std::max(sp->w, 1),
                                  (unsigned)std::max(sp->h, 1), 1, fg, bg);
    if (!sp->win) FatalError("can't create scrollbar window");
  }
  // Sets the background and draws the thumb before input is selected.
  SCSetRange(sp, min, max, val, page);
  if (theDisp) XSelectInput(theDisp, sp->win, ExposureMask | ButtonPressMask);
}

void SCChange(SCRL *sp, int x, int y, int vert, int len, int min, int max, int val, int page)
{
  sp->x = x;
  sp->y = y;
  layout(sp, vert, len);
  if (theDisp)
    XMoveResizeWindow(theDisp, sp->win, x, y, (unsigned)std::max(sp->w, 1), (unsigned)std::max(sp->h, 1));
  SCSetRange(sp, min, max, val, page);
}

void SCSetRange(SCRL *sp, int min, int max, int val, int page)
{
  sp->min = min;
  // A max below min is raised to min, which makes the bar inactive.
  sp->max = std::max(min, max);
  sp->page = page;
  // Active only when the range holds at least two values.
  sp->active = min < max;
  if (theDisp && sp->win) {
    if (!sp->active) {
      XSetWindowBackground(theDisp, sp->win, sp->bg);
    } else if (ctrlColor) {
      XSetWindowBackground(theDisp, sp->win, sp->lo);
    } else {
      // Without ctrlColor, the active trough is tiled with a fg/bg stipple at the display's depth.
      Pixmap tile = XCreatePixmapFromBitmapData(theDisp, sp->win, const_cast<char *>("\x11\x44\x11\x44\x11\x44\x11\x44"),
                                                8, 8, sp->fg, sp->bg, (unsigned)dispDEEP);
      XSetWindowBackgroundPixmap(theDisp, sp->win, tile);
      XFreePixmap(theDisp, tile);  // the window keeps its own reference
    }
  }
  // The sentinel makes SCSetVal treat even an unchanged val as new, so the thumb is redrawn and
  // the hook runs (with delta 0).
  sp->val = SCRL_UNKNOWN;
  SCSetVal(sp, val);
}

int SCSetVal(SCRL *sp, int val)
{
  val = std::clamp(val, sp->min, sp->max);
  // Returns 0, with no redraw and no hook call, when the clamped value equals the current one.
  if (val == sp->val) return 0;
  int old = sp->val == SCRL_UNKNOWN ? val : sp->val;
  sp->val = val;
  // tpos is recomputed only when active; an inactive bar keeps its old tpos, which drawThumb does
  // not draw.
  if (sp->active) sp->tpos = thumbPos(sp);
  if (theDisp && sp->win) drawThumb(sp);
  // The hook gets the signed change: going from 10 to 13 passes 3.
  if (sp->drawobj) sp->drawobj(val - old, sp);
  if (theDisp) XFlush(theDisp);
  return 1;
}

// Full repaint after an expose: both arrows, the dividers at ts and len-ts-1, then the trough and
// thumb.
void SCRedraw(SCRL *sp)
{
  if (!theDisp) return;
  XClearWindow(theDisp, sp->win);
  drawArrow(sp, 0);
  drawArrow(sp, 1);
  XSetForeground(theDisp, theGC, sp->fg);
  int ts = sp->tsize;
  lineAlong(sp, ts, 0, ts, ts);
  lineAlong(sp, sp->len - ts - 1, 0, sp->len - ts - 1, ts);
  drawThumb(sp);
  XFlush(theDisp);
}

void SCTrack(SCRL *sp, int mx, int my)
{
  // An inactive bar ignores presses entirely, arrows included.
  if (!sp->active || !theDisp) return;
  switch (whereInScrl(sp, mx, my)) {
    case S_UP: trackArrow(sp, 0); break;
    case S_DOWN: trackArrow(sp, 1); break;
    // A press in a page region moves the value once by page, clamped by SCSetVal, with no repeat.
    case S_PAGEUP: SCSetVal(sp, sp->val - sp->page); break;
    case S_PAGEDOWN: SCSetVal(sp, sp->val + sp->page); break;
    case S_THUMB: trackThumb(sp, sp->vert ? my : mx); break;
    default: break;
  }
}
