// PBM/PGM/PPM reader and writer. The reader keeps every '#' comment of the
// file as the picture comment; numbers are counted in numgot so a short file
// is reported as truncated (a warning) while stray characters are garbage (a
// failure). Samples wider than 8 bits are shifted down to 8; raw samples of
// two bytes are read most significant byte first, as every writer stores them.
#include "pbm.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {

// Longest comment line kept; the rest of a longer '#' line is read and dropped, so each stored
// comment line is at most this many characters plus its line feed.
constexpr size_t MAXCOMMENT = 250;

// Per-load state: the record collecting comments, the garbage flag and the
// count of numbers (or bitmap pixels) read.
PICDESC *curDesc;
// Set by getint and getbit when a character other than a digit, separator or '#' comes before a
// number; LoadPBM fails on it after the header and again after the data.
int garbage;
// Counts numbers returned by getint and bits by getbit; LoadPBM resets it before the data, and
// loadSamples compares it before and after a call to tell a real 0 from the end of the file.
long numgot;

// Commas count as separators as well as whitespace.
bool isSeparator(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// Reads the rest of a '#' line and appends it, plus a line feed, to the
// record's comment.
void readComment(FileBytes &fb, bool dropBlank)
{
  char line[MAXCOMMENT + 2];
  size_t n = 0;
  int c = fb.getc();
  // Header comments lose the single blank after '#'; comments inside bitmap data keep it.
  if (dropBlank && c == ' ') c = fb.getc();
  while (c != EOF && c != '\n') {
    if (n < MAXCOMMENT) line[n++] = (char)c;
    c = fb.getc();
  }
  line[n++] = '\n';
  // An allocation failure while keeping a comment ends the program instead of failing the load.
  if (!AppendComment(curDesc, line, n, 0)) FatalError("malloc failure in qzpbm getint");
}

int getint(FileBytes &fb)
{
  int c;
  for (;;) {
    c = fb.getc();
    // End of file returns 0 without bumping numgot, so callers must check numgot rather than the
    // value.
    if (c == EOF) return 0;
    if (c == '#') {
      readComment(fb, true);
      continue;
    }
    if (c >= '0' && c <= '9') break;
    if (!isSeparator(c)) garbage = 1;
  }
  long v = 0;
  while (c >= '0' && c <= '9') {
    // Growth stops once v reaches INT_MAX, so a long run of digits still ends up clamped to
    // INT_MAX below.
    if (v < INT_MAX) v = v * 10 + (c - '0');
    c = fb.getc();
  }
  // Any other character after the digits is consumed. For raw files this single byte after the
  // maximum value is what separates the header from the binary data.
  if (c == '#') fb.ungetc(c);  // the next number keeps that comment
  numgot++;
  return v > INT_MAX ? INT_MAX : (int)v;
}

// Plain bitmap pixels are single '0' or '1' characters, so "101" is three pixels with no
// separators needed; returns -1 at the end of the file.
int getbit(FileBytes &fb)
{
  for (;;) {
    int c = fb.getc();
    if (c == EOF) return -1;
    if (c == '#') {
      readComment(fb, false);
      continue;
    }
    if (c == '0' || c == '1') {
      numgot++;
      return c - '0';
    }
    if (!isSeparator(c)) garbage = 1;
  }
}

// Reads one raw sample of one or two bytes; -1 at the end of the file.
int getRawSample(FileBytes &fb, bool twoBytes)
{
  int hi = fb.getc();
  if (hi == EOF || !twoBytes) return hi;
  int lo = fb.getc();
  if (lo == EOF) return -1;
  // Two-byte samples are most significant byte first: bytes 0x01 0x2C give 300.
  return (hi << 8) | lo;
}

inline unsigned char clampByte(long v) { return v > 255 ? 255 : (unsigned char)v; }

// Fills pix with one byte per pixel, 0 or 1. trunc is set only for raw data; a short plain file is
// caught by the caller through numgot.
void loadBitmap(FileBytes &fb, int raw, int w, int h, unsigned char *pix, bool &trunc)
{
  if (!raw) {
    for (int y = 0; y < h; y++) {
      if ((y & 63) == 0) WaitCursor();
      for (int x = 0; x < w; x++) {
        int bit = getbit(fb);
        if (bit < 0) return;  // the rest stays 0
        *pix++ = (unsigned char)bit;
      }
    }
    return;
  }
  // Raw rows are padded to whole bytes: a width of 10 takes 2 bytes, the last 6 bits unused.
  size_t rowBytes = ((size_t)w + 7) / 8;
  std::vector<unsigned char> row(rowBytes);
  for (int y = 0; y < h; y++) {
    if ((y & 15) == 0) WaitCursor();
    size_t got = fb.read(row.data(), rowBytes);
    if (got < rowBytes) {
      trunc = true;
      std::memset(row.data() + got, 0, rowBytes - got);
    }
    // The most significant bit is the leftmost pixel.
    for (int x = 0; x < w; x++) *pix++ = (row[(size_t)x >> 3] >> (7 - (x & 7))) & 1;
    if (trunc) {
      // After a short row the remaining rows are zeroed and reading stops.
      std::memset(pix, 0, (size_t)(h - y - 1) * (size_t)w);
      return;
    }
  }
}

// Reads n samples (greymap values or pixmap channels), shifted by s.
// Returns the number of samples found in the file.
long loadSamples(FileBytes &fb, int raw, int maxv, int s, int w, int h, int spp, unsigned char *pix)
{
  size_t rowLen = (size_t)w * (size_t)spp;
  // One-byte raw samples need no shift (s is 0 when maxv is below 256), so they are read straight
  // into pix, 64 rows at a time.
  if (raw && maxv < 256) {
    size_t total = 0;
    for (int y = 0; y < h; y += 64) {
      WaitCursor();
      size_t rows = (size_t)(h - y < 64 ? h - y : 64);
      size_t got = fb.read(pix + (size_t)y * rowLen, rows * rowLen);
      total += got;
      if (got < rows * rowLen) break;
    }
    return (long)total;
  }
  long count = 0;
  unsigned char *p = pix;
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    for (size_t i = 0; i < rowLen; i++) {
      long v;
      if (raw) {
        v = getRawSample(fb, true);
        if (v < 0) return count;
        count++;
      } else {
        long before = numgot;
        v = getint(fb);
        if (numgot == before) return count;  // end of file
        count++;
      }
      *p++ = clampByte(v >> s);
    }
  }
  return count;
}

}  // namespace

