// Push-button record shared by the widget units; the button unit draws and
// tracks it, misc only needs its window and rectangle to fake a press.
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
