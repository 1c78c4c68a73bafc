// Geometry of the current picture: crop (by hand, automatic, undone),
// interactive zoom and pan with their rubber-band outlines, rotate, flip and
// sub-images. The chain stays as image.h states it after each operation.
#include "geometry.h"
#include "image.h"
#include "host.h"
#include "picbuf.h"
#include "display.h"
#include "../core/cut-core.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "../ui/misc.h"

using namespace picbuf;

// Written where the display is set up; read by every rubber-band outline.
unsigned long xorMasks[8];

// Copies the sw x sh block at x,y of a picture w pixels wide into dst as packed rows. No bounds
// are checked: callers keep the block inside the source.
void picbuf::copyRect(unsigned char *dst, const unsigned char *src, int type, int w, int x, int y, int sw, int sh)
{
  size_t bpp = bytesOf(type), row = (size_t)sw * bpp;
  for (int j = 0; j < sh; j++) {
    if ((j & 63) == 0) WaitCursor();
    std::memcpy(dst + (size_t)j * row, src + ((size_t)(y + j) * (size_t)w + (size_t)x) * bpp, row);
  }
}

void DoCrop(int x, int y, int w, int h)
{
  if (!pic) return;
  // Clamped so the crop is inside the picture and at least 1 x 1: with pWIDE 100, x 120 becomes 99
  // and any w becomes 1.
  x = std::clamp(x, 0, pWIDE - 1);
  y = std::clamp(y, 0, pHIGH - 1);
  w = std::clamp(w, 1, pWIDE - x);
  h = std::clamp(h, 1, pHIGH - y);
  int oldCW = cWIDE, oldCH = cHIGH, oldEW = eWIDE, oldEH = eHIGH;
  FreeEpic();
  if (cpic && cpic != pic) std::free(cpic);
  cpic = nullptr;
  if (DEBUG) std::fprintf(stderr, "DoCrop(): cropping to %dx%d rectangle at %d,%d\n", w, h, x, y);
  cXOFF = x, cYOFF = y, cWIDE = w, cHIGH = h;
  if (x == 0 && y == 0 && w == pWIDE && h == pHIGH) {
    cpic = pic;
  } else {
    cpic = static_cast<unsigned char *>(std::malloc(area(w, h) * bytesOf(picType)));
    // Without memory for the crop the picture stays uncropped rather than failing, with a message
    // on stderr.
    if (!cpic) {
      std::fprintf(stderr, "%s: unable to allocate memory for cropped image\n", cmd);
      cpic = pic;
      cXOFF = cYOFF = 0, cWIDE = pWIDE, cHIGH = pHIGH;
    } else {
      copyRect(cpic, pic, picType, pWIDE, x, y, w, h);
    }
  }
  SetCropString();
  SetUnCropButton();
  // Same magnification as before the crop.
  auto scaled = [](double v) { return (int)std::min(v, (double)INT_MAX); };
  // A 100-wide crop shown 300 wide, cropped to 40, is shown 120 wide. Over the maximum, 1:1 is
  // used, or a fitted size when even that is too big.
  int ew = scaled((double)oldEW / oldCW * cWIDE), eh = scaled((double)oldEH / oldCH * cHIGH);
  if (oldCW <= 0 || oldCH <= 0) ew = cWIDE, eh = cHIGH;
  if (!fitsMax(ew, eh)) {
    if (fitsMax(cWIDE, cHIGH))
      ew = cWIDE, eh = cHIGH;
    else
      FitDisplaySize(cWIDE, cHIGH, &ew, &eh);
  }
  eWIDE = std::max(ew, 1), eHIGH = std::max(eh, 1);
  SetCursors(-1);
}

