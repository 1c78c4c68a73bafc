// IFF ILBM reader. Chunks are walked from byte 12 with their sizes checked
// against the file; BMHD must come before BODY. The body (raw or ByteRun1)
// is expanded into plane rows, never past the planes of the picture, then
// turned into pixels by mode. Old maps stored in 4-bit steps (every value a
// multiple of 16) are stretched to full range; finer maps are used as stored.
#include "iff.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {

constexpr uint32_t CAMG_EHB = 0x80, CAMG_HAM = 0x800;

// ByteRun1 from src into dst; stops when either runs out.
void byteRun1(const unsigned char *src, size_t slen, unsigned char *dst, size_t dlen)
{
  size_t i = 0, o = 0;
  while (i < slen && o < dlen) {
    int n = src[i++];
    if (n < 128) {
      size_t cnt = (size_t)n + 1;
      if (cnt > slen - i) cnt = slen - i;
      if (cnt > dlen - o) cnt = dlen - o;
      std::memcpy(dst + o, src + i, cnt);
      i += (size_t)n + 1;
      o += cnt;
    } else if (n > 128) {
      if (i >= slen) break;
      size_t cnt = (size_t)(257 - n);
      if (cnt > dlen - o) cnt = dlen - o;
      std::memset(dst + o, src[i++], cnt);
      o += cnt;
    }
  }
}

// Reduces the first n map entries to 4-bit steps when all of them are
// stored that way.
void reduceMap(unsigned char *r, unsigned char *g, unsigned char *b, int n)
{
  for (int i = 0; i < n; i++)
    if ((r[i] | g[i] | b[i]) & 15) return;
  for (int i = 0; i < n; i++) {
    r[i] = (unsigned char)(r[i] / 16 * 17);
    g[i] = (unsigned char)(g[i] / 16 * 17);
    b[i] = (unsigned char)(b[i] / 16 * 17);
  }
}

}  // namespace

