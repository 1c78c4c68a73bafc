// Dials. Angles are in degrees, counter-clockwise from the positive x axis;
// min points to 240 degrees and max to -60. A dial with an empty range
// draws its pointer at the min position. The four 9x7 step-button images
// are made in the colours of the newest dial (each DCreate remakes them
// and frees the previous set, which no dial uses any more).
#include "dial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../core/host.h"
#include "butt.h"
#include "misc.h"

namespace {

// Degrees-to-radians factor used by polar and computeDialVal.
constexpr double DEG = 0.0174532925;
// Indexed like the step buttons: 0 and 2 sit in the right column (bx = w-18), and 1 and 3 sit in
// the left column, so the right-pointing art goes to 0 and 2 and the mirrored art goes to 1 and 3.
std::array<Pixmap, 4> dbutPix{};  // +1, -1, +page, -page

constexpr std::array<const char *, 7> singleRight = {
    "..#......", "..##.....", "..###....", "..####...", "..###....", "..##.....", "..#......"};
constexpr std::array<const char *, 7> doubleRight = {
    "#....#...", "##...##..", "###..###.", "####.####", "###..###.", "##...##..", "#....#..."};

// Packs the 7x9 art into X bitmap layout: each row takes 2 bytes, least significant bit first, so
// column 8 of row y lands in bit 0 of byte y*2+1; mirror reads column 8-x instead.
Pixmap arrowImage(const std::array<const char *, 7> &art, bool mirror, unsigned long fg,
                  unsigned long bg)
{
  std::array<unsigned char, 14> data{};
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 9; x++)
      if (art[(size_t)y][mirror ? 8 - x : x] == '#') data[(size_t)y * 2 + (size_t)x / 8] |= (unsigned char)(1 << (x % 8));
  return XCreatePixmapFromBitmapData(theDisp, rootW, reinterpret_cast<char *>(data.data()), 9, 7,
                                     fg, bg, (unsigned)dispDEEP);
}

void makeImages(const DIAL *dp)
{
  for (Pixmap &p : dbutPix)
    if (p) XFreePixmap(theDisp, p);
  dbutPix = {arrowImage(singleRight, false, dp->fg, dp->bg), arrowImage(singleRight, true, dp->fg, dp->bg),
             arrowImage(doubleRight, false, dp->fg, dp->bg), arrowImage(doubleRight, true, dp->fg, dp->bg)};
}

// Subtracting the sine moves up the screen as the angle grows, which gives counter-clockwise
// angles; the int casts truncate toward zero.
XPoint polar(const DIAL *dp, double angle, double r)
{
  double a = angle * DEG;
  return {(short)(dp->cx + (int)(r * std::cos(a))), (short)(dp->cy - (int)(r * std::sin(a)))};
}

// Linear map from min→240 to max→-60: min 0, max 100, val 50 gives 240 + (0-50)*300/100 = 90,
// straight up; the 64-bit products keep wide ranges from overflowing.
int pointerAngle(const DIAL *dp)
{
  if (dp->max <= dp->min) return 240;
  return 240 + (int)(((int64_t)dp->min - dp->val) * 300 / ((int64_t)dp->max - dp->min));
}

// The pointer is a closed triangle: a tip at 0.8 radius and two back corners at ±160 degrees at
// 0.33 radius, with the tip repeated to close it; drawing it in bg erases it.
void drawPointer(DIAL *dp, unsigned long col)
{
  int a = pointerAngle(dp);
  XPoint pts[4] = {polar(dp, a, 0.8 * dp->rad), polar(dp, a + 160, 0.33 * dp->rad),
                   polar(dp, a - 160, 0.33 * dp->rad), polar(dp, a, 0.8 * dp->rad)};
  XSetForeground(theDisp, theGC, col);
  XDrawLines(theDisp, dp->win, theGC, pts, 4, CoordModeOrigin);
}

