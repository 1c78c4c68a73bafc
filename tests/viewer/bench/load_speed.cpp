// Times the viewer's loaders: load_speed FILE [RUNS] [quick] prints the best
// and the median time of one load in milliseconds; "quick" asks the reader
// for a quick (thumbnail) load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/mainunit.h"

int main(int argc, char **argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s file [runs]\n", argv[0]);
    return 1;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  bool quick = argc > 3 && std::string(argv[3]) == "quick";
  std::vector<double> ms;
  for (int i = 0; i < runs; i++) {
    PICDESC pd;
    auto t0 = std::chrono::steady_clock::now();
    int ok = quick ? ReadPicFile(argv[1], ReadFileType(argv[1]), &pd, 1) : LoadAnyFile(argv[1], &pd);
    auto t1 = std::chrono::steady_clock::now();
    if (!ok) {
      std::fprintf(stderr, "%s\n", GetISTR(1));
      return 1;
    }
    FreePicDesc(&pd);
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("best %.1f ms  median %.1f ms\n", ms.front(), ms[ms.size() / 2]);
  return 0;
}
