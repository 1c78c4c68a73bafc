// The event unit's painting: the annotate prompt, the pixel read-out and
// pen and blur painting on the picture. The dispatcher (event.cpp) calls
// them.
//
// Invariants: a picture coordinate is always clamped into the cropped
// picture before it indexes pic; the display picture and theImage are
// rebuilt after every change of pic, so an exposure never shows stale data.
#include "event.h"

#include <X11/Xutil.h>
#include <sys/select.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/color.h"
#include "../core/image.h"
#include "../ops/gam.h"
#include "ctrl.h"
#include "misc.h"
#include "popup.h"

namespace {

// Pixel value of a colour on this display: the visual's masks, the
// standard cube, or black or white.
unsigned long paintPixel(int r, int g, int b)
{
  int cls = theVisual ? theVisual->c_class : PseudoColor;
  if (cls == TrueColor || cls == DirectColor)
    return TrueColorPixel(r, g, b, theVisual->red_mask, theVisual->green_mask, theVisual->blue_mask,
                          cls == DirectColor, theVisual->map_entries);
  if (haveStdCmap) return stdcols[StdColsIndex(r, g, b)];
  return r + g + b < 384 ? BlackPixel(theDisp, theScreen) : WhitePixel(theDisp, theScreen);
}

// The paint colour of the current picture.
void paintRGB(int *r, int *g, int *b)
{
  if (picType == PIC8)
    *r = rMap[editColor], *g = gMap[editColor], *b = bMap[editColor];
  else
    *r = clearR, *g = clearG, *b = clearB;
}

// Sets picture pixel (px, py) (inside pic) to an 8-bit value or an RGB
// colour, in pic and in cpic when that is a separate block.
void setPicPixel(int px, int py, int v8, const unsigned char rgb[3])
{
  size_t bpp = picType == PIC24 ? 3 : 1;
  auto put = [&](unsigned char *p, size_t at) {
    if (bpp == 1)
      p[at] = (unsigned char)v8;
    else
      std::memcpy(p + at * 3, rgb, 3);
  };
  put(pic, (size_t)py * (size_t)pWIDE + (size_t)px);
  if (cpic && cpic != pic && px >= cXOFF && py >= cYOFF && px < cXOFF + cWIDE && py < cYOFF + cHIGH)
    put(cpic, (size_t)(py - cYOFF) * (size_t)cWIDE + (size_t)(px - cXOFF));
}

// After painting: the derived pictures again, and the whole window.
void refreshAfterPaint()
{
  GenerateEpic(eWIDE, eHIGH);
  CreateXImage();
  DrawWindow(0, 0, eWIDE, eHIGH);
  XFlush(theDisp);
}

// Window point to picture pixel (clamped into the cropped picture).
PPoint toPic(int x, int y)
{
  long long ex = std::clamp(x, 0, std::max(0, eWIDE - 1)), ey = std::clamp(y, 0, std::max(0, eHIGH - 1));
  long long px = cXOFF + ex * cWIDE / std::max(1, eWIDE), py = cYOFF + ey * cHIGH / std::max(1, eHIGH);
  px = std::clamp<long long>(px, cXOFF, cXOFF + cWIDE - 1);
  py = std::clamp<long long>(py, cYOFF, cYOFF + cHIGH - 1);
  return {(int)px, (int)py};
}

// The window rectangle that shows picture pixel (px, py); at least 1 x 1.
void picPixelRect(int px, int py, int *x, int *y, int *w, int *h)
{
  long long cx = px - cXOFF, cy = py - cYOFF, cw = std::max(1, cWIDE), ch = std::max(1, cHIGH);
  long long x0 = (cx * eWIDE + cw - 1) / cw, x1 = ((cx + 1) * eWIDE + cw - 1) / cw;
  long long y0 = (cy * eHIGH + ch - 1) / ch, y1 = ((cy + 1) * eHIGH + ch - 1) / ch;
  if (x1 <= x0) x0 = cx * eWIDE / cw, x1 = x0 + 1;
  if (y1 <= y0) y0 = cy * eHIGH / ch, y1 = y0 + 1;
  *x = (int)x0, *y = (int)y0, *w = (int)(x1 - x0), *h = (int)(y1 - y0);
}

}  // namespace

