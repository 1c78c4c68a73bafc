// Pixels to X: X images of 8- and 24-bit pictures in the display's visual
// (indexed, true or direct colour, black and white, depth 1), the packing of
// their rows, and the black-and-white ditherers (FSDither, floydDitherize1).
#include "ximage.h"
#include "image.h"
#include "host.h"
#include "picbuf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "color.h"
#include "smooth.h"
#include "spline.h"
#include "../ui/misc.h"

using namespace picbuf;

// Grey-correction table, filled before main by fsGammaAtStart below and read by greyOf for every
// pixel that the black-and-white ditherers take in.
unsigned char fsgamcr[256];

void GenerateFSGamma()
{
  // Between the handles the natural spline may go below 0 or above 255; SplineTable passes each
  // value through CurveByte, so every entry ends up in 0..255.
  static const int x[4] = {0, 16, 240, 255}, y[4] = {0, 0, 255, 255};
  SplineTable(x, y, 4, fsgamcr);
}

namespace {
// Whatever dithers links this unit, so the table is in place before main.
[[maybe_unused]] const bool fsGammaAtStart = (GenerateFSGamma(), true);

// The corrected grey of pixel i: a 24-bit picture is read as three bytes at 3*i, while an 8-bit
// picture's byte p[i] is an index into the r,g,b maps. Either way the MONO grey is then passed
// through fsgamcr.
int greyOf(const unsigned char *p, int ptype, size_t i, const unsigned char *r, const unsigned char *g,
           const unsigned char *b)
{
  int v = ptype == PIC24 ? MONO(p[3 * i], p[3 * i + 1], p[3 * i + 2]) : MONO(r[p[i]], g[p[i]], b[p[i]]);
  return fsgamcr[v];
}

// Grey values (through fsgamcr) of two rows at a time for the black-and-white
// ditherers: advance(y) makes row y current and reads row y + 1 below it;
// it returns true for the last row.
class GreyRows {
 public:
  // Both rows get at least one element, so data() points at real storage even when w is 0. An
  // allocation failure becomes FatalError with the caller's text. Row 0 is loaded into nxt_ so
  // that the first advance(0) swaps it into cur_.
  GreyRows(const unsigned char *p, int type, int w, int h, const unsigned char *r, const unsigned char *g,
           const unsigned char *b, const char *oom)
      : p_(p), type_(type), w_(w), h_(h), r_(r), g_(g), b_(b)
  {
    try {
      cur_.resize((size_t)std::max(w, 1));
      nxt_.resize((size_t)std::max(w, 1));
    } catch (const std::exception &) {
      FatalError(oom);
    }
    load(nxt_, 0);
  }
  // Calls must come with y = 0, 1, 2, … in order, because each call swaps the rows. The errors a
  // caller adds to *nxt while working on row y are still there when that row becomes *cur. Rows
  // hold ints, so diffused errors may push values outside 0..255. On the last row nxt_ is not
  // reloaded, so callers write to it only when the result is false.
  bool advance(int y, int **cur, int **nxt)
  {
    if ((y & 63) == 0) WaitCursor();
    cur_.swap(nxt_);
    bool last = y == h_ - 1;
    if (!last) load(nxt_, y + 1);
    *cur = cur_.data(), *nxt = nxt_.data();
    return last;
  }

