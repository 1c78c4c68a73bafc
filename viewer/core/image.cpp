// Picture model: the process-wide picture and display state of the viewer,
// the record helpers loaders share, and the ownership rules of the picture
// chain (a derived picture is freed only when it is its own block).
#include "image.h"
#include "host.h"
#include "later.h"
#include "../ui/cut.h"
#include "root.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>

#include "../ops/gam.h"
#include "../ui/misc.h"

// 16384 x 16384: far above any screen, and 805 MB at 24 bits.
unsigned long picSizeLimit = 1UL << 28;

const char *CheckPicSize(long w, long h, int bpp)
{
  if (w <= 0 || h <= 0) return "Image size is zero or negative.";
  // Divide rather than multiply so a hostile header cannot overflow.
  if ((unsigned long)w > picSizeLimit / (unsigned long)h)
    return "Image is too large to load.";
  if ((unsigned long long)w * (unsigned long long)h * (unsigned)bpp > SIZE_MAX / 2)
    return "Image is too large to load.";
  return nullptr;
}

void InitPicDesc(PICDESC *pd)
{
  std::memset(pd, 0, sizeof *pd);
  pd->saveFormat = F_NONE;
  pd->colType = F_NOCOLTYPE;
}

void FreePicDesc(PICDESC *pd)
{
  std::free(pd->pic);
  pd->pic = nullptr;
  std::free(pd->comment);
  pd->comment = nullptr;
}

int LoadFailed(PICDESC *pd, const char *fname, const char *text)
{
  FreePicDesc(pd);
  SetISTR(1, "%s:  %s", BaseName(fname), text);
  return 0;
}

bool AppendComment(PICDESC *pd, const void *text, size_t len, char sep)
{
  size_t old = pd->comment ? std::strlen(pd->comment) : 0;
  bool joined = sep && pd->comment;
  if (len > SIZE_MAX - old - 2) return false;
  char *c = static_cast<char *>(std::realloc(pd->comment, old + (joined ? 1 : 0) + len + 1));
  if (!c) return false;
  if (joined) c[old++] = sep;
  const auto *t = static_cast<const unsigned char *>(text);
  for (size_t i = 0; i < len; i++) c[old++] = t[i] ? (char)t[i] : ' ';
  c[old] = '\0';
  pd->comment = c;
  return true;
}

bool GreyPicture::make(const unsigned char *pic24, int w, int h)
{
  size_t n = (size_t)w * (size_t)h;
  try {
    pix.resize(n);
  } catch (const std::exception &) {
    return false;
  }
  for (size_t i = 0; i < n; i++) pix[i] = (unsigned char)MONO(pic24[3 * i], pic24[3 * i + 1], pic24[3 * i + 2]);
  for (int i = 0; i < 256; i++) map[i] = (unsigned char)i;
  return true;
}

void FreeEpic()
{
  if (egampic && egampic != epic) std::free(egampic);
  if (epic && epic != cpic) std::free(epic);
  epic = egampic = nullptr;
}

void KillOldPics()
{
  FreeEpic();
  if (cpic && cpic != pic) std::free(cpic);
  std::free(pic);
  pic = cpic = nullptr;
  if (theImage) qzDestroyImage(theImage);
  theImage = nullptr;
  std::free(picComments);
  picComments = nullptr;
  StateChanged(SC_COMMENT);
}

// ======================================================================
// Display image: the derived pictures, the X image, and the geometry
// operations. Sizes are multiplied in 64 bits so any picture a reader
// accepts is indexed inside its buffer.
// ======================================================================
#include <algorithm>
#include <vector>

#include "smooth.h"
#include "color.h"

// Written where the display is set up; read by every rubber-band outline.
unsigned long xorMasks[8];

namespace {

size_t bytesOf(int type) { return type == PIC24 ? 3 : 1; }
size_t area(int w, int h) { return (size_t)w * (size_t)h; }

// Copies the sw x sh rectangle at x,y of a w-wide picture.
void copyRect(unsigned char *dst, const unsigned char *src, int type, int w, int x, int y, int sw, int sh)
{
  size_t bpp = bytesOf(type), row = (size_t)sw * bpp;
  for (int j = 0; j < sh; j++) {
    if ((j & 63) == 0) WaitCursor();
    std::memcpy(dst + (size_t)j * row, src + ((size_t)(y + j) * (size_t)w + (size_t)x) * bpp, row);
  }
}

bool fitsMax(long long w, long long h) { return maxWIDE <= 0 || maxHIGH <= 0 || (w <= maxWIDE && h <= maxHIGH); }

}  // namespace

void FitDisplaySize(int w, int h, int *ew, int *eh)
{
  if (fitsMax(w, h)) {
    *ew = w, *eh = h;
    return;
  }
  double r = std::max((double)w / maxWIDE, (double)h / maxHIGH);
  *ew = std::max(1, (int)(w / r + 0.5));
  *eh = std::max(1, (int)(h / r + 0.5));
}


