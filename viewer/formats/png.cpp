// PNG reader and writer through libpng. libpng reports errors by longjmp,
// so the functions that call it (decode, encode) keep only plain data in
// their frames and in their callbacks: no C++ object with a destructor may
// lie between setjmp and longjmp. Its messages never reach the terminal:
// errors become one line of the info window, warnings are dropped.
#include "png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "../ui/misc.h"
#include "alpha.h"
#include "filebytes.h"
#include "headertext.h"

int pngCompression = 6;

namespace {

// ---------------------------------------------------------------- reader

// What decode shares with libpng's callbacks and hands back; plain data
// only (see above). pix is malloc'ed and owned by whoever holds it last.
struct PngRead {
  const unsigned char *data;
  size_t size, pos;
  char msg[160];      // libpng's error, or ours
  int ours;           // msg is the viewer's own text, not libpng's
  int phase;          // 0 header, 1 rows, 2 after the rows
  unsigned char *pix; // the decoded rows
  int w, h, colorType, bitDepth, interlaced;
  int channels, outDepth;  // of the decoded rows
  int pic8;                // palette or grey of 8 bits or fewer: indices into map
  unsigned char map[3][256];
  int hasTrns;
  char *comment;  // malloc'ed, nullptr when the file has no text
  size_t commentLen;
};

// Text chunks kept: a chunk decompresses to at most TEXT_MAX bytes (a
// larger one is skipped), and at most TEXT_CHUNKS ancillary chunks are
// stored, so a small file of many compressed chunks cannot claim
// gigabytes.
constexpr png_alloc_size_t TEXT_MAX = 1 << 20;
constexpr png_uint_32 TEXT_CHUNKS = 32;

void onError(png_structp png, png_const_charp text)
{
  PngRead *st = static_cast<PngRead *>(png_get_error_ptr(png));
  std::snprintf(st->msg, sizeof st->msg, "%s", text);
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t n)
{
  PngRead *st = static_cast<PngRead *>(png_get_io_ptr(png));
  if (n > st->size - st->pos) png_error(png, "file ends too soon");
  std::memcpy(out, st->data + st->pos, n);
  st->pos += n;
}

// The bytes libpng may see: libpng allocates an ancillary chunk's declared
// length before reading it, whatever the limits say, so a 100-byte file
// could claim a 2 GB text chunk. The data stops before the first chunk
// (other than IDAT, which libpng streams) that the file cannot hold.
size_t usableBytes(const unsigned char *d, size_t n)
{
  size_t p = 8;
  while (p + 8 <= n) {
    uint32_t len = (uint32_t)d[p] << 24 | (uint32_t)d[p + 1] << 16 | (uint32_t)d[p + 2] << 8 | d[p + 3];
    bool idat = std::memcmp(d + p + 4, "IDAT", 4) == 0;
    if (!idat && (uint64_t)len + 12 > n - p) return p;
    if (std::memcmp(d + p + 4, "IEND", 4) == 0) break;
    p += 12 + (size_t)len;
  }
  return n;
}

// Appends "text" (for the "Comment" keyword) or "key: text" to st->comment.
void addText(PngRead *st, const png_text &t)
{
  bool plain = std::strcmp(t.key, "Comment") == 0;
  size_t klen = plain ? 0 : std::strlen(t.key) + 2;
  size_t tlen = t.text ? t.text_length : 0;
  if (t.compression == PNG_ITXT_COMPRESSION_NONE || t.compression == PNG_ITXT_COMPRESSION_zTXt)
    tlen = t.text ? t.itxt_length : 0;
  if (!plain && klen > 2 + 79) return;
  size_t old = st->commentLen;
  char *c = static_cast<char *>(std::realloc(st->comment, old + 1 + klen + tlen + 1));
  if (!c) return;
  st->comment = c;
  char *p = c + old;
  if (old) *p++ = '\n';
  if (!plain) p += std::snprintf(p, klen + 1, "%s: ", t.key);
  for (size_t i = 0; i < tlen; i++) *p++ = t.text[i] ? t.text[i] : ' ';
  *p = '\0';
  st->commentLen = (size_t)(p - c);
}

// Fills the 8-bit map: the palette, or the grey levels of the depth, with
// any transparency composited over the background.
void buildMap(PngRead *st, png_structp png, png_infop info)
{
  std::memset(st->map, 0, sizeof st->map);
  png_bytep trans = nullptr;
  int ntrans = 0;
  png_color_16p transColor = nullptr;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &trans, &ntrans, &transColor);
  const unsigned char *bg = alphaBackground;
  if (st->colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pal = nullptr;
    int npal = 0;
    png_get_PLTE(png, info, &pal, &npal);
    for (int i = 0; i < npal && i < 256; i++) {
      unsigned a = trans && i < ntrans ? trans[i] : 255;
      st->map[0][i] = Over8(pal[i].red, a, bg[0]);
      st->map[1][i] = Over8(pal[i].green, a, bg[1]);
      st->map[2][i] = Over8(pal[i].blue, a, bg[2]);
    }
    st->hasTrns = trans && ntrans > 0;
  } else {
    int max = (1 << st->bitDepth) - 1;
    for (int i = 0; i <= max; i++) st->map[0][i] = st->map[1][i] = st->map[2][i] = (unsigned char)(i * 255 / max);
    if (transColor && transColor->gray <= max) {
      for (int k = 0; k < 3; k++) st->map[k][transColor->gray] = bg[k];
      st->hasTrns = 1;
    }
  }
}

