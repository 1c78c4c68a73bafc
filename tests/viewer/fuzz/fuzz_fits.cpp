// Fuzz target: the FITS reader, a quick load and a full load of each input;
// the full load's page files go to a private folder and are removed after
// every run, and no other file may be left there.
#include <cstdlib>

#include "formats/fits.h"
#include "fuzz_common.h"

namespace {
char dir[] = "/tmp/qzfuzzfitsXXXXXX";

int quickLoad(const char *f, PICDESC *p) { return LoadFITS(f, p, 1); }
int fullLoad(const char *f, PICDESC *p)
{
  return qzfuzz::dropPages(LoadFITS(f, p, 0), p);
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
  qzfuzz::runLoader(quickLoad, data, size);
  qzfuzz::runLoader(fullLoad, data, size);
  qzfuzz::checkEmpty(dir);
  return 0;
}
