// qz: loads the pictures named on its command line into the viewer's picture
// model. With a display it opens the picture and info windows and reports
// each file; "qz --convert IN OUT" needs no display: it applies any filters
// asked for and writes OUT in the format its suffix names, for scripts and
// tests.
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <functional>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/color.h"
#include "../core/smooth.h"
#include "../formats/jpeg.h"
#include "../formats/ps.h"
#include "../core/root.h"
#include "../ops/alg.h"
#include "../ui/ctrl.h"
#include "../ui/event.h"
#include "../ui/misc.h"
#include "../ui/text.h"
#include "mainunit.h"

namespace {

void usage()
{
  std::fprintf(stderr,
               "usage: %s [-display disp] [-geometry geom] [-quit] [-debug]\n"
               "          [-ncols n] [-perfect | -owncmap | -stdcmap] [-rw] [-mono]\n"
               "          [-raw | -dith | -smooth] [-size WxH | -size N%%] [-8 | -24] [-drawn]\n"
               "          [-root MODE (0-9)] [-nolimits] file ...\n"
               "       %s --convert [--format name] [--colors full|grey|bw|reduced]\n"
               "          [-smooth WxH] [-dither palette | -dither332] in out\n"
               "          [--select x,y,w,h] [--seed n] [--clear r,g,b] [--filter name[:text]]...\n"
               "          [--quality 1-100] [--smoothing 0-100]\n"
               "          [--paper name] [--landscape] [--scale pct|max] [--preview] [--compress]\n"
               "          [--crop x,y,w,h] [--autocrop] [--rotate cw|ccw] [--flip lr|tb] [--size WxH]\n"
               "          [--pad WxH:colour[:opacity[:blend]]] [--pad-fondo WxH:fondo-arguments]...\n",
               cmd, cmd);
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
  // Geometry steps on the installed picture, in the order given.
  struct Geom {
    enum { CROP, AUTOCROP, ROTATE, FLIP, SIZE, PAD } op;
    int v[4];
    std::string text;
    int mode = 0;  // pad: 0 solid, 1 generated
  };
  std::vector<Geom> geometry;
};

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
      c.geometry.push_back(g);
    } else if (!std::strcmp(arg, "--pad-fondo") && hasValue) {
      // WxH:FONDO ARGUMENTS
      Convert::Geom g{Convert::Geom::PAD, {0, 0, 100, 0}, "", 0};
      if (!readPadSize(argv[++a], g)) fail("bad pad (WxH:ARGUMENTS)", argv[a]);
      g.mode = 1;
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
      c.geometry.push_back(g);
    } else if (!std::strcmp(arg, "--autocrop")) {
      c.geometry.push_back({Convert::Geom::AUTOCROP, {}, "", 0});
    } else if (!std::strcmp(arg, "--rotate") && hasValue) {
      const char *d = argv[++a];
      if (std::strcmp(d, "cw") && std::strcmp(d, "ccw")) fail("bad rotation (cw or ccw)", d);
      c.geometry.push_back({Convert::Geom::ROTATE, {std::strcmp(d, "cw") ? 1 : 0}, "", 0});
    } else if (!std::strcmp(arg, "--flip") && hasValue) {
      const char *d = argv[++a];
      if (std::strcmp(d, "lr") && std::strcmp(d, "tb")) fail("bad flip (lr or tb)", d);
      c.geometry.push_back({Convert::Geom::FLIP, {std::strcmp(d, "lr") ? 1 : 0}, "", 0});
    } else if (!std::strcmp(arg, "--size") && hasValue) {
      Convert::Geom g{Convert::Geom::SIZE, {}, "", 0};
      char x, tail;
      if (std::sscanf(argv[++a], "%d%c%d%c", &g.v[0], &x, &g.v[1], &tail) != 3 || x != 'x' || g.v[0] < 1 ||
          g.v[1] < 1 || g.v[0] > 65535 || g.v[1] > 65535)
        fail("bad size", argv[a]);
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
      c.filters.push_back({code, p});
    } else if ((!std::strcmp(arg, "--quality") || !std::strcmp(arg, "--smoothing")) && hasValue) {
      // JPEG writer settings (as the JPEG dialog's dials set them).
      bool quality = arg[2] == 'q';
      int v;
      if (!readInts(argv[++a], &v, 1) || v < (quality ? 1 : 0) || v > 100)
        fail(quality ? "bad quality (1-100)" : "bad smoothing (0-100)", argv[a]);
      (quality ? jpegQuality : jpegSmoothing) = v;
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

int convert(const Convert &c)
{
  PICDESC pd;
  SetISTR(1, "%s", "");
  if (!LoadAnyFile(c.in, &pd)) {
    printInfoLine();
    return 1;
  }
  printInfoLine();  // a warning
  SetISTR(1, "%s", "");
  if (!applyOps(pd, c.ops)) {
    const char *why = GetISTR(1)[0] ? GetISTR(1) : "out of memory";
    std::fprintf(stderr, "%s: %s\n", cmd, why);
    FreePicDesc(&pd);
    return 1;
  }
  InstallLoadedPic(&pd);
  applyGeometry(c.geometry);
  for (const Convert::Filter &f : c.filters)
    ApplyAlg(f.code, f.param, c.haveRect ? &c.rect : nullptr, c.seed);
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


const char aboutText[] =
    "qz\n\n"
    "An X11 picture viewer and editor: it shows pictures in many formats,\n"
    "crops, rotates, resizes and filters them, and saves them again.\n\n"
    "The control window lists the files named on the command line: Next\n"
    "and Prev step through them, a double click or Return loads an entry.\n"
    "Windows > QZ Keyboard Help lists every key and mouse binding.\n";

// The control window's share of the main loop: Next, Prev, Quit, the list
// (double click, Return, scrolling keys), the Windows menu's text windows.
// True when the event was the control window's.
bool CtrlEvent(XEvent *ev, int cur, const std::function<void(int)> &choose)
{
  Window w = ev->xany.window;
  if (!ctrlW) return false;
  if (w == nList.win || w == nList.scrl.win) {
    if (ev->type == Expose && w == nList.win && ev->xexpose.count == 0) LSRedraw(&nList);
    if (ev->type == Expose && w == nList.scrl.win && ev->xexpose.count == 0) SCRedraw(&nList.scrl);
    if (ev->type == ButtonPress && w == nList.scrl.win) SCTrack(&nList.scrl, ev->xbutton.x, ev->xbutton.y);
    if (ev->type == ButtonPress && w == nList.win) {
      int i = LSClick(&nList, &ev->xbutton);
      if (i >= 0) choose(i);
    }
    return true;
  }
  if (w != ctrlW) return false;
  if (ev->type == Expose && ev->xexpose.count == 0) {
    RedrawCtrl(0, 0, 440, 348);
  } else if (ev->type == KeyPress) {
    KeySym ks = XLookupKeysym(&ev->xkey, 0);
    switch (ks) {
      case XK_Return: case XK_KP_Enter: choose(nList.selected); break;
      case XK_Up: LSKey(&nList, 2); break;
      case XK_Down: LSKey(&nList, 3); break;
      case XK_Prior: LSKey(&nList, 0); break;
      case XK_Next: LSKey(&nList, 1); break;
      case XK_Home: LSKey(&nList, 4); break;
      case XK_End: LSKey(&nList, 5); break;
      case XK_space: choose(cur + 1 < numnames ? cur + 1 : 0); break;
      case XK_BackSpace: choose(cur > 0 ? cur - 1 : numnames - 1); break;
      case XK_q: Quit(0);
      default: break;
    }
  } else if (ev->type == ButtonPress && ev->xbutton.button == Button1) {
    int x = ev->xbutton.x, y = ev->xbutton.y;
    if (MBClick(&windowMB, x, y)) {
      int item = MBTrack(&windowMB);
      if (item == 3) OpenCommentText();
      else if (item == 4 && cur >= 0) {
        std::string path = namelist[cur];
        if (path[0] != '/') path = std::string(initdir) + "/" + path;
        TextView(path.c_str());
      }
      else if (item == 6) OpenTextView(aboutText, std::strlen(aboutText), "About QZ", 0);
      else if (item == 7) ShowKeyHelp();
      return true;
    }
    for (MBUTT *mb : {&dispMB, &conv24MB, &rootMB, &sizeMB, &algMB})
      if (MBClick(mb, x, y)) {
        MBTrack(mb);  // their actions come with the dispatcher
        return true;
      }
    int b = ClickCtrl(x, y);
    if (b == BNEXT) choose(cur + 1 < numnames ? cur + 1 : 0);
    else if (b == BPREV) choose(cur > 0 ? cur - 1 : numnames - 1);
    else if (b == BQUIT) Quit(0);
    else if (b == BABOUT) OpenTextView(aboutText, std::strlen(aboutText), "About QZ", 0);
  } else if (ev->type == ClientMessage) {
    CtrlBox(0);
  }
  return true;
}
}  // namespace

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
static void pickDisplaySize(int w, int h, int pct)
{
  if (pct) {
    w = (int)std::max(1LL, (long long)pWIDE * pct / 100);
    h = (int)std::max(1LL, (long long)pHIGH * pct / 100);
  } else if (!w) {
    w = pWIDE, h = pHIGH;
  }
  FitDisplaySize(w, h, &eWIDE, &eHIGH);
  // Integer root modes: a size that divides the screen.
  if (useroot && (rootMode == RM_INTEGER || rootMode == RM_IMIRROR)) {
    int nx = std::max(1, (int)((double)dispWIDE / eWIDE + 0.5)), ny = std::max(1, (int)((double)dispHIGH / eHIGH + 0.5));
    eWIDE = std::max(1, dispWIDE / nx), eHIGH = std::max(1, dispHIGH / ny);
  }
}

int main(int argc, char **argv)
{
  cmd = BaseName(argv[0]);
  if (const char *t = std::getenv("TMPDIR")) tmpdir = t;
  if (argc >= 2 && std::strcmp(argv[1], "--convert") == 0) {
    return convert(parseConvert(argc, argv));
  }

  const char *dispname = nullptr, *geom = nullptr;
  bool quitAfter = false, reportDrawn = false;
  int wantType = -1, sizeW = 0, sizeH = 0, sizePct = 0;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; first++) {
    const char *a = argv[first];
    if (!std::strcmp(a, "-display") && first + 1 < argc) dispname = argv[++first];
    else if (!std::strcmp(a, "-geometry") && first + 1 < argc) geom = argv[++first];
    else if (!std::strcmp(a, "-quit")) quitAfter = true;
    else if (!std::strcmp(a, "-debug")) DEBUG++;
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
    else if (!std::strcmp(a, "-nolimits")) nolimits = 1;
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
    std::fprintf(stderr, "%s: can't open display %s\n", cmd, XDisplayName(dispname));
    return 1;
  }
  XSetErrorHandler(qzErrorHandler);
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

  int loaded = 0;
  auto load = [&](int i) {
    PICDESC pd;
    SetISTR(1, "%s", "");
    SetISTR(0, "Loading '%s'...", BaseName(namelist[i]));
    WaitCursor();
    if (!LoadAnyFile(namelist[i], &pd)) {
      std::printf("%s: %s\n", namelist[i], GetISTR(1));
      std::fflush(stdout);
      return false;
    }
    std::printf("%s: %s  %s\n", namelist[i], pd.shortInfo, pd.fullInfo);
    if (GetISTR(1)[0]) std::printf("%s: %s\n", namelist[i], GetISTR(1));
    SetISTR(0, "%s", pd.shortInfo);
    SetISTR(2, "%s", pd.fullInfo);
    SetISTR(4, "%d x %d", pd.w, pd.h);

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
    if (quitAfter)
      for (int line : {8, 9})
        if (GetISTR(line)[0]) std::printf("%s: %s\n", namelist[i], GetISTR(line));
    std::fflush(stdout);
    return true;
  };
  for (int i = 0; i < numnames; i++) loaded += load(i);
  SetCursors(-1);
  std::fflush(stdout);

  // The control window lists the files. It is mapped before the picture
  // window, in the bottom right corner, so the picture is never under it.
  if (!quitAfter) {
    CreateCtrl("-0-0");
    CtrlBox(1);
  }

  if (loaded && useroot) {
    // The colours stay with the background after a clean exit.
    if (reportDrawn) std::printf("drawn %dx%d\n", eWIDE, eHIGH), std::fflush(stdout), reportDrawn = false;
    if (quitAfter) {
      SaveRootInfo();
      XSync(theDisp, False);
      Quit(0);
    }
  } else if (loaded) {
    mainW = CreateWindow("qz", "QZ", geom, eWIDE, eHIGH, infofg, infobg, 1);
    if (LocalCmap) XSetWindowColormap(theDisp, mainW, LocalCmap);
    XSelectInput(theDisp, mainW, ExposureMask | KeyPressMask);
    XMapWindow(theDisp, mainW);
  }
  SetCropString();
  SetSelectionString();
  if (quitAfter) Quit(loaded ? 0 : 1);

  Atom wmDelete = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
  // Until the dispatcher lands this loop routes the control and text
  // windows' events itself.
  int cur = numnames - 1;
  auto choose = [&](int i) {
    if (i < 0 || i >= numnames) return;
    cur = i;
    nList.selected = i;
    ScrollToCurrent(&nList);
    LSRedraw(&nList);
    if (load(i)) {
      SetCursors(-1);
      if (mainW) XResizeWindow(theDisp, mainW, (unsigned)std::min(pWIDE, maxWIDE), (unsigned)std::min(pHIGH, maxHIGH));
    }
  };
  for (;;) {
    XEvent ev;
    XNextEvent(theDisp, &ev);
    int retval = 0, done = 0;
    if (TextCheckEvent(&ev, &retval, &done)) continue;
    if (CtrlEvent(&ev, cur, choose)) continue;
    if (ev.type == Expose && ev.xexpose.window == mainW && mainW) {
      DrawWindow(ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height);
      if (reportDrawn && ev.xexpose.count == 0) {
        // The server has the whole picture once a round trip returns.
        XSync(theDisp, False);
        std::printf("drawn %dx%d\n", eWIDE, eHIGH);
        std::fflush(stdout);
        reportDrawn = false;
      }
    } else if (ev.type == Expose && ev.xexpose.window == infoW && ev.xexpose.count == 0) {
      for (int line = 0; line < NISTR; line++) SetISTR(line, "%s", std::string(GetISTR(line)).c_str());
    } else if (ev.type == KeyPress) {
      KeySym ks = XLookupKeysym(&ev.xkey, 0);
      if (ks == XK_q || ks == XK_Escape) {
        if (useroot) SaveRootInfo();
        Quit(0);
      }
    } else if (ev.type == ClientMessage && (Atom)ev.xclient.data.l[0] == wmDelete) {
      Quit(0);
    }
  }
}
