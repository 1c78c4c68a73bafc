// The GIF writer, through giflib (the registry's writer for GIF): 8-bit
// pictures with their map, 24-bit ones reduced with Conv24to8 first.
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../core/host.h"
#include "../core/conv824.h"
#include "headertext.h"
#include "registry.h"

namespace {
// giflib output callback: UserData is the FILE* passed to EGifOpen; returning fewer bytes than len
// signals a write failure to giflib.
int gifOut(GifFileType *gf, const GifByteType *data, int len)
{
  return (int)std::fwrite(data, 1, (size_t)len, static_cast<FILE *>(gf->UserData));
}
}  // namespace

int WriteGIF(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, int mapColors, int colorstyle,
             const char *comment)
{
  (void)colorstyle;  // the pixels already are in the chosen colours
  size_t n = (size_t)w * (size_t)h;
  unsigned char r[256], g[256], b[256];
  std::unique_ptr<unsigned char, decltype(&std::free)> reduced(nullptr, std::free);
  if (ptype == PIC24) {
    // Conv24to8 fills r, g, b with at most 256 colours; the unique_ptr frees its buffer with free
    // on every return.
    reduced.reset(Conv24to8(pixels, w, h, 256, r, g, b));
    if (!reduced) {
      errno = ENOMEM;
      return -1;
    }
    pixels = reduced.get(), rmap = r, gmap = g, bmap = b;
  }
  int top = 0;
  // Finds the largest index used, stopping at 255, so the map covers mapColors and every index
  // that occurs; 2 is the least because a GIF map has at least one bit.
  for (size_t i = 0; i < n && top < 255; i++) top = std::max(top, (int)pixels[i]);
  int ncolors = std::max({2, mapColors, top + 1});
  if (ncolors > 256) ncolors = 256;
  // GifBitSize rounds up to a power of two; entries past ncolors stay zero. Example: ncolors 5
  // gives bits 3 and 8 entries.
  int bits = GifBitSize(ncolors);
  std::vector<GifColorType> colours((size_t)1 << bits);
  for (int i = 0; i < ncolors; i++) colours[(size_t)i] = GifColorType{rmap[i], gmap[i], bmap[i]};
  ColorMapObject *cmap = GifMakeMapObject(1 << bits, colours.data());
  // A comment extension holds 7-bit ASCII.
  std::string text = comment ? AsciiHeaderText(comment, true) : std::string();
  comment = text.c_str();
  int err = 0;
  GifFileType *gf = cmap ? EGifOpen(fp, gifOut, &err) : nullptr;
  bool ok = gf != nullptr;
  if (ok) {
    // GIF89a is asked for only when a comment extension is written.
    EGifSetGifVersion(gf, comment && *comment);
    ok = EGifPutScreenDesc(gf, w, h, bits, 0, cmap) == GIF_OK;
    if (ok && comment && *comment) ok = EGifPutComment(gf, comment) == GIF_OK;
    ok = ok && EGifPutImageDesc(gf, 0, 0, w, h, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row((size_t)w);
    for (int y = 0; ok && y < h; y++) {
      std::memcpy(row.data(), pixels + (size_t)y * (size_t)w, (size_t)w);
      ok = EGifPutLine(gf, row.data(), w) == GIF_OK;
    }
    // Called even after a failure so that giflib releases gf.
    if (EGifCloseFile(gf, &err) != GIF_OK) ok = false;
  }
  if (cmap) GifFreeMapObject(cmap);
  if (!ok || std::ferror(fp)) {
    // Gives EIO when the failure set no errno.
    if (!errno) errno = EIO;
    return -1;
  }
  return 0;
}

