// The graph editor's widget. The curve is drawn in a child window of
// GRAF_GSIZE pixels square (input 0..255 across, output 0..255 upwards);
// the six picture buttons sit in a column on the right, the title and the
// drag read-out above the curve. The widget keeps no curve state of its
// own: every change goes through graf-core, which calls back here (through
// grafRedrawHook) to redraw.
#include "graf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../core/host.h"
#include "butt.h"
#include "event.h"

// Set outside this file and called by dragHandle only for moves made while the button is held; the
// final move applied after release does not call it.
void (*grafDragHook)(GRAF *gp) = nullptr;

namespace {

// The order is the buttons' order down the column (CreateGraf puts button i at GY + i * (BH +
// BGAP)) and the index into art and pics; NGB is the count, six.
enum { B_GAMMA, B_RESET, B_SPLINE, B_LINES, B_DEL, B_ADD, NGB };
// The curve window's origin inside the widget; the title and the read-out share the GY-pixel strip
// above it.
constexpr int GX = 4, GY = 20;           // the curve's area in the widget
// 4 + 128 + 8 = 140, so a 26-wide button spans x 140..165 inside the 172-pixel widget.
constexpr int BX = GX + GRAF_GSIZE + 8;  // the button column
// Button i's top is at GY + i * 24; for example the add button (i = 5) starts at y 140.
constexpr int BW = 26, BH = 20, BGAP = 4;
// PW must stay a multiple of 8, because makePics packs each row into PW / 8 whole bytes.
constexpr int PW = 16, PH = 12;  // button pictures

// Pictures of the buttons ('#' set), made once in the first widget's colours.
constexpr std::array<std::array<const char *, PH>, NGB> art = {{
    {"................", "..##.......##...", "...#.......#....", "....#.....#.....", ".....#...#......",
     "......#.#.......", ".......#........", "......#.#.......", "......#.#.......", "......#.#.......",
     ".......#........", "................"},  // gamma
    {"................", "......####......", "....##....##....", "...#........#...", "..#..........#..",
     "..#.........###.", "..#..........#..", "..#.............", "...#........#...", "....##....##....",
     "......####......", "................"},  // reset
    {"................", "..............#.", ".............#..", "............#...", "..........##....",
     "........##......", "......##........", "....##..........", "...#............", "..#.............",
     ".#..............", "................"},  // spline
    {"................", "..............#.", ".............#..", "............#...", "...........#....",
     "..........#.....", ".........#......", "....######......", "...#............", "..#.............",
     ".#..............", "................"},  // lines
    {"................", "................", "................", "................", "................",
     "...##########...", "...##########...", "................", "................", "................",
     "................", "................"},  // remove
    {"................", "................", ".......##.......", ".......##.......", ".......##.......",
     "...##########...", "...##########...", ".......##.......", ".......##.......", ".......##.......",
     "................", "................"},  // add
}};
// Shared by every widget and made once; a zero first entry means the set is not made yet.
std::array<Pixmap, NGB> pics{};

void makePics()
{
  // A nonzero first pixmap means the whole set exists, because a failed creation below goes to
  // FatalError, which quits.
  if (pics[0]) return;
  for (int k = 0; k < NGB; k++) {
    // X bitmap layout: PW / 8 = 2 bytes per row, with pixel x in bit x % 8 of byte x / 8. For
    // example, a '#' at x 10, y 3 sets bit 2 of bits[7].
    std::array<unsigned char, (PW / 8) * PH> bits{};
    for (int y = 0; y < PH; y++)
      for (int x = 0; x < PW; x++)
        if (art[(size_t)k][(size_t)y][x] == '#') bits[(size_t)(y * (PW / 8) + x / 8)] |= (unsigned char)(1 << (x % 8));
    // A depth-1 pixmap made on the root window, so it can be used on any window of the screen.
    pics[(size_t)k] = XCreateBitmapFromData(theDisp, rootW, reinterpret_cast<const char *>(bits.data()), PW, PH);
    if (!pics[(size_t)k]) FatalError("can't create graph pixmaps");
  }
}

}  // namespace

// Per-widget state reached through gp->ui; CreateGraf allocates it once and keeps it if gp already
// has one.
struct GrafWin {
  std::array<BUTT, NGB> but{};
  // Empty except during a drag; drawReadout then falls back to the gamma text or to nothing.
  char readout[16] = "";  // "%3d,%3d" while a handle is dragged
};