void crop1(int x, int y, int w, int h, int keepSize)
{
  int ox = cXOFF, oy = cYOFF, ew = eWIDE, eh = eHIGH;
  DoCrop(x, y, w, h);
  // keepSize 1 puts back the old display size so the new area fills the window unchanged; DrawEpic
  // regenerates epic at that size since DoCrop freed it.
  if (keepSize == 1) {
    eWIDE = ew, eHIGH = eh;
    DrawEpic();
    return;
  }
  GenerateEpic(eWIDE, eHIGH);
  // On the root or with keepSize 2 the picture is redrawn; otherwise SC_WCROP carries the new size
  // and how far the crop's origin moved, so the window can follow.
  if (useroot || keepSize == 2) {
    DrawEpic();
  } else {
    StateChanged(SC_WCROP, eWIDE, eHIGH, cXOFF - ox, cYOFF - oy);
    CreateXImage();
  }
}

void Crop()
{
  if (!HaveSelection()) return;
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  crop1(x, y, w, h, 0);
}

void SetUnCropButton() { StateChanged(SC_CROP); }

void UnCrop()
{
  if (!pic || cpic == pic) return;
  if (epicMode == EM_SMOOTH) {
    epicMode = EM_RAW;
    StateChanged(SC_EPICMODE);
  }
  FreeEpic();
  std::free(cpic);
  // The display keeps its magnification: a 100-wide crop shown 200 wide in a 400-wide picture
  // gives 800. Too large for the maximum, the whole picture is fitted instead.
  long long ew = (long long)pWIDE * eWIDE / cWIDE, eh = (long long)pHIGH * eHIGH / cHIGH;
  int w, h;
  if (fitsMax(ew, eh))
    w = (int)std::min<long long>(ew, INT_MAX), h = (int)std::min<long long>(eh, INT_MAX);
  else
    FitDisplaySize(pWIDE, pHIGH, &w, &h);
  cpic = pic;
  cXOFF = cYOFF = 0, cWIDE = pWIDE, cHIGH = pHIGH;
  SetUnCropButton();
  GenerateEpic(std::max(w, 1), std::max(h, 1));
  CreateXImage();
  StateChanged(SC_WUNCROP);
  SetCropString();
}

// ---- interactive zoom and pan ----

namespace {

// Division rounding toward negative infinity: -7 / 2 gives -4, not -3, so points left of or above
// the window map to negative pixels consistently instead of folding onto 0.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Window and picture coordinates of the displayed crop.
int winToPicX(int ex) { return (int)(cXOFF + floorDiv((long long)ex * cWIDE, eWIDE)); }
int winToPicY(int ey) { return (int)(cYOFF + floorDiv((long long)ey * cHIGH, eHIGH)); }
int picToWinX(int px) { return (int)floorDiv((long long)(px - cXOFF) * eWIDE, cWIDE); }
int picToWinY(int py) { return (int)floorDiv((long long)(py - cYOFF) * eHIGH, cHIGH); }

// A rubber-band outline in the picture window, drawn inverted through one of
// the xorMasks: drawing it again with the same mask takes it away.
struct Band {
  // mask picks one of the eight xorMasks; shown tracks whether the outline is on screen, since
  // drawing it twice erases it.
  int x = 0, y = 0, w = 0, h = 0, mask = 0;
  bool shown = false;

