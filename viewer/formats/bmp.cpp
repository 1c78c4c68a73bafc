// BMP reader and writer. The reader takes the 12-byte OS/2 info header and
// every Windows header of 40 bytes or more (the bytes after the first 40 are
// skipped); rows are stored bottom-up. Run-length pixels that fall right of
// a row's last pixel are dropped, never wrapped into the next row, and no
// run or delta leaves the picture. The writer compacts an 8-bit map to its
// distinct colours and picks the fewest bits that hold them.
#include "bmp.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {

// Values of biCompression; LoadBMP refuses anything above BI_RLE4.
enum { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2 };

// File-scope, set at the start of each LoadBMP so that bmpError can name the file; each call
// overwrites them.
const char *curName;
PICDESC *curDesc;

// LoadFailed's result is passed straight through as LoadBMP's return value.
int bmpError(const char *msg) { return LoadFailed(curDesc, curName, msg); }

// Row-major destination of stored row y (0 = first stored).
inline unsigned char *rowPtr(unsigned char *pixels, int w, int h, int y, int bpp, bool topDown)
{
  // Rows are stored bottom-up unless topDown, so with h=10 stored row 0 lands in picture row 9.
  int py = topDown ? y : h - 1 - y;
  return pixels + (size_t)py * (size_t)w * (size_t)bpp;
}

