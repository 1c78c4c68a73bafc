// Fuzz target: the WebP reader.
#include "formats/webp.h"
#include "fuzz_common.h"

// Runs once before any input, so every later runLoader call finds the shared fuzz set-up in place.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // The whole input is the file: unlike the JPEG target, no mode byte is taken off first.
  return qzfuzz::runLoader(LoadWebP, data, size);
}
