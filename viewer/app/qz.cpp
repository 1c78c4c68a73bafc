// qz: loads the pictures named on its command line into the viewer's picture
// model. With a display it opens the picture and info windows and reports
// each file; "qz --convert IN OUT" needs no display: it applies any filters
// asked for and writes OUT in the format its suffix names, for scripts and
// tests.
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <map>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/color.h"
#include "../core/conv824.h"
#include "../core/smooth.h"
#include "../ui/jpeg-dialog.h"
#include "../ui/grab.h"
#include "../ui/ps-dialog.h"
#include "../formats/alpha.h"
#include "../formats/gs.h"
#include "../formats/jpeg.h"
#include "../formats/pages.h"
#include "../formats/png.h"
#include "../formats/ps.h"
#include "../core/root.h"
#include "../ops/alg.h"
#include "../ui/browse.h"
#include "../ui/gam-window.h"
#include "../ops/gam.h"
#include "../ui/ctrl.h"
#include "../ui/dir.h"
#include "../ui/event.h"
#include "../ui/misc.h"
#include "../ui/text.h"
#include "../formats/thumbs.h"
#include "mainunit.h"

namespace {

void usage()
{
  std::fprintf(stderr,
               "usage: %s [-display disp] [-geometry geom] [-quit] [-debug]\n"
               "          [-ncols n] [-perfect | -owncmap | -stdcmap] [-rw] [-mono]\n"
               "          [-raw | -dith | -smooth] [-size WxH | -size N%%] [-8 | -24] [-drawn]\n"
               "          [-root MODE (0-9)] [-nolimits] [-wait SECONDS] [-wloop] [-viewonly]\n"
               "          [-autoquit] [-autoclose] [-poll] [-clipfile] [-alphabg r,g,b|#rrggbb]\n"
               "          [-dpi 10-1200] [-membudget MB] [-browse dir] file ...\n"
               "       %s --convert [--format name] [--colors full|grey|bw|reduced]\n"
               "          [-smooth WxH] [-dither palette | -dither332] in out\n"
               "          [--select x,y,w,h] [--seed n] [--clear r,g,b] [--filter name[:text]]...\n"
               "          [--quality 1-100] [--smoothing 0-100] [--compression 0-9]\n"
               "          [--alpha-bg r,g,b|#rrggbb] [--page n] [--dpi 10-1200] [--memory-budget MB]\n"
               "          [--paper name] [--landscape] [--scale pct|max] [--preview] [--compress]\n"
               "          [--crop x,y,w,h] [--autocrop] [--rotate cw|ccw] [--flip lr|tb] [--size WxH]\n"
               "          [--pad WxH:colour[:opacity[:blend]]] [--pad-fondo WxH:fondo-arguments]...\n"
               "          [--adjust settings-file] [--norm] [--histeq]\n"
               "       %s --update-icons [--recursive [--follow-links]] dir\n"
               "       %s --grab-root OUT\n"
               "       %s --version\n",
               cmd, cmd, cmd, cmd, cmd);
  std::exit(1);
}

// What --convert does to the picture before writing it.
struct ConvertOps {
  int smoothW = 0, smoothH = 0;    // smooth resize to this size
  const char *palette = nullptr;   // dither onto this picture's colours
  bool dither332 = false;          // dither onto the 3-3-2 cube
};

// The distinct colours of a picture, in order of first appearance (at most 256).
int paletteColors(const PICDESC &pd, unsigned char *r, unsigned char *g, unsigned char *b)
{
  int n = 0;
  size_t npix = (size_t)pd.w * (size_t)pd.h;
  for (size_t i = 0; i < npix && n < 256; i++) {
    int cr, cg, cb;
    if (pd.type == PIC24) {
      cr = pd.pic[3 * i], cg = pd.pic[3 * i + 1], cb = pd.pic[3 * i + 2];
    } else {
      cr = pd.r[pd.pic[i]], cg = pd.g[pd.pic[i]], cb = pd.b[pd.pic[i]];
    }
    int k = 0;
    while (k < n && !(r[k] == cr && g[k] == cg && b[k] == cb)) k++;
    if (k == n) {
      r[n] = (unsigned char)cr, g[n] = (unsigned char)cg, b[n] = (unsigned char)cb;
      n++;
    }
  }
  return n;
}

// Replaces pd's pixels by an 8-bit picture with map r,g,b, or fails.
bool replacePixels(PICDESC &pd, unsigned char *pix, int w, int h, const unsigned char *r,
                   const unsigned char *g, const unsigned char *b)
{
  if (!pix) return false;
  std::free(pd.pic);
  pd.pic = pix;
  pd.w = w, pd.h = h, pd.type = PIC8;
  std::memcpy(pd.r, r, 256);
  std::memcpy(pd.g, g, 256);
  std::memcpy(pd.b, b, 256);
  return true;
}

bool applyOps(PICDESC &pd, const ConvertOps &ops)
{
  if (ops.smoothW) {
    if (pd.type == PIC24) {
      unsigned char *p = Smooth24(pd.pic, 1, pd.w, pd.h, ops.smoothW, ops.smoothH, nullptr, nullptr, nullptr);
      if (!p) return false;
      std::free(pd.pic);
      pd.pic = p;
      pd.w = ops.smoothW, pd.h = ops.smoothH;
    } else {
      // Against the picture's own map.
      unsigned char r[256], g[256], b[256];
      std::memcpy(r, pd.r, 256), std::memcpy(g, pd.g, 256), std::memcpy(b, pd.b, 256);
      unsigned char *p = SmoothResize(pd.pic, pd.w, pd.h, ops.smoothW, ops.smoothH, r, g, b, r, g, b, 256);
      if (!replacePixels(pd, p, ops.smoothW, ops.smoothH, r, g, b)) return false;
    }
  }
  const unsigned char *src24 = pd.type == PIC24 ? pd.pic : nullptr;
  const unsigned char *src8 = pd.type == PIC8 ? pd.pic : nullptr;
  if (ops.palette) {
    PICDESC pal;
    if (!LoadAnyFile(ops.palette, &pal)) return false;
    unsigned char r[256] = {}, g[256] = {}, b[256] = {};
    int n = paletteColors(pal, r, g, b);
    FreePicDesc(&pal);
    unsigned char *p = DoColorDither(src24, src8, pd.w, pd.h, pd.r, pd.g, pd.b, r, g, b, n);
    if (!replacePixels(pd, p, pd.w, pd.h, r, g, b)) return false;
  } else if (ops.dither332) {
    unsigned char *p = Do332ColorDither(src24, src8, pd.w, pd.h, pd.r, pd.g, pd.b, stdr, stdg, stdb, 256);
    if (!replacePixels(pd, p, pd.w, pd.h, stdr, stdg, stdb)) return false;
  }
  return true;
}

// What --convert was asked to do.
struct Convert {
  const char *in = nullptr, *out = nullptr;
  const SaveFormat *fmt = nullptr;
  int colorstyle = F_FULLCOLOR;
  bool colorsGiven = false;
  ConvertOps ops;
  bool haveRect = false;
  AlgRect rect{};
  unsigned seed = 0;
  bool haveSeed = false;
  struct Filter {
    int code;
    AlgParam param;
  };
  std::vector<Filter> filters;
  double psScale = 100;  // PostScript scale in %; 0: as large as the paper allows
  int page = 0;          // the document page to convert; 0: the first
  // Geometry steps on the installed picture, in the order given.
  struct Geom {
    enum { CROP, AUTOCROP, ROTATE, FLIP, SIZE, PAD } op;
    int v[4];
    std::string text;
    int mode = 0;  // pad: 0 solid, 1 generated
  };
  std::vector<Geom> geometry;
  // The colour editor's settings files (their lines, read and checked).
  std::vector<std::vector<std::string>> adjust;
  // Geometry, filters and colour adjustments, in the order given: the
  // entry of geometry, filters or adjust each step names.
  struct Step {
    enum { GEOM, FILTER, ADJUST, NORM, HISTEQ } kind;
    size_t idx;
  };
  std::vector<Step> steps;
};

// Reads a settings file of the colour editor and checks every line (the
// first bad one reported as a resource is); exits with status 1 on an
// error.
std::vector<std::string> readAdjustFile(const char *name)
{
  FILE *fp = std::fopen(name, "r");
  if (!fp) {
    std::fprintf(stderr, "%s: %s: %s\n", cmd, name, std::strerror(errno));
    std::exit(1);
  }
  // A settings file is a dozen lines: a device or a huge file is refused
  // at this size instead of filling memory.
  constexpr size_t MAXSETTINGS = 1 << 20;
  std::vector<std::string> lines;
  std::string line;
  size_t total = 0;
  int ch, err = 0;
  while ((ch = std::getc(fp)) != EOF && ++total <= MAXSETTINGS) {
    if (ch != '\n') {
      line += (char)ch;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  // The reason of the read that failed (a directory: "Is a directory").
  if (std::ferror(fp)) err = errno ? errno : EIO;
  std::fclose(fp);
  if (err || total > MAXSETTINGS) {
    std::fprintf(stderr, "%s: %s: %s\n", cmd, name, err ? std::strerror(err) : "too long for a settings file");
    std::exit(1);
  }
  if (!line.empty()) lines.push_back(line);
  InitGam();
  for (std::string &l : lines) {
    // A NUL byte would end the line early: it is refused as any bad byte.
    std::replace(l.begin(), l.end(), '\0', '?');
    if (GamReadSettingLine(l.c_str()) != 0) std::exit(1);
  }
  return lines;
}

// Reads "a,b,..." into n ints; false unless the text is exactly that.
bool readInts(const char *text, int *v, int n)
{
  const char *s = text;
  for (int i = 0; i < n; i++) {
    char *end;
    errno = 0;
    long x = std::strtol(s, &end, 10);
    if (end == s || errno || x < INT_MIN || x > INT_MAX) return false;
    v[i] = (int)x;
    s = end;
    if (i + 1 < n && *s++ != ',') return false;
  }
  return *s == '\0';
}

// Reads the decoding budget in MiB (16 to 1 TiB) into decodeBudget.
bool readMemoryBudget(const char *text)
{
  int mb;
  if (!readInts(text, &mb, 1) || mb < 16 || mb > 1048576) return false;
  decodeBudget = (unsigned long long)mb << 20;
  return true;
}

// Reads a pad's "WxH:REST": the size into g.v[0..1], REST into g.text.
bool readPadSize(const std::string &t, Convert::Geom &g)
{
  size_t c1 = t.find(':');
  char x, tail;
  if (c1 == std::string::npos ||
      std::sscanf(t.substr(0, c1).c_str(), "%d%c%d%c", &g.v[0], &x, &g.v[1], &tail) != 3 || x != 'x' ||
      g.v[0] < 1 || g.v[1] < 1 || g.v[0] > 65535 || g.v[1] > 65535)
    return false;
  g.text = t.substr(c1 + 1);
  return true;
}

// Parses the arguments after --convert; exits with a message on a bad one.
Convert parseConvert(int argc, char **argv)
{
  Convert c;
  auto fail = [](const char *what, const char *arg) {
    std::fprintf(stderr, "%s: %s '%s'\n", cmd, what, arg);
    std::exit(1);
  };
  for (int a = 2; a < argc; a++) {
    const char *arg = argv[a];
    bool hasValue = a + 1 < argc;
    if (!std::strcmp(arg, "--format") && hasValue) {
      c.fmt = FindSaveFormat(argv[++a]);
      if (!c.fmt) fail("unknown format", argv[a]);
    } else if (!std::strcmp(arg, "--colors") && hasValue) {
      static const char *const styles[] = {"full", "grey", "bw", "reduced"};
      c.colorstyle = -1;
      for (int i = 0; i < 4; i++)
        if (std::strcmp(argv[a + 1], styles[i]) == 0) c.colorstyle = i;
      c.colorsGiven = true;
      if (c.colorstyle < 0) {
        std::fprintf(stderr, "%s: unknown colour style '%s' (full, grey, bw or reduced)\n", cmd, argv[a + 1]);
        std::exit(1);
      }
      a++;
    } else if (!std::strcmp(arg, "-smooth") && hasValue) {
      char x;
      if (std::sscanf(argv[++a], "%d%c%d", &c.ops.smoothW, &x, &c.ops.smoothH) != 3 || x != 'x' ||
          c.ops.smoothW < 1 || c.ops.smoothH < 1 || c.ops.smoothW > 65535 || c.ops.smoothH > 65535)
        usage();
    } else if (!std::strcmp(arg, "-dither") && hasValue) {
      c.ops.palette = argv[++a];
    } else if (!std::strcmp(arg, "-dither332")) {
      c.ops.dither332 = true;
    } else if (!std::strcmp(arg, "--select") && hasValue) {
      int v[4];
      if (!readInts(argv[++a], v, 4) || v[2] < 1 || v[3] < 1) fail("bad rectangle", argv[a]);
      c.rect = AlgRect{v[0], v[1], v[2], v[3]};
      c.haveRect = true;
    } else if (!std::strcmp(arg, "--seed") && hasValue) {
      int v;
      if (!readInts(argv[++a], &v, 1) || v < 0) fail("bad seed", argv[a]);
      c.seed = (unsigned)v;
      c.haveSeed = true;
    } else if (!std::strcmp(arg, "--clear") && hasValue) {
      int v[3];
      if (!readInts(argv[++a], v, 3) || v[0] < 0 || v[0] > 255 || v[1] < 0 || v[1] > 255 ||
          v[2] < 0 || v[2] > 255)
        fail("bad colour", argv[a]);
      clearR = v[0], clearG = v[1], clearB = v[2];
    } else if (!std::strcmp(arg, "--crop") && hasValue) {
      Convert::Geom g{Convert::Geom::CROP, {}, "", 0};
      if (!readInts(argv[++a], g.v, 4) || g.v[2] < 1 || g.v[3] < 1) fail("bad rectangle", argv[a]);
      c.steps.push_back({Convert::Step::GEOM, c.geometry.size()});
      c.geometry.push_back(g);
    } else if (!std::strcmp(arg, "--pad-fondo") && hasValue) {
      // WxH:FONDO ARGUMENTS
      Convert::Geom g{Convert::Geom::PAD, {0, 0, 100, 0}, "", 0};
      if (!readPadSize(argv[++a], g)) fail("bad pad (WxH:ARGUMENTS)", argv[a]);
      g.mode = 1;
      c.steps.push_back({Convert::Step::GEOM, c.geometry.size()});
      c.geometry.push_back(g);
    } else if (!std::strcmp(arg, "--pad") && hasValue) {
      // WxH:COLOUR[:OPACITY[:BLEND]]
      Convert::Geom g{Convert::Geom::PAD, {0, 0, 100, 0}, "", 0};
      if (!readPadSize(argv[++a], g)) fail("bad pad (WxH:COLOUR[:OPACITY[:BLEND]])", argv[a]);
      std::string rest = g.text;
      size_t c2 = rest.find(':');
      g.text = rest.substr(0, c2);
      if (c2 != std::string::npos &&
          (std::sscanf(rest.substr(c2 + 1).c_str(), "%d:%d", &g.v[2], &g.v[3]) < 1 || g.v[2] < 0 || g.v[2] > 100 ||
           g.v[3] < 0 || g.v[3] > 3))
        fail("bad pad (WxH:COLOUR[:OPACITY[:BLEND]])", argv[a]);
      c.steps.push_back({Convert::Step::GEOM, c.geometry.size()});
      c.geometry.push_back(g);
    } else if (!std::strcmp(arg, "--autocrop")) {
      c.steps.push_back({Convert::Step::GEOM, c.geometry.size()});
      c.geometry.push_back({Convert::Geom::AUTOCROP, {}, "", 0});
    } else if (!std::strcmp(arg, "--rotate") && hasValue) {
      const char *d = argv[++a];
      if (std::strcmp(d, "cw") && std::strcmp(d, "ccw")) fail("bad rotation (cw or ccw)", d);
      c.steps.push_back({Convert::Step::GEOM, c.geometry.size()});
      c.geometry.push_back({Convert::Geom::ROTATE, {std::strcmp(d, "cw") ? 1 : 0}, "", 0});
    } else if (!std::strcmp(arg, "--flip") && hasValue) {
      const char *d = argv[++a];
      if (std::strcmp(d, "lr") && std::strcmp(d, "tb")) fail("bad flip (lr or tb)", d);
      c.steps.push_back({Convert::Step::GEOM, c.geometry.size()});
      c.geometry.push_back({Convert::Geom::FLIP, {std::strcmp(d, "lr") ? 1 : 0}, "", 0});
    } else if (!std::strcmp(arg, "--size") && hasValue) {
      Convert::Geom g{Convert::Geom::SIZE, {}, "", 0};
      char x, tail;
      if (std::sscanf(argv[++a], "%d%c%d%c", &g.v[0], &x, &g.v[1], &tail) != 3 || x != 'x' || g.v[0] < 1 ||
          g.v[1] < 1 || g.v[0] > 65535 || g.v[1] > 65535)
        fail("bad size", argv[a]);
      c.steps.push_back({Convert::Step::GEOM, c.geometry.size()});
      c.geometry.push_back(g);
    } else if (!std::strcmp(arg, "--filter") && hasValue) {
      std::string given = argv[++a];
      size_t colon = given.find(':');
      std::string name = given.substr(0, colon);
      const char *text = colon == std::string::npos ? "" : argv[a] + colon + 1;
      int code = AlgCodeByName(name.c_str());
      if (code < 0) fail("unknown filter", name.c_str());
      AlgParam p = ParseAlgParam(code, text);
      if (p.kind == AlgParam::ERROR) {
        std::fprintf(stderr, "%s: %s\n", cmd, p.error);
        std::exit(1);
      }
      c.steps.push_back({Convert::Step::FILTER, c.filters.size()});
      c.filters.push_back({code, p});
    } else if (!std::strcmp(arg, "--adjust") && hasValue) {
      c.steps.push_back({Convert::Step::ADJUST, c.adjust.size()});
      c.adjust.push_back(readAdjustFile(argv[++a]));
    } else if (!std::strcmp(arg, "--norm")) {
      c.steps.push_back({Convert::Step::NORM, 0});
    } else if (!std::strcmp(arg, "--histeq")) {
      c.steps.push_back({Convert::Step::HISTEQ, 0});
    } else if ((!std::strcmp(arg, "--quality") || !std::strcmp(arg, "--smoothing")) && hasValue) {
      // JPEG writer settings (as the JPEG dialog's dials set them).
      bool quality = arg[2] == 'q';
      int v;
      if (!readInts(argv[++a], &v, 1) || v < (quality ? 1 : 0) || v > 100)
        fail(quality ? "bad quality (1-100)" : "bad smoothing (0-100)", argv[a]);
      (quality ? jpegQuality : jpegSmoothing) = v;
    } else if (!std::strcmp(arg, "--compression") && hasValue) {
      // PNG writer's zlib level.
      if (!readInts(argv[++a], &pngCompression, 1) || pngCompression < 0 || pngCompression > 9)
        fail("bad compression (0-9)", argv[a]);
    } else if (!std::strcmp(arg, "--page") && hasValue) {
      if (!readInts(argv[++a], &c.page, 1) || c.page < 1) fail("bad page number", argv[a]);
    } else if (!std::strcmp(arg, "--dpi") && hasValue) {
      if (!readInts(argv[++a], &gsResolution, 1) || gsResolution < 10 || gsResolution > 1200)
        fail("bad resolution (10-1200)", argv[a]);
    } else if (!std::strcmp(arg, "--memory-budget") && hasValue) {
      if (!readMemoryBudget(argv[++a])) fail("bad memory budget (16-1048576 MB)", argv[a]);
    } else if (!std::strcmp(arg, "--alpha-bg") && hasValue) {
      if (!ParseAlphaBackground(argv[++a], alphaBackground)) fail("bad alpha background (r,g,b or #rrggbb)", argv[a]);
    } else if (!std::strcmp(arg, "--paper") && hasValue) {
      // PostScript page (as the PostScript dialog sets it).
      int p = PSFindPaper(argv[++a]);
      if (p < 0) fail("unknown paper (8.5x11 a4 b5 a3 8.5x14 11x17 4x5 35mm)", argv[a]);
      PSSetPaper(p);
    } else if (!std::strcmp(arg, "--landscape")) {
      PSSetOrient(1);
    } else if (!std::strcmp(arg, "--scale") && hasValue) {
      int v;
      if (!std::strcmp(argv[++a], "max")) c.psScale = 0;
      else if (readInts(argv[a], &v, 1) && v >= 10 && v <= 800) c.psScale = v;
      else fail("bad scale (10-800 or max)", argv[a]);
    } else if (!std::strcmp(arg, "--preview")) {
      psPreview = 1;
    } else if (!std::strcmp(arg, "--compress")) {
      psCompress = 1;
    } else if (arg[0] == '-' && arg[1]) {
      usage();
    } else if (!c.in) {
      c.in = arg;
    } else if (!c.out) {
      c.out = arg;
    } else {
      usage();
    }
  }
  if (!c.in || !c.out || (c.ops.palette && c.ops.dither332)) usage();
  if (!c.fmt) c.fmt = SaveFormatForFile(c.out);
  // .pgm, .pbm and the like hold one colour kind.
  if (!c.colorsGiven && c.fmt->colors != F_NOCOLTYPE) c.colorstyle = c.fmt->colors;
  if (!c.haveSeed) c.seed = (unsigned)std::time(nullptr);
  return c;
}

// Prints info line 1 (without a trailing line feed of its own) when it says
// something; loaders that report on standard error leave it empty.
void printInfoLine()
{
  std::string line = GetISTR(1);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty()) std::fprintf(stderr, "%s: %s\n", cmd, line.c_str());
}

void flattenDisplay();

// Runs the geometry steps on the display chain (raw display mode), then
// makes the displayed picture the picture itself for the writers.
void applyGeometry(const std::vector<Convert::Geom> &steps)
{
  if (steps.empty()) return;
  epicMode = EM_RAW;
  eWIDE = pWIDE, eHIGH = pHIGH;
  InstallNewPic();
  for (const Convert::Geom &g : steps) {
    switch (g.op) {
      case Convert::Geom::CROP: crop1(g.v[0], g.v[1], g.v[2], g.v[3], 0); break;
      case Convert::Geom::AUTOCROP: AutoCrop(); break;
      case Convert::Geom::ROTATE: Rotate(g.v[0]); break;
      case Convert::Geom::FLIP: FlipPic(pic, pWIDE, pHIGH, g.v[0]);
        if (cpic != pic) FlipPic(cpic, cWIDE, cHIGH, g.v[0]);
        FreeEpic();
        break;
      case Convert::Geom::SIZE: Resize(g.v[0], g.v[1]); break;
      case Convert::Geom::PAD: {
        // The pad works on the whole picture as shown.
        flattenDisplay();
        if (!DoPad(g.mode, g.text.c_str(), g.v[0], g.v[1], g.v[2], g.v[3])) std::exit(1);
        PICDESC pd;
        char name[1];
        LoadPad(&pd, name, sizeof name);
        InstallLoadedPic(&pd);
        eWIDE = pWIDE, eHIGH = pHIGH;
        InstallNewPic();
        break;
      }
    }
  }
  flattenDisplay();
}

// The displayed picture becomes the picture itself.
void flattenDisplay()
{
  if (!epic) GenerateEpic(eWIDE, eHIGH);
  if (epic == pic) return;
  size_t n = (size_t)eWIDE * (size_t)eHIGH * (picType == PIC24 ? 3 : 1);
  auto *np = static_cast<unsigned char *>(std::malloc(n));
  if (!np) FatalError("out of memory");
  std::memcpy(np, epic, n);
  FreeEpic();
  if (cpic != pic) std::free(cpic);
  std::free(pic);
  pic = cpic = np;
  pWIDE = cWIDE = eWIDE, pHIGH = cHIGH = eHIGH, cXOFF = cYOFF = 0;
}

// Steps from..to of c, colour adjustments: the settings files and the
// Norm and HistEq curves (from the picture as it is before this run) make
// one state of the colour editor, applied as its "Apply" does. false when
// memory ran out.
bool applyAdjust(const Convert &c, size_t from, size_t to)
{
  if (cpic != pic) flattenDisplay();
  FreeEpic();
  if (picType == PIC8) {
    // Compacted as a loaded picture is, so Norm sees the colours in use.
    unsigned char trans[256];
    SortColormap(pic, pWIDE, pHIGH, &numcols, rMap, gMap, bMap, colAllocOrder, trans);
    ColorCompress8(trans);
    std::memcpy(rcmap, rMap, 256), std::memcpy(gcmap, gMap, 256), std::memcpy(bcmap, bMap, 256);
  }
  InitGam();
  for (size_t k = from; k < to; k++) {
    const Convert::Step &st = c.steps[k];
    if (st.kind == Convert::Step::ADJUST) {
      GetGamState(&defstate);
      for (const std::string &l : c.adjust[st.idx]) GamReadSettingLine(l.c_str());
      SetGamState(&defstate);
    } else if (st.kind == Convert::Step::NORM) {
      DoNorm();
    } else {
      DoHistEq();
    }
  }
  gamEnable = 1;
  hsvnonlinear = calcHSVnonlinear();
  if (picType == PIC8) {
    GammifyColors();
    return true;
  }
  if (GamPipelineIdentity()) return true;
  unsigned char *np = GammifyPic24(pic, pWIDE, pHIGH);
  if (!np) return false;
  std::free(pic);
  pic = cpic = np;
  return true;
}

int convert(const Convert &c)
{
  PICDESC pd;
  SetISTR(1, "%s", "");
  if (!LoadAnyFile(c.in, &pd, c.page > 1)) {
    printInfoLine();
    return 1;
  }
  printInfoLine();  // a warning
  if (c.page > 1) {
    // Another page of a document: its page file instead of page 1.
    int count = pd.pageCount ? pd.pageCount : 1;
    std::string name = std::string(pd.pageBase) + std::to_string(c.page), why;
    PICDESC other;
    bool made = c.page <= count && MakePageFile(pd.pageBase, c.page, &why);
    if (c.page <= count && !made) SetISTR(1, "%s:  %s", BaseName(c.in), why.c_str());
    bool ok = made && LoadAnyFile(name.c_str(), &other);
    KillPageFiles(pd.pageBase, pd.pageCount);
    FreePicDesc(&pd);
    if (!ok) {
      if (c.page > count) std::fprintf(stderr, "%s: %s has no page %d (%d page%s)\n", cmd, c.in, c.page, count, count == 1 ? "" : "s");
      else printInfoLine();
      return 1;
    }
    pd = other;
  }
  SetISTR(1, "%s", "");
  if (!applyOps(pd, c.ops)) {
    const char *why = GetISTR(1)[0] ? GetISTR(1) : "out of memory";
    std::fprintf(stderr, "%s: %s\n", cmd, why);
    FreePicDesc(&pd);
    return 1;
  }
  InstallLoadedPic(&pd);
  // Runs of geometry steps and of colour adjustments each go as one.
  for (size_t i = 0; i < c.steps.size();) {
    size_t j = i;
    auto kind = c.steps[i].kind;
    if (kind == Convert::Step::FILTER) {
      const Convert::Filter &f = c.filters[c.steps[i].idx];
      ApplyAlg(f.code, f.param, c.haveRect ? &c.rect : nullptr, c.seed);
      i++;
      continue;
    }
    bool geom = kind == Convert::Step::GEOM;
    while (j < c.steps.size() && c.steps[j].kind != Convert::Step::FILTER &&
           (c.steps[j].kind == Convert::Step::GEOM) == geom)
      j++;
    if (geom) {
      std::vector<Convert::Geom> run;
      for (size_t k = i; k < j; k++) run.push_back(c.geometry[c.steps[k].idx]);
      applyGeometry(run);
    } else if (!applyAdjust(c, i, j)) {
      std::fprintf(stderr, "%s: out of memory adjusting the colours\n", cmd);
      return 1;
    }
    i = j;
  }
  SaveBuffer buf;
  SavePic sp;
  if (!ConvertSaveColors(CurrentSavePic(), c.colorstyle, buf, sp)) {
    std::fprintf(stderr, "%s: out of memory converting the colours\n", cmd);
    return 1;
  }
  if (c.fmt == FindSaveFormat("ps")) {
    // The picture centred on the page, at the scale asked for.
    psPicW = sp.w;
    psPicH = sp.h;
    if (c.psScale > 0) PSSetScale(c.psScale, c.psScale);
    else PSMax();
    PSCenter();
  }
  if (WritePicFile(c.out, c.fmt, sp) != 0) {
    std::fprintf(stderr, "%s: %s\n", cmd, GetISTR(1));
    return 1;
  }
  return 0;
}



}  // namespace

// --grab-root OUT: the whole root window of $DISPLAY, written by OUT's
// suffix (raw PPM when none claims it) through the safe output routine.
static int grabRoot(const char *out)
{
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    const char *shown = XDisplayName(nullptr);
    std::fprintf(stderr, "%s: can't open display %s\n", cmd, shown && *shown ? shown : "(DISPLAY is not set)");
    return 1;
  }
  GrabResult g;
  bool ok = GrabWindow(d, DefaultRootWindow(d), g);
  XCloseDisplay(d);
  if (!ok) {
    std::fprintf(stderr, "%s: can't grab the root window: %s\n", cmd, g.why.c_str());
    return 1;
  }
  SavePic sp{g.rgb.data(), PIC24, g.w, g.h, nullptr, nullptr, nullptr, 0, F_FULLCOLOR, nullptr};
  if (WritePicFile(out, SaveFormatForFile(out), sp) != 0) {
    std::fprintf(stderr, "%s: %s\n", cmd, GetISTR(1));
    return 1;
  }
  return 0;
}

