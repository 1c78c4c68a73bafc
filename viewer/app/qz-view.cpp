// qz [options] file ...: the viewer with its windows. Reads the options,
// opens the display and the info window, loads the files named (with -quit
// each is loaded and reported, then qz ends; otherwise the first that loads
// is shown), makes the control window, and then serves the event loop's
// request codes: the file list, Next/Prev, the slide show, the dialogs'
// loads, deleting, page keys, grabs and the pad. A file's report goes to
// stdout as "NAME: ..." lines; -drawn adds a "drawn WxH" line per picture.
#include <X11/Xutil.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>

#include "../core/color.h"
#include "../core/conv824.h"
#include "../core/root.h"
#include "../formats/alpha.h"
#include "../formats/gs.h"
#include "../formats/pages.h"
#include "../ui/gam-window.h"
#include "../ops/gam.h"
#include "../ui/browse.h"
#include "../ui/ctrl.h"
#include "../ui/dir.h"
#include "../ui/event.h"
#include "../ui/grab.h"
#include "../ui/jpeg-dialog.h"
#include "../ui/misc.h"
#include "../ui/ps-dialog.h"
#include "mainunit.h"
#include "qz.h"

namespace {

// What the command line asked of the viewer beyond the shared settings it
// writes directly (colour modes, limits, -wait...).
struct ViewOptions {
  const char *dispname = nullptr, *geom = nullptr, *browseDir = nullptr;
  bool quitAfter = false, reportDrawn = false, alphaBgGiven = false, budgetGiven = false;
  int wantType = -1, sizeW = 0, sizeH = 0, sizePct = 0;
};

// The session: written by ViewerMain's steps and the request codes only.
ViewOptions opt;
int cur = -1;  // the entry of the file list shown; -1: none yet
// Grabbed pictures, by their names in the file list ("grab", "grab-2",
// ...): they have no file, so showing one again copies it from here.
std::map<std::string, GrabResult> grabs;
// -drawn: a "drawn" line is owed for the picture being shown.
bool drawnPending;

// -size: "WxH" or "N%".
bool parseDisplaySize(const char *t, int *w, int *h, int *pct)
{
  char tail;
  if (std::sscanf(t, "%dx%d%c", w, h, &tail) == 2 && *w > 0 && *h > 0) return true;
  if (std::sscanf(t, "%d%%%c", pct, &tail) == 1 && *pct > 0 && *pct <= 10000) return true;
  return false;
}

// X's geometry form exactly: [=][WxH][{+-}X{+-}Y], nothing else.
bool validGeometry(const char *g)
{
  const char *p = g + (*g == '=');
  auto number = [&p]() {
    const char *s = p;
    while (*p >= '0' && *p <= '9') p++;
    return p > s;
  };
  if (*p != '+' && *p != '-') {
    bool w = number();
    if (*p == 'x' || *p == 'X') {
      p++;
      if (!number()) return false;
    } else if (w) {
      return false;
    }
  }
  if (*p == '+' || *p == '-') {
    p++;
    if (!number() || (*p != '+' && *p != '-')) return false;
    p++;
    if (!number()) return false;
  }
  return *p == '\0' && p > g + (*g == '=');
}

// The divisor of side nearest to want; of two equally near, the larger, so
// the picture loses less detail.
int nearestDivisor(int side, int want)
{
  int best = 1;
  for (int d = 1; d <= side; d++)
    if (side % d == 0 && std::abs(d - want) <= std::abs(best - want)) best = d;
  return best;
}

// The display size of a newly loaded picture: the size asked for, or the
// picture scaled by the percentage, or its own size; kept within the screen.
void pickDisplaySize(int w, int h, int pct)
{
  if (pct) {
    w = (int)std::max(1LL, (long long)pWIDE * pct / 100);
    h = (int)std::max(1LL, (long long)pHIGH * pct / 100);
  } else if (!w) {
    w = pWIDE, h = pHIGH;
  }
  FitDisplaySize(w, h, &eWIDE, &eHIGH);
  // Integer root modes: each side a divisor of the screen's, so whole
  // copies fill it.
  if (useroot && (rootMode == RM_INTEGER || rootMode == RM_IMIRROR))
    eWIDE = nearestDivisor(dispWIDE, eWIDE), eHIGH = nearestDivisor(dispHIGH, eHIGH);
}

// Reads the options into opt and the shared settings; returns the index of
// the first file name. A bad option ends qz with one line naming it.
int parseViewOptions(int argc, char **argv)
{
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; first++) {
    const char *a = argv[first];
    // The option's value; "no value after" when the line ends.
    auto value = [&]() {
      if (first + 1 >= argc) badOption("no value after", a);
      return argv[++first];
    };
    auto intIn = [&](int lo, int hi, int *to, const char *what) {
      const char *v = value();
      if (!readInts(v, to, 1) || *to < lo || *to > hi) badOption(what, v);
    };
    if (!std::strcmp(a, "-display")) opt.dispname = value();
    else if (!std::strcmp(a, "-geometry")) {
      opt.geom = value();
      // Xlib reads what it can and ignores the rest: a typo is told here.
      if (!validGeometry(opt.geom)) badOption("bad -geometry (WxH+X+Y)", opt.geom);
    }
    else if (!std::strcmp(a, "-quit")) opt.quitAfter = true;
    else if (!std::strcmp(a, "-debug")) DEBUG++;
    else if (!std::strcmp(a, "-browse")) opt.browseDir = value();
    else if (!std::strcmp(a, "-ncols")) intIn(0, 256, &ncols, "bad -ncols (0-256)");
    else if (!std::strcmp(a, "-perfect")) colorMapMode = CM_PERFECT;
    else if (!std::strcmp(a, "-owncmap")) colorMapMode = CM_OWNCMAP;
    else if (!std::strcmp(a, "-stdcmap")) colorMapMode = CM_STDCMAP;
    else if (!std::strcmp(a, "-rw")) allocMode = 1;
    else if (!std::strcmp(a, "-mono")) mono = 1;
    else if (!std::strcmp(a, "-raw")) epicMode = EM_RAW;
    else if (!std::strcmp(a, "-dith")) epicMode = EM_DITH;
    else if (!std::strcmp(a, "-smooth")) epicMode = EM_SMOOTH;
    else if (!std::strcmp(a, "-8")) opt.wantType = PIC8;
    else if (!std::strcmp(a, "-24")) opt.wantType = PIC24;
    else if (!std::strcmp(a, "-drawn")) opt.reportDrawn = true;
    else if (!std::strcmp(a, "-clipfile")) forceClipFile = 1;
    else if (!std::strcmp(a, "-nolimits")) nolimits = 1;
    else if (!std::strcmp(a, "-wait")) intIn(0, 86400, &waitsec, "bad -wait (0-86400 seconds)");
    else if (!std::strcmp(a, "-wloop")) waitloop = 1;
    else if (!std::strcmp(a, "-viewonly")) viewonly = 1;
    else if (!std::strcmp(a, "-autoquit")) autoquit = 1;
    else if (!std::strcmp(a, "-autoclose")) autoclose = 1;
    else if (!std::strcmp(a, "-poll")) polling = 1;
    else if (!std::strcmp(a, "-dpi")) intIn(10, 1200, &gsResolution, "bad -dpi (10-1200)");
    else if (!std::strcmp(a, "-membudget")) {
      const char *v = value();
      if (!readMemoryBudget(v)) badOption("bad -membudget (16-1048576 MB)", v);
      opt.budgetGiven = true;
    }
    else if (!std::strcmp(a, "-alphabg")) {
      const char *v = value();
      if (!ParseAlphaBackground(v, alphaBackground)) badOption("bad -alphabg (r,g,b or #rrggbb)", v);
      opt.alphaBgGiven = true;
    }
    else if (!std::strcmp(a, "-root")) {
      char what[40];
      std::snprintf(what, sizeof what, "bad -root (0-%d)", RM_MAX);
      intIn(0, RM_MAX, &rootMode, what);
      useroot = 1;
    }
    else if (!std::strcmp(a, "-size")) {
      const char *v = value();
      if (!parseDisplaySize(v, &opt.sizeW, &opt.sizeH, &opt.sizePct)) badOption("bad -size (WxH or N%)", v);
    }
    else if (!std::strcmp(a, "--")) { first++; break; }
    else badOption("unknown option", a);
  }
  return first;
}

