// The viewer's least main unit: what the units need from the program that
// links them. Info lines are kept as text (and drawn in the info window when
// there is one); compressed files are expanded with gzip into the temporary
// directory; file types and readers come from the format registry
// (formats/registry); the 8/24-bit conversions are in conv824.cpp.
#include "mainunit.h"
#include "../core/root.h"
#include "../core/conv824.h"
#include "../core/safeout.h"

#include <X11/cursorfont.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "../ui/gam-window.h"
#include "../formats/bmp.h"
#include "../formats/expand.h"
#include "../formats/filebytes.h"
#include "../formats/pages.h"
#include "../formats/ps.h"
#include "../formats/registry.h"
#include "../ops/alg.h"
#include "../core/color.h"
#include "../ui/ctrl.h"
#include "../ui/event.h"
#include "../ui/text.h"
#include "../ui/dir.h"
#include "../ui/misc.h"
#include "../ui/popup.h"
#include "../ui/browse.h"

// The windows the lower units reach through misc's hooks, set before main
// runs so every program and test that links the main unit has them.
namespace {
int installHooks()
{
  noticeHook = [](const char *text, const char *button) {
    // Traced for the UI tests: the text, and the button without its key.
    if (DEBUG) std::fprintf(stderr, "DBGEVT: notice %s [%s]\n", text, button[0] ? button + 1 : button);
    ErrPopUp(text, button);
  };
  askHook = GetStrPopUp;
  stateChangedHook = [](int what, int a, int b, int c, int d) {
    switch (what) {
      case SC_UNDO:
      case SC_PICTYPE:
      case SC_CROP: CtrlStateChanged(what, a); break;
      case SC_COMMENT: ChangeCommentText(); break;
      case SC_EPICMODE: SetEpicMode(); break;
      case SC_SAVEMODE: SetDirSaveMode(a, b); break;
      case SC_PICSIZE: PSResize(); break;
      case SC_REDRAW: DrawWindow(a, b, c, d); break;
      case SC_WCROP: WCrop(a, b, c, d); break;
      case SC_WUNCROP: WUnCrop(); break;
      case SC_WROTATE: WRotate(); break;
      case SC_CMAPMODE: SetDispMenuCmap(a, b); break;
      case SC_DISPMODE: SelectDispMB(a); break;
      case SC_GAM: GamStateChanged(a); break;
      default: break;
    }
  };
  quitSaveHook = [](int status) {
    // A clean exit leaves the background's colours to the server.
    if (useroot && status == 0) SaveRootInfo();
  };
  quitFreeHook = [] {
    // Shared colours go back to the server; a private map dies with us.
    if (colorMapMode != CM_STDCMAP) freeStdCmaps();
    if (browCmap) XFreeColormap(theDisp, browCmap);
    browCmap = 0;
  };
  alertHook = [](const char *text) {
    if (text) OpenAlert(text);
    else CloseAlert();
  };
  fileChangedHook = [](const char *fullname, bool created) {
    if (created) {
      BRCreatedFile(fullname);
      DIRCreatedFile(fullname);
    } else {
      BRDeletedFile(fullname);
      DIRDeletedFile(fullname);
    }
  };
  return 0;
}
const int hooksInstalled = installHooks();
}  // namespace

namespace {
std::array<std::array<char, 256>, NISTR> istr{};

void drawInfoLine(int line)
{
  if (!theDisp || !infoW || !mfinfo) return;
  int lh = mfinfo->ascent + mfinfo->descent + 2;
  XSetForeground(theDisp, theGC, infobg);
  XFillRectangle(theDisp, infoW, theGC, 0, line * lh + 2, 2000, (unsigned)lh);
  XSetForeground(theDisp, theGC, infofg);
  DrawString(infoW, 6, line * lh + 2 + mfinfo->ascent, istr[(size_t)line].data());
  XFlush(theDisp);
}
}  // namespace

void SetISTR(int line, const char *fmt, ...)
{
  if (line < 0 || line >= NISTR) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(istr[(size_t)line].data(), istr[0].size(), fmt, ap);
  va_end(ap);
  if (DEBUG) std::fprintf(stderr, "SetISTR(%d, %s)\n", line, istr[(size_t)line].data());
  drawInfoLine(line);
  if (line <= 1 && ctrlW) DrawCtrlStr();
}

const char *GetISTR(int line)
{
  if (line < 0 || line >= NISTR) return "";
  return istr[(size_t)line].data();
}

