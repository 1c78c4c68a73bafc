// Times the pure filters in process: alg_speed PICTURE.ppm FILTER[:TEXT]...
// prints, per filter, the best CPU time of five runs in milliseconds.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/mainunit.h"
#include "ops/alg.h"

namespace {
// Reads the CPU time used by the whole process, so time spent waiting or in other processes is not
// counted; a reading of 2 s and 500000000 ns gives 2500 ms.
double cpuMs()
{
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
}  // namespace

int main(int argc, char **argv)
{
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s picture.ppm filter[:text]...\n", argv[0]);
    return 1;
  }
  PICDESC pd;
  if (!LoadAnyFile(argv[1], &pd) || pd.type != PIC24) {
    std::fprintf(stderr, "%s: not a 24-bit picture\n", argv[1]);
    return 1;
  }
  // Cast to size_t before multiplying so the byte count of a large picture does not overflow int.
  std::vector<unsigned char> dst((size_t)pd.w * pd.h * 3);
  AlgRect r{0, 0, pd.w, pd.h};
  const unsigned char black[3] = {0, 0, 0};
  for (int i = 2; i < argc; i++) {
    std::string given = argv[i];
    size_t colon = given.find(':');
    // "blur:3" gives the name "blur" and the text "3"; with no colon, find gives npos, the name is
    // the whole argument and the text is empty.
    std::string name = given.substr(0, colon), text = colon == std::string::npos ? "" : given.substr(colon + 1);
    int code = AlgCodeByName(name.c_str());
    AlgParam p = ParseAlgParam(code, text.c_str());
    // An unknown name or a parameter text that does not parse ends the run with status 1 before
    // anything is timed.
    if (code < 0 || p.kind != AlgParam::OK) {
      std::fprintf(stderr, "%s: bad filter\n", argv[i]);
      return 1;
    }
    double best = 1e300;
    for (int run = 0; run < 5; run++) {
      // Every run starts from the same bytes in dst, and the copy is made before t0 so it is not
      // timed.
      std::memcpy(dst.data(), pd.pic, dst.size());
      double t0 = cpuMs();
      const unsigned char *s = pd.pic;
      unsigned char *d = dst.data();
      switch (code) {
        case ALG_BLUR: doBlur(s, d, pd.w, pd.h, r, p.a, nullptr); break;
        case ALG_MEDIAN: doMedianFilter(s, d, pd.w, pd.h, r, p.a, nullptr); break;
        case ALG_SHARPEN: doSharpen(s, d, pd.w, pd.h, r, p.a, nullptr); break;
        case ALG_EDGE: doEdgeDetect(s, d, pd.w, pd.h, r, nullptr); break;
        case ALG_EMBOSS: doEmboss(s, d, pd.w, pd.h, r, nullptr); break;
        case ALG_OIL: doOilPaint(s, d, pd.w, pd.h, r, nullptr); break;
        case ALG_BLEND: doBlend(s, d, pd.w, pd.h, r, nullptr); break;
        case ALG_ROTATE:
        // Both rotate codes call doRotate; the flag is true only for ALG_ROTATECLR.
        case ALG_ROTATECLR: doRotate(s, d, pd.w, pd.h, r, p.angle, code == ALG_ROTATECLR, black, nullptr); break;
        case ALG_PIXEL: doPixelize(s, d, pd.w, pd.h, r, p.a, p.b, nullptr); break;
        case ALG_SPREAD: doSpread(s, d, pd.w, pd.h, r, p.a, p.b, p.diamond, 1, nullptr); break;
        default: break;
      }
      // The fastest of the five runs is kept, not their mean.
      best = std::min(best, cpuMs() - t0);
    }
    std::printf("%s %.0f\n", argv[i], best);
    std::fflush(stdout);
  }
  FreePicDesc(&pd);
  return 0;
}
