// Image algorithms, in two layers. The pure filters read a 24-bit source and
// write a destination that starts as its copy, limited to a rectangle inside
// the picture; they touch no shared state. The entry points prompt for the
// parameters, convert an 8-bit picture to 24 bits and back (start and end
// steps), keep the original for Undo All and install the result. Sums and
// products of sizes are 64-bit: a picture may be 2^28 pixels on a side.
#include "alg.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "../core/host.h"
#include "../core/conv824.h"
#include "../core/cut-core.h"
#include "../ui/misc.h"
#include "gam.h"

namespace {

using u8 = unsigned char;

// Byte offset of pixel (x, y) in a 24-bit picture w pixels wide, three bytes per pixel; the size_t
// casts keep y * w from overflowing int on large pictures. For example, w = 10, x = 2, y = 1 gives
// (10 + 2) * 3 = 36.
inline size_t at(int w, int x, int y) { return ((size_t)y * (size_t)w + (size_t)x) * 3; }
// Saturates to the byte range, so -3 becomes 0 and 300 becomes 255.
inline u8 clamp255(long v) { return (u8)(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int grey(const u8 *p) { return MONO(p[0], p[1], p[2]); }

// Reports progress every `every` rows.
inline void progress(AlgProgress prog, const char *name, int done, int total, int every)
{
  // Nothing is reported without a callback; otherwise only rows that are multiples of every are
  // reported, so with every = 16 that is rows 0, 16, 32 and so on, and row 0 is always reported.
  if (prog && (done % every) == 0) prog(name, done, total);
}

// Allocation failures of the work arrays are fatal, with the given text.
template <class T>
void grow(std::vector<T> &v, size_t n, const char *fatal)
{
  // assign replaces the whole contents with n value-initialised elements; any exception it throws,
  // bad_alloc included, goes to FatalError.
  try {
    v.assign(n, T{});
  } catch (const std::exception &) {
    FatalError(fatal);
  }
}

}  // namespace

// ---------------------------------------------------------------- blur

void doBlur(const u8 *src, u8 *dst, int w, int h, AlgRect r, int n, AlgProgress prog)
{
  (void)h;
  // The mask size comes from parseOddSize, so it is odd: n = 5 gives half = 2, a window of rows
  // y-2..y+2 and columns c-2..c+2 before clipping to the rectangle.
  long half = n / 2;
  int y1 = r.y + r.h - 1;
  // Per column of the rectangle, the channel sums over the rows of the
  // window; prefix sums across the columns give each window's total.
  std::vector<int64_t> col((size_t)r.w * 3, 0), pre(((size_t)r.w + 1) * 3, 0);
  // The summed rows start as an empty range (wy1 one below wy0) and only ever grow at the bottom
  // and shrink at the top.
  long wy0 = r.y, wy1 = r.y - 1;  // rows summed in col
  for (int y = r.y; y <= y1; y++) {
    progress(prog, "Blur", y - r.y, r.h, 16);
    // Clipped window rows for this y. Both bounds only move forward as y steps by one, so over the
    // whole call each source row is added once and removed at most once.
    long ny0 = std::max<long>(r.y, y - half), ny1 = std::min<long>(y1, y + half);
    // The row added is wy1 + 1 because wy1 is bumped only after the add.
    for (; wy1 < ny1; wy1++)
      for (int c = 0; c < r.w; c++)
        for (int k = 0; k < 3; k++) col[(size_t)c * 3 + k] += src[at(w, r.x + c, (int)wy1 + 1) + k];
    for (; wy0 < ny0; wy0++)
      for (int c = 0; c < r.w; c++)
        for (int k = 0; k < 3; k++) col[(size_t)c * 3 + k] -= src[at(w, r.x + c, (int)wy0) + k];
    // pre[c + 1] is the sum of col[0..c]; pre[0..2] stays zero, so any run of columns c0..c1 sums
    // to pre[c1 + 1] - pre[c0].
    for (int c = 0; c < r.w; c++)
      for (int k = 0; k < 3; k++) pre[((size_t)c + 1) * 3 + k] = pre[(size_t)c * 3 + k] + col[(size_t)c * 3 + k];
    int64_t rows = ny1 - ny0 + 1;
    u8 *out = dst + at(w, r.x, y);
    for (int c = 0; c < r.w; c++) {
      long c0 = std::max<long>(0, c - half), c1 = std::min<long>(r.w - 1, c + half);
      // The divisor is the number of pixels actually in the clipped window, so edge pixels average
      // fewer values. For n = 3 at the rectangle's top-left pixel, columns 0..1 and 2 rows give
      // count 4. The division truncates.
      int64_t count = (c1 - c0 + 1) * rows;
      for (int k = 0; k < 3; k++)
        *out++ = clamp255((long)((pre[((size_t)c1 + 1) * 3 + k] - pre[(size_t)c0 * 3 + k]) / count));
    }
  }
}

// ---------------------------------------------------------------- despeckle

void doMedianFilter(const u8 *src, u8 *dst, int w, int h, AlgRect r, int n, AlgProgress prog)
{
  (void)h;
  long half = n / 2;
  int x1 = r.x + r.w - 1, y1 = r.y + r.h - 1;
  // The window never reaches past the rectangle, so it holds at most
  // min(n, W) x min(n, H) values.
  long ww = std::min<long>(n, r.w), wh = std::min<long>(n, r.h);
  // At most 49 values (a 7x7 window) are handled by selection; larger windows use the sliding
  // histograms below.
  bool small = ww * wh <= 49;
  std::vector<u8> vals;
  // Sized once for the largest clipped window; smaller windows use only its first cnt entries.
  if (small) grow(vals, (size_t)(ww * wh), "can't malloc in doMedianFilter!");
  // Larger windows: one 256-bin histogram per channel, slid along the row.
  std::array<std::array<int, 256>, 3> hist{};

  for (int y = r.y; y <= y1; y++) {
    progress(prog, "DeSpeckle", y - r.y, r.h, 16);
    long ya = std::max<long>(r.y, y - half), yb = std::min<long>(y1, y + half);
    if (small) {
      for (int x = r.x; x <= x1; x++) {
        long xa = std::max<long>(r.x, x - half), xb = std::min<long>(x1, x + half);
        // Pixels in the clipped window; this is smaller than n * n near the rectangle's edges.
        size_t cnt = (size_t)((xb - xa + 1) * (yb - ya + 1));
        for (int k = 0; k < 3; k++) {
          size_t m = 0;
          for (long yy = ya; yy <= yb; yy++)
            for (long xx = xa; xx <= xb; xx++) vals[m++] = src[at(w, (int)xx, (int)yy) + k];
          // nth_element puts the mid-th smallest value at mid, with every value before it no
          // greater.
          size_t mid = cnt / 2;
          std::nth_element(vals.begin(), vals.begin() + (long)mid, vals.begin() + (long)cnt);
          int v = vals[mid];
          // For an even count, the median is the average of the two middle values. The lower one
          // is the largest value before mid. For 10, 20, 30, 40: mid = 2, v = 30, lo = 20, result
          // 25.
          if (cnt % 2 == 0) {
            int lo = *std::max_element(vals.begin(), vals.begin() + (long)mid);
            v = (lo + v) / 2;
          }
          dst[at(w, x, y) + k] = (u8)v;
        }
      }
      // The histogram path below is only for large windows.
      continue;
    }
    // The histograms are rebuilt at the start of each row and then slid column by column, like the
    // row window in doBlur.
    for (auto &hc : hist) hc.fill(0);
    // Columns wa..wb are counted in the histograms; the range starts empty.
    long wa = r.x, wb = r.x - 1;  // columns in the histograms
    for (int x = r.x; x <= x1; x++) {
      long xa = std::max<long>(r.x, x - half), xb = std::min<long>(x1, x + half);
      for (; wb < xb; wb++)
        for (long yy = ya; yy <= yb; yy++)
          for (int k = 0; k < 3; k++) hist[k][src[at(w, (int)wb + 1, (int)yy) + k]]++;
      for (; wa < xa; wa++)
        for (long yy = ya; yy <= yb; yy++)
          for (int k = 0; k < 3; k++) hist[k][src[at(w, (int)wa, (int)yy) + k]]--;
      long cnt = (xb - xa + 1) * (yb - ya + 1);
      // Zero-based ranks of the two middle values: cnt = 4 gives 1 and 2, and cnt = 9 gives 4 and
      // 4.
      long lowRank = (cnt - 1) / 2, highRank = cnt / 2;  // equal when cnt is odd
      for (int k = 0; k < 3; k++) {
        long seen = 0;
        int lo = -1, hi = -1;
        // lo and hi are the first values whose running count passes each rank, and their average
        // matches the small path. For 10, 20, 30, 40: at 20 seen = 2 > 1 so lo = 20, and at 30
        // seen = 3 > 2 so hi = 30, giving 25. The scan stops once hi is found.
        for (int v = 0; v < 256 && hi < 0; v++) {
          seen += hist[k][v];
          if (lo < 0 && seen > lowRank) lo = v;
          if (seen > highRank) hi = v;
        }
        dst[at(w, x, y) + k] = (u8)((lo + hi) / 2);
      }
    }
  }
}

// ---------------------------------------------------------------- sharpen

bool doSharpen(const u8 *src, u8 *dst, int w, int h, AlgRect r, int factor, AlgProgress prog)
{
  (void)h;
  // A rectangle under 3 pixels wide or high has no inner pixel, so dst stays the copy of the
  // source and the call still counts as a success.
  if (r.w < 3 || r.h < 3) return true;
  // The factor is a percentage, so 50 gives p = 0.5; parsePercent keeps it below 100, which keeps
  // 1 - p positive.
  double p = factor / 100.0;
  // Three rolling rows of V, each covering the rectangle's columns.
  std::vector<double> rows[3];
  // An allocation failure returns false, and the Sharpen row turns that into a notice.
  try {
    for (auto &row : rows) row.assign((size_t)r.w, 0.0);
  } catch (const std::exception &) {
    return false;
  }
  // Fills row with the HSV value of each column of source row y: its largest channel divided by
  // 255.
  auto fillV = [&](std::vector<double> &row, int y) {
    for (int c = 0; c < r.w; c++) {
      const u8 *s = src + at(w, r.x + c, y);
      row[(size_t)c] = std::max({s[0], s[1], s[2]}) / 255.0;
    }
  };
  // The first two rows are primed here; each loop pass then fills only the row below the current
  // one.
  fillV(rows[0], r.y);
  fillV(rows[1], r.y + 1);
  for (int y = r.y + 1; y < r.y + r.h - 1; y++) {
    progress(prog, "Sharpen", y - r.y, r.h, 16);
    // Buffers are picked by (row offset mod 3), so the one refilled as below is the one that held
    // row y-2. At y = r.y + 1: above is rows[0], own is rows[1], below is rows[2]. At the next
    // row, rows[0] is refilled with y + 2.
    std::vector<double> &above = rows[(y - r.y - 1) % 3], &own = rows[(y - r.y) % 3],
                        &below = rows[(y - r.y + 1) % 3];
    fillV(below, y + 1);
    // Only inner columns and rows change; the rectangle's border keeps the copied source pixels.
    for (int c = 1; c < r.w - 1; c++) {
      double s9 = 0;
      for (int d = -1; d <= 1; d++)
        s9 += above[(size_t)(c + d)] + own[(size_t)(c + d)] + below[(size_t)(c + d)];
      const u8 *s = src + at(w, r.x + c, y);
      double hh, ss, vv;
      rgb2hsv(s[0], s[1], s[2], &hh, &ss, &vv);
      // The value is pushed away from the 3x3 mean. With p = 0.5, v = 0.6 and mean 0.4: (0.6 -
      // 0.2) / 0.5 = 0.8. A flat area, where v equals the mean, stays as it is. Hue and saturation
      // are kept.
      double nv = (vv - p * s9 / 9.0) / (1.0 - p);
      nv = std::clamp(nv, 0.0, 1.0);
      int rr, gg, bb;
      hsv2rgb(hh, ss, nv, &rr, &gg, &bb);
      u8 *o = dst + at(w, r.x + c, y);
      o[0] = clamp255(rr);
      o[1] = clamp255(gg);
      o[2] = clamp255(bb);
    }
  }
  return true;
}

// ---------------------------------------------------------------- edge detect

void doEdgeDetect(const u8 *src, u8 *dst, int w, int h, AlgRect r, AlgProgress prog)
{
  (void)h;
  // Only inner pixels get a response; the rectangle's border keeps the copied source.
  for (int y = r.y + 1; y < r.y + r.h - 1; y++) {
    progress(prog, "Edge Detect", y - r.y, r.h, 64);
    for (int x = r.x + 1; x < r.x + r.w - 1; x++)
      for (int k = 0; k < 3; k++) {
        auto v = [&](int dx, int dy) { return (int)src[at(w, x + dx, y + dy) + k]; };
        // vert is the row below minus the row above, and horz is the right column minus the left.
        // Each is at most 765 in size, so the larger one divided by 3 fits a byte.
        int vert = v(-1, 1) + v(0, 1) + v(1, 1) - v(-1, -1) - v(0, -1) - v(1, -1);
        int horz = v(1, -1) + v(1, 0) + v(1, 1) - v(-1, -1) - v(-1, 0) - v(-1, 1);
        dst[at(w, x, y) + k] = (u8)(std::max(std::abs(vert), std::abs(horz)) / 3);
      }
  }
  // The brightest grey in the whole rectangle, the untouched border included, sets the stretch.
  int maxv = 0;
  for (int y = r.y; y < r.y + r.h; y++)
    for (int x = r.x; x < r.x + r.w; x++) maxv = std::max(maxv, grey(dst + at(w, x, y)));
  // An all-black result is left as it is, which also avoids dividing by zero.
  if (maxv <= 0) return;
  for (int y = r.y; y < r.y + r.h; y++) {
    u8 *o = dst + at(w, r.x, y);
    // Stretches the levels so that maxv maps to 255: with maxv = 64, a channel of 32 becomes 127.
    // clamp255 caps any channel that ends up above 255.
    for (size_t i = 0; i < (size_t)r.w * 3; i++) o[i] = clamp255((long)o[i] * 255 / maxv);
  }
}

// ---------------------------------------------------------------- emboss

void doEmboss(const u8 *src, u8 *dst, int w, int h, AlgRect r, AlgProgress prog)
{
  (void)h;
  // The whole rectangle starts at mid-grey, so border pixels, which the kernel does not reach, end
  // up flat.
  for (int y = r.y; y < r.y + r.h; y++) std::memset(dst + at(w, r.x, y), 128, (size_t)r.w * 3);
  // The weights add up to zero, so a flat area gives sum 0, i.e. 128. The sum lies within ±4 *
  // 255, so 128 + sum / 8 stays within 1..255.
  static constexpr int kernel[3][3] = {{-2, -1, 0}, {-1, 0, 1}, {0, 1, 2}};
  for (int y = r.y + 1; y < r.y + r.h - 1; y++) {
    progress(prog, "Convolve", y - r.y, r.h, 64);
    for (int x = r.x + 1; x < r.x + r.w - 1; x++)
      for (int k = 0; k < 3; k++) {
        int sum = 0;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) sum += kernel[dy + 1][dx + 1] * src[at(w, x + dx, y + dy) + k];
        dst[at(w, x, y) + k] = clamp255(128 + sum / 8);
      }
  }
  for (int y = r.y; y < r.y + r.h; y++) {
    u8 *o = dst + at(w, r.x, y);
    // Each pixel becomes grey in place, with all three channels equal.
    for (int c = 0; c < r.w; c++, o += 3) o[0] = o[1] = o[2] = (u8)grey(o);
  }
}

// ---------------------------------------------------------------- oil paint

void doOilPaint(const u8 *src, u8 *dst, int w, int h, AlgRect r, AlgProgress prog)
{
  (void)h;
  // Sixteen slots hold the largest window: columns x-2..x+1 by rows y-2..y+1, i.e. 4 x 4.
  std::vector<uint32_t> nn;
  grow(nn, 16, "can't malloc nnrect[] in doOilPaint()\n");
  int x1 = r.x + r.w - 1, y1 = r.y + r.h - 1;
  for (int y = r.y; y <= y1; y++) {
    progress(prog, "Oil Paint", y - r.y, r.h, 16);
    // The window is asymmetric, two rows before y and one after, and is clipped to the rectangle.
    int ya = std::max(r.y, y - 2), yb = std::min(y1, y + 1);
    for (int x = r.x; x <= x1; x++) {
      int xa = std::max(r.x, x - 2), xb = std::min(x1, x + 1);
      int k = 0;
      for (int yy = ya; yy <= yb; yy++)
        for (int xx = xa; xx <= xb; xx++) {
          const u8 *s = src + at(w, xx, yy);
          // Packs the three channels into one 24-bit key so that colours compare as single
          // integers.
          nn[(size_t)k++] = (uint32_t)s[0] << 16 | (uint32_t)s[1] << 8 | s[2];
        }
      // The most frequent colour; the earliest wins a tie.
      int best = 0, bestCount = 0;
      // Each distinct colour is counted once, from its first position; earlier duplicates are
      // skipped. Because the comparison is a strict >, the earliest colour wins a tie.
      for (int i = 0; i < k; i++) {
        bool seen = false;
        for (int j = 0; j < i && !seen; j++) seen = nn[(size_t)j] == nn[(size_t)i];
        if (seen) continue;
        int count = 1;
        for (int j = i + 1; j < k; j++) count += nn[(size_t)j] == nn[(size_t)i];
        if (count > bestCount) best = i, bestCount = count;
      }
      u8 *o = dst + at(w, x, y);
      o[0] = (u8)(nn[(size_t)best] >> 16);
      o[1] = (u8)(nn[(size_t)best] >> 8);
      o[2] = (u8)nn[(size_t)best];
    }
  }
}

// ---------------------------------------------------------------- blend

void doBlend(const u8 *src, u8 *dst, int w, int h, AlgRect r, AlgProgress prog)
{
  (void)h;
  // A rectangle under 3 pixels on a side has no inner pixel to blend.
  if (r.w < 3 || r.h < 3) return;
  int x1 = r.x + r.w - 1, y1 = r.y + r.h - 1;
  double sum[3] = {0, 0, 0};
  // Sums the top and bottom rows, then the left and right columns. The corners are counted twice,
  // and the divisor 2w + 2h counts exactly those samples.
  for (int x = r.x; x <= x1; x++)
    for (int k = 0; k < 3; k++) sum[k] += src[at(w, x, r.y) + k] + src[at(w, x, y1) + k];
  for (int y = r.y; y <= y1; y++)
    for (int k = 0; k < 3; k++) sum[k] += src[at(w, r.x, y) + k] + src[at(w, x1, y) + k];
  double mean[3];
  for (int k = 0; k < 3; k++) mean[k] = sum[k] / (2.0 * r.w + 2.0 * r.h);

  // cx and cy use integer halves: a 10x4 rectangle at the origin has its centre at (5, 2).
  long cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  for (int y = r.y + 1; y < y1; y++) {
    progress(prog, "Blend", y - r.y, r.h, 16);
    for (int x = r.x + 1; x < x1; x++) {
      u8 *o = dst + at(w, x, y);
      long dx = x - cx, dy = y - cy;
      // The centre pixel has no direction, so it takes the border mean.
      if (dx == 0 && dy == 0) {
        for (int k = 0; k < 3; k++) o[k] = clamp255((long)mean[k]);
        continue;
      }
      long bx, by;
      // Finds where the ray from the centre through the pixel leaves the rectangle. If |dy| * w >
      // |dx| * h, it leaves through the top or bottom. For the 10x4 rectangle and pixel (7, 1): dx
      // = 2, dy = -1, and 10 > 8, so by = 0 and bx = 5 + 2 * (0 - 2) / (-1) = 9.
      if (dx == 0) {
        bx = cx;
        by = dy < 0 ? r.y : y1;
      } else if (dy == 0) {
        by = cy;
        bx = dx < 0 ? r.x : x1;
      } else if (std::labs(dy) * r.w > std::labs(dx) * r.h) {
        by = dy < 0 ? r.y : y1;
        bx = std::clamp<long>(cx + dx * (by - cy) / dy, r.x, x1);
      } else {
        bx = dx < 0 ? r.x : x1;
        by = std::clamp<long>(cy + dy * (bx - cx) / dx, r.y, y1);
      }
      double d = std::hypot((double)dx, (double)dy);
      double D = std::hypot((double)(bx - cx), (double)(by - cy));
      // The weight grows with the square of the relative distance: mean colour at the centre,
      // border colour at the edge, and t = 0.25 halfway along.
      double t = D > 0 ? (d / D) * (d / D) : 0.0;
      const u8 *b = src + at(w, (int)bx, (int)by);
      for (int k = 0; k < 3; k++)
        o[k] = clamp255((long)std::trunc(mean[k] + std::trunc(t * (b[k] - mean[k]))));
    }
  }
}

// ---------------------------------------------------------------- rotate

namespace {
// Rotates (px, py) about (cx, cy) by rad, counter-clockwise on the screen:
// polar form with the y axis pointing up, then back with it pointing down.
void rotatePoint(double px, double py, double cx, double cy, double rad, double *ox, double *oy)
{
  // dy is flipped so that the y axis points up and angles run counter-clockwise on the screen.
  double dx = px - cx, dy = cy - py;
  double dist = std::sqrt(dx * dx + dy * dy);
  double ang;
  // atan covers only -pi/2..pi/2, so pi is added for points left of the centre; a point straight
  // above or below is taken directly. The centre itself gets distance 0 and maps to itself.
  if (dx == 0.0) ang = dy < 0 ? 3 * M_PI / 2 : M_PI / 2;
  else ang = std::atan(dy / dx) + (dx < 0 ? M_PI : 0.0);
  ang += rad;
  *ox = cx + dist * std::cos(ang);
  *oy = cy - dist * std::sin(ang);
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
long roundAway(double v) { return (long)(v < 0 ? v - 0.5 : v + 0.5); }
}  // namespace

void doRotate(const u8 *src, u8 *dst, int w, int h, AlgRect r, double deg, bool clear,
              const u8 clearRGB[3], AlgProgress prog)
{
  double rad = deg * M_PI / 180.0;
  // The centre lies between pixel centres when a side is even: r.x = 0 with width 4 gives cx =
  // 1.5.
  double cx = (r.w - 1) / 2.0 + r.x, cy = (r.h - 1) / 2.0 + r.y;
  int x1 = r.x + r.w - 1, y1 = r.y + r.h - 1;

  // Only destination pixels inside the box of the rotated corners can receive data. The box is
  // widened by one pixel for rounding, clipped to the picture, and may reach outside the
  // rectangle.
  long bx0 = LONG_MAX, by0 = LONG_MAX, bx1 = LONG_MIN, by1 = LONG_MIN;
  const double corners[4][2] = {{(double)r.x, (double)r.y}, {(double)x1, (double)r.y},
                                {(double)r.x, (double)y1}, {(double)x1, (double)y1}};
  for (const auto &c : corners) {
    double ox, oy;
    rotatePoint(c[0], c[1], cx, cy, rad, &ox, &oy);
    long rx = roundAway(ox), ry = roundAway(oy);
    bx0 = std::min(bx0, rx), bx1 = std::max(bx1, rx);
    by0 = std::min(by0, ry), by1 = std::max(by1, ry);
  }
  bx0 = std::max(0L, bx0 - 1), by0 = std::max(0L, by0 - 1);
  bx1 = std::min((long)w - 1, bx1 + 1), by1 = std::min((long)h - 1, by1 + 1);

  // With clear, the rectangle is filled with clearRGB first, so the area the rotation vacates
  // shows that colour; otherwise it keeps the copied source.
  if (clear)
    for (int y = r.y; y <= y1; y++)
      for (int x = r.x; x <= x1; x++) std::memcpy(dst + at(w, x, y), clearRGB, 3);

  auto inside = [&](long x, long y) { return x >= r.x && x <= x1 && y >= r.y && y <= y1; };
  for (long y = by0; y <= by1; y++) {
    progress(prog, "Rotate", (int)(y - by0), (int)(by1 - by0 + 1), 16);
    for (long x = bx0; x <= bx1; x++) {
      double sx, sy;
      // Inverse mapping: each destination pixel is rotated back by -rad to find its source
      // position, and a position outside the rectangle leaves the destination pixel as it was.
      rotatePoint((double)x, (double)y, cx, cy, -rad, &sx, &sy);
      // Positions within half a pixel left of or above 0 are moved to 0, so that rounding noise
      // does not make floor give -1 and drop edge pixels at column or row 0.
      if (sx < 0 && sx > -0.5) sx = 0;
      if (sy < 0 && sy > -0.5) sy = 0;
      double fW = std::floor(sx), fX = std::floor(sy);
      if (fW < r.x || fW > x1 || fX < r.y || fX > y1) continue;
      long W = (long)fW, X = (long)fX;
      // fx and fy are the sample's distances from the centre of its source pixel, from 0 to 0.5.
      // nx and ny pick the neighbour on the side where the sample lies.
      double fx = std::fabs(sx - fW - 0.5), fy = std::fabs(sy - fX - 0.5);
      long nx = W + (sx - fW < 0.5 ? -1 : 1), ny = X + (sy - fX < 0.5 ? -1 : 1);
      // Neighbour weights scaled by 0.7, and zero for neighbours outside the rectangle; the own
      // pixel takes what is left, so the weights always sum to 1. At fx = fy = 0.5, each neighbour
      // gets 0.175 and ws = 0.475; at a pixel centre, ws = 1.
      double wh = inside(nx, X) ? 0.7 * (1 - fy) * fx : 0;
      double wv = inside(W, ny) ? 0.7 * (1 - fx) * fy : 0;
      double wd = inside(nx, ny) ? 0.7 * fx * fy : 0;
      double ws = 1.0 - wh - wv - wd;
      u8 *o = dst + at(w, (int)x, (int)y);
      for (int k = 0; k < 3; k++) {
        double v = ws * src[at(w, (int)W, (int)X) + k];
        if (wh > 0) v += wh * src[at(w, (int)nx, (int)X) + k];
        if (wv > 0) v += wv * src[at(w, (int)W, (int)ny) + k];
        if (wd > 0) v += wd * src[at(w, (int)nx, (int)ny) + k];
        // Adding 0.5 before truncating rounds the non-negative value to the nearest integer.
        o[k] = clamp255((long)(v + 0.5));
      }
    }
  }
}

// ---------------------------------------------------------------- pixelize

void doPixelize(const u8 *src, u8 *dst, int w, int h, AlgRect r, int cw, int ch, AlgProgress prog)
{
  (void)h;
  // The cell count rounds up, and the excess is split before and after the rectangle. With width
  // 10 and cw = 3: 4 cells cover 12 pixels, sx = r.x - 1, and the first and last cells are clipped
  // to 2 pixels each.
  int64_t ncx = ((int64_t)r.w + cw - 1) / cw, ncy = ((int64_t)r.h + ch - 1) / ch;
  int64_t sx = r.x - (cw * ncx - r.w) / 2, sy = r.y - (ch * ncy - r.h) / 2;
  int x1 = r.x + r.w - 1, y1 = r.y + r.h - 1;
  for (int64_t j = 0; j < ncy; j++) {
    // Progress is reported for every row of cells.
    progress(prog, "Pixelize", (int)j, (int)ncy, 1);
    int64_t ya = std::max<int64_t>(r.y, sy + j * ch), yb = std::min<int64_t>(y1, sy + (j + 1) * ch - 1);
    for (int64_t i = 0; i < ncx; i++) {
      int64_t xa = std::max<int64_t>(r.x, sx + i * cw), xb = std::min<int64_t>(x1, sx + (i + 1) * cw - 1);
      // A cell that is empty after clipping is skipped.
      if (xa > xb || ya > yb) continue;
      int64_t sum[3] = {0, 0, 0};
      for (int64_t y = ya; y <= yb; y++)
        for (int64_t x = xa; x <= xb; x++)
          for (int k = 0; k < 3; k++) sum[k] += src[at(w, (int)x, (int)y) + k];
      // Only pixels inside the rectangle are averaged, with integer division that truncates.
      int64_t n = (xb - xa + 1) * (yb - ya + 1);
      u8 mean[3] = {(u8)(sum[0] / n), (u8)(sum[1] / n), (u8)(sum[2] / n)};
      for (int64_t y = ya; y <= yb; y++)
        for (int64_t x = xa; x <= xb; x++) std::memcpy(dst + at(w, (int)x, (int)y), mean, 3);
    }
  }
}

// ---------------------------------------------------------------- spread

void doSpread(const u8 *src, u8 *dst, int w, int h, AlgRect r, int a, int b, bool diamond,
              unsigned seed, AlgProgress prog)
{
  (void)src;
  (void)h;
  // Seeds the C library's global generator, so the same seed over the same picture and rectangle
  // repeats the result. ApplyAlg passes the caller's seed, and DoAlg passes the time.
  srandom(seed);
  long x1 = r.x + r.w - 1, y1 = r.y + r.h - 1;
  // Draws from lo..hi inclusive.
  auto draw = [](long lo, long hi) { return lo + random() % (hi - lo + 1); };
  for (long y = r.y; y <= y1; y++) {
    progress(prog, "Spread", (int)(y - r.y), r.h, 16);
    for (long x = r.x; x <= x1; x++) {
      long px, py;
      // Diamond mode picks px within a, then py within the distance that is left, so |dx| + |dy|
      // <= a. With a = 3 and px = x + 2, e = 1.
      if (diamond) {
        px = draw(std::max<long>(r.x, x - a), std::min<long>(x1, x + a));
        long e = a - std::labs(px - x);
        py = draw(std::max<long>(r.y, y - e), std::min<long>(y1, y + e));
      } else {
        px = draw(std::max<long>(r.x, x - a), std::min<long>(x1, x + a));
        py = draw(std::max<long>(r.y, y - b), std::min<long>(y1, y + b));
      }
      // The swaps work in dst alone, so a pixel already moved can move again. Both ends lie in the
      // rectangle, so its colours are only rearranged.
      u8 *p = dst + at(w, (int)x, (int)y), *q = dst + at(w, (int)px, (int)py);
      for (int k = 0; k < 3; k++) std::swap(p[k], q[k]);
    }
  }
}

// ---------------------------------------------------------------- parsers

namespace {

constexpr const char *ERR_ODD = "Error:  The value entered must be odd and greater than zero.";
constexpr const char *ERR_100 = "Error:  The value entered must be less than 100%.";
constexpr const char *ERR_INVALID = "Error:  The entered string is not valid.";

// True when every character of text is in filter; an empty text passes.
bool allIn(const char *text, const char *filter)
{
  for (const char *c = text; *c; c++)
    if (!std::strchr(filter, *c)) return false;
  return true;
}

// Reads the digits at s into v; false when there are none or the number
// does not fit an int.
bool readNumber(const char *&s, int &v)
{
  // Fails without a leading digit. On success, s is left after the digits: "12x" gives 12 with s
  // at 'x'.
  if (*s < '0' || *s > '9') return false;
  long long n = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    n = n * 10 + (*s - '0');
    // Stops as soon as the value passes INT_MAX, so long digit runs cannot overflow n.
    if (n > INT_MAX) return false;
  }
  v = (int)n;
  return true;
}

// One number, or two around an 'x' (blanks allowed around each part).
// Returns how many were read (1 or 2), 0 when the text is not of that form.
int readPair(const char *text, int &a, int &b)
{
  const char *s = text;
  while (*s == ' ') s++;
  // " 5 x 8 " gives 2 with a = 5 and b = 8; "5" gives 1; "5x" and "x5" give 0.
  if (!readNumber(s, a)) return 0;
  while (*s == ' ') s++;
  if (!*s) return 1;
  if (*s++ != 'x') return 0;
  while (*s == ' ') s++;
  if (!readNumber(s, b)) return 0;
  while (*s == ' ') s++;
  return *s ? 0 : 2;
}

// An ERROR result carries the notice text and its button label for prompt to show.
AlgParam error(const char *text, const char *button)
{
  AlgParam p{};
  p.kind = AlgParam::ERROR;
  p.error = text;
  p.button = button;
  return p;
}

// The parsers by kind of parameter: text is not empty; filtered tells
// whether it holds only the row's accepted characters.
AlgParam ok()
{
  // The other fields are value-initialised to zero.
  AlgParam p{};
  p.kind = AlgParam::OK;
  return p;
}

AlgParam parseOddSize(const char *text, bool filtered)
{
  AlgParam p = ok();
  const char *s = text;
  // The whole text must be one positive odd number: "4", "0" and "3a" all give the odd-size error.
  if (!filtered || !readNumber(s, p.a) || *s || p.a <= 0 || p.a % 2 == 0) return error(ERR_ODD, "\nOh!");
  return p;
}

AlgParam parsePercent(const char *text, bool filtered)
{
  AlgParam p = ok();
  const char *s = text;
  // Accepts 0..99; the digits filter leaves no room for a sign.
  if (!filtered || !readNumber(s, p.a) || *s || p.a >= 100) return error(ERR_100, "\nOh!");
  return p;
}

AlgParam parseAngle(const char *text, bool filtered)
{
  AlgParam p = ok();
  char *end = nullptr;
  errno = 0;
  // strtod reads the whole text. No number, trailing characters or an infinite or NaN value give
  // the invalid-string error.
  double v = filtered ? std::strtod(text, &end) : 0;
  if (!filtered || end == text || *end || !std::isfinite(v)) return error(ERR_INVALID, "\nOh!");
  // Whole turns change nothing but the precision of the trigonometry.
  p.angle = std::fmod(v, 360.0);
  if (p.angle == 0) p.kind = AlgParam::NOTHING;
  return p;
}

AlgParam parseCells(const char *text, bool filtered)
{
  AlgParam p = ok();
  // A single number means square cells, so "3" gives 3x3; "0x4" is rejected.
  int n = filtered ? readPair(text, p.a, p.b) : 0;
  if (n == 1) p.b = p.a;
  if (n == 0 || p.a < 1 || p.b < 1) return error(ERR_INVALID, "\nWho Cares!");
  return p;
}

AlgParam parseSpread(const char *text, bool filtered)
{
  AlgParam p = ok();
  int n = filtered ? readPair(text, p.a, p.b) : 0;
  if (n == 0) return error(ERR_INVALID, "\nBite Me!");
  // One number means diamond spread with radius a; two mean separate x and y reaches, so "3x0"
  // moves pixels only sideways. "0" and "0x0" do nothing.
  p.diamond = n == 1;
  if (p.diamond) p.b = 0;
  if (p.a == 0 && p.b == 0) p.kind = AlgParam::NOTHING;
  return p;
}

// Characters each row accepts: AskText restricts typing to them, and ParseAlgParam checks the text
// against them.
constexpr const char *DIGITS = "0123456789";
constexpr const char *SIGNED_DECIMAL = "0123456789.-";
constexpr const char *DIGITS_X = "0123456789x";

const char *what() { return HaveSelection() ? "selection" : "image"; }

// Both rotations, in the clear colour of "Clear Rotate".
bool rotateWith(const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &p, bool clear, AlgProgress pr)
{
  // The clear colour is narrowed to bytes; the copy variant passes it but does not use it.
  const u8 clr[3] = {(u8)clearR, (u8)clearG, (u8)clearB};
  doRotate(s, d, w, h, r, p.angle, clear, clr, pr);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- the filters

constexpr AlgFilterDef algFilters[ALG_MAX - ALG_SEP - 1] = {
    {ALG_BLUR, "blur", "Blur...\t\xA4" "b", 'b',
     "Blur:                                   \n\nEnter mask size (ex. 3, 5, 7, ...)", DIGITS, parseOddSize,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &p, unsigned, AlgProgress pr) {
       doBlur(s, d, w, h, r, p.a, pr);
       return true;
     },
     [](const AlgParam &p) { SetISTR(0, "Blurring %s with %dx%d convolution mask...", what(), p.a, p.a); }},
    {ALG_SHARPEN, "sharpen", "Sharpen...\t\xA4s", 's',
     "Sharpen:                                   \n\nEnter enhancement factor (0-99%)", DIGITS, parsePercent,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &p, unsigned, AlgProgress pr) {
       if (doSharpen(s, d, w, h, r, p.a, pr)) return true;
       Notice("Malloc() error in doSharpConvov().", "\nDoh!");
       return false;
     },
     [](const AlgParam &p) { SetISTR(0, "Sharpening %s by factor of %d%%...", what(), p.a); }},
    {ALG_EDGE, "edge", "Edge Detect\t\xA4" "e", 'e', nullptr, DIGITS, nullptr,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &, unsigned, AlgProgress pr) {
       doEdgeDetect(s, d, w, h, r, pr);
       // Status while the stretch step runs.
       SetISTR(0, "%snormalizing...", "Doing edge detection...");
       return true;
     },
     [](const AlgParam &) { SetISTR(0, "%s", "Doing edge detection..."); }},
    {ALG_EMBOSS, "emboss", "Emboss\t\xA4m", 'm', nullptr, DIGITS, nullptr,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &, unsigned, AlgProgress pr) {
       doEmboss(s, d, w, h, r, pr);
       return true;
     },
     [](const AlgParam &) { SetISTR(0, "%s", "Doing cheesy embossing effect..."); }},
    {ALG_OIL, "oil", "Oil Painting\t\xA4o", 'o', nullptr, DIGITS, nullptr,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &, unsigned, AlgProgress pr) {
       doOilPaint(s, d, w, h, r, pr);
       return true;
     },
     [](const AlgParam &) { SetISTR(0, "%s", "Doing oilpaint effect..."); }},
    {ALG_BLEND, "blend", "Blend\t\xA4" "B", 'B', nullptr, DIGITS, nullptr,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &, unsigned, AlgProgress pr) {
       doBlend(s, d, w, h, r, pr);
       return true;
     },
     [](const AlgParam &) { SetISTR(0, "Blending %s...", what()); }, true},
    // Meta-t is Clear Rotate (Copy with Shift or Ctrl), whatever the labels say.
    {ALG_ROTATE, "rotate", "Copy Rotate...\t\xA4t", 'T',
     "Rotate (Copy):\n\nEnter rotation angle, in degrees:  (>0 = CCW)", SIGNED_DECIMAL, parseAngle,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &p, unsigned, AlgProgress pr) {
       return rotateWith(s, d, w, h, r, p, false, pr);
     },
     [](const AlgParam &p) { SetISTR(0, "Rotating %s by %g degrees (%s)...", what(), p.angle, "copy"); }},
    {ALG_ROTATECLR, "clear-rotate", "Clear Rotate...\t\xA4T", 't',
     "Rotate (Clear):\n\nEnter rotation angle, in degrees:  (>0 = CCW)", SIGNED_DECIMAL, parseAngle,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &p, unsigned, AlgProgress pr) {
       return rotateWith(s, d, w, h, r, p, true, pr);
     },
     [](const AlgParam &p) { SetISTR(0, "Rotating %s by %g degrees (%s)...", what(), p.angle, "clear"); }},
    {ALG_PIXEL, "pixelize", "Pixelize...\t\xA4p", 'p',
     "Pixelize:\n\nEnter new pixel size, in image pixels:  (ex. '3', '5x8')", DIGITS_X, parseCells,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &p, unsigned, AlgProgress pr) {
       doPixelize(s, d, w, h, r, p.a, p.b, pr);
       return true;
     },
     [](const AlgParam &p) { SetISTR(0, "Pixelizing %s with %dx%d cells...", what(), p.a, p.b); }},
    {ALG_SPREAD, "spread", "Spread...\t\xA4S", 'S',
     "Spread:\n\nEnter spread factor (or x,y factors):  (ex. '10', '1x5')", DIGITS_X, parseSpread,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &p, unsigned seed, AlgProgress pr) {
       doSpread(s, d, w, h, r, p.a, p.b, p.diamond, seed, pr);
       return true;
     },
     [](const AlgParam &p) {
       if (p.diamond) SetISTR(0, "Spreading %s by %d pixels...", what(), p.a);
       else SetISTR(0, "Spreading %s by %dx%d pixels...", what(), p.a, p.b);
     }},
    {ALG_MEDIAN, "despeckle", "DeSpeckle...\t\xA4k", 'k',
     "DeSpeckle (median filter):                          \n\nEnter mask size (ex. 3, 5, 7, ...)", DIGITS,
     parseOddSize,
     [](const u8 *s, u8 *d, int w, int h, AlgRect r, const AlgParam &p, unsigned, AlgProgress pr) {
       doMedianFilter(s, d, w, h, r, p.a, pr);
       return true;
     },
     [](const AlgParam &p) { SetISTR(0, "DeSpeckling %s with %dx%d convolution mask...", what(), p.a, p.a); }},
};

