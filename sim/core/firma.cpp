// Signature files; see firma.h. Invariants: at most one record is open;
// while checking, every item the run produces consumes exactly one line of
// the record, in order, until the first difference (after it nothing more
// is compared: the lines no longer correspond).
#include "firma.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "estado.h"
#include "fatal.h"
#include "prediccion.h"
#include "salida.h"

int error_firma = 0;

namespace {
constexpr const char *CABECERA = "velmora-firmas 1";

struct cierra_fichero {
    void operator()(FILE *f) const { std::fclose(f); }
};

enum class modo_t { ninguno, grabando, comprobando };

std::unique_ptr<FILE, cierra_fichero> fichero;
modo_t modo = modo_t::ninguno;
std::string ruta_firma;
bool programa_visto = false;  // the "programa" line was written or checked
std::string linea;            // the item being recorded or compared
std::string esperada;         // the line read from the record
std::string grabado;          // recorded text returned for the differing cell
bool marca_pendiente = false; // a table line differed: the next cell shows it
}  // namespace

// One line of the record without its newline; false at the end of the file.
static bool lee_linea(std::string &destino) {
    char *buf = nullptr;
    size_t tam = 0;
    ssize_t n = getline(&buf, &tam, fichero.get());
    if (n < 0) {
        std::free(buf);
        return false;
    }
    if (n > 0 && buf[n - 1] == '\n') n--;
    destino.assign(buf, static_cast<size_t>(n));
    std::free(buf);
    return true;
}

static void anade_escapado(std::string &destino, const char *texto) {
    for (const char *c = texto; *c; c++) {
        switch (*c) {
        case '\\': destino += "\\\\"; break;
        case '\t': destino += "\\t"; break;
        case '\n': destino += "\\n"; break;
        default: destino += *c;
        }
    }
}

static void abre(const char *ruta, const char *modo_fichero, const char *mensaje) {
    fichero.reset(modo_fichero[0] == 'w' ? abre_salida(ruta, modo_fichero) : std::fopen(ruta, modo_fichero));
    if (!fichero) {
        std::fprintf(stderr, mensaje, nombre_programa, ruta);
        termina(1);
    }
    ruta_firma = ruta;
    programa_visto = false;
    marca_pendiente = false;
    error_firma = 0;
}

void abre_firma(const char *ruta) {
    abre(ruta, "r", "%s: No se puede abrir el fichero de firmas '%s'\n");
    modo = modo_t::comprobando;
    std::string primera;
    if (!lee_linea(primera) || primera != CABECERA) {
        std::fprintf(stderr, "%s: El fichero '%s' no es un fichero de firmas de %s\n",
                     nombre_programa, ruta, "velmora");
        termina(1);
    }
}

void crea_firma(const char *ruta) {
    abre(ruta, "w", "%s: No se puede crear el fichero de firmas '%s'\n");
    modo = modo_t::grabando;
    std::fprintf(fichero.get(), "%s\n", CABECERA);
}

bool firma_activa() { return modo != modo_t::ninguno && fase_ejecucion != 0; }

// The record ended while the run still shows cells: a difference.
static void fin_prematuro() {
    std::fprintf(stderr, "%s: El fichero de firmas '%s' termina antes que la ejecución (ciclo %u)\n",
                 nombre_programa, ruta_firma.c_str(), Ciclo);
    error_firma = 1;
}

// Records `linea`, or compares it with the next line of the record.
// Returns false on the first difference.
static bool procesa_linea() {
    if (modo == modo_t::grabando) {
        linea += '\n';
        std::fputs(linea.c_str(), fichero.get());
        return true;
    }
    if (error_firma) return true;  // only the first difference is shown
    if (!lee_linea(esperada)) {
        esperada = "(fin del fichero de firmas)";
        fin_prematuro();
        return false;
    }
    if (esperada == linea) return true;
    error_firma = 1;
    return false;
}

// The input file names, written once before the first table and checked
// against the record: another program's record is refused outright.
static void linea_programa() {
    programa_visto = true;
    linea = "programa";
    anade_escapado(linea, nombre_fich);
    if (procesa_linea()) return;
    if (error_firma && esperada.rfind("programa", 0) != 0) return;  // truncated record
    std::fprintf(stderr, "%s: El fichero de firmas '%s' es de otro programa (%s)\n",
                 nombre_programa, ruta_firma.c_str(), esperada.c_str() + 8);
    termina(1);
}

void firma_nueva_tabla(const char *tabla) {
    if (!firma_activa()) return;
    if (!programa_visto) linea_programa();
    char cabecera[64];
    std::snprintf(cabecera, sizeof cabecera, "== ciclo %u ", Ciclo);
    linea = cabecera;
    anade_escapado(linea, tabla);
    if (!procesa_linea()) marca_pendiente = true;
}

const char *firma_celda(const char *campo, const char *valor) {
    if (!firma_activa()) return nullptr;
    if (!programa_visto) linea_programa();
    linea = campo;
    linea += '\t';
    anade_escapado(linea, valor);
    if (!marca_pendiente && procesa_linea()) return nullptr;
    marca_pendiente = false;
    // The recorded line of the same cell gives its text; any other line is
    // shown whole.
    size_t tab = esperada.find('\t');
    bool misma_celda = tab != std::string::npos && esperada.compare(0, tab, campo) == 0;
    grabado = misma_celda ? esperada.substr(tab + 1) : esperada;
    return grabado.c_str();
}

void cierra_firma() {
    if (!fichero) return;
    if (modo == modo_t::grabando) {
        if (!programa_visto) {
            linea = "programa";
            anade_escapado(linea, nombre_fich);
            procesa_linea();
        }
        FILE *f = fichero.release();
        if (std::ferror(f) | std::fclose(f)) {
            std::fprintf(stderr, "%s: Error escribiendo el fichero de firmas '%s'\n",
                         nombre_programa, ruta_firma.c_str());
            termina(1);
        }
    } else if (modo == modo_t::comprobando && !error_firma && programa_visto &&
               lee_linea(esperada)) {
        std::fprintf(stderr,
                     "%s: La ejecución termina antes que el fichero de firmas '%s' (ciclo %u)\n",
                     nombre_programa, ruta_firma.c_str(), Ciclo);
        fichero.reset();
        modo = modo_t::ninguno;
        termina(1);
    }
    fichero.reset();
    modo = modo_t::ninguno;
}
