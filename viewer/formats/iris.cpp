// IRIS RGB reader and writer. A 512-byte big-endian header; verbatim data
// channel after channel, or run-length rows found through tables of start
// offsets and lengths indexed by row + channel * ysize. Rows are stored
// bottom-up. A run-length row expands to at most xsize pixels and reads at
// most its stored length, wherever its offset points; channels after the
// third are not shown (a fourth is alpha). Messages use one blank after the
// file name.
#include "iris.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {

// 474 is 0x01da, so a file starts with the bytes 01 da, the same pair ProbeIRIS tests.
constexpr unsigned IRIS_MAGIC = 474;
// Verbatim channel data, or the run-length start and length tables, begin right after this many
// header bytes.
constexpr size_t HDRSIZE = 512;

int irisError(PICDESC *pd, const char *fname, const char *msg)
{
  FreePicDesc(pd);
  SetISTR(1, "%s: %s", BaseName(fname), msg);
  return 0;
}

// Expands one run-length row of at most len bytes into dst (w pixels, one
// every step bytes).
void expandRow(const unsigned char *src, size_t len, unsigned char *dst, int w, size_t step)
{
  // i walks the source bytes and x the pixels; dst is advanced by step per pixel so one channel
  // lands in an interleaved picture.
  size_t i = 0;
  int x = 0;
  while (i < len) {
    int c = src[i++];
    int n = c & 0x7f;
    // A control byte's low seven bits are a count; a zero count ends the row, as the writer's
    // closing 0 does.
    if (n == 0) break;
    if (c & 0x80) {
      // A literal packet consumes its n bytes even once x reaches w, so later packets stay
      // aligned; only the first w pixels are written.
      for (; n > 0 && i < len; n--, i++)
        if (x < w) dst[(size_t)x++ * step] = src[i];
    } else {
      // A run needs its value byte; a row cut off here just stops, leaving the calloc'd zeros.
      if (i >= len) break;
      unsigned char v = src[i++];
      for (; n > 0 && x < w; n--) dst[(size_t)x++ * step] = v;
    }
  }
}

}  // namespace