// Decodes st->data. 1 with the rows in st->pix (phase 2, or 1 when the
// file broke off inside the rows), 0 with st->msg set.
int decode(PngRead *st)
{
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st, onError, onWarning);
  if (!png) return std::snprintf(st->msg, sizeof st->msg, "not enough memory"), 0;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::snprintf(st->msg, sizeof st->msg, "not enough memory"), 0;
  }
  if (setjmp(png_jmpbuf(png))) {
    // Rows already decoded are kept: a cut download still shows its top.
    png_destroy_read_struct(&png, &info, nullptr);
    if (st->phase >= 1) return 1;
    std::free(st->pix);
    st->pix = nullptr;
    return 0;
  }
  png_set_read_fn(png, st, readBytes);
  // Sizes are checked below against the viewer's own limit.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(png, TEXT_MAX);
  png_set_chunk_cache_max(png, TEXT_CHUNKS);
  png_set_benign_errors(png, 1);
  png_read_info(png, info);

  png_uint_32 w, h;
  int interlace;
  png_get_IHDR(png, info, &w, &h, &st->bitDepth, &st->colorType, &interlace, nullptr, nullptr);
  st->interlaced = interlace != PNG_INTERLACE_NONE;
  st->pic8 = st->colorType == PNG_COLOR_TYPE_PALETTE || (st->colorType == PNG_COLOR_TYPE_GRAY && st->bitDepth <= 8);
  // Bytes a pixel takes while decoding, before it is reduced to the picture.
  int bpp = st->pic8 ? 1 : (png_get_valid(png, info, PNG_INFO_tRNS) || (st->colorType & PNG_COLOR_MASK_ALPHA) ? 4 : 3) * (st->bitDepth == 16 ? 2 : 1);
  if (const char *bad = CheckPicSize((long)w, (long)h, bpp)) {
    std::snprintf(st->msg, sizeof st->msg, "%s", bad);
    st->ours = 1;
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  st->w = (int)w;
  st->h = (int)h;

  if (st->pic8) {
    buildMap(st, png, info);
    png_set_packing(png);
  } else {
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_gray_to_rgb(png);
  }
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  st->channels = png_get_channels(png, info);
  st->outDepth = png_get_bit_depth(png, info);
  size_t rowbytes = png_get_rowbytes(png, info);
  if (rowbytes != (size_t)w * (size_t)bpp) png_error(png, "unexpected row layout");

  // calloc: rows a damaged file never reaches stay black.
  st->pix = static_cast<unsigned char *>(std::calloc((size_t)h, rowbytes));
  if (!st->pix) png_error(png, "not enough memory");
  st->phase = 1;
  // Row by row, every pass of an interlaced file over the same rows: no
  // table of row pointers, which for a picture one pixel wide would cost
  // eight times the picture.
  for (int pass = 0; pass < passes; pass++)
    for (png_uint_32 y = 0; y < h; y++) {
      if ((y & 0xffff) == 0) {
        if (PastReadDeadline()) png_error(png, ReadTimeText());
        NoDeadlineThrow inLibpng;
        WaitCursor();
      }
      png_read_row(png, st->pix + (size_t)y * rowbytes, nullptr);
    }
  st->phase = 2;
  png_read_end(png, info);

  png_textp text = nullptr;
  int ntext = 0;
  png_get_text(png, info, &text, &ntext);
  for (int i = 0; i < ntext; i++) addText(st, text[i]);
  png_destroy_read_struct(&png, &info, nullptr);
  return 1;
}

