// PostScript output. The page state lives here so the dialog only sets it;
// the writer turns it into an EPS file: header and bounding box, an
// optional 1-bit preview, the picture as black-and-white, grey or RGB
// samples (run-length encoded through the colour map for 8-bit pictures
// when asked), with a colorimage fallback for printers without it.
#include "ps.h"

#include "filebytes.h"
#include "headertext.h"

#include <algorithm>
#include <new>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "../core/host.h"
#include "../ui/misc.h"

// Each entry gives the dialog label, the resource name that PSFindPaper matches, then width,
// height and margin in inches. PSMax reads the margin. writePS paints entries 6 and 7 black before
// drawing the picture.
const PSPaper psPapers[PSNPAPERS] = {
    {"8.5\"x11\"", "8.5x11", 8.5, 11.0, 1.0},    {"A4", "a4", 8.268, 11.693, 1.0},
    {"B5", "b5", 7.205, 10.118, 1.0},            {"A3", "a3", 11.693, 16.535, 1.0},
    {"8.5\"x14\"", "8.5x14", 8.5, 14.0, 1.0},    {"11\"x17\"", "11x17", 11.0, 17.0, 1.0},
    {"4\"x5\"", "4x5", 3.875, 4.875, 0.275},      {"35mm slide", "35mm", 0.945, 1.417, 0.078},
};

// The defaults are the first paper in portrait, with the picture 1 inch from the left and top
// edges. sz_inx and sz_iny stay 0 until PSResize runs.
int psPaper = 0, psLandscape = 0, psPreview = 0, psCompress = 0;
double psizex = 8.5, psizey = 11.0, pos_inx = 1.0, pos_iny = 1.0, sz_inx = 0, sz_iny = 0;
int dpix = 72, dpiy = 72;
double psScaleX = 100, psScaleY = 100;
// Both start at 1, so PSMax and PSResize never divide by zero before the picture size is set.
int psPicW = 1, psPicH = 1;

namespace {
// Rounds to the nearest 1/1000, for example 1.23456 becomes 1.235.
double thousandth(double v) { return std::round(v * 1000.0) / 1000.0; }

// Takes the paper's size as it lies on the page, swapping width and height in landscape. A4 in
// landscape gives psizex 11.693 and psizey 8.268.
void paperSize()
{
  const PSPaper &p = psPapers[psPaper];
  psizex = psLandscape ? p.h : p.w;
  psizey = psLandscape ? p.w : p.h;
}
}  // namespace

// A linear, case-insensitive search, so "A4" and "a4" both return 1.
int PSFindPaper(const char *name)
{
  for (int i = 0; i < PSNPAPERS; i++)
    if (strcasecmp(psPapers[i].resource, name) == 0) return i;
  return -1;
}

// index must be 0 to PSNPAPERS - 1, because it is used unchecked. The position is clamped again
// since the paper's size may have changed.
void PSSetPaper(int index)
{
  psPaper = index;
  paperSize();
  PSSetPos(pos_inx, pos_iny);
}

void PSSetOrient(int landscape)
{
  psLandscape = landscape;
  paperSize();
  PSSetPos(pos_inx, pos_iny);
}

void PSSetPos(double x, double y)
{
  // Keeps the picture's centre on the paper. For an 8.5-inch paper and a 2-inch picture, x is held
  // between -1 and 7.5.
  x = std::clamp(x, -sz_inx / 2, psizex - sz_inx / 2);
  y = std::clamp(y, -sz_iny / 2, psizey - sz_iny / 2);
  pos_inx = thousandth(x);
  pos_iny = thousandth(y);
}

void PSResize()
{
  // Converts the size from pixels to inches at 72 pixels per inch, then applies the dial. A
  // 720-pixel width at 50% gives 5 inches, and dpix becomes 144.
  sz_inx = thousandth(psPicW / 72.0 * psScaleX / 100.0);
  sz_iny = thousandth(psPicH / 72.0 * psScaleY / 100.0);
  dpix = (int)(72.0 / (psScaleX / 100.0));
  dpiy = (int)(72.0 / (psScaleY / 100.0));
  // Clamps again, because a larger picture narrows the allowed range of positions.
  PSSetPos(pos_inx, pos_iny);
}

void PSSetScale(double sx, double sy)
{
  psScaleX = sx;
  psScaleY = sy;
  PSResize();
}

void PSCenter() { PSSetPos((psizex - sz_inx) / 2, (psizey - sz_iny) / 2); }

