// The selection's lower floor: its state, the P/C/E conversions, clipboard
// records, the clipboard file and the pixel work of a paste. No window is
// touched here; notices go through misc's hook. A record read back is
// hostile input: every length is worked out in 64 bits and checked against
// the bytes present before anything is allocated or copied.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "host.h"
#include "safeout.h"
#include "smooth.h"
#include "cut-core.h"
#include "../ui/misc.h"

namespace {
int haveSel;
int selX, selY, selW, selH;

uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
int le16(const unsigned char *p) { return p[0] | p[1] << 8; }
void put32(unsigned char *p, uint64_t v)
{
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}
void put16(unsigned char *p, int v) { p[0] = (unsigned char)v, p[1] = (unsigned char)(v >> 8); }
}  // namespace

const char *const clipFormatMsg = "The clipboard data is not in a recognized format!";

// ---- conversions ----

void CoordP2C(int px, int py, int *cx, int *cy) { *cx = px - cXOFF, *cy = py - cYOFF; }
void CoordC2P(int cx, int cy, int *px, int *py) { *px = cx + cXOFF, *py = cy + cYOFF; }

void CoordE2C(int ex, int ey, int *cx, int *cy)
{
  *cx = (int)((long long)ex * cWIDE / std::max(eWIDE, 1)) - (ex < 0);
  *cy = (int)((long long)ey * cHIGH / std::max(eHIGH, 1)) - (ey < 0);
}

void CoordC2E(int cx, int cy, int *ex, int *ey)
{
  long long cw = std::max(cWIDE, 1), ch = std::max(cHIGH, 1);
  *ex = (int)(cx >= 0 ? ((long long)cx * eWIDE + cw - 1) / cw : ((long long)cx * eWIDE - cw + 1) / cw);
  *ey = (int)(cy >= 0 ? ((long long)cy * eHIGH + ch - 1) / ch : ((long long)cy * eHIGH - ch + 1) / ch);
}

void CoordP2E(int px, int py, int *ex, int *ey)
{
  int cx, cy;
  CoordP2C(px, py, &cx, &cy);
  CoordC2E(cx, cy, ex, ey);
}

void CoordE2P(int ex, int ey, int *px, int *py)
{
  int cx, cy;
  CoordE2C(ex, ey, &cx, &cy);
  CoordC2P(cx, cy, px, py);
}

void CropRect2Rect(int *x, int *y, int *w, int *h, int bx, int by, int bw, int bh)
{
  if (*x < bx) *w -= bx - *x, *x = bx;
  if (*y < by) *h -= by - *y, *y = by;
  if (*x >= bx + bw) *x = bx + bw - 1;
  if (*y >= by + bh) *y = by + bh - 1;
  if (*x + *w > bx + bw) *w = bx + bw - *x;
  if (*y + *h > by + bh) *h = by + bh - *y;
  if (*w < 1) *w = 1;
  if (*h < 1) *h = 1;
}

// ---- state ----

void InitSelection() { haveSel = 0, selX = selY = selW = selH = 0; }
int HaveSelection() { return haveSel; }
int GetSelType() { return SELTYPE_RECT; }
void GetSelRCoords(int *x, int *y, int *w, int *h) { *x = selX, *y = selY, *w = selW, *h = selH; }
void SetSelRCoords(int x, int y, int w, int h) { selX = x, selY = y, selW = w, selH = h; }
void SetHaveSel(int on) { haveSel = on != 0; }

// ---- records ----