void GenerateCpic()
{
  if (!pic || cpic == pic) return;
  if (!cpic) {
    cpic = static_cast<unsigned char *>(std::malloc(area(cWIDE, cHIGH) * bytesOf(picType)));
    if (!cpic) FatalError("unable to allocate cpic");
  }
  copyRect(cpic, pic, picType, pWIDE, cXOFF, cYOFF, cWIDE, cHIGH);
}

void GenerateEpic(int w, int h)
{
  if (!cpic) return;
  w = std::max(w, 1);
  h = std::max(h, 1);
  WaitCursor();
  SetISTR(6, "%.5g%% x %.5g%%  (%d x %d)", 100.0 * w / cWIDE, 100.0 * h / cHIGH, w, h);
  if (DEBUG)
    std::fprintf(stderr, "GenerateEpic(%d,%d) eSIZE=%d,%d cSIZE=%d,%d epicode=%d\n", w, h, eWIDE, eHIGH, cWIDE,
                 cHIGH, epicMode);
  FreeEpic();
  eWIDE = w;
  eHIGH = h;

  if (epicMode == EM_SMOOTH) {
    if (picType == PIC24)
      epic = Smooth24(cpic, 1, cWIDE, cHIGH, w, h, nullptr, nullptr, nullptr);
    else if (numcols > 0)
      epic = SmoothResize(cpic, cWIDE, cHIGH, w, h, rMap, gMap, bMap, rdisp, gdisp, bdisp, numcols);
    if (epic) return;
    epicMode = EM_RAW;
    StateChanged(SC_EPICMODE);
  }

  if (w == cWIDE && h == cHIGH) {
    epic = cpic;
  } else {
    size_t bpp = bytesOf(picType);
    epic = static_cast<unsigned char *>(std::malloc(area(w, h) * bpp));
    if (!epic) FatalError("GenerateEpic():  unable to malloc 'epic'");
    std::vector<size_t> cxarr;
    try {
      cxarr.resize((size_t)w);
    } catch (const std::exception &) {
      FatalError("unable to allocate cxarr");
    }
    for (int x = 0; x < w; x++) cxarr[(size_t)x] = (size_t)((long long)x * cWIDE / w) * bpp;
    unsigned char *ep = epic;
    for (int y = 0; y < h; y++) {
      ProgressMeter(0, h - 1, y, "Resize");
      if ((y & 63) == 0) WaitCursor();
      const unsigned char *row = cpic + (size_t)((long long)y * cHIGH / h) * (size_t)cWIDE * bpp;
      if (bpp == 1)
        for (int x = 0; x < w; x++) *ep++ = row[cxarr[(size_t)x]];
      else
        for (int x = 0; x < w; x++, ep += 3) std::memcpy(ep, row + cxarr[(size_t)x], 3);
    }
    ProgressMeter(0, h - 1, h - 1, "Resize");
  }

  if (picType == PIC8 && epicMode == EM_DITH) {
    unsigned char *d = numcols > 0 ? DoColorDither(nullptr, epic, w, h, rMap, gMap, bMap, rdisp, gdisp, bdisp,
                                                    numcols)
                                    : nullptr;
    if (d) {
      if (epic != cpic) std::free(epic);
      epic = d;
    } else {
      epicMode = EM_RAW;
      StateChanged(SC_EPICMODE);
    }
  }
}

void CreateXImage()
{
  if (theImage) qzDestroyImage(theImage);
  theImage = nullptr;
  if (!epic) GenerateEpic(eWIDE, eHIGH);
  if (!epic) return;
  if (picType == PIC24) {
    if (egampic && egampic != epic) std::free(egampic);
    egampic = GammifyPic24(epic, eWIDE, eHIGH);
    if (!egampic) egampic = epic;
  }
  if (!theDisp) return;
  if (picType == PIC24)
    theImage = Pic24ToXImage(egampic, eWIDE, eHIGH);
  else
    theImage = Pic8ToXImage(epic, eWIDE, eHIGH, cols, rMap, gMap, bMap);
}

void DrawEpic()
{
  CreateXImage();
  if (useroot)
    MakeRootPic();
  else if (theImage)
    StateChanged(SC_REDRAW, 0, 0, eWIDE, eHIGH);
}

void Resize(int w, int h)
{
  w = std::max(w, 1), h = std::max(h, 1);
  if (maxWIDE > 0) w = std::min(w, maxWIDE);
  if (maxHIGH > 0) h = std::min(h, maxHIGH);
  StateChanged(SC_PICSIZE);
  if (w == eWIDE && h == eHIGH && epic) return;
  if (epicMode == EM_SMOOTH) {
    epicMode = EM_RAW;
    StateChanged(SC_EPICMODE);
  }
  GenerateEpic(w, h);
  CreateXImage();
}