void DoAnnotate()
{
  static const char *labels[] = {"\nOk", "\033Cancel"};
  char buf[256] = "";
  if (AskString("Enter string to be placed on image.", labels, 2, buf, (int)sizeof buf, "", 0) != 0) return;
  if (!buf[0] || !pic || !theDisp || !mfinfo) return;
  // The text is rendered once with the main font into a bitmap, then set
  // into the picture in the paint colour: at the selection's top-left
  // corner, else centred on the part of the picture shown.
  int tw = XTextWidth(mfinfo, buf, (int)std::strlen(buf));
  int th = mfinfo->ascent + mfinfo->descent;
  if (tw <= 0 || th <= 0) return;
  Pixmap bm = XCreatePixmap(theDisp, rootW, (unsigned)tw, (unsigned)th, 1);
  GC gc = XCreateGC(theDisp, bm, 0, nullptr);
  XSetForeground(theDisp, gc, 0);
  XFillRectangle(theDisp, bm, gc, 0, 0, (unsigned)tw, (unsigned)th);
  XSetForeground(theDisp, gc, 1);
  XSetFont(theDisp, gc, mfont);
  XDrawString(theDisp, bm, gc, 0, mfinfo->ascent, buf, (int)std::strlen(buf));
  XImage *im = XGetImage(theDisp, bm, 0, 0, (unsigned)tw, (unsigned)th, 1, XYPixmap);
  XFreeGC(theDisp, gc);
  XFreePixmap(theDisp, bm);
  if (!im) return;
  long long ox, oy;
  if (HaveSelection()) {
    int sx, sy, sw, sh;
    GetSelRCoords(&sx, &sy, &sw, &sh);
    ox = sx, oy = sy;
  } else {
    ox = cXOFF + ((long long)cWIDE - tw) / 2;
    oy = cYOFF + ((long long)cHIGH - th) / 2;
  }
  int r, g, b;
  paintRGB(&r, &g, &b);
  const unsigned char rgb[3] = {(unsigned char)r, (unsigned char)g, (unsigned char)b};
  for (int y = 0; y < th; y++)
    for (int x = 0; x < tw; x++) {
      long long px = ox + x, py = oy + y;
      if (px < 0 || py < 0 || px >= pWIDE || py >= pHIGH || !XGetPixel(im, x, y)) continue;
      setPicPixel((int)px, (int)py, editColor, rgb);
    }
  XDestroyImage(im);
  refreshAfterPaint();
}

// ======================================================================
// Pixel read-out and painting
// ======================================================================

