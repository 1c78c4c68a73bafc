// FITS reader and writer. The reader checks the mandatory cards in order,
// collects HISTORY and COMMENT text, and scales the samples linearly from
// their minimum and maximum to 0..255 (NaN and infinities left out and shown
// as 0; integers in 64 bits). Rows are stored bottom-up. A cube's planes are
// written as 8-bit FITS page files, each created exclusively under a base
// name reserved with mkstemp; the picture is the first plane. Messages go to
// info line 1 without the file name.
#include "fits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"
#include "headertext.h"
#include "pages.h"

namespace {

// FITS headers and data come in 2880-byte blocks of 36 cards of 80 characters each; the data
// begins at the first block boundary after the END card.
constexpr size_t BLOCK = 2880, CARD = 80;

int fail(PICDESC *pd, const char *text)
{
  FreePicDesc(pd);
  SetISTR(1, "%s", text);
  return 0;
}

// The header's cards, read block by block.
struct Cards {
  // The whole file's bytes; get returns pointers into fb.data.
  FileBytes &fb;
  // Always a multiple of CARD, which is what lets get spot a block boundary with a simple modulo.
  size_t next = 0;  // offset of the next card
  explicit Cards(FileBytes &f) : fb(f) {}
  // The next card, or nullptr (with *err) when the blocks run out.
  const char *get(const char **err)
  {
    // A block is entered only if all of it is in the file, so every returned card has 80 readable
    // bytes and a partial last block counts as the end. Example: a 3000-byte file yields 36 cards,
    // then at next = 2880 it needs 5760 > 3000 and stops. At offset 0 there is not even one block,
    // hence the other message.
    if (next % BLOCK == 0 && next + BLOCK > fb.size()) {
      *err = next == 0 ? "Error reading FITS file" : "Unexpected eof in FITS file";
      return nullptr;
    }
    const char *c = reinterpret_cast<const char *>(fb.data.data()) + next;
    next += CARD;
    return c;
  }
};

// Compares the whole 8-byte keyword field: key is space-padded to 8, so "END" matches "END     "
// but not "ENDING  ".
bool keyIs(const char *card, const char *key)
{
  char k[9];
  std::snprintf(k, sizeof k, "%-8s", key);
  return std::memcmp(card, k, 8) == 0;
}

// Reads the value of a mandatory card; nullptr or the message.
const char *mandatory(Cards &cards, const char *key, bool logical, long *val, std::string &msg)
{
  const char *err = nullptr;
  const char *c = cards.get(&err);
  if (!c) return err;
  // Mandatory cards must sit at exactly this position; the message is built in msg so the returned
  // pointer stays valid as long as the caller's msg.
  if (!keyIs(c, key)) {
    msg = std::string("Keyword ") + key + " not found in FITS file";
    return msg.c_str();
  }
  // Fixed format: "= " in columns 9-10, a logical T or F in column 30 (c[29]), an integer within
  // columns 11-30.
  if (c[8] != '=' || c[9] != ' ') return "FITS file has missing keyword value";
  if (logical) {
    if (c[29] == 'T') *val = 1;
    else if (c[29] == 'F') *val = 0;
    else return "Keyword has bad logical value in FITS file";
    return nullptr;
  }
  // Only columns 11-30 are copied and terminated, so strtol cannot run on into a comment later on
  // the card.
  char num[21];
  std::memcpy(num, c + 10, 20);
  num[20] = '\0';
  char *end;
  errno = 0;
  long v = std::strtol(num, &end, 10);
  while (*end == ' ') end++;
  // Accepts only a single integer with spaces around it: an empty field, any other text in the
  // field, or an out-of-range value (ERANGE) fails. Example: 18 spaces then "16" gives 16.
  if (end == num || *end || errno) return "Keyword has bad integer value in FITS file";
  *val = v;
  return nullptr;
}

// Decodes an IEEE 754 bit pattern by hand from the given exponent and mantissa widths, independent
// of the host's float layout. Example: 0x3F800000 with (8, 23): e = 127, bias 127, m = 0, so
// ldexp(2^23, 127 - 127 - 23) = 1.0.
double ieee(uint64_t bits, int expBits, int mantBits)
{
  int bias = (1 << (expBits - 1)) - 1;
  int e = (int)(bits >> mantBits & ((1u << expBits) - 1));
  uint64_t m = bits & ((uint64_t(1) << mantBits) - 1);
  bool neg = bits >> (expBits + mantBits) & 1;
  double v;
  // Negative zero comes out as +0.0.
  if (e == 0 && m == 0) return 0.0;
  // An all-ones exponent gives infinity for a zero mantissa and NaN otherwise; exponent 0 is
  // subnormal, without the implicit leading bit.
  if (e == (1 << expBits) - 1) v = m ? NAN : INFINITY;
  else if (e == 0) v = std::ldexp((double)m, 1 - bias - mantBits);
  else v = std::ldexp((double)(m | uint64_t(1) << mantBits), e - bias - mantBits);
  return neg ? -v : v;
}

}  // namespace

