// The PostScript save dialog. All numbers live in the page state of
// formats/ps.h (PSSetPos keeps half the picture on the paper and rounds
// to 1/1000 inch); this unit only draws it and turns gestures into those
// calls, so every path (dials, keys, drags, buttons) obeys the same limits.
// While the dialog is up, keys meant for other windows get the bell.
#include "ps-dialog.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "../core/host.h"
#include "butt.h"
#include "dial.h"
#include "dir.h"
#include "misc.h"
#include "../formats/ps.h"

// 1 while the dialog is shown; PSCheckEvent ignores every event otherwise.
int psUp;

namespace {
constexpr int WIDE = 431, HIGH = 350;
constexpr int FRX = 20, FRY = 30, FRSIZE = 201;  // the page frame
constexpr int RDX = 36, RDY = 246, RDSTEP = 15;  // the read-outs
// The order is the index into pbut.
enum { B_OK, B_CANCEL, B_CENTER, B_ORIGIN, B_MAX, B_XTYPE, B_YTYPE, P_NBUTTS };
BUTT pbut[P_NBUTTS];
DIAL wDial, hDial;
CBUTT previewCB, compressCB, lockCB;
RBUTT *orientRB, *paperRB;
// 0 reads out the left or top edge, 1 the right or bottom margin, and 2 the middle (see
// PSReadouts).
int posxType, posyType;
// Only the first showing centres the picture; later showings keep its place.
bool centred;
std::string saveName;
int saveColType;

// The paper's h spans 200 pixels, so h 11 gives about 18.2 pixels per unit.
double in2pix() { return 200.0 / psPapers[psPaper].h; }
// The page's rectangle in the frame.
void pageRect(int *x, int *y, int *w, int *h)
{
  *w = (int)std::lround(psizex * in2pix());
  *h = (int)std::lround(psizey * in2pix());
  *x = FRX + (FRSIZE - *w) / 2;
  *y = FRY + (FRSIZE - *h) / 2;
}

void drawPage()
{
  XSetForeground(theDisp, theGC, fgcolor);
  XSetBackground(theDisp, theGC, bgcolor);
  XSetStipple(theDisp, theGC, dimStip);
  XSetFillStyle(theDisp, theGC, FillOpaqueStippled);
  // The whole frame is painted with the dim stipple, and the page is then drawn over it.
  XFillRectangle(theDisp, psW, theGC, FRX, FRY, FRSIZE, FRSIZE);
  XSetFillStyle(theDisp, theGC, FillSolid);
  XDrawRectangle(theDisp, psW, theGC, FRX - 1, FRY - 1, FRSIZE + 1, FRSIZE + 1);
  int px, py, pw, ph;
  pageRect(&px, &py, &pw, &ph);
  XSetForeground(theDisp, theGC, WhitePixel(theDisp, theScreen));
  XFillRectangle(theDisp, psW, theGC, px, py, (unsigned)pw, (unsigned)ph);
  XSetForeground(theDisp, theGC, BlackPixel(theDisp, theScreen));
  XDrawRectangle(theDisp, psW, theGC, px, py, (unsigned)pw, (unsigned)ph);
  // The picture's outline, clipped to the frame (half of it may be off
  // the paper).
  XRectangle clip = {(short)FRX, (short)FRY, (unsigned short)FRSIZE, (unsigned short)FRSIZE};
  XSetClipRectangles(theDisp, theGC, 0, 0, &clip, 1, Unsorted);
  double k = in2pix();
  // The picture's corner is placed relative to the page's corner.
  int x = px + (int)std::lround(pos_inx * k), y = py + (int)std::lround(pos_iny * k);
  // At least 1 pixel, so a tiny picture still shows.
  int w = std::max(1, (int)std::lround(sz_inx * k)), h = std::max(1, (int)std::lround(sz_iny * k));
  XDrawRectangle(theDisp, psW, theGC, x, y, (unsigned)w, (unsigned)h);
  XDrawLine(theDisp, psW, theGC, x, y, x + w, y + h);
  XDrawLine(theDisp, psW, theGC, x, y + h, x + w, y);
  XSetClipMask(theDisp, theGC, None);
}

void drawReadouts()
{
  char txt[5][80];
  PSReadouts(txt);
  // The mono font keeps the read-outs aligned; mfont is restored after them.
  if (monofont) XSetFont(theDisp, theGC, monofont);
  int asc = monofinfo ? monofinfo->ascent : 10;
  for (int i = 0; i < 5; i++) {
    XSetForeground(theDisp, theGC, fgcolor);
    XSetBackground(theDisp, theGC, bgcolor);
    // XDrawImageString paints the background too. With the trailing blanks of PSReadouts, this
    // covers a longer old text.
    XDrawImageString(theDisp, psW, theGC, RDX, RDY + i * RDSTEP + asc, txt[i], (int)std::strlen(txt[i]));
    if (DEBUG) std::fprintf(stderr, "DBGPS: %s\n", txt[i]);
  }
  if (mfont) XSetFont(theDisp, theGC, mfont);
}

void changed()
{
  // Every change to the page state is redrawn through here.
  drawPage();
  drawReadouts();
  XFlush(theDisp);
}

void redrawAll()
{
  XSetForeground(theDisp, theGC, fgcolor);
  DrawString(psW, FRX, 20, "Save PostScript file...");
  for (BUTT &b : pbut) BTRedraw(&b);
  CBRedraw(&previewCB);
  CBRedraw(&compressCB);
  CBRedraw(&lockCB);
  RBRedraw(orientRB, -1);
  RBRedraw(paperRB, -1);
  drawPage();
  drawReadouts();
}

// The dials and the scale agree; with the lock, the dial not moved
// follows the one that was.
void dialsFromScale()
{
  DSetVal(&wDial, (int)std::lround(psScaleX));
  DSetVal(&hDial, (int)std::lround(psScaleY));
}
void widthMoved()
{
  // With the lock on, the height dial follows the width, and both go to PSSetScale.
  if (lockCB.val && hDial.val != wDial.val) DSetVal(&hDial, wDial.val);
  PSSetScale(wDial.val, hDial.val);
  changed();
}
void heightMoved()
{
  if (lockCB.val && wDial.val != hDial.val) DSetVal(&wDial, hDial.val);
  PSSetScale(wDial.val, hDial.val);
  changed();
}

void doMax()
{
  PSMax();
  // A scale past the dials' range stays at their end.
  int s = std::clamp((int)std::lround(psScaleX), 10, 800);
  if (s != psScaleX) PSSetScale(s, s), PSCenter();
  dialsFromScale();
}

void ok()
{
  psPreview = previewCB.val;
  // Compression counts only when its checkbox is active, which it is not for 24-bit pictures.
  psCompress = compressCB.active && compressCB.val;
  if (DEBUG) std::fprintf(stderr, "DBGPS: save '%s'\n", saveName.c_str());
  std::string name = saveName;
  // The dialog and the directory box close only when the save succeeds; on failure both stay open.
  if (SaveFileWith(name.c_str(), SaveFormatById(F_PS), saveColType) == 0) {
    DirBox(DIR_CLOSE);
    PSDialog(0);
  }
  SetCursors(-1);
}

// Follows the pointer while button 1 is held: the picture keeps the point
// grabbed under the pointer (its centre when grabbed outside it).
void drag(int mx, int my)
{
  int px, py, pw, ph;
  pageRect(&px, &py, &pw, &ph);
  double k = in2pix();
  // The grabbed point's offset inside the picture, in page units.
  double gx = (mx - px) / k - pos_inx, gy = (my - py) / k - pos_iny;
  // A grab outside the picture holds the picture's centre instead.
  if (gx < 0 || gx > sz_inx || gy < 0 || gy > sz_iny) gx = sz_inx / 2, gy = sz_iny / 2;
  int x = mx, y = my, lx = -1, ly = -1;
  bool held;
  do {
    held = TrackPointer(psW, &x, &y);
    // An unchanged pointer causes no redraw.
    if (x == lx && y == ly) continue;
    lx = x, ly = y;
    // PSSetPos applies its own limits, so a drag cannot push the picture past them.
    PSSetPos((x - px) / k - gx, (y - py) / k - gy);
    changed();
  } while (held);
}

bool inRect(int x, int y, int rx, int ry, int rw, int rh) { return x >= rx && x < rx + rw && y >= ry && y < ry + rh; }

void press(const XButtonEvent &b)
{
  // Only button 1 acts; other buttons ring the bell.
  if (b.button != Button1) {
    XBell(theDisp, 0);
    return;
  }
  int x = b.x, y = b.y;
  if (CBClick(&previewCB, x, y)) {
    CBTrack(&previewCB);
    return;
  }
  if (CBClick(&compressCB, x, y)) {
    CBTrack(&compressCB);
    return;
  }
  if (CBClick(&lockCB, x, y)) {
    // Turning the lock on makes the height equal the width at once.
    if (CBTrack(&lockCB) && lockCB.val && hDial.val != wDial.val) {
      DSetVal(&hDial, wDial.val);
      PSSetScale(wDial.val, hDial.val);
      changed();
    }
    return;
  }
  int n = RBClick(orientRB, x, y);
  if (n >= 0) {
    if (RBTrack(orientRB, n)) {
      PSSetOrient(n);
      changed();
    }
    return;
  }
  n = RBClick(paperRB, x, y);
  if (n >= 0) {
    if (RBTrack(paperRB, n)) {
      PSSetPaper(n);
      changed();
    }
    return;
  }
  // Any press in the frame starts a drag, even one outside the page.
  if (inRect(x, y, FRX, FRY, FRSIZE, FRSIZE)) {
    drag(x, y);
    return;
  }
  for (int i = 0; i < P_NBUTTS; i++) {
    BUTT &bp = pbut[i];
    if (!inRect(x, y, bp.x, bp.y, bp.w, bp.h)) continue;
    // A button released outside itself does nothing.
    if (!BTTrack(&bp)) return;
    switch (i) {
      case B_OK: ok(); return;
      case B_CANCEL: PSDialog(0); return;
      case B_CENTER: PSCenter(); break;
      case B_ORIGIN: PSOrigin(); break;
      case B_MAX: doMax(); break;
      // The read-out cycles through its three kinds.
      case B_XTYPE: posxType = (posxType + 1) % 3; break;
      case B_YTYPE: posyType = (posyType + 1) % 3; break;
      default: break;
    }
    changed();
    return;
  }
}

void key(XKeyEvent *kev)
{
  char buf[16];
  KeySym ks = NoSymbol;
  int n = XLookupString(kev, buf, (int)sizeof buf - 1, &ks, nullptr);
  // Terminates what XLookupString wrote, which is not terminated.
  buf[n > 0 ? n : 0] = '\0';
  RemapKeyCheck(ks, buf, &n);
  // Arrows move the picture by 0.001, or by 0.01 with Shift.
  double step = (kev->state & ShiftMask) ? 0.01 : 0.001;
  double dx = 0, dy = 0;
  switch (ks) {
    case XK_Left: case XK_KP_Left: dx = -step; break;
    case XK_Right: case XK_KP_Right: dx = step; break;
    case XK_Up: case XK_KP_Up: dy = -step; break;
    case XK_Down: case XK_KP_Down: dy = step; break;
    default: break;
  }
  if (dx != 0 || dy != 0) {
    PSSetPos(pos_inx + dx, pos_iny + dy);
    changed();
    return;
  }
  // The press goes through the dispatcher like a click.
  if (n > 0 && (buf[0] == '\r' || buf[0] == '\n')) FakeButtonPress(&pbut[B_OK]);
  else if (n > 0 && buf[0] == '\033') FakeButtonPress(&pbut[B_CANCEL]);
}

void readResources()
{
  if (const char *v = XGetDefault(theDisp, "qz", "pspaper")) {
    int p = PSFindPaper(v);
    if (p >= 0) PSSetPaper(p);
    else {
      std::fprintf(stderr, "%s: unknown 'pspaper' value:  %s\n", cmd, v);
      std::fprintf(stderr, "\tValid choices:  8.5x11 A4 B5 A3 8.5x14 11x17 4x5 35mm\n");
    }
  }
  if (const char *v = XGetDefault(theDisp, "qz", "psorient")) {
    if (strcasecmp(v, "portrait") == 0) PSSetOrient(0);
    else if (strcasecmp(v, "landscape") == 0) PSSetOrient(1);
    else {
      std::fprintf(stderr, "%s: unknown 'psorient' value:  %s\n", cmd, v);
      std::fprintf(stderr, "\tValid choices:  portrait landscape\n");
    }
  }
  if (const char *v = XGetDefault(theDisp, "qz", "psres")) {
    char *end = nullptr;
    long dpi = std::strtol(v, &end, 10);
    // The value must be all digits, from 10 to 720.
    if (end != v && *end == '\0' && dpi >= 10 && dpi <= 720) {
      // 7200 / dpi gives the scale, so 72 dpi is 100 and 144 dpi is 50.
      int s = (int)(7200.0 / (double)dpi);
      PSSetScale(s, s);
    } else {
      std::fprintf(stderr, "%s: bad 'psres' value:  %s\n", cmd, v);
      std::fprintf(stderr, "\tValid range:  10 to 720 (dpi)\n");
    }
  }
}
}  // namespace