// Centres the text about 14 pixels above the bottom edge and puts mfont back afterwards, because
// theGC is shared.
void drawValue(DIAL *dp)
{
  char text[64];
  DValueText(dp->min, dp->max, dp->val, dp->units, text, sizeof text);
  XFontStruct *fi = monofinfo ? monofinfo : mfinfo;
  if (!fi) return;
  int n = (int)std::strlen(text);
  int x = dp->w / 2 - XTextWidth(fi, text, n) / 2;
  int y = dp->h - 14 + fi->ascent - (fi->ascent + fi->descent) / 2;
  XSetForeground(theDisp, theGC, dp->fg);
  XSetBackground(theDisp, theGC, dp->bg);
  if (monofinfo) XSetFont(theDisp, theGC, monofont);
  XDrawImageString(theDisp, dp->win, theGC, x, y, text, n);
  if (monofinfo && mfinfo) XSetFont(theDisp, theGC, mfont);
}

// When pressed, GXinvert under the plane mask fg^bg flips only the bits where fg and bg differ, so
// fg pixels become bg and bg pixels become fg; function and mask are restored for the shared GC.
void drawButton(DIAL *dp, int i, int pressed)
{
  int x = dp->bx[i], y = dp->by[i];
  XSetForeground(theDisp, theGC, dp->fg);
  XDrawRectangle(theDisp, dp->win, theGC, x, y, 14, 10);
  XSetForeground(theDisp, theGC, dp->bg);
  XFillRectangle(theDisp, dp->win, theGC, x + 1, y + 1, 13, 9);
  if (!pressed) Draw3dRect(dp->win, x + 1, y + 1, 12, 8, 0, 1, dp->hi, dp->lo, dp->bg);
  if (dbutPix[(size_t)i]) XCopyArea(theDisp, dbutPix[(size_t)i], dp->win, theGC, 0, 0, 9, 7, x + 3, y + 2);
  if (pressed) {
    XSetFunction(theDisp, theGC, GXinvert);
    XSetPlaneMask(theDisp, theGC, dp->fg ^ dp->bg);
    XFillRectangle(theDisp, dp->win, theGC, x + 1, y + 1, 13, 9);
    XSetFunction(theDisp, theGC, GXcopy);
    XSetPlaneMask(theDisp, theGC, AllPlanes);
  }
}

// -1 nothing, 0..3 a step button, 4 the face.
int whereInDial(const DIAL *dp, int mx, int my)
{
  // Buttons are tested before the face, and the face test uses the circle's bounding square.
  for (int i = 0; i < 4; i++)
    if (mx >= dp->bx[i] && mx < dp->bx[i] + 14 && my >= dp->by[i] && my < dp->by[i] + 10) return i;
  if (mx >= dp->cx - dp->rad && mx < dp->cx + dp->rad && my >= dp->cy - dp->rad && my < dp->cy + dp->rad)
    return 4;
  return -1;
}

// Inverts pointerAngle. Within 2 pixels of the centre the angle is unstable, so the value stays
// put. Otherwise angles fall in [-90, 270); the bottom gap clamps to the nearer end. With min 0
// and max 100: 90 degrees gives 50, 260 gives trunc(-6.7) → 0, and -80 gives 106 → 100.
int computeDialVal(const DIAL *dp, int mx, int my)
{
  int dx = mx - dp->cx, dy = dp->cy - my;
  if (std::abs(dx) <= 2 && std::abs(dy) <= 2) return dp->val;
  double angle;
  if (dx == 0)
    angle = dy > 0 ? 90.0 : -90.0;
  else
    angle = std::atan((double)dy / dx) / DEG + (dx < 0 ? 180.0 : 0.0);
  if (angle > 270.0) angle -= 360.0;
  if (angle < -90.0) angle += 360.0;
  double v = (double)dp->min + std::trunc(((double)dp->max - dp->min) * (240.0 - angle) / 300.0);
  return (int)std::clamp(v, (double)dp->min, (double)dp->max);
}

}  // namespace

