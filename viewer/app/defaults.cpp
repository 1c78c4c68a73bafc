// MARKED DEFAULTS for units that are not in the tree yet. Each stands in for
// an entry point that core/host.h declares under "later units", doing the
// least that keeps the viewer working; the issue that builds the real unit
// deletes its default here, so a default never hides a real unit.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../core/host.h"
#include "../ui/misc.h"

// DEFAULT until the selection unit lands: there is never a selection.
int HaveSelection() { return 0; }
void GetSelRect(int *x, int *y, int *w, int *h) { *x = *y = *w = *h = 0; }
void GetSelRCoords(int *x, int *y, int *w, int *h) { *x = *y = *w = *h = 0; }
void CropRect2Rect(int *x, int *y, int *w, int *h, int bx, int by, int bw, int bh)
{
  if (*x < bx) *w -= bx - *x, *x = bx;
  if (*y < by) *h -= by - *y, *y = by;
  if (*x >= bx + bw) *x = bx + bw - 1;
  if (*y >= by + bh) *y = by + bh - 1;
  if (*x + *w > bx + bw) *w = bx + bw - *x;
  if (*y + *h > by + bh) *h = by + bh - *y;
  if (*w < 1) *w = 1;
  if (*h < 1) *h = 1;
}

// DEFAULT until the visual browser lands: no browser window to rescan.
void BRDeletedFile(const char *) {}
void BRCreatedFile(const char *) {}

// DEFAULT until the file dialog lands: no dialog to rescan.
void DIRDeletedFile(const char *) {}
void DIRCreatedFile(const char *) {}

// DEFAULT until the display image lands: the new picture becomes the whole
// cropped picture, with no display image.
void InstallNewPic()
{
  FreeEpic();
  if (cpic && cpic != pic) std::free(cpic);
  cpic = pic;
  cXOFF = cYOFF = 0;
  cWIDE = pWIDE;
  cHIGH = pHIGH;
  if (theImage) qzDestroyImage(theImage);
  theImage = nullptr;
}
void Set824Menus(int) {}

// DEFAULT until the display-image unit lands: Floyd-Steinberg dithering to
// black and white on the pixels' grey values (no gamma table), each row
// scanned right to left, errors truncated toward zero.
unsigned char *FSDither(const unsigned char *inpic, int intype, int w, int h, const unsigned char *rmap,
                        const unsigned char *gmap, const unsigned char *bmap, int blackVal, int whiteVal)
{
  size_t n = (size_t)w * (size_t)h;
  auto *out = static_cast<unsigned char *>(std::malloc(n ? n : 1));
  if (!out) return nullptr;
  std::vector<int> thisRow((size_t)w), nextRow((size_t)w);
  auto grey = [&](size_t i) {
    if (intype == PIC24) return MONO(inpic[3 * i], inpic[3 * i + 1], inpic[3 * i + 2]);
    return MONO(rmap[inpic[i]], gmap[inpic[i]], bmap[inpic[i]]);
  };
  for (int x = 0; x < w; x++) nextRow[(size_t)x] = grey((size_t)x);
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    thisRow.swap(nextRow);
    bool last = y == h - 1;
    if (!last)
      for (int x = 0; x < w; x++) nextRow[(size_t)x] = grey((size_t)(y + 1) * (size_t)w + (size_t)x);
    unsigned char *op = out + (size_t)y * (size_t)w;
    for (int x = w - 1; x >= 0; x--) {
      int v = thisRow[(size_t)x], err;
      if (v > 127) {
        op[x] = (unsigned char)whiteVal;
        err = v - 255;
      } else {
        op[x] = (unsigned char)blackVal;
        err = v;
      }
      if (x > 0) thisRow[(size_t)x - 1] += err * 7 / 16;
      if (!last) {
        nextRow[(size_t)x] += err * 5 / 16;
        if (x > 0) nextRow[(size_t)x - 1] += err / 16;
        if (x < w - 1) nextRow[(size_t)x + 1] += err * 3 / 16;
      }
    }
  }
  return out;
}

// DEFAULT until the event dispatcher lands: every event is offered to the
// pop-up dialogs; the info window is redrawn on exposure; nothing else is
// dispatched and no request code is raised.
#include <string>

#include "../ui/popup.h"

int HandleEvent(XEvent *event, int *done)
{
  *done = 0;
  if (PUCheckEvent(event)) return 0;
  if (event->type == Expose && event->xexpose.window == infoW && infoW && event->xexpose.count == 0)
    for (int line = 0; line < NISTR; line++) SetISTR(line, "%s", std::string(GetISTR(line)).c_str());
  return 0;
}

// DEFAULT until the colour editor lands: its cell map is the picture's map,
// the pipeline is the identity, its window never shares the private map and
// there is no colour-map display to redraw.
unsigned char rcmap[256], gcmap[256], bcmap[256];
int cmapInGam;
void RedrawCMap() {}
void ApplyECctrls() {}
void Gammify1(int cell)
{
  rMap[cell] = rcmap[cell];
  gMap[cell] = gcmap[cell];
  bMap[cell] = bcmap[cell];
}

// DEFAULT until the display unit lands: nothing is drawn.
void DrawEpic() {}

// DEFAULT until event dispatch lands: no display menu; a display-mode
// change only records the mode.
void SelectDispMB(int item)
{
  if (item >= EM_RAW && item <= EM_SMOOTH) epicMode = item;
}
void SetDispMenuCmap(int, int) {}

// DEFAULT until the visual browser lands: it may use the cube, but no
// browser window is up and there are no icons to regenerate.
int BrowseMayUseCube() { return 1; }
int BrowseWindowsUp() { return 0; }
void RegenBrowseIcons() {}

// DEFAULT until the display-image unit lands: rotation by 90 degrees, in
// place. Clockwise, output row k is source column k read from the bottom up.
void RotatePic(unsigned char *pic, int type, int *w, int *h, int dir)
{
  int bpp = type == PIC24 ? 3 : 1, sw = *w, sh = *h;
  std::vector<unsigned char> out((size_t)sw * sh * bpp);
  for (int k = 0; k < sw; k++)
    for (int j = 0; j < sh; j++) {
      int sx = dir == 0 ? k : sw - 1 - k, sy = dir == 0 ? sh - 1 - j : j;
      for (int c = 0; c < bpp; c++)
        out[((size_t)k * sh + j) * bpp + c] = pic[((size_t)sy * sw + sx) * bpp + c];
    }
  std::copy(out.begin(), out.end(), pic);
  *w = sh;
  *h = sw;
}