int LoadIFF(const char *fname, PICDESC *pinfo)
{
  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo,
                                     {"cannot open file", "cannot read file", nullptr, "qziff: cannot malloc file buffer"}))
    return LoadFailed(pinfo, fname, why);
  long filesize = (long)fb.size();
  const unsigned char *d = fb.data.data();
  if (fb.size() < 12 || std::memcmp(d, "FORM", 4) != 0) return LoadFailed(pinfo, fname, "not an IFF file");
  if (std::memcmp(d + 8, "ILBM", 4) != 0) return LoadFailed(pinfo, fname, "not an ILBM file");

  int w = 0, h = 0, planes = 0, masking = 0, compression = 0;
  bool haveBMHD = false;
  uint32_t camg = 0;
  unsigned char r[256] = {}, g[256] = {}, b[256] = {};
  const unsigned char *body = nullptr;
  size_t bodyLen = 0;
  bool truncated = false;

  fb.seek(12);
  while (fb.has(8)) {
    char id[4];
    fb.read(id, 4);
    uint32_t size = fb.u32be();
    size_t len = size;
    if (len > fb.left()) {
      // Only a picture's body may be cut short: what is there is shown.
      if (std::memcmp(id, "BODY", 4) != 0) return LoadFailed(pinfo, fname, "chunk runs past the end of the file");
      len = fb.left();
      truncated = true;
    }
    const unsigned char *c = fb.here();
    if (std::memcmp(id, "BMHD", 4) == 0) {
      if (len < 11) return LoadFailed(pinfo, fname, "BMHD chunk is too short");
      w = c[0] << 8 | c[1];
      h = c[2] << 8 | c[3];
      planes = c[8];
      masking = c[9];
      compression = c[10];
      haveBMHD = true;
    } else if (std::memcmp(id, "CMAP", 4) == 0) {
      size_t n = len / 3 > 256 ? 256 : len / 3;
      for (size_t i = 0; i < n; i++) {
        r[i] = c[3 * i];
        g[i] = c[3 * i + 1];
        b[i] = c[3 * i + 2];
      }
    } else if (std::memcmp(id, "CAMG", 4) == 0) {
      if (len >= 4) camg = (uint32_t)c[0] << 24 | (uint32_t)c[1] << 16 | (uint32_t)c[2] << 8 | c[3];
    } else if (std::memcmp(id, "BODY", 4) == 0) {
      if (!haveBMHD) return LoadFailed(pinfo, fname, "BODY chunk before the BMHD chunk");
      body = c;
      bodyLen = len;
      break;
    }
    fb.skip(len + (len & 1));
  }
  if (!body) return LoadFailed(pinfo, fname, "no BODY chunk in file");
  if (!((planes >= 1 && planes <= 8) || planes == 24))
    return LoadFailed(pinfo, fname, "unsupported number of bit planes");
  if (compression > 1) return LoadFailed(pinfo, fname, "unknown compression method");
  const char *mode;
  bool ham = false, is24 = false;
  int hamBits = 0;
  if (planes == 24) {
    mode = "24BIT ILBM";
    is24 = true;
  } else if (planes == 8 && (camg & CAMG_HAM)) {
    mode = "HAM8 ILBM";
    ham = is24 = true;
    hamBits = 6;
  } else if (planes >= 6 && planes != 8 && (camg & CAMG_EHB)) {
    mode = "EHB ILBM";
    reduceMap(r, g, b, 32);
    for (int i = 0; i < 32; i++) {
      r[32 + i] = r[i] / 2;
      g[32 + i] = g[i] / 2;
      b[32 + i] = b[i] / 2;
    }
  } else if (planes >= 6 && (camg & CAMG_HAM)) {
    mode = "HAM ILBM";
    ham = is24 = true;
    hamBits = 4;
    reduceMap(r, g, b, 16);
  } else {
    mode = "IFF ILBM";
    reduceMap(r, g, b, 1 << planes);
  }

  if (const char *why = CheckPicSize(w, h, is24 ? 3 : 1)) return LoadFailed(pinfo, fname, why);

  // Plane rows as stored: the picture's planes and, with masking 1, the mask.
  size_t bpr = (size_t)(w + 15) / 16 * 2;
  int rowPlanes = planes + (masking == 1 ? 1 : 0);
  size_t rowLen = bpr * (size_t)rowPlanes;
  // The plane rows are held beside the picture: both count.
  if (!FitsBudget((unsigned long long)w * (unsigned long long)h * (is24 ? 3 : 1) + (unsigned long long)rowLen * (unsigned)h))
    return LoadFailed(pinfo, fname, "Image is too large to load.");
  std::vector<unsigned char> raw;
  try {
    raw.assign(rowLen * (size_t)h, 0);
  } catch (const std::bad_alloc &) {
    FatalError("qziff: cannot malloc() decrunch buffer");
  }
  if (compression == 1) byteRun1(body, bodyLen, raw.data(), raw.size());
  else std::memcpy(raw.data(), body, bodyLen < raw.size() ? bodyLen : raw.size());

  size_t npix = (size_t)w * (size_t)h;
  auto *pix = static_cast<unsigned char *>(std::malloc(is24 ? npix * 3 : npix));
  if (!pix) return LoadFailed(pinfo, fname, "qziff: no memory for decoded picture");
  // Plane bytes to pixel values eight pixels at a time: spread[v] puts bit
  // (7 - j) of v into byte j, and eight planes shifted into one word give
  // eight pixels' values for those planes (24 planes: red, green, blue).
  uint64_t spread[256];
  for (int v = 0; v < 256; v++) {
    spread[v] = 0;
    for (int j = 0; j < 8; j++)
      if (v & (0x80 >> j)) spread[v] |= uint64_t(1) << (8 * j);
  }
  int groups = (planes + 7) / 8;
  std::vector<unsigned char> grp((size_t)groups * bpr * 8);
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    const unsigned char *row = raw.data() + rowLen * (size_t)y;
    for (int gi = 0; gi < groups; gi++) {
      int kmax = planes - 8 * gi < 8 ? planes - 8 * gi : 8;
      unsigned char *dst = grp.data() + (size_t)gi * bpr * 8;
      for (size_t i = 0; i < bpr; i++) {
        uint64_t word = 0;
        for (int k = 0; k < kmax; k++) word |= spread[row[bpr * (size_t)(8 * gi + k) + i]] << k;
        for (int j = 0; j < 8; j++) dst[8 * i + (size_t)j] = (unsigned char)(word >> (8 * j));
      }
    }
    const unsigned char *v0 = grp.data();
    const unsigned char *v1 = groups > 1 ? v0 + bpr * 8 : v0, *v2 = groups > 2 ? v1 + bpr * 8 : v0;
    unsigned char *out = pix + (size_t)y * (size_t)w * (is24 ? 3 : 1);
    if (!is24) {
      std::memcpy(out, v0, (size_t)w);
    } else if (!ham) {
      for (int x = 0; x < w; x++) {
        out[3 * x] = v0[x];
        out[3 * x + 1] = v1[x];
        out[3 * x + 2] = v2[x];
      }
    } else {
      int cr = r[0], cg = g[0], cb = b[0];  // each row starts from entry 0
      unsigned low = (1u << hamBits) - 1;
      for (int x = 0; x < w; x++) {
        unsigned v = v0[x] & ((1u << (hamBits + 2)) - 1);
        unsigned ctl = v >> hamBits, lo = v & low;
        auto modify = [&](int old) {
          return hamBits == 6 ? (int)(lo << 2) | (old & 3) : (int)(lo * 17);
        };
        switch (ctl) {
          case 0: cr = r[lo]; cg = g[lo]; cb = b[lo]; break;
          case 1: cb = modify(cb); break;
          case 2: cr = modify(cr); break;
          default: cg = modify(cg); break;
        }
        out[3 * x] = (unsigned char)cr;
        out[3 * x + 1] = (unsigned char)cg;
        out[3 * x + 2] = (unsigned char)cb;
      }
    }
  }
  if (truncated) SetISTR(1, "%s:  %s", BaseName(fname), "IFF file appears to be truncated.");

  pinfo->pic = pix;
  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->type = is24 ? PIC24 : PIC8;
  std::memcpy(pinfo->r, r, 256);
  std::memcpy(pinfo->g, g, 256);
  std::memcpy(pinfo->b, b, 256);
  pinfo->saveFormat = F_NONE;
  pinfo->colType = F_FULLCOLOR;
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "%s (%ld bytes)", mode, filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d ILBM.", w, h);
  return 1;
}

// A FORM of ILBM or PBM pictures.
bool ProbeIFF(const unsigned char *m, size_t n, const char *)
{
  return n >= 12 && StartsWith(m, n, "FORM") && (std::memcmp(m + 8, "ILBM", 4) == 0 || std::memcmp(m + 8, "PBM ", 4) == 0);
}
