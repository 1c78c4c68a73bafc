// The viewer's least main unit: what the units need from the program that
// links them. Info lines are kept as text (and drawn in the info window when
// there is one); compressed files are expanded with gzip into the temporary
// directory; the 8/24-bit conversions are in conv824.cpp and the GIF
// writer in gifwrite.cpp.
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
#include "../formats/filebytes.h"
#include "../formats/fits.h"
#include "../formats/gif.h"
#include "../formats/gs.h"
#include "../formats/iff.h"
#include "../formats/iris.h"
#include "../formats/pages.h"
#include "../formats/pbm.h"
#include "../formats/pcx.h"
#include "../formats/pds.h"
#include "../formats/pm.h"
#include "../formats/png.h"
#include "../formats/rle.h"
#include "../formats/sunras.h"
#include "../formats/targa.h"
#include "../formats/tiff.h"
#include "../formats/webp.h"
#include "../formats/xbm.h"
#include "../formats/xpm.h"
#include "../formats/xwd.h"
#include "../formats/jpeg.h"
#include "../formats/ps.h"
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
// Formats the main unit knows without a reader of its own.
// gzip, compress, pack and LZH data: everything gzip -d expands.
bool probeCompressed(const unsigned char *m, size_t n, const char *)
{
  return n >= 2 && m[0] == 0x1f && (m[1] == 0x8b || m[1] == 0x9d || m[1] == 0x1e || m[1] == 0xa0);
}

// A reader that takes no quick flag, as a table's loader.
template <int (*load)(const char *, PICDESC *)>
int noQuick(const char *fname, PICDESC *pinfo, int)
{
  return load(fname, pinfo);
}

// The formats: one row each, {type, probe, load}. A new format is its
// unit (probe and reader) and one row here. Order: the first probe that
// matches names the type, so the exact magic numbers come first, in any
// order; the weak probes come last, Targa (no magic at all: a suffix and a
// plausible header) before PCX (two bytes), because a Targa ID field of 10
// bytes starts like a PCX header. A null load is a type that no reader
// takes.
struct Format {
  int ftype;
  FormatProbe probe;
  int (*load)(const char *fname, PICDESC *pinfo, int quick);
};
const Format formats[] = {
    {RFT_GIF, ProbeGIF, noQuick<LoadGIF>},
    {RFT_PBM, ProbePBM, noQuick<LoadPBM>},
    {RFT_COMPRESS, probeCompressed, nullptr},
    {RFT_XBM, ProbeXBM, noQuick<LoadXBM>},
    {RFT_SUNRAS, ProbeSunRas, noQuick<LoadSunRas>},
    {RFT_BMP, ProbeBMP, noQuick<LoadBMP>},
    {RFT_UTAHRLE, ProbeRLE, noQuick<LoadRLE>},
    {RFT_IRIS, ProbeIRIS, noQuick<LoadIRIS>},
    {RFT_JFIF, ProbeJFIF, LoadJFIF},
    {RFT_TIFF, ProbeTIFF, noQuick<LoadTIFF>},
    {RFT_PS, ProbePS, noQuick<LoadGhostscript>},
    {RFT_PDF, ProbePDF, noQuick<LoadGhostscript>},
    {RFT_IFF, ProbeIFF, noQuick<LoadIFF>},
    {RFT_XPM, ProbeXPM, noQuick<LoadXPM>},
    {RFT_FITS, ProbeFITS, LoadFITS},
    {RFT_PDSVICAR, ProbePDS, noQuick<LoadPDS>},
    {RFT_PM, ProbePM, noQuick<LoadPM>},
    {RFT_XWD, ProbeXWD, noQuick<LoadXWD>},
    {RFT_PNG, ProbePNG, noQuick<LoadPNG>},
    {RFT_WEBP, ProbeWebP, noQuick<LoadWebP>},
    // The weak probes, last (see above).
    {RFT_TARGA, ProbeTarga, noQuick<LoadTarga>},
    {RFT_PCX, ProbePCX, noQuick<LoadPCX>},
};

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
  for (const Format &f : formats)
    if (f.probe(m, n, suffixName)) return f.ftype;
  return RFT_UNKNOWN;
}
}  // namespace

int ReadFileType(const char *fname) { return fileType(fname, fname); }