// Uncompressed rows; false when the file ran short.
bool loadRaw(FileBytes &fb, unsigned char *pixels, int w, int h, int bits, bool topDown)
{
  // Stored rows are padded to four bytes: 24-bit w=5 gives 15 bytes, rounded to 16; 4-bit w=5
  // gives 20 bits, (20+31)/32*4 = 4 bytes.
  size_t rowBytes = bits == 24 ? (3 * (size_t)w + 3) / 4 * 4 : ((size_t)w * (size_t)bits + 31) / 32 * 4;
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    if (fb.left() < rowBytes) {
      // The partial row still counts; what is missing stays 0.
      std::vector<unsigned char> tail(rowBytes, 0);
      // read zero-fills past the end and sets pastEnd, so the missing part decodes as index 0 or
      // black.
      fb.read(tail.data(), rowBytes);
      unsigned char *dst = rowPtr(pixels, w, h, y, bits == 24 ? 3 : 1, topDown);
      for (int x = 0; x < w; x++) {
        if (bits == 24) {
          // BMP stores blue, green, red; the samples are swapped into RGB order.
          dst[3 * x] = tail[3 * (size_t)x + 2];
          dst[3 * x + 1] = tail[3 * (size_t)x + 1];
          dst[3 * x + 2] = tail[3 * (size_t)x];
        } else if (bits == 8) {
          dst[x] = tail[(size_t)x];
        } else if (bits == 4) {
          // The high nibble is the left pixel of each pair.
          dst[x] = (tail[(size_t)x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
        } else {
          // The most significant bit is the leftmost pixel.
          dst[x] = (tail[(size_t)x >> 3] >> (7 - (x & 7))) & 1;
        }
      }
      // Rows after the partial one are never written and keep the zeros from calloc in LoadBMP.
      return false;
    }
    const unsigned char *src = fb.here();
    unsigned char *dst = rowPtr(pixels, w, h, y, bits == 24 ? 3 : 1, topDown);
    switch (bits) {
      case 24:
        for (int x = 0; x < w; x++, src += 3, dst += 3) {
          dst[0] = src[2];
          dst[1] = src[1];
          dst[2] = src[0];
        }
        break;
      case 8: std::memcpy(dst, src, (size_t)w); break;
      case 4:
        for (int x = 0; x < w; x++) dst[x] = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
        break;
      default:
        for (int x = 0; x < w; x++) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    }
    // Steps over the whole padded row, not just the bytes the pixels used.
    fb.skip(rowBytes);
  }
  return true;
}

// RLE8 and RLE4; false when the stream ended without its end mark.
bool loadRLE(FileBytes &fb, unsigned char *pixels, int w, int h, bool rle4)
{
  int x = 0, y = 0;  // y counts rows up from the bottom
  // RLE data always runs bottom-up, so decoding starts at the last picture row.
  unsigned char *row = pixels + (size_t)(h - 1) * (size_t)w;
  auto put = [&](int v) {
    // Pixels right of the row end are dropped here instead of wrapping into the next row.
    if (x < w) row[x++] = (unsigned char)v;
  };
  auto moveTo = [&](long nx, long ny) {
    // Both coordinates are clamped; y reaching h ends the loop in loadRLE.
    x = (int)(nx < w ? nx : w);
    y = (int)(ny < h ? ny : h);
    if (y < h) row = pixels + (size_t)(h - 1 - y) * (size_t)w;
    if ((y & 63) == 0) WaitCursor();
  };
  while (y < h) {
    int c = fb.getc();
    int c1 = fb.getc();
    if (c1 < 0) return false;
    // Encoded run: c pixels of c1; RLE4 alternates its two nibbles, so c=3, c1=0x12 gives 1,2,1.
    if (c > 0) {
      if (rle4)
        for (int i = 0; i < c && x < w; i++) put((i & 1) ? (c1 & 15) : (c1 >> 4));
      else
        for (int i = 0; i < c && x < w; i++) put(c1);
    } else if (c1 == 0) {
      // 0,0 ends the line: the next row up, column 0.
      moveTo(0, (long)y + 1);
    } else if (c1 == 1) {
      // 0,1 is the end-of-bitmap mark.
      return true;
    } else if (c1 == 2) {
      // 0,2 is a delta of dx right and dy up; a missing dx means dy is missing too, because getc
      // keeps returning -1.
      int dx = fb.getc(), dy = fb.getc();
      if (dy < 0) return false;
      moveTo((long)x + dx, (long)y + dy);
    } else if (rle4) {
      // Absolute run: n nibbles packed into (n+1)/2 bytes.
      int n = c1, nbytes = (n + 1) / 2;
      for (int i = 0; i < nbytes; i++) {
        int b = fb.getc();
        if (b < 0) return false;
        put(b >> 4);
        if (2 * i + 1 < n) put(b & 15);
      }
      // Runs are padded to 16 bits when nbytes is odd: n=5 gives 3 bytes and (4&2)==0, so one byte
      // is skipped; n=3 gives 2 bytes and (2&2)!=0, so none is skipped.
      if (((n - 1) & 2) == 0) fb.getc();
    } else {
      int n = c1;
      // Fast path when the whole run fits in the row and in the file; otherwise byte by byte, with
      // put dropping the overflow.
      if (x + n <= w && fb.has((size_t)n)) {
        std::memcpy(row + x, fb.here(), (size_t)n);
        x += n;
        fb.skip((size_t)n);
      } else {
        for (int i = 0; i < n; i++) {
          int b = fb.getc();
          if (b < 0) return false;
          put(b);
        }
      }
      // An odd-length 8-bit absolute run carries one pad byte.
      if (n & 1) fb.getc();
    }
  }
  // The rows ran out before an end mark; that counts as whole unless the data also ran out.
  return !fb.pastEnd;
}

}  // namespace

