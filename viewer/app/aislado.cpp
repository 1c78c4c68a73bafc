// The lower floors alone (qz-lower-aislado): a program of every object of
// qz-lower, the main unit's shared variables (app/shared.cpp) and, below,
// stand-ins for the rest of the main unit's contract (core/host.h), so it
// links only while no lower unit calls a window unit
// other than through misc's hooks. It is never run: the stand-ins do
// nothing useful.
#include "../core/host.h"
#include "../core/color.h"

// core/host.h: the main unit's services.
void SetISTR(int, const char *, ...) {}
const char *GetISTR(int) { return ""; }
int ReadFileType(const char *) { return RFT_UNKNOWN; }
int ReadPicFile(const char *, int, PICDESC *, int) { return 0; }
int UncompressFile(const char *, char *, size_t) { return 0; }
void KillPageFiles(const char *, int) {}
unsigned char directConv[256];
int noFreeCols;
void NewPicGetColors() {}
void HandleDispMode() {}

// core/color.h: the browser windows' answers.
int BrowseMayUseCube() { return 0; }
int BrowseWindowsUp() { return 0; }
void RegenBrowseIcons() {}

int main() { return 0; }
