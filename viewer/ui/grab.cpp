// Grabbing. The pixels come back in the window's visual: TrueColor is
// decoded by its masks (each field scaled to 0..255), every visual with a
// colour map (PseudoColor, GrayScale, StaticColor, StaticGray, DirectColor)
// through the map's own colours, queried once per grab. The X error
// handler is swapped for the read only, so a window that goes away mid-way
// gives a reason, never a fatal X error.
#include "grab.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <cstdint>
#include <new>

#include "../core/host.h"
#include "misc.h"
#include "popup.h"

namespace {
int grabError;
int noteError(Display *, XErrorEvent *e)
{
  grabError = e->error_code;
  return 0;
}

int shiftOf(unsigned long m)
{
  int s = 0;
  while (m && !(m & 1)) m >>= 1, s++;
  return s;
}
// A field of the pixel scaled to 0..255, rounded.
unsigned char field(unsigned long p, unsigned long mask)
{
  if (!mask) return 0;
  int s = shiftOf(mask);
  unsigned long top = mask >> s, v = (p & mask) >> s;
  return (unsigned char)((v * 255 + top / 2) / top);
}
unsigned char from16(unsigned short v) { return (unsigned char)(((unsigned)v * 255 + 32767) / 65535); }
}  // namespace

bool GrabArea(Display *disp, Window win, int x, int y, int w, int h, GrabResult &out)
{
  out = GrabResult{};
  XWindowAttributes a;
  XSync(disp, False);
  grabError = 0;
  int (*old)(Display *, XErrorEvent *) = XSetErrorHandler(noteError);
  auto done = [&](const char *why) {
    XSync(disp, False);
    XSetErrorHandler(old);
    if (why) out.why = why;
    return why == nullptr;
  };
  if (!XGetWindowAttributes(disp, win, &a) || grabError) return done("the window is gone");
  if (a.map_state != IsViewable) return done("the window is not viewable");
  // Clipped to the window and to the screen (only what is on the screen
  // can be read).
  int rx, ry;
  Window child;
  XTranslateCoordinates(disp, win, a.root, 0, 0, &rx, &ry, &child);
  int sw = WidthOfScreen(a.screen), sh = HeightOfScreen(a.screen);
  int x0 = std::max({x, 0, -rx}), y0 = std::max({y, 0, -ry});
  int x1 = std::min({x + w, a.width, sw - rx}), y1 = std::min({y + h, a.height, sh - ry});
  if (x1 <= x0 || y1 <= y0) return done("nothing of it is on the screen");
  w = x1 - x0, h = y1 - y0;
  XImage *img = XGetImage(disp, win, x0, y0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  XSync(disp, False);
  if (!img || grabError) {
    if (img) XDestroyImage(img);
    return done("the server refused to read the window");
  }
  try {
    out.rgb.resize((size_t)w * (size_t)h * 3);
  } catch (const std::bad_alloc &) {
    XDestroyImage(img);
    return done("not enough memory for the picture");
  }
  Visual *vis = a.visual;
  bool masks = vis->c_class == TrueColor;
  // Pixels of 8 or 32 bits in this machine's byte order are read straight
  // from the rows; any other layout through XGetPixel.
  const int one = 1;
  const int hostOrder = *reinterpret_cast<const char *>(&one) ? LSBFirst : MSBFirst;
  const bool bytes8 = img->bits_per_pixel == 8, words32 = img->bits_per_pixel == 32 && img->byte_order == hostOrder;
  auto pixelAt = [&](int c, int r) -> unsigned long {
    const char *row = img->data + (size_t)r * (size_t)img->bytes_per_line;
    if (bytes8) return (unsigned char)row[c];
    if (words32) {
      uint32_t v;
      std::memcpy(&v, row + (size_t)c * 4, 4);
      return v;
    }
    return XGetPixel(img, c, r);
  };
  unsigned char *o = out.rgb.data();
  if (masks) {
    const unsigned long m[3] = {vis->red_mask, vis->green_mask, vis->blue_mask};
    int shift[3];
    bool byteFields = true;
    for (int k = 0; k < 3; k++) {
      shift[k] = shiftOf(m[k]);
      byteFields = byteFields && m[k] && (m[k] >> shift[k]) == 0xff;
    }
    for (int r = 0; r < h; r++)
      for (int c = 0; c < w; c++, o += 3) {
        unsigned long p = pixelAt(c, r);
        if (byteFields) {
          o[0] = (unsigned char)(p >> shift[0]), o[1] = (unsigned char)(p >> shift[1]), o[2] = (unsigned char)(p >> shift[2]);
        } else {
          o[0] = field(p, m[0]), o[1] = field(p, m[1]), o[2] = field(p, m[2]);
        }
      }
  } else {
    // Every pixel value in the picture, looked up in the map once.
    Colormap cmap = a.colormap ? a.colormap : DefaultColormapOfScreen(a.screen);
    std::vector<unsigned long> pix((size_t)w * (size_t)h);
    std::vector<char> seen8(bytes8 ? 256 : 0);
    std::vector<unsigned long> used;
    for (int r = 0, i = 0; r < h; r++)
      for (int c = 0; c < w; c++, i++) {
        unsigned long p = pix[(size_t)i] = pixelAt(c, r);
        if (bytes8) {
          if (!seen8[p]) seen8[p] = 1, used.push_back(p);
        } else {
          used.push_back(p);
        }
      }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<XColor> q(used.size());
    for (size_t k = 0; k < used.size(); k++) q[k].pixel = used[k];
    XQueryColors(disp, cmap, q.data(), (int)q.size());
    XSync(disp, False);
    if (grabError) {
      XDestroyImage(img);
      out.rgb.clear();
      return done("the window's colour map cannot be read");
    }
    auto colourOf = [&](unsigned long p) -> const XColor & {
      return *std::lower_bound(q.begin(), q.end(), p, [](const XColor &c, unsigned long v) { return c.pixel < v; });
    };
    unsigned char table[256][3];
    if (bytes8)
      for (const XColor &xc : q)
        table[xc.pixel][0] = from16(xc.red), table[xc.pixel][1] = from16(xc.green), table[xc.pixel][2] = from16(xc.blue);
    for (unsigned long p : pix) {
      if (bytes8) {
        std::memcpy(o, table[p], 3);
      } else {
        const XColor &xc = colourOf(p);
        o[0] = from16(xc.red), o[1] = from16(xc.green), o[2] = from16(xc.blue);
      }
      o += 3;
    }
  }
  XDestroyImage(img);
  out.w = w, out.h = h;
  return done(nullptr);
}

bool GrabWindow(Display *disp, Window win, GrabResult &out)
{
  return GrabArea(disp, win, 0, 0, 1 << 15, 1 << 15, out);
}

// ---------------------------------------------------------------- the command

namespace {
GrabResult lastGrab;
int grabHide = 1, grabDelay = 0;

// The viewer's windows that are up, unmapped for the grab and mapped again
// after it.
std::vector<Window> hideOurs()
{
  std::vector<Window> up;
  for (Window w : {mainW, ctrlW, infoW, dirW, gamW, psW, jpegW}) {
    XWindowAttributes a;
    if (w && XGetWindowAttributes(theDisp, w, &a) && a.map_state == IsViewable) {
      up.push_back(w);
      XUnmapWindow(theDisp, w);
    }
  }
  XSync(theDisp, False);
  return up;
}

// The rubber band of a Middle-button drag on the root: drawn inverted on
// the root through its children; returns the rectangle from the press
// pixel to the release pixel, both inside (so the screen's last column and
// row can be had; 1x1 when the button came up where it went down).
void dragRect(int x0, int y0, int *rx, int *ry, int *rw, int *rh)
{
  XGCValues v{};
  v.function = GXinvert;
  v.subwindow_mode = IncludeInferiors;
  v.line_width = 0;
  GC gc = XCreateGC(theDisp, rootW, GCFunction | GCSubwindowMode | GCLineWidth, &v);
  int x = x0, y = y0, lx = x0, ly = y0;
  auto box = [&](int ax, int ay) {
    int l = std::min(x0, ax), t = std::min(y0, ay);
    XDrawRectangle(theDisp, rootW, gc, l, t, (unsigned)std::abs(ax - x0), (unsigned)std::abs(ay - y0));
  };
  box(lx, ly);
  for (;;) {
    XEvent ev;
    XMaskEvent(theDisp, ButtonReleaseMask | PointerMotionMask, &ev);
    if (ev.type == MotionNotify) x = ev.xmotion.x_root, y = ev.xmotion.y_root;
    else x = ev.xbutton.x_root, y = ev.xbutton.y_root;
    if (x != lx || y != ly) {
      box(lx, ly);
      lx = x, ly = y;
      box(lx, ly);
    }
    if (ev.type == ButtonRelease) break;
  }
  box(lx, ly);
  XFreeGC(theDisp, gc);
  XSync(theDisp, False);
  *rx = std::min(x0, x), *ry = std::min(y0, y);
  *rw = std::abs(x - x0) + 1, *rh = std::abs(y - y0) + 1;
}

// The top-level window under the pointer (the root when none).
Window underPointer()
{
  Window r, child = None;
  int rx, ry, wx, wy;
  unsigned int mask;
  XQueryPointer(theDisp, rootW, &r, &child, &rx, &ry, &wx, &wy, &mask);
  return child ? child : rootW;
}

// 1 grabbed (into lastGrab), 0 cancelled, -1 failed with lastGrab.why, -2
// a Middle click that marked no area.
int grabNow(int autoGrab)
{
  if (autoGrab) return GrabWindow(theDisp, underPointer(), lastGrab) ? 1 : -1;
  Cursor cross = XCreateFontCursor(theDisp, XC_crosshair);
  int st = XGrabPointer(theDisp, rootW, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                        GrabModeAsync, GrabModeAsync, None, cross, CurrentTime);
  if (st != GrabSuccess) {
    XFreeCursor(theDisp, cross);
    lastGrab = GrabResult{};
    lastGrab.why = "the pointer is in use by another program";
    return -1;
  }
  if (DEBUG) std::fprintf(stderr, "DBGGRAB: waiting for a button\n");
  XEvent ev;
  XMaskEvent(theDisp, ButtonPressMask, &ev);
  int rv = 0;
  if (ev.xbutton.button == Button1) {
    Window w = ev.xbutton.subwindow ? ev.xbutton.subwindow : rootW;
    // Its release is ours too, not a click for whatever lies below.
    XMaskEvent(theDisp, ButtonReleaseMask, &ev);
    XUngrabPointer(theDisp, CurrentTime);
    rv = GrabWindow(theDisp, w, lastGrab) ? 1 : -1;
  } else if (ev.xbutton.button == Button2) {
    int x, y, w, h;
    dragRect(ev.xbutton.x_root, ev.xbutton.y_root, &x, &y, &w, &h);
    XUngrabPointer(theDisp, CurrentTime);
    if (w == 1 && h == 1) rv = -2;
    else rv = GrabArea(theDisp, rootW, x, y, w, h, lastGrab) ? 1 : -1;
  } else {
    XMaskEvent(theDisp, ButtonReleaseMask, &ev);
    XUngrabPointer(theDisp, CurrentTime);
  }
  XFreeCursor(theDisp, cross);
  XSync(theDisp, False);
  // The pointer's moves during the grab were the grab's own.
  while (XCheckMaskEvent(theDisp, PointerMotionMask, &ev)) {
  }
  return rv;
}
}  // namespace

int GrabCmd()
{
  int hide = grabHide, delay = grabDelay;
  int choice = GrabPopUp(&hide, &delay);
  if (choice == 2) return 0;
  grabHide = hide, grabDelay = delay;
  std::vector<Window> hidden;
  if (hide) hidden = hideOurs();
  if (delay > 0) Timer(delay * 1000);
  int rv = grabNow(choice == 1);
  for (Window w : hidden) XMapRaised(theDisp, w);
  XSync(theDisp, False);
  if (DEBUG)
    std::fprintf(stderr, "DBGGRAB: %s %dx%d\n",
                 rv > 0 ? "grabbed" : rv == 0 ? "cancelled" : rv == -2 ? "no area" : "failed", lastGrab.w, lastGrab.h);
  if (rv == -2) {
    Notice("Nothing grabbed:  drag with the Middle button from one corner of the area to the other.", "\nOk");
    return 0;
  }
  if (rv < 0) {
    char msg[300];
    std::snprintf(msg, sizeof msg, "Unable to grab:  %s.", lastGrab.why.c_str());
    ErrPopUp(msg, "\nOk");
    lastGrab = GrabResult{};
  }
  return rv > 0;
}

GrabResult TakeGrabbedPic()
{
  GrabResult g = std::move(lastGrab);
  lastGrab = GrabResult{};
  return g;
}
