// Display chain: the derived pictures cpic and epic of the current picture,
// the X image made from them, and the 8/24-bit mode. Each routine leaves the
// chain as image.h states it and eWIDE, eHIGH at least 1.
#include "display.h"
#include "image.h"
#include "host.h"
#include "conv824.h"
#include "picbuf.h"
#include "root.h"
#include "ximage.h"
#include "geometry.h"
#include "color.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "smooth.h"
#include "../ui/misc.h"

using namespace picbuf;

// True when either limit is zero or negative, meaning there is none, or when both sides are within
// it; long long takes scaled sizes that would overflow int.
bool picbuf::fitsMax(long long w, long long h) { return maxWIDE <= 0 || maxHIGH <= 0 || (w <= maxWIDE && h <= maxHIGH); }

void FitDisplaySize(int w, int h, int *ew, int *eh)
{
  if (fitsMax(w, h)) {
    *ew = w, *eh = h;
    return;
  }
  // One ratio for both sides keeps the aspect: 2000 x 1000 against a 1000 x 1000 limit gives r =
  // 2, so 1000 x 500, rounded and never below 1.
  double r = std::max((double)w / maxWIDE, (double)h / maxHIGH);
  *ew = std::max(1, (int)(w / r + 0.5));
  *eh = std::max(1, (int)(h / r + 0.5));
}


void GenerateCpic()
{
  // Nothing to build without a picture or while cpic aliases pic. An existing cpic is refilled in
  // place; only a null one is allocated.
  if (!pic || cpic == pic) return;
  if (!cpic) {
    cpic = static_cast<unsigned char *>(std::malloc(area(cWIDE, cHIGH) * bytesOf(picType)));
    if (!cpic) FatalError("unable to allocate cpic");
  }
  copyRect(cpic, pic, picType, pWIDE, cXOFF, cYOFF, cWIDE, cHIGH);
}

void GenerateEpic(int w, int h)
{
  if (!cpic) return;
  w = std::max(w, 1);
  h = std::max(h, 1);
  WaitCursor();
  SetISTR(6, "%.5g%% x %.5g%%  (%d x %d)", 100.0 * w / cWIDE, 100.0 * h / cHIGH, w, h);
  if (DEBUG)
    std::fprintf(stderr, "GenerateEpic(%d,%d) eSIZE=%d,%d cSIZE=%d,%d epicode=%d\n", w, h, eWIDE, eHIGH, cWIDE,
                 cHIGH, epicMode);
  FreeEpic();
  eWIDE = w;
  eHIGH = h;

  // 24-bit pictures smooth through Smooth24, 8-bit ones through SmoothResize only when they have
  // colours. A smoothed epic is final and skips the dither; a failure falls back to raw mode.
  if (epicMode == EM_SMOOTH) {
    if (picType == PIC24)
      epic = Smooth24(cpic, 1, cWIDE, cHIGH, w, h, nullptr, nullptr, nullptr);
    else if (numcols > 0)
      epic = SmoothResize(cpic, cWIDE, cHIGH, w, h, rMap, gMap, bMap, rdisp, gdisp, bdisp, numcols);
    if (epic) return;
    epicMode = EM_RAW;
    StateChanged(SC_EPICMODE);
  }

  // At the crop's own size epic shares cpic, which is why later frees check epic != cpic.
  if (w == cWIDE && h == cHIGH) {
    epic = cpic;
  } else {
    size_t bpp = bytesOf(picType);
    epic = static_cast<unsigned char *>(std::malloc(area(w, h) * bpp));
    if (!epic) FatalError("GenerateEpic():  unable to malloc 'epic'");
    std::vector<size_t> cxarr;
    try {
      cxarr.resize((size_t)w);
    } catch (const std::exception &) {
      FatalError("unable to allocate cxarr");
    }
    // Column byte offsets, computed once for all rows: with cWIDE 100 and w 250, x = 3 takes
    // source column 3*100/250 = 1.
    for (int x = 0; x < w; x++) cxarr[(size_t)x] = (size_t)((long long)x * cWIDE / w) * bpp;
    unsigned char *ep = epic;
    for (int y = 0; y < h; y++) {
      ProgressMeter(0, h - 1, y, "Resize");
      if ((y & 63) == 0) WaitCursor();
      const unsigned char *row = cpic + (size_t)((long long)y * cHIGH / h) * (size_t)cWIDE * bpp;
      if (bpp == 1)
        for (int x = 0; x < w; x++) *ep++ = row[cxarr[(size_t)x]];
      else
        for (int x = 0; x < w; x++, ep += 3) std::memcpy(ep, row + cxarr[(size_t)x], 3);
    }
    ProgressMeter(0, h - 1, h - 1, "Resize");
  }

  if (picType == PIC8 && epicMode == EM_DITH) {
    unsigned char *d = numcols > 0 ? DoColorDither(nullptr, epic, w, h, rMap, gMap, bMap, rdisp, gdisp, bdisp,
                                                    numcols)
                                    : nullptr;
    if (d) {
      // epic may still alias cpic, which must stay; only a separate epic is freed.
      if (epic != cpic) std::free(epic);
      epic = d;
    } else {
      epicMode = EM_RAW;
      StateChanged(SC_EPICMODE);
    }
  }
}

