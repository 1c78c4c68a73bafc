// Push, radio, check and menu buttons. Every drawing goes through theGC,
// which is left in copy mode, solid fill and all planes after each call.
// Unit-wide images are made on first use and kept for the process: the 50%
// checkerboard of the monochrome bevel, the four radio images (in the
// colours of the first radio button made), the check buttons' 11x11 mark and
// the menus' 8x8 mark.
#include "butt.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../core/host.h"
#include "misc.h"

namespace {

// Built once by makeCboard and used by every monochrome push button as the stipple for its shaded
// lower-right bevel.
Pixmap cboard50;                      // 8x8 checkerboard
// Indexed by the RB_ constants below; rbPix[0] being non-zero is what marks all four as already
// made.
std::array<Pixmap, 4> rbPix{};        // selected, selected+pressed, unselected, unselected+pressed
Pixmap cbCheck;                       // 11x11 check mark, display depth
Pixmap mbCheck;                       // 8x8 check mark bitmap

enum { RB_SEL = 0, RB_SELP = 1, RB_UNSEL = 2, RB_UNSELP = 3 };

// Without font information, a 10-pixel ascent and a 3-pixel descent stand in for layout.
int asc() { return mfinfo ? mfinfo->ascent : 10; }
int desc() { return mfinfo ? mfinfo->descent : 3; }
// Puts the middle of the text's ascent-plus-descent box on cy; with ascent 10 and descent 3 the
// baseline is cy + 10 - 6 = cy + 4.
int baseline(int cy) { return cy + asc() - (asc() + desc()) / 2; }

// '#' rows into X bitmap data (least significant bit first).
template <size_t N>
Pixmap artBitmap(const std::array<const char *, N> &art, int w)
{
  // Two bytes per row, so art wider than 16 columns does not fit; bpl is the X row stride, 2 for
  // the 11-wide art and 1 for the 8-wide art.
  std::array<unsigned char, N * 2> data{};
  int bpl = (w + 7) / 8;
  for (size_t y = 0; y < N; y++)
    for (int x = 0; x < w; x++)
      if (art[y][x] == '#') data[y * (size_t)bpl + (size_t)x / 8] |= (unsigned char)(1 << (x % 8));
  // Bits set by '#' become 1 in the bitmap; drawBitmap later turns those into the foreground
  // colour.
  return XCreateBitmapFromData(theDisp, rootW, reinterpret_cast<char *>(data.data()),
                               (unsigned)w, (unsigned)N);
}

constexpr std::array<const char *, 11> cbCheckArt = {
    "..........#", ".........##", "........###", "#......###.", "##....###..",
    "###..###...", ".#####.....", "..####.....", "...##......", "...........",
    "..........."};
constexpr std::array<const char *, 8> mbCheckArt = {
    ".......#", "......##", ".....##.", "#...##..", "##.##...", ".###....",
    "..#.....", "........"};

void makeCboard()
{
  // Made once per process; later push buttons reuse the same bitmap.
  if (cboard50) return;
  static const char bits[] = {0x55, (char)0xaa, 0x55, (char)0xaa, 0x55, (char)0xaa, 0x55, (char)0xaa};
  cboard50 = XCreateBitmapFromData(theDisp, rootW, bits, 8, 8);
  if (!cboard50) FatalError("Unable to create cboard50 bitmap\n");
}

// XCopyPlane of plane 1 paints set bits in fg and clear bits in bg, so a bitmap takes the colours
// of the button that draws it.
void drawBitmap(Window win, Pixmap bm, int w, int h, int x, int y, unsigned long fg, unsigned long bg)
{
  XSetForeground(theDisp, theGC, fg);
  XSetBackground(theDisp, theGC, bg);
  XCopyPlane(theDisp, bm, win, theGC, 0, 0, (unsigned)w, (unsigned)h, x, y, 1);
}

// Text through the dimming stipple, for inactive labels.
void drawDimString(Window win, int x, int y, const char *s, unsigned long fg)
{
  XSetForeground(theDisp, theGC, fg);
  // With no dimming stipple the text is drawn solid, i.e. it looks active.
  if (dimStip) {
    XSetFillStyle(theDisp, theGC, FillStippled);
    XSetStipple(theDisp, theGC, dimStip);
  }
  XDrawString(theDisp, win, theGC, x, y, s, (int)std::strlen(s));
  // Restores solid fill so later drawing through the shared GC is not stippled.
  XSetFillStyle(theDisp, theGC, FillSolid);
}

void centerLabel(Window win, int cx, int cy, const char *s, int active, unsigned long fg)
{
  // Centres horizontally by half the string width and vertically through baseline().
  int x = cx - StringWidth(s) / 2, y = baseline(cy);
  if (active) {
    XSetForeground(theDisp, theGC, fg);
    XDrawString(theDisp, win, theGC, x, y, s, (int)std::strlen(s));
  } else {
    drawDimString(win, x, y, s, fg);
  }
}

// The invert mode used by menus and dial buttons: filling swaps fg and bg.
void invertMode(unsigned long fg, unsigned long bg)
{
  // GXinvert under a plane mask of fg^bg flips only the planes where the two colours differ, so a
  // filled rectangle turns fg pixels into bg and bg into fg; a second fill restores them.
  XSetFunction(theDisp, theGC, GXinvert);
  XSetPlaneMask(theDisp, theGC, fg ^ bg);
}
void copyMode()
{
  // Must follow any invertMode before other drawing, or every later call through theGC would
  // invert.
  XSetFunction(theDisp, theGC, GXcopy);
  XSetPlaneMask(theDisp, theGC, AllPlanes);
}

// ---------------------------------------------------------------- radio images

using Mask15 = std::array<std::array<bool, 15>, 15>;

// Marks pixels whose distance from the centre (7,7) is in [r0, r1); the halves split on the
// anti-diagonal x+y = 14, whose own pixels belong to neither half. Pixel (7,0) has distance 7, so
// it is in the thin ring [6.5, 7.5).
Mask15 ringMask(double r0, double r1, int side)  // side: 0 all, -1 upper left, +1 lower right
{
  Mask15 m{};
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 15; x++) {
      double d = std::hypot(x - 7, y - 7);
      if (d < r0 || d >= r1) continue;
      if (side < 0 && x + y >= 14) continue;
      if (side > 0 && x + y <= 14) continue;
      m[(size_t)y][(size_t)x] = true;
    }
  return m;
}

