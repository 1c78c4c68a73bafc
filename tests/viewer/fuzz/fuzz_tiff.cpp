// Fuzz target: the TIFF reader; the page files of a document go to a
// private folder and are removed after every run, and no other file may be
// left there.
#include <cstdlib>

#include "formats/tiff.h"
#include "fuzz_common.h"

namespace {
char dir[] = "/tmp/qzfuzztiffXXXXXX";

int load(const char *f, PICDESC *p)
{
  return qzfuzz::dropPages(LoadTIFF(f, p), p);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  qzfuzz::privateTmpdir(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  qzfuzz::runLoader(load, data, size);
  qzfuzz::checkEmpty(dir);
  return 0;
}