  void toggle()
  {
    XSetPlaneMask(theDisp, theGC, xorMasks[mask]);
    XDrawRectangle(theDisp, mainW, theGC, x, y, (unsigned)std::max(w - 1, 0), (unsigned)std::max(h - 1, 0));
    XFlush(theDisp);
    shown = !shown;
  }
  void show(int nx, int ny, int nw, int nh)
  {
    if (shown && nx == x && ny == y && nw == w && nh == h) return;
    hide();
    x = nx, y = ny, w = nw, h = nh;
    toggle();
  }
  void hide()
  {
    if (shown) toggle();
  }
  // Next mask: the outline crawls while the pointer rests.
  void crawl()
  {
    bool was = shown;
    // The band is erased with the mask it was drawn with before the mask changes; drawn with
    // another, it would not cancel.
    hide();
    mask = (mask + 1) & 7;
    if (was) toggle();
  }
};

bool pointerAt(int *x, int *y, unsigned int *mask)
{
  Window rw, cw;
  int rx, ry;
  return XQueryPointer(theDisp, mainW, &rw, &cw, &rx, &ry, x, y, mask);
}

// Follows the pointer while the button and Control are held: place() puts
// the band for a pointer position. Returns the modifier and button state
// the tracking ended with (the band still shown).
unsigned int track(Band &band, unsigned int buttonMask, int x, int y, unsigned int state,
                   const std::function<void(int, int, unsigned int)> &place)
{
  // The band is placed at once for the press position; the loop then polls the pointer and, while
  // it rests, sleeps 100 ms and crawls the band.
  place(x, y, state);
  int lx = x, ly = y;
  unsigned int mask = state | buttonMask;
  for (;;) {
    int ex, ey;
    if (!pointerAt(&ex, &ey, &mask)) break;
    bool moved = ex != lx || ey != ly;
    if (moved) {
      lx = ex, ly = ey;
      place(ex, ey, mask);
    }
    // Ends on release of the button or of Control, or when the pointer leaves the screen; callers
    // tell accept from cancel by ControlMask in the returned mask.
    if (!(mask & buttonMask) || !(mask & ControlMask)) break;
    if (!moved) {
      Timer(100);
      band.crawl();
    }
  }
  return mask;
}

// Each returns true with the crop to make (drawn with theGC back in copy
// mode by the caller).
struct Rect {
  int x, y, w, h;
};

bool zoomIn(int x, int y, unsigned int state, Rect *r)
{
  // The band is half the crop in each direction, rounded up (cWIDE 101 gives 51), centred on the
  // pointer and kept inside the picture, in picture pixels.
  int rw = (cWIDE + 1) / 2, rh = (cHIGH + 1) / 2, rx = 0, ry = 0;
  Band band;
  unsigned int end = track(band, Button1Mask, x, y, state, [&](int ex, int ey, unsigned int) {
    rx = std::clamp(winToPicX(ex) - rw / 2, 0, pWIDE - rw);
    ry = std::clamp(winToPicY(ey) - rh / 2, 0, pHIGH - rh);
    int wx = picToWinX(rx), wy = picToWinY(ry);
    band.show(wx, wy, std::max(picToWinX(rx + rw) - wx, 1), std::max(picToWinY(ry + rh) - wy, 1));
  });
  // Control released before the button cancels the zoom.
  if (!(end & ControlMask)) {
    band.hide();
    return false;
  }
  // Four toggles flash the band and leave it as it was; it is then erased, and the crop is made
  // only when the band lies at least partly in the window.
  for (int i = 0; i < 4; i++) {
    band.toggle();
    Timer(100);
  }
  band.hide();
  bool overlaps = band.x < eWIDE && band.y < eHIGH && band.x + band.w > 0 && band.y + band.h > 0;
  *r = {rx, ry, rw, rh};
  return overlaps;
}

bool pan(int x, int y, unsigned int state, Rect *r)
{
  int nx = cXOFF, ny = cYOFF;
  Band band;
  unsigned int end = track(band, Button2Mask, x, y, state, [&](int ex, int ey, unsigned int mask) {
    // The drag in window pixels is scaled to picture pixels; with Shift only the larger of the two
    // movements counts. The crop is kept inside the picture.
    long long dx = ex - x, dy = ey - y;
    if (mask & ShiftMask) {
      if (std::llabs(dx) < std::llabs(dy))
        dx = 0;
      else
        dy = 0;
    }
    nx = (int)std::clamp<long long>(cXOFF + floorDiv(dx * cWIDE, eWIDE), 0, pWIDE - cWIDE);
    ny = (int)std::clamp<long long>(cYOFF + floorDiv(dy * cHIGH, eHIGH), 0, pHIGH - cHIGH);
    band.show(picToWinX(nx), picToWinY(ny), eWIDE, eHIGH);
  });
  band.hide();
  *r = {nx, ny, cWIDE, cHIGH};
  return (end & ControlMask) && (nx != cXOFF || ny != cYOFF);
}

// The crop doubled about its centre, inside the picture.
Rect zoomOut()
{
  // Per axis, the window span from -e/2 to 2e - e/2, twice its width, mapped to picture pixels:
  // offset 50, c 100, e 200 give lo 0 and hi 200. Length and origin are clamped inside the
  // picture.
  auto grow = [](long long off, int c, int e, int p, int *n, int *len) {
    long long lo = off + floorDiv((long long)(-(e / 2)) * c, e);
    long long hi = off + floorDiv((long long)(2 * (long long)e - e / 2) * c, e);
    *len = (int)std::clamp<long long>(hi - lo, 1, p);
    *n = (int)std::clamp<long long>(lo, 0, p - *len);
  };
  int nx, ny, nw, nh;
  grow(cXOFF, cWIDE, eWIDE, pWIDE, &nx, &nw);
  grow(cYOFF, cHIGH, eHIGH, pHIGH, &ny, &nh);
  return {nx, ny, nw, nh};
}

}  // namespace

