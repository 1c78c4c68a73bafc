// The visual browser's windows: up to four icon windows on directories,
// each over a BROWINFO of the thumbnail half (thumbs.h). The event loop
// offers every event to BrowseCheckEvent first; opening a picture ends the
// loop with RC_BROWSE (the file is in the control list and selected there)
// or RC_DIRLOAD (its path is in the file dialog's name field).
#pragma once

#include <X11/Xlib.h>

#include <string>

// ---- the window half's entry points ----
void OpenBrowse();
// Opens a browser on dir at start-up (the -browse option); 0 when dir
// cannot be entered.
int OpenBrowseDir(const char *dir);
int BrowseCheckEvent(XEvent *ev, int *retval, int *done);
int BrowseDelWin(Window w);
void HideBrowseWindows();
void UnHideBrowseWindows();
void KillBrowseWindows();
void SetBrowseCursor(Cursor c);
void SetBrowStr(const char *text);
void RegenBrowseIcons();
// A file was deleted or created by the viewer: a browser showing its
// directory rescans.
void BRDeletedFile(const char *fullname);
void BRCreatedFile(const char *fullname);
// May the colour code use the standard cube; is any browser window up.
int BrowseMayUseCube();
int BrowseWindowsUp();

// ---- the arithmetic, no display needed ----
constexpr int BR_NCMDS = 13;  // command buttons
constexpr int BR_CELLW = 96, BR_CELLH = 88;
constexpr int BR_DEFW = 615, BR_DEFH = 356, BR_MINW = 421, BR_MINH = 180;
constexpr int BR_DCLICK_MS = 300;  // a second click this soon (or later) is no double click

struct BrowLayout {
  int iconX, iconY, iconW, iconH;  // icon window
  int scrlX, scrlY, scrlLen;        // vertical scrollbar
  int cols, rows;                   // grid cells across, visible rows
  int menuX, menuY, menuW, menuH;   // "Misc. Commands"
  int nbut;                         // command buttons shown (the first ones)
  int butX[BR_NCMDS], butY, butW, butH;  // butX of a button not shown is off the window
};
BrowLayout BrowComputeLayout(int w, int h);

// Is a click on icon at time now (ms) the second of a double click after
// one on lastIcon at lastTime?
bool BrowDoubleClick(int lastIcon, unsigned long lastTime, int icon, unsigned long now);

// The label of an entry: ".." as "<parent>"; a name wider than 90 pixels
// (width() in pixels) cut to at most 56 characters and "...", then shorter
// until it fits.
std::string BrowLabel(const std::string &name, int (*width)(const char *s, int n));

// Does name match one of the blank-separated patterns ('*' any run of
// bytes, everything else literal)?
bool BrowNameMatches(const char *patterns, const char *name);
