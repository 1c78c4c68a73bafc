// JPEG reader and writer. libjpeg decodes and encodes; this unit is the glue:
// the error manager (libjpeg's fatal errors longjmp back here, so the
// functions that call setjmp hold no C++ object with a destructor, and all
// their state lives in a context reached through a pointer), the COM marker
// reader, quick loads, the colour-mapped decode the 24/8 menu may ask for,
// and the comment with its creator line on the way out. Files are read
// whole into the shared byte reader and decoded from memory; written
// through libjpeg's stdio destination. Budget: the picture, libjpeg's own
// buffers (the coefficients of a progressive file, through
// max_memory_to_use) and the comment are counted against what the decoding
// budget leaves, the comment cut where it would pass it; at most
// MAX_SCANS scans are read.
#include "jpeg.h"

#include "filebytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "../core/host.h"
#include "../ui/misc.h"

int jpegQuality = 75, jpegSmoothing = 0;

namespace {

// The standard error manager and where to jump back to.
struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
  const char *fname;  // messages name its base
};

void showMessage(j_common_ptr cinfo)
{
  auto *err = reinterpret_cast<ErrorMgr *>(cinfo->err);
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
  SetISTR(1, "%s: %s", BaseName(err->fname), buffer);
}

constexpr const char *TOO_LARGE = "Image is too large to load.";
// A progressive file repeats its scans at will; real ones have a dozen.
constexpr int MAX_SCANS = 1000;

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
  auto *err = reinterpret_cast<ErrorMgr *>(cinfo->err);
  // Out of the memory the budget gave libjpeg: said in the budget's words.
  if (err->pub.msg_code == JERR_NO_BACKING_STORE || err->pub.msg_code == JERR_OUT_OF_MEMORY)
    SetISTR(1, "%s:  %s", BaseName(err->fname), TOO_LARGE);
  else
    (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<ErrorMgr *>(cinfo->err)->jump, 1);
}

void progress(j_common_ptr cinfo);

// ---------------------------------------------------------------- reading

// Everything LoadJFIF's decoder touches, outside the frame that calls setjmp.
struct LoadState {
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  jpeg_progress_mgr prog;
  const unsigned char *bytes;
  size_t nbytes;
  long filesize;
  int quick;
  unsigned char *pic;
  char *comment;  // the collected COM text, NUL-terminated
  size_t commentLen;
  bool commentCut;  // a COM marker did not fit in the budget: the rest dropped
  PICDESC *pd;
};

// Fails the load with our own message (line 1 "<base>:  text").
[[noreturn]] void loadFail(LoadState *ls, const char *text)
{
  SetISTR(1, "%s:  %s", BaseName(ls->err.fname), text);
  std::longjmp(ls->err.jump, 1);
}

int nextByte(j_decompress_ptr cinfo)
{
  jpeg_source_mgr *src = cinfo->src;
  if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo))
    loadFail(reinterpret_cast<LoadState *>(cinfo->client_data), "unexpected end of JPEG data");
  src->bytes_in_buffer--;
  return *src->next_input_byte++;
}

// COM marker: appended to the comment unless it holds a zero byte. The
// comment counts against the budget while the file is read: a marker that
// would take it past its share (CommentFits) is skipped, and so is every
// later one.
boolean readComment(j_decompress_ptr cinfo)
{
  auto *ls = reinterpret_cast<LoadState *>(cinfo->client_data);
  int hi = nextByte(cinfo);
  long length = (long)(hi << 8 | nextByte(cinfo)) - 2;
  if (length < 0) loadFail(ls, "corrupt JPEG comment (marker length below 2)");
  if (ls->commentCut || !CommentFits(ls->commentLen, (unsigned long long)length + 1)) {
    ls->commentCut = true;
    (*cinfo->src->skip_input_data)(cinfo, length);
    return TRUE;
  }
  char *grown = static_cast<char *>(std::realloc(ls->comment, ls->commentLen + (size_t)length + 1));
  if (!grown) FatalError("out of memory in qz_process_comment");
  ls->comment = grown;
  char *part = grown + ls->commentLen;
  bool hasZero = false;
  for (long i = 0; i < length; i++) {
    part[i] = (char)nextByte(cinfo);
    if (part[i] == 0) hasZero = true;
  }
  if (!hasZero) {
    ls->commentLen += (size_t)length;
    decodeHeld += (size_t)length;
  }
  grown[ls->commentLen] = '\0';
  return TRUE;
}