int LoadBMP(const char *fname, PICDESC *pinfo)
{
  curName = fname;
  curDesc = pinfo;

  FileBytes fb;
  // StartReading clears pic and comment and loads the whole file into fb.
  if (const char *why = StartReading(fb, fname, pinfo, "can't open file")) return bmpError(why);
  long filesize = (long)fb.size();

  int c = fb.getc(), c1 = fb.getc();
  if (c != 'B' || c1 != 'M') return bmpError("not a BMP file");
  // bfSize and the two reserved words are only printed for debugging; bfOffBits is where the
  // pixels start.
  uint32_t bfSize = fb.u32le();
  fb.u16le();
  fb.u16le();
  uint32_t bfOffBits = fb.u32le();
  uint32_t biSize = fb.u32le();
  long w, h;
  int planes, bits;
  uint32_t comp = BI_RGB, sizeImage = 0, xppm = 0, yppm = 0, clrUsed = 0, clrImportant = 0;
  // The 12-byte OS/2 header has unsigned 16-bit dimensions and no compression field, so comp stays
  // BI_RGB.
  bool os2 = biSize == 12;
  if (os2) {
    w = fb.u16le();
    h = fb.u16le();
    planes = (int)fb.u16le();
    bits = (int)fb.u16le();
  } else if (biSize >= 40) {
    // Signed 32-bit dimensions; a negative height is handled below.
    w = (int32_t)fb.u32le();
    h = (int32_t)fb.u32le();
    planes = (int)fb.u16le();
    bits = (int)fb.u16le();
    comp = fb.u32le();
    sizeImage = fb.u32le();
    xppm = fb.u32le();
    yppm = fb.u32le();
    clrUsed = fb.u32le();
    clrImportant = fb.u32le();
    // The extra bytes of longer headers are skipped; skipping past the end sets pastEnd, which is
    // caught below.
    fb.skip(biSize - 40);
  } else {
    // A file cut short before biSize reads 0 there; it is reported as EOF rather than as an odd
    // header size.
    if (fb.pastEnd) return bmpError("EOF reached in file header");
    char msg[80];
    std::snprintf(msg, sizeof msg, "unsupported BMP info header size (%u bytes)", (unsigned)biSize);
    return bmpError(msg);
  }
  if (fb.pastEnd) return bmpError("EOF reached in file header");

  if (DEBUG > 1) {
    std::fprintf(stderr, "\nLoadBMP:\tbfSize=%d, bfOffBits=%d\n", (int)bfSize, (int)bfOffBits);
    std::fprintf(stderr, "\t\tbiSize=%d, biWidth=%d, biHeight=%d, biPlanes=%d\n", (int)biSize, (int)w,
                 (int)h, planes);
    std::fprintf(stderr, "\t\tbiBitCount=%d, biCompression=%d, biSizeImage=%d\n", bits, (int)comp,
                 (int)sizeImage);
    std::fprintf(stderr, "\t\tbiX,YPelsPerMeter=%d,%d  biClrUsed=%d, biClrImp=%d\n", (int)xppm, (int)yppm,
                 (int)clrUsed, (int)clrImportant);
  }

  char msg[128];
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || planes != 1 || comp > BI_RLE4) {
    std::snprintf(msg, sizeof msg, "Bogus BMP File!  (bitCount=%d, Planes=%d, Compression=%d)", bits, planes,
                  (int)comp);
    return bmpError(msg);
  }
  // 1 and 24 bits must be uncompressed; RLE8 goes only with 8 bits and RLE4 only with 4.
  if (((bits == 1 || bits == 24) && comp != BI_RGB) || (bits == 4 && comp == BI_RLE8) ||
      (bits == 8 && comp == BI_RLE4)) {
    std::snprintf(msg, sizeof msg, "Bogus BMP File!  (bitCount=%d, Compression=%d)", bits, (int)comp);
    return bmpError(msg);
  }
  // A negative height stores the rows top-down (uncompressed files only).
  bool topDown = false;
  // The lower bound keeps -h within the int range that the later (int)h casts need.
  if (h < 0 && comp == BI_RGB && h > -0x7fffffffL) {
    topDown = true;
    h = -h;
  }
  // A non-null result is the failure text.
  if (const char *bad = CheckPicSize(w, h, bits == 24 ? 3 : 1)) return bmpError(bad);

  // Colour map: blue, green, red (and one unused byte in the Windows layout).
  size_t mapLen = os2 ? (bits == 24 ? 0 : 1u << bits) : clrUsed ? clrUsed : bits == 24 ? 0 : 1u << bits;
  size_t entry = os2 ? 3 : 4;
  // Compared by division so that mapLen*entry cannot overflow, since clrUsed comes straight from
  // the file.
  if (mapLen > fb.left() / entry) return bmpError("EOF reached in BMP colormap");
  for (size_t i = 0; i < mapLen; i++) {
    int b = fb.u8(), g = fb.u8(), r = fb.u8();
    if (!os2) fb.u8();
    // Only the first 256 entries are kept; the rest are read and discarded.
    if (i < 256) {
      pinfo->r[i] = (unsigned char)r;
      pinfo->g[i] = (unsigned char)g;
      pinfo->b[i] = (unsigned char)b;
    }
  }
  if (DEBUG > 1 && bits != 24) {
    std::fprintf(stderr, "LoadBMP:  BMP colormap:  (RGB order)\n");
    for (size_t i = 0; i < mapLen && i < 256; i++)
      std::fprintf(stderr, "%02x%02x%02x  ", pinfo->r[i], pinfo->g[i], pinfo->b[i]);
    std::fprintf(stderr, "\n\n");
  }
  // Only the Windows layout seeks, and only forward; OS/2 pixels are read right after the map.
  if (!os2 && bfOffBits > fb.pos) fb.seek(bfOffBits);

  size_t npix = (size_t)w * (size_t)h;
  // Zero-filled, so regions a truncated file or an RLE delta never reach are index 0 or black.
  pinfo->pic = static_cast<unsigned char *>(std::calloc(bits == 24 ? npix * 3 : npix, 1));
  if (!pinfo->pic) return bmpError(bits == 24 ? "couldn't malloc 'pic24'" : "couldn't malloc 'pic8'");

  bool whole = comp == BI_RGB ? loadRaw(fb, pinfo->pic, (int)w, (int)h, bits, topDown)
                              : loadRLE(fb, pinfo->pic, (int)w, (int)h, comp == BI_RLE4);
  // A truncated file is only a warning; the partly decoded picture is still returned with 1.
  if (!whole) SetISTR(1, "%s:  %s", BaseName(fname), "File appears truncated.  Winging it.\n");

  pinfo->w = pinfo->normW = (int)w;
  pinfo->h = pinfo->normH = (int)h;
  pinfo->type = bits == 24 ? PIC24 : PIC8;
  pinfo->saveFormat = F_BMP;
  pinfo->colType = F_FULLCOLOR;
  // A 40-byte header is labelled "Windows"; longer headers get no prefix.
  const char *prefix = biSize == 12 ? "Old OS/2 " : biSize == 40 ? "Windows " : "";
  const char *cmpText = comp == BI_RLE4 ? ", RLE4 compressed" : comp == BI_RLE8 ? ", RLE8 compressed" : "";
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "%sBMP, %d bit%s per pixel%s.  (%ld bytes)", prefix,
                bits, bits == 1 ? "" : "s", cmpText, filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d BMP.", (int)w, (int)h);
  return 1;
}

