// The colour editor's window (gam-window.cpp, built into qz-units): the
// buttons, check boxes, dials, hue dials, the four curve widgets and the
// colour-cell grid over the model of ops/gam.h. The model never calls this
// unit; it reports changes with StateChanged(SC_GAM, ...), which the main
// unit hands to GamStateChanged.
#pragma once

#include <X11/Xlib.h>

#include "butt.h"

// The editor's buttons. The dispatcher presses some of them for keys:
// 0 Apply, 2 Reset, 8-11 the presets "1"-"4", 21 Norm, 23 HistEq.
enum {
  G_BAPPLY = 0, G_BNOMOD = 1, G_BRESET = 2, G_BSET = 3, G_BUNDO = 4, G_BREDO = 5, G_BCUTRES = 6,
  G_BCLOSE = 7, G_BPRESET1 = 8, G_BBRITE = 12, G_BDIM = 13, G_BSHARP = 14, G_BDULL = 15,
  G_BCOLUNDO = 16, G_BREVERT = 17, G_BHSVRGB = 18, G_BGREY = 19, G_BREVVID = 20, G_BNORM = 21,
  G_BRANDOM = 22, G_BHISTEQ = 23, G_NBUTTS = 24
};
// Written by CreateGam; read by the dispatcher (FakeButtonPress).
extern BUTT gbut[G_NBUTTS];

// Makes the window (unmapped) at geom, or at the window manager's choice.
void CreateGam(const char *geom);
// Shows (1) or hides (0) the window; made on first show.
void GamBox(int show);
// 1 when ev belonged to the editor's windows and was handled.
int GamCheckEvent(XEvent *ev);
// "Auto-apply HSV/RGB mods." on or off, with its check box.
void GamSetAutoApply(int flag);
// The colour-cell grid (or the 24-bit text) drawn again.
void RedrawCMap();
// cell becomes the edited one: dials and outline follow.
void ChangeEC(int cell);
// The model's SC_GAM notifications (a GAM_ code of ops/gam.h).
void GamStateChanged(int what);