void progress(j_common_ptr cinfo)
{
  if (cinfo->is_decompressor && PastReadDeadline())
    loadFail(reinterpret_cast<LoadState *>(cinfo->client_data), ReadTimeText());
  if ((cinfo->progress->pass_counter & 63) == 0) {
    NoDeadlineThrow inLibjpeg;
    WaitCursor();
  }
  auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (cinfo->is_decompressor && d->input_scan_number > MAX_SCANS) {
    char text[64];
    std::snprintf(text, sizeof text, "JPEG file has more than %d scans", MAX_SCANS);
    loadFail(reinterpret_cast<LoadState *>(cinfo->client_data), text);
  }
}

// The bytes libjpeg keeps for the whole image while it decodes: a
// progressive file's coefficients (a 16-bit value per sample of every
// component's blocks).
unsigned long long wholeImageBytes(j_decompress_ptr cinfo)
{
  if (!jpeg_has_multiple_scans(cinfo)) return 0;
  unsigned long long n = 0;
  for (int c = 0; c < cinfo->num_components; c++) {
    const jpeg_component_info &ci = cinfo->comp_info[c];
    n += (unsigned long long)ci.width_in_blocks * ci.height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
  }
  return n;
}

// The reduction of a quick load: 1, 2, 4 or 8.
unsigned quickFactor(JDIMENSION w, JDIMENSION h)
{
  JDIMENSION m = std::min(h / 120, w / 160);
  return m >= 9 ? 8 : m >= 5 ? 4 : m >= 3 ? 2 : 1;
}

// Whether the 24/8 menu asks for colour-mapped decoding, and how.
bool wantColorMapped() { return picMode824 == PIC8 && lock824 && (conv24 == CONV24_QUICK || conv24 == CONV24_SLOW); }

// Decodes into ls; 1 on success. Calls setjmp: no destructors here.
int decode(LoadState *ls)
{
  jpeg_decompress_struct *cinfo = &ls->cinfo;
  if (setjmp(ls->err.jump)) {
    jpeg_destroy_decompress(cinfo);
    return 0;
  }
  jpeg_create_decompress(cinfo);
  cinfo->client_data = ls;
  ls->prog.progress_monitor = progress;
  cinfo->progress = &ls->prog;
  jpeg_set_marker_processor(cinfo, JPEG_COM, readComment);
  jpeg_mem_src(cinfo, ls->bytes, (unsigned long)ls->nbytes);
  jpeg_read_header(cinfo, TRUE);
  jpeg_calc_output_dimensions(cinfo);
  PICDESC *pd = ls->pd;
  pd->normW = (int)cinfo->output_width;
  pd->normH = (int)cinfo->output_height;

  if (ls->quick) {
    cinfo->scale_num = 1;
    cinfo->scale_denom = quickFactor(cinfo->output_width, cinfo->output_height);
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
  }
  bool grey = cinfo->num_components == 1;
  bool colour = cinfo->num_components == 3;
  if (grey) {
    cinfo->out_color_space = JCS_GRAYSCALE;
  } else if (colour) {
    cinfo->out_color_space = JCS_RGB;
    if (!ls->quick && wantColorMapped()) {
      cinfo->quantize_colors = TRUE;
      cinfo->desired_number_of_colors = 256;
      cinfo->two_pass_quantize = conv24 == CONV24_SLOW ? TRUE : FALSE;
      state824 = 1;
    }
  }
  jpeg_calc_output_dimensions(cinfo);
  int w = (int)cinfo->output_width, h = (int)cinfo->output_height;
  SetISTR(0, "Loading %dx%d %s JPEG (%ld bytes)...", w, h, grey ? "Greyscale" : "Color", ls->filesize);

  int comps = cinfo->output_components;
  if (comps != 1 && comps != 3) {
    char text[64];
    std::snprintf(text, sizeof text, "can't read %d-plane JPEG file!", comps);
    loadFail(ls, text);
  }
  // Over the budget is not out of memory: the budget's own words.
  if (const char *why = CheckPicSize(w, h, comps)) loadFail(ls, why);
  // libjpeg's whole-image buffers beside the picture: checked from the
  // header, then held to what is left by libjpeg's own limit.
  unsigned long long picBytes = (unsigned long long)w * (unsigned long long)h * (unsigned)comps;
  unsigned long long coefs = wholeImageBytes(cinfo);
  if (!FitsBudget(picBytes + coefs)) loadFail(ls, TOO_LARGE);
  unsigned long long left = decodeBudget - decodeHeld - picBytes;
  cinfo->mem->max_memory_to_use = (long)std::min<unsigned long long>(left, LONG_MAX);
  ls->pic = static_cast<unsigned char *>(std::malloc((size_t)picBytes));
  if (!ls->pic) loadFail(ls, "can't read JPEG file - out of memory");

  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = ls->pic + (size_t)cinfo->output_scanline * (size_t)w * (size_t)comps;
    jpeg_read_scanlines(cinfo, &row, 1);
  }

  pd->type = comps == 3 ? PIC24 : PIC8;
  if (cinfo->quantize_colors) {
    int n = cinfo->actual_number_of_colors;
    for (int i = 0; i < n && i < 256; i++) {
      pd->r[i] = cinfo->colormap[0][i];
      pd->g[i] = cinfo->colormap[1][i];
      pd->b[i] = cinfo->colormap[2][i];
    }
  } else if (grey) {
    for (int i = 0; i < 256; i++) pd->r[i] = pd->g[i] = pd->b[i] = (unsigned char)i;
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);

  pd->pic = ls->pic;
  ls->pic = nullptr;
  pd->w = w;
  pd->h = h;
  pd->saveFormat = F_JPEG;
  pd->colType = grey ? F_GREYSCALE : F_FULLCOLOR;
  std::snprintf(pd->fullInfo, sizeof pd->fullInfo, "%s JPEG. (%ld bytes)", grey ? "Greyscale" : "Color",
                ls->filesize);
  std::snprintf(pd->shortInfo, sizeof pd->shortInfo, "%dx%d %s JPEG. ", w, h, grey ? "Greyscale " : "Color ");
  pd->comment = ls->comment;
  ls->comment = nullptr;
  return 1;
}

}  // namespace