void DoZoom(int x, int y, unsigned int button, unsigned int state)
{
  // The picture window only: on the root there is nothing to outline.
  if (!theDisp || !mainW || useroot || !pic || eWIDE < 1 || eHIGH < 1) return;
  Rect r{};
  bool crop = false;
  // Bands are drawn with GXinvert; the function and plane mask are put back to copy and all planes
  // before crop1 draws the picture.
  XSetFunction(theDisp, theGC, GXinvert);
  if (button == Button1)
    crop = zoomIn(x, y, state, &r);
  else if (button == Button2)
    crop = pan(x, y, state, &r);
  else if (button == Button3 && cpic != pic)
    r = zoomOut(), crop = true;
  else
    XBell(theDisp, 0);
  XSetFunction(theDisp, theGC, GXcopy);
  XSetPlaneMask(theDisp, theGC, AllPlanes);
  // keepSize 1: the new area fills the window as it is.
  if (crop) crop1(r.x, r.y, r.w, r.h, 1);
  XFlush(theDisp);
}

namespace {

// Border strips of a 24-bit picture: does pixel p differ from reference ref?
bool differs24(const unsigned char *p, const unsigned char *ref)
{
  int dr = p[0] - ref[0], dg = p[1] - ref[1], db = p[2] - ref[2];
  auto out = [](int v, int lim) { return v < -lim || v > lim; };
  // A pixel differs when any channel is more than 15 from the reference, or when any difference
  // between two channels is more than 15 apart from the reference's.
  return out(dr, 15) || out(dg, 15) || out(db, 15) || out(dr - dg, 15) || out(dr - db, 15) || out(db - dg, 15);
}

}  // namespace

int DoAutoCrop()
{
  if (!cpic) return 0;
  int W = cWIDE, H = cHIGH, top = 0, bot = 0, left = 0, right = 0;
  if (picType == PIC8) {
    // 8-bit: a line is border only when every pixel equals a corner's index: top and left use
    // top-left, bottom bottom-left, right top-right. At least one row and column always stay.
    auto px = [&](int x, int y) { return cpic[(size_t)y * (size_t)W + (size_t)x]; };
    auto rowIs = [&](int y, unsigned char v) {
      for (int x = 0; x < W; x++)
        if (px(x, y) != v) return false;
      return true;
    };
    auto colIs = [&](int x, unsigned char v) {
      for (int y = 0; y < H; y++)
        if (px(x, y) != v) return false;
      return true;
    };
    while (top < H - 1 && rowIs(top, px(0, 0))) top++;
    while (top + bot + 1 < H && rowIs(H - 1 - bot, px(0, H - 1))) bot++;
    while (left < W - 1 && colIs(left, px(0, 0))) left++;
    while (left + right + 1 < W && colIs(W - 1 - right, px(W - 1, 0))) right++;
  } else {
    if (W <= 2 || H <= 2) return 0;
    auto px = [&](int x, int y) { return cpic + ((size_t)y * (size_t)W + (size_t)x) * 3; };
    // A 24-bit line counts as border while no more than 6% of its pixels differ from the edge's
    // reference, taken at its middle: 500 wide allows 30.
    int rowMax = W * 6 / 100, colMax = H * 6 / 100;
    auto rowBorder = [&](int y, const unsigned char *ref) {
      int n = 0;
      for (int x = 0; x < W; x++)
        if (differs24(px(x, y), ref) && ++n > rowMax) return false;
      return true;
    };
    auto colBorder = [&](int x, const unsigned char *ref) {
      int n = 0;
      for (int y = 0; y < H; y++)
        if (differs24(px(x, y), ref) && ++n > colMax) return false;
      return true;
    };
    unsigned char rt[3], rb[3], rl[3], rr[3];
    std::memcpy(rt, px(W / 2, 0), 3);
    std::memcpy(rb, px(W / 2, H - 1), 3);
    std::memcpy(rl, px(0, H / 2), 3);
    std::memcpy(rr, px(W - 1, H / 2), 3);
    while (top < H - 1 && rowBorder(top, rt)) top++;
    while (top + bot + 1 < H && rowBorder(H - 1 - bot, rb)) bot++;
    while (left < W - 1 && colBorder(left, rl)) left++;
    while (left + right + 1 < W && colBorder(W - 1 - right, rr)) right++;
  }
  if (!top && !bot && !left && !right) return 0;
  DoCrop(cXOFF + left, cYOFF + top, W - left - right, H - top - bot);
  return 1;
}

