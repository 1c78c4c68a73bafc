// Targa reader and writer. The reader skips the ID field and any colour map,
// decodes 24-bit true colour stored plainly (type 2) or run-length encoded
// (type 10, packets may cross rows), honours the top-down bit and two- or
// four-way interleave, and swaps the stored blue, green, red to red, green,
// blue. Interleave passes hold (h + 1) / 2 rows, or (h - k + 3) / 4 for pass
// k of four, so every stored row lands on its own picture row.
#include "targa.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {

enum { TGA_RGB = 2, TGA_RLE_RGB = 10 };

// Picture row of stored row i.
int interleavedRow(int i, int h, int interleave)
{
  if (interleave == 1) {
    int first = (h + 1) / 2;
    return i < first ? 2 * i : 2 * (i - first) + 1;
  }
  if (interleave == 2) {
    for (int k = 0; k < 4; k++) {
      int n = (h - k + 3) / 4;
      if (i < n) return 4 * i + k;
      i -= n;
    }
  }
  return i;
}

// Run-length pixels: p & 0x80 gives (p & 0x7f) + 1 copies of the next
// pixel, otherwise p + 1 literal pixels follow.
struct RlePixels {
  FileBytes &fb;
  int count = 0;
  bool repeat = false;
  unsigned char px[3] = {};
  explicit RlePixels(FileBytes &f) : fb(f) {}
  // Fills n pixels (RGB); false when the file ran out.
  bool fill(unsigned char *dst, int n)
  {
    for (int x = 0; x < n; x++, dst += 3) {
      if (count == 0) {
        int p = fb.getc();
        if (p < 0) return false;
        repeat = p & 0x80;
        count = (p & 0x7f) + 1;
        if (repeat) fb.read(px, 3);
      }
      if (!repeat) fb.read(px, 3);
      if (fb.pastEnd) return false;
      count--;
      dst[0] = px[2];
      dst[1] = px[1];
      dst[2] = px[0];
    }
    return true;
  }
};

}  // namespace

int LoadTarga(const char *fname, PICDESC *pinfo)
{
  auto fail = [&](const char *msg) { return LoadFailed(pinfo, fname, msg); };

  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, "can't open file")) return fail(why);
  long filesize = (long)fb.size();
  if (filesize <= 17) return fail("file is too short");

  int idLength = fb.u8(), mapType = fb.u8(), imageType = fb.u8();
  fb.u16le();  // first map entry
  unsigned mapLength = fb.u16le();
  int mapEntryBits = fb.u8();
  fb.skip(4);  // origin
  int w = (int)fb.u16le(), h = (int)fb.u16le();
  int bits = fb.u8(), desc = fb.u8();

  if (w < 1 || h < 1) return fail("error in Targa header (bad image size)");
  if (bits != 24 || (imageType != TGA_RGB && imageType != TGA_RLE_RGB))
    return fail("unsupported type (not 24-bit)");
  if (const char *bad = CheckPicSize(w, h, 3)) return fail(bad);
  fb.skip((size_t)idLength);
  if (mapType) fb.skip((size_t)mapLength * (size_t)((mapEntryBits + 7) / 8));

  size_t npix = (size_t)w * (size_t)h;
  pinfo->pic = static_cast<unsigned char *>(std::calloc(npix * 3, 1));
  if (!pinfo->pic) FatalError("couldn't malloc 'pic24'");

  bool topDown = desc & 0x20;
  int interleave = (desc >> 6) & 3;
  RlePixels rle(fb);
  bool truncated = false;
  for (int i = 0; i < h && !truncated; i++) {
    if ((i & 63) == 0) WaitCursor();
    int b = interleavedRow(i, h, interleave);
    int y = topDown ? b : h - 1 - b;
    unsigned char *dst = pinfo->pic + (size_t)y * (size_t)w * 3;
    if (imageType == TGA_RLE_RGB) {
      truncated = !rle.fill(dst, w);
    } else {
      size_t n = 3 * (size_t)w;
      truncated = fb.left() < n;
      const unsigned char *src = fb.here();
      size_t have = truncated ? fb.left() / 3 : (size_t)w;
      for (size_t x = 0; x < have; x++, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
      fb.skip(n);
    }
  }
  if (truncated) SetISTR(1, "%s:  %s", BaseName(fname), "File appears to be truncated.");

  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->type = PIC24;
  pinfo->saveFormat = F_TARGA;
  pinfo->colType = F_FULLCOLOR;
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "Targa, %s RGB.  (%ld bytes)",
                imageType == TGA_RLE_RGB ? "run-length encoded" : "uncompressed", filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d Targa.", w, h);
  return 1;
}

int WriteTarga(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
               const unsigned char *gmap, const unsigned char *bmap)
{
  if (w > 0xffff || h > 0xffff) {  // the header holds 16 bits
    errno = EFBIG;
    return -1;
  }
  unsigned char hdr[18] = {};
  hdr[2] = TGA_RGB;
  hdr[12] = (unsigned char)(w & 0xff);
  hdr[13] = (unsigned char)((w >> 8) & 0xff);
  hdr[14] = (unsigned char)(h & 0xff);
  hdr[15] = (unsigned char)((h >> 8) & 0xff);
  hdr[16] = 24;
  hdr[17] = 0x20;  // top-down
  if (std::fwrite(hdr, 1, sizeof hdr, fp) != sizeof hdr) return -1;
  std::vector<unsigned char> row(3 * (size_t)w);
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    unsigned char *d = row.data();
    if (ptype == PIC24) {
      const unsigned char *p = pixels + (size_t)y * (size_t)w * 3;
      for (int x = 0; x < w; x++, p += 3, d += 3) {
        d[0] = p[2];
        d[1] = p[1];
        d[2] = p[0];
      }
    } else {
      const unsigned char *p = pixels + (size_t)y * (size_t)w;
      for (int x = 0; x < w; x++, d += 3) {
        d[0] = bmap[p[x]];
        d[1] = gmap[p[x]];
        d[2] = rmap[p[x]];
      }
    }
    if (std::fwrite(row.data(), 1, row.size(), fp) != row.size()) return -1;
  }
  if (std::fflush(fp) != 0 || std::ferror(fp)) return -1;
  return 0;
}

// Targa has no magic number: a name ending in ".tga" (any case) and an
// 18-byte header that makes sense; a weak test.
bool ProbeTarga(const unsigned char *m, size_t n, const char *name)
{
  size_t len = std::strlen(name);
  if (len < 4 || strcasecmp(name + len - 4, ".tga") != 0 || n < 18) return false;
  int w = m[12] | m[13] << 8, h = m[14] | m[15] << 8;
  bool knownType = m[2] == 1 || m[2] == 2 || m[2] == 3 || m[2] == 9 || m[2] == 10 || m[2] == 11;
  bool knownBits = m[16] == 8 || m[16] == 15 || m[16] == 16 || m[16] == 24 || m[16] == 32;
  return m[1] <= 1 && knownType && knownBits && w > 0 && h > 0;
}
