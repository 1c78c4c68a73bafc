// Times the smoothing and dithering engines in process (no file decoding or
// encoding): engine_speed IN OP [ARG] REPEAT, OP one of
//   smooth WxH | dither PALETTE | dither332
// Prints "OP: BEST ms": the best CPU time of REPEAT runs, comparable with
// the CPU time the script measures for ImageMagick.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/mainunit.h"
#include "core/color.h"
#include "core/smooth.h"

int main(int argc, char **argv)
{
  if (argc < 4) {
    std::fprintf(stderr, "usage: engine_speed IN smooth WxH|dither PALETTE|dither332 REPEAT\n");
    return 2;
  }
  PICDESC pd, pal;
  if (!LoadAnyFile(argv[1], &pd) || pd.type != PIC24) {
    std::fprintf(stderr, "engine_speed: %s: not a 24-bit picture\n", argv[1]);
    return 1;
  }
  const char *op = argv[2];
  int w = 0, h = 0, n = 0;
  unsigned char r[256] = {}, g[256] = {}, b[256] = {};
  int argi = 3;
  if (!std::strcmp(op, "smooth")) {
    std::sscanf(argv[argi++], "%dx%d", &w, &h);
  } else if (!std::strcmp(op, "dither")) {
    if (!LoadAnyFile(argv[argi++], &pal) || pal.type != PIC24) return 1;
    for (int i = 0; i < pal.w * pal.h && n < 256; i++, n++) {
      r[n] = pal.pic[3 * i], g[n] = pal.pic[3 * i + 1], b[n] = pal.pic[3 * i + 2];
    }
  }
  int repeat = argi < argc ? std::atoi(argv[argi]) : 3;
  double best = 1e30;
  for (int k = 0; k < repeat; k++) {
    timespec t0, t1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
    unsigned char *out;
    if (!std::strcmp(op, "smooth"))
      out = Smooth24(pd.pic, 1, pd.w, pd.h, w, h, nullptr, nullptr, nullptr);
    else if (!std::strcmp(op, "dither"))
      out = DoColorDither(pd.pic, nullptr, pd.w, pd.h, nullptr, nullptr, nullptr, r, g, b, n);
    else
      out = Do332ColorDither(pd.pic, nullptr, pd.w, pd.h, nullptr, nullptr, nullptr, stdr, stdg, stdb, 256);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
    if (!out) return 1;
    std::free(out);
    double ms = (double)(t1.tv_sec - t0.tv_sec) * 1e3 + (double)(t1.tv_nsec - t0.tv_nsec) / 1e6;
    if (ms < best) best = ms;
  }
  std::printf("%s: %.0f ms\n", op, best);
  return 0;
}