// Returns 1 with pinfo filled, or 0 after fail has set the message.
int LoadFITS(const char *fname, PICDESC *pinfo, int quick)
{
  FileBytes fb;
  const char *noOpen = "Unable to open FITS file";
  // StartReading's three failure cases all give the same message.
  if (const char *why = StartReading(fb, fname, pinfo, {noOpen, noOpen, noOpen})) return fail(pinfo, why);

  Cards cards(fb);
  std::string msg;
  long simple = 0, bitpix = 0, naxis = 0;
  if (const char *e = mandatory(cards, "SIMPLE", true, &simple, msg)) return fail(pinfo, e);
  if (!simple) return fail(pinfo, "Not a SIMPLE FITS file");
  if (const char *e = mandatory(cards, "BITPIX", false, &bitpix, msg)) return fail(pinfo, e);
  // bps is later taken as |BITPIX| / 8, so 16 gives 2 bytes and -64 gives 8.
  if (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != -32 && bitpix != -64)
    return fail(pinfo, "Bad BITPIX value in FITS file");
  if (const char *e = mandatory(cards, "NAXIS", false, &naxis, msg)) return fail(pinfo, e);
  if (naxis < 0 || naxis > 999) return fail(pinfo, "Bad NAXIS value in FITS file");
  if (naxis == 0) return fail(pinfo, "FITS file does not contain an image");
  if (naxis == 1) return fail(pinfo, "FITS file has fewer than two dimensions");
  // A missing third axis counts as one plane.
  long axes[3] = {1, 1, 1};
  // Every NAXISn must follow in order; axes past the third are accepted only with length 1, so
  // NAXIS = 4 with NAXIS4 = 1 loads like a cube.
  for (long i = 1; i <= naxis; i++) {
    char key[32];  // "NAXIS" and any long fit
    std::snprintf(key, sizeof key, "NAXIS%ld", i);
    long v = 0;
    if (const char *e = mandatory(cards, key, false, &v, msg)) return fail(pinfo, e);
    if (v < 0) return fail(pinfo, "Bad NAXISn value in FITS file");
    if (v == 0) return fail(pinfo, "FITS file does not contain an image");
    if (i <= 3) axes[i - 1] = v;
    else if (v != 1) return fail(pinfo, "FITS file has more than three dimensions");
  }

  // The other cards up to END: HISTORY and COMMENT text is kept.
  for (;;) {
    const char *err = nullptr;
    const char *c = cards.get(&err);
    if (!c) return fail(pinfo, err);
    if (keyIs(c, "END")) break;
    if (keyIs(c, "HISTORY") || keyIs(c, "COMMENT")) {
      // The text after the 8-byte keyword field, with trailing spaces and NULs trimmed; a blank
      // card adds just a newline.
      size_t len = CARD - 8;
      while (len && (c[8 + len - 1] == ' ' || c[8 + len - 1] == '\0')) len--;
      // Each kept card becomes one comment line, which WriteFITS splits on newlines again.
      if (!AppendComment(pinfo, c + 8, len, 0) || !AppendComment(pinfo, "\n", 1, 0))
        FatalError("Insufficient memory for comment buffer");
    }
  }
  // Rounds up to a block. Example: END as the 40th card leaves next = 3200, so the data starts at
  // 5760.
  size_t dataStart = (cards.next + BLOCK - 1) / BLOCK * BLOCK;

  long w = axes[0], h = axes[1], planes = axes[2];
  if (const char *why = CheckPicSize(w, h, 1)) return fail(pinfo, why);
  int bps = (int)(bitpix < 0 ? -bitpix : bitpix) / 8;
  size_t planePix = (size_t)w * (size_t)h;
  // With quick only the first plane is read, so no page files are written.
  long nplanes = quick ? 1 : planes;
  // The planes to read must be in the file, but for at most the padding of
  // the last block: checked before anything is allocated.
  size_t avail = fb.size() > dataStart ? fb.size() - dataStart : 0;
  if (avail == 0) return fail(pinfo, "Unexpected EOF reading FITS file");
  // Bounds the plane count by division before anything is multiplied, so nvals and need below
  // cannot overflow; the +1 lets the last plane run into the missing padding.
  if ((unsigned long)nplanes > avail / planePix / (size_t)bps + 1)
    return fail(pinfo, "Unexpected EOF reading FITS file");
  size_t nvals = planePix * (size_t)nplanes;
  size_t need = nvals * (size_t)bps;
  // The data may fall short of need by less than one block. Example: 100x100 8-bit needs 10000
  // bytes, rounded down to 8640, so avail must be at least 8640; missing samples read as 0.
  if (need > avail && need / BLOCK * BLOCK > avail) return fail(pinfo, "Unexpected EOF reading FITS file");

  auto *pix = static_cast<unsigned char *>(std::malloc(nvals));
  if (!pix) FatalError("Insufficient memory for image");
  fb.seek(dataStart);
  const unsigned char *d = fb.here();
  size_t have = avail / (size_t)bps;  // whole samples in the file; the rest are 0

  // 8-bit samples are copied without scaling.
  if (bitpix == 8) {
    size_t n = have < nvals ? have : nvals;
    std::memcpy(pix, d, n);
    std::memset(pix + n, 0, nvals - n);
  } else if (bitpix > 0) {
    std::vector<int32_t> raw(nvals, 0);
    // 64-bit bounds keep hi - lo from overflowing: int32 extremes give a span of 2^32 - 1.
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (size_t i = 0; i < nvals; i++) {
      int32_t v = 0;
      if (i < have) {
        const unsigned char *p = d + i * (size_t)bps;
        // Big-endian two's complement; the int16_t cast sign-extends 16-bit samples.
        v = bps == 2 ? (int16_t)(p[0] << 8 | p[1])
                     : (int32_t)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]);
      }
      raw[i] = v;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    // Example: lo = -100, hi = 300, sample 100 gives 200 * 255 / 400 = 127; a flat image (span 0)
    // is all 0.
    int64_t span = hi - lo;
    for (size_t i = 0; i < nvals; i++)
      pix[i] = span ? (unsigned char)(((int64_t)raw[i] - lo) * 255 / span) : 0;
  } else {
    std::vector<double> raw(nvals, 0.0);
    double lo = INFINITY, hi = -INFINITY;
    for (size_t i = 0; i < nvals; i++) {
      double v = 0.0;
      if (i < have) {
        const unsigned char *p = d + i * (size_t)bps;
        uint64_t bits = 0;
        for (int k = 0; k < bps; k++) bits = bits << 8 | p[k];
        v = bps == 4 ? ieee(bits, 8, 23) : ieee(bits, 11, 52);
      }
      // Infinities become NaN so they neither widen the range nor get scaled.
      if (!std::isfinite(v)) v = NAN;
      raw[i] = v;
      if (!std::isnan(v)) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    }
    double span = hi - lo;
    for (size_t i = 0; i < nvals; i++) {
      double v = raw[i];
      // !(span > 0) also covers all-NaN data, where lo stays +inf, hi -inf and span is -inf.
      if (std::isnan(v) || !(span > 0)) {
        pix[i] = 0;
        continue;
      }
      double o = (v - lo) * 255.0 / span;
      // The clamp guards against rounding; a sample equal to hi maps to 255.
      pix[i] = (unsigned char)(o > 255.0 ? 255 : o < 0 ? 0 : (int)o);
    }
  }

  // Bottom-up rows to top-down, each plane.
  std::vector<unsigned char> tmp((size_t)w);
  // Rows are swapped y with h-1-y in each plane; the middle row of an odd height stays put.
  for (long p = 0; p < nplanes; p++) {
    unsigned char *base = pix + planePix * (size_t)p;
    for (long y = 0; y < h / 2; y++) {
      unsigned char *a = base + (size_t)y * (size_t)w, *b = base + (size_t)(h - 1 - y) * (size_t)w;
      std::memcpy(tmp.data(), a, (size_t)w);
      std::memcpy(a, b, (size_t)w);
      std::memcpy(b, tmp.data(), (size_t)w);
    }
  }

  // Identity map, used for the picture and for every page written.
  unsigned char grey[256];
  for (int i = 0; i < 256; i++) grey[i] = (unsigned char)i;

  // A cube writes every plane, the first included, as its own 8-bit FITS page named base followed
  // by 1..n.
  if (nplanes > 1) {
    std::string base;
    if (!ReservePageBase(base)) {
      std::free(pix);
      return fail(pinfo, "Unable to build temporary filename");
    }
    for (long p = 1; p <= nplanes; p++) {
      std::string page = base + std::to_string(p);
      // O_EXCL makes the open fail instead of reusing an existing path; 0600 gives access to the
      // owner only.
      int fd = open(page.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      FILE *fp = fd >= 0 ? fdopen(fd, "w") : nullptr;
      if (!fp) {
        if (fd >= 0) close(fd);
        // Removes the pages written so far.
        KillPageFiles(base.c_str(), (int)p - 1);
        std::free(pix);
        return fail(pinfo, "Unable to open temporary file");
      }
      int rv = WriteFITS(fp, pix + planePix * (size_t)(p - 1), PIC8, (int)w, (int)h, grey, grey, grey, 256,
                         F_GREYSCALE, pinfo->comment);
      // A failing fclose counts as a write error, since buffered data may only reach the file at
      // close.
      if (std::fclose(fp) != 0) rv = -1;
      if (rv != 0) {
        // Page p was created, so p pages are removed.
        KillPageFiles(base.c_str(), (int)p);
        std::free(pix);
        return fail(pinfo, "I/O error writing temporary file");
      }
    }
    // The base file itself only reserved the name; the pages keep their own names.
    unlink(base.c_str());
    pinfo->pageCount = (int)nplanes;
    std::snprintf(pinfo->pageBase, sizeof pinfo->pageBase, "%s", base.c_str());
    // The picture is the first plane.
    auto *first = static_cast<unsigned char *>(std::realloc(pix, planePix));
    if (first) pix = first;
  }

  pinfo->pic = pix;
  pinfo->w = pinfo->normW = (int)w;
  pinfo->h = pinfo->normH = (int)h;
  pinfo->type = PIC8;
  std::memcpy(pinfo->r, grey, 256);
  std::memcpy(pinfo->g, grey, 256);
  std::memcpy(pinfo->b, grey, 256);
  pinfo->saveFormat = F_FITS;
  pinfo->colType = F_GREYSCALE;
  // The original BITPIX is shown, for example -32.
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "FITS, bitpix: %ld", bitpix);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%ldx%ld FITS.", w, h);
  return 1;
}

