// Root display: composes theImage into a pixmap by rootMode and installs it
// as mainW's background. epic and theImage are left as they were found (the
// mirrored modes flip them and flip them back).
#include "root.h"

#include <X11/Xatom.h>
#include <algorithm>

#include "host.h"
#include "../ui/misc.h"

int rootMode = RM_TILE;
int nolimits = 0;
// Written by watchErrors; MakeRootPic clears it before the request it watches.
int xerrcode = 0;
unsigned long rootfg, rootbg;

namespace {

// Set once SaveRootInfo has run, so it runs at most once per process.
int rootInfoSaved = 0;

// Installed in place of the default handler, which would end the program; it records the code and
// returns so the caller can check it.
int watchErrors(Display *, XErrorEvent *e)
{
  xerrcode = e->error_code;
  return 0;
}

// Restores the default background: none on the plain root, the weave on a
// virtual root.
void killRootPix()
{
  // With no separate virtual root, None restores the server's default background.
  if (vrootW == rootW || !vrootW) {
    XSetWindowBackgroundPixmap(theDisp, rootW, None);
    return;
  }
  // The 4x4 bitmap, one byte per row, is painted black and white into a screen-depth pixmap; both
  // are freed after installing, because the server keeps the window's background.
  static const char weave[] = {0x07, 0x0d, 0x0b, 0x0e};
  Pixmap bits = XCreateBitmapFromData(theDisp, vrootW, weave, 4, 4);
  Pixmap pix = XCreatePixmap(theDisp, vrootW, 4, 4, (unsigned)dispDEEP);
  XGCValues v;
  v.foreground = BlackPixel(theDisp, theScreen);
  v.background = WhitePixel(theDisp, theScreen);
  GC gc = XCreateGC(theDisp, pix, GCForeground | GCBackground, &v);
  XCopyPlane(theDisp, bits, pix, gc, 0, 0, 4, 4, 0, 0, 1);
  XSetWindowBackgroundPixmap(theDisp, vrootW, pix);
  XFreeGC(theDisp, gc);
  XFreePixmap(theDisp, bits);
  XFreePixmap(theDisp, pix);
}

// Draws all of theImage at x,y; parts outside the pixmap are clipped by the server.
void put(Pixmap pm, int x, int y)
{
  XPutImage(theDisp, pm, theGC, theImage, 0, 0, x, y, (unsigned)eWIDE, (unsigned)eHIGH);
}

// Flips epic and rebuilds theImage from it, so the next put draws the flipped picture.
void flipEpic(int dir)
{
  if (!epic) FatalError("epic == NULL in RM_MIRROR code...\n");
  FlipPic(epic, eWIDE, eHIGH, dir);
  CreateXImage();
}

}  // namespace