int ReadPicFile(const char *fname, int ftype, PICDESC *pinfo, int quick)
{
  InitPicDesc(pinfo);
  normaspect = 1.0f;
  for (const Format &f : formats) {
    if (f.ftype != ftype || !f.load) continue;
    int ok = f.load(fname, pinfo, quick);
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
  char uncomp[PATH_MAX] = "";
  const char *readname = fname;
  if (ftype == RFT_COMPRESS) {
    if (!UncompressFile(fname, uncomp, sizeof uncomp)) {
      SetISTR(1, "%s:  %s", BaseName(fname), "Couldn't uncompress file.");
      return 0;
    }
    readname = uncomp;
    // "x.tga.gz" expands to a Targa file: its suffix is the name's inner one.
    std::string inner = fname;
    size_t dot = inner.rfind('.');
    if (dot != std::string::npos && inner.find('/', dot) == std::string::npos) inner.erase(dot);
    ftype = fileType(readname, inner.c_str());
  }
  int ok = 0;
  if (notRegular) {
    SetISTR(1, "%s:  %s", BaseName(fname), "Not a regular file");
  } else if (ftype == RFT_ERROR) {
    SetISTR(1, "%s:  %s", BaseName(fname), std::strerror(errno));
  } else if (ftype == RFT_UNKNOWN || ftype == RFT_COMPRESS) {
    SetISTR(1, "%s:  %s", BaseName(fname), "File not in a recognized format.");
  } else {
    ok = ReadPicFile(readname, ftype, pinfo, 0);
    if (readname != fname) {
      // Messages name the file the user gave, not the temporary copy.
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
  if (uncomp[0]) unlink(uncomp);
  return ok;
}

// ---------------------------------------------------------------- writers

namespace {
// The PBM family: pixmap, greymap or bitmap as the colour style says (or
// as the format forces); a bitmap of anything but 0/1 pixels is dithered
// first.
int writePNM(FILE *fp, const SavePic &sp, int style, int raw)
{
  int kind = style == F_GREYSCALE ? 1 : style == F_BWDITHER ? 2 : 0;
  if (kind == 2) {
    size_t n = (size_t)sp.w * (size_t)sp.h;
    bool twoColours = sp.ptype == PIC8 && sp.colorstyle == F_BWDITHER;
    for (size_t i = 0; twoColours && i < n; i++) twoColours = sp.pic[i] < 2;
    if (!twoColours) {
      SaveBuffer buf;
      SavePic bw;
      if (!ConvertSaveColors(sp, F_BWDITHER, buf, bw)) {
        errno = ENOMEM;
        return -1;
      }
      return WritePBM(fp, bw.pic, bw.ptype, bw.w, bw.h, bw.r, bw.g, bw.b, bw.numcols, 2, raw, sp.comment);
    }
  }
  return WritePBM(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, kind, raw, sp.comment);
}
int writePPM(FILE *fp, const SavePic &sp) { return writePNM(fp, sp, F_FULLCOLOR, 1); }
int writePNMRaw(FILE *fp, const SavePic &sp) { return writePNM(fp, sp, sp.colorstyle, 1); }
int writePNMAscii(FILE *fp, const SavePic &sp) { return writePNM(fp, sp, sp.colorstyle, 0); }
int writePGM(FILE *fp, const SavePic &sp) { return writePNM(fp, sp, F_GREYSCALE, 1); }
int writePBMBits(FILE *fp, const SavePic &sp) { return writePNM(fp, sp, F_BWDITHER, 1); }
int writeGIF(FILE *fp, const SavePic &sp)
{
  return WriteGIF(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, sp.colorstyle, sp.comment);
}

// Raster formats: BMP, Sun, Targa, PM, IRIS.
int writeBMP(FILE *fp, const SavePic &sp)
{
  return WriteBMP(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, sp.colorstyle);
}
int writeSunRas(FILE *fp, const SavePic &sp)
{
  int rv = WriteSunRas(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, sp.colorstyle);
  if (rv == 1) errno = ENOMEM;
  return rv == 0 ? 0 : -1;
}
int writeTarga(FILE *fp, const SavePic &sp)
{
  return WriteTarga(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b);
}
int writePM(FILE *fp, const SavePic &sp)
{
  return WritePM(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, sp.colorstyle, sp.comment);
}
int writeIRIS(FILE *fp, const SavePic &sp)
{
  return WriteIRIS(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols,
                   sp.colorstyle == F_GREYSCALE);
}

// Raster formats: XBM, XPM, FITS.
// A bitmap holds two colours: any other picture is dithered to black and
// white first, as the save dialog does for this format.
int writeXBM(FILE *fp, const SavePic &sp)
{
  const char *outname = sp.name ? sp.name : "image";
  size_t n = (size_t)sp.w * (size_t)sp.h;
  bool twoColours = sp.ptype == PIC8;
  for (size_t i = 0; twoColours && i < n; i++) twoColours = sp.pic[i] < 2;
  if (twoColours) return WriteXBM(fp, sp.pic, sp.w, sp.h, sp.r, sp.g, sp.b, outname);
  SaveBuffer buf;
  SavePic bw;
  if (!ConvertSaveColors(sp, F_BWDITHER, buf, bw)) {
    errno = ENOMEM;
    return -1;
  }
  return WriteXBM(fp, bw.pic, bw.w, bw.h, bw.r, bw.g, bw.b, outname);
}
int writeXPM(FILE *fp, const SavePic &sp)
{
  return WriteXPM(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, sp.colorstyle,
                  sp.name ? sp.name : "image");
}
int writeFITS(FILE *fp, const SavePic &sp)
{
  return WriteFITS(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, sp.colorstyle, sp.comment);
}

// JPEG: the save dialog's data preparation, then the writer.
int writeJPEG(FILE *fp, const SavePic &sp)
{
  int colType = sp.colorstyle, freeIt = 0;
  unsigned char *data = PrepareJPEGData(sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, &colType, &freeIt);
  int rv = writeJFIFComment(fp, data, sp.w, sp.h, colType, sp.comment);
  if (freeIt) std::free(data);
  if (rv != 0) {
    errno = EIO;
    return -1;
  }
  return 0;
}

// PNG: grey and black-and-white kinds are stored as grey.
int writePNGFile(FILE *fp, const SavePic &sp)
{
  if (sp.colorstyle == F_FULLCOLOR || sp.colorstyle == F_NOCOLTYPE)
    return WritePNG(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, PNG_AS_IS, sp.comment);
  SaveBuffer buf;
  SavePic conv;
  if (!ConvertSaveColors(sp, sp.colorstyle, buf, conv)) {
    errno = ENOMEM;
    return -1;
  }
  int kind = sp.colorstyle == F_GREYSCALE ? PNG_AS_GREY : sp.colorstyle == F_BWDITHER ? PNG_AS_BW : PNG_AS_IS;
  return WritePNG(fp, conv.pic, conv.ptype, conv.w, conv.h, conv.r, conv.g, conv.b, kind, sp.comment);
}

int writePostScript(FILE *fp, const SavePic &sp)
{
  const char *title = sp.title ? sp.title : sp.name ? sp.name : "";
  return writePS(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, sp.colorstyle, title);
}

// A new format adds its row here: name, suffixes, adapter, whether it
// seeks, save-format identifier, the colour kind it forces. The first row
// of an identifier is the save dialog's writer for it.
const SaveFormat saveFormats[] = {
    // The dialog's raw entry writes P6, P5 or P4 by the colours chosen.
    {"pnm", "", writePNMRaw, false, F_PBMRAW, F_NOCOLTYPE},
    {"ppm", "ppm pnm", writePPM, false, F_PBMRAW, F_NOCOLTYPE},
    {"pgm", "pgm", writePGM, false, F_PBMRAW, F_GREYSCALE},
    {"pbm", "pbm", writePBMBits, false, F_PBMRAW, F_BWDITHER},
    {"pnm-ascii", "", writePNMAscii, false, F_PBMASCII, F_NOCOLTYPE},
    {"gif", "gif", writeGIF, false, F_GIF, F_NOCOLTYPE},
    // Raster formats: BMP, Sun, Targa, PM, IRIS.
    {"bmp", "bmp", writeBMP, false, F_BMP, F_NOCOLTYPE},
    {"ras", "ras", writeSunRas, false, F_SUNRAS, F_NOCOLTYPE},
    {"tga", "tga", writeTarga, false, F_TARGA, F_NOCOLTYPE},
    {"pm", "pm", writePM, false, F_PM, F_NOCOLTYPE},
    {"rgb", "rgb bw sgi", writeIRIS, true, F_IRIS, F_NOCOLTYPE},
    // Raster formats: XBM, XPM, FITS.
    {"xbm", "xbm bm", writeXBM, false, F_XBM, F_BWDITHER},
    {"xpm", "xpm", writeXPM, false, F_XPM, F_NOCOLTYPE},
    {"fits", "fits fts", writeFITS, false, F_FITS, F_GREYSCALE},
    // JPEG and PostScript.
    {"jpeg", "jpg jpeg jfif", writeJPEG, false, F_JPEG, F_NOCOLTYPE},
    {"ps", "ps eps", writePostScript, false, F_PS, F_NOCOLTYPE},
    {"png", "png", writePNGFile, false, F_PNG, F_NOCOLTYPE},
};
const SaveFormat &rawPPM = saveFormats[1];

// Copies a finished temporary file to out.
int copyOut(FILE *from, FILE *out)
{
  if (std::fseek(from, 0L, SEEK_SET) != 0) return -1;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, from)) > 0)
    if (std::fwrite(buf, 1, n, out) != n) return -1;
  return std::ferror(from) || std::fflush(out) != 0 ? -1 : 0;
}

}  // namespace

