// X11 bitmap reader and writer. The reader takes the two #define lines for
// the size and then every "0x" value in order after the array's opening
// brace: bytes of 8 pixels, or, for X10 bitmaps declared "short", words of
// 16 pixels; lowest bit first, every row starting on a new byte (word), bit
// 1 black. A short file is a warning,
// its missing pixels white.
#include "xbm.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../ui/misc.h"
#include "filebytes.h"
#include "headertext.h"

namespace {

constexpr size_t LINELEN = 256;

// Reads one line of at most LINELEN-1 characters (the rest of a longer line
// is read as the next one, as fgets does). false at the end of the file.
bool readLine(FileBytes &fb, char *buf)
{
  if (fb.atEnd()) return false;
  size_t n = 0;
  while (n < LINELEN - 1) {
    int c = fb.getc();
    if (c == EOF) break;
    buf[n++] = (char)c;
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return true;
}

int hexval(int c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Finds a "#define NAME VALUE" line whose name contains key; the value in *v.
bool findDefine(FileBytes &fb, const char *key, int *v)
{
  char line[LINELEN], name[LINELEN];
  while (readLine(fb, line)) {
    int val;
    if (std::strncmp(line, "#define", 7) == 0 && std::sscanf(line, "#define %255s %d", name, &val) == 2 &&
        std::strstr(name, key)) {
      *v = val;
      return true;
    }
  }
  return false;
}

// Moves past the next "0x"; false at the end of the file.
bool nextHex(FileBytes &fb)
{
  int prev = 0;
  for (;;) {
    int c = fb.getc();
    if (c == EOF) return false;
    if (prev == '0' && (c == 'x' || c == 'X')) return true;
    prev = c;
  }
}

}  // namespace

int LoadXBM(const char *fname, PICDESC *pinfo)
{
  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, {"couldn't open file", "couldn't read file", "couldn't read file"}))
    return LoadFailed(pinfo, fname, why);
  long filesize = (long)fb.size();

  int w = 0, h = 0;
  if (!findDefine(fb, "_width", &w) || !findDefine(fb, "_height", &h))
    return LoadFailed(pinfo, fname, "EOF reached in header info.");

  // The declaration between the header and the data tells X10 words from bytes.
  // The data starts after the array's opening brace, since the array's name
  // may itself hold "0x" (bits40x25_bits); without a brace, at the first "0x".
  size_t declStart = fb.pos;
  const unsigned char *brace =
      static_cast<const unsigned char *>(std::memchr(fb.here(), '{', fb.left()));
  if (brace) fb.seek((size_t)(brace - fb.data.data()) + 1);
  if (!nextHex(fb)) return LoadFailed(pinfo, fname, "No bitmap data found");
  std::string decl(reinterpret_cast<const char *>(fb.data.data()) + declStart, fb.pos - declStart);
  bool x10 = decl.find("short") != std::string::npos;

  if (w < 1 || w > 10000 || h < 1 || h > 10000) return LoadFailed(pinfo, fname, "not an XBM file");
  if (const char *why = CheckPicSize(w, h, 1)) return LoadFailed(pinfo, fname, why);
  auto *pix = static_cast<unsigned char *>(std::calloc((size_t)w * (size_t)h, 1));
  if (!pix) return LoadFailed(pinfo, fname, "couldn't malloc 'pic8'");

  const int digits = x10 ? 4 : 2, bitsPer = x10 ? 16 : 8;
  bool trunc = false, first = true;
  for (int y = 0; y < h && !trunc; y++) {
    if ((y & 63) == 0) WaitCursor();
    unsigned char *row = pix + (size_t)y * (size_t)w;
    for (int x = 0; x < w && !trunc; x += bitsPer) {
      if (!first && !nextHex(fb)) {
        trunc = true;
        break;
      }
      first = false;
      unsigned v = 0;
      for (int d = 0; d < digits; d++) {
        int c = fb.getc();
        int hv = hexval(c);
        if (hv < 0) {
          fb.ungetc(c);
          break;
        }
        v = v << 4 | (unsigned)hv;
      }
      for (int k = 0; k < bitsPer && x + k < w; k++) row[x + k] = (v >> k) & 1;
    }
  }
  if (trunc) SetISTR(1, "%s:  %s", BaseName(fname), "The file would appear to be truncated.");

  pinfo->pic = pix;
  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->type = PIC8;
  pinfo->r[0] = pinfo->g[0] = pinfo->b[0] = 255;
  pinfo->r[1] = pinfo->g[1] = pinfo->b[1] = 0;
  pinfo->saveFormat = F_XBM;
  pinfo->colType = F_BWDITHER;
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "X11 Bitmap  (%ld bytes)", filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d X11 Bitmap.", w, h);
  return 1;
}

void XBMArrayName(const char *fname, char *out, size_t outlen)
{
  if (!outlen) return;
  const char *base = BaseName(fname);
  std::string id = CIdentifier(std::string(base, std::strcspn(base, ".")));
  std::snprintf(out, outlen, "%s", id.c_str());
}

int WriteXBM(FILE *fp, const unsigned char *pixels, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, const char *name)
{
  char aname[256];
  XBMArrayName(name, aname, sizeof aname);
  std::fprintf(fp, "#define %s_width %d\n", aname, w);
  std::fprintf(fp, "#define %s_height %d\n", aname, h);
  std::fprintf(fp, "static char %s_bits[] = {\n", aname);
  std::fputc(' ', fp);

  // The darker colour is written as 1.
  bool invert = MONO(rmap[0], gmap[0], bmap[0]) < MONO(rmap[1], gmap[1], bmap[1]);
  long bytesLeft = (long)((w + 7) / 8) * h;
  int col = 1;
  for (int y = 0; y < h; y++) {
    if ((y & 15) == 0) WaitCursor();
    const unsigned char *row = pixels + (size_t)y * (size_t)w;
    for (int x = 0; x < w; x += 8) {
      unsigned v = 0;
      for (int k = 0; k < 8 && x + k < w; k++)
        if (row[x + k]) v |= 1u << k;
      if (invert) v = ~v & 0xff;
      if (x + 8 > w) v &= (1u << (w - x)) - 1;  // only the row's own bits
      bytesLeft--;
      std::fprintf(fp, bytesLeft ? "0x%02x," : "0x%02x", v);
      col += bytesLeft ? 5 : 4;
      if (col >= 73 && bytesLeft) {
        std::fputs("\n ", fp);
        col = 1;
      }
    }
  }
  std::fputs("};\n", fp);
  return std::ferror(fp) ? -1 : 0;
}

// A C "#define" line.
bool ProbeXBM(const unsigned char *m, size_t n, const char *)
{
  return StartsWith(m, n, "#define");
}
