// stand-ins for branches merged at the same time; deleted at merge.
// The window commands are built beside the dispatcher; until they are
// merged these do the least that links.
#include "../core/host.h"
#include "../ui/event.h"

int qzErrorHandler(Display *, XErrorEvent *) { return 0; }
void GetWindowPos(XWindowAttributes *) {}
void SetWindowPos(XWindowAttributes *) {}
void Select24to8MB(int) {}
void SelectRootMB(int) {}
void SelectWindowMB(int) {}
void SelectSizeMB(int) {}
void DoPrint() {}
void DoAnnotate() {}
void TrackPicValues(int, int) {}
void PaintPen(int, int) {}
void PaintBlur(int, int) {}
