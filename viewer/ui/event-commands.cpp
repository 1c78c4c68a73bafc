// The event unit's window commands: resizing, rotating and cropping the
// picture window, the display, 24/8, root, window and size menus, the Set
// Size and print prompts, and the X error handler. The dispatcher
// (event.cpp) calls them; annotating, the pixel read-out and painting are
// in event-paint.cpp.
//
// Invariants: every size is computed in 64 bits and clamped before it
// reaches Xlib; a picture coordinate is always clamped into the cropped
// picture before it indexes pic; the display picture and theImage are
// rebuilt after every change of pic, so an exposure never shows stale data.
#include "event.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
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
#include "../core/root.h"
#include "../ops/gam.h"
#include "ctrl.h"
#include "dir.h"
#include "misc.h"
#include "popup.h"
#include "text.h"
#include "browse.h"

// ======================================================================
// Pure helpers
// ======================================================================

int ClampToInt(long long v) { return (int)std::clamp<long long>(v, INT_MIN, INT_MAX); }

namespace {

// Digits read with saturation: anything past the cap is already far beyond
// every limit, and the cap keeps products with a 2^31 side inside 64 bits.
constexpr long long NUMCAP = 1000000000LL;

const char *skipBlanks(const char *s)
{
  while (*s == ' ') s++;
  return s;
}

// One part of a size: blanks, digits, blanks, an optional "%", blanks, up to
// end. false when it is anything else.
bool parsePart(const char *s, const char *end, long long *val, bool *pct, std::string *digits)
{
  while (s < end && *s == ' ') s++;
  while (end > s && end[-1] == ' ') end--;
  if (s == end) return false;
  *pct = false;
  if (end[-1] == '%') {
    *pct = true;
    end--;
    while (end > s && end[-1] == ' ') end--;
  }
  if (s == end) return false;
  long long v = 0;
  digits->clear();
  for (; s < end; s++) {
    if (*s < '0' || *s > '9') return false;
    v = std::min(NUMCAP, v * 10 + (*s - '0'));
    if (!digits->empty() || *s != '0') *digits += *s;
  }
  if (digits->empty()) *digits = "0";
  *val = v;
  return true;
}

long long scaled(long long side, long long v, bool pct) { return pct ? side * v / 100 : v; }

long long roundPos(double v) { return v >= 9e18 ? (long long)9e18 : (long long)(v + 0.5); }

// w x h within maxw x maxh, aspect kept (rounded, at least 1).
void fitWithin(long long w, long long h, long long maxw, long long maxh, long long *ow, long long *oh)
{
  if (w <= maxw && h <= maxh) {
    *ow = w, *oh = h;
    return;
  }
  double r = std::max((double)w / (double)maxw, (double)h / (double)maxh);
  *ow = std::max(1LL, roundPos((double)w / r));
  *oh = std::max(1LL, roundPos((double)h / r));
}

// One side of Int. Expand: a whole multiple when enlarged, a whole
// fraction when reduced.
long long intExpand(long long c, long long e)
{
  if (c <= 0 || e <= 0) return std::max(1LL, e);
  if (e >= c) return c * std::max(1LL, roundPos((double)e / (double)c));
  return std::max(1LL, c / std::max(1LL, roundPos((double)c / (double)e)));
}

}  // namespace

SetSizeResult ParseSetSize(const char *text, int cw, int ch)
{
  SetSizeResult r{SetSizeResult::INVALID, 0, 0, "", ""};
  if (!text) return r;
  const char *s = skipBlanks(text), *end = s + std::strlen(s);
  const char *x = std::strchr(s, 'x');
  long long a = 0, b = 0;
  bool pa = false, pb = false;
  std::string da, db;
  if (!x) {
    // One value: a percentage of both sides. A bare number is refused.
    if (!parsePart(s, end, &a, &pa, &da) || !pa) return r;
    r.w = scaled(cw, a, true);
    r.h = scaled(ch, a, true);
    pb = true;
  } else {
    if (std::strchr(x + 1, 'x')) return r;
    if (!parsePart(s, x, &a, &pa, &da) || !parsePart(x + 1, end, &b, &pb, &db)) return r;
    r.w = scaled(cw, a, pa);
    r.h = scaled(ch, b, pb);
  }
  r.wText = pa ? std::to_string(r.w) : da;
  r.hText = pb ? std::to_string(r.h) : db;
  bool bad = r.w < 1 || r.w > SETSIZE_MAX || r.h < 1 || r.h > SETSIZE_MAX;
  r.kind = bad ? SetSizeResult::LUDICROUS : SetSizeResult::OK;
  return r;
}