 private:
  void load(std::vector<int> &row, int y)
  {
    for (int x = 0; x < w_; x++) row[(size_t)x] = greyOf(p_, type_, (size_t)y * (size_t)w_ + (size_t)x, r_, g_, b_);
  }
  const unsigned char *p_;
  int type_, w_, h_;
  const unsigned char *r_, *g_, *b_;
  std::vector<int> cur_, nxt_;
};

// Index of the highest set bit of m, or -1 when m is 0. For example, highbit(0xF800) is 15.
int highbit(unsigned long m)
{
  int h = -1;
  for (int i = 0; i < (int)(8 * sizeof m); i++)
    if (m & (1UL << i)) h = i;
  return h;
}

unsigned long blackPix() { return BlackPixel(theDisp, theScreen); }
unsigned long whitePix() { return WhitePixel(theDisp, theScreen); }

// A ZPixmap image of the display's depth over fresh zeroed memory.
XImage *newZImage(int w, int h)
{
  // Scanline pad in bits: 32 for depth 8 or above 16, 16 for depths 9..16, and 8 for depths below
  // 8. With bytes_per_line passed as 0, XCreateImage works out the row length from this pad.
  int pad = dispDEEP > 16 ? 32 : dispDEEP > 8 ? 16 : dispDEEP == 8 ? 32 : 8;
  XImage *xim = XCreateImage(theDisp, theVisual, (unsigned)dispDEEP, ZPixmap, 0, nullptr, (unsigned)w,
                             (unsigned)h, pad, 0);
  if (!xim) FatalError("couldn't create xim!");
  // Depth and bits-per-pixel pairs that PackXImageRow cannot pack are rejected before any pixel
  // memory is allocated.
  if (const char *why = XImagePackingError(xim->depth, xim->bits_per_pixel)) FatalError(why);
  xim->data = static_cast<char *>(std::calloc((size_t)xim->bytes_per_line * (size_t)h, 1));
  if (!xim->data) FatalError("couldn't malloc imagedata");
  return xim;
}

// Image of pixel values lut[idx[i]].
XImage *indexedImage(const unsigned char *idx, int w, int h, const unsigned long *lut)
{
  // lut needs an entry for every byte value that occurs in idx. One row of pixel values is reused
  // for each y, and PackXImageRow puts it into the image's own layout.
  XImage *xim = newZImage(w, h);
  std::vector<unsigned long> row((size_t)w);
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    const unsigned char *s = idx + (size_t)y * (size_t)w;
    for (int x = 0; x < w; x++) row[(size_t)x] = lut[s[x]];
    PackXImageRow(xim, y, row.data());
  }
  return xim;
}

// Dithered to the black and white pixels (ncols 0).
XImage *blackWhiteImage(const unsigned char *p, int ptype, int w, int h, const unsigned char *r,
                        const unsigned char *g, const unsigned char *b, const char *oom)
{
  // blackVal 0 and whiteVal 1 make the dithered bytes indexes into lut: entry 0 holds the black
  // pixel, entry 1 the white, and the remaining entries are zero.
  unsigned char *bw = FSDither(p, ptype, w, h, r, g, b, 0, 1);
  if (!bw) FatalError(oom);
  unsigned long lut[256] = {blackPix(), whitePix()};
  XImage *xim = indexedImage(bw, w, h, lut);
  std::free(bw);
  return xim;
}

XImage *depth1Image(const unsigned char *p, int ptype, int w, int h, const unsigned char *r,
                    const unsigned char *g, const unsigned char *b)
{
  // One bit per pixel in an XYPixmap, with rows padded to 32 bits. The buffer starts zeroed, and
  // floydDitherize1 writes every pixel's bit into it.
  XImage *xim = XCreateImage(theDisp, theVisual, 1, XYPixmap, 0, nullptr, (unsigned)w, (unsigned)h, 32, 0);
  if (!xim) FatalError("couldn't create xim!");
  xim->data = static_cast<char *>(std::calloc((size_t)xim->bytes_per_line * (size_t)h, 1));
  if (!xim->data) FatalError("couldn't malloc imagedata");
  floydDitherize1(xim, p, ptype, w, h, r, g, b);
  return xim;
}

}  // namespace