namespace {

// Screen position of a curve point and back.
int sx(int x) { return x * (GRAF_GSIZE - 1) / 255; }
// The y axis is flipped, so output 0 is the bottom row, 127. For example, y 128 gives 127 - 16256
// / 255 = 127 - 63 = 64.
int sy(int y) { return (GRAF_GSIZE - 1) - y * (GRAF_GSIZE - 1) / 255; }
// The clamp maps a pointer outside the area to 0 or 255. The round trip loses precision: sx(128) =
// 63 and cx(63) = 16065 / 127 = 126, which is why dragHandle waits for the pointer to move.
int cx(int px) { return std::clamp(px, 0, GRAF_GSIZE - 1) * 255 / (GRAF_GSIZE - 1); }
// The same as cx, with the flip undone first.
int cy(int py) { return (GRAF_GSIZE - 1 - std::clamp(py, 0, GRAF_GSIZE - 1)) * 255 / (GRAF_GSIZE - 1); }

// Lit shows the current mode, and neither spline nor lines is lit in gamma mode; add and remove go
// inactive once the handle count reaches its limit.
void setButtons(GRAF *gp)
{
  GrafWin *w = gp->ui;
  w->but[B_GAMMA].lit = gp->gammamode;
  w->but[B_SPLINE].lit = !gp->gammamode && gp->spline;
  w->but[B_LINES].lit = !gp->gammamode && !gp->spline;
  w->but[B_ADD].active = gp->nhandles < GRAF_MAXHANDS;
  w->but[B_DEL].active = gp->nhandles > GRAF_MINHANDS;
}

void drawReadout(GRAF *gp)
{
  // A field as wide as "888,888" at the top right of the curve.
  XFontStruct *fi = monofinfo ? monofinfo : mfinfo;
  // Without any font info it falls back to a 42-pixel field and an ascent of 10.
  int fw = fi ? XTextWidth(fi, "888,888", 7) : 42, asc = fi ? fi->ascent : 10;
  int x = GX + GRAF_GSIZE - fw - 2, y = 2;
  // The field is cleared to the background first, so a shorter text leaves no trace of a longer
  // one.
  XSetForeground(theDisp, theGC, gp->bg);
  XFillRectangle(theDisp, gp->win, theGC, x, y, (unsigned)fw + 2, (unsigned)(GY - 4));
  // Chooses the text in this order: the drag read-out, then the gamma value in gamma mode, then an
  // empty string (which only clears the field).
  const char *t = gp->ui->readout[0] ? gp->ui->readout : gp->gammamode ? gp->gvstr : "";
  XSetForeground(theDisp, theGC, gp->fg);
  // theGC is shared, so the mono font set here is swapped back to the main font after drawing.
  if (monofinfo) XSetFont(theDisp, theGC, monofont);
  XDrawString(theDisp, gp->win, theGC, x + 1, y + asc, t, (int)std::strlen(t));
  if (monofinfo && mfinfo) XSetFont(theDisp, theGC, mfont);
}

void trace(GRAF *gp)
{
  // Debug only: logs the curve's text form from Graf2Str after each redraw or drag.
  if (!DEBUG) return;
  char t[GRAF_STRLEN];
  Graf2Str(gp, t);
  std::fprintf(stderr, "DBGEVT: graf %s %s\n", gp->title ? gp->title : "", t);
}

// graf-core calls this through grafRedrawHook; what 0 redraws the curve and the buttons whose
// state can change.
void redrawHook(GRAF *gp) { RedrawGraf(gp, 0); }

// Index of the handle within 5 pixels of px, py (the nearest), or -1.
int handleAt(const GRAF *gp, int px, int py)
{
  // d must be below 26, so the squared distance is at most 25 = 5². For example, dx 3 and dy 4
  // give 25 and count, while dx 5 and dy 1 give 26 and don't. On a tie the earlier handle stays,
  // because the test is strict.
  int best = -1, bd = 26;
  for (int i = 0; i < gp->nhandles; i++) {
    int dx = sx(gp->handles[i].x) - px, dy = sy(gp->handles[i].y) - py, d = dx * dx + dy * dy;
    if (d < bd) bd = d, best = i;
  }
  return best;
}

int askGamma(GRAF *gp)
{
  static const char *labels[] = {"\nOk", "\033Cancel"};
  char buf[64];
  // The prompt opens on the current gamma text.
  std::snprintf(buf, sizeof buf, "%s", gp->gvstr);
  // Any answer but 0 (the first label, Ok) is taken as a cancel and changes nothing; the accepted
  // characters limit typing to number syntax.
  if (AskString("Enter gamma\nvalue: ", labels, 2, buf, (int)sizeof buf, "0123456789.-+eE", 1) != 0) return 0;
  char *end;
  double g = std::strtod(buf, &end);
  // strtod must use up the whole text. "2.2" passes, "2.2.1" stops at the second '.' and fails,
  // and an empty text leaves end at buf.
  if (end == buf || *end || !GrafSetGamma(gp, g)) {
    // The bell rings only for unparsable text or a value outside ±1000; an in-range value that
    // GrafSetGamma returns 0 for fails silently.
    if (end == buf || *end || !(g >= -1000 && g <= 1000)) XBell(theDisp, 0);
    return 0;
  }
  return 1;
}

// The handle follows the pointer once it has moved from where it was
// pressed (a press alone leaves the handle where it is, not where the
// coarser screen position would put it).
int dragHandle(GRAF *gp, int i, int mx, int my)
{
  // The loop starts at the press point; changed records whether any step moved the handle.
  int changed = 0, px = mx, py = my;
  bool held = true, moved = false;
  do {
    // moved stays true once set, so a pointer brought back to the press point still places the
    // handle there.
    moved = moved || px != mx || py != my;
    // The hook runs only when GrafMoveHandle reports a change.
    if (moved && GrafMoveHandle(gp, i, cx(px), cy(py))) {
      changed = 1;
      if (grafDragHook) grafDragHook(gp);
    }
    char was[sizeof gp->ui->readout];
    // The previous text is kept only so the debug log prints when the read-out actually changes.
    std::memcpy(was, gp->ui->readout, sizeof was);
    // The read-out shows the handle's stored values, not cx and cy of the pointer, so it reports
    // what GrafMoveHandle kept.
    std::snprintf(gp->ui->readout, sizeof gp->ui->readout, "%3d,%3d", gp->handles[i].x, gp->handles[i].y);
    drawReadout(gp);
    if (DEBUG && std::strcmp(was, gp->ui->readout)) std::fprintf(stderr, "DBGEVT: graf readout '%s'\n", gp->ui->readout);
    XFlush(theDisp);
    // The loop runs while TrackPointer reports the button held; px and py then hold its last
    // reported position.
    held = TrackPointer(gp->gwin, &px, &py);
  } while (held);
  moved = moved || px != mx || py != my;
  // The release position is applied once more after the loop, without the hook.
  if (moved && GrafMoveHandle(gp, i, cx(px), cy(py))) changed = 1;
  // Clearing the read-out lets drawReadout restore the gamma text or a blank.
  gp->ui->readout[0] = '\0';
  drawReadout(gp);
  trace(gp);
  return changed;
}

// Each graf-core call returns nonzero when the curve changed, and that value passes straight up to
// ClickGraf.
int button(GRAF *gp, int b)
{
  switch (b) {
    case B_GAMMA: return askGamma(gp);
    case B_RESET: return GrafReset(gp);
    case B_SPLINE: return GrafSetSpline(gp, 1);
    case B_LINES: return GrafSetSpline(gp, 0);
    case B_DEL: return GrafDelHandle(gp);
    case B_ADD: return GrafAddHandle(gp);
  }
  return 0;
}

}  // namespace

