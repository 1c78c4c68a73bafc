// Weak stand-ins for the assembler and linker, so the driver tests link
// before those units exist; the real definitions win as soon as they do.
#include "ensamblador.h"
#include "programa.h"

__attribute__((weak)) programa_t programa;
__attribute__((weak)) void ensamblador(objeto_t *) {}
__attribute__((weak)) void inicializa_programa(programa_t *, int) {}
__attribute__((weak)) void inicializa_objeto(objeto_t *, const char *) {}
__attribute__((weak)) void destruye_objeto(objeto_t *) {}
__attribute__((weak)) void destruye_objetos_programa(programa_t *) {}
__attribute__((weak)) void enlazador(programa_t *) {}
__attribute__((weak)) void concatena_objetos(programa_t *) {}
__attribute__((weak)) void cargador(programa_t *) {}
