// Reading a file for internal use (ReadImageFile1) and padding the current
// picture onto a background (DoPad); the result waits here until the main
// unit takes it as a loaded file (LoadPad).
#include "pad.h"
#include "image.h"
#include "host.h"
#include "conv824.h"
#include "picbuf.h"
#include "../formats/expand.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "hsv.h"
#include "../formats/pages.h"
#include "../ui/misc.h"

using namespace picbuf;

namespace {

// Pad state: the result and what the main unit gets with it.
unsigned char *padPic = nullptr;
// Kind (PIC8 or PIC24) and size of padPic, set only when DoPad succeeds and read by LoadPad.
int padType, padWide, padHigh;
// Colour map of an 8-bit result, filled by Conv24to8; for a 24-bit result LoadPad still copies
// them, holding whatever an earlier pad left.
unsigned char padmapR[256], padmapG[256], padmapB[256];
// Copies of picComments and fullfname taken when padding succeeds; LoadPad passes holdcomment to
// the picture and frees holdfname.
char *holdcomment = nullptr, *holdfname = nullptr;

// Formats one string into a 600-byte buffer, so a very long name is cut short, then shows it with
// the given button label.
void popf(const char *button, const char *fmt, const char *a)
{
  char buf[600];
  std::snprintf(buf, sizeof buf, fmt, a);
  Notice(buf, button);
}

// Frees a result LoadPad never took; resetting each pointer to null lets it run again with no
// double free.
void dropPad()
{
  std::free(padPic), padPic = nullptr;
  std::free(holdcomment), holdcomment = nullptr;
  std::free(holdfname), holdfname = nullptr;
}

// The three numbers of "r,g,b" or "r g b", each 0..255.
bool threeNumbers(const char *t, int *rgb)
{
  // A comma anywhere selects comma mode: "10, 20,30" passes because strtol skips the blanks after
  // a comma, but "10 ,20,30" fails at the blank before the comma; in blank mode runs of blanks
  // separate the numbers.
  char sep = std::strchr(t, ',') ? ',' : ' ';
  const char *s = t;
  for (int i = 0; i < 3; i++) {
    while (sep == ' ' && *s == ' ') s++;
    char *end;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // Fails on no digits, a range error or a value outside 0..255.
    if (end == s || errno || v < 0 || v > 255) return false;
    rgb[i] = (int)v;
    s = end;
    if (i < 2) {
      if (*s != sep) return false;
      s++;
    }
  }
  while (*s == ' ') s++;
  // Only trailing blanks may follow the third number, so "1,2,3x" is rejected.
  return *s == '\0';
}

// Tries a decimal triple, then hex, then a colour name looked up by the X server, stopping at the
// first that parses.
bool solidColour(const char *t, int *rgb)
{
  if (threeNumbers(t, rgb)) return true;
  unsigned v;
  char tail;
  // Exactly one conversion means nothing follows the hex digits: "0xff8000" gives 255,128,0, and
  // "0xff8000z" fills tail and fails.
  if (std::sscanf(t, "0x%x%c", &v, &tail) == 1 && v <= 0xffffff) {
    rgb[0] = (int)(v >> 16), rgb[1] = (int)((v >> 8) & 0xff), rgb[2] = (int)(v & 0xff);
    return true;
  }
  XColor exact, screen;
  // Needs a display, so names fail without one; the 16-bit components are cut to 8 bits, 0xffff
  // becoming 255.
  if (theDisp && XLookupColor(theDisp, theCmap, t, &exact, &screen)) {
    rgb[0] = exact.red >> 8, rgb[1] = exact.green >> 8, rgb[2] = exact.blue >> 8;
    return true;
  }
  return false;
}

// Writes the picture colour pc over background pixel bg in place, with o as the picture's percent
// weight.
void blendPixel(const unsigned char *pc, unsigned char *bg, int o, int blend)
{
  int q = 100 - o;
  int out[3];
  if (blend == 0) {
    // Each term is divided separately: o=50, pc=255, bg=0 gives 0 + 127 = 127.
    for (int k = 0; k < 3; k++) out[k] = q * bg[k] / 100 + o * pc[k] / 100;
  } else {
    double hp, sp, vp, hb, sb, vb, h = 0, s = 0;
    rgb2hsv(pc[0], pc[1], pc[2], &hp, &sp, &vp);
    rgb2hsv(bg[0], bg[1], bg[2], &hb, &sb, &vb);
    double p = o / 100.0, r = q / 100.0;
    // At o=100 v is the picture's value; at o=0 it is the product of both values, so the
    // background darkens the result.
    double v = vp * vb * r + vp * p;
    if (blend == 1) {
      // Blend 1 keeps the picture's hue and saturation and mixes only the value.
      h = hp, s = sp;
    } else if (blend == 3) {
      // A negative hue is treated as grey, whose saturation then counts as 0.
      if (hp < 0) sp = 0;
      if (hb < 0) sb = 0;
      h = hp, s = sp * sb * r + sp * p;
    } else if (blend == 2) {
      // Blend 2 adds hues as vectors of length saturation; when only one side has a hue, that hue
      // is kept with its saturation scaled by its own weight.
      if (hp < 0 && hb < 0) h = -1, s = sp;
      else if (hp < 0) h = hb, s = sb * r;
      else if (hb < 0) h = hp, s = sp * p;
      else if (o == 100) h = hp, s = sp;
      else if (q == 100) h = hb, s = sp;
      else {
        // Example: hp=0, sp=1, hb=90, sb=1 and p=r=0.5 give x=y=0.5, so s is about 0.707 and h is
        // 45.
        double rad = M_PI / 180.0;
        double x = p * sp * std::cos(hp * rad) + r * sb * std::cos(hb * rad);
        double y = p * sp * std::sin(hp * rad) + r * sb * std::sin(hb * rad);
        s = std::sqrt(x * x + y * y);
        // fmod with +360 moves atan2's -180..180 degrees into 0..360.
        if (x == 0) h = y >= 0 ? 90 : 270;
        else h = std::fmod(std::atan2(y, x) / rad + 360.0, 360.0);
      }
    }
    // Saturation and value are capped at 1 before conversion back to RGB.
    hsv2rgb(h, std::min(s, 1.0), std::min(v, 1.0), &out[0], &out[1], &out[2]);
  }
  for (int k = 0; k < 3; k++) bg[k] = (unsigned char)std::clamp(out[k], 0, 255);
}

// Centres the current picture on the W x H 24-bit background.
void doPadPaste(unsigned char *bg, int W, int H, int opacity, int blend)
{
  // Negative offsets crop a larger picture evenly: W=100 and pWIDE=120 give ox=-10, so picture
  // columns 10..109 land.
  long long ox = ((long long)W - pWIDE) / 2, oy = ((long long)H - pHIGH) / 2;
  for (int y = 0; y < pHIGH; y++) {
    // The busy cursor is refreshed every 32 rows; the meter moves on every row.
    if ((y & 31) == 0) WaitCursor();
    ProgressMeter(0, pHIGH - 1, y, "Pad");
    long long by = oy + y;
    if (by < 0 || by >= H) continue;
    for (int x = 0; x < pWIDE; x++) {
      long long bx = ox + x;
      if (bx < 0 || bx >= W) continue;
      unsigned char pc[3];
      // 8-bit pixels go through rMap, gMap and bMap; 24-bit ones are copied.
      size_t i = (size_t)y * (size_t)pWIDE + (size_t)x;
      if (picType == PIC24) std::memcpy(pc, pic + 3 * i, 3);
      else pc[0] = rMap[pic[i]], pc[1] = gMap[pic[i]], pc[2] = bMap[pic[i]];
      blendPixel(pc, bg + ((size_t)by * (size_t)W + (size_t)bx) * 3, opacity, blend);
    }
  }
  // Rows that fall wholly outside the background skip their meter call, so this call marks the
  // end.
  ProgressMeter(0, pHIGH - 1, pHIGH - 1, "Pad");
}

}  // namespace

