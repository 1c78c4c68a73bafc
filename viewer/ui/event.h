// The viewer's event unit: the event loop and the routing of every event
// (keys, mouse, exposures, configures, map/unmap, window-manager requests)
// to the picture, control, dialog and secondary windows, and the window
// commands those events trigger (sizes, rotations, crops, menus, pixel
// read-out, painting, the X error handler).
// Request codes are returned to the main unit; the unit never loads files.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

#include "../core/host.h"
#include "butt.h"
#include "cut.h"

// The colour editor's window: gbut, whose buttons the dispatcher presses
// (0 Apply, 2 Reset, 8-11 presets 1-4, 21 Norm, 23 HistEq), GamCheckEvent,
// GamBox, ChangeEC.
#include "gam-window.h"

// ---- event loop and dispatch ----
// Waits for and routes events until a request code ends the loop.
int EventLoop();
// Routes one event; sets *done when the code it returns ends the event loop.
int HandleEvent(XEvent *event, int *done);

// Request codes (besides n >= 0, the file-list entry to load).
enum {
  RC_QUIT = -1, RC_NEXT = -2, RC_PREV = -3, RC_WAIT = -4, RC_DIRLOAD = -5, RC_WAITLOOP = -6,
  RC_LOGO = -7, RC_DELETE = -8, RC_GRAB = -9, RC_POLL = -10, RC_INTERRUPT = -11,
  RC_BROWSE = -12, RC_PREVPAGE = -13, RC_NEXTPAGE = -14, RC_PAD = -15
};

// Unit state shared by the dispatcher and the window commands.
// Time of the last key or button event (the selection time); dispatcher.
extern Time lastEventTime;
// Rotations whose configure events are still expected: WRotate counts one
// up, the dispatcher one down per configure of the picture window.
extern int rotatesLeft;
// The mode the file dialog was last opened in (DIR_LOAD or DIR_SAVE): a
// completed dialog loads or saves by it. Written by whoever calls DirBox.
extern int dirBoxMode;
// The text answered to PRIMARY requests on the control window (an owned
// copy; empty: none).
void SetPrimaryText(const char *text);
// text becomes cut buffer 0 and the PRIMARY selection, owned by the
// control window from the last key or button event's time.
void NewCutBuffer(const char *text);
// Called after each redraw of the picture window (the main unit's report
// that a picture is on the screen); may be null.
extern void (*pictureDrawn)();
// Called after each interactive zoom; may be null.
extern void (*zoomDone)();
// Redraws of the picture window from exposures, and regenerations after a
// configure changed its size: for the -debug trace and tests.
extern long picExposeRedraws, picResizeRegens;
// Ctrl+arrow keys crop one pixel from that side, plain arrows move the
// selection and Shift+arrows grow or shrink it. dx, dy: -1, 0 or 1.
void CropKey(int dx, int dy, int shift, int ctrl);


// ---- window commands, read-out, painting and X errors ----
// Installed as the Xlib error handler; always returns 0.
int qzErrorHandler(Display *disp, XErrorEvent *err);
// Picture window: redraw a rectangle from theImage; follow a resize,
// rotation, crop (window shifted by dx,dy) or uncrop.
void DrawWindow(int x, int y, int w, int h);
void WResize(int w, int h);
void WRotate();
void WCrop(int w, int h, int dx, int dy);
void WUnCrop();
// Display menu item (0-2 Raw/Dithered/Smooth), its colour-map checks (mode
// item checked, Read/Write enabled or not), and its marks after epicMode
// changed.
void SelectDispMB(int item);
void SetDispMenuCmap(int mode, int rwActive);
void SetEpicMode();
void GetWindowPos(XWindowAttributes *xwa);
void SetWindowPos(XWindowAttributes *xwa);
void Select24to8MB(int item);
void SelectRootMB(int item);
void SelectWindowMB(int item);
void SelectSizeMB(int item);
void DoPrint();
// The prompts of this unit: GetStrPopUp, with the text traced under DEBUG
// as "DBGEVT: prompt TEXT" (line breaks written as \n).
int AskString(const char *txt, const char **labels, int n, char *buf, int buflen, const char *filter, int allow);
// The annotate prompt ("A").
void DoAnnotate();
// Button 2 in the picture window at (mx, my): the pixel read-out until the
// button is released.
void TrackPicValues(int mx, int my);
// Shift+button 2 / Shift+button 3 at (mx, my): pen and blur painting until
// the button is released.
void PaintPen(int mx, int my);
void PaintBlur(int mx, int my);

