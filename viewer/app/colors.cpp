// The main unit's colour duties: a colour-map set-up for DirectColor visuals
// (linear ramps, so a computed pixel shows the colour it was computed for)
// and the colours of a newly installed picture.
#include "mainunit.h"

#include <X11/Xutil.h>

#include <cstring>

#include "../core/color.h"
#include "../ops/gam.h"

unsigned char directConv[256];
int noFreeCols;

namespace {
int maskBits(unsigned long m)
{
  int n = 0;
  for (; m; m >>= 1) n += (int)(m & 1);
  return n;
}
int maskShift(unsigned long m)
{
  int s = 0;
  if (!m) return 0;
  for (; !(m & 1); m >>= 1) s++;
  return s;
}
}  // namespace

void SetupDirectColor()
{
  for (int i = 0; i < 256; i++) directConv[i] = (unsigned char)i;
  if (!theDisp || !theVisual || theVisual->c_class != DirectColor) return;

  // The server's default DirectColor map is not a ramp (its black pixel is
  // not 0), so computed pixels would show other colours in it. Our windows
  // use a map of our own holding linear ramps instead; a cell index is then
  // its level, and directConv stays the identity.
  Colormap cm = XCreateColormap(theDisp, rootW, theVisual, AllocAll);
  if (!cm) return;
  const unsigned long mask[3] = {theVisual->red_mask, theVisual->green_mask, theVisual->blue_mask};
  int entries = theVisual->map_entries;
  for (int i = 0; i < entries; i++) {
    XColor c{};
    for (int k = 0; k < 3; k++) {
      int n = 1 << maskBits(mask[k]);
      if (i >= n) continue;
      unsigned short v = (unsigned short)(n > 1 ? (unsigned long)i * 65535 / (unsigned long)(n - 1) : 0);
      c.pixel |= ((unsigned long)i << maskShift(mask[k])) & mask[k];
      c.flags |= k == 0 ? DoRed : k == 1 ? DoGreen : DoBlue;
      (k == 0 ? c.red : k == 1 ? c.green : c.blue) = v;
    }
    if (c.flags) XStoreColor(theDisp, cm, &c);
  }
  theCmap = cm;
  // Black and white are where the ramps put them.
  XColor black{}, white{};
  white.red = white.green = white.blue = 0xFFFF;
  black.flags = white.flags = DoRed | DoGreen | DoBlue;
  qzAllocColor(theDisp, theCmap, &black);
  qzAllocColor(theDisp, theCmap, &white);
  infofg = locol = black.pixel;
  infobg = hicol = white.pixel;
}

void NewPicGetColors()
{
  if (picType == PIC8) {
    std::memcpy(rMap, rorg, 256);
    std::memcpy(gMap, gorg, 256);
    std::memcpy(bMap, borg, 256);
    unsigned char trans[256];
    SortColormap(pic, pWIDE, pHIGH, &numcols, rMap, gMap, bMap, colAllocOrder, trans);
    // The loaded map keeps the compacted order of the picture's pixels.
    std::memcpy(rorg, rMap, 256);
    std::memcpy(gorg, gMap, 256);
    std::memcpy(borg, bMap, 256);
    ColorCompress8(trans);
    // The colour editor takes the map, and the displayed map is its result.
    NewCMap();
    GammifyColors();
    AllocColors();
    return;
  }
  NewCMap();
  numcols = 0;
  if (ncols && theDisp && theVisual->c_class != TrueColor && theVisual->c_class != DirectColor)
    MakeStdCmaps();
  if (ncols == 0) {
    SetISTR(8, "%s", "Dithering with 'black' & 'white'.");
    SetISTR(9, "%s", "");
  } else {
    ShowStdCmapInfo();
  }
}