// ---------------------------------------------------------------- display

namespace {
// Rubber-band masks: every one inverts the top planes (of each channel on
// TrueColor and DirectColor), so the outline shows at any depth, and they
// differ in the three planes below, so stepping through them makes it crawl.
void setXorMasks()
{
  unsigned long all = dispDEEP >= (int)(8 * sizeof(unsigned long)) ? ~0UL : (1UL << dispDEEP) - 1;
  std::vector<unsigned long> channels = {all};
  if (theVisual->c_class == TrueColor || theVisual->c_class == DirectColor)
    channels = {theVisual->red_mask, theVisual->green_mask, theVisual->blue_mask};
  for (int i = 0; i < 8; i++) {
    unsigned long m = 0;
    for (unsigned long c : channels) {
      if (!c) continue;
      int low = 0, high = 0;
      while (!(c >> low & 1)) low++;
      for (high = low; c >> (high + 1) & 1; high++) {
      }
      unsigned long drop = 0;
      // Planes low .. low+2 drop out by the bits of i; the top plane stays.
      for (int k = 0; k < 3; k++)
        if ((i >> k & 1) && low + k < high) drop |= 1UL << (low + k);
      m |= c & ~drop;
    }
    xorMasks[i] = m;
  }
}
}  // namespace


int InitDisplay(const char *dispname)
{
  theDisp = XOpenDisplay(dispname);
  if (!theDisp) return 0;
  theScreen = DefaultScreen(theDisp);
  rootW = vrootW = RootWindow(theDisp, theScreen);
  theVisual = DefaultVisual(theDisp, theScreen);
  theCmap = DefaultColormap(theDisp, theScreen);
  theGC = DefaultGC(theDisp, theScreen);
  dispDEEP = DisplayPlanes(theDisp, theScreen);
  dispWIDE = DisplayWidth(theDisp, theScreen);
  dispHIGH = DisplayHeight(theDisp, theScreen);
  maxWIDE = dispWIDE;
  maxHIGH = dispHIGH;
  ncells = DisplayCells(theDisp, theScreen);
  infofg = BlackPixel(theDisp, theScreen);
  infobg = WhitePixel(theDisp, theScreen);
  hicol = infobg;
  locol = infofg;

  mfinfo = XLoadQueryFont(theDisp, "fixed");
  if (!mfinfo) mfinfo = XQueryFont(theDisp, XGContextFromGC(theGC));
  if (mfinfo && mfinfo->fid) XSetFont(theDisp, theGC, mfinfo->fid);

  static const char dimbits[] = {0x55, (char)0xaa, 0x55, (char)0xaa, 0x55, (char)0xaa, 0x55, (char)0xaa};
  dimStip = XCreateBitmapFromData(theDisp, rootW, dimbits, 8, 8);

  arrow = XCreateFontCursor(theDisp, XC_top_left_arrow);
  cross = XCreateFontCursor(theDisp, XC_crosshair);
  zoom = XCreateFontCursor(theDisp, XC_sizing);
  LoadFishCursors();
  SetupDirectColor();
  setXorMasks();
  InitWidgetLook();
  return 1;
}

void CloseDisplay()
{
  if (!theDisp) return;
  if (mfinfo) XFreeFont(theDisp, mfinfo);
  mfinfo = nullptr;
  if (monofinfo) XFreeFont(theDisp, monofinfo);
  monofinfo = nullptr;
  mfont = monofont = None;
  XCloseDisplay(theDisp);
  theDisp = nullptr;
  theGC = nullptr;
  mainW = infoW = ctrlW = dirW = gamW = psW = jpegW = rootW = vrootW = None;
  dimStip = None;
  arrow = cross = zoom = None;
}

// ---------------------------------------------------------------- files

