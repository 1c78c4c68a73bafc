// Fuzz target: the JPEG reader. The first byte picks the load: normal,
// quick, or colour-mapped (8-bit mode locked, Quick or Slow 24->8); the
// rest is the file.
#include "core/host.h"
#include "formats/jpeg.h"
#include "fuzz_common.h"

namespace {
int quickLoad;
int loadJpeg(const char *fname, PICDESC *pd) { return LoadJFIF(fname, pd, quickLoad); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1) return 0;
  int mode = data[0] & 3;
  quickLoad = mode == 1;
  picMode824 = mode >= 2 ? PIC8 : PIC24;
  lock824 = mode >= 2;
  conv24 = mode == 3 ? CONV24_SLOW : CONV24_QUICK;
  return qzfuzz::runLoader(loadJpeg, data + 1, size - 1);
}
