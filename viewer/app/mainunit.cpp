// The viewer's least main unit: what the units need from the program that
// links them. Info lines are kept as text (and drawn in the info window when
// there is one); compressed files are expanded with gzip into the temporary
// directory; the 24-to-8-bit conversion is a median cut with Floyd-Steinberg
// dithering, exact when the picture has few enough colours.
#include "mainunit.h"
#include "../core/root.h"

#include <X11/cursorfont.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <strings.h>
#include <unistd.h>
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "../formats/bmp.h"
#include "../formats/fits.h"
#include "../formats/gif.h"
#include "../formats/iff.h"
#include "../formats/iris.h"
#include "../formats/pbm.h"
#include "../formats/pcx.h"
#include "../formats/pds.h"
#include "../formats/pm.h"
#include "../formats/rle.h"
#include "../formats/sunras.h"
#include "../formats/targa.h"
#include "../formats/xbm.h"
#include "../formats/xpm.h"
#include "../formats/xwd.h"
#include "../formats/jpeg.h"
#include "../formats/ps.h"
#include "../ops/alg.h"
#include "../ui/ctrl.h"
#include "../ui/dir.h"
#include "../ui/misc.h"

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
// Targa has no magic number: a name ending in ".tga" (any case) and an
// 18-byte header that makes sense.
bool looksTarga(const char *fname, const unsigned char *m, size_t n)
{
  size_t len = std::strlen(fname);
  if (len < 4 || strcasecmp(fname + len - 4, ".tga") != 0 || n < 18) return false;
  int w = m[12] | m[13] << 8, h = m[14] | m[15] << 8;
  bool knownType = m[2] == 1 || m[2] == 2 || m[2] == 3 || m[2] == 9 || m[2] == 10 || m[2] == 11;
  bool knownBits = m[16] == 8 || m[16] == 15 || m[16] == 16 || m[16] == 24 || m[16] == 32;
  return m[1] <= 1 && knownType && knownBits && w > 0 && h > 0;
}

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
  unsigned char m[32] = {};
  ssize_t got;
  do got = read(fd, m, sizeof m);
  while (got < 0 && errno == EINTR);
  close(fd);
  size_t n = got > 0 ? (size_t)got : 0;
  auto is = [&](const char *s) {
    size_t l = std::strlen(s);
    return n >= l && std::memcmp(m, s, l) == 0;
  };

  if (is("GIF87a") || is("GIF89a")) return RFT_GIF;
  if (n >= 2 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6') return RFT_PBM;
  // gzip, compress, pack and LZH data: everything gzip -d expands.
  if (n >= 2 && m[0] == 0x1f && (m[1] == 0x8b || m[1] == 0x9d || m[1] == 0x1e || m[1] == 0xa0))
    return RFT_COMPRESS;
  if (is("#define")) return RFT_XBM;
  if (n >= 4 && m[0] == 0x59 && m[1] == 0xa6 && m[2] == 0x6a && m[3] == 0x95) return RFT_SUNRAS;
  if (is("BM")) return RFT_BMP;
  if (n >= 2 && m[0] == 0x52 && m[1] == 0xcc) return RFT_UTAHRLE;
  if (n >= 2 && m[0] == 0x01 && m[1] == 0xda) return RFT_IRIS;
  if (n >= 3 && m[0] == 0xff && m[1] == 0xd8 && m[2] == 0xff) return RFT_JFIF;
  if (is("II*") || (n >= 4 && m[0] == 'M' && m[1] == 'M' && m[2] == 0 && m[3] == '*')) return RFT_TIFF;
  if (is("%!")) return RFT_PS;
  if (n >= 12 && is("FORM") && (std::memcmp(m + 8, "ILBM", 4) == 0 || std::memcmp(m + 8, "PBM ", 4) == 0))
    return RFT_IFF;
  if (is("/* XPM */")) return RFT_XPM;
  if (is("SIMPLE  =")) return RFT_FITS;
  if (is("NJPL1I") || is("CCSD") || is("LBLSIZE=")) return RFT_PDSVICAR;
  // The Huffman-compressed kinds start with a record length.
  if (n >= 13 && (std::memcmp(m + 2, "NJPL1I00PDS", 11) == 0 || std::memcmp(m + 2, "CCSD3Z", 6) == 0))
    return RFT_PDSVICAR;
  if (is("VIEW") || is("WEIV")) return RFT_PM;
  if (n >= 8 && ((m[4] == 0 && m[5] == 0 && m[6] == 0 && m[7] == 7) ||
                 (m[4] == 7 && m[5] == 0 && m[6] == 0 && m[7] == 0)))
    return RFT_XWD;
  // A Targa ID field of 10 bytes starts like a PCX header.
  if (n >= 2 && m[0] == 0x0a && m[1] <= 5 && !looksTarga(suffixName, m, n)) return RFT_PCX;
  if (looksTarga(suffixName, m, n)) return RFT_TARGA;
  return RFT_UNKNOWN;
}
}  // namespace