int LoadIRIS(const char *fname, PICDESC *pinfo)
{
  auto fail = [&](const char *msg) { return irisError(pinfo, fname, msg); };

  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, "can't open file")) return fail(why);
  long filesize = (long)fb.size();
  if (fb.size() < HDRSIZE) return fail("error in header info");
  // The header is read in order from byte 0: magic, storage, dimension (skipped), then xsize,
  // ysize and zsize.
  unsigned magic = fb.u16be(), storage = fb.u16be();
  fb.u16be();  // dimension
  int xsize = (int)fb.u16be(), ysize = (int)fb.u16be(), zsize = (int)fb.u16be();
  if (magic != IRIS_MAGIC) return fail("bad magic number");
  // The low byte of storage is bytes per channel; its high byte, tested below, is 1 for run-length
  // rows.
  if ((storage & 0xff) != 1) return fail("image must have 1 byte per pix chan");
  if (xsize == 0 || ysize == 0) return fail("error in header info");
  if (zsize == 0) zsize = 1;
  bool rle = (storage >> 8) == 1;
  // Three or more channels make a 24-bit picture; one or two make greyscale from channel 0 alone.
  bool pic24 = zsize >= 3;
  int shown = pic24 ? 3 : 1;  // channels that make the picture
  if (const char *bad = CheckPicSize(xsize, ysize, pic24 ? 3 : 1)) return fail(bad);

  size_t tabLen = (size_t)ysize * (size_t)zsize;
  std::vector<uint32_t> starts, lengths;
  if (rle) {
    // Two tables of tabLen big-endian 32-bit words follow the header, starts first; for ysize 100
    // and zsize 3 that is 300 entries and 2400 bytes.
    fb.seek(HDRSIZE);
    if (tabLen * 8 > fb.left()) return fail("error reading scanline tables");
    starts.resize(tabLen);
    lengths.resize(tabLen);
    for (uint32_t &v : starts) v = fb.u32be();
    for (uint32_t &v : lengths) v = fb.u32be();
    // The bound 2 * xsize + 10 is the size of the writer's encode buffer; any longer row is
    // refused as corrupt.
    for (uint32_t len : lengths)
      if (len > 2 * (size_t)xsize + 10) return fail("rlebuf too small (corrupt image file?)");
  }

  size_t npix = (size_t)xsize * (size_t)ysize;
  size_t step = pic24 ? 3 : 1;
  // Zero-filled, so pixels a short or truncated row never reaches stay black.
  pinfo->pic = static_cast<unsigned char *>(std::calloc(npix * step, 1));
  if (!pinfo->pic) FatalError("couldn't malloc pic824 in LoadIRIS()");

  bool truncated = false;
  // Channel z writes byte z of each pixel; with step 3 the three channels interleave into RGB.
  for (int z = 0; z < shown; z++) {
    for (int y = 0; y < ysize; y++) {
      if ((y & 63) == 0) WaitCursor();
      // Stored row y is picture row ysize - 1 - y.
      unsigned char *dst = pinfo->pic + (size_t)(ysize - 1 - y) * (size_t)xsize * step + (size_t)z;
      if (rle) {
        // Tables are indexed row first within channel, k = y + z * ysize, the same layout
        // WriteIRIS fills.
        size_t k = (size_t)y + (size_t)z * (size_t)ysize;
        size_t off = starts[k], len = lengths[k];
        // A row running past the end is clipped to what the file holds: size 1000, offset 990,
        // length 20 gives length 10 and marks the file truncated.
        if (off > fb.size() || len > fb.size() - off) {
          truncated = true;
          len = off > fb.size() ? 0 : fb.size() - off;
        }
        // An offset past the end points at the end with length 0, so nothing is read.
        expandRow(fb.data.data() + (off < fb.size() ? off : fb.size()), len, dst, xsize, step);
      } else {
        // Verbatim data is channel after channel, each ysize rows of xsize bytes.
        size_t off = HDRSIZE + ((size_t)z * (size_t)ysize + (size_t)y) * (size_t)xsize;
        size_t have = off >= fb.size() ? 0 : fb.size() - off;
        if (have < (size_t)xsize) truncated = true;
        const unsigned char *src = fb.data.data() + (off < fb.size() ? off : fb.size());
        for (size_t x = 0; x < (size_t)xsize && x < have; x++) dst[x * step] = src[x];
      }
    }
  }

  pinfo->w = pinfo->normW = xsize;
  pinfo->h = pinfo->normH = ysize;
  pinfo->saveFormat = F_IRIS;
  const char *how = rle ? ", RLE compressed." : ".";
  if (pic24) {
    pinfo->type = PIC24;
    pinfo->colType = F_FULLCOLOR;
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "IRIS RGB format%s  (%ld bytes)", how, filesize);
    std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d IRIS RGB.", xsize, ysize);
  } else {
    pinfo->type = PIC8;
    pinfo->colType = F_GREYSCALE;
    // Identity ramp: each 8-bit value shows as that grey level.
    for (int i = 0; i < 256; i++) pinfo->r[i] = pinfo->g[i] = pinfo->b[i] = (unsigned char)i;
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "IRIS Greyscale format%s  (%ld bytes)", how,
                  filesize);
    std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d IRIS Greyscale.", xsize, ysize);
  }
  // Truncation is only a warning: the partial picture is kept and the load still succeeds.
  if (truncated) SetISTR(1, "%s: %s", BaseName(fname), "File appears to be truncated.");
  return 1;
}

// ---------------------------------------------------------------- writer

namespace {

// Run-length encodes n bytes (every step-th of src) into out; returns the
// encoded length, closing 0 included. Literal packets cover the bytes
// before the next three equal ones; runs and literals split at 126.
size_t encodeRow(const unsigned char *src, size_t step, size_t n, unsigned char *out)
{
  auto at = [&](size_t i) { return src[i * step]; };
  size_t o = 0, i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && !(j + 2 < n && at(j) == at(j + 1) && at(j) == at(j + 2))) j++;
    while (i < j) {
      size_t k = j - i < 126 ? j - i : 126;
      // Literal packets set bit 7 and carry k bytes; for "aabbbc" this writes 0x82 a a.
      out[o++] = (unsigned char)(0x80 | k);
      for (size_t m = 0; m < k; m++) out[o++] = at(i + m);
      i += k;
    }
    if (j >= n) break;
    // e extends the run past j while bytes match the one at j; "bbb" then becomes 0x03 b, "c"
    // becomes 0x81 c and a closing 0 makes eight bytes.
    size_t e = j + 1;
    while (e < n && at(e) == at(j)) e++;
    while (i < e) {
      size_t k = e - i < 126 ? e - i : 126;
      out[o++] = (unsigned char)k;
      out[o++] = at(j);
      i += k;
    }
  }
  out[o++] = 0;
  return o;
}

