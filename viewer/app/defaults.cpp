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
