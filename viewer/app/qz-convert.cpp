// qz --convert IN OUT: no display. Loads IN (a document page when asked),
// applies the smoothing and dithering, the filters, the geometry steps and
// the colour adjustments in the order given, then writes OUT in the format
// its suffix (or --format) names, for scripts and tests. Every bad option
// or failure ends with a message on stderr and status 1.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "../core/color.h"
#include "../core/conv824.h"
#include "../core/smooth.h"
#include "../formats/alpha.h"
#include "../formats/gs.h"
#include "../formats/jpeg.h"
#include "../formats/pages.h"
#include "../formats/png.h"
#include "../formats/ps.h"
#include "../formats/webp.h"
#include "../ops/alg.h"
#include "../ops/gam.h"
#include "../ui/misc.h"
#include "mainunit.h"
#include "qz.h"

namespace {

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
    std::fprintf(stderr, "%s: %s: %s\n", cmd, qz_printable(name).c_str(), std::strerror(errno));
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
    std::fprintf(stderr, "%s: %s: %s\n", cmd, qz_printable(name).c_str(), err ? std::strerror(err) : "too long for a settings file");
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
  auto fail = badOption;
  bool optionsDone = false;
  for (int a = 2; a < argc; a++) {
    const char *arg = argv[a];
    // "--" ends the options: a file may start with '-'.
    if (!optionsDone && !std::strcmp(arg, "--")) {
      optionsDone = true;
      continue;
    }
    if (optionsDone || arg[0] != '-' || !arg[1]) {
      if (!c.in) c.in = arg;
      else if (!c.out) c.out = arg;
      else usage();
      continue;
    }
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
        std::fprintf(stderr, "%s: unknown colour style '%s' (full, grey, bw or reduced)\n", cmd,
                     qz_printable(argv[a + 1]).c_str());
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
      // JPEG writer settings (as the JPEG dialog's dials set them); a
      // quality also makes WebP lossy.
      bool quality = arg[2] == 'q';
      int v;
      if (!readInts(argv[++a], &v, 1) || v < (quality ? 1 : 0) || v > 100)
        fail(quality ? "bad quality (1-100)" : "bad smoothing (0-100)", argv[a]);
      (quality ? jpegQuality : jpegSmoothing) = v;
      if (quality) webpQuality = v;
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
    } else if (!std::strcmp(arg, "--time-limit") && hasValue) {
      // Seconds a reader may take (Ghostscript's limit too).
      if (!readInts(argv[++a], &readTimeLimit, 1) || readTimeLimit < 1 || readTimeLimit > 86400)
        fail("bad time limit (1-86400 s)", argv[a]);
      gsTimeout = readTimeLimit;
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
  if (!line.empty()) std::fprintf(stderr, "%s: %s\n", cmd, qz_printable(line).c_str());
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
      if (c.page > count)
        std::fprintf(stderr, "%s: %s has no page %d (%d page%s)\n", cmd, qz_printable(c.in).c_str(), c.page, count,
                     count == 1 ? "" : "s");
      else printInfoLine();
      return 1;
    }
    pd = other;
  }
  SetISTR(1, "%s", "");
  if (!applyOps(pd, c.ops)) {
    const char *why = GetISTR(1)[0] ? GetISTR(1) : "out of memory";
    std::fprintf(stderr, "%s: %s\n", cmd, qz_printable(why).c_str());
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
    printInfoLine();
    return 1;
  }
  return 0;
}

}  // namespace

int ConvertMain(int argc, char **argv)
{
  Convert c = parseConvert(argc, argv);
  try {
    return convert(c);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "%s: out of memory\n", cmd);
    return 1;
  }
}
