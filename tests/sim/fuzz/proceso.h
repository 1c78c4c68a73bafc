// Runs the built velmora program as a process, as the fuzz harness would
// run it in process: the tests replay corpora and configurations through
// the real program, whose sanitizer reports end up in its error stream.
#pragma once

#include <sys/wait.h>

#include <string>
#include <vector>

#include "maquina_prueba.h"

namespace arnes {

struct proceso_t {
    int estado;  // exit status, or 128 + signal
    std::string salida, errores;
};

inline std::string entre_comillas(const std::string &s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// velmora with `args` in the folder `dir`, no standard input.
inline proceso_t ejecuta_proceso(const std::string &dir, const std::vector<std::string> &args) {
    std::string orden = "cd " + entre_comillas(dir) + " && " +
                        entre_comillas(prueba::programa_velmora());
    for (const std::string &a : args) orden += " " + entre_comillas(a);
    orden += " </dev/null >salida.txt 2>errores.txt";
    const int s = std::system(orden.c_str());
    proceso_t r;
    r.estado = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    r.salida = prueba::lee_fichero(dir + "/salida.txt");
    r.errores = prueba::lee_fichero(dir + "/errores.txt");
    return r;
}

// A sanitizer's report in an error stream.
inline bool informe_sanitizer(const std::string &errores) {
    return errores.find("Sanitizer") != std::string::npos ||
           errores.find("runtime error:") != std::string::npos;
}

}  // namespace arnes