// Puts the picture's lower edge on the paper's lower edge at x 0. This is PostScript's origin, so
// writePS's y0 becomes 0.
void PSOrigin() { PSSetPos(0, psizey - sz_iny); }

// Fits the picture in the paper minus one margin, keeping its aspect ratio, then centres it. For
// letter portrait (margin 1) and a 640 x 480 picture: aw is 7.5 and ah is 10, h is 5.625, so w
// stays 7.5. The scale is round(72 * 7.5 * 100 / 640) = 84.
void PSMax()
{
  double m = psPapers[psPaper].margin;
  double aw = psizex - m, ah = psizey - m;
  double aspect = (double)psPicW / psPicH;
  double w = aw, h = aw / aspect;
  if (h > ah) h = ah, w = ah * aspect;
  double s = std::round(72.0 * thousandth(w) * 100.0 / psPicW);
  PSSetScale(s, s);
  PSCenter();
}

namespace {

// Formatted output that remembers the first failure.
struct Out {
  FILE *fp;
  bool failed = false;
  void operator()(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
  {
    // After the first failure nothing more is written. writePS checks failed to return -1 and to
    // leave its row loop early.
    if (failed) return;
    va_list ap;
    va_start(ap, fmt);
    if (std::vfprintf(fp, fmt, ap) < 0) failed = true;
    va_end(ap);
  }
};

// Hex lines of 36 bytes; nl() ends a row.
struct HexLines {
  Out &out;
  const char *prefix;
  // Bytes on the current line. 36 bytes make 72 hex characters.
  int n = 0;
  void byte(int b)
  {
    // The preview passes "% " here, so each of its data lines is a PostScript comment.
    if (n == 0) out("%s", prefix);
    out("%02x", b & 0xff);
    if (++n == 36) out("\n"), n = 0;
  }
  void nl()
  {
    // Ends only a partly filled line. A row that filled its last line exactly leaves no blank
    // line.
    if (n) out("\n");
    n = 0;
  }
};

// Rows of 0/1 pixels, eight to a byte, first pixel in the high bit.
void writeBits(HexLines &hx, const unsigned char *p, int w, int h, bool invert)
{
  // Each row is padded to a whole byte. The padding bit is chosen so that it is written as 0
  // whether or not the byte is inverted.
  for (int y = 0; y < h; y++) {
    const unsigned char *row = p + (size_t)y * w;
    for (int x = 0; x < w; x += 8) {
      int b = 0;
      for (int k = 0; k < 8; k++) {
        int bit = x + k < w ? (row[x + k] & 1) : (invert ? 1 : 0);
        b = b << 1 | bit;
      }
      // ~b also sets bits above the low eight, but byte() masks them off.
      hx.byte(invert ? ~b : b);
    }
    hx.nl();
  }
}

int grey(const unsigned char *r, const unsigned char *g, const unsigned char *b, int i) { return MONO(r[i], g[i], b[i]); }

void preview(Out &out, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *r,
             const unsigned char *g, const unsigned char *b, int colType)
{
  const unsigned char *src = pixels;
  unsigned char *rotated = nullptr;
  // Works on a rotated copy. RotatePic updates w and h, and the caller's pixels stay unchanged.
  if (psLandscape) {
    size_t n = (size_t)w * h * (ptype == PIC24 ? 3 : 1);
    rotated = static_cast<unsigned char *>(std::malloc(n ? n : 1));
    if (!rotated) FatalError("can't alloc mem to rotate image in epsPreview");
    std::memcpy(rotated, pixels, n);
    RotatePic(rotated, ptype, &w, &h, 0);
    src = rotated;
  }
  bool bw = colType == F_BWDITHER;
  // A black-and-white picture already holds 0/1 pixels and is used as it is. Any other picture is
  // dithered to 0/1 by FSDither.
  unsigned char *bits = bw ? nullptr : FSDither(src, ptype, w, h, r, g, b, 0, 1);
  if (!bw && !bits) {
    std::fprintf(stderr, "Unable to malloc in epsPreview\n");
    std::free(rotated);
    return;
  }
  // The last number is h * (w / 288 + 1), 288 being the pixels in one 36-byte hex line.
  out("%%%%BeginPreview: %d %d %d %d\n", w, h, 1, h * (w / 288 + 1));
  HexLines hx{out, "% "};
  // 1 is black in the preview.
  bool invert = bw ? grey(r, g, b, 1) >= grey(r, g, b, 0) : true;
  // Dithered bits are always inverted. A 0/1 picture is inverted only when its map entry 1 is the
  // lighter colour.
  writeBits(hx, bw ? src : bits, w, h, invert);
  out("%%%%EndPreview\n");
  std::free(bits);
  std::free(rotated);
}

// Uses /grays, /npixls and /rgbindx, which writePS defines in its temporary dictionary before
// emitting these lines. /grays holds one scanline of w bytes.
const char *const colorimageFallback[] = {
    "% define 'colorimage' if it isn't defined\n",
    "/colorimage where\n",
    "  { pop }           % the interpreter has it\n",
    "  {\n",
    "    % colortogray: RGB string -> grey string, (20r + 32g + 12b) idiv 64\n",
    "    /colortogray {\n",
    "      /rgbdata exch def\n",
    "      /npixls rgbdata length 3 idiv def\n",
    "      0 1 npixls 1 sub {\n",
    "        /rgbindx exch def\n",
    "        grays rgbindx\n",
    "          rgbdata rgbindx 3 mul get 20 mul\n",
    "          rgbdata rgbindx 3 mul 1 add get 32 mul add\n",
    "          rgbdata rgbindx 3 mul 2 add get 12 mul add\n",
    "          64 idiv\n",
    "        put\n",
    "      } for\n",
    "      grays 0 npixls getinterval\n",
    "    } bind def\n",
    "    % mergeprocs: proc1 proc2 -> one procedure running both in turn\n",
    "    /mergeprocs {\n",
    "      /proc2 exch def /proc1 exch def\n",
    "      [ /proc1 load /exec cvx /proc2 load /exec cvx ] cvx\n",
    "    } bind def\n",
    "    % w h bits matrix proc false 3 colorimage: grey through image\n",
    "    /colorimage {\n",
    "      pop pop\n",
    "      {colortogray} mergeprocs\n",
    "      image\n",
    "    } bind def\n",
    "  } ifelse          % end of 'false' case\n",
};

// rlecmapimage: count byte c >= 128 then c - 127 literal indexes, or
// c < 128 then one index repeated c + 1 times; indexes go through cmap.
void rlecmapimage(Out &out, bool colour)
{
  // k is the number of bytes per cmap entry: 3 for RGB, 1 for grey.
  int k = colour ? 3 : 1;
  out("%% rlecmapimage expects to have 'w h bits matrix' on stack\n");
  out("/rlecmapimage {\n");
  out("  /buffer 1 string def\n");
  out("  /rgbval %d string def\n", k);
  // 384 bytes hold 128 pixels of 3 bytes, the longest block encodeRow emits.
  out("  /block  384 string def\n");
  out("  {\n");
  out("    currentfile buffer readhexstring pop\n");
  out("    /bcount exch 0 get def\n");
  out("    bcount 128 ge\n");
  out("    {  %% literal block of bcount - 127 pixels\n");
  // A loop from 0 to bcount - 128 runs bcount - 127 times, once per literal pixel.
  out("      0 1 bcount 128 sub {\n");
  out("        currentfile buffer readhexstring pop pop\n");
  out("        /rgbval cmap buffer 0 get %d mul %d getinterval def\n", k, k);
  out("        block exch %d mul rgbval putinterval\n", k);
  out("      } for\n");
  out("      block 0 bcount 127 sub %d mul getinterval\n", k);
  out("    }\n");
  out("    {  %% one pixel repeated bcount + 1 times\n");
  out("      currentfile buffer readhexstring pop pop\n");
  out("      /rgbval cmap buffer 0 get %d mul %d getinterval def\n", k, k);
  out("      0 1 bcount { block exch %d mul rgbval putinterval } for\n", k);
  out("      block 0 bcount 1 add %d mul getinterval\n", k);
  out("    } ifelse\n");
  // The procedure is the data source for image or colorimage. The width, height, bits and matrix
  // are already on the stack.
  out("  } %s\n", colour ? "false 3 colorimage" : "image");
  out("} bind def\n\n\n");
}

// Run-length blocks of one row (at most 128 pixels each) into rle; returns
// the number of bytes.
size_t encodeRow(const unsigned char *row, int w, unsigned char *rle)
{
  // Output is at most two bytes per pixel, because a lone literal pixel costs two bytes and so
  // does a run of two. For the row 5 5 5 7 8 the output is 2,5 then 129,7,8.
  size_t n = 0;
  int x = 0;
  while (x < w) {
    int run = 1;
    while (x + run < w && run < 128 && row[x + run] == row[x]) run++;
    if (run >= 2) {
      rle[n++] = (unsigned char)(run - 1);
      rle[n++] = row[x];
      x += run;
      continue;
    }
    // Literal: up to the next run of two or 128 pixels.
    int len = 1;
    while (x + len < w && len < 128 && !(x + len + 1 < w && row[x + len] == row[x + len + 1])) len++;
    rle[n++] = (unsigned char)(128 + len - 1);
    std::memcpy(rle + n, row + x, (size_t)len);
    n += (size_t)len;
    x += len;
  }
  return n;
}

}  // namespace

int writePS(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *r,
            const unsigned char *g, const unsigned char *b, int ncolors, int colType, const char *title)
{
  if (colType != F_FULLCOLOR && colType != F_REDUCED && colType != F_GREYSCALE && colType != F_BWDITHER)
    FatalError("unknown colorType in writePS()");
  Out out{fp};
  bool bw = colType == F_BWDITHER, isGrey = colType == F_GREYSCALE, colour = !bw && !isGrey;
  // Run-length encoding applies only to 8-bit pictures that are not black and white. PIC24 and
  // black-and-white data are always written uncompressed.
  bool compress = psCompress && ptype == PIC8 && !bw;
  double ws = 72 * sz_inx, hs = 72 * sz_iny;
  // y0 converts the top-based position to PostScript's bottom-based one. For letter paper, sz_iny
  // 5 and pos_iny 1, y0 is 72 * (11 - 5 - 1) = 360.
  int x0 = (int)std::lround(72 * pos_inx), y0 = (int)std::lround(72 * (psizey - sz_iny - pos_iny));

  out("%%!PS-Adobe-2.0 EPSF-2.0\n");
  out("%%%%Title: %s\n", DscText(title ? title : "").c_str());
  out("%%%%Creator: QZ %s\n", QZ_VERSION);
  // The picture's size rounded to the nearest point.
  int wsR = (int)std::lround(ws), hsR = (int)std::lround(hs);
  if (!psLandscape) {
    out("%%%%BoundingBox: %d %d %d %d\n", x0, y0, x0 + wsR, y0 + hsR);
  } else {
    // Where the rotation below puts the picture (its translation is a
    // whole number of points).
    int top = -(int)(-72 * psizey) - y0;
    out("%%%%BoundingBox: %d %d %d %d\n", top - hsR, x0, top, x0 + wsR);
  }
  out("%%%%Pages: 1\n");
  out("%%%%DocumentFonts:\n");
  out("%%%%EndComments\n");
  if (psPreview) preview(out, pixels, ptype, w, h, r, g, b, colType);
  out("%%%%EndProlog\n\n");
  out("%%%%Page: 1 1\n\n");
  out("%% remember original state\n");
  out("/origstate save def\n\n");
  out("%% build a temporary dictionary\n");
  out("20 dict begin\n\n");
  if (!compress) {
    out("%% define string to hold a scanline's worth of data\n");
    // pix holds one row: (w + 7) / 8 bytes for bits, 3w for colour, w for grey. The compressed
    // path reads through rlecmapimage's own strings instead.
    out("/pix %d string def\n\n", bw ? (w + 7) / 8 : colour ? 3 * w : w);
  }
  out("%% define space for color conversions\n");
  out("/grays %d string def  %% space for gray scale line\n", w);
  out("/npixls 0 def\n");
  out("/rgbindx 0 def\n\n");
  if (psLandscape) {
    out("%% print in landscape mode\n");
    out("90 rotate 0 %d translate\n\n", (int)(-72 * psizey));
  }
  // Indexes 6 and 7 are the 4x5 and 35mm entries of psPapers.
  if (psPaper == 6 || psPaper == 7) {
    out("%% we're going to a 4x5 or a 35mm film recorder.\n");
    out("%% clear page to black to avoid registration problems\n");
    out("newpath\n");
    out("  0 0 moveto\n");
    out("  0 %d rlineto\n", (int)(72 * psizey));
    out("  %d 0 rlineto\n", (int)(72 * psizex));
    out("  0 %d rlineto\n", (int)(-72 * psizey));
    out("  closepath\n");
    out("  0 setgray\n");
    out("  fill\n\n");
  }
  out("%% lower left corner\n");
  out("%d %d translate\n\n", x0, y0);
  out("%% size of image (on paper, in 1/72inch coords)\n");
  // The scale maps the unit square to the picture's size in points. The matrix [w 0 0 -h 0 h] maps
  // the data into that square with the first row at the top.
  out("%.5f %.5f scale\n\n", ws, hs);

  if (bw) {
    out("%% dimensions of data\n");
    out("%d %d %d\n\n", w, h, 1);
    out("%% mapping matrix\n");
    out("[%d 0 0 %d 0 %d]\n\n", w, -h, h);
    out("{currentfile pix readhexstring pop}\n");
    out("image\n");
    HexLines hx{out, ""};
    // Inverts when entry 1 is the darker colour, so that a written 1 is the lighter one, which the
    // 1-bit image operator draws as white.
    writeBits(hx, pixels, w, h, grey(r, g, b, 1) < grey(r, g, b, 0));
  } else {
    if (colour) {
      for (const char *line : colorimageFallback) out("%s", line);
      out("\n\n\n");
    }
    if (compress) {
      out("%% define the colormap\n");
      // Pixel values must be below ncolors to index this map.
      out("/cmap %d string def\n\n\n", colour ? 3 * ncolors : ncolors);
      out("%% load up the colormap\n");
      out("currentfile cmap readhexstring\n");
      for (int i = 0; i < ncolors; i++) {
        if (colour)
          out("%02x%02x%02x ", r[i], g[i], b[i]);
        else
          out("%02x ", grey(r, g, b, i));
        // Ten map entries per line.
        if (i % 10 == 9) out("\n");
      }
      out("\n");
      out("pop pop   %% lose return values from readhexstring\n\n\n");
      rlecmapimage(out, colour);
    }
    out("%d %d %d\t\t\t%% dimensions of data\n", w, h, 8);
    out("[%d 0 0 %d 0 %d]\t\t%% mapping matrix\n", w, -h, h);
    if (compress) {
      out("rlecmapimage\n");
    } else {
      out("{currentfile pix readhexstring pop}\n");
      out(colour ? "false 3 colorimage\n" : "image\n");
    }
    std::vector<unsigned char> rle;
    if (compress) {
      try {
        // w * 2 bytes covers encodeRow's worst case of two bytes per pixel.
        rle.resize((size_t)w * 2);
      } catch (const std::bad_alloc &) {
        FatalError("unable to malloc rleline in writePS()\n");
      }
    }
    size_t encoded = 0;
    for (int y = 0; y < h && !out.failed; y++) {
      // Calls WaitCursor every 32 rows.
      if ((y & 31) == 0) WaitCursor();
      out("\n");
      if (compress) {
        size_t n = encodeRow(pixels + (size_t)y * w, w, rle.data());
        encoded += n;
        HexLines hx{out, ""};
        for (size_t i = 0; i < n; i++) hx.byte(rle[i]);
        hx.nl();
        continue;
      }
      // step is the number of hex characters per pixel. Lines wrap before 70 characters, and
      // readhexstring skips the newlines.
      int len = 0, step = colour ? 6 : 2;
      for (int x = 0; x < w; x++) {
        if (len + step > 70) out("\n"), len = 0;
        size_t i = (size_t)y * w + x;
        if (ptype == PIC24) {
          if (colour)
            out("%02x%02x%02x", pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]);
          else
            out("%02x", MONO(pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]));
        } else if (colour) {
          out("%02x%02x%02x", r[pixels[i]], g[pixels[i]], b[pixels[i]]);
        } else {
          out("%02x", grey(r, g, b, pixels[i]));
        }
        len += step;
      }
    }
    if (compress) {
      out("\n\n");
      out("%%\n");
      // Compares encoded bytes with the uncompressed samples. For example, a 100 x 100 grey
      // picture encoded in 2500 bytes reports 25.00%.
      double size = (double)w * h * (colour ? 3 : 1);
      out("%% Compression made this file %.2f%% %s\n", 100.0 * (double)encoded / size, "of the uncompressed size.");
      out("%%\n");
    }
  }
  // end and restore undo the dictionary and the save made at the page's start.
  out("\n\nshowpage\n\n");
  out("%% stop using temporary dictionary\n");
  out("end\n\n");
  out("%% restore original state\n");
  out("origstate restore\n\n");
  out("%%%%Trailer\n");
  return out.failed ? -1 : 0;
}

// "%!".
bool ProbePS(const unsigned char *m, size_t n, const char *)
{
  // Only the first two bytes are checked, so the name is ignored.
  return StartsWith(m, n, "%!");
}