// Opens the display, reads the server's resources the options left open
// and maps the info window; false (with the reason on stderr) when there
// is no display.
bool openDisplay()
{
  if (!InitDisplay(opt.dispname)) {
    // XDisplayName gives "" when DISPLAY is not set: say so instead.
    const char *shown = XDisplayName(opt.dispname);
    if (shown && *shown) std::fprintf(stderr, "%s: can't open display %s\n", cmd, shown);
    else std::fprintf(stderr, "%s: can't open display: DISPLAY is not set\n", cmd);
    return false;
  }
  XSetErrorHandler(qzErrorHandler);
  // The clipboard in the file only: a property left by anyone goes.
  if (forceClipFile) ForceClipFile();
  // The option wins over the resource.
  const char *bgRes = opt.alphaBgGiven ? nullptr : XGetDefault(theDisp, "qz", "alphaBackground");
  // The colour editor's start state and presets from the server's
  // resources, before the first picture's colours are worked out.
  GamReadResources(theDisp);
  if (bgRes && !ParseAlphaBackground(bgRes, alphaBackground))
    std::fprintf(stderr, "%s: bad qz.alphaBackground '%s' (r,g,b or #rrggbb)\n", cmd, bgRes);
  const char *budgetRes = opt.budgetGiven ? nullptr : XGetDefault(theDisp, "qz", "memoryBudget");
  if (budgetRes && !readMemoryBudget(budgetRes))
    std::fprintf(stderr, "%s: bad qz.memoryBudget '%s' (16-1048576 MB)\n", cmd, budgetRes);
  if (useroot) {
    // An earlier run's colours go before ours are asked for.
    KillOldRootInfo();
    rootbg = BlackPixel(theDisp, theScreen), rootfg = WhitePixel(theDisp, theScreen);
  }
  // Lifted limits: any size a pixmap side can take.
  if (nolimits) maxWIDE = maxHIGH = 32767;
  // Below the picture window, which opens at the top left.
  infoW = CreateWindow("qz info", "QZinfo", "+1-1", 500, 10 * (mfinfo ? mfinfo->ascent + mfinfo->descent + 2 : 15) + 4,
                       infofg, infobg, 0);
  XSelectInput(theDisp, infoW, ExposureMask | KeyPressMask);
  XMapWindow(theDisp, infoW);

  StoreDeleteWindowProp(infoW);
  return true;
}