// -size: "WxH" or "N%".
static bool parseDisplaySize(const char *t, int *w, int *h, int *pct)
{
  char tail;
  if (std::sscanf(t, "%dx%d%c", w, h, &tail) == 2 && *w > 0 && *h > 0) return true;
  if (std::sscanf(t, "%d%%%c", pct, &tail) == 1 && *pct > 0 && *pct <= 10000) return true;
  return false;
}

// The display size of a newly loaded picture: the size asked for, or the
// picture scaled by the percentage, or its own size; kept within the screen.
// The divisor of side nearest to want; of two equally near, the larger, so
// the picture loses less detail.
static int nearestDivisor(int side, int want)
{
  int best = 1;
  for (int d = 1; d <= side; d++)
    if (side % d == 0 && std::abs(d - want) <= std::abs(best - want)) best = d;
  return best;
}

static void pickDisplaySize(int w, int h, int pct)
{
  if (pct) {
    w = (int)std::max(1LL, (long long)pWIDE * pct / 100);
    h = (int)std::max(1LL, (long long)pHIGH * pct / 100);
  } else if (!w) {
    w = pWIDE, h = pHIGH;
  }
  FitDisplaySize(w, h, &eWIDE, &eHIGH);
  // Integer root modes: each side a divisor of the screen's, so whole
  // copies fill it.
  if (useroot && (rootMode == RM_INTEGER || rootMode == RM_IMIRROR))
    eWIDE = nearestDivisor(dispWIDE, eWIDE), eHIGH = nearestDivisor(dispHIGH, eHIGH);
}