// Reduces decoded RGB/RGBA rows of 8 or 16 bits to 24-bit pixels, in place.
void toPic24(PngRead *st)
{
  size_t n = (size_t)st->w * (size_t)st->h;
  unsigned char *p = st->pix;
  const unsigned char *bg = alphaBackground;
  if (st->outDepth == 8) {
    if (st->channels == 4) CompositeRGBA8(p, p, n);
    return;
  }
  const unsigned char *s = p;
  unsigned char *d = p;
  for (size_t i = 0; i < n; i++, d += 3) {
    uint32_t c[4];
    for (int k = 0; k < st->channels; k++, s += 2) c[k] = (uint32_t)s[0] << 8 | s[1];
    if (st->channels == 4) {
      for (int k = 0; k < 3; k++) d[k] = Over16(c[k], c[3], bg[k]);
    } else {
      for (int k = 0; k < 3; k++) d[k] = Round16(c[k]);
    }
  }
}

const char *kindText(int colorType)
{
  switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE: return "palette";
    case PNG_COLOR_TYPE_GRAY: return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey+alpha";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    default: return "RGBA";
  }
}

}  // namespace

int LoadPNG(const char *fname, PICDESC *pinfo)
{
  auto fail = [&](const char *msg) { return LoadFailed(pinfo, fname, msg); };
  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, "can't open file")) return fail(why);
  long filesize = (long)fb.size();

  PngRead st;
  std::memset(&st, 0, sizeof st);
  st.data = fb.data.data();
  st.size = usableBytes(st.data, fb.size());
  WaitCursor();
  if (!decode(&st)) {
    std::free(st.comment);
    char msg[200];
    std::snprintf(msg, sizeof msg, st.ours ? "%s" : "PNG error: %s", st.msg);
    return fail(msg);
  }
  if (st.phase < 2) SetISTR(1, "%s:  PNG data damaged or cut short (%s).", BaseName(fname), st.msg);

  size_t n = (size_t)st.w * (size_t)st.h;
  if (st.pic8) {
    for (int i = 0; i < 256; i++) {
      pinfo->r[i] = st.map[0][i];
      pinfo->g[i] = st.map[1][i];
      pinfo->b[i] = st.map[2][i];
    }
    pinfo->type = PIC8;
  } else {
    toPic24(&st);
    if (unsigned char *smaller = static_cast<unsigned char *>(std::realloc(st.pix, n * 3))) st.pix = smaller;
    pinfo->type = PIC24;
  }
  pinfo->pic = st.pix;
  pinfo->comment = st.comment;
  pinfo->w = pinfo->normW = st.w;
  pinfo->h = pinfo->normH = st.h;
  pinfo->saveFormat = F_PNG;
  // Grey stays grey over a grey background.
  const unsigned char *bg = alphaBackground;
  bool seeThrough = st.hasTrns || st.channels == 4;
  bool grey = !(st.colorType & PNG_COLOR_MASK_COLOR) && (!seeThrough || (bg[0] == bg[1] && bg[1] == bg[2]));
  pinfo->colType = grey && st.bitDepth == 1 ? F_BWDITHER : grey ? F_GREYSCALE : F_FULLCOLOR;
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "PNG, %d-bit %s%s.  (%ld bytes)", st.bitDepth,
                kindText(st.colorType), st.interlaced ? ", interlaced" : "", filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d PNG.", st.w, st.h);
  return 1;
}

bool ProbePNG(const unsigned char *m, size_t n, const char *)
{
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return n >= 8 && std::memcmp(m, sig, 8) == 0;
}

// ---------------------------------------------------------------- writer

namespace {

// What encode shares with libpng's callbacks; plain data only.
struct PngWrite {
  FILE *fp;
  int err;             // errno of the failed write
  unsigned char *row;  // one row as stored (malloc'ed)
};

void writeBytes(png_structp png, png_bytep data, png_size_t n)
{
  PngWrite *st = static_cast<PngWrite *>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, n, st->fp) != n) {
    st->err = errno ? errno : EIO;
    png_error(png, "write error");
  }
}
void flushBytes(png_structp png)
{
  PngWrite *st = static_cast<PngWrite *>(png_get_io_ptr(png));
  if (std::fflush(st->fp) != 0) {
    st->err = errno ? errno : EIO;
    png_error(png, "write error");
  }
}
void onWriteError(png_structp png, png_const_charp)
{
  PngWrite *st = static_cast<PngWrite *>(png_get_error_ptr(png));
  if (!st->err) st->err = EIO;
  png_longjmp(png, 1);
}

