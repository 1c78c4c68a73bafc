// Entry points of the units not in the tree yet (visual browser,
// colour editor): exactly the
// marked defaults in viewer/app/defaults.cpp, one declaration per default.
// The issue that builds a unit moves its declarations to the unit's own
// header and deletes the defaults; nothing else belongs here.
#pragma once

#include <X11/Xlib.h>

// ---- visual browser ----
// A file was deleted or created by the viewer.
void BRDeletedFile(const char *fullname);
void BRCreatedFile(const char *fullname);
// May it use the standard cube, is a window up, redo icons.
int BrowseMayUseCube();
int BrowseWindowsUp();
void RegenBrowseIcons();
// Open one, its events (1 when taken, a request code through *retval with
// *done), closing one of its windows, hiding and showing all.
void OpenBrowse();
int BrowseCheckEvent(XEvent *ev, int *retval, int *done);
int BrowseDelWin(Window w);
void HideBrowseWindows();
void UnHideBrowseWindows();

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
