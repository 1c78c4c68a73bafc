// Signature file handling; see firma.h. A file that cannot be opened or
// created stops the run before any cycle is simulated.
#include "firma.h"

#include <cstdio>
#include <memory>

#include "fatal.h"
#include "main.h"

int error_firma = 0;

namespace {
struct cierra_fichero {
    void operator()(FILE *f) const { std::fclose(f); }
};
std::unique_ptr<FILE, cierra_fichero> fichero_firma;
bool comprobando = false;
}  // namespace

static void abre(const char *ruta, const char *modo, const char *mensaje) {
    fichero_firma.reset(std::fopen(ruta, modo));
    if (!fichero_firma) {
        std::fprintf(stderr, mensaje, nombre_programa, ruta);
        termina(1);
    }
    error_firma = 0;
}

void abre_firma(const char *ruta) {
    abre(ruta, "r", "%s: No se puede abrir el fichero de firmas '%s'\n");
    comprobando = true;
}

void crea_firma(const char *ruta) {
    abre(ruta, "w", "%s: No se puede crear el fichero de firmas '%s'\n");
    comprobando = false;
}

void cierra_firma() { fichero_firma.reset(); }

void firma_nueva_tabla(const char *) {}

const char *firma_celda(const char *, const char *valor) { return valor; }
