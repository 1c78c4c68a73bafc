// X Window dump reader. The 100-byte header is in the dumping machine's byte
// order (found from the version word, 7). Pixels of 8 bits or more are
// whole bytes in the file's byte order, as Xlib lays out a ZPixmap; narrower
// pixels are taken from bitmap units in bit order. Colour-mapped classes
// keep at most 256 entries, indexed by their pixel value. True and direct
// colour take each channel from its mask, scaled to 8 bits as
// v * 255 / (2^n - 1) (truncated) for an n-bit channel; with zero masks red, green and
// blue are the pixel's low three bytes.
#include "xwd.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {

constexpr size_t HDRSIZE = 100;
// Visual classes StaticGray (0) to DirectColor (5), as X numbers them.
const char *const classNames[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor",
                                  "DirectColor"};

enum {
  H_HEADER_SIZE, H_VERSION, H_FORMAT, H_DEPTH, H_WIDTH, H_HEIGHT, H_XOFFSET, H_BYTE_ORDER,
  H_BITMAP_UNIT, H_BIT_ORDER, H_BITMAP_PAD, H_BITS_PER_PIXEL, H_BYTES_PER_LINE, H_VISUAL_CLASS,
  H_RED_MASK, H_GREEN_MASK, H_BLUE_MASK, H_BITS_PER_RGB, H_CMAP_ENTRIES, H_NCOLORS, H_WORDS = 25
};

uint32_t swap32(uint32_t v)
{
  return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

// One channel of a true-colour pixel: the bits under mask, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  unsigned char table[256];
  bool small = false;  // at most 8 bits: through table
  explicit Channel(uint32_t m) : mask(m)
  {
    if (!m) return;
    while (!((m >> shift) & 1)) shift++;
    for (uint32_t v = m >> shift; v & 1; v >>= 1) bits++;
    small = bits <= 8;
    uint32_t top = small ? (1u << bits) - 1 : 0;
    if (small)
      for (uint32_t v = 0; v <= top; v++) table[v] = (unsigned char)(v * 255 / top);
  }
  unsigned char get(uint32_t px) const
  {
    if (!mask) return 0;
    uint32_t v = (px & mask) >> shift;
    if (small) return table[v & ((1u << bits) - 1)];
    return (unsigned char)(v >> (bits - 8));
  }
};

}  // namespace

