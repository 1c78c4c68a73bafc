// Smoothing, resizing and colour dithering. Pure functions of their
// arguments (plus the progress meter and busy cursor, which do nothing
// without a display). Products and sums that grow with the picture size are
// 64-bit, so any size a reader accepts is safe. Shrinking maps source column
// x to target column (x*dw + dw*15/16)/sw (rows likewise), which gives every
// target column and row at least one source column or row. The same size
// is resampled like an enlargement (a half-pixel blend with the left and
// upper neighbours), and interpolation divides each weighted sum once.
#include "smooth.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "../ui/misc.h"

namespace {

// The colour of source pixel i, whatever the layout.
struct Source {
  const unsigned char *p;
  int is24;
  const unsigned char *r, *g, *b;
  void get(size_t i, int *c) const
  {
    if (is24) {
      c[0] = p[3 * i];
      c[1] = p[3 * i + 1];
      c[2] = p[3 * i + 2];
    } else {
      unsigned v = p[i];
      c[0] = r[v];
      c[1] = g[v];
      c[2] = b[v];
    }
  }
  // Row y as 24-bit values.
  void row(int y, int w, unsigned char *out) const
  {
    size_t base = (size_t)y * (size_t)w;
    if (is24) {
      std::memcpy(out, p + 3 * base, (size_t)w * 3);
      return;
    }
    for (int x = 0; x < w; x++) {
      unsigned v = p[base + (size_t)x];
      out[3 * x] = r[v];
      out[3 * x + 1] = g[v];
      out[3 * x + 2] = b[v];
    }
  }
};

void smoothProgress(int last, int row)
{
  if ((row & 15) == 0) {
    ProgressMeter(0, last, row, "Smooth");
    WaitCursor();
  }
}

// Target index of source index s when n sources shrink to m targets.
inline int shrinkTo(int s, int n, int m) { return (int)(((int64_t)s * m + (int64_t)m * 15 / 16) / n); }

std::vector<int> shrinkMap(int n, int m)
{
  std::vector<int> to((size_t)n);
  for (int s = 0; s < n; s++) to[(size_t)s] = shrinkTo(s, n, m);
  return to;
}

// Writes one target row from per-source-column sums: each run of source
// columns with the same target column is averaged over rows x columns.
void flushRuns(const int64_t *lsum, const std::vector<int> &colTo, int sw, int64_t rows,
               unsigned char *out)
{
  if (rows < 1) rows = 1;
  int x = 0;
  while (x < sw) {
    int tx = colTo[(size_t)x];
    int64_t s[3] = {0, 0, 0};
    int64_t n = 0;
    for (; x < sw && colTo[(size_t)x] == tx; x++, n++) {
      s[0] += lsum[3 * x];
      s[1] += lsum[3 * x + 1];
      s[2] += lsum[3 * x + 2];
    }
    if (n < 1) n = 1;
    for (int k = 0; k < 3; k++) out[3 * tx + k] = (unsigned char)(s[k] / rows / n);
  }
}

// Case 1: shrinking both ways, area means.
void shrinkBoth(const Source &src, int sw, int sh, int dw, int dh, unsigned char *out)
{
  std::vector<int> colTo = shrinkMap(sw, dw);
  std::vector<int64_t> lsum((size_t)sw * 3, 0);
  std::vector<unsigned char> line((size_t)sw * 3);
  int64_t rows = 0;
  for (int y = 0; y < sh; y++) {
    smoothProgress(sh - 1, y);
    src.row(y, sw, line.data());
    for (size_t i = 0; i < (size_t)sw * 3; i++) lsum[i] += line[i];
    rows++;
    int ty = shrinkTo(y, sh, dh);
    if (y == sh - 1 || shrinkTo(y + 1, sh, dh) != ty) {
      flushRuns(lsum.data(), colTo, sw, rows, out + (size_t)ty * (size_t)dw * 3);
      std::fill(lsum.begin(), lsum.end(), 0);
      rows = 0;
    }
  }
}

// Case 2: enlarging (or keeping) both ways, interpolation in percent.
void enlargeBoth(const Source &src, int sw, int sh, int dw, int dh, unsigned char *out)
{
  struct Pos {
    int c, n, a;
  };
  auto position = [](int t, int s, int d) {
    int64_t c = (int64_t)t * s / d;
    int64_t f = (int64_t)t * s * 100 / d - 100 * c - 50;
    int n = f < 0 ? std::max((int)c - 1, 0) : std::min((int)c + 1, s - 1);
    return Pos{(int)c, n, (int)(f < 0 ? -f : f)};
  };
  std::vector<Pos> xs((size_t)dw);
  for (int x = 0; x < dw; x++) xs[(size_t)x] = position(x, sw, dw);

  for (int y = 0; y < dh; y++) {
    smoothProgress(dh - 1, y);
    Pos py = position(y, sh, dh);
    size_t crow = (size_t)py.c * (size_t)sw, nrow = (size_t)py.n * (size_t)sw;
    int ay = py.a;
    unsigned char *o = out + (size_t)y * (size_t)dw * 3;
    for (int x = 0; x < dw; x++, o += 3) {
      const Pos &px = xs[(size_t)x];
      int ax = px.a;
      int J = ax * ay / 100, K = (100 - ay) * ax / 100, L = (100 - ax) * ay / 100;
      int M = 100 - J - K - L;
      size_t ic = crow + (size_t)px.c, ih = crow + (size_t)px.n, iv = nrow + (size_t)px.c,
             id = nrow + (size_t)px.n;
      if (!src.is24) {
        unsigned v = src.p[ic];
        if (src.p[ih] == v && src.p[iv] == v && src.p[id] == v) {
          o[0] = src.r[v];
          o[1] = src.g[v];
          o[2] = src.b[v];
          continue;
        }
      }
      int cen[3], hor[3], ver[3], dia[3];
      src.get(ic, cen);
      src.get(ih, hor);
      src.get(iv, ver);
      src.get(id, dia);
      // One division of the whole weighted sum: the weights add up to 100,
      // so a uniform area keeps its value (four truncated quarters of 255
      // would give 252).
      for (int k = 0; k < 3; k++)
        o[k] = (unsigned char)((J * dia[k] + L * ver[k] + K * hor[k] + M * cen[k]) / 100);
    }
  }
}

// Case 3: enlarging horizontally, shrinking vertically. Target columns with
// the same position t get the same value from every row, so each source row
// is interpolated once per run of them (at most 64 per source column): a
// 1 x 200000 picture widened to 200000 x 1 costs rows + columns, not their
// product.
void widenShrinkRows(const Source &src, int sw, int sh, int dw, int dh, unsigned char *out)
{
  struct Run {
    int left, right, wl, wr, end;  // end: one past its last target column
  };
  std::vector<Run> runs;
  int64_t lastT = -1;
  for (int x = 0; x < dw; x++) {
    int64_t t = std::max<int64_t>(0, (int64_t)x * sw * 64 / dw - 32);
    if (t != lastT) {
      int l = (int)(t >> 6);
      runs.push_back(Run{l, l + 1 < sw ? l + 1 : l, 64 - (int)(t & 63), (int)(t & 63), x + 1});
      lastT = t;
    } else {
      runs.back().end = x + 1;
    }
  }
  std::vector<int64_t> lsum(runs.size() * 3, 0);
  std::vector<unsigned char> line((size_t)sw * 3);
  int64_t rows = 0;
  for (int y = 0; y < sh; y++) {
    smoothProgress(sh - 1, y);
    src.row(y, sw, line.data());
    for (size_t i = 0; i < runs.size(); i++) {
      const Run &r = runs[i];
      const unsigned char *a = &line[(size_t)r.left * 3], *c = &line[(size_t)r.right * 3];
      for (int k = 0; k < 3; k++) lsum[i * 3 + (size_t)k] += (r.wl * a[k] + r.wr * c[k]) >> 6;
    }
    rows++;
    int ty = shrinkTo(y, sh, dh);
    if (y == sh - 1 || shrinkTo(y + 1, sh, dh) != ty) {
      unsigned char *o = out + (size_t)ty * (size_t)dw * 3;
      int x = 0;
      for (size_t i = 0; i < runs.size(); i++) {
        unsigned char v[3];
        for (int k = 0; k < 3; k++) v[k] = (unsigned char)(lsum[i * 3 + (size_t)k] / rows);
        for (; x < runs[i].end; x++) std::memcpy(o + (size_t)x * 3, v, 3);
      }
      std::fill(lsum.begin(), lsum.end(), 0);
      rows = 0;
    }
  }
}

// Case 4: shrinking horizontally, enlarging vertically. Consecutive target
// rows with the same position t are the same row: it is computed once (at
// most 64 times per source row) and copied.
void narrowWidenRows(const Source &src, int sw, int sh, int dw, int dh, unsigned char *out)
{
  std::vector<int> colTo = shrinkMap(sw, dw);
  std::vector<unsigned char> l0((size_t)sw * 3), l1((size_t)sw * 3);
  std::vector<int64_t> blend((size_t)sw * 3);
  int64_t lastT = -1;
  size_t rowBytes = (size_t)dw * 3;
  for (int y = 0; y < dh; y++) {
    smoothProgress(dh - 1, y);
    int64_t t = std::max<int64_t>(0, (int64_t)y * sh * 64 / dh - 32);
    unsigned char *o = out + (size_t)y * rowBytes;
    if (t == lastT) {
      std::memcpy(o, o - rowBytes, rowBytes);
      continue;
    }
    lastT = t;
    int r0 = (int)(t >> 6), r1 = r0 + 1 < sh ? r0 + 1 : r0;
    int w0 = 64 - (int)(t & 63), w1 = (int)(t & 63);
    src.row(r0, sw, l0.data());
    src.row(r1, sw, l1.data());
    for (size_t i = 0; i < (size_t)sw * 3; i++) blend[i] = (w0 * l0[i] + w1 * l1[i]) >> 6;
    flushRuns(blend.data(), colTo, sw, 1, o);
  }
}

}  // namespace

