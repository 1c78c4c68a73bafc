// stand-ins for branches merged at the same time; deleted at merge.
// The window commands, the file dialog and the zoom are built beside the
// dispatcher; until they are merged these do the least that links.
#include "../core/host.h"
#include "../ui/dir.h"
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

void DirBox(int) {}
void RedrawDirW(int, int, int, int) {}
int ClickDirW(int, int) { return -1; }
int DirKey(int) { return -1; }
char *GetDirFullName()
{
  static char none[1];
  return none;
}
int DoSave() { return -1; }
void InitPoll() {}
int CheckPoll(int) { return 0; }

void DoZoom(int, int, unsigned int, unsigned int) {}
