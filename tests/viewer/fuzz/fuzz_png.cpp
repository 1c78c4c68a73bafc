// Fuzz target: the PNG reader.
#include "formats/png.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  // 16-bit RGBA decodes at 8 bytes a pixel: a smaller limit keeps a long
  // run's memory flat without losing any path.
  picSizeLimit = 1UL << 20;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  return qzfuzz::runLoader(LoadPNG, data, size);
}