void InstallNewPic()
{
  FreeEpic();
  if (cpic && cpic != pic) std::free(cpic);
  cpic = nullptr;
  if (theImage) qzDestroyImage(theImage);
  theImage = nullptr;
  // Without a display there are no colours to obtain (batch conversions).
  if (theDisp) NewPicGetColors();
  // Same rectangle and display size when it still fits the new picture.
  int ew = eWIDE, eh = eHIGH;
  if (cXOFF + cWIDE <= pWIDE && cYOFF + cHIGH <= pHIGH && cWIDE > 0 && cHIGH > 0 &&
      !(cXOFF == 0 && cYOFF == 0 && cWIDE == pWIDE && cHIGH == pHIGH)) {
    cpic = pic;
    int cw = cWIDE, ch = cHIGH, cx = cXOFF, cy = cYOFF;
    cWIDE = pWIDE, cHIGH = pHIGH, cXOFF = cYOFF = 0;
    DoCrop(cx, cy, cw, ch);
    eWIDE = ew, eHIGH = eh;
  } else {
    cpic = pic;
    cXOFF = cYOFF = 0;
    cWIDE = pWIDE;
    cHIGH = pHIGH;
  }
  eWIDE = std::max(eWIDE, 1), eHIGH = std::max(eHIGH, 1);
  HandleDispMode();
}

void Mark824Menus(int type) { StateChanged(SC_PICTYPE, type); }

void Set824Menus(int type)
{
  Mark824Menus(type);
  epicMode = EM_RAW;
  StateChanged(SC_EPICMODE);
  StateChanged(SC_SAVEMODE, 0, -1);
}

void Change824Mode(int type)
{
  if (type == picType) return;
  Set824Menus(type);
  if (!pic) {
    picType = type;
    return;
  }
  unsigned char *np = type == PIC24 ? Conv8to24(pic, pWIDE, pHIGH, rorg, gorg, borg)
                                    : Conv24to8(pic, pWIDE, pHIGH, ncols, rMap, gMap, bMap);
  if (!np) FatalError("Ran out of memory in Change824Mode()\n");
  if (type == PIC8) std::memcpy(rorg, rMap, 256), std::memcpy(gorg, gMap, 256), std::memcpy(borg, bMap, 256);
  // Same picture: its comment stays.
  char *comment = picComments;
  picComments = nullptr;
  int w = pWIDE, h = pHIGH, cx = cXOFF, cy = cYOFF, cw = cWIDE, ch = cHIGH, ew = eWIDE, eh = eHIGH;
  KillOldPics();
  picComments = comment;
  pic = np;
  picType = type;
  pWIDE = w, pHIGH = h, cXOFF = cx, cYOFF = cy, cWIDE = cw, cHIGH = ch, eWIDE = ew, eHIGH = eh;
  Set824Menus(type);
  InstallNewPic();
}

// ---- geometry ----

void DoCrop(int x, int y, int w, int h)
{
  if (!pic) return;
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
  if (keepSize == 1) {
    eWIDE = ew, eHIGH = eh;
    DrawEpic();
    return;
  }
  GenerateEpic(eWIDE, eHIGH);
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

long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Window and picture coordinates of the displayed crop.
int winToPicX(int ex) { return (int)(cXOFF + floorDiv((long long)ex * cWIDE, eWIDE)); }
int winToPicY(int ey) { return (int)(cYOFF + floorDiv((long long)ey * cHIGH, eHIGH)); }
int picToWinX(int px) { return (int)floorDiv((long long)(px - cXOFF) * eWIDE, cWIDE); }
int picToWinY(int py) { return (int)floorDiv((long long)(py - cYOFF) * eHIGH, cHIGH); }

// A rubber-band outline in the picture window, drawn inverted through one of
// the xorMasks: drawing it again with the same mask takes it away.
struct Band {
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
  int rw = (cWIDE + 1) / 2, rh = (cHIGH + 1) / 2, rx = 0, ry = 0;
  Band band;
  unsigned int end = track(band, Button1Mask, x, y, state, [&](int ex, int ey, unsigned int) {
    rx = std::clamp(winToPicX(ex) - rw / 2, 0, pWIDE - rw);
    ry = std::clamp(winToPicY(ey) - rh / 2, 0, pHIGH - rh);
    int wx = picToWinX(rx), wy = picToWinY(ry);
    band.show(wx, wy, std::max(picToWinX(rx + rw) - wx, 1), std::max(picToWinY(ry + rh) - wy, 1));
  });
  if (!(end & ControlMask)) {
    band.hide();
    return false;
  }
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
  return out(dr, 15) || out(dg, 15) || out(db, 15) || out(dr - dg, 15) || out(dr - db, 15) || out(db - dg, 15);
}

}  // namespace