// Writes an 8-bit two-axis greyscale image: PIC24 pixels or mapped 8-bit pixels are reduced with
// MONO. Returns 0, or -1 after setting the message.
int WriteFITS(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
              const unsigned char *gmap, const unsigned char *bmap, int ncolors, int colorstyle,
              const char *comment)
{
  (void)ncolors;
  (void)colorstyle;  // always greys
  // The buffer is pre-filled with spaces, so card space after END is the space padding the header
  // block needs.
  std::vector<char> block(BLOCK, ' ');
  size_t used = 0;
  bool ok = true;
  // Each card is padded to 80 characters; a full block is written at once and the buffer reset;
  // write errors only clear ok so the writing carries on.
  auto card = [&](const char *text) {
    char c[CARD + 1];
    std::snprintf(c, sizeof c, "%-80s", text);
    std::memcpy(&block[used], c, CARD);
    used += CARD;
    if (used == BLOCK) {
      if (std::fwrite(block.data(), 1, BLOCK, fp) != BLOCK) ok = false;
      std::fill(block.begin(), block.end(), ' ');
      used = 0;
    }
  };
  char text[CARD + 1];
  card("SIMPLE  =                    T");
  card("BITPIX  =                    8");
  card("NAXIS   =                    2");
  // %20d right-justifies the value into columns 11-30, the layout mandatory() reads.
  std::snprintf(text, sizeof text, "NAXIS1  = %20d", w);
  card(text);
  std::snprintf(text, sizeof text, "NAXIS2  = %20d", h);
  card(text);
  char history[64];
  std::snprintf(history, sizeof history, "Written by QZ %s", QZ_VERSION);
  std::snprintf(text, sizeof text, "HISTORY %s", history);
  card(text);
  if (comment) {
    const char *p = comment;
    while (*p == '\n') p++;
    while (*p) {
      const char *e = std::strchr(p, '\n');
      size_t len = e ? (size_t)(e - p) : std::strlen(p);
      // Cards hold printable ASCII only.
      std::string line = AsciiHeaderText(std::string(p, len), false);
      size_t llen = line.size();
      // A line equal to the HISTORY text just written is dropped, so a file read back (its HISTORY
      // cards become comment lines) and saved again does not repeat it.
      if (line != history) {
        size_t off = 0;
        // do-while so an empty line still gives one empty COMMENT card; lines are cut at 72 = 80 -
        // 8 characters. Example: 150 characters give cards of 72, 72 and 6.
        do {
          size_t piece = llen - off > 72 ? 72 : llen - off;
          std::snprintf(text, sizeof text, "COMMENT %.*s", (int)piece, line.c_str() + off);
          card(text);
          off += piece;
        } while (off < llen);
      }
      p += len;
      if (*p == '\n') p++;
    }
  }
  card("END");
  // The last, partial block is written whole, space-padded.
  if (used) {
    if (std::fwrite(block.data(), 1, BLOCK, fp) != BLOCK) ok = false;
  }

  std::vector<unsigned char> row((size_t)w);
  // Rows go out last row first, matching the reader's flip.
  for (int y = h - 1; y >= 0; y--) {
    if ((y & 15) == 0) WaitCursor();
    const unsigned char *src = pixels + (size_t)y * (size_t)w * (ptype == PIC24 ? 3 : 1);
    for (int x = 0; x < w; x++) {
      if (ptype == PIC24) row[(size_t)x] = (unsigned char)MONO(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
      else row[(size_t)x] = (unsigned char)MONO(rmap[src[x]], gmap[src[x]], bmap[src[x]]);
    }
    if (std::fwrite(row.data(), 1, (size_t)w, fp) != (size_t)w) ok = false;
  }
  // Zero-fills the data to a whole block. Example: 100x100 gives 10000 % 2880 = 1360, so pad =
  // 1520.
  size_t total = (size_t)w * (size_t)h, pad = (BLOCK - total % BLOCK) % BLOCK;
  std::vector<unsigned char> zeros(pad, 0);
  if (pad && std::fwrite(zeros.data(), 1, pad, fp) != pad) ok = false;
  // fflush and ferror catch errors from buffered writes; fp stays open for the caller.
  if (!ok || std::fflush(fp) != 0 || std::ferror(fp)) {
    SetISTR(1, "%s", "Error writing FITS file");
    return -1;
  }
  return 0;
}

// A first card "SIMPLE  =".
bool ProbeFITS(const unsigned char *m, size_t n, const char *)
{
  // Only the first nine bytes are checked.
  return StartsWith(m, n, "SIMPLE  =");
}