void put16be(unsigned char *p, unsigned v)
{
  p[0] = (unsigned char)(v >> 8);
  p[1] = (unsigned char)v;
}
void put32be(unsigned char *p, uint32_t v)
{
  put16be(p, v >> 16);
  put16be(p + 2, v & 0xffff);
}

}  // namespace

int WriteIRIS(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
              const unsigned char *gmap, const unsigned char *bmap, int ncolors, int grey)
{
  (void)ncolors;
  // errno tells the caller why the file was refused.
  if (w > 0xffff || h > 0xffff) {  // the header holds 16 bits
    errno = EFBIG;
    return -1;
  }
  int zsize = grey ? 1 : 3;
  unsigned char hdr[HDRSIZE] = {};
  put16be(hdr, IRIS_MAGIC);
  // Run-length storage with one byte per channel, the combination LoadIRIS accepts.
  put16be(hdr + 2, 0x0101);
  // Dimension 2 for a single grey channel, 3 for three channels.
  put16be(hdr + 4, grey ? 2 : 3);
  put16be(hdr + 6, (unsigned)w);
  put16be(hdr + 8, (unsigned)h);
  put16be(hdr + 10, (unsigned)zsize);
  put32be(hdr + 12, 0);
  put32be(hdr + 16, 255);
  put32be(hdr + 20, 0);
  std::memcpy(hdr + 24, "no name", 8);
  if (std::fwrite(hdr, 1, HDRSIZE, fp) != HDRSIZE) return -1;

  size_t tabLen = (size_t)h * (size_t)zsize;
  std::vector<unsigned char> tables, row, enc;
  try {
    // The zeroed tables are written now to reserve their place; they are filled as rows are
    // encoded and rewritten at the end.
    tables.assign(tabLen * 8, 0);
    // Sized for three channels even when writing grey, so one buffer serves both.
    row.resize((size_t)w * 3);
    enc.resize(2 * (size_t)w + 10);
  } catch (const std::bad_alloc &) {
    FatalError("out of memory in WriteIRIS()");
  }
  if (std::fwrite(tables.data(), 1, tables.size(), fp) != tables.size()) return -1;
  // The first encoded row starts right after the header and the two tables.
  uint32_t offset = (uint32_t)(HDRSIZE + tables.size());

  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    // Bottom row first.
    const unsigned char *p = pixels + (size_t)(h - 1 - y) * (size_t)w * (ptype == PIC24 ? 3 : 1);
    for (int x = 0; x < w; x++) {
      int r, g, b;
      if (ptype == PIC24) {
        r = p[3 * x];
        g = p[3 * x + 1];
        b = p[3 * x + 2];
      } else {
        r = rmap[p[x]];
        g = gmap[p[x]];
        b = bmap[p[x]];
      }
      if (grey) {
        // The weights sum to 256, so white stays 255: 256 * 255 >> 8 = 255.
        row[(size_t)x] = (unsigned char)((79 * r + 156 * g + 21 * b) >> 8);
      } else {
        row[3 * (size_t)x] = (unsigned char)r;
        row[3 * (size_t)x + 1] = (unsigned char)g;
        row[3 * (size_t)x + 2] = (unsigned char)b;
      }
    }
    for (int z = 0; z < zsize; z++) {
      // Reads channel z of the interleaved row, stepping zsize bytes per pixel.
      size_t len = encodeRow(row.data() + z, (size_t)zsize, (size_t)w, enc.data());
      if (len > enc.size()) FatalError("WriteIRIS: rlebuf is too small");
      if (std::fwrite(enc.data(), 1, len, fp) != len) return -1;
      size_t k = (size_t)y + (size_t)z * (size_t)h;
      put32be(&tables[4 * k], offset);
      // The lengths table follows the starts table, tabLen * 4 bytes further on.
      put32be(&tables[4 * (tabLen + k)], (uint32_t)len);
      offset += (uint32_t)len;
    }
  }
  // Needs a seekable stream; this overwrites the placeholder tables with the real offsets and
  // lengths.
  if (std::fseek(fp, (long)HDRSIZE, SEEK_SET) != 0) return -1;
  if (std::fwrite(tables.data(), 1, tables.size(), fp) != tables.size()) return -1;
  if (std::fflush(fp) != 0 || std::ferror(fp)) return -1;
  return 0;
}

// The 01da magic number.
bool ProbeIRIS(const unsigned char *m, size_t n, const char *)
{
  return n >= 2 && m[0] == 0x01 && m[1] == 0xda;
}
