// Fuzz target: the PDS/VICAR reader, with a decompressor that always fails
// (Huffman files then fail cleanly and leave no temporary file).
#include <cstdlib>

#include "formats/pds.h"
#include "fuzz_common.h"

namespace {
char dir[] = "/tmp/qzfuzzpdsXXXXXX";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  qzfuzz::privateTmpdir(dir);
  pdsDecompressor = "false";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  qzfuzz::runLoader(LoadPDS, data, size);
  qzfuzz::checkEmpty(dir);
  return 0;
}