void AutoCrop()
{
  int ox = cXOFF, oy = cYOFF;
  if (!DoAutoCrop()) return;
  GenerateEpic(eWIDE, eHIGH);
  if (useroot) {
    DrawEpic();
  } else {
    CreateXImage();
    StateChanged(SC_WCROP, eWIDE, eHIGH, cXOFF - ox, cYOFF - oy);
  }
}

void RotatePic(unsigned char *p, int ptype, int *wp, int *hp, int dir)
{
  int w = *wp, h = *hp;
  size_t bpp = bytesOf(ptype), n = area(w, h) * bpp;
  auto *tmp = static_cast<unsigned char *>(std::malloc(n ? n : 1));
  if (!tmp) FatalError("Not enough memory to rotate!");
  // Output is h wide, w high.
  unsigned char *o = tmp;
  // Output row k is source column k read bottom to top for dir 0 (clockwise), else column w - 1 -
  // k read top to bottom. Same byte count, so it is copied back in place.
  for (int k = 0; k < w; k++) {
    if ((k & 63) == 0) WaitCursor();
    for (int j = 0; j < h; j++, o += bpp) {
      int sx = dir ? w - 1 - k : k, sy = dir ? j : h - 1 - j;
      std::memcpy(o, p + ((size_t)sy * (size_t)w + (size_t)sx) * bpp, bpp);
    }
  }
  std::memcpy(p, tmp, n);
  std::free(tmp);
  *wp = h;
  *hp = w;
}

void DoRotate(int dir)
{
  if (!pic) return;
  int ow = pWIDE, oh = pHIGH;
  RotatePic(pic, picType, &pWIDE, &pHIGH, dir);
  // A separate cpic rotates too, with its offsets: clockwise, a crop at y 10, 20 high in a
  // 100-high picture lands at x 70; computed before cWIDE and cHIGH swap.
  if (cpic != pic) {
    int cx = cXOFF, cy = cYOFF;
    if (!dir)
      cYOFF = cx, cXOFF = oh - cHIGH - cy;
    else
      cXOFF = cy, cYOFF = ow - cWIDE - cx;
    RotatePic(cpic, picType, &cWIDE, &cHIGH, dir);
  } else {
    cWIDE = pWIDE, cHIGH = pHIGH;
  }
  // An epic aliasing cpic is already rotated; only its sizes swap, since rotating it again would
  // turn it twice.
  if (epic && epic != cpic)
    RotatePic(epic, picType, &eWIDE, &eHIGH, dir);
  else
    std::swap(eWIDE, eHIGH);
  if (egampic && egampic != epic) std::free(egampic);
  egampic = nullptr;
  SetISTR(4, "%d x %d", pWIDE, pHIGH);
  SetISTR(6, "%.5g%% x %.5g%%  (%d x %d)", 100.0 * eWIDE / cWIDE, 100.0 * eHIGH / cHIGH, eWIDE, eHIGH);
  SetCropString();
}