int LoadPBM(const char *fname, PICDESC *pinfo)
{
  curDesc = pinfo;
  garbage = 0;
  numgot = 0;

  auto fail = [&](const char *msg) { return LoadFailed(pinfo, fname, msg); };
  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, "can't open file")) return fail(why);
  long filesize = (long)fb.size();

  int c = fb.getc(), c1 = fb.getc();
  // Magic P1 to P6: P1 to P3 are plain text, P4 to P6 raw, and (magic - 1) % 3 gives the kind,
  // e.g. P5 gives 1, a greymap.
  if (c != 'P' || c1 < '1' || c1 > '6') return fail("unknown format");
  int magic = c1 - '0';
  int raw = magic >= 4;
  int kind = (magic - 1) % 3;  // 0 bitmap, 1 greymap, 2 pixmap

  int w = getint(fb);
  int h = getint(fb);
  int maxv = 1;
  if (kind != 0) maxv = getint(fb);
  // A missing or zero maximum value fails here, as does any garbage seen while reading the header
  // numbers.
  if (maxv < 1 || garbage) return fail("Garbage characters in header.");
  if (const char *bad = CheckPicSize(w, h, kind == 2 ? 3 : 1)) return fail(bad);

  // s is the smallest shift bringing maxv to 255 or below: maxv 65535 gives s 8 and m 255; maxv
  // 300 gives s 1 and m 150.
  int s = 0;
  while ((maxv >> s) > 255) s++;
  int m = maxv >> s;

  size_t npix = (size_t)w * (size_t)h;
  long expected = (long)(kind == 2 ? npix * 3 : npix);
  long got;
  bool trunc = false;

  if (kind == 2) {
    pinfo->pic = static_cast<unsigned char *>(std::calloc(npix * 3, 1));
    // A failed colour buffer ends the program, while a failed one-byte buffer only fails the load.
    if (!pinfo->pic) FatalError("couldn't malloc 'pic24'");
  } else {
    pinfo->pic = static_cast<unsigned char *>(std::calloc(npix, 1));
    if (!pinfo->pic) return fail("couldn't malloc 'pic8'");
  }

  // The header numbers are not counted, so numgot holds only data values from here on.
  numgot = 0;
  if (kind == 0) {
    loadBitmap(fb, raw, w, h, pinfo->pic, trunc);
    // Raw bitmaps report truncation through trunc, so their count is taken as complete.
    got = raw ? expected : numgot;
  } else {
    got = loadSamples(fb, raw, maxv, s, w, h, kind == 2 ? 3 : 1, pinfo->pic);
  }
  if (got != expected) trunc = true;

  if (garbage) return fail("Garbage characters in image data.");
  // A truncated image is still returned; only a warning is shown.
  if (trunc) SetISTR(1, "%s:  %s", BaseName(fname), "File appears to be truncated.");

  const char *form = raw ? "raw" : "ascii";
  pinfo->normW = pinfo->w = w;
  pinfo->normH = pinfo->h = h;
  pinfo->saveFormat = raw ? F_PBMRAW : F_PBMASCII;
  if (kind == 0) {
    pinfo->type = PIC8;
    // In PBM, value 0 is white and 1 is black.
    pinfo->r[0] = pinfo->g[0] = pinfo->b[0] = 255;
    pinfo->r[1] = pinfo->g[1] = pinfo->b[1] = 0;
    pinfo->colType = F_BWDITHER;
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "PBM, %s format.  (%ld bytes)", form, filesize);
    std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d PBM.", w, h);
  } else if (kind == 1) {
    pinfo->type = PIC8;
    // Samples above the maximum value show as white.
    for (int i = 0; i < 256; i++)
      pinfo->r[i] = pinfo->g[i] = pinfo->b[i] = i <= m ? (unsigned char)(i * 255 / m) : 255;
    pinfo->colType = F_GREYSCALE;
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "PGM, %s format.  (%ld bytes)", form, filesize);
    std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d PGM.", w, h);
  } else {
    pinfo->type = PIC24;
    // Colour samples are rescaled in place to the range 0 to 255 unless m is already 255; values
    // above m clamp to 255.
    if (m <= 254) {
      unsigned char scale[256];
      for (int i = 0; i < 256; i++) scale[i] = clampByte((long)i * 255 / m);
      for (size_t i = 0; i < npix * 3; i++) pinfo->pic[i] = scale[pinfo->pic[i]];
    }
    pinfo->colType = F_FULLCOLOR;
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "PPM, %s format.  (%ld bytes)", form, filesize);
    std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d PPM.", w, h);
  }
  return 1;
}