bool BuildClipRecord(const unsigned char *pixels, int type, int pw, int, const unsigned char *r,
                     const unsigned char *g, const unsigned char *b, int ncolors, int x, int y, int w, int h,
                     std::vector<unsigned char> &out)
{
  if (w < 1 || h < 1 || w > 65535 || h > 65535) return false;
  uint64_t npix = (uint64_t)w * (uint64_t)h;
  auto at = [&](int j) { return pixels + ((size_t)(y + j) * (size_t)pw + (size_t)x) * (type == PIC24 ? 3 : 1); };
  int rtype = CLIP_PIC8;
  std::unordered_map<uint32_t, int> seen;
  std::vector<uint32_t> order;
  if (type == PIC24) {
    // Distinct colours in first-appearance order, up to 257.
    for (int j = 0; j < h && order.size() <= 256; j++) {
      const unsigned char *p = at(j);
      for (int i = 0; i < w; i++, p += 3) {
        uint32_t c = (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
        if (seen.emplace(c, (int)order.size()).second) {
          order.push_back(c);
          if (order.size() > 256) break;
        }
      }
    }
    if (order.size() > 256) rtype = CLIP_PIC24;
  }
  uint64_t len = rtype == CLIP_PIC24 ? npix * 3 + CLIP_HDR : npix + CLIP_HDR + CLIP_MAPLEN;
  if (len > 0xFFFFFFFFull) return false;
  out.assign((size_t)len, 0);
  unsigned char *o = out.data();
  put32(o, len);
  put16(o + 4, w), put16(o + 6, h);
  o[8] = (unsigned char)rtype;
  if (rtype == CLIP_PIC24) {
    unsigned char *d = o + CLIP_HDR;
    for (int j = 0; j < h; j++, d += (size_t)w * 3) std::memcpy(d, at(j), (size_t)w * 3);
    return true;
  }
  unsigned char *map = o + CLIP_HDR, *d = map + CLIP_MAPLEN;
  if (type == PIC24) {
    for (size_t k = 0; k < order.size(); k++)
      map[3 * k] = (unsigned char)(order[k] >> 16), map[3 * k + 1] = (unsigned char)(order[k] >> 8),
              map[3 * k + 2] = (unsigned char)order[k];
    for (int j = 0; j < h; j++) {
      const unsigned char *p = at(j);
      for (int i = 0; i < w; i++, p += 3) *d++ = (unsigned char)seen[(uint32_t)p[0] << 16 | p[1] << 8 | p[2]];
    }
  } else {
    for (int k = 0; k < std::clamp(ncolors, 0, 256); k++)
      map[3 * k] = r[k], map[3 * k + 1] = g[k], map[3 * k + 2] = b[k];
    for (int j = 0; j < h; j++, d += w) std::memcpy(d, at(j), (size_t)w);
  }
  return true;
}

bool ClipRecordInfo(const unsigned char *rec, size_t n, ClipInfo *info)
{
  if (!rec || n < CLIP_HDR) return false;
  uint64_t len = le32(rec), w = (uint64_t)le16(rec + 4), h = (uint64_t)le16(rec + 6);
  int type = rec[8];
  if (!w || !h || (type != CLIP_PIC8 && type != CLIP_PIC24)) return false;
  uint64_t need = type == CLIP_PIC24 ? w * h * 3 + CLIP_HDR : w * h + CLIP_HDR + CLIP_MAPLEN;
  if (len != need || n < need) return false;
  *info = {(int)w, (int)h, type, rec[9] != 0, rec[10]};
  return true;
}

// ---- the clipboard file ----

std::string ClipFileName()
{
  const char *home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.qzclip";
}

namespace {
void clipNotice(const char *fmt, const char *a, const char *b, const char *button)
{
  char msg[4200];
  if (a) std::snprintf(msg, sizeof msg, fmt, a, b);
  else std::snprintf(msg, sizeof msg, fmt, b);
  Notice(msg, button);
}
}  // namespace

bool WriteClipFile(const std::vector<unsigned char> &rec, std::string *why)
{
  // Written beside it and renamed over the name itself: another viewer
  // never reads half a record, and a link planted at the name (HOME unset:
  // "./.qzclip") is replaced, not written through.
  std::string name = ClipFileName();
  FILE *fp = OpenSafeOutAs(name.c_str(), 0600, SAFEOUT_NAME_ITSELF | SAFEOUT_NO_SYNC);
  if (!fp) {
    if (why) *why = std::strerror(errno);
    else clipNotice("Can't write clipboard file '%s'\n\n  %s.", name.c_str(), std::strerror(errno), "\nBletch!");
    return false;
  }
  std::fwrite(rec.data(), 1, rec.size(), fp);
  if (CloseSafeOut(fp, 0) != 0) {
    if (why) *why = std::strerror(errno);
    else clipNotice("Error occurred while writing to clipboard file.\n\n  %s.", nullptr, std::strerror(errno), "\nGlork!");
    return false;
  }
  return true;
}

bool ReadClipFile(std::vector<unsigned char> &rec)
{
  rec.clear();
  std::string name = ClipFileName();
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
    errno = EINVAL;
  }
  if (fd < 0) {
    int e = errno;
    unlink(name.c_str());
    clipNotice("Can't read clipboard file '%s'\n\n  %s.", name.c_str(), std::strerror(e), "\nBletch!");
    return false;
  }
  // Reads exactly n bytes at off; the reason when fewer are there.
  auto readAll = [&](unsigned char *to, size_t n, const char **why) {
    size_t got = 0;
    while (got < n) {
      ssize_t k = read(fd, to + got, n - got);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        *why = k < 0 ? std::strerror(errno) : "Unexpected end of file";
        return false;
      }
      got += (size_t)k;
    }
    return true;
  };
  const char *why = nullptr;
  unsigned char head[4];
  bool ok = readAll(head, 4, &why);
  const char *button = "\nGlork!";
  if (ok) {
    uint64_t len = le32(head);
    button = "\nNertz!";
    // Nothing beyond the bytes the file holds is allocated, nor beyond the
    // decoding budget (a sparse file holds gigabytes on a few blocks): a
    // record too large for it stays for a viewer with a larger budget.
    if (len >= 4 && (uint64_t)st.st_size >= len && !FitsBudget(len)) {
      close(fd);
      Notice("Insufficient memory to retrieve clipboard!", "\nShucks!");
      return false;
    }
    if (len < 4 || (uint64_t)st.st_size < len) {
      ok = false, why = len < 4 ? "Bad length" : "Unexpected end of file";
    } else {
      rec.resize((size_t)len);
      std::memcpy(rec.data(), head, 4);
      ok = readAll(rec.data() + 4, (size_t)len - 4, &why);
    }
  }
  close(fd);
  if (!ok) {
    rec.clear();
    unlink(name.c_str());
    clipNotice("Error occurred while reading clipboard file.\n\n  %s.", nullptr, why, button);
  }
  return ok;
}

