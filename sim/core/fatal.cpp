// Fatal stops of the simulator; see fatal.h.
#include "fatal.h"

#include <cstdio>
#include <cstdlib>

static manejador_terminacion_t manejador_actual = nullptr;

void fija_manejador_terminacion(manejador_terminacion_t manejador) {
    manejador_actual = manejador;
}

void termina(int estado) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (manejador_actual) manejador_actual(estado);
    std::exit(estado);
}

void error_fatal(const char *formato, const char *texto) {
    std::fprintf(stderr, formato, texto);
    termina(1);
}

void error_interno(const char *unidad, int linea, const char *mensaje) {
    std::fprintf(stderr, "ERROR (%s:%d): %s\n", unidad, linea, mensaje);
    termina(1);
}
