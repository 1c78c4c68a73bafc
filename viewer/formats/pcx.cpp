// PCX reader. 128-byte little-endian header; scan lines run-length encoded,
// each holding its planes one after another. Bytes and bits of a plane line
// beyond the width are dropped; 24-bit pictures keep their bytes as stored.
// A palette of more than 16 colours follows the data after a byte 12.
#include "pcx.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {

constexpr size_t HDRSIZE = 128;

// Run-length bytes: 0xC0 | n gives n copies of the next byte (n = 0 is
// skipped); any other byte stands for itself. Runs may cross scan lines.
struct PcxRuns {
  FileBytes &fb;
  int count = 0, value = 0;
  explicit PcxRuns(FileBytes &f) : fb(f) {}
  // Next byte, or -1 at the end of the file.
  int next()
  {
    while (count == 0) {
      int c = fb.getc();
      if (c < 0) return -1;
      if ((c & 0xc0) != 0xc0) return c;
      int v = fb.getc();
      if (v < 0) return -1;
      count = c & 0x3f;
      value = v;
    }
    count--;
    return value;
  }
};

}  // namespace

int LoadPCX(const char *fname, PICDESC *pinfo)
{
  auto fail = [&](const char *msg) { return LoadFailed(pinfo, fname, msg); };

  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, "unable to open file")) return fail(why);
  long filesize = (long)fb.size();
  if (fb.size() < HDRSIZE) return fail("EOF reached in PCX header.\n");
  const unsigned char *hd = fb.here();
  auto u16 = [&](size_t at) { return (int)(hd[at] | hd[at + 1] << 8); };
  int bits = hd[3], planes = hd[65], bpl = u16(66);
  if (hd[0] != 10 || hd[1] > 5) return fail("unrecognized magic number");
  bool is24 = bits == 8 && planes == 3;
  if (bits * planes > 8 && !is24) return fail("No more than 256 colors allowed in PCX file.");
  if (hd[2] != 1) return fail("Unsupported PCX encoding format.");
  int w = u16(8) - u16(4) + 1, h = u16(10) - u16(6) + 1;
  int colors = is24 ? 0 : 1 << (bits * planes);
  if (!is24 && bits != 1 && bits != 8) return fail("Unsupported # of bits per plane.");
  if (const char *bad = CheckPicSize(w, h, is24 ? 3 : 1)) return fail(bad);
  fb.seek(HDRSIZE);

  size_t npix = (size_t)w * (size_t)h;
  pinfo->pic = static_cast<unsigned char *>(std::calloc(is24 ? npix * 3 : npix, 1));
  if (!pinfo->pic) FatalError(is24 ? "couldn't malloc 'pic24'" : "Can't alloc 'image' in pcxLoadImage8()");

  PcxRuns runs(fb);
  bool truncated = false;
  for (int y = 0; y < h && !truncated; y++) {
    if ((y & 63) == 0) WaitCursor();
    unsigned char *row = pinfo->pic + (size_t)y * (size_t)w * (is24 ? 3 : 1);
    for (int p = 0; p < planes && !truncated; p++) {
      for (int k = 0; k < bpl; k++) {
        int v = runs.next();
        if (v < 0) {
          truncated = true;
          break;
        }
        if (is24) {
          if (k < w) row[3 * (size_t)k + (size_t)p] = (unsigned char)v;
        } else if (bits == 8) {
          if (k < w) row[k] = (unsigned char)v;
        } else {
          for (int b = 0; b < 8; b++) {
            int x = 8 * k + b;
            if (x >= w) break;
            if ((v >> (7 - b)) & 1) row[x] |= (unsigned char)(1 << p);
          }
        }
      }
    }
  }
  if (truncated) SetISTR(1, "%s:  %s", BaseName(fname), "PCX file appears to be truncated.");

  if (!is24) {
    if (colors > 16) {
      // The palette is the last 769 bytes (a 12 and 768 colour bytes), or
      // follows the data directly in a file with trailing bytes.
      size_t at = fb.size();
      if (fb.size() >= HDRSIZE + 769 && fb.data[fb.size() - 769] == 12)
        at = fb.size() - 769;
      else if (!truncated && fb.pos < fb.size() && fb.data[fb.pos] == 12 && fb.left() > 3 * (size_t)colors)
        at = fb.pos;
      if (at < fb.size()) {
        const unsigned char *pal = fb.data.data() + at + 1;
        for (int i = 0; i < colors; i++) {
          pinfo->r[i] = pal[3 * i];
          pinfo->g[i] = pal[3 * i + 1];
          pinfo->b[i] = pal[3 * i + 2];
        }
      } else {
        SetISTR(1, "%s:  %s", BaseName(fname), "Error reading PCX colormap.  Using grayscale.");
        for (int i = 0; i < 256; i++) pinfo->r[i] = pinfo->g[i] = pinfo->b[i] = (unsigned char)i;
      }
    } else {
      for (int i = 0; i < colors; i++) {
        pinfo->r[i] = hd[16 + 3 * i];
        pinfo->g[i] = hd[17 + 3 * i];
        pinfo->b[i] = hd[18 + 3 * i];
      }
      if (colors == 2 && MONO(pinfo->r[0], pinfo->g[0], pinfo->b[0]) == MONO(pinfo->r[1], pinfo->g[1], pinfo->b[1])) {
        pinfo->r[0] = pinfo->g[0] = pinfo->b[0] = 255;
        pinfo->r[1] = pinfo->g[1] = pinfo->b[1] = 0;
      }
    }
  }

  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->type = is24 ? PIC24 : PIC8;
  pinfo->saveFormat = F_NONE;
  bool allGrey = !is24;
  for (int i = 0; i < colors; i++)
    if (pinfo->r[i] != pinfo->g[i] || pinfo->g[i] != pinfo->b[i]) allGrey = false;
  if (colors == 2) {
    pinfo->colType = F_BWDITHER;
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "B&W PCX.  (%ld bytes)", filesize);
  } else {
    pinfo->colType = allGrey ? F_GREYSCALE : F_FULLCOLOR;
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "%s PCX, %d plane%s, %d bit%s per pixel.  (%ld bytes)",
                  allGrey ? "Greyscale" : "Color", planes, planes == 1 ? "" : "s", bits, bits == 1 ? "" : "s",
                  filesize);
  }
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d PCX.", w, h);
  return 1;
}

// The 0a manufacturer byte and a version up to 5: two bytes only, a weak test.
bool ProbePCX(const unsigned char *m, size_t n, const char *)
{
  return n >= 2 && m[0] == 0x0a && m[1] <= 5;
}