// ---- pasting ----

namespace {
// The colours of rec's map that its pixels use.
void usedIndexes(const unsigned char *rec, const ClipInfo &ci, bool used[256])
{
  std::fill(used, used + 256, false);
  const unsigned char *d = rec + CLIP_HDR + CLIP_MAPLEN;
  size_t n = (size_t)ci.w * (size_t)ci.h;
  for (size_t i = 0; i < n; i++) used[d[i]] = true;
  if (ci.transparent) used[ci.transIndex] = false;
}

uint32_t rgbAt(const unsigned char *m, int i) { return (uint32_t)m[3 * i] << 16 | m[3 * i + 1] << 8 | m[3 * i + 2]; }
}  // namespace

int ClipPasteQuestion(const unsigned char *rec, const ClipInfo &ci, int ptype, const unsigned char *r,
                      const unsigned char *g, const unsigned char *b, int ncolors)
{
  if (ptype == PIC24) return PASTEQ_NONE;
  if (ci.type == CLIP_PIC24) return PASTEQ_PROMOTE;
  std::unordered_map<uint32_t, bool> all;
  for (int i = 0; i < std::clamp(ncolors, 0, 256); i++) all[(uint32_t)r[i] << 16 | g[i] << 8 | b[i]] = true;
  bool used[256];
  usedIndexes(rec, ci, used);
  for (int i = 0; i < 256; i++)
    if (used[i]) all[rgbAt(rec + CLIP_HDR, i)] = true;
  return all.size() > 256 ? PASTEQ_COLORS : PASTEQ_NONE;
}