void PSReadouts(char out[5][80])
{
  static const char *xl[3] = {"Left: ", "Right:", "X Mid:"}, *yl[3] = {"Top:  ", "Bot:  ", "Y Mid:"};
  // Example: paper 8.5 wide, picture at 1 and 4 wide. The left read-out is 1, the right is 8.5 - 1
  // - 4 = 3.5, and the middle is 3.
  double x = posxType == 0 ? pos_inx : posxType == 1 ? psizex - pos_inx - sz_inx : pos_inx + sz_inx / 2;
  double y = posyType == 0 ? pos_iny : posyType == 1 ? psizey - pos_iny - sz_iny : pos_iny + sz_iny / 2;
  std::snprintf(out[0], 80, "%s %.3f\" (%.2fcm)       ", xl[posxType], x, x * 2.54);
  std::snprintf(out[1], 80, "%s %.3f\" (%.2fcm)       ", yl[posyType], y, y * 2.54);
  std::snprintf(out[2], 80, "%.3f\" x %.3f\"        ", sz_inx, sz_iny);
  std::snprintf(out[3], 80, "%.2fcm x %.2fcm        ", sz_inx * 2.54, sz_iny * 2.54);
  std::snprintf(out[4], 80, "%ddpi x %ddpi        ", dpix, dpiy);
}