// Same layout as artBitmap: 15 columns need two bytes per row, 30 bytes for 15 rows.
Pixmap maskBitmap(const Mask15 &m)
{
  std::array<unsigned char, 30> data{};
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 15; x++)
      if (m[(size_t)y][(size_t)x]) data[(size_t)y * 2 + (size_t)x / 8] |= (unsigned char)(1 << (x % 8));
  return XCreateBitmapFromData(theDisp, rootW, reinterpret_cast<char *>(data.data()), 15, 15);
}

void makeRadioImages(const RBUTT *rb)
{
  // Made once, in the colours of the first radio button that reaches here; later groups share
  // these images.
  if (rbPix[0]) return;
  enum { THIN, THICK, ULARC, LRARC, ULIN, LRIN, BODY, DOT, NMASK };
  // Order matches the enum above: outer thin ring, thick ring for pressed, two half-arcs of the
  // bevel, two inner half-arcs, the filled body and the centre dot.
  std::array<Mask15, NMASK> masks = {
      ringMask(6.5, 7.5, 0), ringMask(4.5, 7.5, 0), ringMask(5.5, 6.5, -1),
      ringMask(5.5, 6.5, 1), ringMask(4.5, 5.5, -1), ringMask(4.5, 5.5, 1),
      ringMask(0, 6.5, 0), ringMask(0, 3.5, 0)};
  std::array<Pixmap, NMASK> bm{};
  bool ok = true;
  for (int i = 0; i < NMASK; i++) {
    bm[(size_t)i] = maskBitmap(masks[(size_t)i]);
    if (!bm[(size_t)i]) ok = false;
  }
  for (auto &p : rbPix) {
    p = XCreatePixmap(theDisp, rootW, 15, 15, (unsigned)dispDEEP);
    if (!p) ok = false;
  }
  // Any failed bitmap or pixmap ends the program rather than leaving blank radio images.
  if (!ok) FatalError("unable to create radio-button pixmaps");

  // Uses the mask as a stipple so only its pixels get col; later layers paint over earlier ones,
  // which is why the outline ring is laid last.
  auto lay = [&](int img, int mask, unsigned long col) {
    XSetForeground(theDisp, theGC, col);
    XSetFillStyle(theDisp, theGC, FillStippled);
    XSetStipple(theDisp, theGC, bm[(size_t)mask]);
    XFillRectangle(theDisp, rbPix[(size_t)img], theGC, 0, 0, 15, 15);
    XSetFillStyle(theDisp, theGC, FillSolid);
  };
  // Clears all four images to the background first, since stippled fills leave unmasked pixels
  // untouched.
  for (int i = 0; i < 4; i++) {
    XSetForeground(theDisp, theGC, rb->bg);
    XFillRectangle(theDisp, rbPix[(size_t)i], theGC, 0, 0, 15, 15);
  }
  // The two pressed images differ from their unpressed pairs only by the thick ring laid at the
  // end.
  for (int i : {RB_SEL, RB_SELP, RB_UNSEL, RB_UNSELP}) {
    bool sel = i == RB_SEL || i == RB_SELP;
    if (ctrlColor) {
      // Raised: light upper left, dark lower right; sunken the other way,
      // with a dark body so the chosen member stands out.
      lay(i, BODY, sel ? rb->lo : rb->bg);
      lay(i, ULARC, sel ? rb->lo : rb->hi);
      lay(i, ULIN, sel ? rb->fg : rb->hi);
      lay(i, LRARC, sel ? rb->hi : rb->lo);
      lay(i, LRIN, sel ? rb->bg : rb->lo);
      if (sel) lay(i, DOT, rb->fg);
    } else if (sel) {
      lay(i, DOT, rb->fg);
    }
    lay(i, (i == RB_SELP || i == RB_UNSELP) ? THICK : THIN, rb->fg);
  }
  // The masks are only needed while layering; the four finished pixmaps are kept.
  for (Pixmap p : bm) XFreePixmap(theDisp, p);
}

