// Dial widget: a round face with ticks over 300 degrees, a pointer, a value
// text in the fixed-width font and four step buttons (+1, -1, +page,
// -page), in a child window of its own. A value change erases and redraws
// only the pointer and the value text.
#pragma once

#include <X11/Xlib.h>

struct DIAL {
  Window win;
  int x, y, w, h;
  int active;
  int min, max, val, page;
  const char *title;
  const char *units;
  unsigned long fg, bg, hi, lo;
  int rad, cx, cy;
  int bx[4], by[4];
  void (*drawobj)();  // change hook, none at creation
};

void DCreate(DIAL *dp, Window parent, int x, int y, int w, int h, int min, int max, int val,
             int page, unsigned long fg, unsigned long bg, unsigned long hi, unsigned long lo,
             const char *title, const char *units);
void DSetRange(DIAL *dp, int min, int max, int val, int page);
void DSetVal(DIAL *dp, int val);
void DRedraw(DIAL *dp);
void DSetActive(DIAL *dp, int act);
int DTrack(DIAL *dp, int mx, int my);

// The value text of a dial with this range and units ("%+d" when the range
// spans zero, padded to a fixed field width).
void DValueText(int min, int max, int val, const char *units, char *out, int outlen);