int main(int argc, char **argv)
{
  cmd = BaseName(argv[0]);
  if (const char *t = std::getenv("TMPDIR")) tmpdir = t;
  if (argc == 2 && (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-version"))) {
    std::printf("qz %s\n", VELMORA_VERSION);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--convert") == 0) {
    return convert(parseConvert(argc, argv));
  }
  // A write past the file size limit fails (and is reported, the old file
  // kept) instead of ending the program half way.
  signal(SIGXFSZ, SIG_IGN);
  if (argc >= 2 && std::strcmp(argv[1], "--grab-root") == 0) {
    if (argc != 3) usage();
    return grabRoot(argv[2]);
  }
  if (argc >= 2 && std::strcmp(argv[1], "--update-icons") == 0) {
    // Refreshes a directory's thumbnails without a display; the options
    // before or after the directory ("--" ends them).
    bool recursive = false, followLinks = false, optionsDone = false;
    const char *dir = nullptr;
    for (int i = 2; i < argc; i++) {
      const char *a = argv[i];
      if (!optionsDone && !std::strcmp(a, "--")) optionsDone = true;
      else if (!optionsDone && !std::strcmp(a, "--recursive")) recursive = true;
      else if (!optionsDone && !std::strcmp(a, "--follow-links")) followLinks = true;
      else if ((optionsDone || a[0] != '-') && !dir) dir = a;
      else usage();
    }
    if (!dir || (followLinks && !recursive)) usage();
    return UpdateIconsBatch(dir, recursive, followLinks, stdout, stderr);
  }

  const char *dispname = nullptr, *geom = nullptr, *browseDir = nullptr;
  bool quitAfter = false, reportDrawn = false, alphaBgGiven = false, budgetGiven = false;
  int wantType = -1, sizeW = 0, sizeH = 0, sizePct = 0;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; first++) {
    const char *a = argv[first];
    if (!std::strcmp(a, "-display") && first + 1 < argc) dispname = argv[++first];
    else if (!std::strcmp(a, "-geometry") && first + 1 < argc) geom = argv[++first];
    else if (!std::strcmp(a, "-quit")) quitAfter = true;
    else if (!std::strcmp(a, "-debug")) DEBUG++;
    else if (!std::strcmp(a, "-browse") && first + 1 < argc) browseDir = argv[++first];
    else if (!std::strcmp(a, "-ncols") && first + 1 < argc) {
      char *end;
      long n = std::strtol(argv[++first], &end, 10);
      if (*end || n < 0 || n > 256) usage();
      ncols = (int)n;
    }
    else if (!std::strcmp(a, "-perfect")) colorMapMode = CM_PERFECT;
    else if (!std::strcmp(a, "-owncmap")) colorMapMode = CM_OWNCMAP;
    else if (!std::strcmp(a, "-stdcmap")) colorMapMode = CM_STDCMAP;
    else if (!std::strcmp(a, "-rw")) allocMode = 1;
    else if (!std::strcmp(a, "-mono")) mono = 1;
    else if (!std::strcmp(a, "-raw")) epicMode = EM_RAW;
    else if (!std::strcmp(a, "-dith")) epicMode = EM_DITH;
    else if (!std::strcmp(a, "-smooth")) epicMode = EM_SMOOTH;
    else if (!std::strcmp(a, "-8")) wantType = PIC8;
    else if (!std::strcmp(a, "-24")) wantType = PIC24;
    else if (!std::strcmp(a, "-drawn")) reportDrawn = true;
    else if (!std::strcmp(a, "-clipfile")) forceClipFile = 1;
    else if (!std::strcmp(a, "-nolimits")) nolimits = 1;
    else if (!std::strcmp(a, "-wait") && first + 1 < argc) {
      char *end;
      long n = std::strtol(argv[++first], &end, 10);
      if (*end || end == argv[first] || n < 0 || n > 86400) usage();
      waitsec = (int)n;
    }
    else if (!std::strcmp(a, "-wloop")) waitloop = 1;
    else if (!std::strcmp(a, "-viewonly")) viewonly = 1;
    else if (!std::strcmp(a, "-autoquit")) autoquit = 1;
    else if (!std::strcmp(a, "-autoclose")) autoclose = 1;
    else if (!std::strcmp(a, "-poll")) polling = 1;
    else if (!std::strcmp(a, "-dpi") && first + 1 < argc) {
      char *end;
      long n = std::strtol(argv[++first], &end, 10);
      if (*end || end == argv[first] || n < 10 || n > 1200) usage();
      gsResolution = (int)n;
    }
    else if (!std::strcmp(a, "-membudget") && first + 1 < argc) {
      if (!readMemoryBudget(argv[++first])) usage();
      budgetGiven = true;
    }
    else if (!std::strcmp(a, "-alphabg") && first + 1 < argc) {
      if (!ParseAlphaBackground(argv[++first], alphaBackground)) usage();
      alphaBgGiven = true;
    }
    else if (!std::strcmp(a, "-root") && first + 1 < argc) {
      char *end;
      long m = std::strtol(argv[++first], &end, 10);
      if (*end || m < 0 || m > RM_MAX) usage();
      useroot = 1, rootMode = (int)m;
    }
    else if (!std::strcmp(a, "-size") && first + 1 < argc) {
      if (!parseDisplaySize(argv[++first], &sizeW, &sizeH, &sizePct)) usage();
    }
    else if (!std::strcmp(a, "--")) { first++; break; }
    else usage();
  }
  namelist = argv + first;
  numnames = argc - first;
  qz_getwd(initdir);

  if (!InitDisplay(dispname)) {
    // XDisplayName gives "" when DISPLAY is not set: say so instead.
    const char *shown = XDisplayName(dispname);
    if (shown && *shown) std::fprintf(stderr, "%s: can't open display %s\n", cmd, shown);
    else std::fprintf(stderr, "%s: can't open display: DISPLAY is not set\n", cmd);
    return 1;
  }
  XSetErrorHandler(qzErrorHandler);
  // The clipboard in the file only: a property left by anyone goes.
  if (forceClipFile) ForceClipFile();
  // The option wins over the resource.
  const char *bgRes = alphaBgGiven ? nullptr : XGetDefault(theDisp, "qz", "alphaBackground");
  // The colour editor's start state and presets from the server's
  // resources, before the first picture's colours are worked out.
  GamReadResources(theDisp);
  if (bgRes && !ParseAlphaBackground(bgRes, alphaBackground))
    std::fprintf(stderr, "%s: bad qz.alphaBackground '%s' (r,g,b or #rrggbb)\n", cmd, bgRes);
  const char *budgetRes = budgetGiven ? nullptr : XGetDefault(theDisp, "qz", "memoryBudget");
  if (budgetRes && !readMemoryBudget(budgetRes))
    std::fprintf(stderr, "%s: bad qz.memoryBudget '%s' (16-1048576 MB)\n", cmd, budgetRes);
  if (useroot) {
    // An earlier run's colours go before ours are asked for.
    KillOldRootInfo();
    rootbg = BlackPixel(theDisp, theScreen), rootfg = WhitePixel(theDisp, theScreen);
  }
  // Lifted limits: any size a pixmap side can take.
  if (nolimits) maxWIDE = maxHIGH = 32767;
  // Below the picture window, which opens at the top left.
  infoW = CreateWindow("qz info", "QZinfo", "+1-1", 500, 10 * (mfinfo ? mfinfo->ascent + mfinfo->descent + 2 : 15) + 4,
                       infofg, infobg, 0);
  XSelectInput(theDisp, infoW, ExposureMask | KeyPressMask);
  XMapWindow(theDisp, infoW);

  StoreDeleteWindowProp(infoW);
  int loaded = 0;
  // Grabbed pictures, by their names in the file list ("grab", "grab-2",
  // ...): they have no file, so showing one again copies it from here.
  static std::map<std::string, GrabResult> grabs;
  auto loadGrabbed = [&](const char *name, PICDESC *pd) {
    auto it = grabs.find(name);
    if (it == grabs.end()) return false;
    const GrabResult &g = it->second;
    InitPicDesc(pd);
    pd->pic = static_cast<unsigned char *>(std::malloc(g.rgb.size()));
    if (!pd->pic) FatalError("out of memory for the grabbed picture");
    std::memcpy(pd->pic, g.rgb.data(), g.rgb.size());
    pd->type = PIC24, pd->w = pd->normW = g.w, pd->h = pd->normH = g.h;
    pd->colType = F_FULLCOLOR;
    std::snprintf(pd->shortInfo, sizeof pd->shortInfo, "%dx%d grabbed picture.", g.w, g.h);
    std::snprintf(pd->fullInfo, sizeof pd->fullInfo, "Grabbed from the screen (24-bit).");
    return true;
  };
  auto load = [&](const char *name) {
    PICDESC pd;
    SetISTR(1, "%s", "");
    // A failed load leaves line 0 to the picture still shown.
    std::string shown = GetISTR(0);
    SetISTR(0, "Loading '%s'...", BaseName(name));
    WaitCursor();
    // The browser and the file dialog change the working directory: a
    // relative name in the list is relative to where qz started.
    std::string path = name[0] == '/' ? std::string(name) : std::string(initdir) + "/" + name;
    if (!loadGrabbed(name, &pd) && !LoadAnyFile(path.c_str(), &pd, true)) {
      SetISTR(0, "%s", shown.c_str());
      std::printf("%s: %s\n", name, GetISTR(1));
      std::fflush(stdout);
      return false;
    }
    // The pages of a document stay on disk for the page keys; the last
    // document's go.
    if (numPages) KillPageFiles(pageBaseName, numPages);
    numPages = 0;
    if (pd.pageCount > 1 && std::strlen(pd.pageBase) < PATH_MAX) {
      numPages = pd.pageCount;
      std::snprintf(pageBaseName, PATH_MAX, "%s", pd.pageBase);
    } else if (pd.pageCount) {
      KillPageFiles(pd.pageBase, pd.pageCount);
    }
    std::printf("%s: %s  %s\n", name, pd.shortInfo, pd.fullInfo);
    if (GetISTR(1)[0]) std::printf("%s: %s\n", name, GetISTR(1));
    SetISTR(0, "%s", pd.shortInfo);
    SetISTR(2, "%s", pd.fullInfo);
    SetISTR(4, "%d x %d", pd.w, pd.h);
    if (name[0] == '/') std::snprintf(fullfname, PATH_MAX, "%s", name);
    else std::snprintf(fullfname, PATH_MAX, "%s/%s", initdir, name);
    if (polling) InitPoll();
    // The save dialog offers the file's own format and colours.
    if (pd.saveFormat >= 0) SetDirSaveMode(1, pd.saveFormat);
    if (pd.colType >= 0) SetDirSaveMode(0, pd.colType);

    // The newest picture becomes the current one, at its display size.
    if (pic) FreeColors();
    InstallLoadedPic(&pd);
    if (wantType >= 0 && wantType != picType) {
      unsigned char *np = wantType == PIC24 ? Conv8to24(pic, pWIDE, pHIGH, rorg, gorg, borg)
                                            : Conv24to8(pic, pWIDE, pHIGH, ncols, rorg, gorg, borg);
      if (!np) FatalError("out of memory converting the picture");
      std::free(pic);
      pic = cpic = np;
      picType = wantType;
    }
    pickDisplaySize(sizeW, sizeH, sizePct);
    InstallNewPic();
    Mark824Menus(picType);
    SetEpicMode();
    SetUnCropButton();
    if (quitAfter)
      for (int line : {8, 9})
        if (GetISTR(line)[0]) std::printf("%s: %s\n", name, GetISTR(line));
    std::fflush(stdout);
    return true;
  };

  // -quit: every file is loaded and reported, then qz ends. Otherwise the
  // first file that loads is shown and the event loop takes over.
  int cur = -1;
  for (int i = 0; i < numnames; i++) {
    if (!load(namelist[i])) continue;
    loaded++;
    if (!quitAfter) {
      cur = i;
      break;
    }
  }
  SetCursors(-1);
  std::fflush(stdout);

  // The control window lists the files. It is mapped before the picture
  // window, in the bottom right corner, so the picture is never under it.
  if (!quitAfter) {
    CreateCtrl("-0-0");
    // The colour editor exists from the start (hidden) so that its keys
    // work before it was ever shown.
    CreateGam(nullptr);
    CreateJPEGW();
    CreatePSD();
    // The menus as the picture shown wants them.
    Mark824Menus(picType);
    SetEpicMode();
    SetUnCropButton();
    // No selection yet: Copy, Cut, Clear and Crop wait for one.
    EnableSelection(0);
    CtrlBox(1);
    if (cur >= 0) {
      nList.selected = cur;
      ScrollToCurrent(&nList);
    }
  }

  // The picture window, made with the first picture shown (from the command
  // line, or later from the browser, the file dialog, Next or a grab).
  auto openPictureWindow = [&] {
    if (mainW || useroot) return;
    mainW = CreateWindow("qz", "QZ", geom, eWIDE, eHIGH, infofg, infobg, 1);
    if (LocalCmap) XSetWindowColormap(theDisp, mainW, LocalCmap);
    // Motion with a button down and releases too: the selection's drags
    // read their positions from the queue.
    XSelectInput(theDisp, mainW, ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                     ButtonMotionMask | StructureNotifyMask | EnterWindowMask | LeaveWindowMask);
    StoreDeleteWindowProp(mainW);
    XMapWindow(theDisp, mainW);
  };
  if (loaded && useroot) {
    // Quit(0) leaves the background's colours to the server.
    if (reportDrawn) std::printf("drawn %dx%d\n", eWIDE, eHIGH), std::fflush(stdout), reportDrawn = false;
    if (quitAfter) Quit(0);
  } else if (loaded) {
    openPictureWindow();
  }
  SetCropString();
  SetSelectionString();
  if (quitAfter) Quit(loaded ? 0 : 1);

  // -drawn: one line once each picture is on the screen.
  static bool drawnPending;
  drawnPending = reportDrawn;
  pictureDrawn = [] {
    if (!drawnPending) return;
    // The server has the whole picture once a round trip returns.
    XSync(theDisp, False);
    std::printf("drawn %dx%d\n", eWIDE, eHIGH);
    std::fflush(stdout);
    drawnPending = false;
  };
  // ... and one after each zoom, with the crop it left.
  if (reportDrawn)
    zoomDone = [] {
      XSync(theDisp, False);
      std::printf("drawn %dx%d crop %d,%d %dx%d\n", eWIDE, eHIGH, cXOFF, cYOFF, cWIDE, cHIGH);
      std::fflush(stdout);
    };
  // Shows entry i (when it loads) as the current one.
  auto show = [&](int i) {
    if (i < 0 || i >= numnames) return false;
    nList.selected = i;
    ScrollToCurrent(&nList);
    LSRedraw(&nList);
    // The selection belongs to the picture shown.
    if (HaveSelection()) EnableSelection(0);
    if (!load(namelist[i])) return false;
    cur = i;
    curPage = 0;
    drawnPending = reportDrawn;
    SetCursors(-1);
    SetCropString();
    SetSelectionString();
    if (useroot) {
      if (drawnPending) pictureDrawn();
    } else if (!mainW) {
      // The first picture shown: its window comes with it.
      openPictureWindow();
    } else {
      XWindowAttributes a;
      if (XGetWindowAttributes(theDisp, mainW, &a) && (a.width != eWIDE || a.height != eHIGH))
        XResizeWindow(theDisp, mainW, (unsigned)eWIDE, (unsigned)eHIGH);
      else
        GenExpose(mainW, 0, 0, (unsigned)eWIDE, (unsigned)eHIGH);
    }
    return true;
  };
  // Steps through the list from entry i in direction dir to the first file
  // that loads; false when none does.
  auto step = [&](int i, int dir, bool wrap) {
    for (int n = 0; n < numnames; n++, i += dir) {
      if (wrap) i = (i % numnames + numnames) % numnames;
      if (i < 0 || i >= numnames) return false;
      if (show(i)) return true;
    }
    return false;
  };
  if (!loaded && numnames) {
    // Nothing to show: the control window waits for Load or Quit.
  }
  // -browse: a browser window on the directory from the start.
  if (browseDir && !OpenBrowseDir(browseDir)) std::fprintf(stderr, "%s: -browse: can't open '%s'\n", cmd, browseDir);
  for (;;) {
    int code = EventLoop();
    if (DEBUG) std::fprintf(stderr, "%s: request code %d\n", cmd, code);
    switch (code) {
      case RC_QUIT:
        Quit(0);
      case RC_NEXT: step(cur + 1, 1, true); break;
      case RC_PREV: step(cur - 1, -1, true); break;
      case RC_WAIT:
        // The slide show ends after the last picture.
        if (cur + 1 >= numnames || !step(cur + 1, 1, false)) {
          Quit(0);
        }
        break;
      case RC_WAITLOOP: step(cur + 1, 1, true); break;
      case RC_DIRLOAD: {
        std::string name = GetDirFullName();
        if (name.empty()) break;
        StickInCtrlList(name.c_str());
        // A file that loaded closes the dialog; after a failure it stays
        // up for another choice.
        if (show(numnames - 1)) DirBox(DIR_CLOSE);
        break;
      }
      case RC_BROWSE: show(nList.selected); break;
      case RC_LOGO: SelectWindowMB(6); break;
      case RC_DELETE: {
        int victim = nList.selected;
        if (victim < 0 || victim >= numnames) break;
        std::string path = namelist[victim];
        // A grabbed picture has no file: only its entry goes.
        bool grabbed = grabs.erase(path) > 0;
        if (path[0] != '/') path = std::string(initdir) + "/" + path;
        if (!grabbed && unlink(path.c_str()) != 0) {
          SetISTR(1, "Can't delete '%s':  %s", BaseName(path.c_str()), std::strerror(errno));
          break;
        }
        if (!grabbed) QZDeletedFile(path.c_str());
        RemoveFromCtrlList(victim);
        if (numnames == 0) Quit(0);
        if (victim == cur || cur >= numnames) step(std::min(victim, numnames - 1), 1, true);
        else if (victim < cur) cur--;
        break;
      }
      case RC_POLL: show(cur); break;
      case RC_INTERRUPT: show(nList.selected); break;
      case RC_PREVPAGE:
      case RC_NEXTPAGE: {
        if (numPages < 2) break;
        int page = code == RC_PREVPAGE ? curPage - 1 : curPage + 1;
        page = (page % numPages + numPages) % numPages;
        std::string name = std::string(pageBaseName) + std::to_string(page + 1), why;
        PICDESC pd;
        // Made now the first time it is shown.
        if (!MakePageFile(pageBaseName, page + 1, &why)) {
          SetISTR(1, "%s:  %s", BaseName(fullfname), why.c_str());
          break;
        }
        if (!LoadAnyFile(name.c_str(), &pd)) break;
        curPage = page;
        InstallLoadedPic(&pd);
        pickDisplaySize(sizeW, sizeH, sizePct);
        InstallNewPic();
        if (mainW && !useroot) XResizeWindow(theDisp, mainW, (unsigned)eWIDE, (unsigned)eHIGH);
        break;
      }
      case RC_GRAB: {
        GrabResult g = TakeGrabbedPic();
        if (g.rgb.empty()) break;
        // A name no entry of the list has (a file may be called "grab").
        auto taken = [&](const std::string &n) {
          if (grabs.count(n)) return true;
          for (int i = 0; i < numnames; i++)
            if (n == namelist[i]) return true;
          return false;
        };
        std::string name = "grab";
        for (int n = 2; taken(name); n++) name = "grab-" + std::to_string(n);
        grabs[name] = std::move(g);
        StickInCtrlList(name.c_str());
        show(numnames - 1);
        break;
      }
      case RC_PAD: {
        PICDESC pd;
        char name[PATH_MAX];
        LoadPad(&pd, name, sizeof name);
        if (pic) FreeColors();
        InstallLoadedPic(&pd);
        FitDisplaySize(pWIDE, pHIGH, &eWIDE, &eHIGH);
        InstallNewPic();
        if (mainW && !useroot) XResizeWindow(theDisp, mainW, (unsigned)eWIDE, (unsigned)eHIGH);
        break;
      }
      default:
        if (code >= 0) show(code);
        break;
    }
  }
}