// Walks the list counting n down; returns the n-th member from 0, or nullptr when n is negative or
// past the end.
RBUTT *member(RBUTT *group, int n)
{
  if (n < 0) return nullptr;
  for (RBUTT *rb = group; rb; rb = rb->next, n--)
    if (n == 0) return rb;
  return nullptr;
}

void drawRB(RBUTT *rb, int pressed)
{
  // Picks one of the four prebuilt images, so drawing needs no geometry here.
  int img = rb->selected ? (pressed ? RB_SELP : RB_SEL) : (pressed ? RB_UNSELP : RB_UNSEL);
  XCopyArea(theDisp, rbPix[(size_t)img], rb->win, theGC, 0, 0, 15, 15, rb->x, rb->y);
  XSetForeground(theDisp, theGC, rb->fg);
  // Label starts 4 pixels right of the 15-pixel image and is centred on its middle row y+7.
  DrawString(rb->win, rb->x + 19, baseline(rb->y + 7), rb->str);
  if (!rb->active) {
    DimRect(rb->win, rb->x, rb->y, 15, 15, rb->bg);
    // Dims the image and the label's text box, leaving the gap between them untouched.
    DimRect(rb->win, rb->x + 19, baseline(rb->y + 7) - asc(), (unsigned)StringWidth(rb->str),
            (unsigned)(asc() + desc()), rb->bg);
  }
}

// ---------------------------------------------------------------- check buttons

void drawCB(CBUTT *cb, int pressed)
{
  // Clears only the 13x13 interior; the border and bevel are drawn over the rest.
  XSetForeground(theDisp, theGC, cb->bg);
  XFillRectangle(theDisp, cb->win, theGC, cb->x + 2, cb->y + 2, 13, 13);
  XSetForeground(theDisp, theGC, cb->fg);
  // A 16x16 outline covers 17 pixels, the same area DimRect dims below.
  XDrawRectangle(theDisp, cb->win, theGC, cb->x, cb->y, 16, 16);
  // A monochrome press thickens the border instead of sinking a bevel.
  if (pressed && !ctrlColor) {
    XSetForeground(theDisp, theGC, cb->fg);
    XDrawRectangle(theDisp, cb->win, theGC, cb->x + 1, cb->y + 1, 14, 14);
  } else {
    Draw3dRect(cb->win, cb->x + 1, cb->y + 1, 14, 14, pressed ? 1 : 0, 2, cb->hi, cb->lo, cb->bg);
  }
  // The 11x11 mark sits 3 pixels inside the box.
  if (cb->val) XCopyArea(theDisp, cbCheck, cb->win, theGC, 0, 0, 11, 11, cb->x + 3, cb->y + 3);
  XSetForeground(theDisp, theGC, cb->fg);
  DrawString(cb->win, cb->x + 20, baseline(cb->y + 8), cb->str);
  if (!cb->active) {
    DimRect(cb->win, cb->x, cb->y, 17, 17, cb->bg);
    DimRect(cb->win, cb->x + 20, baseline(cb->y + 8) - asc(), (unsigned)StringWidth(cb->str),
            (unsigned)(asc() + desc()), cb->bg);
  }
}

// A press tracked on a square image: follows the pointer in and out of the
// w x w area at (x, y), redrawing on each change; true if released inside.
template <class Draw>
bool trackSquare(Window win, int x, int y, int w, Draw draw)
{
  // Shows the pressed look at once and waits 75 ms so even a quick click is visible.
  draw(1);
  XFlush(theDisp);
  Timer(75);
  bool in = true, held, seen = false;
  int px = x, py = y;
  do {
    held = TrackPointer(win, &px, &py);
    // Without this, a press already released by the first read would count as released inside and
    // fire.
    if (!held && !seen) break;  // released before the first read
    seen = true;
    bool now = px >= x && px < x + w && py >= y && py < y + w;
    if (now != in) {
      in = now;
      draw(in ? 1 : 0);
      XFlush(theDisp);
    }
  } while (held);
  // Only a release inside restores the unpressed look here; leaving the area already redrew it
  // unpressed.
  if (in) draw(0);
  return in;
}

// ---------------------------------------------------------------- menus

void mbLabel(MBUTT *mb, char *out, size_t n)
{
  // The title wins; otherwise the first flagged item, or the first item if none is flagged; an
  // empty list gives an empty label.
  const char *s = "";
  if (mb->title) {
    s = mb->title;
  } else if (mb->nlist > 0) {
    int k = 0;
    for (int i = 0; i < mb->nlist; i++)
      if (mb->flags[i]) {
        k = i;
        break;
      }
    s = mb->list[k];
  }
  std::snprintf(out, n, "%s", s);
  // Only the text before a tab is shown on the button; the part after it is the menu's right
  // column.
  if (char *t = std::strchr(out, '\t')) *t = '\0';
}

// The item cut at 255 characters, as drawn.
void itemText(const char *s, char *out) { std::snprintf(out, 256, "%s", s); }

// An item made of the single byte '\001' is drawn as a separator line and can never be chosen.
bool isSeparator(const char *s) { return s[0] == '\001' && s[1] == '\0'; }

}  // namespace

