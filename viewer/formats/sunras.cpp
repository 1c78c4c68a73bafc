// Sun rasterfile reader and writer. Header of eight big-endian words; rows
// padded to 16 bits. Byte-encoded files keep their run state from row to
// row and stop at the end of the picture. A file colour map is indexed by
// the pixel value; without one, depth 1 has bit 1 black and depth 8 is grey.
// Depths 24 and 32 are stored blue, green, red unless the type is RGB.
#include "sunras.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {

// The first header word, read big-endian.
constexpr uint32_t RAS_MAGIC = 0x59a66a95;
// Old and standard files take the same path. Byte-encoded rows go through RunDecoder. RGB keeps
// 24- and 32-bit pixels in red-first order.
enum { RT_OLD = 0, RT_STANDARD = 1, RT_BYTE_ENCODED = 2, RT_FORMAT_RGB = 3 };
// A raw map is skipped, like a map in a 24- or 32-bit file.
enum { RMT_NONE = 0, RMT_EQUAL_RGB = 1, RMT_RAW = 2 };

// Byte-encoded data: a byte other than 0x80 is itself; 0x80 0 is a single
// 0x80; 0x80 n c is n + 1 copies of c. The run may cross rows.
struct RunDecoder {
  // count and value persist between fill calls, so a run started in one row continues into the
  // next.
  FileBytes &fb;
  int count = 0, value = 0;
  explicit RunDecoder(FileBytes &f) : fb(f) {}
  // Fills n bytes; the end of the file leaves the rest 0.
  void fill(unsigned char *dst, size_t n)
  {
    size_t i = 0;
    while (i < n) {
      if (count > 0) {
        size_t k = (size_t)count < n - i ? (size_t)count : n - i;
        std::memset(dst + i, value, k);
        i += k;
        count -= (int)k;
        continue;
      }
      // If the data ends in the middle of a code, the rest of the row is zeroed and fill returns.
      int c = fb.getc();
      if (c < 0) {
        std::memset(dst + i, 0, n - i);
        return;
      }
      if (c != 0x80) {
        dst[i++] = (unsigned char)c;
        continue;
      }
      int k = fb.getc();
      if (k < 0) {
        std::memset(dst + i, 0, n - i);
        return;
      }
      if (k == 0) {
        dst[i++] = 0x80;
        continue;
      }
      int v = fb.getc();
      if (v < 0) {
        std::memset(dst + i, 0, n - i);
        return;
      }
      // For example, 0x80 0x03 0x41 gives four 0x41 bytes.
      count = k + 1;
      value = v;
    }
  }
};

}  // namespace