bool SizeItemTarget(int item, const SizeGeom &g, long long *w, long long *h)
{
  long long cw = std::max(1LL, g.cw), ch = std::max(1LL, g.ch);
  long long ew = std::max(1LL, g.ew), eh = std::max(1LL, g.eh);
  long long maxw = std::max(1LL, g.maxw), maxh = std::max(1LL, g.maxh);
  double aspect = g.aspect > 0 ? g.aspect : 1.0;
  switch (item) {
    case 0:  // Normal
      fitWithin(cw, ch, maxw, maxh, w, h);
      return true;
    case 1:  // Max Size
      *w = g.dispw, *h = g.disph;
      return true;
    case 2: {  // Maxpect: the largest aspect-correct size on the screen
      long long bw = std::max(1LL, std::min(g.dispw, maxw)), bh = std::max(1LL, std::min(g.disph, maxh));
      double r = std::min((double)bw / (double)cw, (double)bh / (double)ch);
      *w = std::clamp(roundPos((double)cw * r), 1LL, bw);
      *h = std::clamp(roundPos((double)ch * r), 1LL, bh);
      return true;
    }
    case 3:  // Double
      *w = ew * 2, *h = eh * 2;
      return true;
    case 4:  // Half
      *w = ew / 2, *h = eh / 2;
      return true;
    case 5:  // 10% larger, at least one pixel
      *w = std::max(ew * 11 / 10, ew + 1), *h = std::max(eh * 11 / 10, eh + 1);
      return true;
    case 6:  // 10% smaller
      *w = ew * 9 / 10, *h = eh * 9 / 10;
      return true;
    case 9: {  // Re-Aspect: width kept, w : h = cw * aspect : ch
      *w = ew;
      *h = std::max(1LL, roundPos((double)ew * (double)ch / ((double)cw * aspect)));
      if (*h > maxh) {
        *h = maxh;
        *w = std::max(1LL, roundPos((double)maxh * (double)cw * aspect / (double)ch));
      }
      return true;
    }
    case 10:  // 4x3
      *w = ew, *h = ew * 3 / 4;
      if (*h > maxh) *h = eh, *w = eh * 4 / 3;
      return true;
    case 11:  // Int. Expand
      *w = intExpand(cw, ew), *h = intExpand(ch, eh);
      return true;
    default:
      return false;
  }
}

void ClampWindowSize(long long w, long long h, long long maxw, long long maxh, int *cw, int *ch)
{
  *cw = (int)std::clamp(w, 1LL, std::max(1LL, std::min<long long>(maxw, INT_MAX)));
  *ch = (int)std::clamp(h, 1LL, std::max(1LL, std::min<long long>(maxh, INT_MAX)));
}

void FormatReadout(char *buf, size_t len, int x, int y, int r, int g, int b, int dx, int dy)
{
  double hh, ss, vv;
  rgb2hsv(r, g, b, &hh, &ss, &vv);
  int hue = hh < 0 ? 0 : (int)(hh + 0.5) % 360;
  std::snprintf(buf, len, "%4d,%4d = %3d,%3d,%3d  #%02x%02x%02x  (%3d %3d %3d HSV)  [%5d,%5d]", x, y, r, g, b, r, g,
                b, hue, (int)(ss * 100 + 0.5), (int)(vv * 100 + 0.5), dx, dy);
}