bool ClipPastePixels(const unsigned char *rec, const ClipInfo &ci, PasteTarget &t, int x, int y, int w, int h)
{
  if (w < 1 || h < 1) return true;
  if (ci.type == CLIP_PIC24 && t.type != PIC24) return false;
  // The part of x,y,w,h inside the picture.
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  long long x1 = std::min<long long>((long long)x + w, t.w), y1 = std::min<long long>((long long)y + h, t.h);
  if (x0 >= x1 || y0 >= y1) return true;
  // Type 0: the map, then the indexes; type 1: the pixels. Nothing of the
  // other layout is touched.
  const unsigned char *map = rec + CLIP_HDR, *rgb = rec + CLIP_HDR;
  const unsigned char *idx = ci.type == CLIP_PIC8 ? map + CLIP_MAPLEN : nullptr;
  // Source pixel of a target pixel (nearest), for indexes and transparency.
  auto srcX = [&](long long dx) { return (size_t)((dx - x) * ci.w / w); };
  auto srcY = [&](long long dy) { return (size_t)((dy - y) * ci.h / h); };
  auto transparentAt = [&](size_t sx, size_t sy) {
    return ci.type == CLIP_PIC8 && ci.transparent && idx[sy * (size_t)ci.w + sx] == ci.transIndex;
  };

  if (t.type != PIC24) {
    // Each used colour of the record: the same colour of the picture's
    // map, else a new entry while there is room, else the nearest one.
    bool used[256];
    usedIndexes(rec, ci, used);
    unsigned char trans[256] = {};
    for (int i = 0; i < 256; i++) {
      if (!used[i]) continue;
      int r = map[3 * i], g = map[3 * i + 1], b = map[3 * i + 2];
      int n = *t.numcols, best = -1;
      for (int k = 0; k < n && best < 0; k++)
        if (t.r[k] == r && t.g[k] == g && t.b[k] == b) best = k;
      if (best < 0 && n < 256) {
        t.r[n] = (unsigned char)r, t.g[n] = (unsigned char)g, t.b[n] = (unsigned char)b;
        best = n, *t.numcols = n + 1;
      }
      if (best < 0) {
        long bd = -1;
        for (int k = 0; k < n; k++) {
          long dr = t.r[k] - r, dg = t.g[k] - g, db = t.b[k] - b, d = dr * dr + dg * dg + db * db;
          if (bd < 0 || d < bd) bd = d, best = k;
        }
      }
      trans[i] = (unsigned char)std::max(best, 0);
    }
    for (long long dy = y0; dy < y1; dy++) {
      size_t sy = srcY(dy);
      unsigned char *d = t.pic + (size_t)dy * (size_t)t.w;
      for (long long dx = x0; dx < x1; dx++) {
        size_t sx = srcX(dx);
        if (!transparentAt(sx, sy)) d[dx] = trans[idx[sy * (size_t)ci.w + sx]];
      }
    }
    return true;
  }

  // 24-bit picture: the record at the selection's size. Same size is
  // copied as it is; the smoothing resizer would mix in neighbours.
  const unsigned char *src24 = nullptr;
  unsigned char *sized = nullptr;
  bool same = ci.w == w && ci.h == h;
  if (!same && ci.type == CLIP_PIC24) {
    sized = Smooth24(rgb, 1, ci.w, ci.h, w, h, nullptr, nullptr, nullptr);
  } else if (!same) {
    unsigned char mr[256], mg[256], mb[256];
    for (int i = 0; i < 256; i++) mr[i] = map[3 * i], mg[i] = map[3 * i + 1], mb[i] = map[3 * i + 2];
    sized = Smooth24(idx, 0, ci.w, ci.h, w, h, mr, mg, mb);
  }
  if (!same) {
    if (!sized) return false;
    src24 = sized;
  }
  for (long long dy = y0; dy < y1; dy++) {
    size_t sy = srcY(dy);
    unsigned char *d = t.pic + ((size_t)dy * (size_t)t.w + (size_t)x0) * 3;
    for (long long dx = x0; dx < x1; dx++, d += 3) {
      size_t sx = srcX(dx);
      if (transparentAt(sx, sy)) continue;
      if (src24) {
        std::memcpy(d, src24 + ((size_t)(dy - y) * (size_t)w + (size_t)(dx - x)) * 3, 3);
      } else if (ci.type == CLIP_PIC24) {
        std::memcpy(d, rgb + (sy * (size_t)ci.w + sx) * 3, 3);
      } else {
        std::memcpy(d, map + 3 * idx[sy * (size_t)ci.w + sx], 3);
      }
    }
  }
  std::free(sized);
  return true;
}