// The menu's items after Undo All and its separator are the rows.
constexpr bool rowsInMenuOrder()
{
  // Each row's code must equal its index + ALG_SEP + 1, so that AlgFilterByCode can index
  // directly; a row out of place fails the static_assert at compile time.
  for (int i = 0; i < ALG_MAX - ALG_SEP - 1; i++)
    if (algFilters[i].code != i + ALG_SEP + 1) return false;
  return true;
}
static_assert(rowsInMenuOrder(), "one row per code, in menu order");

const AlgFilterDef *AlgFilterByCode(int code)
{
  // Only codes strictly between ALG_SEP and ALG_MAX have rows: ALG_SEP + 1 is row 0.
  return code > ALG_SEP && code < ALG_MAX ? &algFilters[code - ALG_SEP - 1] : nullptr;
}

const char *AlgFilter(int code)
{
  const AlgFilterDef *f = AlgFilterByCode(code);
  // Codes without a row accept digits only.
  return f ? f->accepts : DIGITS;
}

AlgParam ParseAlgParam(int code, const char *text)
{
  const AlgFilterDef *f = AlgFilterByCode(code);
  // Rows without a parser (edge, emboss, oil, blend) and unknown codes always parse as OK; runAlg
  // rejects unknown codes itself.
  if (!f || !f->parse) return ok();
  // An empty or missing text does nothing instead of raising an error.
  if (!text || !*text) {
    AlgParam p{};
    p.kind = AlgParam::NOTHING;
    return p;
  }
  return f->parse(text, allIn(text, f->accepts));
}

