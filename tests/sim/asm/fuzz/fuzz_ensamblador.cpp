// Fuzz target: arbitrary bytes as one source file, assembled and, when
// that succeeds, linked and loaded. Every fatal stop unwinds back here
// through the termination handler, and each input starts from a fresh
// program record, object and scanner.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ensamblador.h"
#include "fatal.h"
#include "memoria.h"
#include "programa.h"
#include "simbolos.h"

namespace {

struct Parada {
    int estado;
};

void lanza(int estado) { throw Parada{estado}; }

const std::string &ruta_fuente() {
    static const std::string ruta = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string r = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_asm_" +
                        std::to_string(getpid()) + ".s";
        std::atexit([] { std::remove(ruta_fuente().c_str()); });
        return r;
    }();
    return ruta;
}

bool escribe(const uint8_t *datos, size_t tam) {
    FILE *f = std::fopen(ruta_fuente().c_str(), "wb");
    if (!f) return false;
    const bool bien = std::fwrite(datos, 1, tam, f) == tam;
    return std::fclose(f) == 0 && bien;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tam) {
    if (!escribe(datos, tam)) return 0;
    fija_manejador_terminacion(lanza);
    programa_t &p = programa;
    inicializa_programa(&p, 1);
    try {
        inicializa_objeto(&p.objetos[0], ruta_fuente().c_str());
        ensamblador(&p.objetos[0]);
        inicializa_memoria(&p.memoria);
        enlazador(&p);
        cargador(&p);
    } catch (const Parada &) {
    }
    destruye_objetos_programa(&p);
    libera_programa(&p);
    destruye_memoria(&p.memoria);
    fija_manejador_terminacion(nullptr);
    return 0;
}
