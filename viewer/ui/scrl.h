// Scrollbar widget: a child window of its own with two arrows, a trough
// and a square thumb, keeping a value in [min, max] with a page increment.
// Every value change redraws only the thumb and calls the owner's hook with
// the change (0 after a range change, when the old value is unknown).
#pragma once

#include <X11/Xlib.h>

struct SCRL;
using SCRLHook = void (*)(int delta, SCRL *sp);

struct SCRL {
  Window win;
  int x, y, w, h;
  int len;
  int vert;
  int active;
  int min, max, val, page;
  int tpos;
  int tmin, tmax;
  int tsize;
  unsigned long fg, bg, hi, lo;
  SCRLHook drawobj;  // change hook; required
  int uplit, dnlit;
};

constexpr int SCRL_UNKNOWN = -99999;  // val between a range change and the next value set

void SCCreate(SCRL *sp, Window parent, int x, int y, int vert, int len, int min, int max,
              int val, int page, unsigned long fg, unsigned long bg, unsigned long hi,
              unsigned long lo, SCRLHook hook);
void SCChange(SCRL *sp, int x, int y, int vert, int len, int min, int max, int val, int page);
void SCSetRange(SCRL *sp, int min, int max, int val, int page);
int SCSetVal(SCRL *sp, int val);
void SCRedraw(SCRL *sp);
void SCTrack(SCRL *sp, int mx, int my);
