// Fuzz target: arbitrary bytes as an assembly file; when it assembles and
// links, it runs on the machine its first line chooses (";!<options>")
// for a bounded number of cycles, reports off.
#include "arnes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tam) {
    arnes::ejecuta_programa(datos, tam);
    return 0;
}
