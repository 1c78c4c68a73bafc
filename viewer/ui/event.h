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
