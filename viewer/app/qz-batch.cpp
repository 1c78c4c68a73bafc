// The batch commands of qz: one job without windows, then exit.
// "--grab-root OUT" writes the root window of $DISPLAY; "--update-icons"
// refreshes a directory's browser thumbnails (the work is ui/thumbs').
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

#include "../ui/grab.h"
#include "../ui/misc.h"
#include "../formats/thumbs.h"
#include "mainunit.h"
#include "qz.h"

namespace {

// --grab-root OUT: the whole root window of $DISPLAY, written by OUT's
// suffix (raw PPM when none claims it) through the safe output routine.
int grabRoot(const char *out)
{
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    const char *shown = XDisplayName(nullptr);
    std::fprintf(stderr, "%s: can't open display %s\n", cmd, shown && *shown ? shown : "(DISPLAY is not set)");
    return 1;
  }
  GrabResult g;
  bool ok = GrabWindow(d, DefaultRootWindow(d), g);
  XCloseDisplay(d);
  if (!ok) {
    std::fprintf(stderr, "%s: can't grab the root window: %s\n", cmd, g.why.c_str());
    return 1;
  }
  SavePic sp{g.rgb.data(), PIC24, g.w, g.h, nullptr, nullptr, nullptr, 0, F_FULLCOLOR, nullptr};
  if (WritePicFile(out, SaveFormatForFile(out), sp) != 0) {
    std::fprintf(stderr, "%s: %s\n", cmd, qz_printable(GetISTR(1)).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int GrabRootMain(int argc, char **argv)
{
  if (argc != 3) usage();
  return grabRoot(argv[2]);
}

// The options before or after the directory ("--" ends them).
int UpdateIconsMain(int argc, char **argv)
{
  bool recursive = false, followLinks = false, optionsDone = false;
  const char *dir = nullptr;
  for (int i = 2; i < argc; i++) {
    const char *a = argv[i];
    if (!optionsDone && !std::strcmp(a, "--")) optionsDone = true;
    else if (!optionsDone && !std::strcmp(a, "--recursive")) recursive = true;
    else if (!optionsDone && !std::strcmp(a, "--follow-links")) followLinks = true;
    else if ((optionsDone || a[0] != '-') && !dir) dir = a;
    else usage();
  }
  if (!dir || (followLinks && !recursive)) usage();
  return UpdateIconsBatch(dir, recursive, followLinks, stdout, stderr);
}