// Loads a file without displaying it: find the type, expand it if compressed, read it, drop the
// files of extra pages and reject an empty size.
int ReadImageFile1(const char *name, PICDESC *pinfo)
{
  InitPicDesc(pinfo);
  int ftype = ReadFileType(name);
  Expanded ex;
  bool expanded = false;
  if (ftype == RFT_COMPRESS) {
    int rv = ex.open(name, name);
    // An unrecognised compression falls through as an unknown format; any other expansion failure
    // shows its own notice and stops here.
    if (rv == Expanded::UNKNOWN) {
      ftype = RFT_UNKNOWN;
    } else if (rv != Expanded::OK) {
      popf("\nOk", "Error:  Couldn't uncompress file '%s'", name);
      return 0;
    } else {
      expanded = true;
      ftype = ex.ftype;
    }
  }
  int ok = 0;
  if (ftype == RFT_ERROR) {
    char buf[600];
    // strerror(errno) reports the error left by the failed type check.
    std::snprintf(buf, sizeof buf, "Couldn't open file '%s'\n\n  %s.", name, std::strerror(errno));
    Notice(buf, "\nOk");
  } else if (ftype == RFT_UNKNOWN) {
    popf("\nOk", "Error:  File '%s' not in a recognized format.", name);
  } else {
    ok = expanded ? ex.read(ReadPicFile, pinfo, 1) : ReadPicFile(name, ftype, pinfo, 1);
    KillPageFiles(pinfo->pageBase, pinfo->pageCount);
    // A reader that reports success but yields a zero or negative size counts as a failure, and
    // its data is freed.
    if (ok && (pinfo->w <= 0 || pinfo->h <= 0)) {
      FreePicDesc(pinfo);
      ok = 0;
    }
    if (!ok) popf("\nOk", "Couldn't load file '%s'.", name);
  }
  return ok;
}

