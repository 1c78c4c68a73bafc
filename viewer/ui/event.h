// The viewer's event unit: the event loop and the routing of every event
// (keys, mouse, exposures, configures, map/unmap, window-manager requests)
// to the picture, control, dialog and secondary windows, and the window
// commands those events trigger (sizes, rotations, crops, menus, pixel
// read-out, painting, the X error handler).
// Request codes are returned to the main unit; the unit never loads files.
#pragma once

#include <X11/Xlib.h>

#include "../core/host.h"

// ---- event loop and dispatch ----
// Waits for and routes events until a request code ends the loop.
int EventLoop();
// HandleEvent is declared in core/host.h.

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
// Window position recorded at the first crop (WCrop), restored by WUnCrop;
// the event loop forgets it when it ends.
extern int origCropValid, origCropX, origCropY;
// The mode the file dialog was last opened in (DIR_LOAD or DIR_SAVE): a
// completed dialog loads or saves by it. Written by whoever calls DirBox.
extern int dirBoxMode;
// The text answered to PRIMARY requests on the control window (an owned
// copy; empty: none).
void SetPrimaryText(const char *text);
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
// WResize, WRotate, WCrop, WUnCrop, DrawWindow, SelectDispMB and
// SetEpicMode are declared in core/host.h.
void GetWindowPos(XWindowAttributes *xwa);
void SetWindowPos(XWindowAttributes *xwa);
void Select24to8MB(int item);
void SelectRootMB(int item);
void SelectWindowMB(int item);
void SelectSizeMB(int item);
void DoPrint();
// The annotate prompt ("A").
void DoAnnotate();
// Button 2 in the picture window at (mx, my): the pixel read-out until the
// button is released.
void TrackPicValues(int mx, int my);
// Shift+button 2 / Shift+button 3 at (mx, my): pen and blur painting until
// the button is released.
void PaintPen(int mx, int my);
void PaintBlur(int mx, int my);
