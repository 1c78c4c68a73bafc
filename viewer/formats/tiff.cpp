// TIFF reader through libtiff, from the file's bytes in memory. libtiff's
// RGBA interface decodes strips and tiles, every compression it was built
// with, grey, palette, RGB, CMYK and YCbCr at 1 to 16 bits, and hands back
// premultiplied alpha, which is composited over alphaBackground. Pictures
// of one grey or palette sample of 8 bits or fewer become 8-bit pictures.
// libtiff's errors and warnings go to handlers of this handle: the first
// error is the message, none is printed. A file of several pages shows
// page 1; the page keys' page files are decoded when first asked for.
#include "tiff.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/host.h"
#include "../ui/misc.h"
#include "alpha.h"
#include "filebytes.h"
#include "pages.h"
#include "pbm.h"

namespace {

// The name libtiff knows the file by; the info line names the file itself.
constexpr const char *TIFF_NAME = "qz-tiff";

// The file in memory as libtiff's client data, and the first error.
struct MemTiff {
  const unsigned char *data;
  toff_t size, pos;
  char msg[160];
  int ours;  // msg is the viewer's own text, not libtiff's
};

tmsize_t memRead(thandle_t h, void *buf, tmsize_t n)
{
  MemTiff *m = static_cast<MemTiff *>(h);
  if (n <= 0 || m->pos >= m->size) return 0;
  toff_t left = m->size - m->pos;
  toff_t k = (toff_t)n < left ? (toff_t)n : left;
  std::memcpy(buf, m->data + m->pos, (size_t)k);
  m->pos += k;
  return (tmsize_t)k;
}
tmsize_t memWrite(thandle_t, void *, tmsize_t) { return 0; }
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
  MemTiff *m = static_cast<MemTiff *>(h);
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
  if (off > UINT64_MAX - base) return (toff_t)-1;
  m->pos = base + off;
  return m->pos;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemTiff *>(h)->size; }
int noMap(thandle_t, void **, toff_t *) { return 0; }
void noUnmap(thandle_t, void *, toff_t) {}

int onError(TIFF *, void *user, const char *, const char *fmt, va_list ap)
{
  MemTiff *m = static_cast<MemTiff *>(user);
  if (m->msg[0]) return 1;
  std::vsnprintf(m->msg, sizeof m->msg, fmt, ap);
  // libtiff starts many messages with the file's name, which is ours.
  size_t k = std::strlen(TIFF_NAME);
  if (std::strncmp(m->msg, TIFF_NAME, k) == 0 && std::strncmp(m->msg + k, ": ", 2) == 0)
    std::memmove(m->msg, m->msg + k + 2, std::strlen(m->msg + k + 2) + 1);
  return 1;
}
int onWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

const char *compressionText(int c)
{
  switch (c) {
    case COMPRESSION_NONE: return "uncompressed";
    case COMPRESSION_LZW: return "LZW";
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return "JPEG";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return "Deflate";
    case COMPRESSION_PACKBITS: return "PackBits";
    case COMPRESSION_CCITTRLE: return "CCITT RLE";
    case COMPRESSION_CCITTFAX3: return "CCITT G3";
    case COMPRESSION_CCITTFAX4: return "CCITT G4";
    case COMPRESSION_LZMA: return "LZMA";
    case COMPRESSION_ZSTD: return "ZSTD";
    case COMPRESSION_WEBP: return "WebP";
    default: return "compressed";
  }
}

const char *photometricText(int p)
{
  switch (p) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: return "grey";
    case PHOTOMETRIC_PALETTE: return "palette";
    case PHOTOMETRIC_RGB: return "RGB";
    case PHOTOMETRIC_SEPARATED: return "CMYK";
    case PHOTOMETRIC_YCBCR: return "YCbCr";
    default: return "colour";
  }
}

// One page decoded.
struct Page {
  unsigned char *pic = nullptr;  // malloc'ed
  int w = 0, h = 0, type = PIC24, colType = F_FULLCOLOR;
  unsigned char r[256] = {}, g[256] = {}, b[256] = {};
  bool damaged = false;
  char kind[64] = "";
};

// 24-bit pixels of few colours as an 8-bit picture with the exact map;
// false (nothing changed) when they hold more than 256 colours.
bool toPic8(Page &pg)
{
  size_t n = (size_t)pg.w * (size_t)pg.h;
  unsigned char *p8 = static_cast<unsigned char *>(std::malloc(n ? n : 1));
  if (!p8) return false;
  // Open hashing on the 24-bit colour: at most 256 entries in 1024 slots.
  uint32_t keys[1024];
  int idx[1024];
  std::memset(idx, -1, sizeof idx);
  int ncol = 0;
  const unsigned char *s = pg.pic;
  for (size_t i = 0; i < n; i++, s += 3) {
    uint32_t key = (uint32_t)s[0] << 16 | (uint32_t)s[1] << 8 | s[2];
    uint32_t slot = (key * 2654435761u) >> 22;
    while (idx[slot] >= 0 && keys[slot] != key) slot = (slot + 1) & 1023;
    if (idx[slot] < 0) {
      if (ncol == 256) {
        std::free(p8);
        return false;
      }
      keys[slot] = key;
      idx[slot] = ncol;
      pg.r[ncol] = s[0], pg.g[ncol] = s[1], pg.b[ncol] = s[2];
      ncol++;
    }
    p8[i] = (unsigned char)idx[slot];
  }
  std::free(pg.pic);
  pg.pic = p8;
  pg.type = PIC8;
  return true;
}