// A grabbed picture of the list into pd; false when name is none.
bool loadGrabbed(const char *name, PICDESC *pd)
{
  auto it = grabs.find(name);
  if (it == grabs.end()) return false;
  const GrabResult &g = it->second;
  InitPicDesc(pd);
  pd->pic = static_cast<unsigned char *>(std::malloc(g.rgb.size()));
  if (!pd->pic) FatalError("out of memory for the grabbed picture");
  std::memcpy(pd->pic, g.rgb.data(), g.rgb.size());
  pd->type = PIC24, pd->w = pd->normW = g.w, pd->h = pd->normH = g.h;
  pd->colType = F_FULLCOLOR;
  std::snprintf(pd->shortInfo, sizeof pd->shortInfo, "%dx%d grabbed picture.", g.w, g.h);
  std::snprintf(pd->fullInfo, sizeof pd->fullInfo, "Grabbed from the screen (24-bit).");
  return true;
}

// The kind of the document shown ("TIFF."), for its pages' info lines.
std::string docKind;
void pageInfo(int w, int h);

// Loads a file (or grab) of the list, reports it on stdout and makes it the
// current picture at its display size; false (reported) when it fails.
bool load(const char *name)
{
  PICDESC pd;
  SetISTR(1, "%s", "");
  // A failed load leaves line 0 to the picture still shown.
  std::string shown = GetISTR(0);
  SetISTR(0, "Loading '%s'...", BaseName(name));
  WaitCursor();
  // The browser and the file dialog change the working directory: a
  // relative name in the list is relative to where qz started.
  std::string path = name[0] == '/' ? std::string(name) : std::string(initdir) + "/" + name;
  if (!loadGrabbed(name, &pd) && !LoadAnyFile(path.c_str(), &pd, true)) {
    SetISTR(0, "%s", shown.c_str());
    std::printf("%s: %s\n", qz_printable(name).c_str(), qz_printable(GetISTR(1)).c_str());
    std::fflush(stdout);
    return false;
  }
  // The pages of a document stay on disk for the page keys; the last
  // document's go.
  if (numPages) KillPageFiles(pageBaseName, numPages);
  numPages = curPage = 0;
  if (pd.pageCount > 1 && std::strlen(pd.pageBase) < PATH_MAX) {
    numPages = pd.pageCount;
    std::snprintf(pageBaseName, PATH_MAX, "%s", pd.pageBase);
  } else if (pd.pageCount) {
    KillPageFiles(pd.pageBase, pd.pageCount);
  }
  // Names and what files say are escaped: a terminal shows them, it
  // never obeys them.
  std::string said = qz_printable(name);
  std::printf("%s: %s  %s\n", said.c_str(), qz_printable(pd.shortInfo).c_str(), qz_printable(pd.fullInfo).c_str());
  if (GetISTR(1)[0]) std::printf("%s: %s\n", said.c_str(), qz_printable(GetISTR(1)).c_str());
  SetISTR(0, "%s", pd.shortInfo);
  SetISTR(2, "%s", pd.fullInfo);
  SetISTR(4, "%d x %d", pd.w, pd.h);
  // A document's kind ("TIFF.") for its pages' info lines.
  const char *blank = std::strchr(pd.shortInfo, ' ');
  docKind = blank ? blank + 1 : pd.shortInfo;
  if (numPages > 1) pageInfo(pd.w, pd.h);
  if (name[0] == '/') std::snprintf(fullfname, PATH_MAX, "%s", name);
  else std::snprintf(fullfname, PATH_MAX, "%s/%s", initdir, name);
  if (polling) InitPoll();
  // The save dialog offers the file's own format and colours.
  if (pd.saveFormat >= 0) SetDirSaveMode(1, pd.saveFormat);
  if (pd.colType >= 0) SetDirSaveMode(0, pd.colType);

  // The newest picture becomes the current one, at its display size.
  if (pic) FreeColors();
  InstallLoadedPic(&pd);
  if (opt.wantType >= 0 && opt.wantType != picType) {
    unsigned char *np = opt.wantType == PIC24 ? Conv8to24(pic, pWIDE, pHIGH, rorg, gorg, borg)
                                              : Conv24to8(pic, pWIDE, pHIGH, ncols, rorg, gorg, borg);
    if (!np) FatalError("out of memory converting the picture");
    std::free(pic);
    pic = cpic = np;
    picType = opt.wantType;
  }
  pickDisplaySize(opt.sizeW, opt.sizeH, opt.sizePct);
  InstallNewPic();
  Mark824Menus(picType);
  SetEpicMode();
  SetUnCropButton();
  if (opt.quitAfter)
    for (int line : {8, 9})
      if (GetISTR(line)[0]) std::printf("%s: %s\n", said.c_str(), qz_printable(GetISTR(line)).c_str());
  std::fflush(stdout);
  return true;
}