int DoAutoCrop()
{
  if (!cpic) return 0;
  int W = cWIDE, H = cHIGH, top = 0, bot = 0, left = 0, right = 0;
  if (picType == PIC8) {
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
  if (x < 0 || y < 0 || sw < 1 || sh < 1 || x >= w || y >= h || sw > w - x || sh > h - y) {
    std::fprintf(stderr, "QZGetSubImage:  w,h=%d,%d  sel = %d,%d %dx%d\n", w, h, x, y, sw, sh);
    FatalError("QZGetSubImage:  value out of range (shouldn't happen!)");
  }
  auto *out = static_cast<unsigned char *>(std::malloc(area(sw, sh) * bytesOf(ptype)));
  if (!out) FatalError("out of memory in QZGetSubImage");
  copyRect(out, p, ptype, w, x, y, sw, sh);
  return out;
}

// ---- pixels to X ----

namespace {

int greyOf(const unsigned char *p, int ptype, size_t i, const unsigned char *r, const unsigned char *g,
           const unsigned char *b)
{
  int v = ptype == PIC24 ? MONO(p[3 * i], p[3 * i + 1], p[3 * i + 2]) : MONO(r[p[i]], g[p[i]], b[p[i]]);
  return fsgamcr[v];
}

// Grey values (through fsgamcr) of two rows at a time for the black-and-white
// ditherers: advance(y) makes row y current and reads row y + 1 below it;
// it returns true for the last row.
class GreyRows {
 public:
  GreyRows(const unsigned char *p, int type, int w, int h, const unsigned char *r, const unsigned char *g,
           const unsigned char *b, const char *oom)
      : p_(p), type_(type), w_(w), h_(h), r_(r), g_(g), b_(b)
  {
    try {
      cur_.resize((size_t)std::max(w, 1));
      nxt_.resize((size_t)std::max(w, 1));
    } catch (const std::exception &) {
      FatalError(oom);
    }
    load(nxt_, 0);
  }
  bool advance(int y, int **cur, int **nxt)
  {
    if ((y & 63) == 0) WaitCursor();
    cur_.swap(nxt_);
    bool last = y == h_ - 1;
    if (!last) load(nxt_, y + 1);
    *cur = cur_.data(), *nxt = nxt_.data();
    return last;
  }

 private:
  void load(std::vector<int> &row, int y)
  {
    for (int x = 0; x < w_; x++) row[(size_t)x] = greyOf(p_, type_, (size_t)y * (size_t)w_ + (size_t)x, r_, g_, b_);
  }
  const unsigned char *p_;
  int type_, w_, h_;
  const unsigned char *r_, *g_, *b_;
  std::vector<int> cur_, nxt_;
};

int highbit(unsigned long m)
{
  int h = -1;
  for (int i = 0; i < (int)(8 * sizeof m); i++)
    if (m & (1UL << i)) h = i;
  return h;
}

unsigned long blackPix() { return BlackPixel(theDisp, theScreen); }
unsigned long whitePix() { return WhitePixel(theDisp, theScreen); }

// A ZPixmap image of the display's depth over fresh zeroed memory.
XImage *newZImage(int w, int h)
{
  int pad = dispDEEP > 16 ? 32 : dispDEEP > 8 ? 16 : dispDEEP == 8 ? 32 : 8;
  XImage *xim = XCreateImage(theDisp, theVisual, (unsigned)dispDEEP, ZPixmap, 0, nullptr, (unsigned)w,
                             (unsigned)h, pad, 0);
  if (!xim) FatalError("couldn't create xim!");
  if (const char *why = XImagePackingError(xim->depth, xim->bits_per_pixel)) FatalError(why);
  xim->data = static_cast<char *>(std::calloc((size_t)xim->bytes_per_line * (size_t)h, 1));
  if (!xim->data) FatalError("couldn't malloc imagedata");
  return xim;
}

// Image of pixel values lut[idx[i]].
XImage *indexedImage(const unsigned char *idx, int w, int h, const unsigned long *lut)
{
  XImage *xim = newZImage(w, h);
  std::vector<unsigned long> row((size_t)w);
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    const unsigned char *s = idx + (size_t)y * (size_t)w;
    for (int x = 0; x < w; x++) row[(size_t)x] = lut[s[x]];
    PackXImageRow(xim, y, row.data());
  }
  return xim;
}

// Dithered to the black and white pixels (ncols 0).
XImage *blackWhiteImage(const unsigned char *p, int ptype, int w, int h, const unsigned char *r,
                        const unsigned char *g, const unsigned char *b, const char *oom)
{
  unsigned char *bw = FSDither(p, ptype, w, h, r, g, b, 0, 1);
  if (!bw) FatalError(oom);
  unsigned long lut[256] = {blackPix(), whitePix()};
  XImage *xim = indexedImage(bw, w, h, lut);
  std::free(bw);
  return xim;
}

XImage *depth1Image(const unsigned char *p, int ptype, int w, int h, const unsigned char *r,
                    const unsigned char *g, const unsigned char *b)
{
  XImage *xim = XCreateImage(theDisp, theVisual, 1, XYPixmap, 0, nullptr, (unsigned)w, (unsigned)h, 32, 0);
  if (!xim) FatalError("couldn't create xim!");
  xim->data = static_cast<char *>(std::calloc((size_t)xim->bytes_per_line * (size_t)h, 1));
  if (!xim->data) FatalError("couldn't malloc imagedata");
  floydDitherize1(xim, p, ptype, w, h, r, g, b);
  return xim;
}

}  // namespace

const char *XImagePackingError(int depth, int bpp)
{
  static char buf[100];
  bool ok;
  switch (depth) {
    case 2: ok = bpp == 2 || bpp == 4 || bpp == 8; break;
    case 4: ok = bpp == 4 || bpp == 8; break;
    case 5: case 6: case 8: ok = bpp == 8; break;
    case 12:
      if (bpp != 16) {
        std::snprintf(buf, sizeof buf, "No code for this type of display (depth=%d, bperpix=%d)", depth, bpp);
        return buf;
      }
      ok = true;
      break;
    case 15: case 16: ok = bpp == 16; break;
    case 24: case 32: ok = bpp == 24 || bpp == 32; break;
    default:
      std::snprintf(buf, sizeof buf, "no code to handle this display type (%d bits deep)", depth);
      return buf;
  }
  return ok ? nullptr : "This display's too bizarre.  Can't create XImage.";
}