void DValueText(int min, int max, int val, const char *units, char *out, int outlen)
{
  // Signed output needs min < 0 and max ≥ 1. With min -50, max 50 and units "%", the width is
  // max(3, 2+1) + 1 = 4, so val 7 prints " +7%".
  bool sign = min < 0 && max >= 1;
  char lo[16], hi[16], v[48];
  std::snprintf(lo, sizeof lo, "%d", min);
  std::snprintf(hi, sizeof hi, "%d", max);
  std::snprintf(v, sizeof v, sign ? "%+d%s" : "%d%s", val, units ? units : "");
  int width = std::max((int)std::strlen(lo), (int)std::strlen(hi) + (sign ? 1 : 0)) +
              (units ? (int)std::strlen(units) : 0);
  std::snprintf(out, (size_t)outlen, "%*s", width, v);
}

// Without a display only the fields are set and no window is made. The radius uses the tighter of
// width and height less the title and button margins: w 100, h 160 gives rad 46 and cy 66.
void DCreate(DIAL *dp, Window parent, int x, int y, int w, int h, int min, int max, int val,
             int page, unsigned long fg, unsigned long bg, unsigned long hi, unsigned long lo,
             const char *title, const char *units)
{
  *dp = DIAL{};
  dp->x = x;
  dp->y = y;
  dp->w = w;
  dp->h = h;
  dp->title = title;
  dp->units = units;
  dp->fg = fg;
  dp->bg = bg;
  dp->hi = hi;
  dp->lo = lo;
  dp->rad = w < h - 40 ? (w - 8) / 2 : (h - 48) / 2;
  dp->cx = w / 2;
  dp->cy = dp->rad + 20;
  const int bxs[4] = {w - 18, 4, w - 18, 4}, bys[4] = {h - 24, h - 24, h - 14, h - 14};
  for (int i = 0; i < 4; i++) {
    dp->bx[i] = bxs[i];
    dp->by[i] = bys[i];
  }
  dp->active = 1;
  dp->val = min;
  if (theDisp) {
    makeImages(dp);
    // Sizes are kept at least 1, since X rejects a zero-sized window.
    dp->win = XCreateSimpleWindow(theDisp, parent, x, y, (unsigned)std::max(w, 1),
                                  (unsigned)std::max(h, 1), 1, fg, bg);
    if (!dp->win) FatalError("can't create dial window");
  }
  // The reset above left min and max at 0, so any other range counts as moved and is drawn in
  // full.
  DSetRange(dp, min, max, val, page);
  if (theDisp) XSelectInput(theDisp, dp->win, ExposureMask | ButtonPressMask);
}

void DSetRange(DIAL *dp, int min, int max, int val, int page)
{
  // A max below min collapses to a single-value range, which leaves the dial inactive.
  max = std::max(min, max);
  bool moved = min != dp->min || max != dp->max;
  dp->min = min;
  dp->max = max;
  dp->page = page;
  dp->active = min < max;
  if (moved && theDisp && dp->win) {
    // The old pointer and value text were drawn for the old range: redraw
    // the whole dial rather than leave them behind.
    dp->val = std::clamp(val, min, max);
    XClearWindow(theDisp, dp->win);
    DRedraw(dp);
    return;
  }
  DSetVal(dp, val);
}

void DSetVal(DIAL *dp, int val)
{
  // The equality check skips drawing; the pointer must be erased before val changes, because
  // pointerAngle reads dp->val.
  val = std::clamp(val, dp->min, dp->max);
  if (val == dp->val) return;
  if (!theDisp || !dp->win) {
    dp->val = val;
    return;
  }
  drawPointer(dp, dp->bg);
  dp->val = val;
  drawPointer(dp, dp->fg);
  drawValue(dp);
  // Redrawing the pointer and text removes the dimming, so an inactive dial is dimmed again.
  if (!dp->active) DimRect(dp->win, 0, 0, (unsigned)dp->w, (unsigned)dp->h, dp->bg);
  XFlush(theDisp);
}