std::vector<PPoint> DigitalLine(int x0, int y0, int x1, int y1)
{
  long long dx = (long long)x1 - x0, dy = (long long)y1 - y0;
  long long n = std::max(std::llabs(dx), std::llabs(dy));
  std::vector<PPoint> pts;
  pts.reserve((size_t)n + 1);
  // From the start, half a step rounds away from zero.
  auto step = [n](long long d, long long i) {
    long long t = 2 * d * i;
    return t >= 0 ? (t + n) / (2 * n) : -((-t + n) / (2 * n));
  };
  for (long long i = 0; i <= n; i++) {
    if (n == 0) {
      pts.push_back({x0, y0});
      break;
    }
    pts.push_back({(int)(x0 + step(dx, i)), (int)(y0 + step(dy, i))});
  }
  return pts;
}

void BlurMean(const unsigned char *p, int ptype, int w, int h, int x, int y, const unsigned char *rm,
              const unsigned char *gm, const unsigned char *bm, unsigned char rgb[3])
{
  int sum[3] = {0, 0, 0}, n = 0;
  for (int j = std::max(0, y - 1); j <= std::min(h - 1, y + 1); j++)
    for (int i = std::max(0, x - 1); i <= std::min(w - 1, x + 1); i++) {
      size_t at = (size_t)j * (size_t)w + (size_t)i;
      if (ptype == PIC24) {
        for (int c = 0; c < 3; c++) sum[c] += p[at * 3 + (size_t)c];
      } else {
        sum[0] += rm[p[at]], sum[1] += gm[p[at]], sum[2] += bm[p[at]];
      }
      n++;
    }
  for (int c = 0; c < 3; c++) rgb[c] = (unsigned char)(n ? (sum[c] + n / 2) / n : 0);
}

int NearestMapEntry(int r, int g, int b, const unsigned char *rm, const unsigned char *gm, const unsigned char *bm,
                    int n)
{
  int best = 0;
  long bestd = LONG_MAX;
  for (int i = 0; i < n; i++) {
    long d = (long)(rm[i] - r) * (rm[i] - r) + (long)(gm[i] - g) * (gm[i] - g) + (long)(bm[i] - b) * (bm[i] - b);
    if (d < bestd) bestd = d, best = i;
  }
  return best;
}

int XErrorIgnored(int code, int major)
{
  if (code == BadAlloc) return 1;
  if (code == BadAccess && (major == X_FreeColors || major == X_KillClient)) return 1;
  if (major == X_KillClient) return 1;
  if (code == BadLength && major == X_ChangeProperty) return 1;
  if (code == BadMatch && major == X_GetImage) return 1;
  if (code == BadWindow && major == X_GetProperty) return 1;
  return 0;
}

std::string PrintTarget(const char *c)
{
  if (c[0] == '|' || c[0] == '!') return c;
  return std::string("| ") + c;
}

// ======================================================================
// X error handler
// ======================================================================

int qzErrorHandler(Display *disp, XErrorEvent *err)
{
  XUngrabServer(disp);
  if (rootW) XUngrabButton(disp, AnyButton, AnyModifier, rootW);
  xerrcode = err->error_code;
  if (XErrorIgnored(err->error_code, err->request_code)) return 0;
  char text[256];
  XGetErrorText(disp, err->error_code, text, sizeof text);
  std::fprintf(stderr, "X Error: %s\n", text);
  std::fprintf(stderr, "  Major Opcode:  %d\n", err->request_code);
  // No request may be made from inside the handler (Xlib waits for its
  // own reply and hangs): Quit skips the display's clean-up, which the
  // server does itself when the connection closes.
  theDisp = nullptr;
  Quit(-1);
}

// ======================================================================
// Picture window: position, size, rotation, crop, redraw
// ======================================================================

namespace {

// Window position recorded at the first crop.
struct {
  int x, y;
  bool valid;
} cropPos;

Window vroot() { return vrootW ? vrootW : rootW; }

void vrootSize(int *w, int *h)
{
  *w = dispWIDE, *h = dispHIGH;
  Window r;
  int x, y;
  unsigned int vw, vh, bw, d;
  if (vrootW && vrootW != rootW && XGetGeometry(theDisp, vrootW, &r, &x, &y, &vw, &vh, &bw, &d))
    *w = (int)vw, *h = (int)vh;
}

// Offsets of the window inside the frame a window manager put round it
// (0, 0 without one).
void decorationOffsets(int *dx, int *dy)
{
  *dx = *dy = 0;
  Window w = mainW, root, parent, *kids = nullptr;
  unsigned int n;
  for (int depth = 0; depth < 8; depth++) {
    if (!XQueryTree(theDisp, w, &root, &parent, &kids, &n)) return;
    if (kids) XFree(kids), kids = nullptr;
    if (parent == root || parent == vroot() || !parent) break;
    XWindowAttributes a;
    if (!XGetWindowAttributes(theDisp, w, &a)) return;
    *dx += a.x + a.border_width, *dy += a.y + a.border_width;
    w = parent;
  }
}

}  // namespace

