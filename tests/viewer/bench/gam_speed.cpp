// Times the colour editor's 24-bit pipeline in process:
//   gam_speed PICTURE.ppm
// prints "curves MS" (gamma 1.4 on the red, green and blue curves) and
// "hsv MS" (saturation +30 through the HSV stage): the best CPU time of
// five calls of GammifyPic24, in milliseconds.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/mainunit.h"
#include "ops/gam.h"

namespace {
double cpuMs()
{
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double best(const PICDESC &pd)
{
  double b = 1e18;
  for (int k = 0; k < 5; k++) {
    double t0 = cpuMs();
    unsigned char *out = GammifyPic24(pd.pic, pd.w, pd.h);
    double t = cpuMs() - t0;
    if (!out) {
      std::fprintf(stderr, "GammifyPic24 gave nothing\n");
      std::exit(1);
    }
    std::free(out);
    b = std::min(b, t);
  }
  return b;
}
}  // namespace

int main(int argc, char **argv)
{
  PICDESC pd;
  if (argc != 2 || !LoadAnyFile(argv[1], &pd) || pd.type != PIC24) {
    std::fprintf(stderr, "usage: %s picture.ppm (24-bit)\n", argv[0]);
    return 1;
  }
  InitGam();
  for (const char *l : {"qz.default.rgraf: G 1.4", "qz.default.ggraf: G 1.4", "qz.default.bgraf: G 1.4"})
    GamReadSettingLine(l);
  SetGamState(&defstate);
  std::printf("curves %.1f\n", best(pd));
  InitGam();
  GamReadSettingLine("qz.default.satval: 30");
  SetGamState(&defstate);
  std::printf("hsv %.1f\n", best(pd));
  return 0;
}