// The control window lists the files. It is mapped before the picture
// window, in the bottom right corner, so the picture is never under it.
void openControls()
{
  CreateCtrl("-0-0");
  // The colour editor exists from the start (hidden) so that its keys
  // work before it was ever shown.
  CreateGam(nullptr);
  CreateJPEGW();
  CreatePSD();
  // The menus as the picture shown wants them.
  Mark824Menus(picType);
  SetEpicMode();
  SetUnCropButton();
  // No selection yet: Copy, Cut, Clear and Crop wait for one.
  EnableSelection(0);
  CtrlBox(1);
  if (cur >= 0) {
    nList.selected = cur;
    ScrollToCurrent(&nList);
  }
}

// The picture window, made with the first picture shown (from the command
// line, or later from the browser, the file dialog, Next or a grab).
void openPictureWindow()
{
  if (mainW || useroot) return;
  mainW = CreateWindow("qz", "QZ", opt.geom, eWIDE, eHIGH, infofg, infobg, 1);
  if (LocalCmap) XSetWindowColormap(theDisp, mainW, LocalCmap);
  // Motion with a button down and releases too: the selection's drags
  // read their positions from the queue.
  XSelectInput(theDisp, mainW, ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                   ButtonMotionMask | StructureNotifyMask | EnterWindowMask | LeaveWindowMask);
  StoreDeleteWindowProp(mainW);
  XMapWindow(theDisp, mainW);
}

// -drawn: one line once each picture is on the screen ...
void reportPictureDrawn()
{
  if (!drawnPending) return;
  // The server has the whole picture once a round trip returns.
  XSync(theDisp, False);
  std::printf("drawn %dx%d\n", eWIDE, eHIGH);
  std::fflush(stdout);
  drawnPending = false;
}