void CreateGraf(GRAF *gp, Window parent, int x, int y, unsigned long fg, unsigned long bg, const char *title)
{
  // A handle count out of range means gp holds no valid curve, so it is initialised; a valid curve
  // is kept as given.
  if (gp->nhandles < GRAF_MINHANDS || gp->nhandles > GRAF_MAXHANDS) InitGraf(gp);
  gp->fg = fg;
  gp->bg = bg;
  gp->title = title;
  gp->win = XCreateSimpleWindow(theDisp, parent, x, y, GRAF_WIDE, GRAF_HIGH, 1, fg, bg);
  if (!gp->win) FatalError("can't create graph (main) window");
  gp->gwin = XCreateSimpleWindow(theDisp, gp->win, GX, GY, GRAF_GSIZE, GRAF_GSIZE, 1, fg, bg);
  if (!gp->gwin) FatalError("can't create graph (sub) window");
  makePics();
  // A second CreateGraf on the same gp reuses its GrafWin.
  if (!gp->ui) gp->ui = new GrafWin;
  for (int i = 0; i < NGB; i++) {
    BUTT *b = &gp->ui->but[(size_t)i];
    // The label is null; the pixmap and size set just after give the button its face.
    BTCreate(b, gp->win, BX, GY + i * (BH + BGAP), BW, BH, nullptr, fg, bg, hicol, locol);
    b->pix = pics[(size_t)i];
    b->pw = PW;
    b->ph = PH;
  }
  // Both windows report only exposures and presses; the caller passes presses to ClickGraf with
  // the window they arrived in.
  XSelectInput(theDisp, gp->win, ExposureMask | ButtonPressMask);
  XSelectInput(theDisp, gp->gwin, ExposureMask | ButtonPressMask);
  // One global hook serves every widget, because redrawHook works on whichever gp graf-core passes
  // it.
  grafRedrawHook = redrawHook;
  // gp->func is built from the handles before anything is drawn, since RedrawGraf plots func and
  // not the handles.
  GenerateGrafFunc(gp, 0);
  XMapSubwindows(theDisp, gp->win);
  XMapWindow(theDisp, gp->win);
}