namespace {
// The file type of fname; suffixName is the name whose suffix counts (the
// user's name of a file expanded into a temporary one).
// Only regular files are read: a pipe, socket or device could block the
// viewer for ever (or never end), so the file is opened without blocking
// and examined on the open descriptor. Anything else is of no known type,
// with *notRegular set; RFT_ERROR (errno set) when it cannot be examined.
int fileType(const char *fname, const char *suffixName, bool *notRegular = nullptr)
{
  bool dummy;
  if (!notRegular) notRegular = &dummy;
  *notRegular = false;
  int fd = open(fname, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0) {
    // A socket cannot even be opened.
    int err = errno;
    if (stat(fname, &st) == 0 && !S_ISREG(st.st_mode)) return *notRegular = true, RFT_UNKNOWN;
    errno = err;
    return RFT_ERROR;
  }
  bool statOK = fstat(fd, &st) == 0;
  if (!statOK || !S_ISREG(st.st_mode)) {
    int err = errno;
    close(fd);
    errno = err;
    if (!statOK) return RFT_ERROR;
    *notRegular = true;
    return RFT_UNKNOWN;
  }
  unsigned char m[PROBE_BYTES] = {};
  ssize_t got;
  do got = read(fd, m, sizeof m);
  while (got < 0 && errno == EINTR);
  close(fd);
  size_t n = got > 0 ? (size_t)got : 0;
  return ProbeFileType(m, n, suffixName);
}
}  // namespace

int ReadFileType(const char *fname) { return fileType(fname, fname); }

int ReadPicFile(const char *fname, int ftype, PICDESC *pinfo, int quick)
{
  InitPicDesc(pinfo);
  normaspect = 1.0f;
  const FileFormat *f = FileFormatOf(ftype);
  if (f && f->load) {
    int ok;
    long long saved = readDeadline;
    readDeadline = MonotonicMs() + (long long)readTimeLimit * 1000;
    try {
      ok = f->load(fname, pinfo, quick);
    } catch (const std::bad_alloc &) {
      // A reader that ran out of memory without saying so: this picture
      // fails, the program (and a batch) goes on.
      readDeadline = saved;
      return LoadFailed(pinfo, fname, "out of memory");
    } catch (const ReadTimedOut &) {
      readDeadline = saved;
      return LoadFailed(pinfo, fname, ReadTimeText());
    }
    readDeadline = saved;
    // A reader that succeeds without a picture (PostScript) loaded nothing.
    if (ok && !pinfo->pic) return LoadFailed(pinfo, fname, "This file holds no picture that can be read.");
    return ok;
  }
  SetISTR(1, "%s:  %s", BaseName(fname), "Reading this format is not supported.");
  return 0;
}

