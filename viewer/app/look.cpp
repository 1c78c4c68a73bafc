// The widget toolkit's look, set up with the display: the main and the
// fixed-width font, and the widget colours (frame and text, face, bevel
// highlight and shadow). On a display that cannot show the four colours
// apart (one bit deep, or a colour map with no room left) the toolkit
// falls back to black and white and its monochrome look.
#include <X11/Xlib.h>

#include "../core/host.h"
#include "mainunit.h"

namespace {
bool allocNamed(const char *name, unsigned long *pixel)
{
  XColor exact, screen;
  if (!XAllocNamedColor(theDisp, theCmap, name, &screen, &exact)) return false;
  *pixel = screen.pixel;
  return true;
}
}  // namespace

void InitWidgetLook()
{
  if (!theDisp) return;
  mfont = mfinfo ? mfinfo->fid : None;
  monofinfo = XLoadQueryFont(theDisp, "fixed");
  monofont = monofinfo ? monofinfo->fid : mfont;

  unsigned long black = BlackPixel(theDisp, theScreen), white = WhitePixel(theDisp, theScreen);
  fgcolor = black;
  bgcolor = white;
  hicol = white;
  locol = black;
  unsigned long bg, hi, lo;
  if (dispDEEP > 1 && allocNamed("gray75", &bg) && allocNamed("gray90", &hi) && allocNamed("gray45", &lo) &&
      bg != hi && bg != lo) {
    bgcolor = bg;
    hicol = hi;
    locol = lo;
    ctrlColor = 1;
  } else {
    ctrlColor = 0;
  }
}