int WriteSaveFormat(FILE *fp, const SaveFormat *fmt, const SavePic &sp)
{
  // A writer that seeks needs a stream that can.
  if (!fmt->seeks || lseek(fileno(fp), 0, SEEK_CUR) != (off_t)-1) return fmt->write(fp, sp);
  FILE *tmp = std::tmpfile();
  if (!tmp) return -1;
  int rv = fmt->write(tmp, sp);
  if (rv == 0) rv = copyOut(tmp, fp);
  int err = errno;
  std::fclose(tmp);
  errno = err;
  return rv;
}

const SaveFormat *SaveFormatById(int id)
{
  for (const SaveFormat &f : saveFormats)
    if (f.id == id) return &f;
  return nullptr;
}

const SaveFormat *FindSaveFormat(const char *name)
{
  for (const SaveFormat &f : saveFormats)
    if (strcasecmp(f.name, name) == 0) return &f;
  return nullptr;
}

const SaveFormat *SaveFormatBySuffix(const char *outname)
{
  const char *base = BaseName(outname);
  const char *dot = std::strrchr(base, '.');
  if (!dot || !dot[1]) return nullptr;
  std::string suffix(dot + 1);
  for (char &c : suffix) c = (char)std::tolower((unsigned char)c);
  for (const SaveFormat &f : saveFormats) {
    std::string list = std::string(" ") + f.suffixes + " ";
    if (list.find(" " + suffix + " ") != std::string::npos) return &f;
  }
  return nullptr;
}