bool TrackPointer(Window win, int *x, int *y)
{
  // A few milliseconds between reads keep a held button from costing a
  // whole processor; outcomes and delays stay as with continuous reading.
  Timer(4);
  // Returns false when the pointer is not on win's screen, which callers treat as a release;
  // otherwise reports whether button 1 is still down, with x and y relative to win.
  Window rW, cW;
  int rx, ry, wx, wy;
  unsigned int mask;
  if (!XQueryPointer(theDisp, win, &rW, &cW, &rx, &ry, &wx, &wy, &mask)) return false;
  *x = wx;
  *y = wy;
  return (mask & Button1Mask) != 0;
}

void SetFixedHints(Window win, int x, int y, int w, int h)
{
  XSizeHints hints{};
  // Equal minimum and maximum sizes tell the window manager the window cannot be resized.
  hints.flags = USPosition | USSize | PMinSize | PMaxSize;
  hints.x = x;
  hints.y = y;
  hints.width = hints.min_width = hints.max_width = w;
  hints.height = hints.min_height = hints.max_height = h;
  XSetWMNormalHints(theDisp, win, &hints);
}

// ---------------------------------------------------------------- push buttons

void BTCreate(BUTT *bp, Window win, int x, int y, int w, int h, const char *str,
              unsigned long fg, unsigned long bg, unsigned long hi, unsigned long lo)
{
  *bp = BUTT{};
  bp->win = win;
  bp->x = x;
  bp->y = y;
  bp->w = w;
  bp->h = h;
  bp->str = str;
  bp->fg = fg;
  bp->bg = bg;
  bp->hi = hi;
  bp->lo = lo;
  bp->active = 1;
  bp->pix = None;
  // The bevel width in pixels; BTRedraw narrows it by one while the button is lit.
  bp->style = 3;
  // Makes the checkerboard that the monochrome bevel in BTRedraw needs, before any redraw.
  if (theDisp) makeCboard();
}

void BTRedraw(BUTT *bp)
{
  if (!theDisp) return;
  // An inactive button is never shown lit, even if it was toggled on.
  if (!bp->active) bp->lit = 0;
  Window win = bp->win;
  int x = bp->x, y = bp->y, w = bp->w, h = bp->h;
  // With style 3, b is 3 normally and 2 when lit, so a lit button looks pressed in.
  int b = bp->lit ? std::max(bp->style - 1, 0) : bp->style;

  // In colour the bevel comes from Draw3dRect and only an extra inner rectangle marks the lit
  // state.
  if (ctrlColor) {
    XSetForeground(theDisp, theGC, bp->bg);
    XFillRectangle(theDisp, win, theGC, x + 1, y + 1, (unsigned)(w - 1), (unsigned)(h - 1));
    Draw3dRect(win, x + 1, y + 1, (unsigned)(w - 2), (unsigned)(h - 2), 0, bp->style, bp->hi, bp->lo, bp->bg);
    XSetForeground(theDisp, theGC, bp->fg);
    XDrawRectangle(theDisp, win, theGC, x, y, (unsigned)w, (unsigned)h);
    if (bp->lit) XDrawRectangle(theDisp, win, theGC, x + 1, y + 1, (unsigned)(w - 2), (unsigned)(h - 2));
  } else {
    XSetForeground(theDisp, theGC, bp->bg);
    XFillRectangle(theDisp, win, theGC, x, y, (unsigned)w, (unsigned)h);
    XSetForeground(theDisp, theGC, bp->fg);
    XDrawRectangle(theDisp, win, theGC, x, y, (unsigned)w, (unsigned)h);
    // Outline of the lower-right bevel: from the bottom-left corner in to the inner face, up its
    // right side, out to the top-right corner and back down the outer right edge; it is then
    // filled through the 50% checkerboard as a shade.
    XPoint poly[] = {{(short)x, (short)(y + h)}, {(short)(x + b), (short)(y + h - b)},
                     {(short)(x + w - b), (short)(y + h - b)}, {(short)(x + w - b), (short)(y + b)},
                     {(short)(x + w), (short)y}, {(short)(x + w), (short)(y + h)},
                     {(short)x, (short)(y + h)}};
    XSetFillStyle(theDisp, theGC, FillStippled);
    XSetStipple(theDisp, theGC, cboard50);
    XFillPolygon(theDisp, win, theGC, poly, 7, Complex, CoordModeOrigin);
    XSetFillStyle(theDisp, theGC, FillSolid);
    XPoint in[] = {{(short)(x + b), (short)(y + b)}, {(short)(x + b), (short)(y + h - b)},
                   {(short)(x + w - b), (short)(y + h - b)}, {(short)(x + w - b), (short)(y + b)},
                   {(short)(x + b), (short)(y + b)}};
    // The inner face outline, then four short diagonals joining its corners to the outer ones.
    XDrawLines(theDisp, win, theGC, in, 5, CoordModeOrigin);
    XDrawLine(theDisp, win, theGC, x + 1, y + 1, x + b, y + b);
    XDrawLine(theDisp, win, theGC, x + 1, y + h - 1, x + b, y + h - b);
    XDrawLine(theDisp, win, theGC, x + w - 1, y + h - 1, x + w - b, y + h - b);
    XDrawLine(theDisp, win, theGC, x + w - 1, y + 1, x + w - b, y + b);
    if (bp->lit) {
      XDrawRectangle(theDisp, win, theGC, x + 2, y + 2, (unsigned)(w - 4), (unsigned)(h - 4));
      XDrawRectangle(theDisp, win, theGC, x + 1, y + 1, (unsigned)(w - 2), (unsigned)(h - 2));
    }
  }

  if (bp->pix) {
    // Centres the image, rounding up; w 20 and pw 9 give an offset of 6.
    int px = x + (w - bp->pw + 1) / 2, py = y + (h - bp->ph + 1) / 2;
    // A colour pixmap is copied as is; a bitmap is painted in the button's fg and bg.
    if (bp->colpix)
      XCopyArea(theDisp, bp->pix, win, theGC, 0, 0, (unsigned)bp->pw, (unsigned)bp->ph, px, py);
    else
      drawBitmap(win, bp->pix, bp->pw, bp->ph, px, py, bp->fg, bp->bg);
    if (!bp->active) DimRect(win, px, py, (unsigned)bp->pw, (unsigned)bp->ph, bp->bg);
  } else if (bp->str) {
    centerLabel(win, x + w / 2, y + h / 2, bp->str, bp->active, bp->fg);
  }
}

