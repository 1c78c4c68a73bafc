// Fuzz target: the thumbnail reader. Thumbnail files come from directories
// anyone may write; whatever the bytes, an accepted thumbnail must be within
// the limits and hold exactly w x h pixels, and a refused one must leave the
// entry as it was. However long the file, no more than a header's bytes
// and a thumbnail's pixels are read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "formats/thumbs.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0) return 0;
  FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  if (!fp) return 0;
  BFIL bf;
  bf.name = "picture";
  int got = readThumbStream(fp, &bf);
  long at = std::ftell(fp);
  std::fclose(fp);
  if (at > THUMB_HEADER_MAX + 2 * 256 + THUMB_MAXW * THUMB_MAXH) std::abort();
  switch (got) {
    case THUMB_PICTURE:
      if (bf.ftype != BF_HAVEIMG || bf.w < 1 || bf.w > THUMB_MAXW || bf.h < 1 || bf.h > THUMB_MAXH ||
          bf.pimage.size() != (size_t)bf.w * (size_t)bf.h || bf.imginfo.size() > 255)
        std::abort();
      break;
    case THUMB_BUILTIN:
      if ((bf.ftype != BF_ERROR && bf.ftype != BF_UNKNOWN) || !bf.pimage.empty() || bf.w != BUILTIN_ICON_SIZE)
        std::abort();
      break;
    case THUMB_IGNORED:
    case THUMB_BOGUS:
      if (bf.ftype != BF_FILE || !bf.pimage.empty() || !bf.imginfo.empty() || bf.w || bf.h) std::abort();
      break;
    default:
      std::abort();
  }
  return 0;
}