int LoadJFIF(const char *fname, PICDESC *pinfo, int quick)
{
  FileBytes fb;
  pinfo->pic = nullptr;
  pinfo->comment = nullptr;
  int rv = fb.load(fname);
  if (rv != FileBytes::OK)
    return LoadFailed(pinfo, fname,
                      rv == FileBytes::TOOBIG  ? FileBytes::tooBigText
                      : rv == FileBytes::NOMEM ? "can't read JPEG file - out of memory"
                                               : std::strerror(errno));

  auto *ls = static_cast<LoadState *>(std::calloc(1, sizeof(LoadState)));
  if (!ls) return LoadFailed(pinfo, fname, "can't read JPEG file - out of memory");
  ls->cinfo.err = jpeg_std_error(&ls->err.pub);
  ls->err.pub.error_exit = errorExit;
  ls->err.pub.output_message = showMessage;
  ls->err.fname = fname;
  ls->bytes = fb.here();
  ls->nbytes = fb.left();
  ls->filesize = (long)fb.size();
  ls->quick = quick;
  ls->pd = pinfo;
  int ok = decode(ls);
  // The comment is the receiver's now, no longer the reader's to count.
  decodeHeld -= std::min<unsigned long long>(decodeHeld, ls->commentLen);
  std::free(ls->pic);
  std::free(ls->comment);
  std::free(ls);
  if (!ok) {
    FreePicDesc(pinfo);
    pinfo->pic = nullptr;
    pinfo->comment = nullptr;
  }
  return ok;
}

// ---------------------------------------------------------------- writing

namespace {

constexpr size_t MAXCOM = 65533;  // the text one COM marker holds

// The comment written: the picture's, without its first "CREATOR: " line,
// ending in an empty line, then our creator line. A heap block.
char *buildComment(const char *picComment)
{
  char creator[128];
  std::snprintf(creator, sizeof creator, "%sQZ %s  Quality = %d, Smoothing = %d\n", "CREATOR: ", QZ_VERSION,
                jpegQuality, jpegSmoothing);
  size_t clen = std::strlen(creator);
  size_t plen = picComment ? std::strlen(picComment) : 0;
  char *text = static_cast<char *>(std::malloc(plen + 2 + clen + 1));
  if (!text) FatalError("out of memory in writeJFIF()");
  size_t n = 0;
  if (picComment) {
    const char *drop = nullptr, *dropEnd = nullptr;
    for (const char *line = picComment; *line;) {
      const char *nl = std::strchr(line, '\n');
      const char *end = nl ? nl + 1 : line + std::strlen(line);
      if (std::strncmp(line, "CREATOR: ", 9) == 0) {
        drop = line;
        dropEnd = end;
        break;
      }
      line = end;
    }
    for (const char *s = picComment; *s; s++)
      if (!(drop && s >= drop && s < dropEnd)) text[n++] = *s;
    if (n == 0 || text[n - 1] != '\n') text[n++] = '\n';
    if (n < 2 || text[n - 2] != '\n') text[n++] = '\n';
  }
  std::memcpy(text + n, creator, clen + 1);
  return text;
}

struct SaveState {
  jpeg_compress_struct cinfo;
  ErrorMgr err;
  FILE *fp;
  const unsigned char *pic;
  int w, h, colType;
  char *comment;
};

// Encodes ss; 0 on success, 1 after a libjpeg error. Calls setjmp: no
// destructors here.
int encode(SaveState *ss)
{
  jpeg_compress_struct *cinfo = &ss->cinfo;
  if (setjmp(ss->err.jump)) {
    jpeg_destroy_compress(cinfo);
    return 1;
  }
  jpeg_create_compress(cinfo);
  jpeg_stdio_dest(cinfo, ss->fp);
  cinfo->image_width = (JDIMENSION)ss->w;
  cinfo->image_height = (JDIMENSION)ss->h;
  bool grey = ss->colType == F_GREYSCALE;
  cinfo->input_components = grey ? 1 : 3;
  cinfo->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, jpegQuality, TRUE);
  cinfo->smoothing_factor = jpegSmoothing;
  jpeg_start_compress(cinfo, TRUE);
  // A longer comment than one marker holds goes in consecutive markers;
  // the reader joins them back.
  size_t len = std::strlen(ss->comment);
  for (size_t at = 0; at < len; at += MAXCOM) {
    size_t part = std::min(MAXCOM, len - at);
    jpeg_write_marker(cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(ss->comment + at), (unsigned)part);
  }
  size_t stride = (size_t)ss->w * (size_t)cinfo->input_components;
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(ss->pic + (size_t)cinfo->next_scanline * stride);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return 0;
}

}  // namespace