namespace {

// 16 x 16 cursor pictures ('#' set); the mask is the picture grown by one
// pixel so the cursor shows on any background.
using CursorArt = std::array<const char *, 16>;
constexpr CursorArt dropperArt = {
    "...........###..", "..........#####.", ".........######.", "........#######.",
    ".........#####..", "........#.###...", ".......#...#....", "......#...#.....",
    ".....#...#......", "....#...#.......", "...#...#........", "..#...#.........",
    "..#..#..........", "..#.#...........", ".#.#............", "................"};
constexpr CursorArt penArt = {
    "............##..", "...........#..#.", "..........#...#.", ".........#...#..",
    "........#...#...", ".......#...#....", "......#...#.....", ".....#...#......",
    "....#...#.......", "...#...#........", "..#...#.........", "..#..#..........",
    ".#.##...........", ".##.............", "##..............", "#..............."};
constexpr CursorArt blurArt = {
    "................", ".....######.....", "...##......##...", "..#..........#..",
    "..#..#.#.#...#..", ".#...........#..", ".#..#.#.#.#..#..", ".#.....#.....#..",
    ".#..#.#.#.#..#..", ".#...........#..", "..#..#.#.#..#...", "..#.........#...",
    "...##......##...", ".....######.....", "................", "................"};

Cursor makeCursor(const CursorArt &art, int hx, int hy)
{
  unsigned char bits[32] = {}, mask[32] = {};
  auto set = [](unsigned char *b, int x, int y) {
    if (x >= 0 && y >= 0 && x < 16 && y < 16) b[y * 2 + x / 8] |= (unsigned char)(1 << (x % 8));
  };
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      if (art[(size_t)y][x] == '#') {
        set(bits, x, y);
        for (int j = -1; j <= 1; j++)
          for (int i = -1; i <= 1; i++) set(mask, x + i, y + j);
      }
  Pixmap pb = XCreateBitmapFromData(theDisp, rootW, reinterpret_cast<char *>(bits), 16, 16);
  Pixmap pm = XCreateBitmapFromData(theDisp, rootW, reinterpret_cast<char *>(mask), 16, 16);
  XColor fg{}, bg{};
  fg.red = fg.green = fg.blue = 0;
  bg.red = bg.green = bg.blue = 0xffff;
  Cursor c = XCreatePixmapCursor(theDisp, pb, pm, &fg, &bg, (unsigned)hx, (unsigned)hy);
  XFreePixmap(theDisp, pb);
  XFreePixmap(theDisp, pm);
  return c;
}

Cursor dropperCursor, penCursor, blurCursor;

Cursor lazyCursor(Cursor &c, const CursorArt &art, int hx, int hy)
{
  if (!c) c = makeCursor(art, hx, hy);
  return c;
}

// Takes the pointer for a drag that began with a press in the picture
// window: motion and release reported, cursor shown.
void startDrag(Cursor c)
{
  XChangeActivePointerGrab(theDisp, PointerMotionMask | ButtonReleaseMask, c, CurrentTime);
  XDefineCursor(theDisp, mainW, c);
  XFlush(theDisp);
}

// Waits (at most ms) for the pointer to move or a button to go up; the
// events themselves are dropped, the caller reads the pointer.
void waitPointer(int ms)
{
  XEvent ev;
  const long mask = PointerMotionMask | ButtonMotionMask | ButtonReleaseMask;
  XFlush(theDisp);
  if (XCheckWindowEvent(theDisp, mainW, mask, &ev)) {
    while (XCheckWindowEvent(theDisp, mainW, mask, &ev)) {
    }
    return;
  }
  int fd = ConnectionNumber(theDisp);
  fd_set fds;
  FD_ZERO(&fds);
  FD_SET(fd, &fds);
  timeval tv{0, ms * 1000};
  select(fd + 1, &fds, nullptr, nullptr, &tv);
  while (XCheckWindowEvent(theDisp, mainW, mask, &ev)) {
  }
}

// The pointer in the picture window; false when it cannot be read.
bool readPointer(int *x, int *y, unsigned int *state)
{
  Window rw, cw;
  int rx, ry;
  return XQueryPointer(theDisp, mainW, &rw, &cw, &rx, &ry, x, y, state);
}

// Colour of picture pixel (px, py).
void picColour(int px, int py, int *r, int *g, int *b, int *v8)
{
  size_t at = (size_t)py * (size_t)pWIDE + (size_t)px;
  if (picType == PIC8) {
    *v8 = pic[at];
    *r = rMap[*v8], *g = gMap[*v8], *b = bMap[*v8];
  } else {
    *v8 = -1;
    *r = pic[at * 3], *g = pic[at * 3 + 1], *b = pic[at * 3 + 2];
  }
}

// The read-out bar's text colours: the info window's, or with a private map
// the darkest and brightest of the picture's cells.
void barColours(unsigned long *fg, unsigned long *bg)
{
  *fg = infofg, *bg = infobg;
  if (!LocalCmap || numcols <= 0) return;
  int lo = 0, hi = 0;
  for (int i = 1; i < numcols; i++) {
    int s = rMap[i] + gMap[i] + bMap[i];
    if (s < rMap[lo] + gMap[lo] + bMap[lo]) lo = i;
    if (s > rMap[hi] + gMap[hi] + bMap[hi]) hi = i;
  }
  *fg = cols[hi], *bg = cols[lo];
}

}  // namespace