int CropMovedWindow() { return cropPos.valid ? 1 : 0; }
void ForgetCropPos() { cropPos.valid = false; }

void GetWindowPos(XWindowAttributes *xwa)
{
  *xwa = XWindowAttributes{};
  xwa->width = eWIDE, xwa->height = eHIGH;
  if (!theDisp || !mainW || !XGetWindowAttributes(theDisp, mainW, xwa)) return;
  int x, y, dx, dy;
  Window child;
  XTranslateCoordinates(theDisp, mainW, vroot(), 0, 0, &x, &y, &child);
  decorationOffsets(&dx, &dy);
  // The frame's top-left corner (the window's outer corner without one).
  xwa->x = x - dx - xwa->border_width;
  xwa->y = y - dy - xwa->border_width;
}

void SetWindowPos(XWindowAttributes *xwa)
{
  if (!theDisp || !mainW) return;
  int vw, vh;
  vrootSize(&vw, &vh);
  int x = xwa->x, y = xwa->y;
  // A window smaller than the screen never starts off its top-left edge.
  if (xwa->width < vw && x < 0) x = 0;
  if (xwa->height < vh && y < 0) y = 0;
  XSizeHints hints{};
  long supplied;
  XGetWMNormalHints(theDisp, mainW, &hints, &supplied);
  hints.flags |= USPosition | USSize;
  hints.x = x, hints.y = y;
  hints.width = xwa->width, hints.height = xwa->height;
  XSetWMNormalHints(theDisp, mainW, &hints);
  // Without a window manager the position is the window's own corner; a
  // reparenting one places the frame there (win_gravity NorthWest).
  XMoveResizeWindow(theDisp, mainW, x, y, (unsigned)std::max(1, xwa->width),
                    (unsigned)std::max(1, xwa->height));
}

void WResize(int w, int h)
{
  int nw, nh;
  ClampWindowSize(w, h, maxWIDE > 0 ? maxWIDE : INT_MAX, maxHIGH > 0 ? maxHIGH : INT_MAX, &nw, &nh);
  if (useroot) {
    Resize(nw, nh);
    DrawEpic();
    return;
  }
  if (!theDisp || !mainW) return;
  XWindowAttributes xwa;
  GetWindowPos(&xwa);
  int vw, vh;
  vrootSize(&vw, &vh);
  // Moved left or up so the resized window stays on the virtual root.
  long long right = (long long)xwa.x + nw + 2LL * xwa.border_width, bottom = (long long)xwa.y + nh + 2LL * xwa.border_width;
  if (right > vw) xwa.x = (int)std::max(0LL, vw - (long long)nw - 2LL * xwa.border_width);
  if (bottom > vh) xwa.y = (int)std::max(0LL, vh - (long long)nh - 2LL * xwa.border_width);
  xwa.width = nw, xwa.height = nh;
  SetWindowPos(&xwa);
}

void WRotate()
{
  // The rotate buttons rest while the window follows (only once the
  // control window made them).
  bool buttons = ctrlW && but[BROTL].win && but[BROTR].win;
  int wasL = but[BROTL].active, wasR = but[BROTR].active;
  if (buttons) BTSetActive(&but[BROTL], 0), BTSetActive(&but[BROTR], 0);
  if (useroot || eWIDE == eHIGH) {
    DrawEpic();
  } else {
    int w = eWIDE, h = eHIGH;
    // The swapped size may not fit: shrink it with its aspect kept.
    if ((maxWIDE > 0 && w > maxWIDE) || (maxHIGH > 0 && h > maxHIGH)) {
      FitDisplaySize(w, h, &w, &h);
      Resize(w, h);
    }
    XWindowAttributes a;
    if (theDisp && mainW && XGetWindowAttributes(theDisp, mainW, &a) && (a.width != eWIDE || a.height != eHIGH)) {
      // Its configure event is the one to ignore; the redraw follows it.
      XClearWindow(theDisp, mainW);
      rotatesLeft++;
      WResize(w, h);
    } else {
      DrawEpic();
    }
  }
  if (buttons) BTSetActive(&but[BROTL], wasL), BTSetActive(&but[BROTR], wasR);
}

