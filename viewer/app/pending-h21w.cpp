// stand-ins for branches merged at the same time; deleted at merge
// (the file dialog's entry points the print command hands over to).
#include "../ui/dir.h"

void DirBox(int) {}
void SetDirFName(const char *) {}
int DoSave() { return -1; }