void MakeRootPic()
{
  if (!theDisp || !theImage) return;
  int mode = rootMode;
  // A centred mode on a picture exactly the screen's size looks the same as plain tiling.
  if (mode >= RM_CENTILE && eWIDE == dispWIDE && eHIGH == dispHIGH) mode = RM_TILE;

  int w = eWIDE, h = eHIGH;
  // Tiled modes make an image-sized pixmap that the server repeats as the background; mirror modes
  // make one 2x2 block of quadrants; centred modes fill the whole screen.
  if (mode == RM_MIRROR || mode == RM_IMIRROR) w = 2 * eWIDE, h = 2 * eHIGH;
  if (mode >= RM_CENTER) w = dispWIDE, h = dispHIGH;
  // Example: a 2x2 mirror block of an 800x600 picture, 1600x1200, is clamped to a 1024x768 screen
  // unless nolimits is set.
  int limW = nolimits ? maxWIDE : dispWIDE, limH = nolimits ? maxHIGH : dispHIGH;
  w = std::clamp(w, 1, std::max(limW, 1));
  h = std::clamp(h, 1, std::max(limH, 1));

  // Syncing before installing the handler keeps earlier errors out of xerrcode; syncing after the
  // request makes any error arrive before the check.
  xerrcode = 0;
  XSync(theDisp, False);
  XErrorHandler old = XSetErrorHandler(watchErrors);
  Pixmap pm = XCreatePixmap(theDisp, mainW, (unsigned)w, (unsigned)h, (unsigned)dispDEEP);
  XSync(theDisp, False);
  XSetErrorHandler(old);
  if (xerrcode || !pm) {
    if (pm && !xerrcode) XFreePixmap(theDisp, pm);
    Notice("Insufficient memory in X server to store root pixmap.", "\nDarn!");
    return;
  }
  // The default background goes only once the new one can be made: a
  // failure keeps the old one (the notice exposes the root).
  killRootPix();

  switch (mode) {
    case RM_MIRROR:
    case RM_IMIRROR:
      // Quadrants get the original, flip 0, both flips and flip 1; the last flip leaves each
      // direction flipped twice, which restores epic.
      put(pm, 0, 0);
      flipEpic(0), put(pm, eWIDE, 0);
      flipEpic(1), put(pm, eWIDE, eHIGH);
      flipEpic(0), put(pm, 0, eHIGH);
      flipEpic(1);
      break;
    case RM_CENTILE: {
      // Shifts the tile so one copy is centred: a 1024-wide screen and 300-wide picture give x0 =
      // 362 → 62 → -238, and puts at -238 and 62 wrap the image-sized pixmap.
      int x0 = (dispWIDE - eWIDE) / 2, y0 = (dispHIGH - eHIGH) / 2;
      while (x0 > 0) x0 -= eWIDE;
      while (y0 > 0) y0 -= eHIGH;
      for (int y = y0; y < eHIGH; y += eHIGH)
        for (int x = x0; x < eWIDE; x += eWIDE) put(pm, x, y);
      break;
    }
    case RM_ECENTER:
    case RM_ECMIRR: {
      // Aligns a tile edge with the screen centre: screen 1024, picture 300 gives 512 % 300 = 212
      // and sx = 88, so tiles start at -88, 212 and 512.
      int sx = eWIDE - (dispWIDE / 2) % eWIDE, sy = eHIGH - (dispHIGH / 2) % eHIGH;
      if (eWIDE >= dispWIDE) sx = 0;
      if (eHIGH >= dispHIGH) sy = 0;
      int flipsX = 0, flipsY = 0;
      for (int y = -sy; y < dispHIGH; y += eHIGH) {
        for (int x = -sx; x < dispWIDE; x += eWIDE) {
          put(pm, x, y);
          // Each tile alternates with its mirror; the flips are counted so their parity can be
          // undone at the end, restoring epic.
          if (mode == RM_ECMIRR) flipEpic(0), flipsX++;
        }
        if (mode == RM_ECMIRR) flipEpic(1), flipsY++;
      }
      if (flipsX & 1) flipEpic(0);
      if (flipsY & 1) flipEpic(1);
      break;
    }
    case RM_CENTER:
    case RM_CWARP:
    case RM_CBRICK: {
      // rootbg fills the screen, the pattern is drawn in rootfg, and the picture is centred on
      // top.
      XSetForeground(theDisp, theGC, rootbg);
      XFillRectangle(theDisp, pm, theGC, 0, 0, (unsigned)w, (unsigned)h);
      XSetForeground(theDisp, theGC, rootfg);
      if (mode == RM_CWARP) {
        // Lines every 8 pixels, each joining opposite edges through the screen centre.
        for (int x = 0; x < dispWIDE; x += 8) XDrawLine(theDisp, pm, theGC, x, 0, dispWIDE - x, dispHIGH);
        for (int y = 0; y < dispHIGH; y += 8) XDrawLine(theDisp, pm, theGC, 0, y, dispWIDE, dispHIGH - y);
      } else if (mode == RM_CBRICK) {
        // Bands 20 pixels high with joints every 40, shifted by 20 on alternate bands.
        for (int y = 0, band = 0; y < dispHIGH; y += 20, band++) {
          XDrawLine(theDisp, pm, theGC, 0, y, dispWIDE, y);
          for (int x = band & 1 ? 30 : 10; x < dispWIDE; x += 40) XDrawLine(theDisp, pm, theGC, x, y, x, y + 20);
        }
      }
      put(pm, (dispWIDE - eWIDE) / 2, (dispHIGH - eHIGH) / 2);
      break;
    }
    default:
      put(pm, 0, 0);
      break;
  }
  // The server keeps the installed background, so the pixmap handle is freed and the window is
  // cleared to repaint with it.
  XSetWindowBackgroundPixmap(theDisp, mainW, pm);
  XFreePixmap(theDisp, pm);
  XClearWindow(theDisp, mainW);
  XFlush(theDisp);
}

void ClearRoot()
{
  if (!theDisp) return;
  killRootPix();
  // Clears the virtual root when one exists, the root otherwise.
  XClearWindow(theDisp, vrootW ? vrootW : rootW);
  XFlush(theDisp);
}

// Only on visuals with writable colour maps: a 1x1 pixmap is named in _XSETROOT_ID and the
// connection is set to RetainPermanent, so the allocated colours stay after exit until a later
// KillOldRootInfo kills them.
void SaveRootInfo()
{
  if (!theDisp || rootInfoSaved) return;
  int cls = theVisual->c_class;
  if (cls != GrayScale && cls != PseudoColor && cls != DirectColor) return;
  Window w = vrootW ? vrootW : rootW;
  Pixmap riPix = XCreatePixmap(theDisp, w, 1, 1, 1);
  Atom prop = XInternAtom(theDisp, "_XSETROOT_ID", False);
  if (!prop) FatalError("couldn't create _XSETROOT_ID atom");
  XChangeProperty(theDisp, w, prop, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&riPix), 1);
  XSetCloseDownMode(theDisp, RetainPermanent);
  rootInfoSaved = 1;
}

void KillOldRootInfo()
{
  if (!theDisp) return;
  // Passing True returns None when the atom was never created, and then there is nothing to kill.
  Atom prop = XInternAtom(theDisp, "_XSETROOT_ID", True);
  if (prop == None) return;
  Window w = vrootW ? vrootW : rootW;
  Atom type;
  int format;
  unsigned long nitems, after;
  unsigned char *data = nullptr;
  // The property is deleted as it is read; only a single 32-bit pixmap id leads to XKillClient,
  // which frees the resources its owner kept.
  if (XGetWindowProperty(theDisp, w, prop, 0L, 1L, True, AnyPropertyType, &type, &format, &nitems, &after, &data) ==
          Success &&
      type == XA_PIXMAP && format == 32 && nitems == 1 && after == 0 && data)
    XKillClient(theDisp, *reinterpret_cast<Pixmap *>(data));
  if (data) XFree(data);
  XDeleteProperty(theDisp, w, prop);
}