void BTSetActive(BUTT *bp, int act)
{
  // Redraws only on a real change.
  if (bp->active == act) return;
  bp->active = act;
  BTRedraw(bp);
}

int BTTrack(BUTT *bp)
{
  // Returns 0 without any drawing when the button is inactive or there is no display.
  if (!bp->active || !theDisp) return 0;
  int old = bp->lit;
  // Flips the lit state at once so the press shows before the pointer is read.
  bp->lit = !old;
  BTRedraw(bp);
  XFlush(theDisp);
  Timer(120);

  // A press already released at the first read (a quick click, or one
  // faked for a key) ends as it began: fired.
  int px = bp->x, py = bp->y;
  bool held, seen = false;
  do {
    held = TrackPointer(bp->win, &px, &py);
    if (!held && !seen) break;
    seen = true;
    bool in = px >= bp->x && px < bp->x + bp->w && py >= bp->y && py < bp->y + bp->h;
    // Inside the button shows the flipped state, outside the state it had before the press.
    int want = in ? !old : old;
    if (want != bp->lit) {
      bp->lit = want;
      BTRedraw(bp);
      XFlush(theDisp);
    }
  } while (held);
  // Fired when the lit state at release differs from before the press. A plain button released
  // inside goes from 0 to 1 and fires; released outside stays 0 and does not.
  int fired = bp->lit != old;
  // Only a toggle button keeps its lit state after firing.
  if (bp->lit && !bp->toggle) {
    bp->lit = 0;
    BTRedraw(bp);
  }
  XFlush(theDisp);
  return fired;
}

// ---------------------------------------------------------------- radio buttons

RBUTT *RBCreate(RBUTT *group, Window win, int x, int y, const char *str, unsigned long fg,
                unsigned long bg, unsigned long hi, unsigned long lo)
{
  // Radio buttons are heap nodes linked through next; the group argument is the list's head.
  auto *rb = new (std::nothrow) RBUTT{};
  if (!rb) FatalError("couldn't malloc RBUTT");
  rb->win = win;
  rb->x = x;
  rb->y = y;
  rb->str = str;
  rb->active = 1;
  rb->fg = fg;
  rb->bg = bg;
  rb->hi = hi;
  rb->lo = lo;
  // A new group's first button is selected; later members join unselected, so a group keeps one
  // selection.
  rb->selected = group ? 0 : 1;
  if (group) {
    // Appends at the tail, so member indexes follow creation order.
    RBUTT *last = group;
    while (last->next) last = last->next;
    last->next = rb;
  }
  // The first button made also fixes the colours of the shared radio images.
  if (theDisp) makeRadioImages(rb);
  return rb;
}

void RBRedraw(RBUTT *group, int n)
{
  if (!theDisp) return;
  // A negative n redraws the whole group; an index past the end draws nothing.
  if (n < 0) {
    for (RBUTT *rb = group; rb; rb = rb->next) drawRB(rb, 0);
  } else if (RBUTT *rb = member(group, n)) {
    drawRB(rb, 0);
  }
}

void RBSelect(RBUTT *group, int n)
{
  RBUTT *rb = member(group, n);
  int cur = RBWhich(group);
  // Nothing changes when n is out of range, already selected, or no member is selected at all.
  if (!rb || cur < 0 || cur == n) return;
  RBUTT *old = member(group, cur);
  old->selected = 0;
  rb->selected = 1;
  if (theDisp) {
    drawRB(old, 0);
    drawRB(rb, 0);
  }
}

// Index of the first selected member counting from 0, or -1 when none is selected.
int RBWhich(RBUTT *group)
{
  int i = 0;
  for (RBUTT *rb = group; rb; rb = rb->next, i++)
    if (rb->selected) return i;
  return -1;
}

int RBCount(RBUTT *group)
{
  int i = 0;
  for (RBUTT *rb = group; rb; rb = rb->next) i++;
  return i;
}