void PackXImageRow(XImage *xim, int y, const unsigned long *vals)
{
  auto *row = reinterpret_cast<unsigned char *>(xim->data) + (size_t)y * (size_t)xim->bytes_per_line;
  int bpp = xim->bits_per_pixel, w = xim->width;
  bool msbBytes = xim->byte_order == MSBFirst;
  if (bpp < 8) {
    // Pixels inside a byte of a Z image go in the image's byte order (as
    // Xlib and the server read them), not its bit order.
    int per = 8 / bpp;
    unsigned mask = (1u << bpp) - 1;
    for (int x = 0; x < w; x++) {
      int slot = x % per, shift = msbBytes ? (per - 1 - slot) * bpp : slot * bpp;
      unsigned char &c = row[x / per];
      if (slot == 0) c = 0;
      c = (unsigned char)(c | ((vals[x] & mask) << shift));
    }
    return;
  }
  int nb = bpp / 8;
  for (int x = 0; x < w; x++) {
    unsigned long v = vals[x];
    unsigned char *o = row + (size_t)x * (size_t)nb;
    for (int k = 0; k < nb; k++) {
      unsigned char byte = (unsigned char)(v >> (8 * k));
      o[msbBytes ? nb - 1 - k : k] = byte;
    }
  }
}

unsigned long TrueColorPixel(int r, int g, int b, unsigned long rmask, unsigned long gmask, unsigned long bmask,
                             int direct, int mapEntries)
{
  int s = 0;
  if (direct) s = 7 - highbit((unsigned long)(std::min(mapEntries, 256) - 1));
  auto part = [&](int v, unsigned long mask) -> unsigned long {
    if (direct) v = directConv[v >> s] << s;
    int hb = highbit(mask);
    return hb > 7 ? mask & ((unsigned long)v << (hb - 7)) : mask & ((unsigned long)v >> (7 - hb));
  };
  return part(r, rmask) | part(g, gmask) | part(b, bmask);
}

unsigned char *FSDither(const unsigned char *inpic, int intype, int w, int h, const unsigned char *rmap,
                        const unsigned char *gmap, const unsigned char *bmap, int blackVal, int whiteVal)
{
  size_t n = area(w, h);
  auto *out = static_cast<unsigned char *>(std::malloc(n ? n : 1));
  if (!out) return nullptr;
  GreyRows rows(inpic, intype, w, h, rmap, gmap, bmap, "ran out of memory in FSDither()\n");
  int *thisRow, *nextRow;
  for (int y = 0; y < h; y++) {
    bool last = rows.advance(y, &thisRow, &nextRow);
    unsigned char *op = out + (size_t)y * (size_t)w;
    for (int x = w - 1; x >= 0; x--) {
      int v = thisRow[x], err;
      if (v > 127) {
        op[x] = (unsigned char)whiteVal;
        err = v - 255;
      } else {
        op[x] = (unsigned char)blackVal;
        err = v;
      }
      if (x > 0) thisRow[x - 1] += err * 7 / 16;
      if (!last) {
        nextRow[x] += err * 5 / 16;
        if (x > 0) nextRow[x - 1] += err / 16;
        if (x < w - 1) nextRow[x + 1] += err * 3 / 16;
      }
    }
  }
  return out;
}

void floydDitherize1(XImage *xim, const unsigned char *p, int ptype, int w, int h, const unsigned char *r,
                     const unsigned char *g, const unsigned char *b)
{
  GreyRows rows(p, ptype, w, h, r, g, b, "ran out of memory in floydDitherize1()\n");
  int *thisRow, *nextRow;
  int wbit = theDisp ? (int)(whitePix() & 1) : 1, bbit = theDisp ? (int)(blackPix() & 1) : 0;
  bool msb = xim->bitmap_bit_order == MSBFirst, msbBytes = xim->byte_order == MSBFirst;
  // Bits fill scanline units in the bit order; the bytes of a unit are
  // stored in the byte order. Bytewise filling is right only while the two
  // orders agree.
  int unitBytes = xim->bitmap_unit >= 8 ? xim->bitmap_unit / 8 : 1;
  if (xim->bytes_per_line % unitBytes) unitBytes = 1;  // rows not whole units: no unit can be swapped
  int unitBits = unitBytes * 8;
  for (int y = 0; y < h; y++) {
    bool last = rows.advance(y, &thisRow, &nextRow);
    auto *row = reinterpret_cast<unsigned char *>(xim->data) + (size_t)y * (size_t)xim->bytes_per_line;
    for (int x = 0; x < w; x++) {
      int v = thisRow[x], err, bit;
      if (v > 127) bit = wbit, err = v - 255;
      else bit = bbit, err = v;
      int inUnit = x % unitBits, sig = msb ? unitBits - 1 - inUnit : inUnit, k = sig / 8;
      unsigned char &c = row[(size_t)(x - inUnit) / 8 + (size_t)(msbBytes ? unitBytes - 1 - k : k)];
      unsigned char m = (unsigned char)(1u << (sig % 8));
      if (bit) c |= m;
      else c &= (unsigned char)~m;
      if (x < w - 1) thisRow[x + 1] += err * 7 / 16;
      if (!last) {
        nextRow[x] += err * 5 / 16;
        if (x > 0) nextRow[x - 1] += err * 3 / 16;
        if (x < w - 1) nextRow[x + 1] += err / 16;
      }
    }
  }
}

