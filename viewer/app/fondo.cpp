// fondo: a small background generator for the pad's generated mode. Writes
// a raw PPM of the -g size to standard output: a gradient through the
// colours given, in order (one colour gives a plain background).
//   fondo -g WxH [-r DEGREES] [-G WxH] COLOUR [COLOUR...]
// COLOUR: a name (rgb.txt, case and blanks ignored), r,g,b, three separate
// numbers R G B, 0xRRGGBB or #RRGGBB. -r turns the gradient: 0 runs top to
// bottom, 90 left to right, 180 bottom to top, 270 right to left. -G repeats
// it in cells of that size from the top left corner, each cell a whole
// gradient. FONDO_RGB_TXT names another colour name file; names missing
// there (or all names, when it cannot be read) come from a small table.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};

constexpr int maxSide = 32768;

[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char *fmt, ...)
{
  std::fprintf(stderr, "fondo: ");
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fprintf(stderr,
               "\nusage: fondo -g WxH [-r DEGREES] [-G WxH] colour [colour...]\n"
               "  colour: a name (red, 'dark green'), r,g,b, R G B, 0xRRGGBB or #RRGGBB\n");
  std::exit(1);
}

// Lower case without blanks, as the server matches colour names.
std::string squeeze(const char *s)
{
  std::string out;
  for (; *s; s++)
    if (!std::isspace((unsigned char)*s)) out += (char)std::tolower((unsigned char)*s);
  return out;
}

// A whole decimal number lo..hi, digits only.
bool number(const char *s, long lo, long hi, long *v)
{
  if (!std::isdigit((unsigned char)*s)) return false;
  errno = 0;
  char *end;
  long n = std::strtol(s, &end, 10);
  if (*end || errno || n < lo || n > hi) return false;
  *v = n;
  return true;
}

bool allDigits(const char *s)
{
  if (!*s) return false;
  for (; *s; s++)
    if (!std::isdigit((unsigned char)*s)) return false;
  return true;
}

bool size(const char *s, int *w, int *h)
{
  const char *x = std::strchr(s, 'x');
  if (!x) return false;
  std::string a(s, (size_t)(x - s));
  long lw, lh;
  if (!number(a.c_str(), 1, maxSide, &lw) || !number(x + 1, 1, maxSide, &lh)) return false;
  *w = (int)lw, *h = (int)lh;
  return true;
}

bool hex(const char *s, size_t minDigits, size_t maxDigits, Rgb *c)
{
  size_t n = std::strlen(s);
  if (n < minDigits || n > maxDigits) return false;
  for (const char *p = s; *p; p++)
    if (!std::isxdigit((unsigned char)*p)) return false;
  unsigned long v = std::strtoul(s, nullptr, 16);
  *c = {(int)(v >> 16), (int)((v >> 8) & 0xff), (int)(v & 0xff)};
  return true;
}

bool fromFile(const std::string &want, Rgb *c)
{
  const char *path = std::getenv("FONDO_RGB_TXT");
  std::FILE *f = std::fopen(path ? path : "/usr/share/X11/rgb.txt", "r");
  if (!f) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    int r, g, b, used = 0;
    if (line[0] == '!' || std::sscanf(line, "%d %d %d %n", &r, &g, &b, &used) != 3 || !used) continue;
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) continue;
    if (squeeze(line + used) == want) *c = {r, g, b}, found = true;
  }
  std::fclose(f);
  return found;
}

// The usual names, with the server's values, for systems without rgb.txt.
bool fromTable(const std::string &want, Rgb *c)
{
  static const struct {
    const char *name;
    Rgb c;
  } table[] = {{"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
               {"green", {0, 255, 0}},     {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
               {"cyan", {0, 255, 255}},    {"magenta", {255, 0, 255}}, {"orange", {255, 165, 0}},
               {"purple", {160, 32, 240}}, {"gray", {190, 190, 190}},  {"grey", {190, 190, 190}},
               {"brown", {165, 42, 42}},   {"pink", {255, 192, 203}},  {"navy", {0, 0, 128}},
               {"gray50", {127, 127, 127}}, {"grey50", {127, 127, 127}}};
  for (auto &e : table)
    if (want == e.name) {
      *c = e.c;
      return true;
    }
  return false;
}

// One colour from argv[*a] (three arguments for R G B); *a moves to the
// last argument used.
Rgb colour(char **argv, int argc, int *a)
{
  const char *t = argv[*a];
  Rgb c{};
  long v[3];
  if (allDigits(t)) {
    for (int k = 0; k < 3; k++) {
      if (*a + k >= argc || !allDigits(argv[*a + k]))
        fail("'%s' starts a colour of three numbers (R G B) but fewer follow", t);
      if (!number(argv[*a + k], 0, 255, &v[k])) fail("colour number '%s' is not 0 to 255", argv[*a + k]);
    }
    *a += 2;
    return {(int)v[0], (int)v[1], (int)v[2]};
  }
  if (std::strchr(t, ',')) {
    std::string s(t);
    size_t p1 = s.find(','), p2 = s.find(',', p1 + 1);
    if (p2 == std::string::npos || s.find(',', p2 + 1) != std::string::npos ||
        !number(s.substr(0, p1).c_str(), 0, 255, &v[0]) || !number(s.substr(p1 + 1, p2 - p1 - 1).c_str(), 0, 255, &v[1]) ||
        !number(s.substr(p2 + 1).c_str(), 0, 255, &v[2]))
      fail("bad colour '%s' (r,g,b takes three numbers 0 to 255)", t);
    return {(int)v[0], (int)v[1], (int)v[2]};
  }
  if ((t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))) {
    if (!hex(t + 2, 1, 6, &c)) fail("bad colour '%s' (0xRRGGBB takes 1 to 6 hex digits)", t);
    return c;
  }
  if (t[0] == '#') {
    if (!hex(t + 1, 6, 6, &c)) fail("bad colour '%s' (#RRGGBB takes 6 hex digits)", t);
    return c;
  }
  std::string name = squeeze(t);
  if (name.empty() || !(fromFile(name, &c) || fromTable(name, &c))) fail("unknown colour '%s'", t);
  return c;
}

}  // namespace