// ---------------------------------------------------------------- writer

int WritePBM(FILE *fp, const unsigned char *pixels, int ptype, int w, int h,
             const unsigned char *rmap, const unsigned char *gmap,
             const unsigned char *bmap, int ncolors, int colorstyle, int raw,
             const char *comment)
{
  // colorstyle 0 writes P3 or P6, 1 writes P2 or P5, and 2 writes P1 or P4; magic % 3 == 1 picks
  // the bitmap forms.
  int magic = (colorstyle == 0 ? 3 : colorstyle == 1 ? 2 : 1) + (raw ? 3 : 0);
  if (magic % 3 == 1 && ptype == PIC24) FatalError("PIC24 and B/W Stipple in WritePBM()\n");

  std::fprintf(fp, "P%d\n", magic);
  std::fprintf(fp, "# CREATOR: QZ %s\n", QZ_VERSION);
  if (comment) {
    for (const char *sp = comment; *sp;) {
      // Readers end a comment at a carriage return too.
      size_t len = std::strcspn(sp, "\r\n");
      std::fprintf(fp, "# %.*s\n", (int)len, sp);
      // Steps over the line break that ended this piece, if any, so each line of the comment
      // becomes its own '#' line.
      sp += len + (sp[len] ? 1 : 0);
    }
  }
  std::fprintf(fp, "%d %d\n", w, h);
  // Bitmaps have no maximum value line.
  if (colorstyle != 2) std::fprintf(fp, "255\n");
  if (std::ferror(fp)) return -1;

  const unsigned char *pp = pixels;
  int len = 0;

  if (colorstyle == 2) {
    // Pixel value 0 is written black when map entry 0 is the darker one.
    bool inv = MONO(rmap[0], gmap[0], bmap[0]) < MONO(rmap[1], gmap[1], bmap[1]);
    for (int y = 0; y < h; y++) {
      if ((y & 15) == 0) WaitCursor();
      if (!raw) {
        for (int x = 0; x < w; x++, pp++) {
          int bit = (*pp != 0) != inv;
          std::fputs(bit ? "1 " : "0 ", fp);
          len += 2;
          // Breaks plain lines before they pass about 70 characters.
          if (len > 68) {
            putc('\n', fp);
            len = 0;
          }
        }
      } else {
        int acc = 0, n = 0;
        for (int x = 0; x < w; x++, pp++) {
          acc = (acc << 1) | (*pp != 0);
          if (++n == 8) {
            putc(inv ? ~acc & 0xff : acc, fp);
            acc = n = 0;
          }
        }
        if (n) {
          // A row's last partial byte inverts only its n real bits, then shifts them to the top:
          // with a width of 10, two bits are followed by six zero pad bits.
          if (inv) acc = ~acc & ((1 << n) - 1);
          putc(acc << (8 - n), fp);
        }
      }
    }
  } else if (colorstyle == 1) {
    // Zero-filled so pixel values beyond ncolors write as 0.
    unsigned char grey[256] = {};
    if (ptype == PIC8)
      for (int i = 0; i < ncolors && i < 256; i++) grey[i] = (unsigned char)MONO(rmap[i], gmap[i], bmap[i]);
    std::vector<unsigned char> row((size_t)w);
    for (int y = 0; y < h; y++) {
      if ((y & 15) == 0) WaitCursor();
      for (int x = 0; x < w; x++) {
        int v;
        if (ptype == PIC8) {
          v = grey[*pp++];
        } else {
          v = MONO(pp[0], pp[1], pp[2]);
          pp += 3;
        }
        if (raw) {
          row[(size_t)x] = (unsigned char)v;
        } else {
          std::fprintf(fp, "%3d ", v);
          len += 4;
          if (len > 66) {
            putc('\n', fp);
            len = 0;
          }
        }
      }
      if (raw) std::fwrite(row.data(), 1, row.size(), fp);
    }
  } else {
    std::vector<unsigned char> row((size_t)w * 3);
    for (int y = 0; y < h; y++) {
      if ((y & 15) == 0) WaitCursor();
      for (int x = 0; x < w; x++) {
        int r, g, b;
        if (ptype == PIC8) {
          r = rmap[*pp]; g = gmap[*pp]; b = bmap[*pp];
          pp++;
        } else {
          r = pp[0]; g = pp[1]; b = pp[2];
          pp += 3;
        }
        if (raw) {
          row[3 * (size_t)x] = (unsigned char)r;
          row[3 * (size_t)x + 1] = (unsigned char)g;
          row[3 * (size_t)x + 2] = (unsigned char)b;
        } else {
          std::fprintf(fp, "%3d %3d %3d ", r, g, b);
          len += 12;
          if (len > 58) {
            putc('\n', fp);
            len = 0;
          }
        }
      }
      if (raw) std::fwrite(row.data(), 1, row.size(), fp);
    }
  }
  // Flush so a full disk shows here rather than at the caller's fclose.
  if (std::fflush(fp) != 0 || std::ferror(fp)) return -1;
  return 0;
}

// P1 to P6.
bool ProbePBM(const unsigned char *m, size_t n, const char *)
{
  // Only the two magic bytes are checked.
  return n >= 2 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6';
}
