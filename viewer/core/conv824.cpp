// The 8/24-bit and save conversions (conv824.h): the loaders, the display
// chain, the writers, the filters and the save dialog share them, so they
// sit on the window-free floor.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "conv824.h"
#include "image.h"
#include "ximage.h"
#include "../ui/misc.h"

// Expands each pixel through the three maps into an RGB triple, so the result is 3*w*h bytes from
// malloc that the caller frees, or null if allocation fails; w*h is computed in size_t so large
// pictures do not overflow int.
unsigned char *Conv8to24(const unsigned char *pic8, int w, int h, const unsigned char *rmap,
                         const unsigned char *gmap, const unsigned char *bmap)
{
  size_t n = (size_t)w * (size_t)h;
  auto *out = static_cast<unsigned char *>(std::malloc(n * 3));
  if (!out) return nullptr;
  for (size_t i = 0; i < n; i++) {
    out[3 * i] = rmap[pic8[i]];
    out[3 * i + 1] = gmap[pic8[i]];
    out[3 * i + 2] = bmap[pic8[i]];
  }
  return out;
}

namespace {

// Picture with no more than nc colours: keep them exactly.
bool exactColors(const unsigned char *p24, size_t n, int nc, unsigned char *out,
                 unsigned char *rm, unsigned char *gm, unsigned char *bm)
{
  // Gives each distinct colour the next index in order of first appearance and returns false as
  // soon as colour nc+1 turns up; out and the maps are then partly written, and Conv24to8 rewrites
  // every pixel of out afterwards.
  std::unordered_map<uint32_t, int> index;
  for (size_t i = 0; i < n; i++) {
    // Packs the pixel into one 24-bit key; for example (255,128,0) becomes 0xFF8000, and the
    // shifts at 138-140 unpack it.
    uint32_t c = (uint32_t)p24[3 * i] << 16 | (uint32_t)p24[3 * i + 1] << 8 | p24[3 * i + 2];
    auto it = index.find(c);
    if (it == index.end()) {
      if ((int)index.size() == nc) return false;
      int k = (int)index.size();
      index.emplace(c, k);
      rm[k] = (unsigned char)(c >> 16);
      gm[k] = (unsigned char)(c >> 8);
      bm[k] = (unsigned char)c;
      out[i] = (unsigned char)k;
    } else {
      out[i] = (unsigned char)it->second;
    }
  }
  numcols = (int)index.size();
  return true;
}

// Median cut over a 5-bit-per-channel histogram.
struct Box {
  // Inclusive bounds in 5-bit histogram coordinates on each axis, plus the number of pixels
  // inside.
  int lo[3], hi[3];
  long count;
};

// HS is 32 cells per channel, so the histogram has 32768 cells, with red in bits 10-14 of the
// index.
constexpr int HB = 5, HS = 1 << HB;
inline int hidx(int r, int g, int b) { return (r << (2 * HB)) | (g << HB) | b; }

// Recounts the box and tightens its bounds to the occupied cells; an empty box gets count 0 and
// keeps its old bounds.
void shrinkBox(Box &bx, const std::vector<long> &hist)
{
  int lo[3] = {HS, HS, HS}, hi[3] = {-1, -1, -1};
  long count = 0;
  for (int r = bx.lo[0]; r <= bx.hi[0]; r++)
    for (int g = bx.lo[1]; g <= bx.hi[1]; g++)
      for (int b = bx.lo[2]; b <= bx.hi[2]; b++) {
        long c = hist[(size_t)hidx(r, g, b)];
        if (!c) continue;
        count += c;
        int v[3] = {r, g, b};
        for (int k = 0; k < 3; k++) {
          lo[k] = std::min(lo[k], v[k]);
          hi[k] = std::max(hi[k], v[k]);
        }
      }
  bx.count = count;
  if (count)
    for (int k = 0; k < 3; k++) {
      bx.lo[k] = lo[k];
      bx.hi[k] = hi[k];
    }
}

}  // namespace