// Decodes the current directory; false with m.msg set.
bool readPage(TIFF *tif, MemTiff &m, Page &pg)
{
  uint32_t w = 0, h = 0;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
  uint16_t nextra = 0, *extra = nullptr;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &nextra, &extra);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  if (const char *bad = CheckPicSize((long)w, (long)h, 4)) {
    std::snprintf(m.msg, sizeof m.msg, "%s", bad);
    m.ours = 1;
    return false;
  }
  if (!TIFFIsCODECConfigured(compression)) {
    std::snprintf(m.msg, sizeof m.msg, "compression scheme %d is not supported", compression);
    return false;
  }
  char emsg[1024] = "";
  if (!TIFFRGBAImageOK(tif, emsg)) {
    std::snprintf(m.msg, sizeof m.msg, "%.*s", (int)sizeof m.msg - 1, emsg);  // what fits
    return false;
  }
  size_t n = (size_t)w * (size_t)h;
  m.msg[0] = '\0';
  WaitCursor();
  uint16_t planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  if (photometric == PHOTOMETRIC_RGB && bps == 8 && spp == 3 && planar == PLANARCONFIG_CONTIG &&
      orientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(tif) && TIFFScanlineSize64(tif) == (uint64_t)w * 3) {
    // The commonest kind, 8-bit RGB in strips, row by row straight into
    // the picture: a third of the memory of the RGBA route, and quicker.
    pg.pic = static_cast<unsigned char *>(std::calloc(n, 3));
    if (!pg.pic) return std::snprintf(m.msg, sizeof m.msg, "not enough memory"), false;
    for (uint32_t y = 0; y < h; y++)
      if (TIFFReadScanline(tif, pg.pic + (size_t)y * w * 3, y, 0) < 0) {
        // The rows not read stay black, as on the RGBA route.
        if (!m.msg[0]) std::snprintf(m.msg, sizeof m.msg, "cannot decode row %u", y);
        pg.damaged = true;
        break;
      }
    pg.w = (int)w;
    pg.h = (int)h;
    pg.colType = F_FULLCOLOR;
    std::snprintf(pg.kind, sizeof pg.kind, "8-bit RGB, %s", compressionText(compression));
    return true;
  }
  uint32_t *raster = static_cast<uint32_t *>(std::calloc(n, 4));
  if (!raster) {
    std::snprintf(m.msg, sizeof m.msg, "not enough memory");
    return false;
  }
  // Not stopping at an error shows what a damaged file still holds.
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 0)) {
    if (!m.msg[0]) {
      std::free(raster);
      std::snprintf(m.msg, sizeof m.msg, "cannot decode the picture");
      return false;
    }
    pg.damaged = true;
  } else if (m.msg[0]) {
    pg.damaged = true;
  }
  // The RGBA buffer becomes the 24-bit picture in place.
  unsigned char *out = reinterpret_cast<unsigned char *>(raster);
  const unsigned char *bg = alphaBackground;
  for (size_t i = 0; i < n; i++) {
    uint32_t p = raster[i];
    unsigned a = TIFFGetA(p);
    unsigned c[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
    unsigned char *d = out + 3 * i;
    for (int k = 0; k < 3; k++) {
      // Premultiplied: the colour plus what shows of the background.
      unsigned v = c[k] + (bg[k] * (255 - a) + 127) / 255;
      d[k] = (unsigned char)(v > 255 ? 255 : v);
    }
  }
  pg.pic = out;
  if (unsigned char *smaller = static_cast<unsigned char *>(std::realloc(out, n * 3))) pg.pic = smaller;
  pg.w = (int)w;
  pg.h = (int)h;
  bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  bool oneSample = spp == 1 && nextra == 0;
  if (oneSample && bps <= 8 && (grey || photometric == PHOTOMETRIC_PALETTE)) toPic8(pg);
  pg.colType = grey && nextra == 0 ? (bps == 1 ? F_BWDITHER : F_GREYSCALE) : F_FULLCOLOR;
  std::snprintf(pg.kind, sizeof pg.kind, "%d-bit %s%s, %s%s", bps, photometricText(photometric),
                nextra ? "+alpha" : "", compressionText(compression), TIFFIsTiled(tif) ? ", tiled" : "");
  return true;
}

