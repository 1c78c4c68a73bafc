// Support for the HTML report and signature tests: a scratch directory
// that is the working directory for the test's duration, runs of the
// velmora program, a program assembled in-process to set state by hand,
// and small text helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ensamblador.h"
#include "estado.h"
#include "informes.h"
#include "main.h"
#include "programa.h"
#include "simbolos.h"

namespace fs = std::filesystem;

// A fresh directory under /tmp, made the working directory; removed and
// the previous working directory restored at the end.
class DirectorioTemporal {
public:
    DirectorioTemporal() : anterior_(fs::current_path()) {
        char plantilla[] = "/tmp/velmora-html-XXXXXX";
        const char *d = mkdtemp(plantilla);
        if (!d) throw std::runtime_error("mkdtemp");
        ruta_ = d;
        fs::current_path(ruta_);
    }
    ~DirectorioTemporal() {
        std::error_code e;
        fs::current_path(anterior_, e);
        fs::remove_all(ruta_, e);
    }
    const fs::path &ruta() const { return ruta_; }

private:
    fs::path anterior_, ruta_;
};

inline std::string lee_fichero(const fs::path &ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void escribe_fichero(const fs::path &ruta, const std::string &texto) {
    std::ofstream(ruta, std::ios::binary) << texto;
}

inline size_t cuenta(const std::string &texto, const std::string &trozo) {
    size_t n = 0;
    for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) n++;
    return n;
}

// Text between the first `desde` and the next `hasta` after it.
inline std::string entre(const std::string &texto, const std::string &desde,
                         const std::string &hasta) {
    size_t a = texto.find(desde);
    if (a == std::string::npos) return "";
    a += desde.size();
    size_t b = texto.find(hasta, a);
    return texto.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// The build tree's velmora: the test programs live in
// <build>/tests/sim/report.
inline fs::path ruta_velmora() {
    return fs::canonical("/proc/self/exe").parent_path() / "../../../sim/velmora";
}

inline fs::path ruta_ejemplos() {
    return fs::path(RAIZ_FUENTES) / "examples";
}

struct resultado_t {
    int estado;
    std::string salida, errores;
};

// Runs velmora with `argumentos` (already quoted for the shell) in the
// working directory.
inline resultado_t ejecuta_velmora(const std::string &argumentos) {
    std::string orden = "'" + ruta_velmora().string() + "' " + argumentos +
                        " > _salida.txt 2> _errores.txt";
    int r = std::system(orden.c_str());
    resultado_t res{WIFEXITED(r) ? WEXITSTATUS(r) : -1, lee_fichero("_salida.txt"),
                    lee_fichero("_errores.txt")};
    return res;
}

// The test programs link weak stand-ins for the assembler and linker, so
// a program is set up by hand: code at 0x1000 (daddi r1,r0,5; dadd
// r2,r1,r1; trap 0), data at 0x2000 with one item of every type and a
// label on each, and the stack region; default configuration.
inline void monta_programa(const char *nombre = "prueba.s") {
    ofrece_informes();
    configuracion_inicial();
    std::snprintf(nombre_fich, sizeof nombre_fich, " %s", nombre);
    inicializa_estructuras();
    memoria_t &m = programa.memoria;
    inicializa_memoria(&m);
    auto region = [&m](int r, int64_t inicio, int64_t fin) {
        m.region[r].inicio = inicio;
        m.region[r].final = fin;
    };
    region(REGION_CODIGO, 0x1000, 0x100c);
    region(REGION_DATOS, 0x2000, 0x2020);
    region(REGION_PILA, 0xfff8, 0x10000);
    const instruccion_t codigo[] = {
        {OP_DADDI, FORMATO_INMEDIATO, 0, 0, 1, 5, ""},
        {OP_DADD, FORMATO_REGISTRO, 1, 1, 2, 0, ""},
        {OP_TRAP, FORMATO_INMEDIATO, 0, 0, 0, 0, ""},
    };
    for (int i = 0; i < 3; i++) mem_escribe_region_instruc(&m, REGION_CODIGO, 0x1000 + 4 * i, &codigo[i]);
    const int64_t bytes[] = {65, 96, 60};  // 'A', '`', '<'
    for (int i = 0; i < 3; i++) mem_escribe_region_datos(&m, REGION_DATOS, 0x2000 + i, bytes[i], TIPO_BYTE);
    mem_escribe_region_datos(&m, REGION_DATOS, 0x2004, -3, TIPO_HALF);
    mem_escribe_region_datos(&m, REGION_DATOS, 0x2008, 70000, TIPO_WORD);
    float f = 1.5f;
    uint32_t bits_f;
    std::memcpy(&bits_f, &f, 4);
    mem_escribe_region_datos(&m, REGION_DATOS, 0x200c, bits_f, TIPO_FLOAT);
    mem_escribe_region_datos(&m, REGION_DATOS, 0x2010, 123456789, TIPO_DWORD);
    double d = 2.25;
    int64_t bits_d;
    std::memcpy(&bits_d, &d, 8);
    mem_escribe_region_datos(&m, REGION_DATOS, 0x2018, bits_d, TIPO_DOUBLE);
    mmem = &m;
    // Symbols sorted by address, as the linker leaves them.
    struct etiqueta_t {
        const char *nombre;
        int64_t dir;
        int region;
    };
    const etiqueta_t etiquetas[] = {
        {"_start", 0x1000, REGION_CODIGO}, {"bytes", 0x2000, REGION_DATOS},
        {"media", 0x2004, REGION_DATOS},   {"palabra", 0x2008, REGION_DATOS},
        {"real", 0x200c, REGION_DATOS},    {"doble", 0x2010, REGION_DATOS},
        {"d", 0x2018, REGION_DATOS},
    };
    ts_libera_simbolos(&programa.ts);
    simbolo_t **cola = &programa.ts;
    for (const etiqueta_t &e : etiquetas) {
        simbolo_t *s = nuevo_simbolo(e.nombre, e.dir, 0);
        s->region = e.region;
        *cola = s;
        cola = &s->sig;
    }
    Ciclo = 0;
    final = 0;
}

inline void desmonta_programa() {
    ts_libera_simbolos(&programa.ts);
    destruye_memoria(&programa.memoria);
    mmem = nullptr;
}