int main(int argc, char **argv)
{
  int w = 0, h = 0, cw = 0, ch = 0;
  bool turned = false;
  double deg = 0;
  std::vector<Rgb> stops;
  for (int a = 1; a < argc; a++) {
    const char *t = argv[a];
    if (t[0] == '-' && t[1]) {
      bool g = !std::strcmp(t, "-g"), G = !std::strcmp(t, "-G"), r = !std::strcmp(t, "-r");
      if (!g && !G && !r) fail("unknown option '%s'", t);
      if (a + 1 >= argc) fail("option %s needs a value", t);
      if ((g && w) || (G && cw) || (r && turned)) fail("option %s given twice", t);
      const char *v = argv[++a];
      if (g && !size(v, &w, &h)) fail("bad size '%s' for -g (WxH, each 1 to 32768)", v);
      if (G && !size(v, &cw, &ch)) fail("bad cell size '%s' for -G (WxH, each 1 to 32768)", v);
      if (r) {
        char *end;
        errno = 0;
        deg = std::strtod(v, &end);
        if (end == v || *end || errno || !std::isfinite(deg) || std::fabs(deg) > 1e6)
          fail("bad angle '%s' for -r (degrees)", v);
        turned = true;
      }
      continue;
    }
    stops.push_back(colour(argv, argc, &a));
  }
  if (!w) fail("%s", "no size: -g WxH is required");
  if (stops.empty()) fail("%s", "no colour given");
  if (!cw) cw = w, ch = h;

  // Direction in screen coordinates (y down): 0 degrees points down. Right
  // angles are exact, so their gradients end exactly on the last colour.
  double q = std::fmod(deg, 360.0);
  if (q < 0) q += 360;
  double dx = std::sin(q * std::numbers::pi / 180), dy = std::cos(q * std::numbers::pi / 180);
  if (q == 0) dx = 0, dy = 1;
  if (q == 90) dx = 1, dy = 0;
  if (q == 180) dx = 0, dy = -1;
  if (q == 270) dx = -1, dy = 0;
  // The cell's pixel centres project onto the direction between its
  // corners' projections; that span maps to the first..last colour.
  double pmin = 0, pmax = 0;
  for (int cx : {0, cw - 1})
    for (int cy : {0, ch - 1}) {
      double p = cx * dx + cy * dy;
      pmin = std::fmin(pmin, p), pmax = std::fmax(pmax, p);
    }
  int n = (int)stops.size();
  std::printf("P6\n%d %d\n255\n", w, h);
  std::vector<unsigned char> row((size_t)w * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      double p = (x % cw) * dx + (y % ch) * dy;
      double s = pmax > pmin ? (p - pmin) / (pmax - pmin) * (n - 1) : 0;
      int i = n > 1 ? std::min((int)s, n - 2) : 0;
      double f = n > 1 ? s - i : 0;
      const Rgb &c0 = stops[(size_t)i], &c1 = stops[(size_t)(n > 1 ? i + 1 : i)];
      unsigned char *o = &row[(size_t)x * 3];
      o[0] = (unsigned char)(c0.r + (c1.r - c0.r) * f + 0.5);
      o[1] = (unsigned char)(c0.g + (c1.g - c0.g) * f + 0.5);
      o[2] = (unsigned char)(c0.b + (c1.b - c0.b) * f + 0.5);
    }
    if (std::fwrite(row.data(), 1, row.size(), stdout) != row.size()) {
      std::fprintf(stderr, "fondo: write error\n");
      return 1;
    }
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "fondo: write error\n");
    return 1;
  }
  return 0;
}