unsigned char *Conv24to8(const unsigned char *pic24, int w, int h, int nc, unsigned char *rm,
                         unsigned char *gm, unsigned char *bm)
{
  // Any nc outside 1..256 means the full 256 colours.
  if (nc <= 0 || nc > 256) nc = 256;
  size_t n = (size_t)w * (size_t)h;
  // A zero-pixel picture still gets one byte, so a null result always means allocation failed.
  auto *out = static_cast<unsigned char *>(std::malloc(n ? n : 1));
  if (!out) return nullptr;
  // Zeroed first so that map entries past the colours found stay black.
  std::memset(rm, 0, 256);
  std::memset(gm, 0, 256);
  std::memset(bm, 0, 256);
  if (exactColors(pic24, n, nc, out, rm, gm, bm)) return out;

  std::vector<long> hist((size_t)HS * HS * HS, 0);
  for (size_t i = 0; i < n; i++)
    hist[(size_t)hidx(pic24[3 * i] >> 3, pic24[3 * i + 1] >> 3, pic24[3 * i + 2] >> 3)]++;

  std::vector<Box> boxes;
  Box all{{0, 0, 0}, {HS - 1, HS - 1, HS - 1}, 0};
  shrinkBox(all, hist);
  boxes.push_back(all);
  // Stops at nc boxes, or earlier when every box is a single cell.
  while ((int)boxes.size() < nc) {
    // Split the most populous box that can still be split, on its longest side.
    int best = -1;
    for (int i = 0; i < (int)boxes.size(); i++) {
      const Box &b = boxes[(size_t)i];
      bool splittable = b.hi[0] > b.lo[0] || b.hi[1] > b.lo[1] || b.hi[2] > b.lo[2];
      if (splittable && (best < 0 || b.count > boxes[(size_t)best].count)) best = i;
    }
    if (best < 0) break;
    Box b = boxes[(size_t)best];
    int axis = 0;
    for (int k = 1; k < 3; k++)
      if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis]) axis = k;
    // Median along the axis.
    std::vector<long> slab((size_t)HS, 0);
    for (int r = b.lo[0]; r <= b.hi[0]; r++)
      for (int g = b.lo[1]; g <= b.hi[1]; g++)
        for (int bb = b.lo[2]; bb <= b.hi[2]; bb++) {
          int v[3] = {r, g, bb};
          slab[(size_t)v[axis]] += hist[(size_t)hidx(r, g, bb)];
        }
    // The cut is the first slice where the running count reaches half, and it never passes hi-1,
    // so b2 always keeps at least the top slice. For example, slab counts 10,0,0,10 over 0..3 give
    // half=10 and cut=0, and b2 then shrinks to [3,3].
    long half = b.count / 2, acc = 0;
    int cut = b.lo[axis];
    for (int v = b.lo[axis]; v < b.hi[axis]; v++) {
      acc += slab[(size_t)v];
      cut = v;
      if (acc >= half) break;
    }
    Box b1 = b, b2 = b;
    b1.hi[axis] = cut;
    b2.lo[axis] = cut + 1;
    shrinkBox(b1, hist);
    shrinkBox(b2, hist);
    boxes[(size_t)best] = b1;
    // A b2 with no pixels is dropped rather than kept as a box.
    if (b2.count) boxes.push_back(b2);
  }

  // Each colour is the mean of the pixels in its box.
  std::vector<double> sum((size_t)boxes.size() * 3, 0.0);
  // The boxes are disjoint and cover every occupied cell, so each pixel at 252 finds a box.
  std::vector<int> boxOf((size_t)HS * HS * HS, -1);
  for (int i = 0; i < (int)boxes.size(); i++) {
    const Box &b = boxes[(size_t)i];
    for (int r = b.lo[0]; r <= b.hi[0]; r++)
      for (int g = b.lo[1]; g <= b.hi[1]; g++)
        for (int bb = b.lo[2]; bb <= b.hi[2]; bb++) boxOf[(size_t)hidx(r, g, bb)] = i;
  }
  for (size_t i = 0; i < n; i++) {
    int k = boxOf[(size_t)hidx(pic24[3 * i] >> 3, pic24[3 * i + 1] >> 3, pic24[3 * i + 2] >> 3)];
    sum[(size_t)k * 3] += pic24[3 * i];
    sum[(size_t)k * 3 + 1] += pic24[3 * i + 1];
    sum[(size_t)k * 3 + 2] += pic24[3 * i + 2];
  }
  int ncol = (int)boxes.size();
  for (int i = 0; i < ncol; i++) {
    // The max with 1 only guards the division.
    double c = (double)std::max(boxes[(size_t)i].count, 1L);
    rm[i] = (unsigned char)(sum[(size_t)i * 3] / c + 0.5);
    gm[i] = (unsigned char)(sum[(size_t)i * 3 + 1] / c + 0.5);
    bm[i] = (unsigned char)(sum[(size_t)i * 3 + 2] / c + 0.5);
  }
  numcols = ncol;

  // Floyd-Steinberg dithering; the nearest colour of each 5-bit cell is
  // found once and cached.
  std::vector<short> nearest((size_t)HS * HS * HS, -1);
  // Distances are taken from the cell centre, for example r=200 gives 204, weighted 3:4:2 for
  // R:G:B; the result is cached, so every dithered value in one cell gets the same colour.
  auto lookup = [&](int r, int g, int b) {
    size_t cell = (size_t)hidx(r >> 3, g >> 3, b >> 3);
    if (nearest[cell] < 0) {
      int cr = (r & ~7) + 4, cg = (g & ~7) + 4, cb = (b & ~7) + 4;
      long bestd = LONG_MAX;
      int besti = 0;
      for (int i = 0; i < ncol; i++) {
        long dr = cr - rm[i], dg = cg - gm[i], db = cb - bm[i];
        long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < bestd) {
          bestd = d;
          besti = i;
        }
      }
      nearest[cell] = (short)besti;
    }
    return nearest[cell];
  };
  // Pixel x reads slot x+1, and the pad slot at each end takes the spill past the edges; err0
  // holds the current row and err1 the next, both scaled by 16.
  std::vector<int> err0((size_t)(w + 2) * 3, 0), err1((size_t)(w + 2) * 3, 0);
  for (int y = 0; y < h; y++) {
    // WaitCursor is called once every 64 rows.
    if ((y & 63) == 0) WaitCursor();
    std::fill(err1.begin(), err1.end(), 0);
    for (int x = 0; x < w; x++) {
      size_t i = (size_t)y * (size_t)w + (size_t)x;
      int v[3];
      for (int k = 0; k < 3; k++)
        v[k] = std::clamp(pic24[3 * i + (size_t)k] + err0[(size_t)(x + 1) * 3 + (size_t)k] / 16, 0, 255);
      int c = lookup(v[0], v[1], v[2]);
      out[i] = (unsigned char)c;
      int got[3] = {rm[c], gm[c], bm[c]};
      for (int k = 0; k < 3; k++) {
        int e = v[k] - got[k];
        // The error goes 7/16 to the right, and 3/16, 5/16 and 1/16 to below-left, below and
        // below-right.
        err0[(size_t)(x + 2) * 3 + (size_t)k] += e * 7;
        err1[(size_t)x * 3 + (size_t)k] += e * 3;
        err1[(size_t)(x + 1) * 3 + (size_t)k] += e * 5;
        err1[(size_t)(x + 2) * 3 + (size_t)k] += e;
      }
    }
    // After the swap, the old current row is cleared at 290 to become the next row.
    std::swap(err0, err1);
  }
  return out;
}