int ReadFileType(const char *fname) { return fileType(fname, fname); }

namespace {
// The readers, by file type. A new format adds its row here; loaders that
// take no quick flag are wrapped.
struct Reader {
  int ftype;
  int (*load)(const char *fname, PICDESC *pinfo, int quick);
};
const Reader readers[] = {
    {RFT_GIF, [](const char *f, PICDESC *p, int) { return LoadGIF(f, p); }},
    {RFT_PBM, [](const char *f, PICDESC *p, int) { return LoadPBM(f, p); }},
    // Raster formats: BMP, Sun, Targa, PM, IRIS, PCX, XWD.
    {RFT_BMP, [](const char *f, PICDESC *p, int) { return LoadBMP(f, p); }},
    {RFT_SUNRAS, [](const char *f, PICDESC *p, int) { return LoadSunRas(f, p); }},
    {RFT_TARGA, [](const char *f, PICDESC *p, int) { return LoadTarga(f, p); }},
    {RFT_PM, [](const char *f, PICDESC *p, int) { return LoadPM(f, p); }},
    {RFT_IRIS, [](const char *f, PICDESC *p, int) { return LoadIRIS(f, p); }},
    {RFT_PCX, [](const char *f, PICDESC *p, int) { return LoadPCX(f, p); }},
    {RFT_XWD, [](const char *f, PICDESC *p, int) { return LoadXWD(f, p); }},
    // Raster formats: XBM, XPM, FITS, ILBM, Utah RLE, PDS/VICAR.
    {RFT_XBM, [](const char *f, PICDESC *p, int) { return LoadXBM(f, p); }},
    {RFT_XPM, [](const char *f, PICDESC *p, int) { return LoadXPM(f, p); }},
    {RFT_FITS, LoadFITS},
    {RFT_IFF, [](const char *f, PICDESC *p, int) { return LoadIFF(f, p); }},
    {RFT_UTAHRLE, [](const char *f, PICDESC *p, int) { return LoadRLE(f, p); }},
    {RFT_PDSVICAR, [](const char *f, PICDESC *p, int) { return LoadPDS(f, p); }},
    // JPEG and PostScript.
    {RFT_JFIF, LoadJFIF},
    {RFT_PS, [](const char *f, PICDESC *p, int) { return LoadPS(f, p); }},
};
}  // namespace

