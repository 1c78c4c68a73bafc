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
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ensamblador.h"
#include "estado.h"
#include "main.h"
#include "programa.h"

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
    return fs::path(__FILE__).parent_path() / "../../../examples";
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

// Assembles, links and loads `fuente` in-process, with the default
// configuration, so a test can set machine state by hand around it.
inline void carga_programa(const std::string &fuente, const char *nombre = "prueba.s") {
    escribe_fichero(nombre, fuente);
    configuracion_inicial();
    std::snprintf(nombre_fich, sizeof nombre_fich, " %s", nombre);
    inicializa_programa(&programa, 1);
    inicializa_objeto(&programa.objetos[0], nombre);
    inicializa_estructuras();
    construye_programa();
    Ciclo = 0;
    final = 0;
}

// Three instructions and a little of every data type.
inline const char *const PROGRAMA_PEQUENO =
    "        .data\n"
    "bytes:  .byte 65, 96, 60\n"
    "        .space 1\n"
    "media:  .half -3\n"
    "        .space 2\n"
    "palabra: .word 70000\n"
    "real:   .float 1.5\n"
    "doble:  .dword 123456789\n"
    "d:      .double 2.25\n"
    "        .text\n"
    "        .globl _start\n"
    "_start:\n"
    "        daddi r1, r0, 5\n"
    "        dadd  r2, r1, r1\n"
    "        trap  0\n";