void Rotate(int dir)
{
  DoRotate(dir);
  CreateXImage();
  StateChanged(SC_WROTATE);
}

void FlipPic(unsigned char *p, int w, int h, int dir)
{
  if (!p) return;
  // Bytes per pixel come from the current picType, so p must be of that type. dir non-zero swaps
  // rows top to bottom; zero mirrors each row. A middle line stays.
  size_t bpp = bytesOf(picType), row = (size_t)w * bpp;
  if (dir) {
    std::vector<unsigned char> tmp(row);
    for (int y = 0; y < h / 2; y++) {
      unsigned char *a = p + (size_t)y * row, *b = p + (size_t)(h - 1 - y) * row;
      std::memcpy(tmp.data(), a, row);
      std::memcpy(a, b, row);
      std::memcpy(b, tmp.data(), row);
    }
  } else {
    for (int y = 0; y < h; y++) {
      unsigned char *r = p + (size_t)y * row;
      for (int x = 0; x < w / 2; x++)
        std::swap_ranges(r + (size_t)x * bpp, r + (size_t)x * bpp + bpp, r + (size_t)(w - 1 - x) * bpp);
    }
  }
}

void Flip(int dir)
{
  if (!pic) return;
  // With a selection only that rectangle, clipped to the picture, is flipped in pic through a
  // copy; cpic and epic are then rebuilt from it.
  if (HaveSelection()) {
    int x, y, w, h;
    GetSelRCoords(&x, &y, &w, &h);
    CropRect2Rect(&x, &y, &w, &h, 0, 0, pWIDE, pHIGH);
    unsigned char *sub = QZGetSubImage(pic, picType, pWIDE, pHIGH, x, y, w, h);
    FlipPic(sub, w, h, dir);
    size_t bpp = bytesOf(picType);
    for (int j = 0; j < h; j++)
      std::memcpy(pic + ((size_t)(y + j) * (size_t)pWIDE + (size_t)x) * bpp, sub + (size_t)j * (size_t)w * bpp,
                  (size_t)w * bpp);
    std::free(sub);
    GenerateCpic();
    GenerateEpic(eWIDE, eHIGH);
  } else {
    // Each distinct buffer is flipped once; an aliased one is skipped, since flipping it twice
    // would undo the flip.
    FlipPic(pic, pWIDE, pHIGH, dir);
    if (cpic != pic) FlipPic(cpic, cWIDE, cHIGH, dir);
    if (epic && epic != cpic) FlipPic(epic, eWIDE, eHIGH, dir);
    if (egampic && egampic != epic) std::free(egampic);
    egampic = nullptr;
  }
  DrawEpic();
}

void InvertPic24(unsigned char *p, int w, int h)
{
  size_t n = area(w, h) * 3;
  for (size_t i = 0; i < n; i++) p[i] = (unsigned char)~p[i];
}

unsigned char *QZGetSubImage(const unsigned char *p, int ptype, int w, int h, int x, int y, int sw, int sh)
{
  // Any part outside the picture is fatal; the copy is the caller's to free.
  if (x < 0 || y < 0 || sw < 1 || sh < 1 || x >= w || y >= h || sw > w - x || sh > h - y) {
    std::fprintf(stderr, "QZGetSubImage:  w,h=%d,%d  sel = %d,%d %dx%d\n", w, h, x, y, sw, sh);
    FatalError("QZGetSubImage:  value out of range (shouldn't happen!)");
  }
  auto *out = static_cast<unsigned char *>(std::malloc(area(sw, sh) * bytesOf(ptype)));
  if (!out) FatalError("out of memory in QZGetSubImage");
  copyRect(out, p, ptype, w, x, y, sw, sh);
  return out;
}
