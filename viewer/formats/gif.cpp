// GIF87a/GIF89a reader. The whole file is read into memory; every read past
// its end yields 0, so a cut or lying file can never take the reader out of
// its buffers. The first image becomes an 8-bit picture (its pixels reduced
// with the global map's mask), comment extensions become the comment, the
// aspect ratio goes to normaspect; other blocks are skipped.
#include "gif.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <exception>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

namespace {

constexpr int MAXCODES = 4096;
constexpr int STACKSIZE = 4097;

constexpr unsigned char EGApalette[16][3] = {
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {200, 200, 200},
    {100, 100, 100}, {100, 100, 255}, {100, 255, 100}, {100, 255, 255},
    {255, 100, 100}, {255, 100, 255}, {255, 255, 100}, {255, 255, 255}};

const char *bname;

void gifWarning(const char *st) { SetISTR(1, "%s:  %s", bname, st); }

// Skips data sub-blocks up to and including the zero-length one.
void skipBlocks(FileBytes &fb)
{
  while (!fb.atEnd()) {
    int len = fb.u8();
    if (len == 0) break;
    fb.skip((size_t)len);
  }
}

// LZW decoder state for one image.
struct Decoder {
  const unsigned char *raster;  // gathered sub-block data, zero-padded
  long rasterBits;              // number of valid bits in raster
  long bitOffset = 0;
  int codeSize, clearCode, eofCode, firstFree, freeCode, maxCode, readMask;
  int bitMask;
  int oldCode = 0, finChar = 0;
  unsigned short prefix[MAXCODES] = {};
  unsigned char suffix[MAXCODES] = {};
  unsigned char outCode[STACKSIZE];

  // Picture placement.
  unsigned char *pic8;
  int w, h;
  bool interlaced;
  int pass = 0, row = 0, col = 0;
  long pixCount = 0, npixels;
  int rowsDone = 0;

  // Returns -1 once the gathered data is used up.
  int readCode()
  {
    if (bitOffset + codeSize > rasterBits) return -1;
    // The gathered data is followed by zero padding, so three bytes are
    // always there to read.
    const unsigned char *p = raster + (bitOffset >> 3);
    uint32_t raw = p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    int code = (int)((raw >> (bitOffset & 7)) & (uint32_t)readMask);
    bitOffset += codeSize;
    return code;
  }

  // Puts n pixels (in order) into the picture, cut to what fits.
  void output(const unsigned char *px, int n)
  {
    if (n > npixels - pixCount) n = (int)(npixels - pixCount);
    pixCount += n;
    // Most strings are a few pixels inside one row: copy them byte by byte.
    if (n < w - col) {
      if (row < h) {
        unsigned char *dst = pic8 + (size_t)row * (size_t)w + (size_t)col;
        for (int i = 0; i < n; i++) dst[i] = px[i];
      }
      col += n;
      return;
    }
    while (n > 0) {
      int run = w - col < n ? w - col : n;
      if (row < h) std::memcpy(pic8 + (size_t)row * (size_t)w + (size_t)col, px, (size_t)run);
      px += run;
      n -= run;
      col += run;
      if (col == w) {
        col = 0;
        nextRow();
      }
    }
  }

  void nextRow()
  {
    if ((++rowsDone & 63) == 0) WaitCursor();
    if (!interlaced) {
      row++;
      return;
    }
    static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    row += step[pass];
    while (row >= h && pass < 3) {
      pass++;
      row = start[pass];
    }
  }

  void decode(int initCodeSize)
  {
    clearCode = 1 << initCodeSize;
    eofCode = clearCode + 1;
    firstFree = freeCode = clearCode + 2;
    auto resetTable = [&] {
      codeSize = initCodeSize + 1;
      maxCode = 1 << codeSize;
      readMask = maxCode - 1;
      freeCode = firstFree;
    };
    resetTable();

    int code = readCode();
    while (code >= 0 && code != eofCode && pixCount < npixels) {
      if (code == clearCode) {
        resetTable();
        code = readCode();
        if (code < 0 || code == eofCode) break;
        if (code == clearCode) continue;
        oldCode = code;
        finChar = code & bitMask;
        unsigned char px = (unsigned char)finChar;
        output(&px, 1);
      } else {
        int inCode = code, curCode = code, sp = STACKSIZE;
        // A full table keeps decoding without new entries (deferred clear).
        bool tableFull = freeCode >= MAXCODES;
        if (curCode >= freeCode) {
          outCode[--sp] = (unsigned char)finChar;
          curCode = oldCode;
        }
        // Literals are the codes below the clear code; anything larger
        // than the map is reduced with its mask.
        while (curCode >= clearCode) {
          if (sp <= 1) return;  // a looping chain: corrupt data
          outCode[--sp] = suffix[curCode];
          curCode = prefix[curCode];
        }
        finChar = curCode & bitMask;
        outCode[--sp] = (unsigned char)finChar;
        output(outCode + sp, STACKSIZE - sp);
        if (!tableFull) {
          prefix[freeCode] = (unsigned short)oldCode;
          suffix[freeCode] = (unsigned char)finChar;
          freeCode++;
          if (freeCode >= maxCode && codeSize < 12) {
            codeSize++;
            maxCode *= 2;
            readMask = maxCode - 1;
          }
        }
        oldCode = inCode;
      }
      code = readCode();
    }
  }
};

void readColorMap(FileBytes &fb, PICDESC *pinfo, int size)
{
  for (int i = 0; i < size; i++) {
    pinfo->r[i] = (unsigned char)fb.u8();
    pinfo->g[i] = (unsigned char)fb.u8();
    pinfo->b[i] = (unsigned char)fb.u8();
  }
}

}  // namespace

