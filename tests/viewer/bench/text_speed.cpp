// Reads a file as the text viewer does and lays it out (line table and
// widest line); prints the line count, seconds and peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ui/text.h"

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s file\n", argv[0]);
    return 2;
  }
  auto t0 = std::chrono::steady_clock::now();
  std::string text;
  char msg[1200];
  if (!TextReadFile(argv[1], &text, msg, sizeof msg)) {
    std::fprintf(stderr, "%s\n", msg);
    return 1;
  }
  TextLines tl;
  TextLayoutLines(&tl, text.data(), text.size());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%zu lines, widest %lld columns, %.3f s, peak %ld MB\n", tl.nlines, tl.maxCols, s,
              ru.ru_maxrss / 1024);
  return 0;
}
