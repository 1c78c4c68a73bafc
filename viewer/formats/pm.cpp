// PM reader and writer. Seven header words in the file's byte order (a
// swapped magic means little-endian), then the planes one after another
// (char form) or one word per pixel (integer form), then the comment. The
// writer stores big-endian char form and ends the comment with its creator
// line and a zero byte, all counted in the comment length.
#include "pm.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {
constexpr uint32_t PM_MAGIC = 0x56494557;  // "VIEW"
constexpr uint32_t PM_C = 0x8001, PM_I = 0x8004;

// Reverses the four bytes of a word, so 0x01020304 becomes 0x04030201; the loader uses it to turn
// a little-endian header into the values it compares.
uint32_t swap32(uint32_t v)
{
  return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}
}  // namespace

int LoadPM(const char *fname, PICDESC *pinfo)
{
  auto fail = [&](const char *msg) { return LoadFailed(pinfo, fname, msg); };

  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, "unable to open file")) return fail(why);
  uint32_t hd[7];
  // The seven words are first read as big-endian; if the magic comes out reversed, swapping every
  // word below gives the little-endian values.
  for (uint32_t &v : hd) v = fb.u32be();
  if (fb.pastEnd) return fail("error reading header");
  bool swapped = false;
  if (hd[0] != PM_MAGIC) {
    if (swap32(hd[0]) != PM_MAGIC) return fail("not a PM file");
    swapped = true;
    for (uint32_t &v : hd) v = swap32(v);
  }
  uint32_t planes = hd[1], rows = hd[2], columns = hd[3], bands = hd[4], form = hd[5], clen = hd[6];
  bool charForm = form == PM_C;
  // Only one band is accepted, and the integer form must have exactly one plane; the char form may
  // have one, three or four planes.
  if (bands != 1 || (form != PM_C && form != PM_I) ||
      (charForm && planes != 1 && planes != 3 && planes != 4) || (!charForm && planes != 1)) {
    std::fprintf(stderr, "PM picture not in a displayable format.\n");
    std::fprintf(stderr, "(ie, 1-plane PM_I, or 1-, 3-, or 4-plane PM_C)\n");
    return fail("PM file in unsupported format");
  }
  // These checks keep the casts to int below from going negative.
  if (rows > 0x7fffffff || columns > 0x7fffffff) return fail("Image is too large to load.");
  int w = (int)columns, h = (int)rows;
  // The integer form always gives 24-bit pixels, whatever its plane count.
  bool pic24 = !charForm || planes >= 3;
  if (const char *bad = CheckPicSize(w, h, pic24 ? 3 : 1)) return fail(bad);

  size_t npix = (size_t)w * (size_t)h;
  // For example, 100x50 in three-plane char form is 15000 bytes, and one-plane integer form is
  // 20000 bytes; a fourth plane is counted here, so the skip below passes it, but it is never
  // copied.
  size_t dataSize = npix * planes * (charForm ? 1 : 4);
  // The whole pixel area must lie inside the file, so none of the loops below can read past its
  // end.
  if (dataSize > fb.left()) return fail("file read error");
  const unsigned char *data = fb.here();

  pinfo->pic = static_cast<unsigned char *>(std::malloc(pic24 ? npix * 3 : npix));
  if (!pinfo->pic) return fail(pic24 ? "unable to malloc 24-bit picture" : "unable to malloc PM picture");
  unsigned char *out = pinfo->pic;
  if (!charForm) {
    // Red, green, blue are the word's first three bytes, or its last three
    // backwards in a byte-swapped file.
    int ri = swapped ? 3 : 0, gi = swapped ? 2 : 1, bi = swapped ? 1 : 2;
    for (size_t i = 0; i < npix; i++, data += 4, out += 3) {
      // The cursor is refreshed every 16384 pixels.
      if ((i & 16383) == 0) WaitCursor();
      out[0] = data[ri];
      out[1] = data[gi];
      out[2] = data[bi];
    }
  } else if (pic24) {
    // In char form the planes follow one another, so green starts npix bytes after red.
    const unsigned char *r = data, *g = data + npix, *b = data + 2 * npix;
    for (size_t i = 0; i < npix; i++, out += 3) {
      if ((i & 16383) == 0) WaitCursor();
      out[0] = r[i];
      out[1] = g[i];
      out[2] = b[i];
    }
  } else {
    // One-plane char data is copied as it stands, as indices into an identity grey map.
    std::memcpy(out, data, npix);
    for (int i = 0; i < 256; i++) pinfo->r[i] = pinfo->g[i] = pinfo->b[i] = (unsigned char)i;
  }
  fb.skip(dataSize);

  // The comment; one the file cannot hold is dropped. Trailing zero bytes
  // (the writer's terminator) are not part of the text.
  if (clen && clen <= fb.left()) {
    size_t n = clen;
    while (n && fb.here()[n - 1] == 0) n--;
    if (n && !AppendComment(pinfo, fb.here(), n, 0)) FatalError("out of memory in LoadPM()");
  }

  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->type = pic24 ? PIC24 : PIC8;
  pinfo->saveFormat = F_PM;
  pinfo->colType = pic24 ? F_FULLCOLOR : F_GREYSCALE;
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "PM, %s.  (%d plane %s)  (%ld bytes)",
                pic24 ? "24-bit color" : "8-bit greyscale", (int)planes, charForm ? "PM_C" : "PM_I",
                (long)(dataSize + clen + 32));
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d PM.", w, h);
  return 1;
}