// ---------------------------------------------------------------- entry points

unsigned char *origPic;
// origPic is non-null while Undo All is possible. It holds the picture from before the first
// filter only, so Undo All goes back past every filter applied since.
int origPicType;
unsigned char origrmap[256], origgmap[256], origbmap[256];

namespace {

// The last text of each prompt.
std::array<std::array<char, 64>, ALG_MAX> lastText{};

void uiProgress(const char *name, int done, int total)
{
  WaitCursor();
  // The meter runs from 0 to total-1.
  ProgressMeter(0, total > 0 ? total - 1 : 0, done, name);
}

// Start step: the 24-bit source (pic itself, or a converted copy) and the
// destination holding its copy. False when nothing can be done.
bool startAlg(u8 **src, u8 **dst)
{
  WaitCursor();
  *src = picType == PIC24 ? pic : Conv8to24(pic, pWIDE, pHIGH, rMap, gMap, bMap);
  if (!*src) {
    SetCursors(-1);
    return false;
  }
  // calloc is never asked for zero bytes. dst starts as a full copy because every filter leaves
  // some pixels untouched.
  size_t n = (size_t)pWIDE * (size_t)pHIGH * 3;
  *dst = static_cast<u8 *>(std::calloc(n ? n : 1, 1));
  if (!*dst) {
    SetCursors(-1);
    Notice("Unable to malloc() tmp 24-bit image in start24bitAlg()", "\nTough!");
    if (*src != pic) std::free(*src);
    return false;
  }
  std::memcpy(*dst, *src, n);
  return true;
}

// Makes r, g, b both the working map and the loaded map of the 8-bit picture.
void keepAsLoadedMap(const u8 *r, const u8 *g, const u8 *b)
{
  // Both the working maps and the loaded maps get the same 256 entries per channel.
  std::memmove(rMap, r, 256), std::memmove(gMap, g, 256), std::memmove(bMap, b, 256);
  std::memmove(rorg, r, 256), std::memmove(gorg, g, 256), std::memmove(borg, b, 256);
}

// End step: keeps the original for Undo All, puts the result in pic (reduced
// again for an 8-bit picture) and installs it.
void endAlg(u8 *src, u8 *dst)
{
  // Derived pictures go, but cpic only where it is a block of its own.
  FreeEpic();
  if (cpic && cpic != pic) std::free(cpic);
  cpic = nullptr;
  if (theImage) qzDestroyImage(theImage);
  theImage = nullptr;

  size_t n = (size_t)pWIDE * (size_t)pHIGH;
  // Only the first filter saves the original; it must be copied now, before pic (which is src for
  // a 24-bit picture) is overwritten below.
  if (!origPic) {
    size_t bytes = picType == PIC24 ? n * 3 : n;
    origPic = static_cast<u8 *>(std::malloc(bytes ? bytes : 1));
    if (!origPic) FatalError("out of memory in 'saveOrigPic()'");
    std::memcpy(origPic, pic, bytes);
    origPicType = picType;
    if (picType == PIC8) {
      std::memcpy(origrmap, rorg, 256);
      std::memcpy(origgmap, gorg, 256);
      std::memcpy(origbmap, borg, 256);
    }
  }
  // For a 24-bit picture src is pic itself, so pic now holds the result; for an 8-bit picture src
  // is the converted copy.
  std::memcpy(src, dst, n * 3);
  std::free(dst);
  if (picType == PIC8) {
    // The reduction to ncols colours also rewrites rMap, gMap and bMap.
    u8 *p8 = Conv24to8(src, pWIDE, pHIGH, ncols, rMap, gMap, bMap);
    std::free(src);
    if (!p8) {
      Notice("Some sort of failure occured in 24to8 conversion\n", "\nDamn!");
      // pic is still the unfiltered 8-bit picture here; NoAlg restores the saved original.
      NoAlg();
      return;
    }
    // The reduced picture replaces the old 8-bit one.
    std::free(pic);
    pic = p8;
    // The reduced map is the picture's map now: installing starts from the
    // loaded map, so it must hold this one, not the map of the unfiltered pixels.
    keepAsLoadedMap(rMap, gMap, bMap);
  }
  InstallNewPic();
  SetCursors(-1);
}

// Runs a parsed operation on the whole of the start and end steps.
bool runAlg(int code, const AlgParam &p, AlgRect r, unsigned seed, AlgProgress prog)
{
  const AlgFilterDef *f = AlgFilterByCode(code);
  // Only OK parameters run; NOTHING (cancel, empty text, zero angle or spread) and ERROR do not.
  if (!pic || p.kind != AlgParam::OK || !f) return false;
  u8 *src, *dst;
  if (!startAlg(&src, &dst)) return false;
  // The status text is set before the work starts.
  f->info(p);
  // On failure both buffers are freed and pic is left as it was.
  if (!f->apply(src, dst, pWIDE, pHIGH, r, p, seed, prog)) {
    std::free(dst);
    if (src != pic) std::free(src);
    SetCursors(-1);
    return false;
  }
  endAlg(src, dst);
  return true;
}

// The selection's rectangle, or the whole picture, clipped to the picture.
AlgRect workRect()
{
  int x = 0, y = 0, w = pWIDE, h = pHIGH;
  if (HaveSelection()) GetSelRCoords(&x, &y, &w, &h);
  CropRect2Rect(&x, &y, &w, &h, 0, 0, pWIDE, pHIGH);
  return AlgRect{x, y, w, h};
}

// Asks for code's parameters; NOTHING on Cancel.
AlgParam prompt(int code)
{
  const AlgFilterDef *f = AlgFilterByCode(code);
  if (!f || !f->prompt) return ok();
  const char *labels[] = {"\nOk", "\033Cancel"};
  // Each code keeps its own 64-byte buffer, so the prompt opens with the text used last time, and
  // AskText edits it in place.
  std::array<char, 64> &buf = lastText[(size_t)code];
  AlgParam cancelled{};
  cancelled.kind = AlgParam::NOTHING;
  // Any answer but the first button counts as Cancel.
  if (AskText(f->prompt, labels, 2, buf.data(), (int)buf.size(), f->accepts, 1) != 0) return cancelled;
  AlgParam p = ParseAlgParam(code, buf.data());
  if (p.kind == AlgParam::ERROR) {
    Notice(p.error, p.button);
    return cancelled;
  }
  return p;
}

}  // namespace

