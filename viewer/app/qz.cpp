// qz: loads the pictures named on its command line into the viewer's picture
// model. With a display it opens the picture and info windows and reports
// each file; "qz --convert IN OUT" needs no display and writes IN in the
// format OUT's suffix names (a raw PPM when none does), for scripts and tests.
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../ui/misc.h"
#include "mainunit.h"

namespace {

void usage()
{
  std::fprintf(stderr,
               "usage: %s [-display disp] [-geometry geom] [-quit] [-debug] file ...\n"
               "       %s --convert [--format name] [--colors full|grey|bw|reduced] in out\n",
               cmd, cmd);
  std::exit(1);
}

// Prints info line 1 (without a trailing line feed of its own) when it says
// something; loaders that report on standard error leave it empty.
void printInfoLine()
{
  std::string line = GetISTR(1);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty()) std::fprintf(stderr, "%s: %s\n", cmd, line.c_str());
}

int convert(const char *in, const char *out, const SaveFormat *fmt, int colorstyle)
{
  PICDESC pd;
  SetISTR(1, "%s", "");
  if (!LoadAnyFile(in, &pd)) {
    printInfoLine();
    return 1;
  }
  printInfoLine();  // a warning
  SetISTR(1, "%s", "");
  SaveBuffer buf;
  SavePic sp;
  if (!ConvertSaveColors(SavePicOf(&pd), colorstyle, buf, sp)) {
    FreePicDesc(&pd);
    std::fprintf(stderr, "%s: out of memory converting the colours\n", cmd);
    return 1;
  }
  int rv = WritePicFile(out, fmt, sp);
  FreePicDesc(&pd);
  if (rv != 0) {
    std::fprintf(stderr, "%s: %s\n", cmd, GetISTR(1));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv)
{
  cmd = BaseName(argv[0]);
  if (const char *t = std::getenv("TMPDIR")) tmpdir = t;
  if (argc >= 2 && std::strcmp(argv[1], "--convert") == 0) {
    int a = 2;
    const SaveFormat *fmt = nullptr;
    int colorstyle = F_FULLCOLOR;
    for (; a + 1 < argc; a += 2) {
      if (std::strcmp(argv[a], "--format") == 0) {
        fmt = FindSaveFormat(argv[a + 1]);
        if (!fmt) {
          std::fprintf(stderr, "%s: unknown format '%s'\n", cmd, argv[a + 1]);
          return 1;
        }
      } else if (std::strcmp(argv[a], "--colors") == 0) {
        static const char *const styles[] = {"full", "grey", "bw", "reduced"};
        colorstyle = -1;
        for (int i = 0; i < 4; i++)
          if (std::strcmp(argv[a + 1], styles[i]) == 0) colorstyle = i;
        if (colorstyle < 0) {
          std::fprintf(stderr, "%s: unknown colour style '%s' (full, grey, bw or reduced)\n", cmd, argv[a + 1]);
          return 1;
        }
      } else {
        break;
      }
    }
    if (argc != a + 2) usage();
    return convert(argv[a], argv[a + 1], fmt ? fmt : SaveFormatForFile(argv[a + 1]), colorstyle);
  }

  const char *dispname = nullptr, *geom = nullptr;
  bool quitAfter = false;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; first++) {
    const char *a = argv[first];
    if (!std::strcmp(a, "-display") && first + 1 < argc) dispname = argv[++first];
    else if (!std::strcmp(a, "-geometry") && first + 1 < argc) geom = argv[++first];
    else if (!std::strcmp(a, "-quit")) quitAfter = true;
    else if (!std::strcmp(a, "-debug")) DEBUG++;
    else if (!std::strcmp(a, "--")) { first++; break; }
    else usage();
  }
  namelist = argv + first;
  numnames = argc - first;
  qz_getwd(initdir);

  if (!InitDisplay(dispname)) {
    std::fprintf(stderr, "%s: can't open display %s\n", cmd, XDisplayName(dispname));
    return 1;
  }
  // Below the picture window, which opens at the top left.
  infoW = CreateWindow("qz info", "QZinfo", "+1-1", 500, 10 * (mfinfo ? mfinfo->ascent + mfinfo->descent + 2 : 15) + 4,
                       infofg, infobg, 0);
  XSelectInput(theDisp, infoW, ExposureMask | KeyPressMask);
  XMapWindow(theDisp, infoW);

  int loaded = 0;
  for (int i = 0; i < numnames; i++) {
    PICDESC pd;
    SetISTR(1, "%s", "");
    SetISTR(0, "Loading '%s'...", BaseName(namelist[i]));
    WaitCursor();
    if (!LoadAnyFile(namelist[i], &pd)) {
      std::printf("%s: %s\n", namelist[i], GetISTR(1));
      continue;
    }
    std::printf("%s: %s  %s\n", namelist[i], pd.shortInfo, pd.fullInfo);
    if (GetISTR(1)[0]) std::printf("%s: %s\n", namelist[i], GetISTR(1));
    SetISTR(0, "%s", pd.shortInfo);
    SetISTR(2, "%s", pd.fullInfo);
    SetISTR(4, "%d x %d", pd.w, pd.h);

    // The newest picture becomes the current one.
    KillOldPics();
    pic = cpic = pd.pic;
    pWIDE = cWIDE = pd.w;
    pHIGH = cHIGH = pd.h;
    picType = pd.type;
    picComments = pd.comment;
    for (int k = 0; k < 256; k++) {
      rorg[k] = rMap[k] = pd.r[k];
      gorg[k] = gMap[k] = pd.g[k];
      borg[k] = bMap[k] = pd.b[k];
    }
    loaded++;
  }
  SetCursors(-1);
  std::fflush(stdout);

  if (loaded) {
    int w = pWIDE < maxWIDE ? pWIDE : maxWIDE, h = pHIGH < maxHIGH ? pHIGH : maxHIGH;
    mainW = CreateWindow("qz", "QZ", geom, w, h, infofg, infobg, 1);
    XSelectInput(theDisp, mainW, ExposureMask | KeyPressMask);
    XMapWindow(theDisp, mainW);
  }
  SetCropString();
  SetSelectionString();
  if (quitAfter) Quit(loaded ? 0 : 1);

  Atom wmDelete = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
  for (;;) {
    XEvent ev;
    XNextEvent(theDisp, &ev);
    if (ev.type == Expose && ev.xexpose.window == infoW && ev.xexpose.count == 0) {
      for (int line = 0; line < NISTR; line++) SetISTR(line, "%s", std::string(GetISTR(line)).c_str());
    } else if (ev.type == KeyPress) {
      KeySym ks = XLookupKeysym(&ev.xkey, 0);
      if (ks == XK_q || ks == XK_Escape) Quit(0);
    } else if (ev.type == ClientMessage && (Atom)ev.xclient.data.l[0] == wmDelete) {
      Quit(0);
    }
  }
}