int WritePM(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
            const unsigned char *gmap, const unsigned char *bmap, int ncolors, int colorstyle,
            const char *comment)
{
  (void)ncolors;
  char creator[64];
  std::snprintf(creator, sizeof creator, "CREATOR: QZ %s\n", QZ_VERSION);
  // The creator's +1 counts the zero byte written at the end, and the comment's +1 counts the
  // newline put after it, so clen matches the bytes that follow the pixels.
  size_t clen = std::strlen(creator) + 1;
  if (comment) clen += std::strlen(comment) + 1;
  // Full colour and reduced styles store three planes; every other style stores one grey plane.
  int planes = colorstyle == F_FULLCOLOR || colorstyle == F_REDUCED ? 3 : 1;
  uint32_t hd[7] = {PM_MAGIC, (uint32_t)planes, (uint32_t)h, (uint32_t)w, 1, PM_C, (uint32_t)clen};
  for (uint32_t v : hd) {
    putc((int)(v >> 24), fp);
    putc((int)((v >> 16) & 0xff), fp);
    putc((int)((v >> 8) & 0xff), fp);
    putc((int)(v & 0xff), fp);
  }

  size_t npix = (size_t)w * (size_t)h;
  // Output passes through a 64 KB buffer that put empties each time it fills; whatever is left is
  // written after the loops.
  std::vector<unsigned char> buf(65536);
  size_t n = 0;
  auto put = [&](int v) {
    buf[n++] = (unsigned char)v;
    if (n == buf.size()) {
      std::fwrite(buf.data(), 1, n, fp);
      n = 0;
    }
  };
  // With three planes the picture is walked three times, storing one channel per pass, which gives
  // the plane-after-plane layout the loader expects.
  for (int p = 0; p < planes; p++) {
    for (size_t i = 0; i < npix; i++) {
      if ((i & 16383) == 0) WaitCursor();
      int r, g, b;
      if (ptype == PIC24) {
        r = pixels[3 * i];
        g = pixels[3 * i + 1];
        b = pixels[3 * i + 2];
      } else {
        r = rmap[pixels[i]];
        g = gmap[pixels[i]];
        b = bmap[pixels[i]];
      }
      if (planes == 3) {
        put(p == 0 ? r : p == 1 ? g : b);
      } else if (colorstyle == F_BWDITHER) {
        // For black-and-white dither, a 24-bit pixel is white if any channel is nonzero, and an
        // 8-bit pixel is white if its index is nonzero.
        put((ptype == PIC24 ? (r | g | b) : pixels[i]) ? 255 : 0);
      } else {
        put(MONO(r, g, b));
      }
    }
  }
  std::fwrite(buf.data(), 1, n, fp);
  if (comment) {
    std::fputs(comment, fp);
    putc('\n', fp);
  }
  std::fwrite(creator, 1, std::strlen(creator) + 1, fp);
  // Failures from the earlier putc and fwrite calls show up here through the stream's error flag,
  // and they make the function return -1.
  if (std::fflush(fp) != 0 || std::ferror(fp)) return -1;
  return 0;
}

// "VIEW" or "WEIV", by byte order.
bool ProbePM(const unsigned char *m, size_t n, const char *)
{
  // The name is ignored; both byte orders are accepted, as the loader accepts both.
  return StartsWith(m, n, "VIEW") || StartsWith(m, n, "WEIV");
}
