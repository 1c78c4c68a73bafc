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
