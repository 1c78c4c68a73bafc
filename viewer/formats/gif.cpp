// GIF87a/GIF89a reader. The whole file is read into memory; every read past
// its end yields 0, so a cut or lying file can never take the reader out of
// its buffers. The first image becomes an 8-bit picture (its pixels reduced
// with the global map's mask), comment extensions become the comment, the
// aspect ratio goes to normaspect; other blocks are skipped.
#include "gif.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <exception>
#include <vector>

#include "../ui/misc.h"

namespace {

constexpr int MAXCODES = 4096;
constexpr int STACKSIZE = 4097;

constexpr unsigned char EGApalette[16][3] = {
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {200, 200, 200},
    {100, 100, 100}, {100, 100, 255}, {100, 255, 100}, {100, 255, 255},
    {255, 100, 100}, {255, 100, 255}, {255, 255, 100}, {255, 255, 255}};

const char *bname;

int gifError(PICDESC *pinfo, const char *st)
{
  FreePicDesc(pinfo);
  SetISTR(1, "%s:  %s", bname, st);
  return 0;
}

void gifWarning(const char *st) { SetISTR(1, "%s:  %s", bname, st); }

// The file in memory, read through a cursor that yields 0 past the end.
struct GifFile {
  std::vector<unsigned char> data;  // file length + 256, zero-filled
  long filesize = 0;
  long pos = 0;

  int next()
  {
    int c = pos < filesize ? data[(size_t)pos] : 0;
    pos++;
    return c;
  }
  int word()
  {
    int lo = next();
    return lo | (next() << 8);
  }
  // Skips data sub-blocks up to and including the zero-length one.
  void skipBlocks()
  {
    while (pos < filesize) {
      int len = next();
      if (len == 0) break;
      pos += len;
    }
  }
};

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

void readColorMap(GifFile &gf, PICDESC *pinfo, int size)
{
  for (int i = 0; i < size; i++) {
    pinfo->r[i] = (unsigned char)gf.next();
    pinfo->g[i] = (unsigned char)gf.next();
    pinfo->b[i] = (unsigned char)gf.next();
  }
}

void appendComment(PICDESC *pinfo, const std::vector<unsigned char> &text)
{
  size_t old = pinfo->comment ? std::strlen(pinfo->comment) : 0;
  size_t extra = text.size() + (pinfo->comment ? 1 : 0);
  char *c = static_cast<char *>(std::realloc(pinfo->comment, old + extra + 1));
  if (!c) {
    gifWarning("couldn't malloc space for comments\n");
    return;
  }
  if (pinfo->comment) c[old++] = '\n';
  // A NUL inside the data would cut the text short; keep it visible instead.
  for (unsigned char ch : text) c[old++] = ch ? (char)ch : ' ';
  c[old] = '\0';
  pinfo->comment = c;
}

}  // namespace

