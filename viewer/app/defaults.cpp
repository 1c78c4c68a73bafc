// MARKED DEFAULTS for units that are not in the tree yet. Each stands in for
// an entry point that core/host.h declares under "later units", doing the
// least that keeps the viewer working; the issue that builds the real unit
// deletes its default here, so a default never hides a real unit.
#include "../core/host.h"

// DEFAULT until the selection unit lands: there is never a selection.
int HaveSelection() { return 0; }
void GetSelRect(int *x, int *y, int *w, int *h) { *x = *y = *w = *h = 0; }

// DEFAULT until the visual browser lands: no browser window to rescan.
void BRDeletedFile(const char *) {}
void BRCreatedFile(const char *) {}

// DEFAULT until the file dialog lands: no dialog to rescan.
void DIRDeletedFile(const char *) {}
void DIRCreatedFile(const char *) {}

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
