// Button records of the widget toolkit: push buttons (BT), radio groups (RB),
// check buttons (CB) and menu buttons with a pop-up menu (MB). A button is a
// record naming its owner's window and a rectangle in it; the owner draws it
// on exposure, tests presses against it and calls its tracking operation,
// which follows the pointer until mouse button 1 is released and returns
// the outcome.
#pragma once

#include <X11/Xlib.h>

struct BUTT {
  Window win;
  int x, y, w, h;
  int lit;
  int active;
  int toggle;
  unsigned long fg, bg, hi, lo;
  const char *str;
  Pixmap pix;
  int pw, ph;
  int colpix;
  int style;
};

struct RBUTT {
  Window win;
  int x, y;
  const char *str;
  int selected;
  int active;
  RBUTT *next;
  unsigned long fg, bg, hi, lo;
};

struct CBUTT {
  Window win;
  int x, y;
  const char *str;
  int val;
  int active;
  unsigned long fg, bg, hi, lo;
};

constexpr int MAXMBLEN = 32;  // items a menu holds

struct MBUTT {
  Window win;
  int x, y, w, h;
  const char *title;
  int active;
  const char **list;
  int nlist;
  char flags[MAXMBLEN];
  int hascheck;
  char dim[MAXMBLEN];
  Pixmap pix;
  int pw, ph;
  unsigned long fg, bg, hi, lo;
  Window mwin;
};

void BTCreate(BUTT *bp, Window win, int x, int y, int w, int h, const char *str,
              unsigned long fg, unsigned long bg, unsigned long hi, unsigned long lo);
void BTRedraw(BUTT *bp);
void BTSetActive(BUTT *bp, int act);
int BTTrack(BUTT *bp);

RBUTT *RBCreate(RBUTT *group, Window win, int x, int y, const char *str, unsigned long fg,
                unsigned long bg, unsigned long hi, unsigned long lo);
void RBRedraw(RBUTT *group, int n);
void RBSelect(RBUTT *group, int n);
int RBWhich(RBUTT *group);
int RBCount(RBUTT *group);
void RBSetActive(RBUTT *group, int n, int act);
int RBClick(RBUTT *group, int mx, int my);
int RBTrack(RBUTT *group, int n);

void CBCreate(CBUTT *cb, Window win, int x, int y, const char *str, unsigned long fg,
              unsigned long bg, unsigned long hi, unsigned long lo);
void CBRedraw(CBUTT *cb);
void CBSetActive(CBUTT *cb, int act);
int CBClick(CBUTT *cb, int mx, int my);
int CBTrack(CBUTT *cb);

void MBCreate(MBUTT *mb, Window win, int x, int y, int w, int h, const char *title,
              const char **list, int nlist, unsigned long fg, unsigned long bg,
              unsigned long hi, unsigned long lo);
void MBRedraw(MBUTT *mb);
void MBSetActive(MBUTT *mb, int act);
int MBClick(MBUTT *mb, int mx, int my);
int MBWhich(MBUTT *mb);
void MBSelect(MBUTT *mb, int n);
int MBTrack(MBUTT *mb);

// Shared by every tracking loop of the toolkit: waits a few milliseconds
// (the loops read the pointer at that rate instead of spinning), then
// reads the pointer relative to win into x, y. False once mouse button 1
// is up (x, y then tell where it was released, so a quick move and release
// between two reads still counts where it ended) or the query fails (x, y
// unchanged).
bool TrackPointer(Window win, int *x, int *y);

// Size hints of a window the toolkit places itself at a fixed size (a
// menu's pop-up, the dialog window).
void SetFixedHints(Window win, int x, int y, int w, int h);
// Maps win (w x h, fixed size) raised with its point (bx, by) under the
// pointer, kept on the screen: a dialog opens with its default button
// where the pointer is.
void CenterMapWindow(Window win, int bx, int by, int w, int h);