// The picture as encode takes it: stored colour type and depth, the
// palette, and how a row is made from the picture.
struct PngLayout {
  int colorType, depth;
  png_color pal[256];
  int npal;
  unsigned char index[256];  // picture index -> stored value
};

int encode(PngWrite *st, const PngLayout *lay, const unsigned char *pixels, int ptype, int w, int h,
           const char *comment)
{
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, st, onWriteError, onWarning);
  if (!png) return errno = ENOMEM, -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return errno = ENOMEM, -1;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    errno = st->err ? st->err : EIO;
    return -1;
  }
  png_set_write_fn(png, st, writeBytes, flushBytes);
  png_set_compression_level(png, pngCompression < 0 ? 6 : pngCompression > 9 ? 9 : pngCompression);
  // Files no larger than ImageMagick's: zlib's full memory level, and IDAT
  // chunks of 256 KB instead of libpng's 8 KB (12 bytes of framing each).
  png_set_compression_mem_level(png, 9);
  png_set_compression_buffer_size(png, 256 * 1024);
  png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, lay->depth, lay->colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (lay->colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, lay->pal, lay->npal);
  png_text text;
  std::memset(&text, 0, sizeof text);
  // tEXt holds Latin-1 and line feeds.
  std::string latin1 = comment ? Latin1HeaderText(comment) : std::string();
  if (!latin1.empty()) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char *>("Comment");
    text.text = latin1.data();
    text.text_length = latin1.size();
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  // Rows go one byte a pixel to libpng, which packs the small depths.
  if (lay->depth < 8) png_set_packing(png);
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    if (ptype == PIC24) {
      png_write_row(png, const_cast<png_bytep>(pixels + (size_t)y * (size_t)w * 3));
    } else {
      const unsigned char *p = pixels + (size_t)y * (size_t)w;
      for (int x = 0; x < w; x++) st->row[x] = lay->index[p[x]];
      png_write_row(png, st->row);
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

int WritePNG(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, int kind, const char *comment)
{
  if ((unsigned long)w > 0x7fffffffUL || (unsigned long)h > 0x7fffffffUL) return errno = EFBIG, -1;
  PngLayout lay;
  std::memset(&lay, 0, sizeof lay);
  if (ptype == PIC24) {
    lay.colorType = PNG_COLOR_TYPE_RGB;
    lay.depth = 8;
  } else if (kind == PNG_AS_GREY) {
    lay.colorType = PNG_COLOR_TYPE_GRAY;
    lay.depth = 8;
    for (int i = 0; i < 256; i++) lay.index[i] = (unsigned char)i;
  } else if (kind == PNG_AS_BW) {
    lay.colorType = PNG_COLOR_TYPE_GRAY;
    lay.depth = 1;
    for (int i = 0; i < 256; i++) lay.index[i] = MONO(rmap[i], gmap[i], bmap[i]) >= 128;
  } else {
    // The palette holds the distinct colours used, in the order of their
    // first index: a map that repeats a colour stores it once.
    bool used[256] = {};
    size_t n = (size_t)w * (size_t)h;
    for (size_t i = 0; i < n; i++) used[pixels[i]] = true;
    for (int i = 0; i < 256; i++) {
      if (!used[i]) continue;
      int k = 0;
      while (k < lay.npal && !(lay.pal[k].red == rmap[i] && lay.pal[k].green == gmap[i] && lay.pal[k].blue == bmap[i])) k++;
      if (k == lay.npal) lay.pal[lay.npal++] = png_color{rmap[i], gmap[i], bmap[i]};
      lay.index[i] = (unsigned char)k;
    }
    if (lay.npal == 0) lay.pal[lay.npal++] = png_color{0, 0, 0};
    lay.colorType = PNG_COLOR_TYPE_PALETTE;
    lay.depth = lay.npal <= 2 ? 1 : lay.npal <= 4 ? 2 : lay.npal <= 16 ? 4 : 8;
  }
  PngWrite st{fp, 0, nullptr};
  if (ptype != PIC24) {
    st.row = static_cast<unsigned char *>(std::malloc((size_t)w));
    if (!st.row) return errno = ENOMEM, -1;
  }
  int rv = encode(&st, &lay, pixels, ptype, w, h, comment);
  int err = errno;
  std::free(st.row);
  errno = err;
  return rv;
}