int LoadGIF(const char *fname, PICDESC *pinfo)
{
  bname = BaseName(fname);

  auto gifError = [&](const char *st) { return LoadFailed(pinfo, fname, st); };
  FileBytes fb;
  if (const char *why =
          StartReading(fb, fname, pinfo, {"can't open file", "GIF data read failed", "not enough memory to read gif file"}))
    return gifError(why);
  long filesize = (long)fb.size();
  // Sub-block data gathered for the decoder, zero-padded past its end;
  // it grows with the data (never a copy of the whole file up front), each
  // step counted against the budget.
  std::vector<unsigned char> raster;

  if (DEBUG) std::fprintf(stderr, "LoadGIF: ");

  bool gif89 = fb.has(6) && std::memcmp(fb.data.data(), "GIF89a", 6) == 0;
  if (!gif89 && !(fb.has(6) && std::memcmp(fb.data.data(), "GIF87a", 6) == 0))
    return gifError("not a GIF file");
  fb.seek(6);

  (int)fb.u16le();  // screen width and height are not used
  (int)fb.u16le();
  int flags = fb.u8();
  fb.u8();  // background index
  int aspect = fb.u8();
  if (aspect) {
    if (!gif89) return gifError("corrupt GIF file (screen descriptor)");
    normaspect = (float)(aspect + 15) / 64.0f;
    if (DEBUG) std::fprintf(stderr, "GIF89 aspect = %f\n", normaspect);
  }

  int bitsPerPixel = (flags & 7) + 1;
  int colorMapSize = 1 << bitsPerPixel;
  numcols = colorMapSize;
  int bitMask = colorMapSize - 1;
  bool hasGlobalMap = flags & 0x80;
  if (hasGlobalMap) {
    readColorMap(fb, pinfo, colorMapSize);
  } else {
    for (int i = 0; i < 256; i++) {
      pinfo->r[i] = EGApalette[i & 15][0];
      pinfo->g[i] = EGApalette[i & 15][1];
      pinfo->b[i] = EGApalette[i & 15][2];
    }
  }

  bool gotimage = false, interlaced = false;
  int iw = 0, ih = 0;

  for (;;) {
    long blockPos = (long)fb.pos;
    int block = fb.u8();
    if (DEBUG) std::fprintf(stderr, "block type 0x%02x  ", block);

    if (block == 0x21) {
      int fn = fb.u8();
      if (DEBUG) std::fprintf(stderr, "GIF extension type 0x%02x\n", fn);
      if (fn == 0x01) {
        SetISTR(0, "%s:  %s", bname, "PlainText extension found in GIF file.  Ignored.");
        skipBlocks(fb);
      } else if (fn == 0x52) {
        int len = fb.u8();
        if (len == 2) {
          int num = fb.u8(), den = fb.u8();
          normaspect = (num && den) ? (float)num / (float)den : 1.0f;
          if (DEBUG)
            std::fprintf(stderr, "GIF87 aspect extension: %d:%d = %f\n\n", num, den, normaspect);
        } else {
          fb.skip((size_t)len);
        }
        if (len) skipBlocks(fb);
      } else if (fn == 0xF9) {
        SetISTR(0, "%s:  %s", bname, "Graphic Control Extension in GIF file.  Ignored.");
        skipBlocks(fb);
      } else if (fn == 0xFE) {
        std::vector<unsigned char> text;
        while (!fb.atEnd()) {
          int len = fb.u8();
          if (len == 0) break;
          for (int i = 0; i < len && !fb.atEnd(); i++) text.push_back((unsigned char)fb.u8());
        }
        if (!AppendComment(pinfo, text.data(), text.size(), '\n'))
          gifWarning("couldn't malloc space for comments\n");
      } else if (fn == 0xFF) {
        skipBlocks(fb);
      } else {
        SetISTR(0, "%s:  Unknown extension 0x%02x in GIF file.  Ignored.", bname, fn);
        skipBlocks(fb);
      }
    } else if (block == 0x2C) {
      if (DEBUG) std::fprintf(stderr, "imagesep (got=%d)  ", gotimage);
      (int)fb.u16le();  // left and top are not used
      (int)fb.u16le();
      int w = (int)fb.u16le(), h = (int)fb.u16le();
      int iflags = fb.u8();
      bool hasLocalMap = iflags & 0x80;
      int localSize = 1 << ((iflags & 7) + 1);

      if (gotimage) {  // later images are skipped
        if (hasLocalMap) fb.skip(3 * (size_t)localSize);
        fb.u8();  // code size
        skipBlocks(fb);
        continue;
      }

      if (hasLocalMap) readColorMap(fb, pinfo, localSize);
      interlaced = iflags & 0x40;
      if (DEBUG) std::fprintf(stderr, "  at start: offset=0x%lx\n", (unsigned long)fb.pos);
      if (const char *bad = CheckPicSize(w, h, 1)) return gifError(bad);

      int initCodeSize = fb.u8();
      if (initCodeSize > 11) return gifError("corrupt GIF file (LZW code size)");

      // Gather the sub-blocks into one run of data.
      size_t rlen = 0;
      bool trunc = false;
      for (;;) {
        if (fb.atEnd()) {
          trunc = true;
          break;
        }
        int len = fb.u8();
        if (len == 0) break;
        if (rlen + (size_t)len + 256 > raster.size()) {
          size_t grow = std::max(rlen + (size_t)len + 256, raster.size() * 2);
          if (!FitsBudget(grow + (unsigned long long)w * (unsigned long long)h))
            return gifError("Image is too large to load.");
          try {
            raster.resize(grow, 0);
          } catch (const std::exception &) {
            return gifError("not enough memory to read gif file");
          }
        }
        size_t got = fb.read(raster.data() + rlen, (size_t)len);
        rlen += got;
        if (got < (size_t)len) {
          trunc = true;
          break;
        }
      }
      if (raster.size() < rlen + 256) raster.resize(rlen + 256, 0);
      if (trunc) gifWarning("This GIF file seems to be truncated.  Winging it.");
      if (!hasLocalMap && !hasGlobalMap) gifWarning("No colormap in this GIF file.  Assuming EGA colors.");

      if (DEBUG)
        std::fprintf(stderr, "qz: LoadGIF() - picture is %dx%d, %d bits, %sinterlaced\n", w, h,
                     bitsPerPixel, interlaced ? "" : "non-");

      pinfo->pic = static_cast<unsigned char *>(std::calloc((size_t)w * (size_t)h, 1));
      if (!pinfo->pic) return gifError("couldn't malloc 'pic8'");

      auto dec = std::make_unique<Decoder>();
      dec->raster = raster.data();
      dec->rasterBits = (long)rlen * 8;
      dec->bitMask = bitMask;
      dec->pic8 = pinfo->pic;
      dec->w = w;
      dec->h = h;
      dec->interlaced = interlaced;
      dec->npixels = (long)w * h;
      WaitCursor();
      dec->decode(initCodeSize);
      if (dec->pixCount < dec->npixels)
        gifWarning("This GIF file seems to be truncated.  Winging it.");
      if (DEBUG) std::fprintf(stderr, "  at end:   dataptr=0x%lx\n", (unsigned long)fb.pos);

      iw = w;
      ih = h;
      gotimage = true;
    } else if (block == 0x3B) {
      if (DEBUG) std::fprintf(stderr, "trailer");
      break;
    } else {
      if (blockPos < filesize) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "Unknown block type (0x%02x) at offset 0x%lx", block,
                      (unsigned long)blockPos);
        if (!gotimage) return gifError(msg);
        gifWarning(msg);
      }
      break;
    }
  }
  if (DEBUG) std::fprintf(stderr, "\n");

  if (!gotimage) return gifError("no image data found in GIF file");

  pinfo->w = pinfo->normW = iw;
  pinfo->h = pinfo->normH = ih;
  pinfo->type = PIC8;
  pinfo->saveFormat = F_GIF;
  pinfo->colType = F_FULLCOLOR;
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo,
                "GIF%s, %d bit%s per pixel, %sinterlaced.  (%d bytes)", gif89 ? "89" : "87",
                bitsPerPixel, bitsPerPixel == 1 ? "" : "s", interlaced ? "" : "non-", (int)filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d GIF%s.", iw, ih,
                gif89 ? "89" : "87");
  return 1;
}

// GIF87a or GIF89a.
bool ProbeGIF(const unsigned char *m, size_t n, const char *)
{
  return StartsWith(m, n, "GIF87a") || StartsWith(m, n, "GIF89a");
}