XImage *Pic8ToXImage(const unsigned char *pic8, int w, int h, const unsigned long *pixels, const unsigned char *r,
                     const unsigned char *g, const unsigned char *b)
{
  if (DEBUG > 1) std::fprintf(stderr, "Pic8ToXImage(): creating a %dx%d Ximage, %d bits deep\n", w, h, dispDEEP);
  if (dispDEEP == 1) return depth1Image(pic8, PIC8, w, h, r, g, b);
  if (ncols == 0) return blackWhiteImage(pic8, PIC8, w, h, r, g, b, "couldn't malloc imagedata");
  return indexedImage(pic8, w, h, pixels);
}

XImage *Pic24ToXImage(const unsigned char *pic24, int w, int h)
{
  if (dispDEEP == 1) return depth1Image(pic24, PIC24, w, h, nullptr, nullptr, nullptr);
  int cls = theVisual->c_class;
  if (cls == TrueColor || cls == DirectColor) {
    XImage *xim = XCreateImage(theDisp, theVisual, (unsigned)dispDEEP, ZPixmap, 0, nullptr, (unsigned)w,
                               (unsigned)h, 32, 0);
    if (!xim) FatalError("couldn't create X image!");
    int bpp = xim->bits_per_pixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
      static char buf[100];
      std::snprintf(buf, sizeof buf, "Sorry, no code written to handle %d-bit %s", bpp,
                    "TrueColor/DirectColor displays!");
      FatalError(buf);
    }
    xim->data = static_cast<char *>(std::malloc((size_t)xim->bytes_per_line * (size_t)h));
    if (!xim->data) FatalError("couldn't create X image!");
    std::vector<unsigned long> row((size_t)w);
    bool direct = cls == DirectColor;
    int entries = theVisual->map_entries;
    // Per-channel tables: the pixel is the OR of three parts.
    std::vector<unsigned long> rt(256), gt(256), bt(256);
    for (int v = 0; v < 256; v++) {
      rt[(size_t)v] = TrueColorPixel(v, 0, 0, theVisual->red_mask, 0, 0, direct, entries);
      gt[(size_t)v] = TrueColorPixel(0, v, 0, 0, theVisual->green_mask, 0, direct, entries);
      bt[(size_t)v] = TrueColorPixel(0, 0, v, 0, 0, theVisual->blue_mask, direct, entries);
    }
    for (int y = 0; y < h; y++) {
      if ((y & 63) == 0) WaitCursor();
      const unsigned char *s = pic24 + (size_t)y * (size_t)w * 3;
      for (int x = 0; x < w; x++, s += 3) row[(size_t)x] = rt[s[0]] | gt[s[1]] | bt[s[2]];
      PackXImageRow(xim, y, row.data());
    }
    return xim;
  }
  if (ncols) {
    unsigned char *idx = Do332ColorDither(pic24, nullptr, w, h, nullptr, nullptr, nullptr, stdrdisp, stdgdisp,
                                          stdbdisp, 256);
    if (!idx) FatalError("out of memory in Pic24ToXImage()\n");
    XImage *xim = indexedImage(idx, w, h, stdcols);
    std::free(idx);
    return xim;
  }
  return blackWhiteImage(pic24, PIC24, w, h, nullptr, nullptr, nullptr, "out of memory in Pic24ToXImage()\n");
}

// ---- reading a file for internal use, and padding ----
#include <cmath>
#include <string>
#include <unistd.h>
#include <cerrno>


namespace {

// Pad state: the result and what the main unit gets with it.
unsigned char *padPic = nullptr;
int padType, padWide, padHigh;
unsigned char padmapR[256], padmapG[256], padmapB[256];
char *holdcomment = nullptr, *holdfname = nullptr;

void popf(const char *button, const char *fmt, const char *a)
{
  char buf[600];
  std::snprintf(buf, sizeof buf, fmt, a);
  Notice(buf, button);
}

void dropPad()
{
  std::free(padPic), padPic = nullptr;
  std::free(holdcomment), holdcomment = nullptr;
  std::free(holdfname), holdfname = nullptr;
}

// The three numbers of "r,g,b" or "r g b", each 0..255.
bool threeNumbers(const char *t, int *rgb)
{
  char sep = std::strchr(t, ',') ? ',' : ' ';
  const char *s = t;
  for (int i = 0; i < 3; i++) {
    while (sep == ' ' && *s == ' ') s++;
    char *end;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s || errno || v < 0 || v > 255) return false;
    rgb[i] = (int)v;
    s = end;
    if (i < 2) {
      if (*s != sep) return false;
      s++;
    }
  }
  while (*s == ' ') s++;
  return *s == '\0';
}

