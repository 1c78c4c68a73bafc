// Entry points of the units not in the tree yet (colour editor): exactly the
// marked defaults in viewer/app/defaults.cpp, one declaration per default.
// The issue that builds a unit moves its declarations to the unit's own
// header and deletes the defaults; nothing else belongs here.
#pragma once

#include <X11/Xlib.h>

// ---- colour editor ----
// Its cell map, whether its window shares the private map, its redraw, its
// controls and the one-cell pipeline (rcmap -> rMap).
extern unsigned char rcmap[256], gcmap[256], bcmap[256];
extern int cmapInGam;
void RedrawCMap();
void ApplyECctrls();
void Gammify1(int cell);
// epic after the 24-bit curves, or null when none apply.
unsigned char *GammifyPic24(unsigned char *pic24, int w, int h);
// Make cell the edited one.
void ChangeEC(int cell);
// Its window's events and showing it. Its buttons `gbut` are declared in
// ui/event.h, the dispatcher's header (they need the widget record).
int GamCheckEvent(XEvent *ev);
void GamBox(int show);
constexpr int G_NBUTTS = 24;
