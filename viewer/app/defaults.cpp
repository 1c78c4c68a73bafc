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
#include "../formats/jpeg.h"
#include "../formats/ps.h"
#include "../ui/dir.h"
#include "../ui/event.h"
#include "../ui/misc.h"


// DEFAULT until the JPEG and PostScript dialogs land: their "Ok" at once,
// with the writers' current settings (the picture centred on the page).
namespace {
std::string dialogName;
int dialogColors;
void saveNow(const char *format)
{
  std::string name = dialogName;
  FILE *fp = OpenOutFile(name.c_str());
  if (!fp) return;
  GenPic gp;
  if (!GenSavePic(gp, dialogColors)) FatalError("out of memory saving");
  if (std::string(format) == "ps") {
    psPicW = gp.sp.w, psPicH = gp.sp.h;
    PSResize();
    PSCenter();
  }
  gp.sp.name = name.c_str();
  int rv = WriteSaveFormat(fp, SaveFormatById(std::string(format) == "ps" ? F_PS : F_JPEG), gp.sp);
  if (CloseOutFile(fp, name.c_str(), rv != 0) == 0) {
    DirBox(DIR_CLOSE);
    if (name[0] != '!' && name[0] != '|') {
      QZCreatedFile(name.c_str());
      StickInCtrlList(name.c_str());
    }
  }
}
}  // namespace
void JPEGSaveParams(const char *fname, int colType) { dialogName = fname, dialogColors = colType; }
void JPEGDialog(int show)
{
  if (show) saveNow("jpeg");
}
void PSSaveParams(const char *fname, int colType) { dialogName = fname, dialogColors = colType; }
void PSDialog(int show)
{
  if (show) saveNow("ps");
}

// Neither window exists (their "Ok" is pressed at once, above).
int PSCheckEvent(XEvent *) { return 0; }
int JPEGCheckEvent(XEvent *) { return 0; }

// DEFAULT until the grab command lands: nothing is grabbed.
int GrabCmd() { return 0; }
