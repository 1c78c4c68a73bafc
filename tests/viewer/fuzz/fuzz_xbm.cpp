// Fuzz target: the X11 bitmap reader.
#include "formats/xbm.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  return qzfuzz::runLoader(LoadXBM, data, size);
}