unsigned char *Smooth24(const unsigned char *src, int is24, int sw, int sh, int dw, int dh,
                        const unsigned char *r, const unsigned char *g, const unsigned char *b)
{
  if (!src || sw < 1 || sh < 1 || dw < 1 || dh < 1) return nullptr;
  if (!is24 && (!r || !g || !b)) return nullptr;
  auto *out = static_cast<unsigned char *>(std::calloc((size_t)dw * (size_t)dh, 3));
  if (!out) {
    std::fprintf(stderr, "unable to malloc pic24 in 'Smooth24()'\n");
    return nullptr;
  }
  Source s{src, is24, r, g, b};
  int last;
  try {
    if (dw < sw && dh < sh) {
      shrinkBoth(s, sw, sh, dw, dh, out);
      last = sh - 1;
    } else if (dw >= sw && dh >= sh) {
      enlargeBoth(s, sw, sh, dw, dh, out);
      last = dh - 1;
    } else if (dw >= sw) {
      widenShrinkRows(s, sw, sh, dw, dh, out);
      last = sh - 1;
    } else {
      narrowWidenRows(s, sw, sh, dw, dh, out);
      last = dh - 1;
    }
  } catch (const std::bad_alloc &) {  // work buffers
    std::free(out);
    return nullptr;
  }
  ProgressMeter(0, last, last, "Smooth");
  return out;
}