void DoAlg(int code)
{
  // ALG_NONE is Undo All.
  if (code == ALG_NONE) {
    NoAlg();
  } else if (pic && code > ALG_SEP && code < ALG_MAX) {
    AlgParam p = prompt(code);
    // The current time seeds Spread, so each interactive run differs.
    if (p.kind == AlgParam::OK) runAlg(code, p, workRect(), (unsigned)std::time(nullptr), uiProgress);
  }
  // The Undo state is refreshed on every path, cancelled prompts included.
  StateChanged(SC_UNDO);
  SetCursors(-1);
}

void AlgInit()
{
  // Drops any saved original, so that Undo All cannot go back past this point.
  std::free(origPic);
  origPic = nullptr;
  StateChanged(SC_UNDO);
}

void NoAlg()
{
  // Without a saved original there is nothing to undo.
  if (!origPic) return;
  WaitCursor();
  // The comment belongs to the picture, not to its filtered state.
  char *comment = picComments;
  picComments = nullptr;
  KillOldPics();
  picType = origPicType;
  Set824Menus(picType);
  // pic takes ownership of the original; clearing origPic greys out Undo All.
  pic = origPic;
  origPic = nullptr;
  // An 8-bit original gets back the maps it was loaded with, in both the working and the loaded
  // copies.
  if (picType == PIC8) keepAsLoadedMap(origrmap, origgmap, origbmap);
  picComments = comment;
  InstallNewPic();
  SetCursors(-1);
}

bool AlgUndoGreyed() { return origPic == nullptr; }

bool ApplyAlg(int code, const AlgParam &p, const AlgRect *r, unsigned seed)
{
  if (!pic) return false;
  // A null rectangle means the whole picture; any other is clipped to it. No prompt is shown,
  // there is no progress meter, and the caller's seed is used.
  AlgRect rr{0, 0, pWIDE, pHIGH};
  if (r) {
    rr = *r;
    CropRect2Rect(&rr.x, &rr.y, &rr.w, &rr.h, 0, 0, pWIDE, pHIGH);
  }
  return runAlg(code, p, rr, seed, nullptr);
}

int AlgCodeByName(const char *name)
{
  // Linear search by the rows' names, such as "clear-rotate"; -1 for an unknown name.
  for (const AlgFilterDef &f : algFilters)
    if (std::strcmp(f.name, name) == 0) return f.code;
  return -1;
}