// The returned text may come from a static buffer, which the next call overwrites. For example,
// depth 12 with 16 bpp gives nullptr, depth 12 with 12 bpp gives the "No code" text, and depth 16
// with 24 bpp gives the "too bizarre" text.
const char *XImagePackingError(int depth, int bpp)
{
  static char buf[100];
  bool ok;
  switch (depth) {
    case 2: ok = bpp == 2 || bpp == 4 || bpp == 8; break;
    case 4: ok = bpp == 4 || bpp == 8; break;
    case 5: case 6: case 8: ok = bpp == 8; break;
    case 12:
      if (bpp != 16) {
        std::snprintf(buf, sizeof buf, "No code for this type of display (depth=%d, bperpix=%d)", depth, bpp);
        return buf;
      }
      ok = true;
      break;
    case 15: case 16: ok = bpp == 16; break;
    case 24: case 32: ok = bpp == 24 || bpp == 32; break;
    default:
      std::snprintf(buf, sizeof buf, "no code to handle this display type (%d bits deep)", depth);
      return buf;
  }
  return ok ? nullptr : "This display's too bizarre.  Can't create XImage.";
}

// vals holds xim->width values. Below 8 bpp, per pixels share a byte. With 4 bpp and MSBFirst, x=0
// goes to the high nibble (shift 4) and x=1 to the low nibble (shift 0). A byte is cleared at its
// first slot, so repacking a row leaves no old bits.
void PackXImageRow(XImage *xim, int y, const unsigned long *vals)
{
  auto *row = reinterpret_cast<unsigned char *>(xim->data) + (size_t)y * (size_t)xim->bytes_per_line;
  int bpp = xim->bits_per_pixel, w = xim->width;
  bool msbBytes = xim->byte_order == MSBFirst;
  if (bpp < 8) {
    // Pixels inside a byte of a Z image go in the image's byte order (as
    // Xlib and the server read them), not its bit order.
    int per = 8 / bpp;
    unsigned mask = (1u << bpp) - 1;
    for (int x = 0; x < w; x++) {
      int slot = x % per, shift = msbBytes ? (per - 1 - slot) * bpp : slot * bpp;
      unsigned char &c = row[x / per];
      if (slot == 0) c = 0;
      c = (unsigned char)(c | ((vals[x] & mask) << shift));
    }
    return;
  }
  // At 8 bpp or more, v's low nb bytes are stored reversed for MSBFirst. For example, at 24 bpp
  // v=0x123456 becomes 12 34 56, and 56 34 12 otherwise.
  int nb = bpp / 8;
  for (int x = 0; x < w; x++) {
    unsigned long v = vals[x];
    unsigned char *o = row + (size_t)x * (size_t)nb;
    for (int k = 0; k < nb; k++) {
      unsigned char byte = (unsigned char)(v >> (8 * k));
      o[msbBytes ? nb - 1 - k : k] = byte;
    }
  }
}

// Each channel's top bit is lined up with its mask's top bit, and the rest is cut by the mask. For
// example, 255 with mask 0xF800 (hb 15) gives 0xFF00&0xF800=0xF800, and with mask 0x1F gives
// 255>>3=0x1F. A zero mask has highbit -1 and gives a zero part.
unsigned long TrueColorPixel(int r, int g, int b, unsigned long rmask, unsigned long gmask, unsigned long bmask,
                             int direct, int mapEntries)
{
  int s = 0;
  // For DirectColor with 64 map entries, highbit(63) is 5, so s=2. v>>2 indexes directConv, and
  // the result is shifted back up by 2.
  if (direct) s = 7 - highbit((unsigned long)(std::min(mapEntries, 256) - 1));
  auto part = [&](int v, unsigned long mask) -> unsigned long {
    if (direct) v = directConv[v >> s] << s;
    int hb = highbit(mask);
    return hb > 7 ? mask & ((unsigned long)v << (hb - 7)) : mask & ((unsigned long)v >> (7 - hb));
  };
  return part(r, rmask) | part(g, gmask) | part(b, bmask);
}

