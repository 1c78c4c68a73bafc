// Utah RLE reader. The header (15 bytes, then the background values or, with
// the no-background flag, one filler byte, so what follows starts on an even
// offset), the colour maps, the comment, then the operations applied with a
// current row (from the bottom), column and channel; nothing lands outside
// the picture or beyond its channels. A file that ends before the end
// operation is a warning.
#include "rle.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {
// Operation codes, compared after the long-form bit 0x40 is cleared. No code 4 is listed, so a 4
// falls to the default case and stops decoding like any other unknown code.
enum { OP_SKIPLINES = 1, OP_SETCOLOR = 2, OP_SKIPPIXELS = 3, OP_BYTEDATA = 5, OP_RUNDATA = 6, OP_EOF = 7 };
// Bits of the header's flags byte. Clear-first fills the picture with the background only when
// background values were stored, so the no-background flag overrides it.
enum { F_CLEARFIRST = 1, F_NOBACKGROUND = 2, F_ALPHA = 4, F_COMMENT = 8 };
}  // namespace

// Returns 1 with pinfo filled, or LoadFailed's result on a header or memory error. A truncated
// operation stream still returns 1, with whatever was decoded.
int LoadRLE(const char *fname, PICDESC *pinfo)
{
  FileBytes fb;
  const char *noOpen = "unable to open file";
  if (const char *why = StartReading(fb, fname, pinfo, {noOpen, noOpen, noOpen})) return LoadFailed(pinfo, fname, why);
  long filesize = (long)fb.size();

  // || short-circuits, so the second byte is read only when the first matched; either mismatch
  // fails.
  if (fb.u8() != 0x52 || fb.u8() != 0xcc) return LoadFailed(pinfo, fname, "unrecognized magic number");
  // The 13 bytes are the four 16-bit words (8 bytes) and the five single bytes read next.
  if (!fb.has(13)) return LoadFailed(pinfo, fname, "EOF reached in RLE header.\n");
  fb.u16le();  // x position
  fb.u16le();  // y position
  int w = (int)fb.u16le(), h = (int)fb.u16le();
  int flags = fb.u8(), nchan = fb.u8(), bits = fb.u8(), ncmap = fb.u8(), cmaplen = fb.u8();
  if (w < 1 || h < 1) return LoadFailed(pinfo, fname, "Bogus size in RLE header.\n");
  // The limit keeps 1 << cmaplen at 65536 entries or fewer.
  if (cmaplen > 16) return LoadFailed(pinfo, fname, "Bogus colormap length in RLE header.\n");
  if (ncmap != 0 && ncmap != 1 && ncmap != 3 && ncmap != nchan)
    return LoadFailed(pinfo, fname, "Invalid # of colormap channels in RLE file.\n");
  if (bits != 8) return LoadFailed(pinfo, fname, "Only 8-bit pixels supported in RLE files.\n");
  // One channel gives a grey picture and three or more give colour. Channels past the third are
  // parsed, but put drops their values.
  if (nchan == 0 || nchan == 2) return LoadFailed(pinfo, fname, "Unsupt. # of channels in RLE file.\n");

  int bg[3] = {0, 0, 0};
  // Background values keep what follows on an even offset. Odd nchan 3 gives 15 + 3 = 18 bytes,
  // with no pad. Even nchan 4 gives 19, then a pad byte makes 20. Without backgrounds, the single
  // filler byte gives 16.
  if (!(flags & F_NOBACKGROUND)) {
    for (int i = 0; i < nchan; i++) {
      int v = fb.u8();
      if (i < 3) bg[i] = v;
    }
    if ((nchan & 1) == 0) fb.u8();
  } else {
    fb.u8();
  }

  // Colour maps: the high byte of each 16-bit entry, the first 256 kept.
  unsigned char maps[3][256];
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < 256; i++) maps[c][i] = (unsigned char)i;
  // For example, cmaplen 8 gives 256 entries of 2 bytes each, so ncmap 3 needs 1536 bytes. The
  // check comes before the loop, so every u16le stays inside the data.
  size_t mlen = (size_t)1 << cmaplen;
  if ((size_t)ncmap * mlen * 2 > fb.left()) return LoadFailed(pinfo, fname, "EOF reached in RLE header.\n");
  for (int c = 0; c < ncmap; c++)
    for (size_t i = 0; i < mlen; i++) {
      unsigned v = fb.u16le();
      if (c < 3 && i < 256) maps[c][i] = (unsigned char)(v >> 8);
    }

  if (flags & F_COMMENT) {
    // NUL bytes become newlines, so the stored strings read as separate lines. An odd length is
    // followed by a pad byte.
    size_t clen = fb.u16le();
    if (clen > fb.left()) return LoadFailed(pinfo, fname, "EOF reached in RLE header.\n");
    std::vector<char> text(clen);
    fb.read(text.data(), clen);
    for (char &ch : text)
      if (!ch) ch = '\n';
    if (clen && !AppendComment(pinfo, text.data(), clen, 0)) return LoadFailed(pinfo, fname, "unable to allocate image data.\n");
    if (clen & 1) fb.u8();
  }
  // pastEnd catches the background and pad reads, which had no has() check before them.
  if (fb.pastEnd) return LoadFailed(pinfo, fname, "EOF reached in RLE header.\n");

  int outChan = nchan >= 3 ? 3 : 1;
  if (const char *why = CheckPicSize(w, h, outChan)) return LoadFailed(pinfo, fname, why);
  size_t npix = (size_t)w * (size_t)h;
  // calloc zeroes the pixels, so anything no operation writes stays 0 unless clear-first paints
  // the background.
  auto *pix = static_cast<unsigned char *>(std::calloc(npix * (size_t)outChan, 1));
  if (!pix) return LoadFailed(pinfo, fname, "unable to allocate image data.\n");
  if ((flags & F_CLEARFIRST) && !(flags & F_NOBACKGROUND)) {
    for (size_t i = 0; i < npix; i++)
      for (int c = 0; c < outChan; c++) pix[i * (size_t)outChan + (size_t)c] = (unsigned char)bg[c];
  }

  // Rows count from the bottom; values outside the picture are dropped.
  long y = 0, x = 0;
  int chan = 0;
  bool ended = false;
  // Maps bottom-up row y to stored row h-1-y. x advances even when the value is dropped, so later
  // pixels keep their columns.
  auto put = [&](unsigned char v) {
    if (y >= 0 && y < h && x >= 0 && x < w && chan < outChan)
      pix[((size_t)(h - 1 - y) * (size_t)w + (size_t)x) * (size_t)outChan + (size_t)chan] = v;
    x++;
  };
  // WaitCursor runs once per 128-row band reached. For example, skipping from y 100 to y 130 moves
  // y/128 from 0 to 1.
  long lastCursor = -1;
  while (!ended) {
    int op = fb.getc();
    if (op == EOF) break;
    // The long form skips one byte, then takes a 16-bit operand. The short form's operand is the
    // next byte.
    bool longForm = op & 0x40;
    op &= 0x3f;
    long operand;
    if (longForm) {
      fb.u8();
      operand = (long)fb.u16le();
    } else {
      operand = fb.u8();
    }
    // An operand cut off by the end of the data stops decoding, and the truncation warning
    // follows.
    if (fb.pastEnd) break;
    switch (op) {
      case OP_SKIPLINES:
        y += operand;
        x = 0;
        if (y / 128 != lastCursor) {
          lastCursor = y / 128;
          WaitCursor();
        }
        break;
      case OP_SETCOLOR:
        // Each channel of a row starts again at column 0. Channel numbers of outChan or more are
        // accepted, but put ignores them.
        chan = (int)(operand & 0xff);
        x = 0;
        break;
      case OP_SKIPPIXELS:
        x += operand;
        break;
      case OP_BYTEDATA: {
        // Operand 4 means 5 bytes, which is odd, so one pad byte follows. When fewer bytes remain,
        // the ones present are used and decoding then stops.
        long n = operand + 1;
        if ((size_t)n > fb.left()) {
          n = (long)fb.left();
          fb.pastEnd = true;
        }
        const unsigned char *p = fb.here();
        // When the row or channel lies outside the picture, the bytes are skipped in one step,
        // with x advanced by their count.
        if (y >= 0 && y < h && chan < outChan && x < w) {
          for (long i = 0; i < n; i++) put(p[i]);
        } else {
          x += n;
        }
        fb.skip((size_t)n);
        if ((operand + 1) & 1) fb.u8();
        break;
      }
      case OP_RUNDATA: {
        long n = operand + 1;
        // The run value is the low byte of a 16-bit word; its second byte is discarded. The run is
        // clipped at column w, but x still moves by the full count.
        unsigned char v = (unsigned char)fb.u8();
        fb.u8();
        if (fb.pastEnd) break;
        if (y >= 0 && y < h && chan < outChan && x < w) {
          long end = x + n;
          while (x < end && x < w) put(v);
          x = end;
        } else {
          x += n;
        }
        break;
      }
      case OP_EOF:
        ended = true;
        break;
      default:
        fb.pastEnd = true;  // an unknown operation: nothing after it can be trusted
        break;
    }
    if (fb.pastEnd) break;
  }
  if (!ended) SetISTR(1, "%s:  %s", BaseName(fname), "RLE file appears to be truncated.");

  pinfo->pic = pix;
  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->saveFormat = F_NONE;
  const char *kind;
  if (outChan == 3) {
    // Each channel through its map: a one-channel map serves all three.
    if (ncmap >= 1) {
      for (size_t i = 0; i < npix * 3; i++) {
        int c = (int)(i % 3);
        pix[i] = maps[ncmap >= 3 ? c : 0][pix[i]];
      }
    }
    pinfo->type = PIC24;
    pinfo->colType = F_FULLCOLOR;
    kind = "TrueColor RLE.  (%ld bytes)";
  } else if (ncmap >= 3) {
    pinfo->type = PIC8;
    std::memcpy(pinfo->r, maps[0], 256);
    std::memcpy(pinfo->g, maps[1], 256);
    std::memcpy(pinfo->b, maps[2], 256);
    pinfo->colType = F_FULLCOLOR;
    kind = "PseudoColor RLE.  (%ld bytes)";
  } else {
    pinfo->type = PIC8;
    std::memcpy(pinfo->r, maps[0], 256);  // the identity ramp without a map
    std::memcpy(pinfo->g, maps[0], 256);
    std::memcpy(pinfo->b, maps[0], 256);
    pinfo->colType = F_GREYSCALE;
    kind = "Greyscale RLE.  (%ld bytes)";
  }
  // filesize is the whole file's byte count, taken before any parsing.
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, kind, filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d RLE.", w, h);
  return 1;
}

// The 52cc magic number.
bool ProbeRLE(const unsigned char *m, size_t n, const char *)
{
  // Only the first two bytes are checked, so the name is ignored.
  return n >= 2 && m[0] == 0x52 && m[1] == 0xcc;
}
