// The format registry (see registry.h): the rows, the compile-time checks
// that every file-type code and save identifier has its row, and what is
// derived from them: detection, the writers by identifier, name and
// suffix, the dialog's labels and suffixes, the thumbnail and icon texts.
// Also the writers' adapters (SavePic to each format's writer), the save
// colour conversions and the safe output routine every writer goes through.
#include "registry.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "../core/conv824.h"
#include "../core/host.h"
#include "../core/safeout.h"
#include "../core/ximage.h"
#include "../ui/misc.h"
#include "bmp.h"
#include "fits.h"
#include "gif.h"
#include "gs.h"
#include "iff.h"
#include "iris.h"
#include "jpeg.h"
#include "pbm.h"
#include "pcx.h"
#include "pds.h"
#include "pm.h"
#include "png.h"
#include "ps.h"
#include "rle.h"
#include "sunras.h"
#include "targa.h"
#include "tiff.h"
#include "webp.h"
#include "xbm.h"
#include "xpm.h"
#include "xwd.h"

namespace {
// ---------------------------------------------------------------- readers

// gzip, compress, pack and LZH data: everything gzip -d expands (the main
// unit expands it; no reader takes it).
bool probeCompressed(const unsigned char *m, size_t n, const char *)
{
  return n >= 2 && m[0] == 0x1f && (m[1] == 0x8b || m[1] == 0x9d || m[1] == 0x1e || m[1] == 0xa0);
}

// A reader that takes no quick flag, as a row's loader.
template <int (*load)(const char *, PICDESC *)>
int noQuick(const char *fname, PICDESC *pinfo, int)
{
  return load(fname, pinfo);
}

// Thumbnail kind texts read from the reader's description.
std::string describeGIF(const PICDESC &pinfo)
{
  return std::strstr(pinfo.fullInfo, "GIF89") ? "GIF89 file" : "GIF87 file";
}
std::string describePNM(const PICDESC &pinfo)
{
  return std::string(std::strstr(pinfo.fullInfo, "raw") ? "Raw " : "Ascii ") +
         std::string(pinfo.fullInfo, strnlen(pinfo.fullInfo, 3)) + " file";
}

// ---------------------------------------------------------------- writers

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

// WebP holds RGB only: grey, black-and-white and reduced kinds are made
// first and written as RGB.
int writeWebPFile(FILE *fp, const SavePic &sp)
{
  SaveBuffer buf;
  SavePic conv;
  if (!ConvertSaveColors(sp, sp.colorstyle, buf, conv)) {
    errno = ENOMEM;
    return -1;
  }
  return WriteWebP(fp, conv.pic, conv.ptype, conv.w, conv.h, conv.r, conv.g, conv.b);
}

int writePostScript(FILE *fp, const SavePic &sp)
{
  const char *title = sp.title ? sp.title : sp.name ? sp.name : "";
  return writePS(fp, sp.pic, sp.ptype, sp.w, sp.h, sp.r, sp.g, sp.b, sp.numcols, sp.colorstyle, title);
}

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

// ---------------------------------------------------------------- the rows

// One row per file-type code. A new format is its unit (probe, reader,
// writer), one row here and its tests. Order: the first probe that matches
// names the type, so the exact magic numbers come first, in any order; the
// weak probes come last, Targa (no magic at all: a suffix and a plausible
// header) before PCX (two bytes), because a Targa ID field of 10 bytes
// starts like a PCX header. A format's first writer of a save identifier
// is the dialog's and carries its label.
constexpr FileFormat rows[] = {
    {.ftype = RFT_GIF, .probe = ProbeGIF, .load = noQuick<LoadGIF>,
     .writers = {{.name = "gif", .suffixes = {"gif"}, .write = writeGIF, .id = F_GIF, .label = "GIF"}},
     .describe = describeGIF, .icon = "GIF"},
    {.ftype = RFT_PBM, .probe = ProbePBM, .load = noQuick<LoadPBM>,
     .writers = {// The dialog's raw entry writes P6, P5 or P4 by the colours chosen.
                 {.name = "pnm", .write = writePNMRaw, .id = F_PBMRAW, .label = "PBM/PGM/PPM (raw)"},
                 {.name = "ppm", .suffixes = {"ppm", "pnm"}, .write = writePPM, .id = F_PBMRAW},
                 {.name = "pgm", .suffixes = {"pgm"}, .write = writePGM, .id = F_PBMRAW, .colors = F_GREYSCALE},
                 {.name = "pbm", .suffixes = {"pbm"}, .write = writePBMBits, .id = F_PBMRAW, .colors = F_BWDITHER},
                 {.name = "pnm-ascii", .write = writePNMAscii, .id = F_PBMASCII, .label = "PBM/PGM/PPM (ascii)"}},
     .describe = describePNM, .icon = "PNM"},
    {.ftype = RFT_COMPRESS, .probe = probeCompressed, .icon = "Z"},
    {.ftype = RFT_XBM, .probe = ProbeXBM, .load = noQuick<LoadXBM>,
     .writers = {{.name = "xbm", .suffixes = {"xbm", "bm"}, .write = writeXBM, .id = F_XBM, .colors = F_BWDITHER,
                  .label = "X11 Bitmap"}},
     .kind = "X11 bitmap file", .icon = "XBM"},
    {.ftype = RFT_SUNRAS, .probe = ProbeSunRas, .load = noQuick<LoadSunRas>,
     .writers = {{.name = "ras", .suffixes = {"ras"}, .write = writeSunRas, .id = F_SUNRAS, .label = "Sun Rasterfile"}},
     .kind = "Sun rasterfile", .icon = "SUN"},
    {.ftype = RFT_BMP, .probe = ProbeBMP, .load = noQuick<LoadBMP>,
     .writers = {{.name = "bmp", .suffixes = {"bmp"}, .write = writeBMP, .id = F_BMP, .label = "BMP"}},
     .kind = "BMP file", .icon = "BMP"},
    {.ftype = RFT_UTAHRLE, .probe = ProbeRLE, .load = noQuick<LoadRLE>, .kind = "Utah RLE file", .icon = "RLE"},
    {.ftype = RFT_IRIS, .probe = ProbeIRIS, .load = noQuick<LoadIRIS>,
     .writers = {{.name = "rgb", .suffixes = {"rgb"}, .write = writeIRIS, .seeks = true, .id = F_IRIS,
                  .label = "IRIS RGB", .aliases = {"bw", "sgi"}}},
     .kind = "Iris RGB file", .icon = "RGB"},
    {.ftype = RFT_JFIF, .probe = ProbeJFIF, .load = LoadJFIF,
     .writers = {{.name = "jpeg", .suffixes = {"jpg", "jpeg", "jfif"}, .write = writeJPEG, .id = F_JPEG, .label = "JPEG"}},
     .kind = "JPEG file", .icon = "JPEG"},
    {.ftype = RFT_TIFF, .probe = ProbeTIFF, .load = noQuick<LoadTIFF>, .kind = "TIFF file", .icon = "TIFF",
     .readSuffixes = {"tif", "tiff"}},
    {.ftype = RFT_PS, .probe = ProbePS, .load = noQuick<LoadGhostscript>,
     .writers = {{.name = "ps", .suffixes = {"ps", "eps"}, .write = writePostScript, .id = F_PS, .label = "PostScript"}},
     .kind = "PostScript file", .icon = "PS"},
    {.ftype = RFT_PDF, .probe = ProbePDF, .load = noQuick<LoadGhostscript>, .kind = "PDF file", .icon = "PDF"},
    {.ftype = RFT_IFF, .probe = ProbeIFF, .load = noQuick<LoadIFF>, .kind = "ILBM file", .icon = "ILBM"},
    {.ftype = RFT_XPM, .probe = ProbeXPM, .load = noQuick<LoadXPM>,
     .writers = {{.name = "xpm", .suffixes = {"xpm"}, .write = writeXPM, .id = F_XPM, .label = "XPM"}},
     .kind = "XPM file", .icon = "XPM"},
    {.ftype = RFT_FITS, .probe = ProbeFITS, .load = LoadFITS,
     .writers = {{.name = "fits", .suffixes = {"fts", "fits"}, .write = writeFITS, .id = F_FITS, .colors = F_GREYSCALE,
                  .label = "FITS"}},
     .kind = "FITS file", .icon = "FITS"},
    {.ftype = RFT_PDSVICAR, .probe = ProbePDS, .load = noQuick<LoadPDS>, .kind = "PDS/VICAR file", .icon = "PDS"},
    {.ftype = RFT_PM, .probe = ProbePM, .load = noQuick<LoadPM>,
     .writers = {{.name = "pm", .suffixes = {"pm"}, .write = writePM, .id = F_PM, .label = "PM"}},
     .kind = "PM file", .icon = "PM"},
    {.ftype = RFT_XWD, .probe = ProbeXWD, .load = noQuick<LoadXWD>, .kind = "XWD file", .icon = "XWD"},
    {.ftype = RFT_PNG, .probe = ProbePNG, .load = noQuick<LoadPNG>,
     .writers = {{.name = "png", .suffixes = {"png"}, .write = writePNGFile, .id = F_PNG, .label = "PNG"}},
     .kind = "PNG file", .icon = "PNG"},
    {.ftype = RFT_WEBP, .probe = ProbeWebP, .load = noQuick<LoadWebP>,
     .writers = {{.name = "webp", .suffixes = {"webp"}, .write = writeWebPFile, .id = F_WEBP, .label = "WebP"}},
     .kind = "WebP file", .icon = "WEBP"},
    // The weak probes, last (see above).
    {.ftype = RFT_TARGA, .probe = ProbeTarga, .load = noQuick<LoadTarga>,
     .writers = {{.name = "tga", .suffixes = {"tga"}, .write = writeTarga, .id = F_TARGA, .label = "Targa (24-bit)"}},
     .kind = "Targa file", .icon = "TGA"},
    {.ftype = RFT_PCX, .probe = ProbePCX, .load = noQuick<LoadPCX>, .kind = "PCX file", .icon = "PCX"},
};

// ---------------------------------------------------------------- the checks

// The save identifier the dialog uses for "Filename List": no format's.
constexpr int FILELIST_ID = F_PM + 1;

constexpr bool sameText(const char *a, const char *b)
{
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

// Calls f for each suffix of a list (the used ones come first).
template <size_t N, typename F>
constexpr void eachSuffix(const std::string_view (&list)[N], F f)
{
  for (size_t i = 0; i < N && !list[i].empty(); i++) f(list[i]);
}

constexpr int writerCount(const FileFormat &r)
{
  int n = 0;
  while (n < MAX_FORMAT_WRITERS && r.writers[n].name[0]) n++;
  return n;
}

// Every code from RFT_GIF to the last has exactly one row, and nothing else does.
constexpr bool oneRowPerCode()
{
  for (int code = RFT_UNKNOWN + 1; code < RFT_END; code++) {
    int n = 0;
    for (const FileFormat &r : rows) n += r.ftype == code;
    if (n != 1) return false;
  }
  for (const FileFormat &r : rows)
    if (r.ftype <= RFT_UNKNOWN || r.ftype >= RFT_END) return false;
  return true;
}

// Each row is complete: an icon text, its writers first, each with a save
// identifier (no function pointer can be read here: the tests check that
// every probe, reader and writer is set).
constexpr bool rowsComplete()
{
  for (const FileFormat &r : rows) {
    if (!r.icon[0]) return false;
    for (int i = 0; i < MAX_FORMAT_WRITERS; i++) {
      const SaveFormat &w = r.writers[i];
      if (i >= writerCount(r)) {
        if (w.id != F_NONE || w.label[0] || !w.suffixes[0].empty()) return false;
        continue;
      }
      if (w.id < 0 || w.id >= F_END || w.id == FILELIST_ID) return false;
    }
  }
  return true;
}

// Every save identifier but the dialog's "Filename List" has writers, all
// in one row, and its first writer (and only it) carries a label.
constexpr bool oneWriterPerId()
{
  for (int id = 0; id < F_END; id++) {
    if (id == FILELIST_ID) continue;
    int labels = 0, rowsWith = 0;
    bool first = true;
    for (const FileFormat &r : rows) {
      bool here = false;
      for (int i = 0; i < writerCount(r); i++) {
        const SaveFormat &w = r.writers[i];
        if (w.id != id) continue;
        here = true;
        if (w.label[0]) {
          if (!first) return false;
          labels++;
        }
        first = false;
      }
      rowsWith += here;
    }
    if (labels != 1 || rowsWith != 1) return false;
  }
  return true;
}

// No suffix chooses two writers (or a writer and a read-only format), and
// no --format name is given twice.
constexpr bool suffixesAndNamesUnique()
{
  bool ok = true;
  auto allWords = [](auto f) {
    for (const FileFormat &r : rows) {
      eachSuffix(r.readSuffixes, f);
      for (int i = 0; i < writerCount(r); i++) {
        eachSuffix(r.writers[i].suffixes, f);
        eachSuffix(r.writers[i].aliases, f);
      }
    }
  };
  allWords([&](std::string_view w) {
    int seen = 0;
    allWords([&](std::string_view v) { seen += w == v; });
    ok = ok && seen == 1;
  });
  for (const FileFormat &r : rows)
    for (int i = 0; i < writerCount(r); i++) {
      int seen = 0;
      for (const FileFormat &s : rows)
        for (int j = 0; j < writerCount(s); j++) seen += sameText(r.writers[i].name, s.writers[j].name);
      ok = ok && seen == 1;
    }
  return ok;
}

static_assert(oneRowPerCode(), "every file-type code has exactly one row");
static_assert(rowsComplete(), "every row has its icon text; writers come first, each with its identifier");
static_assert(oneWriterPerId(), "every save identifier has its writers in one row, the first labelled");
static_assert(suffixesAndNamesUnique(), "a suffix or --format name chooses one writer");

// Row index of each code, -1 for none.
constexpr std::array<int, RFT_END> rowIndex = [] {
  std::array<int, RFT_END> a{};
  for (int &i : a) i = -1;
  for (int i = 0; i < (int)std::size(rows); i++) a[(size_t)rows[i].ftype] = i;
  return a;
}();

// The first writer, in row order, that f accepts.
template <typename F>
const SaveFormat *findWriter(F f)
{
  for (const FileFormat &r : rows)
    for (int i = 0; i < writerCount(r); i++)
      if (f(r.writers[i])) return &r.writers[i];
  return nullptr;
}

template <size_t N>
bool inList(const std::string_view (&list)[N], const char *word)
{
  bool found = false;
  // The lists' texts are literals: data() ends with a zero byte.
  eachSuffix(list, [&](std::string_view w) { found = found || strcasecmp(w.data(), word) == 0; });
  return found;
}

}  // namespace

// ---------------------------------------------------------------- derived

std::span<const FileFormat> FileFormats() { return rows; }

const FileFormat *FileFormatOf(int ftype)
{
  if (ftype <= RFT_UNKNOWN || ftype >= RFT_END) return nullptr;
  int i = rowIndex[(size_t)ftype];
  return i < 0 ? nullptr : &rows[i];
}

int ProbeFileType(const unsigned char *magic, size_t n, const char *name)
{
  for (const FileFormat &r : rows)
    if (r.probe(magic, n, name)) return r.ftype;
  return RFT_UNKNOWN;
}

std::string FormatKindText(const PICDESC &pinfo, int rft)
{
  const FileFormat *r = FileFormatOf(rft);
  if (r && r->describe) return r->describe(pinfo);
  if (r && r->kind[0]) return r->kind;
  return "file of unknown type";
}

const char *FormatIconText(int rft)
{
  const FileFormat *r = FileFormatOf(rft);
  return r ? r->icon : "";
}

const char *SaveFormatLabel(int id)
{
  const SaveFormat *w = SaveFormatById(id);
  return w && w->label[0] ? w->label : nullptr;
}

const char *SaveFormatSuffix(int id, int col)
{
  for (const FileFormat &r : rows) {
    bool hasId = false;
    for (int i = 0; i < writerCount(r); i++) hasId = hasId || r.writers[i].id == id;
    if (!hasId) continue;
    const SaveFormat *first = nullptr;
    for (int i = 0; i < writerCount(r); i++) {
      const SaveFormat &w = r.writers[i];
      if (w.suffixes[0].empty()) continue;  // no suffix of its own
      if (w.colors == col && col != F_NOCOLTYPE) return w.suffixes[0].data();
      if (!first) first = &w;
    }
    return first ? first->suffixes[0].data() : nullptr;
  }
  return nullptr;
}

bool IsFormatSuffix(const char *suffix)
{
  for (const FileFormat &r : rows) {
    if (inList(r.readSuffixes, suffix)) return true;
    for (int i = 0; i < writerCount(r); i++)
      if (inList(r.writers[i].suffixes, suffix)) return true;
  }
  return false;
}

const SaveFormat *SaveFormatById(int id)
{
  return findWriter([id](const SaveFormat &w) { return w.id == id; });
}

const SaveFormat *FindSaveFormat(const char *name)
{
  return findWriter([name](const SaveFormat &w) { return strcasecmp(w.name, name) == 0; });
}

const SaveFormat *SaveFormatBySuffix(const char *outname)
{
  const char *base = BaseName(outname);
  const char *dot = std::strrchr(base, '.');
  if (!dot || !dot[1]) return nullptr;
  const char *suffix = dot + 1;
  return findWriter([suffix](const SaveFormat &w) { return inList(w.suffixes, suffix) || inList(w.aliases, suffix); });
}

const SaveFormat *SaveFormatForFile(const char *outname)
{
  const SaveFormat *f = SaveFormatBySuffix(outname);
  return f ? f : FindSaveFormat("ppm");
}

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
    SetISTR(1, "%s:  %s", outname, SafeOutReason(errno));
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