// Opens the TIFF file held in fb; nullptr with m.msg set (or empty).
TIFF *openTiff(const FileBytes &fb, MemTiff &m)
{
  m = MemTiff{fb.data.data(), (toff_t)fb.size(), 0, "", 0};
  TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
  if (!opts) {
    std::snprintf(m.msg, sizeof m.msg, "not enough memory");
    return nullptr;
  }
  TIFFOpenOptionsSetErrorHandlerExtR(opts, onError, &m);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, onWarning, &m);
  // A hostile header may ask libtiff for any buffer (a strip, a tag's
  // values): none larger than what the decoding budget leaves.
  unsigned long long left = decodeBudget > decodeHeld ? decodeBudget - decodeHeld : 0;
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, (tmsize_t)(left < (1ULL << 20) ? 1ULL << 20 : left));
  // "m": no memory mapping, the bytes are ours already.
  TIFF *tif = TIFFClientOpenExt(TIFF_NAME, "rm", &m, memRead, memWrite, memSeek, memClose, memSize, noMap, noUnmap, opts);
  TIFFOpenOptionsFree(opts);
  return tif;
}

// PageMaker: page n of the TIFF file source as a PPM file out. Pages are
// decoded when the page keys reach them, never all at once.
bool makePage(const char *source, int n, const char *out, std::string &why)
{
  FileBytes fb;
  if (int rv = fb.load(source)) {
    why = rv == FileBytes::TOOBIG ? FileBytes::tooBigText : "can't read the file";
    return false;
  }
  MemTiff m;
  TIFF *tif = openTiff(fb, m);
  if (!tif) {
    why = std::string("TIFF error: ") + (m.msg[0] ? m.msg : "not a readable TIFF file");
    return false;
  }
  Page pg;
  bool ok = TIFFSetDirectory(tif, (tdir_t)(n - 1)) && readPage(tif, m, pg);
  TIFFClose(tif);
  if (!ok) {
    why = m.ours ? m.msg : std::string("TIFF error: ") + (m.msg[0] ? m.msg : "no such page");
    return false;
  }
  int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  FILE *fp = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!fp && fd >= 0) close(fd);
  int rv = fp ? WritePBM(fp, pg.pic, pg.type, pg.w, pg.h, pg.r, pg.g, pg.b, 256, F_FULLCOLOR, 1, nullptr) : -1;
  int err = errno;
  if (fp && std::fclose(fp) != 0 && rv == 0) rv = -1, err = errno;
  std::free(pg.pic);
  if (rv != 0) why = std::string("cannot write the page: ") + std::strerror(err);
  return rv == 0;
}

}  // namespace

int LoadTIFF(const char *fname, PICDESC *pinfo)
{
  auto fail = [&](const char *msg) { return LoadFailed(pinfo, fname, msg); };
  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, "can't open file")) return fail(why);
  long filesize = (long)fb.size();

  MemTiff m;
  TIFF *tif = openTiff(fb, m);
  auto libFail = [&](const char *fallback) {
    char msg[200];
    std::snprintf(msg, sizeof msg, "TIFF error: %s", m.msg[0] ? m.msg : fallback);
    return fail(msg);
  };
  if (!tif) return libFail("not a readable TIFF file");

  Page pg;
  if (!readPage(tif, m, pg)) {
    TIFFClose(tif);
    return m.ours ? fail(m.msg) : libFail("cannot decode the picture");
  }
  if (pg.damaged) SetISTR(1, "%s:  TIFF data damaged (%s).", BaseName(fname), m.msg);

  char *desc = nullptr;
  if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &desc) && desc && *desc) AppendComment(pinfo, desc, std::strlen(desc), 0);

  int pages = (int)TIFFNumberOfDirectories(tif);
  if (pages > 1) {
    // The other pages are decoded when asked for (pages.h).
    std::string base;
    if (!ReservePageBase(base) || !KeepPageSource(base, fname, makePage)) {
      if (!base.empty()) ReleasePageBase(base);
      TIFFClose(tif);
      std::free(pg.pic);
      return fail("Unable to build temporary filename");
    }
    pinfo->pageCount = pages;
    std::snprintf(pinfo->pageBase, sizeof pinfo->pageBase, "%s", base.c_str());
  }
  TIFFClose(tif);

  pinfo->pic = pg.pic;
  pinfo->type = pg.type;
  std::memcpy(pinfo->r, pg.r, 256);
  std::memcpy(pinfo->g, pg.g, 256);
  std::memcpy(pinfo->b, pg.b, 256);
  pinfo->w = pinfo->normW = pg.w;
  pinfo->h = pinfo->normH = pg.h;
  pinfo->saveFormat = F_NONE;
  pinfo->colType = pg.colType;
  if (pages > 1)
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "TIFF, %s, %d pages.  (%ld bytes)", pg.kind, pages, filesize);
  else
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "TIFF, %s.  (%ld bytes)", pg.kind, filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d TIFF.", pg.w, pg.h);
  return 1;
}

bool ProbeTIFF(const unsigned char *m, size_t n, const char *)
{
  if (n < 4) return false;
  bool le = m[0] == 'I' && m[1] == 'I' && (m[2] == 42 || m[2] == 43) && m[3] == 0;
  bool be = m[0] == 'M' && m[1] == 'M' && m[2] == 0 && (m[3] == 42 || m[3] == 43);
  return le || be;
}