void CreatePSD()
{
  // The dialog window is made only once, and only with a display.
  if (psW || !theDisp) return;
  psW = CreateWindow("qz postscript", "QZps", nullptr, WIDE, HIGH, fgcolor, bgcolor, 0);
  if (!psW) FatalError("can't create postscript window!");
  XSelectInput(theDisp, psW, ExposureMask | ButtonPressMask | KeyPressMask);
  StoreDeleteWindowProp(psW);
  SetFixedHints(psW, 0, 0, WIDE, HIGH);
  unsigned long fg = fgcolor, bg = bgcolor;
  CBCreate(&previewCB, psW, 240, 7, "preview", fg, bg, hicol, locol);
  CBCreate(&compressCB, psW, 331, 7, "compress", fg, bg, hicol, locol);
  DCreate(&wDial, psW, 240, 30, 80, 100, 10, 800, 100, 5, fg, bg, hicol, locol, "Width", "%");
  DCreate(&hDial, psW, 331, 30, 80, 100, 10, 800, 100, 5, fg, bg, hicol, locol, "Height", "%");
  wDial.drawobj = widthMoved;
  hDial.drawobj = heightMoved;
  CBCreate(&lockCB, psW, 318, 134, "", fg, bg, hicol, locol);
  // The lock starts on.
  lockCB.val = 1;
  BTCreate(&pbut[B_OK], psW, 251, 316, 80, 24, "Ok", fg, bg, hicol, locol);
  BTCreate(&pbut[B_CANCEL], psW, 341, 316, 80, 24, "Cancel", fg, bg, hicol, locol);
  BTCreate(&pbut[B_CENTER], psW, 240, 154, 55, 22, "Center", fg, bg, hicol, locol);
  BTCreate(&pbut[B_ORIGIN], psW, 298, 154, 55, 22, "Origin", fg, bg, hicol, locol);
  BTCreate(&pbut[B_MAX], psW, 356, 154, 55, 22, "Max", fg, bg, hicol, locol);
  BTCreate(&pbut[B_XTYPE], psW, RDX - 16, RDY + 1, 12, 12, "", fg, bg, hicol, locol);
  BTCreate(&pbut[B_YTYPE], psW, RDX - 16, RDY + RDSTEP + 1, 12, 12, "", fg, bg, hicol, locol);
  orientRB = RBCreate(nullptr, psW, 240, 186, "Portrait", fg, bg, hicol, locol);
  RBCreate(orientRB, psW, 330, 186, "Landscape", fg, bg, hicol, locol);
  paperRB = RBCreate(nullptr, psW, 240, 210, psPapers[0].label, fg, bg, hicol, locol);
  // Papers 1 to 3 go in the left column; papers from 4 go in the right, with the row given by i %
  // 4. Paper 5 goes at 330, 230.
  for (int i = 1; i < PSNPAPERS; i++)
    RBCreate(paperRB, psW, i < 4 ? 240 : 330, 210 + (i % 4) * 20, psPapers[i].label, fg, bg, hicol, locol);
  XMapSubwindows(theDisp, psW);
  // Resources are read after the widgets exist, and the selections below then show them.
  readResources();
  RBSelect(orientRB, psLandscape);
  RBSelect(paperRB, psPaper);
  dialsFromScale();
}