const SaveFormat *SaveFormatForFile(const char *outname)
{
  const SaveFormat *f = SaveFormatBySuffix(outname);
  return f ? f : &rawPPM;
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

int WritePicFile(const char *outname, const SaveFormat *fmt, const SavePic &in)
{
  // Formats that store a name (the C array of XBM and XPM) take the file's.
  SavePic sp = in;
  if (!sp.name) sp.name = outname;
  if (std::strcmp(outname, "-") == 0) {
    int rv = WriteSaveFormat(stdout, fmt, sp);
    if (rv == 0 && std::fflush(stdout) != 0) rv = -1;
    if (rv != 0) SetISTR(1, "%s:  %s", outname, std::strerror(errno));
    return rv;
  }
  FILE *fp = OpenSafeOut(outname);
  if (!fp) {
    SetISTR(1, "%s:  %s", outname, std::strerror(errno));
    return -1;
  }
  int rv = WriteSaveFormat(fp, fmt, sp);
  int err = errno;
  if (CloseSafeOut(fp, rv != 0) != 0) {
    if (rv == 0) err = errno;
    rv = -1;
  }
  if (rv != 0) SetISTR(1, "%s:  %s", outname, std::strerror(err ? err : EIO));
  return rv;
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
  if (!ctrlW) return;
  LSChangeData(&nList, namelist, numnames);
  nList.selected = numnames - 1;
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