// ... and one after each zoom, with the crop it left.
void reportZoomDone()
{
  XSync(theDisp, False);
  std::printf("drawn %dx%d crop %d,%d %dx%d\n", eWIDE, eHIGH, cXOFF, cYOFF, cWIDE, cHIGH);
  std::fflush(stdout);
}

// Shows entry i (when it loads) as the current one.
bool show(int i)
{
  if (i < 0 || i >= numnames) return false;
  nList.selected = i;
  ScrollToCurrent(&nList);
  LSRedraw(&nList);
  // The selection belongs to the picture shown.
  if (HaveSelection()) EnableSelection(0);
  if (!load(namelist[i])) return false;
  cur = i;
  curPage = 0;
  drawnPending = opt.reportDrawn;
  SetCursors(-1);
  SetCropString();
  SetSelectionString();
  if (useroot) {
    if (drawnPending) pictureDrawn();
  } else if (!mainW) {
    // The first picture shown: its window comes with it.
    openPictureWindow();
  } else {
    XWindowAttributes a;
    if (XGetWindowAttributes(theDisp, mainW, &a) && (a.width != eWIDE || a.height != eHIGH))
      XResizeWindow(theDisp, mainW, (unsigned)eWIDE, (unsigned)eHIGH);
    else
      GenExpose(mainW, 0, 0, (unsigned)eWIDE, (unsigned)eHIGH);
  }
  return true;
}

// Steps through the list from entry i in direction dir to the first file
// that loads; false when none does.
bool step(int i, int dir, bool wrap)
{
  for (int n = 0; n < numnames; n++, i += dir) {
    if (wrap) i = (i % numnames + numnames) % numnames;
    if (i < 0 || i >= numnames) return false;
    if (show(i)) return true;
  }
  return false;
}

// Delete: the selected entry's file goes, and its entry with it.
void deleteSelected()
{
  int victim = nList.selected;
  if (victim < 0 || victim >= numnames) return;
  std::string path = namelist[victim];
  // A grabbed picture has no file: only its entry goes.
  bool grabbed = grabs.erase(path) > 0;
  if (path[0] != '/') path = std::string(initdir) + "/" + path;
  if (!grabbed && unlink(path.c_str()) != 0) {
    SetISTR(1, "Can't delete '%s':  %s", BaseName(path.c_str()), std::strerror(errno));
    return;
  }
  if (!grabbed) QZDeletedFile(path.c_str());
  RemoveFromCtrlList(victim);
  if (numnames == 0) Quit(0);
  if (victim == cur || cur >= numnames) step(std::min(victim, numnames - 1), 1, true);
  else if (victim < cur) cur--;
}

// The page keys: the previous or next page of the document shown.
// Info lines 0 and 4 for the page shown: its own size, the document's
// kind and which page it is.
void pageInfo(int w, int h)
{
  SetISTR(0, "%dx%d %s  Page %d of %d.", w, h, docKind.c_str(), curPage + 1, numPages);
  SetISTR(4, "%d x %d", w, h);
}

void turnPage(int code)
{
  if (numPages < 2) return;
  int page = code == RC_PREVPAGE ? curPage - 1 : curPage + 1;
  page = (page % numPages + numPages) % numPages;
  std::string name = std::string(pageBaseName) + std::to_string(page + 1), why;
  PICDESC pd;
  // Made now the first time it is shown.
  if (!MakePageFile(pageBaseName, page + 1, &why)) {
    SetISTR(1, "%s:  %s", BaseName(fullfname), why.c_str());
    return;
  }
  if (!LoadAnyFile(name.c_str(), &pd)) return;
  curPage = page;
  int w = pd.w, h = pd.h;
  InstallLoadedPic(&pd);
  pageInfo(w, h);
  pickDisplaySize(opt.sizeW, opt.sizeH, opt.sizePct);
  InstallNewPic();
  if (mainW && !useroot) XResizeWindow(theDisp, mainW, (unsigned)eWIDE, (unsigned)eHIGH);
}