int writeJFIFComment(FILE *fp, const unsigned char *pixels, int w, int h, int colType, const char *comment)
{
  auto *ss = static_cast<SaveState *>(std::calloc(1, sizeof(SaveState)));
  if (!ss) FatalError("out of memory in writeJFIF()");
  ss->cinfo.err = jpeg_std_error(&ss->err.pub);
  ss->err.pub.error_exit = errorExit;
  ss->err.pub.output_message = showMessage;
  ss->err.fname = "JPEG";
  ss->fp = fp;
  ss->pic = pixels;
  ss->w = w;
  ss->h = h;
  ss->colType = colType;
  ss->comment = buildComment(comment);
  int rv = encode(ss);
  std::free(ss->comment);
  std::free(ss);
  return rv;
}

int writeJFIF(FILE *fp, const unsigned char *pixels, int w, int h, int colType)
{
  return writeJFIFComment(fp, pixels, w, h, colType, picComments);
}

unsigned char *PrepareJPEGData(const unsigned char *pixels, int ptype, int w, int h,
                               const unsigned char *rmap, const unsigned char *gmap,
                               const unsigned char *bmap, int ncolors, int *colType, int *freeIt)
{
  size_t n = (size_t)w * (size_t)h;
  *freeIt = 0;
  if (*colType != F_GREYSCALE) {
    bool allGrey = true;
    if (ptype == PIC24) {
      for (size_t i = 0; i < n && allGrey; i++)
        allGrey = pixels[3 * i] == pixels[3 * i + 1] && pixels[3 * i] == pixels[3 * i + 2];
    } else {
      for (int i = 0; i < ncolors && allGrey; i++) allGrey = rmap[i] == gmap[i] && rmap[i] == bmap[i];
    }
    if (allGrey) {
      *colType = F_GREYSCALE;
    } else if (ptype == PIC24) {
      return const_cast<unsigned char *>(pixels);
    } else {
      auto *image24 = static_cast<unsigned char *>(std::malloc(n ? n * 3 : 1));
      if (!image24) FatalError("writeJPEG: unable to malloc image24\n");
      for (size_t i = 0; i < n; i++) {
        image24[3 * i] = rmap[pixels[i]];
        image24[3 * i + 1] = gmap[pixels[i]];
        image24[3 * i + 2] = bmap[pixels[i]];
      }
      *freeIt = 1;
      return image24;
    }
  }
  auto *image8 = static_cast<unsigned char *>(std::malloc(n ? n : 1));
  if (!image8) FatalError("writeJPEG: unable to malloc image8\n");
  for (size_t i = 0; i < n; i++)
    image8[i] = (unsigned char)(ptype == PIC24 ? MONO(pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2])
                                               : MONO(rmap[pixels[i]], gmap[pixels[i]], bmap[pixels[i]]));
  *freeIt = 1;
  return image8;
}

// A start-of-image marker followed by another marker.
bool ProbeJFIF(const unsigned char *m, size_t n, const char *)
{
  return n >= 3 && m[0] == 0xff && m[1] == 0xd8 && m[2] == 0xff;
}