void DRedraw(DIAL *dp)
{
  if (!theDisp) return;
  // Draws over whatever is there; DSetRange and DSetActive clear the window first.
  Draw3dRect(dp->win, 0, 0, (unsigned)(dp->w - 1), (unsigned)(dp->h - 1), 0, 2, dp->hi, dp->lo, dp->bg);
  XSetForeground(theDisp, theGC, dp->fg);
  if (dp->title) CenterString(dp->win, dp->w / 2, 8, dp->title);
  // 31 ticks every 10 degrees; the ones at multiples of 60 are longer.
  for (int a = -60; a <= 240; a += 10) {
    XPoint p1 = polar(dp, a, dp->rad);
    XPoint p2 = polar(dp, a, (a % 60 == 0 ? 0.85 : 0.95) * dp->rad);
    XDrawLine(theDisp, dp->win, theGC, p1.x, p1.y, p2.x, p2.y);
  }
  drawPointer(dp, dp->fg);
  for (int i = 0; i < 4; i++) drawButton(dp, i, 0);
  drawValue(dp);
  if (!dp->active) DimRect(dp->win, 0, 0, (unsigned)dp->w, (unsigned)dp->h, dp->bg);
  XFlush(theDisp);
}

void DSetActive(DIAL *dp, int act)
{
  if (dp->active == act) return;
  dp->active = act;
  if (!theDisp) return;
  // Dimming can only be removed by a full clear and redraw.
  XClearWindow(theDisp, dp->win);
  DRedraw(dp);
}

// Returns 1 when the value at release differs from the value at the press; drawobj is called after
// each change.
int DTrack(DIAL *dp, int mx, int my)
{
  if (!dp->active || !theDisp) return 0;
  int where = whereInDial(dp, mx, my);
  if (where < 0) return 0;
  const int orig = dp->val;
  auto notify = [&]() {
    if (dp->drawobj) dp->drawobj();
  };
  int px, py;

  if (where == 4) {
    DSetVal(dp, computeDialVal(dp, mx, my));
    notify();
    int lx = mx, ly = my;
    bool held;
    px = mx;
    py = my;
    do {
      held = TrackPointer(dp->win, &px, &py);
      // An unmoved pointer skips the recomputation.
      if (px == lx && py == ly) continue;
      lx = px;
      ly = py;
      int before = dp->val;
      DSetVal(dp, computeDialVal(dp, px, py));
      if (dp->val != before) notify();
    } while (held);
    return dp->val != orig;
  }

  const int i = where;
  // Buttons 0 and 2 add 1 or page, and 1 and 3 subtract; at a limit nothing happens and drawobj is
  // not called. With 0..100, page 10 and val 95, +page gives 105, clamped to 100.
  auto step = [&]() {
    int64_t v = dp->val;
    if ((i == 0 || i == 2) && dp->val < dp->max) v += i == 0 ? 1 : dp->page;
    else if ((i == 1 || i == 3) && dp->val > dp->min) v -= i == 1 ? 1 : dp->page;
    else return;
    DSetVal(dp, (int)std::clamp<int64_t>(v, dp->min, dp->max));
    notify();
  };
  // One step is taken at once, then one every 150 ms while the pointer stays on the button;
  // leaving it shows the button raised and pauses the repeat, and returning resumes it.
  int pressed = 1;
  drawButton(dp, i, 1);
  step();
  XFlush(theDisp);
  Timer(150);
  px = mx;
  py = my;
  while (TrackPointer(dp->win, &px, &py)) {
    int in = whereInDial(dp, px, py) == i;
    if (in != pressed) {
      pressed = in;
      drawButton(dp, i, pressed);
      XFlush(theDisp);
    }
    if (pressed) {
      step();
      Timer(150);
    }
  }
  // The button is drawn raised again only if it was last shown pressed.
  if (pressed) drawButton(dp, i, 0);
  XFlush(theDisp);
  return dp->val != orig;
}