// Returns 1 when loaded. Unsupported depths, types and map types print to stderr and return 0.
// Other failures go through LoadFailed.
int LoadSunRas(const char *fname, PICDESC *pinfo)
{
  auto fail = [&](const char *msg) { return LoadFailed(pinfo, fname, msg); };
  // Failures the format reports on standard error alone.
  auto quiet = [&]() {
    FreePicDesc(pinfo);
    return 0;
  };

  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, "unable to open file")) return fail(why);

  uint32_t magic = fb.u32be();
  // All eight words are read before the magic check. pastEnd is tested afterwards, so a short
  // header fails as a read error.
  uint32_t width = fb.u32be(), height = fb.u32be(), depth = fb.u32be();
  uint32_t length = fb.u32be(), type = fb.u32be(), maptype = fb.u32be(), maplength = fb.u32be();
  if (magic != RAS_MAGIC) return fail("not a Sun rasterfile");
  if (fb.pastEnd) return fail("file read error");

  if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
    std::fprintf(stderr, "Sun rasterfile image has depth %d\n", (int)depth);
    std::fprintf(stderr, "Depths supported are 1, 8, 24, and 32\n");
    return quiet();
  }
  if (type > RT_FORMAT_RGB) {
    std::fprintf(stderr, "Sun rasterfile of unsupported type %d\n", (int)type);
    return quiet();
  }
  if (maptype > RMT_RAW) {
    std::fprintf(stderr, "Sun rasterfile colormap of unsupported type %d\n", (int)maptype);
    return quiet();
  }
  // This keeps the int casts of width and height non-negative.
  if (width > 0x7fffffff || height > 0x7fffffff) return fail("Image is too large to load.");
  int w = (int)width, h = (int)height;
  bool pic24 = depth >= 24;
  if (const char *bad = CheckPicSize(w, h, pic24 ? 3 : 1)) return fail(bad);

  // A row's bits are rounded up to whole 16-bit words. Depth 1 at width 10 gives 2 bytes. Depth 24
  // at width 5 gives 120 bits, so 16 bytes, 15 of them pixels.
  size_t linesize = ((size_t)depth * (size_t)w + 15) / 16 * 2;
  // A zero length field falls back to the unpadded size. isize only feeds the debug output and the
  // info text.
  uint64_t isize = length ? length : (uint64_t)w * (uint64_t)h * depth / 8;
  if (DEBUG) {
    std::fprintf(stderr, "%s: LoadSunRas() - loading a %dx%d pic, %d planes\n", cmd, w, h, (int)depth);
    std::fprintf(stderr, "type %d, maptype %d, isize %d, csize %d, lsize %d, linesize %d\n", (int)type,
                 (int)maptype, (int)isize, (int)maplength, (int)linesize, (int)linesize);
  }

  // Checking maplength first keeps every fb.here() copy of the map inside the data.
  if (maplength > fb.left()) return fail("file read error");
  bool haveMap = false;
  // Each plane holds maplength/3 entries, and the first 256 are kept. The maplength%3 leftover
  // bytes are skipped, so the rows begin at the right offset.
  if (maptype == RMT_EQUAL_RGB && !pic24) {
    size_t n = maplength / 3;
    for (unsigned char *plane : {pinfo->r, pinfo->g, pinfo->b}) {
      const unsigned char *src = fb.here();
      std::memcpy(plane, src, n < 256 ? n : 256);
      fb.skip(n);
    }
    fb.skip(maplength % 3);
    haveMap = true;
  } else {
    fb.skip(maplength);
  }
  if (!haveMap) {
    if (depth == 1) {
      pinfo->r[0] = pinfo->g[0] = pinfo->b[0] = 0;
      pinfo->r[1] = pinfo->g[1] = pinfo->b[1] = 255;
    } else {
      for (int i = 0; i < 256; i++) pinfo->r[i] = pinfo->g[i] = pinfo->b[i] = (unsigned char)i;
    }
  }
  // Stored rows must all be there, except in byte-encoded files.
  if (type != RT_BYTE_ENCODED && linesize * (size_t)h > fb.left()) return fail("file read error");

  size_t npix = (size_t)w * (size_t)h;
  // An allocation failure is fatal rather than a load failure.
  pinfo->pic = static_cast<unsigned char *>(std::calloc(pic24 ? npix * 3 : npix, 1));
  if (!pinfo->pic) FatalError("Can't allocate memory for image\n");
  std::vector<unsigned char> line(linesize);
  RunDecoder rle(fb);
  // Bit 1 is black: without a file map, pixel 0 is black, so bits invert.
  unsigned char bitOff = haveMap ? 0 : 1;

  for (int y = 0; y < h; y++) {
    if ((y & 31) == 0) WaitCursor();
    const unsigned char *src;
    if (type == RT_BYTE_ENCODED) {
      rle.fill(line.data(), linesize);
      src = line.data();
    } else {
      src = fb.here();
      fb.skip(linesize);
    }
    // Output rows run top to bottom, in file order; 24- and 32-bit rows take 3 bytes per pixel.
    unsigned char *dst = pinfo->pic + (size_t)y * (size_t)w * (pic24 ? 3 : 1);
    switch (depth) {
      case 1:
        // The most significant bit comes first. XOR with bitOff turns a file 1 (black) into
        // grey-map index 0.
        for (int x = 0; x < w; x++) dst[x] = (unsigned char)(((src[x >> 3] >> (7 - (x & 7))) & 1) ^ bitOff);
        break;
      case 8: std::memcpy(dst, src, (size_t)w); break;
      case 24:
      case 32: {
        size_t step = depth / 8;
        if (depth == 32) src++;  // the pad byte
        bool rgb = type == RT_FORMAT_RGB;
        for (int x = 0; x < w; x++, src += step, dst += 3) {
          // Without the RGB type, stored order is blue, green, red, so src[2] becomes red.
          dst[0] = rgb ? src[0] : src[2];
          dst[1] = src[1];
          dst[2] = rgb ? src[2] : src[0];
        }
        break;
      }
    }
  }
  if (DEBUG) std::fprintf(stderr, "Sun ras: image loaded!\n");

  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->type = pic24 ? PIC24 : PIC8;
  pinfo->saveFormat = F_SUNRAS;
  // A 1-bit file is marked as black-and-white dithered; every other depth is marked as full
  // colour.
  pinfo->colType = depth == 1 ? F_BWDITHER : F_FULLCOLOR;
  // The size shown is the data, plus the map, plus the 32-byte header.
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "Sun %s rasterfile.  (%d plane%s)  (%ld bytes)",
                type == RT_BYTE_ENCODED ? "rle" : "standard", (int)depth, depth == 1 ? "" : "s",
                (long)(isize + maplength + 32));
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d Sun Rasterfile.", w, h);
  return 1;
}

// ---------------------------------------------------------------- writer