unsigned char *SmoothResize(const unsigned char *src, int sw, int sh, int dw, int dh,
                            const unsigned char *r, const unsigned char *g, const unsigned char *b,
                            const unsigned char *rpal, const unsigned char *gpal,
                            const unsigned char *bpal, int n)
{
  unsigned char *p24 = Smooth24(src, 0, sw, sh, dw, dh, r, g, b);
  if (!p24) return nullptr;
  unsigned char *out = DoColorDither(p24, nullptr, dw, dh, nullptr, nullptr, nullptr, rpal, gpal, bpal, n);
  std::free(p24);
  return out;
}

int DampError(int e)
{
  e = std::clamp(e, -255, 255);
  int a = e < 0 ? -e : e;
  if (a > 64) a = a < 128 ? 65 + (a - 64) / 2 : 97;
  return e < 0 ? -a : a;
}

namespace {

// Loads row y of the source as running values.
void loadRow(const unsigned char *src24, const unsigned char *src8, int w, int y, const unsigned char *r,
             const unsigned char *g, const unsigned char *b, int *line)
{
  size_t base = (size_t)y * (size_t)w;
  for (int x = 0; x < w; x++) {
    if (src24) {
      const unsigned char *p = src24 + 3 * (base + (size_t)x);
      line[3 * x] = p[0];
      line[3 * x + 1] = p[1];
      line[3 * x + 2] = p[2];
    } else {
      unsigned v = src8[base + (size_t)x];
      line[3 * x] = r[v];
      line[3 * x + 1] = g[v];
      line[3 * x + 2] = b[v];
    }
  }
}

bool badArgs(const unsigned char *src24, const unsigned char *src8, int w, int h, const unsigned char *r,
             const unsigned char *g, const unsigned char *b, const unsigned char *rpal,
             const unsigned char *gpal, const unsigned char *bpal)
{
  if (w < 1 || h < 1 || !rpal || !gpal || !bpal) return true;
  return !src24 && (!src8 || !r || !g || !b);
}

// Brings a running colour into 0..255: a negative channel is lifted out of
// the others, an overflowing one scales the others down.
}  // namespace