int LoadXWD(const char *fname, PICDESC *pinfo)
{
  auto fail = [&](const char *msg) { return LoadFailed(pinfo, fname, msg); };
  char msg[128];

  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, "can't open file")) return fail(why);
  long filesize = (long)fb.size();
  if (fb.size() < HDRSIZE) return fail("couldn't read X11 XWD file header");
  uint32_t hd[H_WORDS];
  for (uint32_t &v : hd) v = fb.u32be();
  bool swapped = hd[H_VERSION] != 7;
  if (swapped)
    for (uint32_t &v : hd) v = swap32(v);
  // Values the file holds in its own byte order.
  auto word = [&]() { return swapped ? swap32(fb.u32be()) : fb.u32be(); };
  auto half = [&]() {
    unsigned v = fb.u16be();
    return swapped ? ((v >> 8) | (v & 0xff) << 8) : v;
  };

  uint32_t hsize = hd[H_HEADER_SIZE];
  if (hsize < HDRSIZE || hsize - HDRSIZE > fb.left()) return fail("couldn't read rest of X11 XWD file header");
  fb.skip(hsize - HDRSIZE);

  uint32_t depth = hd[H_DEPTH], format = hd[H_FORMAT], unit = hd[H_BITMAP_UNIT];
  uint32_t bpp = hd[H_BITS_PER_PIXEL], bpl = hd[H_BYTES_PER_LINE], vclass = hd[H_VISUAL_CLASS];
  if (depth > 24) return fail("can't handle X11 pixmap_depth > 24");
  if (hd[H_BITS_PER_RGB] > 24) return fail("can't handle X11 bits_per_rgb > 24");
  if (format != 2 && depth != 1) {
    std::snprintf(msg, sizeof msg, "can't handle X11 pixmap_format %d with depth != 1", (int)format);
    return fail(msg);
  }
  if (unit != 8 && unit != 16 && unit != 32) {
    std::snprintf(msg, sizeof msg, "X11 bitmap_unit (%d) is non-standard - can't handle", (int)unit);
    return fail(msg);
  }
  if (vclass > DirectColor) return fail("unknown visual class");
  if (format != 2) bpp = 1;  // a single plane
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    std::snprintf(msg, sizeof msg, "can't handle X11 bits_per_pixel %d", (int)bpp);
    return fail(msg);
  }
  bool trueColor = vclass == TrueColor || vclass == DirectColor;
  if (trueColor && bpp != 16 && bpp != 24 && bpp != 32) return fail("True/Direct only supports 16, 24, and 32 bits");
  if (!trueColor && bpp > 8) return fail("can't handle colour-mapped X11 dumps deeper than 8 bits");
  if (hd[H_WIDTH] > 0x7fffffff || hd[H_HEIGHT] > 0x7fffffff) return fail("Image is too large to load.");
  int w = (int)hd[H_WIDTH], h = (int)hd[H_HEIGHT];
  if (const char *bad = CheckPicSize(w, h, trueColor ? 3 : 1)) return fail(bad);
  if ((uint64_t)bpl * 8 < (uint64_t)w * bpp) return fail("X11 bytes_per_line too small for the width");

  // Colour entries: 12 bytes each, or 16 when the file's length shows 4
  // extra bytes in front of each.
  uint64_t ncolors = hd[H_NCOLORS];
  uint64_t data = (uint64_t)bpl * (uint64_t)h;
  bool padded = (uint64_t)filesize == hsize + 12 * ncolors + data + 4 * ncolors;
  uint64_t entrySize = padded ? 16 : 12;
  if (ncolors > fb.left() / entrySize) return fail("couldn't read X11 XWD colormap");
  if (!trueColor) {
    // Grey classes without entries show a ramp over the depth.
    uint32_t top = depth >= 8 ? 255 : (1u << depth) - 1;
    for (uint32_t i = 0; i < 256; i++)
      pinfo->r[i] = pinfo->g[i] = pinfo->b[i] = top ? (unsigned char)(i >= top ? 255 : i * 255 / top) : 0;
  }
  for (uint64_t i = 0; i < ncolors; i++) {
    if (padded) fb.skip(4);
    uint32_t pixel = word();
    unsigned r = half() / 257, g = half() / 257, b = half() / 257;
    fb.skip(2);  // flags, pad
    if (pixel < 256 && !trueColor) {
      if (vclass <= GrayScale) g = b = r;
      pinfo->r[pixel] = (unsigned char)r;
      pinfo->g[pixel] = (unsigned char)g;
      pinfo->b[pixel] = (unsigned char)b;
    }
  }
  if (vclass <= GrayScale && depth == 1) {
    pinfo->r[0] = pinfo->g[0] = pinfo->b[0] = 255;
    pinfo->r[1] = pinfo->g[1] = pinfo->b[1] = 0;
  }

  size_t npix = (size_t)w * (size_t)h;
  pinfo->pic = static_cast<unsigned char *>(std::calloc(trueColor ? npix * 3 : npix, 1));
  if (!pinfo->pic) FatalError(trueColor ? "couldn't malloc 'pic24'" : "couldn't malloc 'pic8'");

  bool msbBytes = hd[H_BYTE_ORDER] == 1, msbBits = hd[H_BIT_ORDER] == 1;
  size_t base = fb.pos;
  bool truncated = false;
  uint32_t rmask = hd[H_RED_MASK], gmask = hd[H_GREEN_MASK], bmask = hd[H_BLUE_MASK];
  if (trueColor && !rmask && !gmask && !bmask) {
    rmask = 0xff;
    gmask = 0xff00;
    bmask = 0xff0000;
  }
  Channel rc(rmask), gc(gmask), bc(bmask);
  size_t bytesPP = bpp / 8;

  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    uint64_t off = base + (uint64_t)y * bpl;
    uint64_t need = bpp >= 8 ? (uint64_t)w * bytesPP : ((uint64_t)w * bpp + unit - 1) / unit * (unit / 8);
    if (off >= fb.size() || need > fb.size() - off) {
      truncated = true;
      break;
    }
    const unsigned char *src = fb.data.data() + off;
    if (bpp >= 8) {
      unsigned char *dst = pinfo->pic + (size_t)y * (size_t)w * (trueColor ? 3 : 1);
      if (bpp == 8) {
        std::memcpy(dst, src, (size_t)w);
        continue;
      }
      for (int x = 0; x < w; x++, src += bytesPP, dst += 3) {
        uint32_t px = 0;
        if (msbBytes)
          for (size_t k = 0; k < bytesPP; k++) px = px << 8 | src[k];
        else
          for (size_t k = bytesPP; k-- > 0;) px = px << 8 | src[k];
        dst[0] = rc.get(px);
        dst[1] = gc.get(px);
        dst[2] = bc.get(px);
      }
    } else {
      // Units of unit bits in byte order, split into pixels from the high
      // end (MSBFirst) or the low end.
      unsigned char *dst = pinfo->pic + (size_t)y * (size_t)w;
      size_t ubytes = unit / 8;
      int perUnit = (int)(unit / bpp);
      uint32_t pmask = (1u << bpp) - 1;
      int x = 0;
      for (const unsigned char *u = src; x < w; u += ubytes) {
        uint32_t item = 0;
        if (msbBytes)
          for (size_t k = 0; k < ubytes; k++) item = item << 8 | u[k];
        else
          for (size_t k = ubytes; k-- > 0;) item = item << 8 | u[k];
        for (int i = 0; i < perUnit && x < w; i++, x++) {
          int sh = msbBits ? (int)unit - (int)bpp * (i + 1) : (int)bpp * i;
          dst[x] = (unsigned char)((item >> sh) & pmask);
        }
      }
    }
  }
  if (truncated) SetISTR(1, "%s:  %s", BaseName(fname), "unexpected EOF");

  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->type = trueColor ? PIC24 : PIC8;
  pinfo->colType = vclass <= GrayScale ? F_GREYSCALE : F_FULLCOLOR;
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "XWD, %d-bit %s.  (%d bytes)", (int)bpp,
                classNames[vclass], (int)filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d XWD.", w, h);
  return 1;
}

// File version 7 in either byte order.
bool ProbeXWD(const unsigned char *m, size_t n, const char *)
{
  return n >= 8 && ((m[4] == 0 && m[5] == 0 && m[6] == 0 && m[7] == 7) ||
                    (m[4] == 7 && m[5] == 0 && m[6] == 0 && m[7] == 0));
}