namespace {
// Writes the word high byte first, matching the reader's u32be.
void put32be(FILE *fp, uint32_t v)
{
  putc((int)(v >> 24), fp);
  putc((int)((v >> 16) & 0xff), fp);
  putc((int)((v >> 8) & 0xff), fp);
  putc((int)(v & 0xff), fp);
}
}  // namespace

int WriteSunRas(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
                const unsigned char *gmap, const unsigned char *bmap, int ncolors, int colorstyle)
{
  GreyPicture grey;
  // A 24-bit greyscale save becomes an 8-bit picture with grey.map, so it is written with depth 8
  // and a map.
  if (ptype == PIC24 && colorstyle == F_GREYSCALE) {
    if (!grey.make(pixels, w, h)) FatalError("unable to malloc in WriteSunRas()");
    pixels = grey.pix.data();
    ptype = PIC8;
    rmap = gmap = bmap = grey.map;
    ncolors = 256;
  }
  if (ncolors > 256) ncolors = 256;
  if (ncolors < 0) ncolors = 0;

  // Only 8-bit pictures in F_BWDITHER become depth 1. Their pixels are treated as zero or
  // non-zero.
  int depth = ptype == PIC24 ? 24 : colorstyle == F_BWDITHER ? 1 : 8;
  size_t linesize = depth == 24 ? 3 * (size_t)w : depth == 8 ? (size_t)w : ((size_t)w + 7) / 8;
  // Rows are padded to even length. Depth 8 at width 5 gives 6 bytes, and depth 1 at width 20
  // gives 3 bytes, padded to 4.
  linesize += linesize & 1;
  std::vector<unsigned char> line;
  try {
    line.assign(linesize, 0);
  } catch (const std::bad_alloc &) {
    SetISTR(1, "Can't allocate memory for save!\n");
    return 1;
  }

  put32be(fp, RAS_MAGIC);
  put32be(fp, (uint32_t)w);
  put32be(fp, (uint32_t)h);
  put32be(fp, (uint32_t)depth);
  put32be(fp, (uint32_t)(linesize * (size_t)h));
  put32be(fp, RT_STANDARD);
  // A greyscale save writes MONO of each entry into all three planes, so r, g and b are equal.
  if (depth == 8) {
    put32be(fp, RMT_EQUAL_RGB);
    put32be(fp, 3 * (uint32_t)ncolors);
    for (const unsigned char *plane : {rmap, gmap, bmap})
      for (int i = 0; i < ncolors; i++)
        putc(colorstyle == F_GREYSCALE ? MONO(rmap[i], gmap[i], bmap[i]) : plane[i], fp);
  } else {
    put32be(fp, RMT_NONE);
    put32be(fp, 0);
  }

  // Bit 1 is black: the darker of entries 0 and 1 is written as 1.
  bool invert = depth == 1 && MONO(rmap[0], gmap[0], bmap[0]) < MONO(rmap[1], gmap[1], bmap[1]);
  for (int y = 0; y < h; y++) {
    if ((y & 31) == 0) WaitCursor();
    const unsigned char *p = pixels + (size_t)y * (size_t)w * (ptype == PIC24 ? 3 : 1);
    if (depth == 24) {
      for (int x = 0; x < w; x++, p += 3) {
        // Stored as blue, green, red, which the reader reverses for non-RGB types.
        line[3 * (size_t)x] = p[2];
        line[3 * (size_t)x + 1] = p[1];
        line[3 * (size_t)x + 2] = p[0];
      }
    } else if (depth == 8) {
      std::memcpy(line.data(), p, (size_t)w);
    } else {
      // The line is cleared every row because bits are only ORed in. Each non-zero pixel sets its
      // bit.
      std::fill(line.begin(), line.end(), 0);
      for (int x = 0; x < w; x++)
        if (p[x]) line[(size_t)x >> 3] |= (unsigned char)(0x80 >> (x & 7));
      // Only the ((w+7)/8) data bytes are inverted; the pad byte stays 0.
      if (invert)
        for (size_t i = 0; i < ((size_t)w + 7) / 8; i++) line[i] = (unsigned char)~line[i];
    }
    if (std::fwrite(line.data(), 1, linesize, fp) != linesize) {
      SetISTR(1, "Write failed during save!\n");
      return 2;
    }
  }
  // fflush and ferror catch errors held in the stream's buffer that the per-row fwrite checks
  // cannot see.
  if (std::fflush(fp) != 0 || std::ferror(fp)) {
    SetISTR(1, "Write failed during save!\n");
    return 2;
  }
  return 0;
}

// The 59a66a95 magic number.
bool ProbeSunRas(const unsigned char *m, size_t n, const char *)
{
  // Only the first four bytes are checked, so the name is ignored.
  return n >= 4 && m[0] == 0x59 && m[1] == 0xa6 && m[2] == 0x6a && m[3] == 0x95;
}