void TrackPicValues(int mx, int my)
{
  if (!theDisp || !mainW || !pic || eWIDE < 1 || eHIGH < 1) return;
  XFontStruct *f = monofinfo ? monofinfo : mfinfo;
  if (!f) return;
  startDrag(lazyCursor(dropperCursor, dropperArt, 1, 14));
  int barW = XTextWidth(f, READOUT_TEMPLATE, (int)std::strlen(READOUT_TEMPLATE)) + 8;
  int barH = f->ascent + f->descent + 4;
  // Out of the pointer's way: at the bottom when it starts in the upper half.
  int barY = my < eHIGH / 2 ? eHIGH - barH : 0;
  unsigned long fg, bg;
  barColours(&fg, &bg);
  XSetFont(theDisp, theGC, f->fid);

  PPoint first = toPic(mx, my), last{-1, -1};
  char text[128] = "";
  int lastV8 = -1;
  int x = mx, y = my;
  unsigned int state = Button2Mask;
  for (bool firstRound = true;; firstRound = false) {
    if (!firstRound && !readPointer(&x, &y, &state)) break;
    PPoint p = toPic(x, y);
    if (!(p == last)) {
      int r, g, b;
      picColour(p.x, p.y, &r, &g, &b, &lastV8);
      FormatReadout(text, sizeof text, p.x, p.y, r, g, b, p.x - first.x, p.y - first.y);
      clearR = r, clearG = g, clearB = b;
      XSetForeground(theDisp, theGC, bg);
      XFillRectangle(theDisp, mainW, theGC, 0, barY, (unsigned)barW, (unsigned)barH);
      XSetForeground(theDisp, theGC, fg);
      XDrawString(theDisp, mainW, theGC, 4, barY + 2 + f->ascent, text, (int)std::strlen(text));
      XFlush(theDisp);
      last = p;
    }
    if (!(state & Button2Mask)) break;
    waitPointer(50);
  }
  XSetFont(theDisp, theGC, mfont);
  SetCursors(-1);
  std::string cut = std::string(text) + "\n";
  NewCutBuffer(cut.c_str());
  // The picture under the bar, and outside the picture the background.
  XClearArea(theDisp, mainW, 0, barY, (unsigned)barW, (unsigned)barH, False);
  DrawWindow(0, barY, barW, barH);
  if (picType == PIC8 && lastV8 >= 0 && lastV8 != editColor) ChangeEC(lastV8);
  XFlush(theDisp);
}

namespace {

// Paints one picture pixel in the pen colour, on screen at once.
void penDab(PPoint p, unsigned long pix, const unsigned char rgb[3])
{
  setPicPixel(p.x, p.y, editColor, rgb);
  int x, y, w, h;
  picPixelRect(p.x, p.y, &x, &y, &w, &h);
  XSetForeground(theDisp, theGC, pix);
  XFillRectangle(theDisp, mainW, theGC, x, y, (unsigned)w, (unsigned)h);
}

// Rubber-band line in invert mode on the planes of one of xorMasks.
struct Band {
  bool shown = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  unsigned long planes = AllPlanes;
  int maskIndex = 0;
  void toggle()
  {
    XSetFunction(theDisp, theGC, GXinvert);
    XSetPlaneMask(theDisp, theGC, planes);
    XDrawLine(theDisp, mainW, theGC, x0, y0, x1, y1);
    XSetFunction(theDisp, theGC, GXcopy);
    XSetPlaneMask(theDisp, theGC, AllPlanes);
  }
  void hide()
  {
    if (shown) toggle();
    shown = false;
  }
  void show(int ax, int ay, int bx, int by)
  {
    hide();
    x0 = ax, y0 = ay, x1 = bx, y1 = by;
    planes = xorMasks[maskIndex] ? xorMasks[maskIndex] : AllPlanes;
    maskIndex = (maskIndex + 1) & 7;
    toggle();
    shown = true;
  }
};

// Window centre of picture pixel p.
void pixelCentre(PPoint p, int *x, int *y)
{
  int rx, ry, rw, rh;
  picPixelRect(p.x, p.y, &rx, &ry, &rw, &rh);
  *x = rx + rw / 2, *y = ry + rh / 2;
}

}  // namespace