void WCrop(int w, int h, int dx, int dy)
{
  if (useroot || !theDisp || !mainW) {
    WResize(w, h);
    return;
  }
  XWindowAttributes xwa;
  GetWindowPos(&xwa);
  if (!cropPos.valid) cropPos = {xwa.x, xwa.y, true};
  // The picture stays where it was: the window follows the crop's offset,
  // in screen pixels.
  long long sx = cWIDE > 0 ? (long long)dx * eWIDE / cWIDE : dx, sy = cHIGH > 0 ? (long long)dy * eHIGH / cHIGH : dy;
  xwa.x = ClampToInt(xwa.x + sx);
  xwa.y = ClampToInt(xwa.y + sy);
  ClampWindowSize(w, h, maxWIDE > 0 ? maxWIDE : INT_MAX, maxHIGH > 0 ? maxHIGH : INT_MAX, &xwa.width, &xwa.height);
  SetWindowPos(&xwa);
}

void WUnCrop()
{
  if (useroot || !theDisp || !mainW || !cropPos.valid) {
    WResize(eWIDE, eHIGH);
    return;
  }
  XWindowAttributes xwa;
  GetWindowPos(&xwa);
  int vw, vh;
  vrootSize(&vw, &vh);
  ClampWindowSize(eWIDE, eHIGH, maxWIDE > 0 ? maxWIDE : INT_MAX, maxHIGH > 0 ? maxHIGH : INT_MAX, &xwa.width,
                  &xwa.height);
  xwa.x = std::max(0, std::min(cropPos.x, vw - xwa.width));
  xwa.y = std::max(0, std::min(cropPos.y, vh - xwa.height));
  SetWindowPos(&xwa);
}

void DrawWindow(int x, int y, int w, int h)
{
  if (!theDisp || !mainW || !theImage) return;
  int iw = theImage->width, ih = theImage->height;
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = (int)std::min<long long>((long long)x + w, iw), y1 = (int)std::min<long long>((long long)y + h, ih);
  if (x1 > x0 && y1 > y0)
    XPutImage(theDisp, mainW, theGC, theImage, x0, y0, x0, y0, (unsigned)(x1 - x0), (unsigned)(y1 - y0));
}

// ======================================================================
// Menus
// ======================================================================

void SetEpicMode()
{
  for (int i = DMB_RAW; i <= DMB_SMOOTH; i++) dispMB.flags[i] = (char)(epicMode == i);
  // Raw is not needed while the picture is shown raw; dithering works
  // through a colour map, which 24-bit pictures and no colours lack.
  dispMB.dim[DMB_RAW] = (char)(epicMode == EM_RAW);
  dispMB.dim[DMB_DITH] = (char)(picType != PIC8 || numcols == 0);
  dispMB.dim[DMB_SMOOTH] = 0;
  dispMB.flags[DMB_RW] = (char)(allocMode != 0);
}

void SetDispMenuCmap(int mode, int rwActive)
{
  for (int i = DMB_COLNORM; i <= DMB_COLSTDC; i++) dispMB.flags[i] = (char)(i - DMB_COLNORM == mode);
  dispMB.dim[DMB_RW] = (char)!rwActive;
}