// Each row is scanned right to left. Of the error, 7/16 goes to x-1 (the next pixel done), 5/16
// below, 1/16 below-left and 3/16 below-right. For example, v=200 turns white with err -55, and
// integer division hands on -24, -17, -3 and -10.
unsigned char *FSDither(const unsigned char *inpic, int intype, int w, int h, const unsigned char *rmap,
                        const unsigned char *gmap, const unsigned char *bmap, int blackVal, int whiteVal)
{
  size_t n = area(w, h);
  // The block has at least one byte, so an empty picture still returns non-null.
  auto *out = static_cast<unsigned char *>(std::malloc(n ? n : 1));
  if (!out) return nullptr;
  GreyRows rows(inpic, intype, w, h, rmap, gmap, bmap, "ran out of memory in FSDither()\n");
  int *thisRow, *nextRow;
  for (int y = 0; y < h; y++) {
    bool last = rows.advance(y, &thisRow, &nextRow);
    unsigned char *op = out + (size_t)y * (size_t)w;
    for (int x = w - 1; x >= 0; x--) {
      int v = thisRow[x], err;
      if (v > 127) {
        op[x] = (unsigned char)whiteVal;
        err = v - 255;
      } else {
        op[x] = (unsigned char)blackVal;
        err = v;
      }
      if (x > 0) thisRow[x - 1] += err * 7 / 16;
      if (!last) {
        nextRow[x] += err * 5 / 16;
        if (x > 0) nextRow[x - 1] += err / 16;
        if (x < w - 1) nextRow[x + 1] += err * 3 / 16;
      }
    }
  }
  return out;
}

// Rows are scanned left to right here, so the weights are mirrored: 7/16 right, 3/16 below-left,
// 1/16 below-right.
void floydDitherize1(XImage *xim, const unsigned char *p, int ptype, int w, int h, const unsigned char *r,
                     const unsigned char *g, const unsigned char *b)
{
  GreyRows rows(p, ptype, w, h, r, g, b, "ran out of memory in floydDitherize1()\n");
  int *thisRow, *nextRow;
  // Only the low bit of each pixel value can go into a 1-bit image. Without a display, white is 1
  // and black is 0.
  int wbit = theDisp ? (int)(whitePix() & 1) : 1, bbit = theDisp ? (int)(blackPix() & 1) : 0;
  bool msb = xim->bitmap_bit_order == MSBFirst, msbBytes = xim->byte_order == MSBFirst;
  // Bits fill scanline units in the bit order; the bytes of a unit are
  // stored in the byte order. Bytewise filling is right only while the two
  // orders agree.
  int unitBytes = xim->bitmap_unit >= 8 ? xim->bitmap_unit / 8 : 1;
  if (xim->bytes_per_line % unitBytes) unitBytes = 1;  // rows not whole units: no unit can be swapped
  int unitBits = unitBytes * 8;
  for (int y = 0; y < h; y++) {
    bool last = rows.advance(y, &thisRow, &nextRow);
    auto *row = reinterpret_cast<unsigned char *>(xim->data) + (size_t)y * (size_t)xim->bytes_per_line;
    for (int x = 0; x < w; x++) {
      int v = thisRow[x], err, bit;
      if (v > 127) bit = wbit, err = v - 255;
      else bit = bbit, err = v;
      // Take a 32-bit unit with MSBFirst bits and LSBFirst bytes. For x=0: sig=31 and k=3, so the
      // bit is bit 7 of the unit's byte 3. With both orders MSBFirst it is bit 7 of byte 0.
      int inUnit = x % unitBits, sig = msb ? unitBits - 1 - inUnit : inUnit, k = sig / 8;
      unsigned char &c = row[(size_t)(x - inUnit) / 8 + (size_t)(msbBytes ? unitBytes - 1 - k : k)];
      unsigned char m = (unsigned char)(1u << (sig % 8));
      if (bit) c |= m;
      else c &= (unsigned char)~m;
      if (x < w - 1) thisRow[x + 1] += err * 7 / 16;
      if (!last) {
        nextRow[x] += err * 5 / 16;
        if (x > 0) nextRow[x - 1] += err * 3 / 16;
        if (x < w - 1) nextRow[x + 1] += err / 16;
      }
    }
  }
}