bool solidColour(const char *t, int *rgb)
{
  if (threeNumbers(t, rgb)) return true;
  unsigned v;
  char tail;
  if (std::sscanf(t, "0x%x%c", &v, &tail) == 1 && v <= 0xffffff) {
    rgb[0] = (int)(v >> 16), rgb[1] = (int)((v >> 8) & 0xff), rgb[2] = (int)(v & 0xff);
    return true;
  }
  XColor exact, screen;
  if (theDisp && XLookupColor(theDisp, theCmap, t, &exact, &screen)) {
    rgb[0] = exact.red >> 8, rgb[1] = exact.green >> 8, rgb[2] = exact.blue >> 8;
    return true;
  }
  return false;
}

void blendPixel(const unsigned char *pc, unsigned char *bg, int o, int blend)
{
  int q = 100 - o;
  int out[3];
  if (blend == 0) {
    for (int k = 0; k < 3; k++) out[k] = q * bg[k] / 100 + o * pc[k] / 100;
  } else {
    double hp, sp, vp, hb, sb, vb, h = 0, s = 0;
    rgb2hsv(pc[0], pc[1], pc[2], &hp, &sp, &vp);
    rgb2hsv(bg[0], bg[1], bg[2], &hb, &sb, &vb);
    double p = o / 100.0, r = q / 100.0;
    double v = vp * vb * r + vp * p;
    if (blend == 1) {
      h = hp, s = sp;
    } else if (blend == 3) {
      if (hp < 0) sp = 0;
      if (hb < 0) sb = 0;
      h = hp, s = sp * sb * r + sp * p;
    } else if (blend == 2) {
      if (hp < 0 && hb < 0) h = -1, s = sp;
      else if (hp < 0) h = hb, s = sb * r;
      else if (hb < 0) h = hp, s = sp * p;
      else if (o == 100) h = hp, s = sp;
      else if (q == 100) h = hb, s = sp;
      else {
        double rad = M_PI / 180.0;
        double x = p * sp * std::cos(hp * rad) + r * sb * std::cos(hb * rad);
        double y = p * sp * std::sin(hp * rad) + r * sb * std::sin(hb * rad);
        s = std::sqrt(x * x + y * y);
        if (x == 0) h = y >= 0 ? 90 : 270;
        else h = std::fmod(std::atan2(y, x) / rad + 360.0, 360.0);
      }
    }
    hsv2rgb(h, std::min(s, 1.0), std::min(v, 1.0), &out[0], &out[1], &out[2]);
  }
  for (int k = 0; k < 3; k++) bg[k] = (unsigned char)std::clamp(out[k], 0, 255);
}

// Centres the current picture on the W x H 24-bit background.
void doPadPaste(unsigned char *bg, int W, int H, int opacity, int blend)
{
  long long ox = ((long long)W - pWIDE) / 2, oy = ((long long)H - pHIGH) / 2;
  for (int y = 0; y < pHIGH; y++) {
    if ((y & 31) == 0) WaitCursor();
    ProgressMeter(0, pHIGH - 1, y, "Pad");
    long long by = oy + y;
    if (by < 0 || by >= H) continue;
    for (int x = 0; x < pWIDE; x++) {
      long long bx = ox + x;
      if (bx < 0 || bx >= W) continue;
      unsigned char pc[3];
      size_t i = (size_t)y * (size_t)pWIDE + (size_t)x;
      if (picType == PIC24) std::memcpy(pc, pic + 3 * i, 3);
      else pc[0] = rMap[pic[i]], pc[1] = gMap[pic[i]], pc[2] = bMap[pic[i]];
      blendPixel(pc, bg + ((size_t)by * (size_t)W + (size_t)bx) * 3, opacity, blend);
    }
  }
  ProgressMeter(0, pHIGH - 1, pHIGH - 1, "Pad");
}

}  // namespace

int ReadImageFile1(const char *name, PICDESC *pinfo)
{
  InitPicDesc(pinfo);
  char uncName[512];
  const char *readName = name;
  int ftype = ReadFileType(name);
  bool uncompressed = false;
  if (ftype == RFT_COMPRESS) {
    if (!UncompressFile(name, uncName, sizeof uncName)) {
      popf("\nOk", "Error:  Couldn't uncompress file '%s'", name);
      return 0;
    }
    readName = uncName, uncompressed = true;
    ftype = ReadFileType(readName);
  }
  int ok = 0;
  if (ftype == RFT_ERROR) {
    char buf[600];
    std::snprintf(buf, sizeof buf, "Couldn't open file '%s'\n\n  %s.", name, std::strerror(errno));
    Notice(buf, "\nOk");
  } else if (ftype == RFT_UNKNOWN) {
    popf("\nOk", "Error:  File '%s' not in a recognized format.", name);
  } else {
    ok = ReadPicFile(readName, ftype, pinfo, 1);
    KillPageFiles(pinfo->pageBase, pinfo->pageCount);
    if (ok && (pinfo->w <= 0 || pinfo->h <= 0)) {
      FreePicDesc(pinfo);
      ok = 0;
    }
    if (!ok) popf("\nOk", "Couldn't load file '%s'.", name);
  }
  if (uncompressed) unlink(uncName);
  return ok;
}