// Pen: while Shift is held the stroke follows the pointer, each new pixel
// joined to the last by a digital line; letting go of Shift during the
// stroke shows a rubber-band line from the last pixel to the pointer, laid
// down when the button goes up or Shift is pressed again.
void PaintPen(int mx, int my)
{
  if (!theDisp || !mainW || !pic || eWIDE < 1 || eHIGH < 1) return;
  startDrag(lazyCursor(penCursor, penArt, 0, 15));
  int r, g, b;
  paintRGB(&r, &g, &b);
  const unsigned char rgb[3] = {(unsigned char)r, (unsigned char)g, (unsigned char)b};
  unsigned long pix = paintPixel(r, g, b);
  PPoint last = toPic(mx, my);
  penDab(last, pix, rgb);
  Band band;
  auto stroke = [&](PPoint to) {
    for (PPoint q : DigitalLine(last.x, last.y, to.x, to.y)) penDab(q, pix, rgb);
    last = to;
  };
  for (;;) {
    int x, y;
    unsigned int state;
    if (!readPointer(&x, &y, &state)) break;
    PPoint p = toPic(x, y);
    bool down = state & Button2Mask;
    if ((state & ShiftMask) || !down) {
      band.hide();
      if (!(p == last)) stroke(p);
      if (!down) break;
    } else {
      int ax, ay;
      pixelCentre(last, &ax, &ay);
      band.show(ax, ay, std::clamp(x, 0, eWIDE - 1), std::clamp(y, 0, eHIGH - 1));
    }
    XFlush(theDisp);
    waitPointer(band.shown ? 100 : 30);
  }
  band.hide();
  SetCursors(-1);
  refreshAfterPaint();
}

// Blur: each picture pixel the pointer passes over, once per visit, takes
// the mean of its 3x3 neighbourhood.
void PaintBlur(int mx, int my)
{
  if (!theDisp || !mainW || !pic) return;
  if (picType == PIC8 && !lock824) {
    Change824Mode(PIC24);
    picMode824 = PIC24;
    conv24MB.flags[0] = 0, conv24MB.flags[1] = 1;
  }
  if (!pic || eWIDE < 1 || eHIGH < 1) return;
  startDrag(lazyCursor(blurCursor, blurArt, 7, 7));
  auto dab = [&](PPoint p) {
    unsigned char rgb[3];
    BlurMean(pic, picType, pWIDE, pHIGH, p.x, p.y, rMap, gMap, bMap, rgb);
    if (picType == PIC24) {
      setPicPixel(p.x, p.y, 0, rgb);
    } else {
      int v = NearestMapEntry(rgb[0], rgb[1], rgb[2], rMap, gMap, bMap, std::max(1, numcols));
      setPicPixel(p.x, p.y, v, rgb);
      rgb[0] = rMap[v], rgb[1] = gMap[v], rgb[2] = bMap[v];
    }
    int x, y, w, h;
    picPixelRect(p.x, p.y, &x, &y, &w, &h);
    XSetForeground(theDisp, theGC, paintPixel(rgb[0], rgb[1], rgb[2]));
    XFillRectangle(theDisp, mainW, theGC, x, y, (unsigned)w, (unsigned)h);
  };
  PPoint last = toPic(mx, my);
  dab(last);
  for (;;) {
    int x, y;
    unsigned int state;
    if (!readPointer(&x, &y, &state)) break;
    PPoint p = toPic(x, y);
    if (!(p == last)) {
      std::vector<PPoint> line = DigitalLine(last.x, last.y, p.x, p.y);
      for (size_t i = 1; i < line.size(); i++) dab(line[i]);
      last = p;
    }
    if (!(state & Button3Mask)) break;
    XFlush(theDisp);
    waitPointer(30);
  }
  SetCursors(-1);
  refreshAfterPaint();
}