// The window position recorded at the first crop: set by WCrop, used by
// WUnCrop; the event loop forgets it when it ends.
int CropMovedWindow();
void ForgetCropPos();

// ---- pure helpers of the window commands (no X; unit-tested) ----

// The Set Size dialog's text read against the cropped size cw x ch. OK and
// LUDICROUS carry the wanted size (64-bit, never overflowing: any side above
// the limit stays above it).
struct SetSizeResult {
  enum Kind { OK, INVALID, LUDICROUS } kind;
  long long w, h;
  // The sides as the notice quotes them: the digits typed for a size
  // (however long), the side computed for a percentage.
  std::string wText, hText;
};
constexpr const char *SETSIZE_FILTER = "0123456789x% ";
constexpr long long SETSIZE_MAX = 64000;
SetSizeResult ParseSetSize(const char *text, int cw, int ch);
// A 64-bit side as the %d of a message: clamped to the int range.
int ClampToInt(long long v);

// What a size-menu item works from.
struct SizeGeom {
  long long cw, ch;      // cropped picture
  long long ew, eh;      // displayed
  long long maxw, maxh;  // largest window
  long long dispw, disph;  // screen
  double aspect;         // pixel aspect (normaspect)
};
// The display size size-menu item asks for, before WResize's clamping;
// false for the items without one (separator, Set Size, out of range).
bool SizeItemTarget(int item, const SizeGeom &g, long long *w, long long *h);
// WResize's clamping: each side to 1 .. its maximum.
void ClampWindowSize(long long w, long long h, long long maxw, long long maxh, int *cw, int *ch);

// The read-out bar's text for picture pixel (x, y) of colour r, g, b, dx, dy
// from the first pixel; hue of a grey shown as 0.
constexpr const char *READOUT_TEMPLATE =
    "8888,8888 = 123,123,123  #123456  (123,123,123 HSV)  [-2345,-2345]";
void FormatReadout(char *buf, size_t len, int x, int y, int r, int g, int b, int dx, int dy);

// The digital line from (x0, y0) to (x1, y1), both ends included: one point
// per step along the longer axis, the other coordinate rounded from the
// half step, so consecutive points touch.
struct PPoint {
  int x, y;
  bool operator==(const PPoint &o) const { return x == o.x && y == o.y; }
};
std::vector<PPoint> DigitalLine(int x0, int y0, int x1, int y1);

// Mean colour (rounded) of the 3x3 neighbourhood of (x, y) in a w x h
// picture of layout ptype (8-bit through the maps), clipped at the edges.
void BlurMean(const unsigned char *pic, int ptype, int w, int h, int x, int y, const unsigned char *rm,
              const unsigned char *gm, const unsigned char *bm, unsigned char rgb[3]);
// Nearest of n map entries to r, g, b by squared RGB distance (first wins).
int NearestMapEntry(int r, int g, int b, const unsigned char *rm, const unsigned char *gm,
                    const unsigned char *bm, int n);
// The 3-3-2 cube entry of a colour.
inline int StdColsIndex(int r, int g, int b) { return (r & 0xE0) | ((g >> 3) & 0x1C) | (b >> 6); }
// 1 when the X error handler lets an error of this code and request pass.
int XErrorIgnored(int code, int major);
// The save name that prints through cmd: "| cmd" unless cmd starts with a
// pipe or "!".
std::string PrintTarget(const char *cmd);
