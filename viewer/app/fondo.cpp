// fondo: a small background generator for the pad's generated mode. Writes
// a raw PPM of the -g size to standard output: a vertical gradient through
// the colours given (one colour gives a plain background).
//   fondo -g WxH COLOUR [COLOUR...]     COLOUR: r,g,b or 0xRRGGBB or #RRGGBB
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool parseColour(const char *t, int *c)
{
  unsigned v;
  char tail;
  if ((std::sscanf(t, "0x%x%c", &v, &tail) == 1 || std::sscanf(t, "#%x%c", &v, &tail) == 1) && v <= 0xffffff) {
    c[0] = (int)(v >> 16), c[1] = (int)((v >> 8) & 0xff), c[2] = (int)(v & 0xff);
    return true;
  }
  return std::sscanf(t, "%d,%d,%d%c", &c[0], &c[1], &c[2], &tail) == 3 && c[0] >= 0 && c[0] <= 255 &&
         c[1] >= 0 && c[1] <= 255 && c[2] >= 0 && c[2] <= 255;
}

[[noreturn]] void usage()
{
  std::fprintf(stderr, "usage: fondo -g WxH colour [colour...]   (colour: r,g,b or 0xRRGGBB or #RRGGBB)\n");
  std::exit(1);
}

}  // namespace

int main(int argc, char **argv)
{
  int w = 0, h = 0;
  std::vector<std::vector<int>> stops;
  for (int a = 1; a < argc; a++) {
    char x, tail;
    if (!std::strcmp(argv[a], "-g") && a + 1 < argc) {
      if (std::sscanf(argv[++a], "%d%c%d%c", &w, &x, &h, &tail) != 3 || x != 'x' || w < 1 || h < 1 || w > 32768 ||
          h > 32768)
        usage();
    } else {
      std::vector<int> c(3);
      if (!parseColour(argv[a], c.data())) {
        std::fprintf(stderr, "fondo: bad colour '%s'\n", argv[a]);
        return 1;
      }
      stops.push_back(c);
    }
  }
  if (!w || stops.empty()) usage();
  std::printf("P6\n%d %d\n255\n", w, h);
  std::vector<unsigned char> row((size_t)w * 3);
  int n = (int)stops.size();
  for (int y = 0; y < h; y++) {
    // Position along the stops, 0..n-1.
    double t = h > 1 ? (double)y * (n - 1) / (h - 1) : 0;
    int i = (int)t;
    if (i >= n - 1) i = n - 1;
    double f = t - i;
    const std::vector<int> &a = stops[(size_t)i], &b = stops[(size_t)(i + 1 < n ? i + 1 : i)];
    for (int x = 0; x < w; x++)
      for (int k = 0; k < 3; k++) row[(size_t)x * 3 + (size_t)k] = (unsigned char)(a[(size_t)k] + (b[(size_t)k] - a[(size_t)k]) * f + 0.5);
    if (std::fwrite(row.data(), 1, row.size(), stdout) != row.size()) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
