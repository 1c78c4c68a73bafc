// The JPEG save dialog. The dials are the writer's settings: their values
// go to jpegQuality and jpegSmoothing only on Ok, so Cancel leaves the
// writer as it was. While the dialog is up, keys meant for other windows
// of the program get the bell.
#include "jpeg-dialog.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <string>

#include "../core/host.h"
#include "butt.h"
#include "dial.h"
#include "dir.h"
#include "misc.h"
#include "../formats/jpeg.h"

// JPEGCheckEvent claims no event while this is 0.
int jpegUp;

namespace {
// Fixed size; CreateJPEGW also pins it with SetFixedHints.
constexpr int WIDE = 400, HIGH = 200;
enum { B_OK, B_CANCEL, J_NBUTTS };
// Indexed by B_OK and B_CANCEL, which is also the order of the click hit test.
BUTT jbut[J_NBUTTS];
DIAL qDial, sDial;
// Set by JPEGSaveParams before the dialog is shown, and read only by ok.
std::string saveName;
int saveColType;

void drawHelp()
{
  XSetForeground(theDisp, theGC, fgcolor);
  XSetBackground(theDisp, theGC, bgcolor);
  const char *right[] = {"Save JPEG file...",        "Quality value determines", "compression rate: higher",
                         "quality = bigger file.",   "Use smoothing if saving",  "an 8-bit image (eg, a GIF)."};
  int lh = mfinfo ? mfinfo->ascent + mfinfo->descent : 13, asc = mfinfo ? mfinfo->ascent : 10;
  // (i > 0) * 6 adds a gap under the heading line. With lh 13 and asc 10, the baselines are at 20,
  // 39, 52 and so on.
  for (int i = 0; i < 6; i++) DrawString(jpegW, 220, 10 + asc + i * lh + (i > 0) * 6, right[i]);
  const char *q[] = {"Default = 75.", "Useful range", "is 5-95."};
  const char *s[] = {"Default = 0 (none).", "10-30 is enough", "for typical GIFs."};
  for (int i = 0; i < 3; i++) {
    // The notes sit under each dial from y 115, below the 100-pixel-high dials that start at y 10.
    DrawString(jpegW, 10, 115 + asc + i * lh, q[i]);
    DrawString(jpegW, 120, 115 + asc + i * lh, s[i]);
  }
}

void redraw()
{
  drawHelp();
  for (BUTT &b : jbut) BTRedraw(&b);
}

void ok()
{
  // The dial values go to the writer before SaveFileWith, so this save uses them.
  jpegQuality = qDial.val;
  jpegSmoothing = sDial.val;
  if (DEBUG) std::fprintf(stderr, "DBGJPEG: save '%s' quality %d smoothing %d\n", saveName.c_str(), jpegQuality,
                          jpegSmoothing);
  // SaveFileWith closes the file dialog on success; a refused or failed
  // save leaves both dialogs up for another try.
  std::string name = saveName;
  // 0 means the save succeeded; only then are both dialogs closed.
  if (SaveFileWith(name.c_str(), SaveFormatById(F_JPEG), saveColType) == 0) {
    DirBox(DIR_CLOSE);
    JPEGDialog(0);
  }
  // Ends any busy state and restores the arrow cursors whether or not the save succeeded.
  SetCursors(-1);
}

// Window 0 never counts; the dials' own windows count as the dialog's.
bool isOurs(Window w) { return w && (w == jpegW || w == qDial.win || w == sDial.win); }
}  // namespace

void CreateJPEGW()
{
  // Does nothing after the first call, or without a display.
  if (jpegW || !theDisp) return;
  // usesize 0 gives a fixed-size window (min and max hints equal to the size, and StaticGravity).
  jpegW = CreateWindow("qz jpeg", "QZjpeg", nullptr, WIDE, HIGH, fgcolor, bgcolor, 0);
  if (!jpegW) FatalError("can't create jpeg window!");
  XSelectInput(theDisp, jpegW, ExposureMask | ButtonPressMask | KeyPressMask);
  StoreDeleteWindowProp(jpegW);
  SetFixedHints(jpegW, 0, 0, WIDE, HIGH);
  // The dials start at the writer's current settings.
  DCreate(&qDial, jpegW, 10, 10, 80, 100, 1, 100, jpegQuality, 5, fgcolor, bgcolor, hicol, locol, "Quality", "%");
  DCreate(&sDial, jpegW, 120, 10, 80, 100, 0, 100, jpegSmoothing, 5, fgcolor, bgcolor, hicol, locol, "Smoothing",
          "%");
  BTCreate(&jbut[B_OK], jpegW, 219, 165, 80, 24, "Ok", fgcolor, bgcolor, hicol, locol);
  BTCreate(&jbut[B_CANCEL], jpegW, 309, 165, 80, 24, "Cancel", fgcolor, bgcolor, hicol, locol);
  XMapSubwindows(theDisp, jpegW);
}