void RedrawGraf(GRAF *gp, int what)
{
  // Before CreateGraf (no win or ui), or without a display, nothing is drawn.
  if (!theDisp || !gp->win || !gp->ui) return;
  setButtons(gp);
  if (what) {
    XSetForeground(theDisp, theGC, gp->fg);
    if (gp->title) XDrawString(theDisp, gp->win, theGC, GX, 2 + (mfinfo ? mfinfo->ascent : 10), gp->title,
                               (int)std::strlen(gp->title));
    for (BUTT &b : gp->ui->but) BTRedraw(&b);
    drawReadout(gp);
  } else {
    // The reset button is skipped here because setButtons never changes it.
    for (int b : {B_GAMMA, B_SPLINE, B_LINES, B_DEL, B_ADD}) BTRedraw(&gp->ui->but[(size_t)b]);
    drawReadout(gp);
  }

  Window w = gp->gwin;
  // The whole curve area is cleared, then the grid, curve and handles are drawn again, in that
  // order.
  XClearWindow(theDisp, w);
  // Quarter lines, dotted.
  XSetForeground(theDisp, theGC, gp->fg);
  // Width-0 dashed lines for the grid, then solid again, because theGC is shared.
  XSetLineAttributes(theDisp, theGC, 0, LineOnOffDash, CapButt, JoinMiter);
  // q takes 64, 128 and 192, which land at screen positions 31, 63 and 95.
  for (int q = 64; q < 256; q += 64) {
    XDrawLine(theDisp, w, theGC, sx(q), 0, sx(q), GRAF_GSIZE - 1);
    XDrawLine(theDisp, w, theGC, 0, sy(q), GRAF_GSIZE - 1, sy(q));
  }
  XSetLineAttributes(theDisp, theGC, 0, LineSolid, CapButt, JoinMiter);
  // One point for each input 0..255; 256 points across 128 pixels puts two inputs in each column.
  XPoint pts[256];
  for (int i = 0; i < 256; i++) pts[i] = {(short)sx(i), (short)sy(gp->func[i])};
  XDrawLines(theDisp, w, theGC, pts, 256, CoordModeOrigin);
  // Handles: filled squares; hollow ones in gamma mode, where they only
  // show the curve.
  for (int i = 0; i < gp->nhandles; i++) {
    // The -2 offset centres a 5×5 square on the point; XDrawRectangle with size 4 covers the same
    // 5×5 as the fill.
    int hx = sx(gp->handles[i].x) - 2, hy = sy(gp->handles[i].y) - 2;
    if (gp->gammamode) XDrawRectangle(theDisp, w, theGC, hx, hy, 4, 4);
    else XFillRectangle(theDisp, w, theGC, hx, hy, 5, 5);
  }
  XFlush(theDisp);
  trace(gp);
}

int ClickGraf(GRAF *gp, Window child, int mx, int my)
{
  if (!gp->ui) return 0;
  if (child == gp->gwin) {
    // A press in the curve area away from every handle does nothing.
    int i = handleAt(gp, mx, my);
    if (i < 0) return 0;
    return dragHandle(gp, i, mx, my);
  }
  // Presses in any other window are not the widget's.
  if (child != gp->win) return 0;
  for (int b = 0; b < NGB; b++) {
    BUTT *bp = &gp->ui->but[(size_t)b];
    // Buttons are found by their rectangle in gp->win's coordinates.
    if (mx < bp->x || mx >= bp->x + bp->w || my < bp->y || my >= bp->y + bp->h) continue;
    // BTTrack returns false when the button is released outside it, and then nothing happens.
    if (!BTTrack(bp)) return 0;
    int changed = button(gp, b);
    // Every button press ends in a full redraw, so lit states and the title are fresh even when
    // nothing changed.
    RedrawGraf(gp, 1);
    return changed;
  }
  return 0;
}

int GrafKey(GRAF *gp, const char *str)
{
  // Only a one-character string counts: "s" works, while "" or "ss" returns 0.
  if (!str || !str[0] || str[1]) return 0;
  switch (str[0]) {
    case 's': return GrafSetSpline(gp, 1);
    case 'l': return GrafSetSpline(gp, 0);
    case 'r': return GrafReset(gp);
    case '+':
    case '=': return GrafAddHandle(gp);
    case '-': return GrafDelHandle(gp);
    case 'g': return askGamma(gp);
  }
  return 0;
}
