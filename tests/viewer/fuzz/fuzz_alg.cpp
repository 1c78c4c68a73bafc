// Fuzz target: the filters' parameter parsers and the pure filters. The
// input gives a small picture's size, a rectangle (clipped as the menu clips
// a selection, so it may start outside the picture), an operation code, a
// seed, the parameter text and the pixels.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "ui/cut.h"
#include "fuzz_common.h"
#include "ops/alg.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 8) return 0;
  int w = data[0] % 16 + 1, h = data[1] % 16 + 1;
  int x = (int8_t)data[2], y = (int8_t)data[3], rw = data[4] % 24, rh = data[5] % 24;
  int code = ALG_BLUR + data[6] % (ALG_MAX - ALG_BLUR);
  unsigned seed = data[7];
  data += 8, size -= 8;
  // The text runs to the first NUL; the pixels follow it.
  const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  size_t tlen = nul ? (size_t)(nul - data) : size;
  std::string text(reinterpret_cast<const char *>(data), tlen > 80 ? 80 : tlen);
  data += nul ? tlen + 1 : size;
  size -= nul ? tlen + 1 : size;

  AlgParam p = ParseAlgParam(code, text.c_str());
  if (p.kind == AlgParam::ERROR && (!p.error || !p.button)) std::abort();
  if (p.kind != AlgParam::OK) return 0;

  std::vector<unsigned char> src((size_t)w * h * 3), dst;
  for (size_t i = 0; i < src.size(); i++) src[i] = size ? data[i % size] : (unsigned char)i;
  dst = src;
  CropRect2Rect(&x, &y, &rw, &rh, 0, 0, w, h);
  if (x < 0 || y < 0 || rw < 1 || rh < 1 || x + rw > w || y + rh > h) std::abort();
  AlgRect r{x, y, rw, rh};
  const unsigned char clr[3] = {1, 2, 3};
  switch (code) {
    case ALG_BLUR: doBlur(src.data(), dst.data(), w, h, r, p.a, nullptr); break;
    case ALG_MEDIAN: doMedianFilter(src.data(), dst.data(), w, h, r, p.a, nullptr); break;
    case ALG_SHARPEN: doSharpen(src.data(), dst.data(), w, h, r, p.a, nullptr); break;
    case ALG_EDGE: doEdgeDetect(src.data(), dst.data(), w, h, r, nullptr); break;
    case ALG_EMBOSS: doEmboss(src.data(), dst.data(), w, h, r, nullptr); break;
    case ALG_OIL: doOilPaint(src.data(), dst.data(), w, h, r, nullptr); break;
    case ALG_BLEND: doBlend(src.data(), dst.data(), w, h, r, nullptr); break;
    case ALG_ROTATE:
    case ALG_ROTATECLR:
      doRotate(src.data(), dst.data(), w, h, r, p.angle, code == ALG_ROTATECLR, clr, nullptr);
      break;
    case ALG_PIXEL: doPixelize(src.data(), dst.data(), w, h, r, p.a, p.b, nullptr); break;
    case ALG_SPREAD: doSpread(src.data(), dst.data(), w, h, r, p.a, p.b, p.diamond, seed, nullptr); break;
    default: break;
  }
  // Outside the rectangle (and, for rotation, its box) nothing may change;
  // rotation may write anywhere in the picture, so only the others are checked.
  if (code != ALG_ROTATE && code != ALG_ROTATECLR)
    for (int yy = 0; yy < h; yy++)
      for (int xx = 0; xx < w; xx++)
        if (xx < r.x || xx >= r.x + r.w || yy < r.y || yy >= r.y + r.h)
          if (std::memcmp(&src[((size_t)yy * w + xx) * 3], &dst[((size_t)yy * w + xx) * 3], 3)) std::abort();
  return 0;
}