void JPEGDialog(int show)
{
  if (!theDisp) return;
  if (!show) {
    if (jpegW) XUnmapWindow(theDisp, jpegW);
    jpegUp = 0;
    return;
  }
  if (!jpegW) CreateJPEGW();
  // The point given is the Ok button's centre, (259, 177) in the window.
  CenterMapWindow(jpegW, jbut[B_OK].x + jbut[B_OK].w / 2, jbut[B_OK].y + jbut[B_OK].h / 2, WIDE, HIGH);
  jpegUp = 1;
}

void JPEGSaveParams(const char *fname, int colType)
{
  saveName = fname ? fname : "";
  saveColType = colType;
}

int JPEGCheckEvent(XEvent *ev)
{
  if (!jpegUp) return 0;
  Window w = ev->xany.window;
  switch (ev->type) {
    case Expose:
      if (w == jpegW) {
        const XExposeEvent &e = ev->xexpose;
        // Clipping to the exposed rectangle lets the full redraw paint only the damaged part; the
        // clip is removed afterwards because theGC is shared.
        XRectangle r = {(short)e.x, (short)e.y, (unsigned short)e.width, (unsigned short)e.height};
        XSetClipRectangles(theDisp, theGC, 0, 0, &r, 1, Unsorted);
        redraw();
        XSetClipMask(theDisp, theGC, None);
        return 1;
      }
      if (w == qDial.win) return DRedraw(&qDial), 1;
      if (w == sDial.win) return DRedraw(&sDial), 1;
      return 0;
    case ButtonPress: {
      const XButtonEvent &b = ev->xbutton;
      if (w == qDial.win) return DTrack(&qDial, b.x, b.y), 1;
      if (w == sDial.win) return DTrack(&sDial, b.x, b.y), 1;
      if (w != jpegW) return 0;
      // Only button 1 works the buttons; other buttons ring the bell and the event is still
      // claimed.
      if (b.button != Button1) {
        XBell(theDisp, 0);
        return 1;
      }
      for (int i = 0; i < J_NBUTTS; i++) {
        BUTT &bp = jbut[i];
        // A press outside a button, or released outside it, moves on to the next button.
        if (b.x < bp.x || b.x >= bp.x + bp.w || b.y < bp.y || b.y >= bp.y + bp.h || !BTTrack(&bp)) continue;
        if (i == B_OK) ok();
        else JPEGDialog(0);
        break;
      }
      return 1;
    }
    case KeyPress: {
      // Keys aimed at any other window are swallowed with a bell.
      if (!isOurs(w)) {
        // Another window of the program: refused while the dialog waits.
        XBell(theDisp, 0);
        return 1;
      }
      char buf[16];
      KeySym ks = NoSymbol;
      // One byte is left free for the terminator, and a negative count is treated as 0.
      int n = XLookupString(&ev->xkey, buf, (int)sizeof buf - 1, &ks, nullptr);
      buf[n > 0 ? n : 0] = '\0';
      // RemapKeyCheck may turn a keysym that has no text into one character.
      RemapKeyCheck(ks, buf, &n);
      // The press goes through the dispatcher like a click.
      if (n > 0 && (buf[0] == '\r' || buf[0] == '\n')) FakeButtonPress(&jbut[B_OK]);
      else if (n > 0 && buf[0] == '\033') FakeButtonPress(&jbut[B_CANCEL]);
      return 1;
    }
    // Releases are swallowed too, so they don't reach other windows.
    case KeyRelease: return 1;
    default: return 0;
  }
}