int UncompressFile(const char *name, char *uncompname, size_t len)
{
  std::string tmpl = std::string(tmpdir) + "/qzuXXXXXX";
  std::vector<char> path(tmpl.begin(), tmpl.end());
  path.push_back('\0');
  int fd = mkstemp(path.data());
  if (fd < 0) return 0;

  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    execlp("gzip", "gzip", "-dc", "--", name, static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  bool ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0;
  close(fd);
  if (!ok || std::strlen(path.data()) >= len) {
    unlink(path.data());
    return 0;
  }
  std::snprintf(uncompname, len, "%s", path.data());
  return 1;
}

int LoadAnyFile(const char *fname, PICDESC *pinfo, bool keepPages)
{
  InitPicDesc(pinfo);
  bool notRegular;
  int ftype = fileType(fname, fname, &notRegular);
  Expanded ex;
  const char *readname = fname;
  if (ftype == RFT_COMPRESS && !notRegular) {
    // "x.tga.gz" expands to a Targa file: its suffix is the name's inner one.
    std::string inner = fname;
    size_t dot = inner.rfind('.');
    if (dot != std::string::npos && inner.find('/', dot) == std::string::npos) inner.erase(dot);
    int rv = ex.open(fname, inner.c_str());
    if (rv != Expanded::OK) {
      SetISTR(1, "%s:  %s", BaseName(fname), Expanded::why(rv));
      return 0;
    }
    readname = ex.name();
    ftype = ex.ftype;
  }
  int ok = 0;
  if (notRegular) {
    SetISTR(1, "%s:  %s", BaseName(fname), "Not a regular file");
  } else if (ftype == RFT_ERROR) {
    SetISTR(1, "%s:  %s", BaseName(fname), std::strerror(errno));
  } else if (ftype == RFT_UNKNOWN || ftype == RFT_COMPRESS) {
    SetISTR(1, "%s:  %s", BaseName(fname), "File not in a recognized format.");
  } else {
    ok = readname == fname ? ReadPicFile(readname, ftype, pinfo, 0) : ex.read(ReadPicFile, pinfo, 0);
    if (readname != fname) {
      // Messages name the file the user gave, not the in-memory copy.
      std::string tmpPrefix = std::string(BaseName(readname)) + ":  ";
      std::string line = GetISTR(1);
      if (line.compare(0, tmpPrefix.size(), tmpPrefix) == 0)
        SetISTR(1, "%s:  %s", BaseName(fname), line.c_str() + tmpPrefix.size());
    }
    if (!ok || !keepPages) {
      KillPageFiles(pinfo->pageBase, pinfo->pageCount);
      pinfo->pageCount = 0;
    }
  }
  return ok;
}

void InstallLoadedPic(PICDESC *pd)
{
  KillOldPics();
  AlgInit();
  pic = cpic = pd->pic;
  pWIDE = cWIDE = pd->w;
  pHIGH = cHIGH = pd->h;
  cXOFF = cYOFF = 0;
  picType = pd->type;
  picComments = pd->comment;
  for (int k = 0; k < 256; k++) {
    rorg[k] = rMap[k] = pd->r[k];
    gorg[k] = gMap[k] = pd->g[k];
    borg[k] = bMap[k] = pd->b[k];
  }
  pd->pic = nullptr;
  pd->comment = nullptr;
}

namespace {
// The map entries an 8-bit picture uses, so writers that compact the map do
// not count the unused ones.
int usedEntries(const unsigned char *p, int type, int w, int h)
{
  if (type != PIC8) return 256;
  int top = 0;
  size_t n = (size_t)w * (size_t)h;
  for (size_t i = 0; i < n && top < 255; i++) top = std::max(top, (int)p[i]);
  return top + 1;
}
}  // namespace

SavePic SavePicOf(const PICDESC *pinfo)
{
  return SavePic{pinfo->pic, pinfo->type, pinfo->w, pinfo->h, pinfo->r, pinfo->g, pinfo->b,
                 usedEntries(pinfo->pic, pinfo->type, pinfo->w, pinfo->h), F_FULLCOLOR, pinfo->comment};
}

SavePic CurrentSavePic()
{
  return SavePic{pic, picType, pWIDE, pHIGH, rMap, gMap, bMap, usedEntries(pic, picType, pWIDE, pHIGH),
                 F_FULLCOLOR, picComments};
}

// ---------------------------------------------------------- control list

// Once a name is added, namelist points into this owned array (the
// command line's names are kept by pointer; added ones are copies).
namespace {
std::vector<char *> ctrlNames;
std::deque<std::string> ownedNames;  // the added names; a deque keeps them in place
}

void AddFNameToCtrlList(const char *fpath, const char *fname)
{
  if (!fname || !*fname) return;
  std::string full = fname;
  if (fname[0] != '/' && fpath && *fpath) {
    full = fpath;
    if (full.back() != '/') full += '/';
    full += fname;
  }
  if (namelist != ctrlNames.data()) ctrlNames.assign(namelist, namelist + numnames);
  ownedNames.push_back(full);
  ctrlNames.push_back(ownedNames.back().data());
  namelist = ctrlNames.data();
  numnames = (int)ctrlNames.size();
}

void StickInCtrlList(const char *fullname)
{
  AddFNameToCtrlList(nullptr, fullname);
  ShowCtrlListEntry(numnames - 1);
}

void ShowCtrlListEntry(int i)
{
  if (!ctrlW) return;
  LSChangeData(&nList, namelist, numnames);
  nList.selected = i;
  ScrollToCurrent(&nList);
  LSRedraw(&nList);
  DrawCtrlNumFiles();
}

void RemoveFromCtrlList(int i)
{
  if (i < 0 || i >= numnames) return;
  if (namelist != ctrlNames.data()) ctrlNames.assign(namelist, namelist + numnames);
  // Names given on the command line are argv's; only added ones are ours,
  // and those may still be shown elsewhere, so none is freed here.
  ctrlNames.erase(ctrlNames.begin() + i);
  namelist = ctrlNames.data();
  numnames = (int)ctrlNames.size();
  if (!ctrlW) return;
  LSChangeData(&nList, namelist, numnames);
  if (nList.selected >= numnames) nList.selected = numnames - 1;
  ScrollToCurrent(&nList);
  LSRedraw(&nList);
  DrawCtrlNumFiles();
}

// Shows the installed picture: nothing without a display; else the display
// picture and X image are rebuilt and drawn in the window (or on the root).
void HandleDispMode()
{
  if (!theDisp || !pic) return;
  if (useroot) {
    KillOldRootInfo();
    mainW = vrootW ? vrootW : rootW;
  }
  GenerateEpic(eWIDE, eHIGH);
  DrawEpic();
}
