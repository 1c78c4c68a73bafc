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


// DEFAULT until the visual browser lands: it may use the cube, but no
// browser window is up and there are no icons to regenerate.
int BrowseMayUseCube() { return 1; }
int BrowseWindowsUp() { return 0; }
void RegenBrowseIcons() {}

// DEFAULT until the colour editor's curves land: no 24-bit correction.
unsigned char *GammifyPic24(unsigned char *, int, int) { return nullptr; }


// DEFAULT until the file dialog lands: no save choices follow the picture.
void SetDirSaveMode(int, int) {}

// DEFAULT until the selection unit lands: the read-out's text goes to the
// trace instead of PRIMARY and cut buffer 0.
void NewCutBuffer(const char *text)
{
  if (DEBUG) std::fputs(text, stderr);
}

// DEFAULT until the colour editor lands: no editor window, no cell to pick.
void ChangeEC(int) {}
void GamBox(int) {}

// DEFAULT until the visual browser lands: there is no browser to open.
void OpenBrowse() {}