int DoPad(int mode, const char *text, int w, int h, int opacity, int blend)
{
  dropPad();
  if (!pic) return 0;
  if (mode != 2 && w == pWIDE && h == pHIGH && opacity == 100) {
    Notice("Padding to same size as pic while fully opaque has no effect.", "\nI see");
    return 0;
  }
  unsigned char *bg = nullptr;
  int W = w, H = h;
  WaitCursor();
  if (mode == 0) {
    int rgb[3];
    if (!solidColour(text, rgb)) {
      popf("\nOk", "Error:  Color specification '%s' not recognized.", text);
      SetCursors(-1);
      return 0;
    }
    if (w < 1 || h < 1 || !(bg = static_cast<unsigned char *>(std::malloc(area(w, h) * 3)))) {
      char buf[100];
      std::snprintf(buf, sizeof buf, "Error:  Can't alloc memory for %d x %d image.", w, h);
      Notice(buf, "\n:-(");
      SetCursors(-1);
      return 0;
    }
    for (size_t i = 0; i < area(w, h); i++) bg[3 * i] = (unsigned char)rgb[0], bg[3 * i + 1] = (unsigned char)rgb[1],
                                             bg[3 * i + 2] = (unsigned char)rgb[2];
  } else {
    PICDESC pd;
    std::string file;
    if (mode == 1) {
      if (std::strstr(text, "-h") || std::strstr(text, "-w") || std::strstr(text, "-g") || std::strchr(text, '>')) {
        Notice("Error:  No redirection or '-h', '-w' or '-g' options are allowed.", "\nOk");
        SetCursors(-1);
        return 0;
      }
      std::string tmpl = std::string(tmpdir ? tmpdir : "/tmp") + "/qzXXXXXX";
      int fd = mkstemp(tmpl.data());
      if (fd < 0) {
        popf("\nDoh!", "Error:  Running '%s' failed, for some reason.", text);
        SetCursors(-1);
        return 0;
      }
      close(fd);
      // The user's options go to the shell as typed; the file name quoted,
      // whatever the temporary directory holds.
      std::string cmdline = "fondo -g " + std::to_string(w) + "x" + std::to_string(h) + " " + text + " > " +
                            qz_shellquote(tmpl);
      SetISTR(0, "Running 'fondo %s'...", text);
      int st = std::system(cmdline.c_str());
      if (st != 0) {
        unlink(tmpl.c_str());
        popf("\nDoh!", "Error:  Running '%s' failed, for some reason.", cmdline.c_str());
        SetCursors(-1);
        return 0;
      }
      int ok = ReadImageFile1(tmpl.c_str(), &pd);
      unlink(tmpl.c_str());
      if (!ok) {
        SetCursors(-1);
        return 0;
      }
    } else {
      char word[512];
      if (std::sscanf(text, "%511s", word) != 1) {
        Notice("Error:  The entered string is not valid.", "\nOk");
        SetCursors(-1);
        return 0;
      }
      if (!ReadImageFile1(word, &pd)) {
        SetCursors(-1);
        return 0;
      }
    }
    std::free(pd.comment), pd.comment = nullptr;
    if (pd.type == PIC8) {
      bg = Conv8to24(pd.pic, pd.w, pd.h, pd.r, pd.g, pd.b);
      std::free(pd.pic);
      if (!bg) {
        Notice("Couldn't generate background image.  malloc() failure?", "\nOk");
        SetCursors(-1);
        return 0;
      }
    } else {
      bg = pd.pic;
    }
    W = pd.w, H = pd.h;
  }
  doPadPaste(bg, W, H, opacity, blend);
  if (picType == PIC24) {
    padPic = bg, padType = PIC24;
  } else {
    padPic = Conv24to8(bg, W, H, ncols, padmapR, padmapG, padmapB);
    std::free(bg);
    if (!padPic) {
      Notice("Failure occured in 24to8 conversion\n", "\nDamn!");
      SetCursors(-1);
      return 0;
    }
    padType = PIC8;
  }
  padWide = W, padHigh = H;
  if (picComments) holdcomment = strdup(picComments);
  if (fullfname[0]) holdfname = strdup(fullfname);
  SetCursors(-1);
  return 1;
}

void LoadPad(PICDESC *pinfo, char *fname, size_t len)
{
  InitPicDesc(pinfo);
  pinfo->pic = padPic;
  pinfo->w = pinfo->normW = padWide;
  pinfo->h = pinfo->normH = padHigh;
  pinfo->type = padType;
  std::memcpy(pinfo->r, padmapR, 256), std::memcpy(pinfo->g, padmapG, 256), std::memcpy(pinfo->b, padmapB, 256);
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "<%s internal>", padType == PIC8 ? "8-bit" : "24-bit");
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d image", padWide, padHigh);
  pinfo->comment = holdcomment;
  if (len) std::snprintf(fname, len, "%s", holdfname ? holdfname : "");
  std::free(holdfname);
  padPic = nullptr, holdcomment = nullptr, holdfname = nullptr;
}
