// WebP reader and writer through libwebp. The header is read first, so the
// picture size is checked before anything is allocated; a still picture
// decodes straight into the picture (RGBA first when it has alpha,
// composited in place), an animation through the animation decoder, of
// which the first frame is kept. The writer hands libwebp RGB rows and
// streams its output to the file as it comes. libwebp prints nothing and
// reports by status codes.
#include "webp.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../core/conv824.h"
#include "../ui/misc.h"
#include "alpha.h"
#include "filebytes.h"

int webpQuality = 0;

namespace {

const char *statusText(VP8StatusCode s)
{
  switch (s) {
    case VP8_STATUS_OUT_OF_MEMORY: return "not enough memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "damaged data";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA: return "file ends too soon";
    default: return "cannot decode";
  }
}

// The first frame of an animation as 24-bit pixels; nullptr with *why set.
unsigned char *firstFrame(const unsigned char *data, size_t size, int w, int h, const char **why)
{
  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) return *why = "cannot decode", nullptr;
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  WebPData wd{data, size};
  WebPAnimDecoder *dec = WebPAnimDecoderNew(&wd, &opts);
  if (!dec) return *why = "damaged animation", nullptr;
  uint8_t *frame = nullptr;
  int timestamp = 0;
  unsigned char *pix = nullptr;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec, &info) || (int)info.canvas_width != w || (int)info.canvas_height != h) {
    *why = "damaged animation";
  } else if (!WebPAnimDecoderGetNext(dec, &frame, &timestamp)) {
    *why = "damaged animation frame";
  } else if (!(pix = static_cast<unsigned char *>(std::malloc((size_t)w * (size_t)h * 3)))) {
    *why = "not enough memory";
  } else {
    CompositeRGBA8(frame, pix, (size_t)w * (size_t)h);
  }
  WebPAnimDecoderDelete(dec);
  return pix;
}

// The encoder's output goes straight to the file; the first failing write
// keeps its errno for the caller.
struct WebPOut {
  FILE *fp;
  int err;
};
int writeOut(const uint8_t *data, size_t size, const WebPPicture *picture)
{
  WebPOut *out = static_cast<WebPOut *>(picture->custom_ptr);
  errno = 0;
  if (size == 0 || std::fwrite(data, 1, size, out->fp) == size) return 1;
  out->err = errno ? errno : EIO;
  return 0;
}

}  // namespace

int LoadWebP(const char *fname, PICDESC *pinfo)
{
  auto fail = [&](const char *msg) { return LoadFailed(pinfo, fname, msg); };
  FileBytes fb;
  if (const char *why = StartReading(fb, fname, pinfo, "can't open file")) return fail(why);
  long filesize = (long)fb.size();
  const unsigned char *data = fb.data.data();
  size_t size = fb.size();

  WebPBitstreamFeatures f;
  VP8StatusCode st = WebPGetFeatures(data, size, &f);
  char msg[160];
  if (st != VP8_STATUS_OK) {
    std::snprintf(msg, sizeof msg, "WebP error: %s", statusText(st));
    return fail(msg);
  }
  // Bytes a pixel costs while decoding: an animation's decoder keeps two
  // RGBA canvases besides the picture, a still one RGBA or RGB.
  int costs = f.has_animation ? 4 + 4 + 3 : f.has_alpha ? 4 : 3;
  if (const char *bad = CheckPicSize(f.width, f.height, costs)) return fail(bad);
  int w = f.width, h = f.height;
  size_t n = (size_t)w * (size_t)h;
  WaitCursor();

  unsigned char *pix = nullptr;
  int frames = 1;
  if (f.has_animation) {
    const char *why = nullptr;
    pix = firstFrame(data, size, w, h, &why);
    if (!pix) {
      std::snprintf(msg, sizeof msg, "WebP error: %s", why);
      return fail(msg);
    }
    WebPData wd{data, size};
    if (WebPDemuxer *dmx = WebPDemux(&wd)) {
      frames = (int)WebPDemuxGetI(dmx, WEBP_FF_FRAME_COUNT);
      WebPDemuxDelete(dmx);
    }
  } else {
    pix = static_cast<unsigned char *>(std::malloc(n * (f.has_alpha ? 4 : 3)));
    if (!pix) return fail("not enough memory");
    bool ok = f.has_alpha ? WebPDecodeRGBAInto(data, size, pix, n * 4, w * 4) != nullptr
                          : WebPDecodeRGBInto(data, size, pix, n * 3, w * 3) != nullptr;
    if (!ok) {
      std::free(pix);
      return fail("WebP error: damaged data");
    }
    if (f.has_alpha) {
      CompositeRGBA8(pix, pix, n);
      if (unsigned char *smaller = static_cast<unsigned char *>(std::realloc(pix, n * 3))) pix = smaller;
    }
  }

  pinfo->pic = pix;
  pinfo->type = PIC24;
  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->saveFormat = F_WEBP;
  pinfo->colType = F_FULLCOLOR;
  const char *kind = f.format == 1 ? "lossy" : f.format == 2 ? "lossless" : "mixed";
  if (f.has_animation)
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "WebP, animated, %d frames (first shown)%s.  (%ld bytes)",
                  frames, f.has_alpha ? ", alpha" : "", filesize);
  else
    std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "WebP, %s%s.  (%ld bytes)", kind,
                  f.has_alpha ? ", alpha" : "", filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d WebP.", w, h);
  return 1;
}

bool ProbeWebP(const unsigned char *m, size_t n, const char *)
{
  return n >= 12 && std::memcmp(m, "RIFF", 4) == 0 && std::memcmp(m + 8, "WEBP", 4) == 0;
}

int WriteWebP(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
              const unsigned char *gmap, const unsigned char *bmap)
{
  if (w < 1 || h < 1 || w > WEBP_MAX_DIMENSION || h > WEBP_MAX_DIMENSION) return errno = EFBIG, -1;
  std::unique_ptr<unsigned char, void (*)(void *)> rgb(nullptr, std::free);
  if (ptype != PIC24) {
    rgb.reset(Conv8to24(pixels, w, h, rmap, gmap, bmap));
    if (!rgb) return errno = ENOMEM, -1;
    pixels = rgb.get();
  }
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return errno = EINVAL, -1;
  config.lossless = webpQuality == 0;
  if (!config.lossless) config.quality = (float)webpQuality;
  // Lossless wants the ARGB rows; a YUV import would round the colours.
  picture.use_argb = config.lossless;
  picture.width = w;
  picture.height = h;
  WebPOut out{fp, 0};
  picture.writer = writeOut;
  picture.custom_ptr = &out;
  WaitCursor();
  bool ok = WebPPictureImportRGB(&picture, pixels, w * 3) && WebPEncode(&config, &picture);
  WebPEncodingError why = picture.error_code;
  WebPPictureFree(&picture);
  if (ok) return 0;
  errno = out.err ? out.err : why == VP8_ENC_ERROR_OUT_OF_MEMORY || why == VP8_ENC_OK ? ENOMEM : EIO;
  return -1;
}