void DitherIntoRange(int &r, int &g, int &b)
{
  if (r < 0 || g < 0 || b < 0) {
    int *m, *o1, *o2;
    if (b <= r && b <= g) m = &b, o1 = &r, o2 = &g;
    else if (g <= r) m = &g, o1 = &r, o2 = &b;
    else m = &r, o1 = &g, o2 = &b;
    int mv = *m, d = -mv * 3 / 2;
    *o1 = std::max(*o1 - mv - d, 0);
    *o2 = std::max(*o2 - mv - d, 0);
    *m = 0;
  }
  if (r > 255 || g > 255 || b > 255) {
    int *m, *o1, *o2;
    if (b >= r && b >= g) m = &b, o1 = &r, o2 = &g;
    else if (g >= r) m = &g, o1 = &r, o2 = &b;
    else m = &r, o1 = &g, o2 = &b;
    int mv = *m;
    *o1 = *o1 * 255 / mv;
    *o2 = *o2 * 255 / mv;
    *m = 255;
  }
}

unsigned char *DoColorDither(const unsigned char *src24, const unsigned char *src8, int w, int h,
                             const unsigned char *r, const unsigned char *g, const unsigned char *b,
                             const unsigned char *rpal, const unsigned char *gpal,
                             const unsigned char *bpal, int n)
{
  if (badArgs(src24, src8, w, h, r, g, b, rpal, gpal, bpal) || n < 1) return nullptr;
  auto *out = static_cast<unsigned char *>(std::malloc((size_t)w * (size_t)h));
  auto *cache = static_cast<uint16_t *>(std::calloc(32768, sizeof(uint16_t)));
  int *cur = static_cast<int *>(std::malloc((size_t)w * 3 * sizeof(int)));
  int *nxt = static_cast<int *>(std::malloc((size_t)w * 3 * sizeof(int)));
  if (!out || !cache || !cur || !nxt) {
    std::free(out);
    std::free(cache);
    std::free(cur);
    std::free(nxt);
    return nullptr;
  }

  loadRow(src24, src8, w, 0, r, g, b, cur);
  for (int y = 0; y < h; y++) {
    if ((y & 15) == 0) {
      ProgressMeter(0, h - 1, y, "Dither");
      WaitCursor();
    }
    bool lastRow = y == h - 1;
    if (!lastRow) loadRow(src24, src8, w, y + 1, r, g, b, nxt);
    unsigned char *o = out + (size_t)y * (size_t)w;
    for (int x = 0; x < w; x++) {
      int *v = cur + 3 * x;
      int cr = v[0], cg = v[1], cb = v[2];
      DitherIntoRange(cr, cg, cb);

      int key = ((cr << 6) & 0x3E00) | ((cg << 1) & 0x1F0) | (cb >> 4);
      if (key > 0x7FFF) FatalError("'key' overflow in DoColorDither()");
      int idx;
      if (cache[key]) {
        idx = cache[key] - 1;
      } else {
        int best = 10000;
        idx = 0;
        for (int k = 0; k < n; k++) {
          int d = std::abs(cr - rpal[k]) + std::abs(cg - gpal[k]) + std::abs(cb - bpal[k]);
          if (d < best) {
            best = d;
            idx = k;
            if (best <= 7) break;
          }
        }
        cache[key] = (uint16_t)(idx + 1);
      }
      o[x] = (unsigned char)idx;

      int e[3] = {DampError(cr - rpal[idx]), DampError(cg - gpal[idx]), DampError(cb - bpal[idx])};
      for (int k = 0; k < 3; k++) {
        if (x < w - 1) cur[3 * (x + 1) + k] += e[k] * 7 / 16;
        if (!lastRow) {
          nxt[3 * x + k] += e[k] * 5 / 16;
          if (x > 0) nxt[3 * (x - 1) + k] += e[k] * 3 / 16;
          if (x < w - 1) nxt[3 * (x + 1) + k] += e[k] / 16;
        }
      }
    }
    std::swap(cur, nxt);
  }
  ProgressMeter(0, h - 1, h - 1, "Dither");
  std::free(cache);
  std::free(cur);
  std::free(nxt);
  return out;
}

