// MARKED DEFAULTS for units that are not in the tree yet. Each stands in for
// an entry point that core/host.h declares under "later units", doing the
// least that keeps the viewer working; the issue that builds the real unit
// deletes its default here, so a default never hides a real unit.
#include <cstdio>
#include <cstdlib>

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

// DEFAULT until the pop-up dialogs land: a notice goes to standard error and
// info line 1 and is answered with its first button; a prompt is cancelled.
int ErrPopUp(const char *text, const char *)
{
  std::fprintf(stderr, "%s: %s\n", cmd, text);
  SetISTR(1, "%s", text);
  return 0;
}
int GetStrPopUp(const char *, const char **, int n, char *, int, const char *, int)
{
  return n - 1;
}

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