void PSDialog(int show)
{
  if (!theDisp) return;
  // Hiding keeps the window and all its settings.
  if (!show) {
    if (psW) XUnmapWindow(theDisp, psW);
    psUp = 0;
    return;
  }
  if (!psW) CreatePSD();
  // Compression is unavailable for 24-bit pictures and is unchecked for them.
  bool full = picType == PIC24;
  if (full) compressCB.val = 0;
  CBSetActive(&compressCB, !full);
  // The picture's size is read again at every showing.
  GetSaveSize(&psPicW, &psPicH);
  PSResize();
  if (!centred) PSCenter(), centred = true;
  // The window is centred on the Ok button.
  CenterMapWindow(psW, pbut[B_OK].x + pbut[B_OK].w / 2, pbut[B_OK].y + pbut[B_OK].h / 2, WIDE, HIGH);
  psUp = 1;
  if (DEBUG) drawReadouts();
}

void PSSaveParams(const char *fname, int colType)
{
  // The name is copied, so the caller's string need not outlive the call.
  saveName = fname ? fname : "";
  saveColType = colType;
}

int PSCheckEvent(XEvent *ev)
{
  if (!psUp) return 0;
  Window w = ev->xany.window;
  bool ours = w && (w == psW || w == wDial.win || w == hDial.win);
  switch (ev->type) {
    case Expose:
      if (w == psW) {
        if (ev->xexpose.count == 0) redrawAll();
        return 1;
      }
      if (w == wDial.win) return DRedraw(&wDial), 1;
      if (w == hDial.win) return DRedraw(&hDial), 1;
      return 0;
    case ButtonPress:
      if (w == wDial.win) return DTrack(&wDial, ev->xbutton.x, ev->xbutton.y), 1;
      if (w == hDial.win) return DTrack(&hDial, ev->xbutton.x, ev->xbutton.y), 1;
      // Presses on other windows pass on without the bell; keys on other windows do get it.
      if (w != psW) return 0;
      press(ev->xbutton);
      return 1;
    case KeyPress:
      if (!ours) XBell(theDisp, 0);
      else key(&ev->xkey);
      return 1;
    // Key releases are swallowed on every window while the dialog is up.
    case KeyRelease: return 1;
    default: return 0;
  }
}
