// Fuzz target: arbitrary bytes as velmora's argument vector, one argument
// per line; a configuration that is accepted runs a fixed program.
#include "arnes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tam) {
    arnes::ejecuta_opciones(datos, tam);
    return 0;
}