unsigned char *Do332ColorDither(const unsigned char *src24, const unsigned char *src8, int w, int h,
                                const unsigned char *r, const unsigned char *g, const unsigned char *b,
                                const unsigned char *rpal, const unsigned char *gpal,
                                const unsigned char *bpal, int n)
{
  if (badArgs(src24, src8, w, h, r, g, b, rpal, gpal, bpal) || n < 256) return nullptr;
  auto *out = static_cast<unsigned char *>(std::malloc((size_t)w * (size_t)h));
  int *cur = static_cast<int *>(std::malloc((size_t)w * 3 * sizeof(int)));
  int *below = static_cast<int *>(std::calloc((size_t)w * 3, sizeof(int)));
  if (!out || !cur || !below) {
    std::free(out);
    std::free(cur);
    std::free(below);
    return nullptr;
  }
  auto clamp255 = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };

  for (int y = 0; y < h; y++) {
    if ((y & 127) == 0) {
      ProgressMeter(0, h - 1, y, "Dither");
      WaitCursor();
    }
    loadRow(src24, src8, w, y, r, g, b, cur);
    for (int i = 0; i < w * 3; i++) cur[i] += below[i];
    std::memset(below, 0, (size_t)w * 3 * sizeof(int));
    bool lastRow = y == h - 1;
    int step = (y & 1) ? -1 : 1;
    int x = (y & 1) ? w - 1 : 0;
    unsigned char *o = out + (size_t)y * (size_t)w;
    for (int i = 0; i < w; i++, x += step) {
      int *v = cur + 3 * x;
      int bb = v[2] + 32;
      int code = (clamp255(v[0] + 16) & 0xE0) | ((clamp255(v[1] + 16) >> 3) & 0x1C) |
                 (bb < 0 ? 0 : bb > 255 ? 3 : bb >> 6);
      o[x] = (unsigned char)code;
      int e[3] = {DampError(v[0] - rpal[code]), DampError(v[1] - gpal[code]), DampError(v[2] - bpal[code])};
      bool lastInRow = i == w - 1;
      for (int k = 0; k < 3; k++) {
        int half = lastInRow ? 0 : e[k] / 2;
        if (!lastInRow) cur[3 * (x + step) + k] += half;
        if (!lastRow) below[3 * x + k] += e[k] - half;
      }
    }
  }
  ProgressMeter(0, h - 1, h - 1, "Dither");
  std::free(cur);
  std::free(below);
  return out;
}