// ---------------------------------------------------------------- writer

namespace {
// Little-endian, low byte first.
void put16(FILE *fp, unsigned v)
{
  putc((int)(v & 0xff), fp);
  putc((int)((v >> 8) & 0xff), fp);
}
void put32(FILE *fp, uint32_t v)
{
  put16(fp, v & 0xffff);
  put16(fp, v >> 16);
}
}  // namespace

int WriteBMP(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, int ncolors, int colorstyle)
{
  GreyPicture grey;
  // A 24-bit picture saved as greyscale becomes an 8-bit one built from grey's pixels and map;
  // grey is declared at function scope so its buffer lasts until the rows are written.
  if (ptype == PIC24 && colorstyle == F_GREYSCALE) {
    if (!grey.make(pixels, w, h)) FatalError("unable to malloc in WriteBMP()");
    pixels = grey.pix.data();
    ptype = PIC8;
    rmap = gmap = bmap = grey.map;
    ncolors = 256;
  }

  int bits = 24, nc = 0;
  // trans maps each input index to its slot in the compacted map; indices at or beyond ncolors map
  // to 0.
  unsigned char trans[256] = {};
  unsigned char mr[256], mg[256], mb[256];
  if (ptype == PIC8) {
    // Clamped so that trans and mr, mg, mb can hold every entry.
    if (ncolors > 256) ncolors = 256;
    for (int i = 0; i < ncolors; i++) {
      int j = 0;
      while (j < nc && !(mr[j] == rmap[i] && mg[j] == gmap[i] && mb[j] == bmap[i])) j++;
      if (j == nc) {
        mr[nc] = rmap[i];
        mg[nc] = gmap[i];
        mb[nc] = bmap[i];
        nc++;
      }
      trans[i] = (unsigned char)j;
    }
    // nc up to 2 gives 1 bit, up to 16 gives 4, otherwise 8; F_BWDITHER forces 1 bit, which writes
    // only the low bit of each compacted index.
    bits = colorstyle == F_BWDITHER || nc <= 2 ? 1 : nc <= 16 ? 4 : 8;
  }

  size_t rowBytes = ((size_t)bits * (size_t)w + 31) / 32 * 4;
  uint32_t imageSize = (uint32_t)(rowBytes * (size_t)h);
  putc('B', fp);
  putc('M', fp);
  // File size: 14-byte file header, 40-byte info header, 4 bytes per map entry, then the pixels;
  // nc is 0 for 24 bits, so no map is written.
  put32(fp, 54 + 4 * (uint32_t)nc + imageSize);
  put16(fp, 0);
  put16(fp, 0);
  put32(fp, 54 + 4 * (uint32_t)nc);
  put32(fp, 40);
  put32(fp, (uint32_t)w);
  // A positive height means the rows follow bottom-up, as the loop below writes them.
  put32(fp, (uint32_t)h);
  put16(fp, 1);
  put16(fp, (unsigned)bits);
  put32(fp, 0);
  put32(fp, imageSize);
  put32(fp, 2925);
  put32(fp, 2925);
  // Both biClrUsed and biClrImportant are set to the compacted count.
  put32(fp, (uint32_t)nc);
  put32(fp, (uint32_t)nc);
  for (int i = 0; i < nc; i++) {
    if (colorstyle == F_GREYSCALE) {
      // In greyscale each entry is written as its MONO value in all three samples.
      int g = MONO(mr[i], mg[i], mb[i]);
      putc(g, fp);
      putc(g, fp);
      putc(g, fp);
    } else {
      putc(mb[i], fp);
      putc(mg[i], fp);
      putc(mr[i], fp);
    }
    // The fourth, reserved byte of each map entry.
    putc(0, fp);
  }

  std::vector<unsigned char> row(rowBytes);
  for (int y = h - 1; y >= 0; y--) {
    if (((h - 1 - y) & 63) == 0) WaitCursor();
    // Cleared because the 4- and 1-bit cases OR into the row, and the padding must be zero.
    std::fill(row.begin(), row.end(), 0);
    const unsigned char *p = pixels + (size_t)y * (size_t)w * (ptype == PIC24 ? 3 : 1);
    switch (bits) {
      case 24:
        for (int x = 0; x < w; x++, p += 3) {
          row[3 * (size_t)x] = p[2];
          row[3 * (size_t)x + 1] = p[1];
          row[3 * (size_t)x + 2] = p[0];
        }
        break;
      case 8:
        for (int x = 0; x < w; x++) row[(size_t)x] = trans[p[x]];
        break;
      case 4:
        for (int x = 0; x < w; x++) row[(size_t)x >> 1] |= (unsigned char)((trans[p[x]] & 15) << ((x & 1) ? 0 : 4));
        break;
      default:
        for (int x = 0; x < w; x++)
          if (trans[p[x]] & 1) row[(size_t)x >> 3] |= (unsigned char)(0x80 >> (x & 7));
        break;
    }
    // A short write fails the whole save with -1.
    if (std::fwrite(row.data(), 1, rowBytes, fp) != rowBytes) return -1;
  }
  if (std::fflush(fp) != 0 || std::ferror(fp)) return -1;
  return 0;
}

// "BM".
bool ProbeBMP(const unsigned char *m, size_t n, const char *)
{
  return StartsWith(m, n, "BM");
}