XImage *Pic8ToXImage(const unsigned char *pic8, int w, int h, const unsigned long *pixels, const unsigned char *r,
                     const unsigned char *g, const unsigned char *b)
{
  if (DEBUG > 1) std::fprintf(stderr, "Pic8ToXImage(): creating a %dx%d Ximage, %d bits deep\n", w, h, dispDEEP);
  // Depth 1 is checked before ncols, so a 1-bit display always gets the bitmap path.
  if (dispDEEP == 1) return depth1Image(pic8, PIC8, w, h, r, g, b);
  if (ncols == 0) return blackWhiteImage(pic8, PIC8, w, h, r, g, b, "couldn't malloc imagedata");
  // pixels is indexed by each pic8 byte, so it needs an entry for every index used.
  return indexedImage(pic8, w, h, pixels);
}

XImage *Pic24ToXImage(const unsigned char *pic24, int w, int h)
{
  if (dispDEEP == 1) return depth1Image(pic24, PIC24, w, h, nullptr, nullptr, nullptr);
  int cls = theVisual->c_class;
  if (cls == TrueColor || cls == DirectColor) {
    XImage *xim = XCreateImage(theDisp, theVisual, (unsigned)dispDEEP, ZPixmap, 0, nullptr, (unsigned)w,
                               (unsigned)h, 32, 0);
    if (!xim) FatalError("couldn't create X image!");
    int bpp = xim->bits_per_pixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
      static char buf[100];
      std::snprintf(buf, sizeof buf, "Sorry, no code written to handle %d-bit %s", bpp,
                    "TrueColor/DirectColor displays!");
      FatalError(buf);
    }
    xim->data = static_cast<char *>(std::malloc((size_t)xim->bytes_per_line * (size_t)h));
    if (!xim->data) FatalError("couldn't create X image!");
    std::vector<unsigned long> row((size_t)w);
    bool direct = cls == DirectColor;
    int entries = theVisual->map_entries;
    // Per-channel tables: the pixel is the OR of three parts.
    std::vector<unsigned long> rt(256), gt(256), bt(256);
    for (int v = 0; v < 256; v++) {
      rt[(size_t)v] = TrueColorPixel(v, 0, 0, theVisual->red_mask, 0, 0, direct, entries);
      gt[(size_t)v] = TrueColorPixel(0, v, 0, 0, theVisual->green_mask, 0, direct, entries);
      bt[(size_t)v] = TrueColorPixel(0, 0, v, 0, 0, theVisual->blue_mask, direct, entries);
    }
    for (int y = 0; y < h; y++) {
      if ((y & 63) == 0) WaitCursor();
      const unsigned char *s = pic24 + (size_t)y * (size_t)w * 3;
      for (int x = 0; x < w; x++, s += 3) row[(size_t)x] = rt[s[0]] | gt[s[1]] | bt[s[2]];
      PackXImageRow(xim, y, row.data());
    }
    return xim;
  }
  if (ncols) {
    // For indexed visuals with colours, the picture is dithered onto the 3-3-2 cube. The codes
    // then index stdcols, whose colours are the stdrdisp, stdgdisp and stdbdisp lists.
    unsigned char *idx = Do332ColorDither(pic24, nullptr, w, h, nullptr, nullptr, nullptr, stdrdisp, stdgdisp,
                                          stdbdisp, 256);
    if (!idx) FatalError("out of memory in Pic24ToXImage()\n");
    XImage *xim = indexedImage(idx, w, h, stdcols);
    std::free(idx);
    return xim;
  }
  // With no colours allocated (ncols 0), the picture is dithered to the black and white pixels.
  return blackWhiteImage(pic24, PIC24, w, h, nullptr, nullptr, nullptr, "out of memory in Pic24ToXImage()\n");
}