int LoadGIF(const char *fname, PICDESC *pinfo)
{
  pinfo->pic = nullptr;
  pinfo->comment = nullptr;
  bname = BaseName(fname);

  FILE *fp = qz_fopen(fname, "r");
  if (!fp) return gifError(pinfo, "can't open file");
  std::fseek(fp, 0L, SEEK_END);
  long filesize = std::ftell(fp);
  std::fseek(fp, 0L, SEEK_SET);
  if (filesize < 0) {
    std::fclose(fp);
    return gifError(pinfo, "GIF data read failed");
  }

  GifFile gf;
  std::vector<unsigned char> raster;
  try {
    gf.data.assign((size_t)filesize + 256, 0);
    raster.assign((size_t)filesize + 256, 0);
  } catch (const std::exception &) {  // bad_alloc, or a length beyond any vector
    std::fclose(fp);
    return gifError(pinfo, "not enough memory to read gif file");
  }
  gf.filesize = filesize;
  size_t got = std::fread(gf.data.data(), 1, (size_t)filesize, fp);
  std::fclose(fp);
  if (got != (size_t)filesize) return gifError(pinfo, "GIF data read failed");

  if (DEBUG) std::fprintf(stderr, "LoadGIF: ");

  bool gif89 = std::memcmp(gf.data.data(), "GIF89a", 6) == 0;
  if (!gif89 && std::memcmp(gf.data.data(), "GIF87a", 6) != 0)
    return gifError(pinfo, "not a GIF file");
  gf.pos = 6;

  gf.word();  // screen width and height are not used
  gf.word();
  int flags = gf.next();
  gf.next();  // background index
  int aspect = gf.next();
  if (aspect) {
    if (!gif89) return gifError(pinfo, "corrupt GIF file (screen descriptor)");
    normaspect = (float)(aspect + 15) / 64.0f;
    if (DEBUG) std::fprintf(stderr, "GIF89 aspect = %f\n", normaspect);
  }

  int bitsPerPixel = (flags & 7) + 1;
  int colorMapSize = 1 << bitsPerPixel;
  numcols = colorMapSize;
  int bitMask = colorMapSize - 1;
  bool hasGlobalMap = flags & 0x80;
  if (hasGlobalMap) {
    readColorMap(gf, pinfo, colorMapSize);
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
    long blockPos = gf.pos;
    int block = gf.next();
    if (DEBUG) std::fprintf(stderr, "block type 0x%02x  ", block);

    if (block == 0x21) {
      int fn = gf.next();
      if (DEBUG) std::fprintf(stderr, "GIF extension type 0x%02x\n", fn);
      if (fn == 0x01) {
        SetISTR(0, "%s:  %s", bname, "PlainText extension found in GIF file.  Ignored.");
        gf.skipBlocks();
      } else if (fn == 0x52) {
        int len = gf.next();
        if (len == 2) {
          int num = gf.next(), den = gf.next();
          normaspect = (num && den) ? (float)num / (float)den : 1.0f;
          if (DEBUG)
            std::fprintf(stderr, "GIF87 aspect extension: %d:%d = %f\n\n", num, den, normaspect);
        } else {
          gf.pos += len;
        }
        if (len) gf.skipBlocks();
      } else if (fn == 0xF9) {
        SetISTR(0, "%s:  %s", bname, "Graphic Control Extension in GIF file.  Ignored.");
        gf.skipBlocks();
      } else if (fn == 0xFE) {
        std::vector<unsigned char> text;
        while (gf.pos < gf.filesize) {
          int len = gf.next();
          if (len == 0) break;
          for (int i = 0; i < len && gf.pos < gf.filesize; i++) text.push_back((unsigned char)gf.next());
        }
        appendComment(pinfo, text);
      } else if (fn == 0xFF) {
        gf.skipBlocks();
      } else {
        SetISTR(0, "%s:  Unknown extension 0x%02x in GIF file.  Ignored.", bname, fn);
        gf.skipBlocks();
      }
    } else if (block == 0x2C) {
      if (DEBUG) std::fprintf(stderr, "imagesep (got=%d)  ", gotimage);
      gf.word();  // left and top are not used
      gf.word();
      int w = gf.word(), h = gf.word();
      int iflags = gf.next();
      bool hasLocalMap = iflags & 0x80;
      int localSize = 1 << ((iflags & 7) + 1);

      if (gotimage) {  // later images are skipped
        if (hasLocalMap) gf.pos += 3L * localSize;
        gf.next();  // code size
        gf.skipBlocks();
        continue;
      }

      if (hasLocalMap) readColorMap(gf, pinfo, localSize);
      interlaced = iflags & 0x40;
      if (DEBUG) std::fprintf(stderr, "  at start: offset=0x%lx\n", gf.pos);
      if (const char *bad = CheckPicSize(w, h, 1)) return gifError(pinfo, bad);

      int initCodeSize = gf.next();
      if (initCodeSize > 11) return gifError(pinfo, "corrupt GIF file (LZW code size)");

      // Gather the sub-blocks into one run of data.
      size_t rlen = 0;
      bool trunc = false;
      for (;;) {
        if (gf.pos >= gf.filesize) {
          trunc = true;
          break;
        }
        int len = gf.next();
        if (len == 0) break;
        long avail = gf.filesize - gf.pos;
        if (len > avail) {
          std::memcpy(raster.data() + rlen, gf.data.data() + gf.pos, (size_t)avail);
          rlen += (size_t)avail;
          gf.pos = gf.filesize;
          trunc = true;
          break;
        }
        std::memcpy(raster.data() + rlen, gf.data.data() + gf.pos, (size_t)len);
        rlen += (size_t)len;
        gf.pos += len;
      }
      if (trunc) gifWarning("This GIF file seems to be truncated.  Winging it.");
      if (!hasLocalMap && !hasGlobalMap) gifWarning("No colormap in this GIF file.  Assuming EGA colors.");

      if (DEBUG)
        std::fprintf(stderr, "qz: LoadGIF() - picture is %dx%d, %d bits, %sinterlaced\n", w, h,
                     bitsPerPixel, interlaced ? "" : "non-");

      pinfo->pic = static_cast<unsigned char *>(std::calloc((size_t)w * (size_t)h, 1));
      if (!pinfo->pic) return gifError(pinfo, "couldn't malloc 'pic8'");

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
      if (DEBUG) std::fprintf(stderr, "  at end:   dataptr=0x%lx\n", gf.pos);

      iw = w;
      ih = h;
      gotimage = true;
    } else if (block == 0x3B) {
      if (DEBUG) std::fprintf(stderr, "trailer");
      break;
    } else {
      if (blockPos < gf.filesize) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "Unknown block type (0x%02x) at offset 0x%lx", block,
                      (unsigned long)blockPos);
        if (!gotimage) return gifError(pinfo, msg);
        gifWarning(msg);
      }
      break;
    }
  }
  if (DEBUG) std::fprintf(stderr, "\n");

  if (!gotimage) return gifError(pinfo, "no image data found in GIF file");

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
