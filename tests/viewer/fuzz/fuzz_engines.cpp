// Fuzz target: the smoothing and dithering engines and the colour-map
// ordering, on any sizes from 1 to 64. Input: source and target sizes, a
// colour count and the layout, then a map, a colour list and the pixels
// (missing bytes read as 0). Every result is read whole, so a short buffer
// or a write past one shows up under the sanitizers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/color.h"
#include "core/smooth.h"
#include "fuzz_common.h"

namespace {

struct Reader {
  const uint8_t *d;
  size_t n, i = 0;
  uint8_t byte() { return i < n ? d[i++] : 0; }
  void bytes(unsigned char *out, size_t len)
  {
    for (size_t k = 0; k < len; k++) out[k] = byte();
  }
};

void touch(const unsigned char *p, size_t n, int below)
{
  if (!p) std::abort();
  for (size_t i = 0; i < n; i++)
    if (below && p[i] >= below) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Reader in{data, size};
  int sw = in.byte() % 64 + 1, sh = in.byte() % 64 + 1;
  int dw = in.byte() % 64 + 1, dh = in.byte() % 64 + 1;
  int n = in.byte() + 1;
  int is24 = in.byte() & 1;
  unsigned char r[256], g[256], b[256], rd[256] = {}, gd[256] = {}, bd[256] = {};
  in.bytes(r, 256), in.bytes(g, 256), in.bytes(b, 256);
  for (int k = 0; k < n; k++) rd[k] = in.byte(), gd[k] = in.byte(), bd[k] = in.byte();
  size_t npix = (size_t)sw * (size_t)sh;
  std::vector<unsigned char> src(npix * (is24 ? 3 : 1));
  in.bytes(src.data(), src.size());

  unsigned char *s = Smooth24(src.data(), is24, sw, sh, dw, dh, r, g, b);
  touch(s, (size_t)dw * (size_t)dh * 3, 0);
  unsigned char *d = DoColorDither(s, nullptr, dw, dh, nullptr, nullptr, nullptr, rd, gd, bd, n);
  touch(d, (size_t)dw * (size_t)dh, n);
  std::free(s);
  std::free(d);

  const unsigned char *s24 = is24 ? src.data() : nullptr, *s8 = is24 ? nullptr : src.data();
  d = DoColorDither(s24, s8, sw, sh, r, g, b, rd, gd, bd, n);
  touch(d, npix, n);
  std::free(d);
  d = Do332ColorDither(s24, s8, sw, sh, r, g, b, stdr, stdg, stdb, 256);
  touch(d, npix, 0);
  std::free(d);

  if (!is24) {
    d = SmoothResize(src.data(), sw, sh, dw, dh, r, g, b, rd, gd, bd, n);
    touch(d, (size_t)dw * (size_t)dh, n);
    std::free(d);

    // The ordering: a compacted map, a translation into it and an order
    // that names each used entry once.
    unsigned char order[256], trans[256];
    int used = 0;
    SortColormap(src.data(), sw, sh, &used, r, g, b, order, trans);
    if (used < 1 || used > 256) std::abort();
    bool seen[256] = {};
    for (int k = 0; k < used; k++) {
      if (order[k] >= used || seen[order[k]]) std::abort();
      seen[order[k]] = true;
    }
    for (size_t k = 0; k < npix; k++)
      if (trans[src[k]] >= used) std::abort();
  }
  return 0;
}