void RBSetActive(RBUTT *group, int n, int act)
{
  RBUTT *rb = member(group, n);
  if (!rb || rb->active == act) return;
  rb->active = act;
  if (theDisp) drawRB(rb, 0);
}

// Only the 15x15 image area counts as a hit, not the label; returns the member index or -1.
int RBClick(RBUTT *group, int mx, int my)
{
  int i = 0;
  for (RBUTT *rb = group; rb; rb = rb->next, i++)
    if (mx >= rb->x && mx < rb->x + 15 && my >= rb->y && my < rb->y + 15) return i;
  return -1;
}

int RBTrack(RBUTT *group, int n)
{
  RBUTT *rb = member(group, n);
  if (!rb || !rb->active || !theDisp) return 0;
  // A release outside the image leaves the selection untouched and returns 0.
  if (!trackSquare(rb->win, rb->x, rb->y, 15, [&](int p) { drawRB(rb, p); })) return 0;
  int was = RBWhich(group);
  RBSelect(group, n);
  XFlush(theDisp);
  // 1 only when the selection moved; releasing on the already selected member returns 0.
  return was != n;
}

// ---------------------------------------------------------------- check buttons

void CBCreate(CBUTT *cb, Window win, int x, int y, const char *str, unsigned long fg,
              unsigned long bg, unsigned long hi, unsigned long lo)
{
  *cb = CBUTT{win, x, y, str, 0, 1, fg, bg, hi, lo};
  // The check-mark image is made once, in the colours of the first check button created with a
  // display.
  if (!theDisp || cbCheck) return;
  Pixmap bm = artBitmap(cbCheckArt, 11);
  cbCheck = XCreatePixmap(theDisp, rootW, 11, 11, (unsigned)dispDEEP);
  // If either allocation fails the mark stays unmade and drawCB copies from an empty pixmap.
  if (bm && cbCheck) {
    drawBitmap(cbCheck, bm, 11, 11, 0, 0, fg, bg);
    XFreePixmap(theDisp, bm);
  }
}

void CBRedraw(CBUTT *cb)
{
  if (theDisp) drawCB(cb, 0);
}

void CBSetActive(CBUTT *cb, int act)
{
  if (cb->active == act) return;
  cb->active = act;
  CBRedraw(cb);
}

int CBClick(CBUTT *cb, int mx, int my)
{
  // Hit area is the 16x16 box only, not the label.
  return mx >= cb->x && mx < cb->x + 16 && my >= cb->y && my < cb->y + 16;
}

int CBTrack(CBUTT *cb)
{
  if (!cb->active || !theDisp) return 0;
  // Toggles only on a release inside the box; the value is flipped before the final redraw so the
  // mark appears at once.
  if (!trackSquare(cb->win, cb->x, cb->y, 16, [&](int p) { drawCB(cb, p); })) return 0;
  cb->val = !cb->val;
  drawCB(cb, 0);
  XFlush(theDisp);
  return 1;
}

// ---------------------------------------------------------------- menu buttons

void MBCreate(MBUTT *mb, Window win, int x, int y, int w, int h, const char *title,
              const char **list, int nlist, unsigned long fg, unsigned long bg,
              unsigned long hi, unsigned long lo)
{
  *mb = MBUTT{};
  mb->win = win;
  mb->x = x;
  mb->y = y;
  mb->w = w;
  mb->h = h;
  mb->title = title;
  mb->active = 1;
  mb->list = list;
  // The flag and dim tables have room for this many items only.
  mb->nlist = std::clamp(nlist, 0, MAXMBLEN);
  mb->fg = fg;
  mb->bg = bg;
  mb->hi = hi;
  mb->lo = lo;
  if (!theDisp) return;
  // The 8x8 menu check mark is shared by all menus and drawn in each menu's colours when shown.
  if (!mbCheck) mbCheck = artBitmap(mbCheckArt, 8);

  XSetWindowAttributes attr{};
  attr.background_pixel = bg;
  attr.border_pixel = fg;
  attr.save_under = True;
  attr.colormap = theCmap;
  attr.event_mask = ExposureMask | VisibilityChangeMask;
  // A child of the root, not of the owner: a menu longer than its owner's
  // window must show whole. Placed by MBTrack, unmanaged like any pop-up menu.
  attr.override_redirect = True;
  // Sized to the button for now; MBTrack moves and resizes it to the menu's full size every time
  // it opens.
  mb->mwin = XCreateWindow(theDisp, RootWindow(theDisp, theScreen), x, y, (unsigned)std::max(w, 1),
                           (unsigned)std::max(h, 1), 2, dispDEEP, InputOutput, theVisual,
                           CWBackPixel | CWBorderPixel | CWSaveUnder | CWColormap | CWEventMask |
                               CWOverrideRedirect,
                           &attr);
  if (!mb->mwin) FatalError("can't create popup menu window!");
  // Ties the pop-up to the owner window for the window manager.
  XSetTransientForHint(theDisp, mb->mwin, win);
}

