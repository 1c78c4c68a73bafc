// Fatal stops of the simulator; see fatal.h.
#include "fatal.h"

#include <cstdio>
#include <cstdlib>

#include <array>

const char *nombre_programa = "velmora";

static manejador_terminacion_t manejador_actual = nullptr;

static std::array<void (*)(), 8> acciones;
static size_t num_acciones = 0;

void al_terminar(void (*accion)()) {
    for (size_t i = 0; i < num_acciones; i++)
        if (acciones[i] == accion) return;
    if (num_acciones == acciones.size()) error_interno("fatal", __LINE__, "Demasiadas acciones finales");
    acciones[num_acciones++] = accion;
}

void fija_manejador_terminacion(manejador_terminacion_t manejador) {
    manejador_actual = manejador;
}

manejador_terminacion_t manejador_terminacion() { return manejador_actual; }

void termina(int estado) {
    // Taken off the list first: an action that itself stops the run must
    // not run the actions again.
    while (num_acciones > 0) acciones[--num_acciones]();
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