int DoPad(int mode, const char *text, int w, int h, int opacity, int blend)
{
  // Any earlier unclaimed result goes first, so after a failure LoadPad finds nothing pending;
  // every failure also restores the cursor with SetCursors(-1).
  dropPad();
  if (!pic) return 0;
  // Modes 0 and 1 build a w x h background, which a same-size fully opaque picture would cover
  // completely; mode 2 takes its size from the file, so the check is skipped.
  if (mode != 2 && w == pWIDE && h == pHIGH && opacity == 100) {
    Notice("Padding to same size as pic while fully opaque has no effect.", "\nI see");
    return 0;
  }
  unsigned char *bg = nullptr;
  int W = w, H = h;
  WaitCursor();
  if (mode == 0) {
    int rgb[3];
    if (!solidColour(text, rgb)) {
      popf("\nOk", "Error:  Color specification '%s' not recognized.", text);
      SetCursors(-1);
      return 0;
    }
    // A width or height below 1 is reported as a failed allocation.
    if (w < 1 || h < 1 || !(bg = static_cast<unsigned char *>(std::malloc(area(w, h) * 3)))) {
      char buf[100];
      std::snprintf(buf, sizeof buf, "Error:  Can't alloc memory for %d x %d image.", w, h);
      Notice(buf, "\n:-(");
      SetCursors(-1);
      return 0;
    }
    for (size_t i = 0; i < area(w, h); i++) bg[3 * i] = (unsigned char)rgb[0], bg[3 * i + 1] = (unsigned char)rgb[1],
                                             bg[3 * i + 2] = (unsigned char)rgb[2];
  } else {
    PICDESC pd;
    std::string file;
    if (mode == 1) {
      // Any occurrence is refused, even inside a longer word such as "-hue", so the user cannot
      // override the size or redirect the output.
      if (std::strstr(text, "-h") || std::strstr(text, "-w") || std::strstr(text, "-g") || std::strchr(text, '>')) {
        Notice("Error:  No redirection or '-h', '-w' or '-g' options are allowed.", "\nOk");
        SetCursors(-1);
        return 0;
      }
      // mkstemp creates the file, reserving the name; it is closed right away and the shell
      // redirection then refills it.
      std::string tmpl = std::string(tmpdir ? tmpdir : "/tmp") + "/qzXXXXXX";
      int fd = mkstemp(tmpl.data());
      if (fd < 0) {
        popf("\nDoh!", "Error:  Running '%s' failed, for some reason.", text);
        SetCursors(-1);
        return 0;
      }
      close(fd);
      // The user's options go to the shell as typed; the file name quoted,
      // whatever the temporary directory holds.
      std::string cmdline = "fondo -g " + std::to_string(w) + "x" + std::to_string(h) + " " + text + " > " +
                            qz_shellquote(tmpl);
      SetISTR(0, "Running 'fondo %s'...", text);
      // Any nonzero status, including a shell that failed to start, counts as failure, and the
      // temporary file is removed.
      int st = std::system(cmdline.c_str());
      if (st != 0) {
        unlink(tmpl.c_str());
        popf("\nDoh!", "Error:  Running '%s' failed, for some reason.", cmdline.c_str());
        SetCursors(-1);
        return 0;
      }
      int ok = ReadImageFile1(tmpl.c_str(), &pd);
      // The temporary file is removed whether or not the read succeeded.
      unlink(tmpl.c_str());
      if (!ok) {
        SetCursors(-1);
        return 0;
      }
    } else {
      char word[512];
      // Only the first blank-delimited word, up to 511 characters, is used as the file name.
      if (std::sscanf(text, "%511s", word) != 1) {
        Notice("Error:  The entered string is not valid.", "\nOk");
        SetCursors(-1);
        return 0;
      }
      if (!ReadImageFile1(word, &pd)) {
        SetCursors(-1);
        return 0;
      }
    }
    // The background's comment is dropped; the result carries the current picture's comment
    // instead.
    std::free(pd.comment), pd.comment = nullptr;
    // An 8-bit background is expanded to 24 bits with its own map, and pd.pic is freed either way;
    // a 24-bit one is used directly as bg.
    if (pd.type == PIC8) {
      bg = Conv8to24(pd.pic, pd.w, pd.h, pd.r, pd.g, pd.b);
      std::free(pd.pic);
      if (!bg) {
        Notice("Couldn't generate background image.  malloc() failure?", "\nOk");
        SetCursors(-1);
        return 0;
      }
    } else {
      bg = pd.pic;
    }
    // For modes 1 and 2 the background's own size replaces w and h.
    W = pd.w, H = pd.h;
  }
  doPadPaste(bg, W, H, opacity, blend);
  // The result takes the current picture's depth: 24-bit keeps bg, while 8-bit reduces it to ncols
  // colours in padmap and frees bg.
  if (picType == PIC24) {
    padPic = bg, padType = PIC24;
  } else {
    padPic = Conv24to8(bg, W, H, ncols, padmapR, padmapG, padmapB);
    std::free(bg);
    if (!padPic) {
      Notice("Failure occured in 24to8 conversion\n", "\nDamn!");
      SetCursors(-1);
      return 0;
    }
    padType = PIC8;
  }
  padWide = W, padHigh = H;
  // strdup copies, so later changes to picComments or fullfname do not alter what LoadPad hands
  // over.
  if (picComments) holdcomment = strdup(picComments);
  if (fullfname[0]) holdfname = strdup(fullfname);
  SetCursors(-1);
  return 1;
}

// Passes ownership of the pixels and comment to pinfo; the pointers are reset to null so a later
// dropPad cannot free what pinfo now owns.
void LoadPad(PICDESC *pinfo, char *fname, size_t len)
{
  InitPicDesc(pinfo);
  pinfo->pic = padPic;
  pinfo->w = pinfo->normW = padWide;
  pinfo->h = pinfo->normH = padHigh;
  pinfo->type = padType;
  std::memcpy(pinfo->r, padmapR, 256), std::memcpy(pinfo->g, padmapG, 256), std::memcpy(pinfo->b, padmapB, 256);
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "<%s internal>", padType == PIC8 ? "8-bit" : "24-bit");
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d image", padWide, padHigh);
  pinfo->comment = holdcomment;
  // A len of 0 leaves fname untouched; otherwise the name is cut to len-1 characters.
  if (len) std::snprintf(fname, len, "%s", holdfname ? holdfname : "");
  std::free(holdfname);
  padPic = nullptr, holdcomment = nullptr, holdfname = nullptr;
}