void MBRedraw(MBUTT *mb)
{
  if (!theDisp) return;
  Window win = mb->win;
  int x = mb->x, y = mb->y, w = mb->w, h = mb->h;
  XSetForeground(theDisp, theGC, mb->bg);
  XFillRectangle(theDisp, win, theGC, x + 1, y + 1, (unsigned)(w - 1), (unsigned)(h - 1));
  XSetForeground(theDisp, theGC, mb->fg);
  XDrawRectangle(theDisp, win, theGC, x, y, (unsigned)w, (unsigned)h);
  Draw3dRect(win, x + 1, y + 1, (unsigned)(w - 2), (unsigned)(h - 2), 0, 2, mb->hi, mb->lo, mb->bg);
  XSetForeground(theDisp, theGC, mb->fg);
  // Two lines each along the bottom and right edges draw a 2-pixel drop shadow outside the
  // button's rectangle.
  for (int i = 1; i <= 2; i++) {
    XDrawLine(theDisp, win, theGC, x + 2, y + h + i, x + w + i, y + h + i);
    XDrawLine(theDisp, win, theGC, x + w + i, y + h + i, x + w + i, y + 2);
  }
  if (mb->pix) {
    int px = x + (w - mb->pw + 1) / 2, py = y + (h - mb->ph + 1) / 2;
    drawBitmap(win, mb->pix, mb->pw, mb->ph, px, py, mb->fg, mb->bg);
    if (!mb->active) DimRect(win, px, py, (unsigned)mb->pw, (unsigned)mb->ph, mb->bg);
  } else {
    char label[256];
    mbLabel(mb, label, sizeof label);
    centerLabel(win, x + w / 2, y + h / 2, label, mb->active, mb->fg);
  }
}

void MBSetActive(MBUTT *mb, int act)
{
  if (mb->active == act) return;
  mb->active = act;
  MBRedraw(mb);
}

int MBClick(MBUTT *mb, int mx, int my)
{
  return mx >= mb->x && mx < mb->x + mb->w && my >= mb->y && my < mb->y + mb->h;
}

int MBWhich(MBUTT *mb)
{
  // Without hascheck no item counts as chosen, even if flags are set.
  if (!mb->hascheck) return -1;
  for (int i = 0; i < mb->nlist; i++)
    if (mb->flags[i]) return i;
  return -1;
}

void MBSelect(MBUTT *mb, int n)
{
  // Ignored for menus without check marks, indexes out of range or the already flagged item.
  if (!mb->hascheck || n < 0 || n >= mb->nlist || mb->flags[n]) return;
  std::memset(mb->flags, 0, sizeof mb->flags);
  mb->flags[n] = 1;
  // A titled menu's label does not depend on the flags, so only an untitled one is redrawn.
  if (!mb->title) MBRedraw(mb);
}

