// MARKED DEFAULTS for units that are not in the tree yet. Each stands in for
// an entry point that core/later.h declares, doing the
// least that keeps the viewer working; the issue that builds the real unit
// deletes its default here, so a default never hides a real unit.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../core/host.h"
#include "../core/later.h"
#include "../ui/dir.h"
#include "../ui/event.h"
#include "../ui/misc.h"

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

// The curves: no 24-bit correction.
unsigned char *GammifyPic24(unsigned char *, int, int) { return nullptr; }

// No window, no buttons, no cell to pick.
void ChangeEC(int) {}
int GamCheckEvent(XEvent *) { return 0; }
void GamBox(int) {}
BUTT gbut[G_NBUTTS];