void SelectDispMB(int item)
{
  if (item < 0 || item >= MAXMBLEN) return;
  if (dispMB.list && item < dispMB.nlist && dispMB.dim[item]) {
    // Dithered without a colour map: the colours may still have changed
    // under a caller that asked for it, so the picture is shown again.
    if (item == DMB_DITH && epicMode != DMB_DITH && pic) DrawEpic();
    return;
  }
  if (item >= DMB_RAW && item <= DMB_SMOOTH) {
    epicMode = item;
    SetEpicMode();
    if (pic) {
      // Always rebuilt: the same size in another mode is another picture.
      FreeEpic();
      GenerateEpic(eWIDE, eHIGH);
      DrawEpic();
      SetCursors(-1);
    }
  } else if (item == DMB_RW) {
    allocMode = !allocMode;
    dispMB.flags[DMB_RW] = (char)allocMode;
    ChangeCmapMode(colorMapMode, 1, 0);
  } else if (item >= DMB_COLNORM && item <= DMB_COLSTDC) {
    ChangeCmapMode(item - DMB_COLNORM, 1, 0);
  }
}

void Select24to8MB(int item)
{
  if (item < 0 || item >= MAXMBLEN || (conv24MB.list && item < conv24MB.nlist && conv24MB.dim[item])) return;
  if (item == 0 || item == 1) {
    int type = item == 0 ? PIC8 : PIC24;
    if (type == PIC8 && picType == PIC24 && state824 == 0) state824 = 1;
    if (type == PIC24 && picType == PIC8 && state824 == 1) {
      ErrPopUp("Warning:  You appear to have taken a 24-bit image, turned it to an 8-bit image, and turned it "
               "back into a 24-bit image.  Understand that image data has probably been lost in this "
               "transformation.  You *may* want to reload the original image to avoid this problem.",
               "\nI Know!");
      state824 = 2;
    }
    Change824Mode(type);
    picMode824 = type;
    conv24MB.flags[0] = (char)(type == PIC8);
    conv24MB.flags[1] = (char)(type == PIC24);
  } else if (item == 3) {
    lock824 = !lock824;
    conv24MB.flags[3] = (char)lock824;
  } else if (item >= CONV24_QUICK && item <= CONV24_BEST) {
    conv24 = item;
    for (int i = CONV24_QUICK; i <= CONV24_BEST; i++) conv24MB.flags[i] = (char)(i == item);
  }
}

namespace {
Window savedMainW;  // the picture window while the picture is on the root
}

void SelectRootMB(int item)
{
  if (item < 0 || item > RM_MAX + 1 || (rootMB.list && item < rootMB.nlist && rootMB.dim[item])) return;
  if (item == 0) {
    if (!useroot) return;
    if (!savedMainW) {
      // Started on the root: there is no picture window to go back to.
      if (theDisp) XBell(theDisp, 0);
      return;
    }
    ClearRoot();
    useroot = 0;
    mainW = savedMainW;
    savedMainW = 0;
    XMapRaised(theDisp, mainW);
  } else {
    rootMode = item - 1;
    if (!useroot && theDisp && mainW) {
      savedMainW = mainW;
      XUnmapWindow(theDisp, mainW);
    }
    useroot = 1;
  }
  for (int i = 0; i <= RM_MAX + 1 && i < MAXMBLEN; i++) rootMB.flags[i] = (char)(i == item);
  HandleDispMode();
}

void SelectWindowMB(int item)
{
  if (item < 0 || item >= MAXMBLEN || (windowMB.list && item < windowMB.nlist && windowMB.dim[item])) return;
  switch (item) {
    case 0:
      OpenBrowse();
      break;
    case 1:
      GamBox(1);
      break;
    case 2:
      if (theDisp && infoW) {
        XWindowAttributes a;
        if (XGetWindowAttributes(theDisp, infoW, &a) && a.map_state == IsViewable)
          XUnmapWindow(theDisp, infoW);
        else
          XMapRaised(theDisp, infoW);
      }
      break;
    case 3:
      OpenCommentText();
      break;
    case 4: {
      if (nList.selected < 0 || nList.selected >= numnames || !namelist) break;
      const char *name = namelist[nList.selected];
      size_t n = std::strlen(initdir) + std::strlen(name) + 2;
      char *path = static_cast<char *>(std::malloc(n));
      if (!path) FatalError("malloc in textViewCmd failed");
      if (name[0] == '/')
        std::snprintf(path, n, "%s", name);
      else
        std::snprintf(path, n, "%s/%s", initdir, name);
      TextView(path);
      std::free(path);
      break;
    }
    case 6: {
      static const char about[] =
          "qz " "1.0" "\n\nAn interactive viewer and editor of pictures for the X Window System.\n\n"
          "Press '?' in the picture window for the controls, or choose 'QZ Keyboard Help'\n"
          "in the Windows menu for the keys.\n";
      OpenTextView(about, sizeof about - 1, "About QZ", 0);
      break;
    }
    case 7:
      ShowKeyHelp();
      break;
    default:
      break;
  }
}