int MBTrack(MBUTT *mb)
{
  if (!mb->active || mb->nlist <= 0 || !theDisp) return -1;
  const int A = asc(), D = desc();
  // T is the title band height; without a title it is -2, so rows start at T + 2 = 0.
  const int T = mb->title ? A + D + 6 : -2;
  const int I = A + D + 3;
  char buf[256];

  // L is the widest left text, R the widest text after a tab; a tabbed item needs its left part
  // plus R plus a 4-pixel gap.
  int L = 1, R = 0;
  for (int i = 0; i < mb->nlist; i++) {
    itemText(mb->list[i], buf);
    if (char *tab = std::strchr(buf, '\t')) {
      *tab = '\0';
      R = std::max(R, StringWidth(tab + 1));
      L = std::max(L, StringWidth(buf) + R + 4);
    } else {
      L = std::max(L, StringWidth(buf));
    }
  }
  // Room for check marks is made if the menu uses them or any item is flagged.
  bool check = mb->hascheck != 0;
  for (int i = 0; i < mb->nlist; i++) check = check || mb->flags[i];
  int M = L + 8;
  if (check && mb->title) M = L + 16;
  // Never narrower than the button; H counts every row. With ascent 10, descent 3, a title and 5
  // items: T = 19, I = 16, H = 19 + 80 + 2 = 101.
  M = std::max(M, mb->w + 1);
  const int H = T + mb->nlist * I + 2;
  int mx = mb->x - 1, my = mb->y - 1;
  // A titled menu wider than its button is centred on it; button width 60 and menu width 100 move
  // it 20 pixels left.
  if (mb->title && M > mb->w) mx -= (M - mb->w) / 2;

  // From the owner's coordinates to the root's, kept on the screen (with
  // the two-pixel border).
  Window child;
  XTranslateCoordinates(theDisp, mb->win, RootWindow(theDisp, theScreen), mx, my, &mx, &my, &child);
  int sw = DisplayWidth(theDisp, theScreen), sh = DisplayHeight(theDisp, theScreen);
  mx = std::max(0, std::min(mx, sw - M - 4));
  my = std::max(0, std::min(my, sh - H - 4));
  XMoveResizeWindow(theDisp, mb->mwin, mx, my, (unsigned)M, (unsigned)H);
  SetFixedHints(mb->mwin, mx, my, M, H);
  XMapRaised(theDisp, mb->mwin);
  XEvent ev;
  // Waits until the pop-up is visible, since drawing on it before that would not appear.
  XWindowEvent(theDisp, mb->mwin, VisibilityChangeMask, &ev);

  Window w = mb->mwin;
  if (mb->title) {
    XSetForeground(theDisp, theGC, mb->fg);
    CenterString(w, M / 2 - 1, (T - 2) / 2, mb->title);
    if (ctrlColor) {
      XDrawLine(theDisp, w, theGC, 0, T - 2, M, T - 2);
      XSetForeground(theDisp, theGC, mb->lo);
      XDrawLine(theDisp, w, theGC, 0, T - 1, M, T - 1);
      XSetForeground(theDisp, theGC, mb->hi);
      XDrawLine(theDisp, w, theGC, 0, T, M, T);
    } else {
      XDrawLine(theDisp, w, theGC, 0, T - 2, M, T - 2);
      XDrawLine(theDisp, w, theGC, 0, T, M, T);
    }
  }

  // Text starts at 12 when check marks are shown, leaving room for the 8-pixel mark at textx - 10;
  // the right column is flush right with a 4-pixel margin.
  const int textx = check ? 12 : 4, rcol = M - R - 4;
  for (int i = 0; i < mb->nlist; i++) {
    int base = T + A + 3 + i * I;
    itemText(mb->list[i], buf);
    if (mb->flags[i]) drawBitmap(w, mbCheck, 8, 8, textx - 10, base - 8, mb->fg, mb->bg);
    if (isSeparator(buf)) {
      // A separator is marked dim for good, so tracking can never pick it.
      mb->dim[i] = 1;
      int sy = base - A / 2;
      if (ctrlColor) {
        XSetForeground(theDisp, theGC, mb->fg);
        XDrawLine(theDisp, w, theGC, 4, sy - 1, M - 5, sy - 1);
        XSetForeground(theDisp, theGC, mb->lo);
        XDrawLine(theDisp, w, theGC, 4, sy, M - 5, sy);
        XSetForeground(theDisp, theGC, mb->hi);
        XDrawLine(theDisp, w, theGC, 4, sy + 1, M - 5, sy + 1);
      } else {
        XSetForeground(theDisp, theGC, mb->fg);
        XDrawLine(theDisp, w, theGC, 4, sy, M - 5, sy);
      }
      continue;
    }
    XSetForeground(theDisp, theGC, mb->fg);
    if (char *tab = std::strchr(buf, '\t')) {
      *tab = '\0';
      DrawString(w, rcol, base, tab + 1);
    }
    DrawString(w, textx, base, buf);
    // Dimmed items stay drawn but are stippled and cannot be chosen.
    if (mb->dim[i]) DimRect(w, textx, base - A, (unsigned)M, (unsigned)(A + D), mb->bg);
  }

  invertMode(mb->fg, mb->bg);
  auto invertRow = [&](int i) {
    XFillRectangle(theDisp, w, theGC, 0, T + 2 + i * I, (unsigned)M, (unsigned)I);
  };
  // px and py start at -1 so no row is a candidate until the pointer has been read.
  int cur = -1, px = -1, py = -1;
  bool held;
  do {
    held = TrackPointer(w, &px, &py);
    int cand = -1;
    if (px >= 0 && px <= M && py >= T + 2) {
      // Row from the pointer's height; with T = 19 and I = 16, py = 41 gives row 1. Points above
      // the rows, past the last row, or outside the width pick nothing.
      int i = (py - T - 2) / I;
      if (i < mb->nlist && !mb->dim[i]) cand = i;
    }
    if (cand != cur) {
      // Inverting the old row again restores it before the new row is inverted.
      if (cur >= 0) invertRow(cur);
      if (cand >= 0) invertRow(cand);
      cur = cand;
      XFlush(theDisp);
    }
  } while (held);
  if (cur >= 0) {
    // Five inversions at 50 ms blink the chosen row, leaving it inverted until the menu is
    // unmapped.
    for (int k = 0; k < 5; k++) {
      invertRow(cur);
      XFlush(theDisp);
      Timer(50);
    }
  }
  copyMode();
  // Waits until the queued drawing has been handled by the server before the menu is unmapped.
  XSync(theDisp, False);
  XUnmapWindow(theDisp, w);
  // Redraws the button, since a new selection may change its label; the return is the chosen row
  // or -1.
  MBRedraw(mb);
  XFlush(theDisp);
  return cur;
}

void CenterMapWindow(Window win, int bx, int by, int w, int h)
{
  if (!theDisp || !win) return;
  Window rW, cW;
  // rx and ry start at the display centre; XQueryPointer then supplies the pointer's root
  // position.
  int rx = dispWIDE / 2, ry = dispHIGH / 2, wx, wy;
  unsigned int mask;
  XQueryPointer(theDisp, rootW, &rW, &cW, &rx, &ry, &wx, &wy, &mask);
  // The window's position is that of its border's outer corner.
  int x = std::clamp(rx - bx - bwidth, 0, std::max(0, dispWIDE - w - 2 * bwidth));
  int y = std::clamp(ry - by - bwidth, 0, std::max(0, dispHIGH - h - 2 * bwidth));
  // Fixed size and user position hints are set before mapping so the window manager keeps this
  // place and size.
  SetFixedHints(win, x, y, w, h);
  XMoveWindow(theDisp, win, x, y);
  XMapRaised(theDisp, win);
}