void CreateXImage()
{
  if (theImage) qzDestroyImage(theImage);
  theImage = nullptr;
  if (!epic) GenerateEpic(eWIDE, eHIGH);
  if (!epic) return;
  if (picType == PIC24) {
    // A 24-bit picture is shown through egampic, the gamma hook's copy, or through epic itself
    // when there is no hook or it fails; an old copy is freed only when distinct from epic.
    if (egampic && egampic != epic) std::free(egampic);
    egampic = gammifyPic24Hook ? gammifyPic24Hook(epic, eWIDE, eHIGH) : nullptr;
    if (!egampic) egampic = epic;
  }
  if (!theDisp) return;
  if (picType == PIC24)
    theImage = Pic24ToXImage(egampic, eWIDE, eHIGH);
  else
    theImage = Pic8ToXImage(epic, eWIDE, eHIGH, cols, rMap, gMap, bMap);
}

void DrawEpic()
{
  CreateXImage();
  if (useroot)
    MakeRootPic();
  else if (theImage)
    StateChanged(SC_REDRAW, 0, 0, eWIDE, eHIGH);
}

void Resize(int w, int h)
{
  // Clamped to at least 1 and to the maximum; SC_PICSIZE is announced even when the size stays and
  // nothing is rebuilt.
  w = std::max(w, 1), h = std::max(h, 1);
  if (maxWIDE > 0) w = std::min(w, maxWIDE);
  if (maxHIGH > 0) h = std::min(h, maxHIGH);
  StateChanged(SC_PICSIZE);
  if (w == eWIDE && h == eHIGH && epic) return;
  if (epicMode == EM_SMOOTH) {
    epicMode = EM_RAW;
    StateChanged(SC_EPICMODE);
  }
  GenerateEpic(w, h);
  CreateXImage();
}

void InstallNewPic()
{
  FreeEpic();
  if (cpic && cpic != pic) std::free(cpic);
  cpic = nullptr;
  if (theImage) qzDestroyImage(theImage);
  theImage = nullptr;
  // Without a display there are no colours to obtain (batch conversions).
  if (theDisp) NewPicGetColors();
  // Same rectangle and display size when it still fits the new picture.
  int ew = eWIDE, eh = eHIGH;
  // The old crop is kept only when it lies inside the new picture, has a size and is not the whole
  // picture; DoCrop starts from the uncropped state so it fills cpic from the new pic.
  if (cXOFF + cWIDE <= pWIDE && cYOFF + cHIGH <= pHIGH && cWIDE > 0 && cHIGH > 0 &&
      !(cXOFF == 0 && cYOFF == 0 && cWIDE == pWIDE && cHIGH == pHIGH)) {
    cpic = pic;
    int cw = cWIDE, ch = cHIGH, cx = cXOFF, cy = cYOFF;
    cWIDE = pWIDE, cHIGH = pHIGH, cXOFF = cYOFF = 0;
    DoCrop(cx, cy, cw, ch);
    // DoCrop rescales the display size from the magnification it saw; the saved size is put back.
    eWIDE = ew, eHIGH = eh;
  } else {
    cpic = pic;
    cXOFF = cYOFF = 0;
    cWIDE = pWIDE;
    cHIGH = pHIGH;
  }
  eWIDE = std::max(eWIDE, 1), eHIGH = std::max(eHIGH, 1);
  HandleDispMode();
}

void Mark824Menus(int type) { StateChanged(SC_PICTYPE, type); }

void Set824Menus(int type)
{
  Mark824Menus(type);
  epicMode = EM_RAW;
  StateChanged(SC_EPICMODE);
  StateChanged(SC_SAVEMODE, 0, -1);
}

void Change824Mode(int type)
{
  if (type == picType) return;
  Set824Menus(type);
  if (!pic) {
    picType = type;
    return;
  }
  // 8 to 24 expands through the original map rorg, gorg, borg; 24 to 8 reduces to ncols colours
  // into rMap, gMap, bMap, which then become the original map too.
  unsigned char *np = type == PIC24 ? Conv8to24(pic, pWIDE, pHIGH, rorg, gorg, borg)
                                    : Conv24to8(pic, pWIDE, pHIGH, ncols, rMap, gMap, bMap);
  if (!np) FatalError("Ran out of memory in Change824Mode()\n");
  if (type == PIC8) std::memcpy(rorg, rMap, 256), std::memcpy(gorg, gMap, 256), std::memcpy(borg, bMap, 256);
  // Same picture: its comment stays.
  char *comment = picComments;
  // Detached across KillOldPics and put back, like the size, crop and display size saved below, so
  // the converted picture keeps them.
  picComments = nullptr;
  int w = pWIDE, h = pHIGH, cx = cXOFF, cy = cYOFF, cw = cWIDE, ch = cHIGH, ew = eWIDE, eh = eHIGH;
  KillOldPics();
  picComments = comment;
  pic = np;
  picType = type;
  pWIDE = w, pHIGH = h, cXOFF = cx, cYOFF = cy, cWIDE = cw, cHIGH = ch, eWIDE = ew, eHIGH = eh;
  Set824Menus(type);
  InstallNewPic();
}