int AskString(const char *txt, const char **labels, int n, char *buf, int buflen, const char *filter, int allow)
{
  if (DEBUG) {
    std::string line;
    for (const char *s = txt; *s; s++) line += *s == '\n' ? std::string("\\n") : std::string(1, *s);
    std::fprintf(stderr, "DBGEVT: prompt %s\n", line.c_str());
  }
  return GetStrPopUp(txt, labels, n, buf, buflen, filter, allow);
}

// ======================================================================
// Size menu and the Set Size dialog
// ======================================================================

namespace {

SizeGeom currentGeom()
{
  return {cWIDE, cHIGH, eWIDE, eHIGH, maxWIDE > 0 ? maxWIDE : INT_MAX, maxHIGH > 0 ? maxHIGH : INT_MAX,
          dispWIDE, dispHIGH, normaspect};
}

void setSizeDialog()
{
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d x %d", eWIDE, eHIGH);
  static const char *labels[] = {"\nOk", "\033Cancel"};
  int i = AskString("Enter new image display size (ex. '400 x 300'),\nexpansion ratio (ex. '75%'),\nor "
                      "expansion ratios (ex. '200% x 125%'):",
                      labels, 2, buf, (int)sizeof buf, SETSIZE_FILTER, 1);
  if (i != 0) return;
  // A refused size leaves the display as it was.
  SetSizeResult r = ParseSetSize(buf, cWIDE, cHIGH);
  if (r.kind == SetSizeResult::INVALID) {
    ErrPopUp("Error:  The entered SetSize string is not valid.", "\nRight.");
  } else if (r.kind == SetSizeResult::LUDICROUS) {
    char msg[256];
    // The sides as typed: a saturated number would misquote the user.
    std::snprintf(msg, sizeof msg, "The new desired image display size of '%.60s x %.60s' is %s", r.wText.c_str(),
                  r.hText.c_str(), "ludicrous.  Ignored.");
    ErrPopUp(msg, "\nSez you!");
  } else {
    WResize((int)r.w, (int)r.h);
  }
}

}  // namespace

void SelectSizeMB(int item)
{
  if (item < 0 || item >= MAXMBLEN || (sizeMB.list && item < sizeMB.nlist && sizeMB.dim[item])) return;
  if (item == 8) {
    setSizeDialog();
    return;
  }
  long long w, h;
  if (!SizeItemTarget(item, currentGeom(), &w, &h)) return;
  int nw, nh;
  ClampWindowSize(w, h, INT_MAX, INT_MAX, &nw, &nh);
  WResize(nw, nh);
}

// ======================================================================
// Print and annotate prompts
// ======================================================================

void DoPrint()
{
  static const char *labels[] = {" Color", " Grayscale", " B/W", "\033Cancel"};
  char buf[PRINTCMDLEN];
  std::snprintf(buf, sizeof buf, "%s", printCmd);
  int i = AskString("Print:  Enter a command that will read a PostScript file from stdin and print it to the "
                      "desired printer.\n\n(e.g., 'lpr -Pname' on Unix systems)",
                      labels, 4, buf, (int)sizeof buf, "", 0);
  if (i < 0 || i > 2) return;
  const char *s = buf;
  while (*s == ' ') s++;
  if (!*s) return;
  std::snprintf(printCmd, sizeof printCmd, "%s", s);
  static const int styles[] = {F_FULLCOLOR, F_GREYSCALE, F_BWDITHER};
  dirBoxMode = DIR_SAVE;
  DirBox(DIR_SAVE);
  SetDirSaveMode(1, F_PS);
  SetDirSaveMode(0, styles[i]);
  SetDirFName(PrintTarget(printCmd).c_str());
  // The dialog's Save button: on success it closes.
  if (DoSave() == 0) DirBox(DIR_CLOSE);
}