int ReadPicFile(const char *fname, int ftype, PICDESC *pinfo, int quick)
{
  InitPicDesc(pinfo);
  normaspect = 1.0f;
  for (const Reader &rd : readers) {
    if (rd.ftype != ftype) continue;
    int ok = rd.load(fname, pinfo, quick);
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

void KillPageFiles(const char *bname, int numpages)
{
  for (int i = 1; i <= numpages; i++) {
    std::string page = std::string(bname) + std::to_string(i);
    unlink(page.c_str());
  }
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

int writePostScript(FILE *fp, const SavePic &sp)
{
  return writePS(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, sp.colorstyle, sp.name ? sp.name : "");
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

int WritePicFile(const char *outname, const SaveFormat *fmt, const SavePic &pic)
{
  // Formats that store a name (the C array of XBM and XPM) take the file's.
  SavePic sp = pic;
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

bool ConvertSaveColors(const SavePic &in, int colorstyle, SaveBuffer &buf, SavePic &out)
{
  out = in;
  out.colorstyle = colorstyle;
  size_t n = (size_t)in.w * (size_t)in.h;
  auto useBuffer = [&](int ncol) {
    out.pic = buf.pix.data();
    out.ptype = PIC8;
    out.r = buf.r;
    out.g = buf.g;
    out.b = buf.b;
    out.numcols = ncol;
  };
  try {
    switch (colorstyle) {
      case F_GREYSCALE:
        buf.pix.resize(n);
        if (in.ptype == PIC24) {
          // One pass the compiler can vectorise.
          unsigned char *d = buf.pix.data();
          const unsigned char *p = in.pic;
          for (size_t i = 0; i < n; i++, p += 3) d[i] = (unsigned char)MONO(p[0], p[1], p[2]);
        } else {
          unsigned char grey[256];
          for (int c = 0; c < 256; c++) grey[c] = (unsigned char)MONO(in.r[c], in.g[c], in.b[c]);
          for (size_t i = 0; i < n; i++) buf.pix[i] = grey[in.pic[i]];
        }
        for (int i = 0; i < 256; i++) buf.r[i] = buf.g[i] = buf.b[i] = (unsigned char)i;
        useBuffer(256);
        return true;
      case F_BWDITHER: {
        unsigned char *d = FSDither(in.pic, in.ptype, in.w, in.h, in.r, in.g, in.b, 0, 1);
        if (!d) return false;
        buf.pix.assign(d, d + n);
        std::free(d);
        std::memset(buf.r, 0, 256);
        std::memset(buf.g, 0, 256);
        std::memset(buf.b, 0, 256);
        buf.r[1] = buf.g[1] = buf.b[1] = 255;
        useBuffer(2);
        return true;
      }
      case F_REDUCED: {
        if (in.ptype != PIC24) return true;
        unsigned char *d = Conv24to8(in.pic, in.w, in.h, 256, buf.r, buf.g, buf.b);
        if (!d) return false;
        buf.pix.assign(d, d + n);
        std::free(d);
        useBuffer(numcols);
        return true;
      }
      default:
        out.colorstyle = F_FULLCOLOR;
        return true;
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
}

// ---------------------------------------------------------------- GIF writer

namespace {
int gifOut(GifFileType *gf, const GifByteType *data, int len)
{
  return (int)std::fwrite(data, 1, (size_t)len, static_cast<FILE *>(gf->UserData));
}
}  // namespace

int WriteGIF(FILE *fp, const unsigned char *pic, int ptype, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, int numcols, int colorstyle,
             const char *comment)
{
  (void)colorstyle;  // the pixels already are in the chosen colours
  size_t n = (size_t)w * (size_t)h;
  unsigned char r[256], g[256], b[256];
  std::unique_ptr<unsigned char, decltype(&std::free)> reduced(nullptr, std::free);
  if (ptype == PIC24) {
    reduced.reset(Conv24to8(pic, w, h, 256, r, g, b));
    if (!reduced) {
      errno = ENOMEM;
      return -1;
    }
    pic = reduced.get(), rmap = r, gmap = g, bmap = b;
  }
  int top = 0;
  for (size_t i = 0; i < n && top < 255; i++) top = std::max(top, (int)pic[i]);
  int ncolors = std::max({2, numcols, top + 1});
  if (ncolors > 256) ncolors = 256;
  int bits = GifBitSize(ncolors);
  std::vector<GifColorType> colours((size_t)1 << bits);
  for (int i = 0; i < ncolors; i++) colours[(size_t)i] = GifColorType{rmap[i], gmap[i], bmap[i]};
  ColorMapObject *cmap = GifMakeMapObject(1 << bits, colours.data());
  int err = 0;
  GifFileType *gf = cmap ? EGifOpen(fp, gifOut, &err) : nullptr;
  bool ok = gf != nullptr;
  if (ok) {
    EGifSetGifVersion(gf, comment && *comment);
    ok = EGifPutScreenDesc(gf, w, h, bits, 0, cmap) == GIF_OK;
    if (ok && comment && *comment) ok = EGifPutComment(gf, comment) == GIF_OK;
    ok = ok && EGifPutImageDesc(gf, 0, 0, w, h, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row((size_t)w);
    for (int y = 0; ok && y < h; y++) {
      std::memcpy(row.data(), pic + (size_t)y * (size_t)w, (size_t)w);
      ok = EGifPutLine(gf, row.data(), w) == GIF_OK;
    }
    if (EGifCloseFile(gf, &err) != GIF_OK) ok = false;
  }
  if (cmap) GifFreeMapObject(cmap);
  if (!ok || std::ferror(fp)) {
    if (!errno) errno = EIO;
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- 8/24 bits

unsigned char *Conv8to24(const unsigned char *pic8, int w, int h, const unsigned char *rmap,
                         const unsigned char *gmap, const unsigned char *bmap)
{
  size_t n = (size_t)w * (size_t)h;
  auto *out = static_cast<unsigned char *>(std::malloc(n * 3));
  if (!out) return nullptr;
  for (size_t i = 0; i < n; i++) {
    out[3 * i] = rmap[pic8[i]];
    out[3 * i + 1] = gmap[pic8[i]];
    out[3 * i + 2] = bmap[pic8[i]];
  }
  return out;
}

namespace {

// Picture with no more than nc colours: keep them exactly.
bool exactColors(const unsigned char *p24, size_t n, int nc, unsigned char *out,
                 unsigned char *rm, unsigned char *gm, unsigned char *bm)
{
  std::unordered_map<uint32_t, int> index;
  for (size_t i = 0; i < n; i++) {
    uint32_t c = (uint32_t)p24[3 * i] << 16 | (uint32_t)p24[3 * i + 1] << 8 | p24[3 * i + 2];
    auto it = index.find(c);
    if (it == index.end()) {
      if ((int)index.size() == nc) return false;
      int k = (int)index.size();
      index.emplace(c, k);
      rm[k] = (unsigned char)(c >> 16);
      gm[k] = (unsigned char)(c >> 8);
      bm[k] = (unsigned char)c;
      out[i] = (unsigned char)k;
    } else {
      out[i] = (unsigned char)it->second;
    }
  }
  numcols = (int)index.size();
  return true;
}

// Median cut over a 5-bit-per-channel histogram.
struct Box {
  int lo[3], hi[3];
  long count;
};

constexpr int HB = 5, HS = 1 << HB;
inline int hidx(int r, int g, int b) { return (r << (2 * HB)) | (g << HB) | b; }

void shrinkBox(Box &bx, const std::vector<long> &hist)
{
  int lo[3] = {HS, HS, HS}, hi[3] = {-1, -1, -1};
  long count = 0;
  for (int r = bx.lo[0]; r <= bx.hi[0]; r++)
    for (int g = bx.lo[1]; g <= bx.hi[1]; g++)
      for (int b = bx.lo[2]; b <= bx.hi[2]; b++) {
        long c = hist[(size_t)hidx(r, g, b)];
        if (!c) continue;
        count += c;
        int v[3] = {r, g, b};
        for (int k = 0; k < 3; k++) {
          lo[k] = std::min(lo[k], v[k]);
          hi[k] = std::max(hi[k], v[k]);
        }
      }
  bx.count = count;
  if (count)
    for (int k = 0; k < 3; k++) {
      bx.lo[k] = lo[k];
      bx.hi[k] = hi[k];
    }
}

}  // namespace

unsigned char *Conv24to8(const unsigned char *pic24, int w, int h, int nc, unsigned char *rm,
                         unsigned char *gm, unsigned char *bm)
{
  if (nc <= 0 || nc > 256) nc = 256;
  size_t n = (size_t)w * (size_t)h;
  auto *out = static_cast<unsigned char *>(std::malloc(n ? n : 1));
  if (!out) return nullptr;
  std::memset(rm, 0, 256);
  std::memset(gm, 0, 256);
  std::memset(bm, 0, 256);
  if (exactColors(pic24, n, nc, out, rm, gm, bm)) return out;

  std::vector<long> hist((size_t)HS * HS * HS, 0);
  for (size_t i = 0; i < n; i++)
    hist[(size_t)hidx(pic24[3 * i] >> 3, pic24[3 * i + 1] >> 3, pic24[3 * i + 2] >> 3)]++;

  std::vector<Box> boxes;
  Box all{{0, 0, 0}, {HS - 1, HS - 1, HS - 1}, 0};
  shrinkBox(all, hist);
  boxes.push_back(all);
  while ((int)boxes.size() < nc) {
    // Split the most populous box that can still be split, on its longest side.
    int best = -1;
    for (int i = 0; i < (int)boxes.size(); i++) {
      const Box &b = boxes[(size_t)i];
      bool splittable = b.hi[0] > b.lo[0] || b.hi[1] > b.lo[1] || b.hi[2] > b.lo[2];
      if (splittable && (best < 0 || b.count > boxes[(size_t)best].count)) best = i;
    }
    if (best < 0) break;
    Box b = boxes[(size_t)best];
    int axis = 0;
    for (int k = 1; k < 3; k++)
      if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis]) axis = k;
    // Median along the axis.
    std::vector<long> slab((size_t)HS, 0);
    for (int r = b.lo[0]; r <= b.hi[0]; r++)
      for (int g = b.lo[1]; g <= b.hi[1]; g++)
        for (int bb = b.lo[2]; bb <= b.hi[2]; bb++) {
          int v[3] = {r, g, bb};
          slab[(size_t)v[axis]] += hist[(size_t)hidx(r, g, bb)];
        }
    long half = b.count / 2, acc = 0;
    int cut = b.lo[axis];
    for (int v = b.lo[axis]; v < b.hi[axis]; v++) {
      acc += slab[(size_t)v];
      cut = v;
      if (acc >= half) break;
    }
    Box b1 = b, b2 = b;
    b1.hi[axis] = cut;
    b2.lo[axis] = cut + 1;
    shrinkBox(b1, hist);
    shrinkBox(b2, hist);
    boxes[(size_t)best] = b1;
    if (b2.count) boxes.push_back(b2);
  }

  // Each colour is the mean of the pixels in its box.
  std::vector<double> sum((size_t)boxes.size() * 3, 0.0);
  std::vector<int> boxOf((size_t)HS * HS * HS, -1);
  for (int i = 0; i < (int)boxes.size(); i++) {
    const Box &b = boxes[(size_t)i];
    for (int r = b.lo[0]; r <= b.hi[0]; r++)
      for (int g = b.lo[1]; g <= b.hi[1]; g++)
        for (int bb = b.lo[2]; bb <= b.hi[2]; bb++) boxOf[(size_t)hidx(r, g, bb)] = i;
  }
  for (size_t i = 0; i < n; i++) {
    int k = boxOf[(size_t)hidx(pic24[3 * i] >> 3, pic24[3 * i + 1] >> 3, pic24[3 * i + 2] >> 3)];
    sum[(size_t)k * 3] += pic24[3 * i];
    sum[(size_t)k * 3 + 1] += pic24[3 * i + 1];
    sum[(size_t)k * 3 + 2] += pic24[3 * i + 2];
  }
  int ncol = (int)boxes.size();
  for (int i = 0; i < ncol; i++) {
    double c = (double)std::max(boxes[(size_t)i].count, 1L);
    rm[i] = (unsigned char)(sum[(size_t)i * 3] / c + 0.5);
    gm[i] = (unsigned char)(sum[(size_t)i * 3 + 1] / c + 0.5);
    bm[i] = (unsigned char)(sum[(size_t)i * 3 + 2] / c + 0.5);
  }
  numcols = ncol;

  // Floyd-Steinberg dithering; the nearest colour of each 5-bit cell is
  // found once and cached.
  std::vector<short> nearest((size_t)HS * HS * HS, -1);
  auto lookup = [&](int r, int g, int b) {
    size_t cell = (size_t)hidx(r >> 3, g >> 3, b >> 3);
    if (nearest[cell] < 0) {
      int cr = (r & ~7) + 4, cg = (g & ~7) + 4, cb = (b & ~7) + 4;
      long bestd = LONG_MAX;
      int besti = 0;
      for (int i = 0; i < ncol; i++) {
        long dr = cr - rm[i], dg = cg - gm[i], db = cb - bm[i];
        long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < bestd) {
          bestd = d;
          besti = i;
        }
      }
      nearest[cell] = (short)besti;
    }
    return nearest[cell];
  };
  std::vector<int> err0((size_t)(w + 2) * 3, 0), err1((size_t)(w + 2) * 3, 0);
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    std::fill(err1.begin(), err1.end(), 0);
    for (int x = 0; x < w; x++) {
      size_t i = (size_t)y * (size_t)w + (size_t)x;
      int v[3];
      for (int k = 0; k < 3; k++)
        v[k] = std::clamp(pic24[3 * i + (size_t)k] + err0[(size_t)(x + 1) * 3 + (size_t)k] / 16, 0, 255);
      int c = lookup(v[0], v[1], v[2]);
      out[i] = (unsigned char)c;
      int got[3] = {rm[c], gm[c], bm[c]};
      for (int k = 0; k < 3; k++) {
        int e = v[k] - got[k];
        err0[(size_t)(x + 2) * 3 + (size_t)k] += e * 7;
        err1[(size_t)x * 3 + (size_t)k] += e * 3;
        err1[(size_t)(x + 1) * 3 + (size_t)k] += e * 5;
        err1[(size_t)(x + 2) * 3 + (size_t)k] += e;
      }
    }
    std::swap(err0, err1);
  }
  return out;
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
