// Runs velmora with -x in this process and records every cycle's commit
// slots: for the hand-worked cases and the counterfactual check.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "explica.h"
#include "maquina_prueba.h"

namespace prueba {

// Each cycle's slots, "C" for a retired instruction or the cause's key,
// ways joined by blanks.
inline std::vector<std::string> &ciclos_explicados() {
    static std::vector<std::string> v;
    return v;
}
inline void anota_ciclo_explicado(uint32_t) {
    std::string s;
    for (int v = 0; v < NUM_VIAS_COMMIT; v++) {
        const int8_t c = causa_via[static_cast<size_t>(v)];
        s += (v ? " " : "") + std::string(c == CAUSA_RETIRADAS ? "C" : textos_causa[static_cast<size_t>(c)].clave);
    }
    ciclos_explicados().push_back(s);
}
inline void nada_explica() {}
inline void nada_ciclo_explica(uint32_t) {}
inline void nada_instruc_explica(int64_t, int32_t) {}
inline void nada_fase_explica(const char *, int32_t, int32_t) {}
inline void nada_datos_explica(int, int64_t, int64_t, int) {}
inline const presentacion_t registro_huecos = {
    nada_explica,          nada_explica,         nada_ciclo_explica,   anota_ciclo_explicado,
    nada_explica,          nada_explica,         nada_explica,         nada_instruc_explica,
    nada_fase_explica,     nada_datos_explica,   nullptr};

struct ejecucion_t {
    std::vector<std::string> ciclos;
    std::string salida;
    std::array<int64_t, NUM_CAUSAS> huecos{};
    int64_t total = 0;  // cycles x commit width
};

// Runs velmora in this process with -x, `opciones` and the program text
// `fuente` (or the file `fichero` when given), in a temporary folder, with
// `entrada` as standard input.
inline ejecucion_t ejecuta_explicada(const std::string &fuente, std::vector<std::string> opciones,
                                     const std::string &fichero = "", const std::string &entrada = "") {
    DirectorioTemporal dir;
    std::ofstream(dir / "p.s") << fuente;
    std::ofstream(dir / "entrada.txt") << entrada;
    char actual[4096];
    const std::string anterior = getcwd(actual, sizeof actual) ? actual : "/tmp";
    if (chdir(dir.ruta().c_str()) != 0) ADD_FAILURE() << "chdir";
    if (!std::freopen("entrada.txt", "r", stdin)) ADD_FAILURE() << "stdin";
    std::vector<std::string> args = {"velmora", "-x", "-s"};
    args.insert(args.end(), opciones.begin(), opciones.end());
    args.insert(args.end(), {"-f", fichero.empty() ? "p.s" : fichero});
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    informes = {&registro_huecos, nullptr};
    ciclos_explicados().clear();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    velmora_main(static_cast<int>(argv.size()), argv.data());
    ::testing::internal::GetCapturedStderr();
    ejecucion_t r{ciclos_explicados(), ::testing::internal::GetCapturedStdout(), huecos_causa, huecos_totales()};
    ofrece_informes();
    if (!std::freopen("/dev/null", "r", stdin)) ADD_FAILURE() << "stdin";
    if (chdir(anterior.c_str()) != 0) ADD_FAILURE() << "chdir";
    return r;
}

}  // namespace prueba