// The Grab command's picture: a new entry of the list, shown.
void takeGrab()
{
  GrabResult g = TakeGrabbedPic();
  if (g.rgb.empty()) return;
  // A name no entry of the list has (a file may be called "grab").
  auto taken = [&](const std::string &n) {
    if (grabs.count(n)) return true;
    for (int i = 0; i < numnames; i++)
      if (n == namelist[i]) return true;
    return false;
  };
  std::string name = "grab";
  for (int n = 2; taken(name); n++) name = "grab-" + std::to_string(n);
  grabs[name] = std::move(g);
  StickInCtrlList(name.c_str());
  show(numnames - 1);
}

// The pad dialog's result becomes the current picture.
void takePad()
{
  PICDESC pd;
  char name[PATH_MAX];
  LoadPad(&pd, name, sizeof name);
  if (pic) FreeColors();
  InstallLoadedPic(&pd);
  FitDisplaySize(pWIDE, pHIGH, &eWIDE, &eHIGH);
  InstallNewPic();
  if (mainW && !useroot) XResizeWindow(theDisp, mainW, (unsigned)eWIDE, (unsigned)eHIGH);
}

// Serves the event loop's request codes; never returns (Quit ends qz).
[[noreturn]] void serve()
{
  for (;;) {
    int code = EventLoop();
    if (DEBUG) std::fprintf(stderr, "%s: request code %d\n", cmd, code);
    switch (code) {
      case RC_QUIT:
        Quit(0);
      case RC_NEXT: step(cur + 1, 1, true); break;
      case RC_PREV: step(cur - 1, -1, true); break;
      case RC_WAIT:
        // The slide show ends after the last picture.
        if (cur + 1 >= numnames || !step(cur + 1, 1, false)) {
          Quit(0);
        }
        break;
      case RC_WAITLOOP: step(cur + 1, 1, true); break;
      case RC_DIRLOAD: {
        std::string name = GetDirFullName();
        if (name.empty()) break;
        // Load All has listed the folder's files already, this one with
        // them: it is shown where it is, not listed twice.
        int at = numnames - 1;
        while (at >= 0 && name != namelist[at]) at--;
        if (at < 0) {
          StickInCtrlList(name.c_str());
          at = numnames - 1;
        } else {
          ShowCtrlListEntry(at);
        }
        // A file that loaded closes the dialog; after a failure it stays
        // up for another choice.
        if (show(at)) DirBox(DIR_CLOSE);
        break;
      }
      case RC_BROWSE: show(nList.selected); break;
      case RC_LOGO: SelectWindowMB(6); break;
      case RC_DELETE: deleteSelected(); break;
      case RC_POLL: show(cur); break;
      case RC_INTERRUPT: show(nList.selected); break;
      case RC_PREVPAGE:
      case RC_NEXTPAGE: turnPage(code); break;
      case RC_GRAB: takeGrab(); break;
      case RC_PAD: takePad(); break;
      default:
        if (code >= 0) show(code);
        break;
    }
  }
}

}  // namespace

int ViewerMain(int argc, char **argv)
{
  int first = parseViewOptions(argc, argv);
  namelist = argv + first;
  numnames = argc - first;
  qz_getwd(initdir);
  if (!openDisplay()) return 1;

  // -quit: every file is loaded and reported, then qz ends. Otherwise the
  // first file that loads is shown and the event loop takes over.
  int loaded = 0;
  for (int i = 0; i < numnames; i++) {
    if (!load(namelist[i])) continue;
    loaded++;
    if (!opt.quitAfter) {
      cur = i;
      break;
    }
  }
  SetCursors(-1);
  std::fflush(stdout);
  if (!opt.quitAfter) openControls();

  if (loaded && useroot) {
    // Quit(0) leaves the background's colours to the server.
    if (opt.reportDrawn) std::printf("drawn %dx%d\n", eWIDE, eHIGH), std::fflush(stdout), opt.reportDrawn = false;
    if (opt.quitAfter) Quit(0);
  } else if (loaded) {
    openPictureWindow();
  }
  SetCropString();
  SetSelectionString();
  if (opt.quitAfter) Quit(loaded ? 0 : 1);

  drawnPending = opt.reportDrawn;
  pictureDrawn = reportPictureDrawn;
  if (opt.reportDrawn) zoomDone = reportZoomDone;
  // Nothing loaded: the control window waits for Load or Quit.
  // -browse: a browser window on the directory from the start.
  if (opt.browseDir && !OpenBrowseDir(opt.browseDir))
    std::fprintf(stderr, "%s: -browse: can't open '%s'\n", cmd, qz_printable(opt.browseDir).c_str());
  serve();
}
