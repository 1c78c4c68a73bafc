// Runs whole velmora executions in-process, one per input, for the fuzz
// targets and for the tests that replay their corpora.
//
// Each input runs through the real driver (velmora_main) in a private
// working folder, with no standard input and no standard output, for a
// bounded number of cycles. Every fatal stop unwinds back here through the
// termination handler; what a process exit would have released (the open
// trace and signature files, the program, the linked image) is released
// before the next input, so no input sees what an earlier one left.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "estado.h"
#include "etapas.h"
#include "fatal.h"
#include "firma.h"
#include "informes.h"
#include "main.h"
#include "memoria.h"
#include "prediccion.h"
#include "programa.h"
#include "simbolos.h"

namespace arnes {

struct Parada {
    int estado;
};

inline void lanza(int estado) { throw Parada{estado}; }

// Cycles an input may run: enough to reach the progress dots and a few
// thousand branches on small machines, a few hundred on the largest.
// SIN_LIMITE leaves only the driver's own limit.
constexpr uint32_t SIN_LIMITE = UINT32_MAX;
inline uint32_t limite_pedido = 0;  // 0: by the size of the machine
inline uint32_t limite_ciclos = 0;

inline uint32_t limite_para_maquina() {
    const uint32_t tam = static_cast<uint32_t>(std::max(1, TAM_ESTACIONES + TAM_REORDER));
    return std::clamp<uint32_t>(200000 / tam, 100, 3000);
}

// fase_EX_2 plus the bound: the driver ends the run after this cycle.
inline void fase_EX_2_limitada() {
    fase_EX_2();
    if (limite_ciclos == 0) limite_ciclos = limite_pedido ? limite_pedido : limite_para_maquina();
    if (Ciclo >= limite_ciclos) final = 1;
}

// A program that uses every operator class, both branch directions,
// loads behind stores, a system call and a clean end: what the option
// target runs with whatever machine its arguments configure.
inline const char *const PROGRAMA_FIJO = R"(
        .data
v:      .dword 3, -4, 5, 6
x:      .double 2.5
s:      .asciiz "ok"
        .text
        .globl _start
_start: daddi   r1, r0, 3
        l.d     f2, x(r0)
bucle:  ld      r3, v(r0)
        dadd    r3, r3, r1
        sd      r3, v(r0)
        ld      r4, v(r0)
        add.d   f4, f2, f2
        mul.d   f6, f4, f2
        c.lt.d  f2, f4
        dmul    r5, r4, r1
        daddi   r1, r1, -1
        bnez    r1, bucle
        daddi   r2, r0, 4
        daddi   r4, r0, s
        syscall
        daddi   r2, r0, 10
        syscall
)";

// The private working folder, and the files the targets write there.
struct carpeta_t {
    std::string ruta;
    std::string fuente;    // the input as an assembly file
    std::string fijo;      // PROGRAMA_FIJO
};

inline const carpeta_t &carpeta() {
    static const carpeta_t c = [] {
        char plantilla[] = "/tmp/velmora-fuzz-XXXXXX";
        const char *r = mkdtemp(plantilla);
        carpeta_t n;
        n.ruta = r ? r : "/tmp";
        n.fuente = n.ruta + "/entrada.s";
        n.fijo = n.ruta + "/fijo.s";
        if (FILE *f = std::fopen(n.fijo.c_str(), "w")) {
            std::fputs(PROGRAMA_FIJO, f);
            std::fclose(f);
        }
        // Reads of the simulated program see the end of input at once.
        const int nulo = open("/dev/null", O_RDONLY);
        if (nulo >= 0) {
            dup2(nulo, 0);
            close(nulo);
        }
        // Registered while this static is being built, so it runs after
        // its destruction: the command is kept in storage of its own.
        static char borrar[64];
        std::snprintf(borrar, sizeof borrar, "rm -rf '%s'", n.ruta.c_str());
        std::atexit([] {
            if (std::system(borrar) != 0) std::perror("rm");
        });
        return n;
    }();
    return c;
}

inline bool escribe(const std::string &ruta, const uint8_t *datos, size_t tam) {
    FILE *f = std::fopen(ruta.c_str(), "wb");
    if (!f) return false;
    const bool bien = std::fwrite(datos, 1, tam, f) == tam;
    return std::fclose(f) == 0 && bien;
}

// What a process exit would release, so the next input starts clean.
inline void libera_ejecucion() {
    if (f_trace) {
        std::fclose(f_trace);
        f_trace = nullptr;
    }
    fase_ejecucion = 1;
    if (firma_activa()) {
        try {
            cierra_firma();
        } catch (const Parada &) {
        }
    }
    error_firma = 0;
    destruye_objetos_programa(&programa);
    libera_programa(&programa);
    destruye_memoria(&programa.memoria);
    mmem = nullptr;
}

// One execution of velmora_main with `args` (program name not included),
// in the private folder, standard output into the file `salida` of that
// folder (discarded when empty), at most `limite` cycles; the exit status,
// or 0 after a complete run.
inline int ejecuta(const std::vector<std::string> &args, const std::string &salida_en = "",
                   uint32_t limite = 0) {
    const carpeta_t &c = carpeta();
    std::vector<std::string> todos{"velmora"};
    todos.insert(todos.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : todos) argv.push_back(a.data());
    argv.push_back(nullptr);

    char anterior[4096];
    const bool con_anterior = getcwd(anterior, sizeof anterior) != nullptr;
    if (chdir(c.ruta.c_str()) != 0) return -1;
    std::fflush(stdout);
    const int salida = dup(1);
    const int destino = salida_en.empty() ? open("/dev/null", O_WRONLY)
                                          : open(salida_en.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (destino >= 0) {
        dup2(destino, 1);
        close(destino);
    }

    fija_manejador_terminacion(lanza);
    ofrece_informes();
    etapas = etapas_reales;
    etapas.fase_EX_2 = fase_EX_2_limitada;
    limite_pedido = limite;
    limite_ciclos = 0;
    int estado = 0;
    try {
        estado = velmora_main(static_cast<int>(todos.size()), argv.data());
    } catch (const Parada &p) {
        estado = p.estado;
    }
    libera_ejecucion();
    etapas = etapas_reales;
    fija_manejador_terminacion(nullptr);

    std::fflush(stdout);
    if (salida >= 0) {
        dup2(salida, 1);
        close(salida);
    }
    if (con_anterior && chdir(anterior) != 0) std::perror("chdir");
    return estado;
}

// Options a run target input may set on its first line, after ";!": the
// machine, the predictor, the memory policy and the report kind (-j, -J,
// -w turn the reports on). Files and signatures are the option target's
// business.
inline bool opcion_de_maquina(const std::string &palabra) {
    return palabra.size() >= 2 && palabra[0] == '-' &&
           std::strchr("ealmrvMpbLGHdjJw", palabra[1]);
}

// Cycles of a run with the reports on: every one of them writes pages.
constexpr uint32_t CICLOS_CON_INFORMES = 30;

inline bool opcion_con_valor(char opcion) { return std::strchr("ftgealmrvpbLGHd", opcion); }

inline bool con_informes(const std::vector<std::string> &args) {
    for (const std::string &a : args)
        if (a == "-j" || a == "-J" || a == "-w") return true;
    return false;
}

// Arguments of a run target input whose text is in the file `fuente`:
// -n, -s unless a report option asks for reports, the options of a first
// line ";!<options>", the file.
inline std::vector<std::string> argumentos_programa(const std::string &texto,
                                                    const std::string &fuente) {
    std::vector<std::string> args{"-n"};
    if (texto.rfind(";!", 0) == 0) {
        const std::string linea = texto.substr(2, texto.find('\n') - 2);
        std::vector<std::string> palabras;
        for (size_t p = 0; p < linea.size();) {
            const size_t fin = std::min(linea.find_first_of(" \t\r", p), linea.size());
            if (fin > p) palabras.push_back(linea.substr(p, fin - p).c_str());
            p = fin + 1;
        }
        for (size_t i = 0; i < palabras.size(); i++) {
            if (!opcion_de_maquina(palabras[i])) continue;
            args.push_back(palabras[i]);
            if (opcion_con_valor(palabras[i][1]) && i + 1 < palabras.size())
                args.push_back(palabras[++i]);
        }
    }
    if (!con_informes(args)) args.insert(args.begin(), "-s");
    args.push_back("-f");
    args.push_back(fuente);
    return args;
}

// Arguments of an option target input: one per line, cut at a NUL as argv
// would be. Input files always name `fijo` and signature files `firma`,
// so no input reads or writes outside the folder they are in.
inline std::vector<std::string> argumentos_opciones(const std::string &texto,
                                                    const std::string &fijo,
                                                    const std::string &firma) {
    std::vector<std::string> args;
    for (size_t p = 0; p <= texto.size() && args.size() < 64;) {
        const size_t fin = std::min(texto.find('\n', p), texto.size());
        args.push_back(texto.substr(p, fin - p).c_str());
        p = fin + 1;
    }
    if (!texto.empty() && texto.back() == '\n') args.pop_back();
    for (size_t i = 0; i + 1 < args.size(); i++) {
        const std::string &a = args[i];
        if (a.size() < 2 || a[0] != '-' || !opcion_con_valor(a[1])) continue;
        if (a[1] == 'f') args[i + 1] = fijo;
        else if (a[1] == 't' || a[1] == 'g') args[i + 1] = firma;
        i++;
    }
    return args;
}

// Run target: the input is an assembly file.
inline int ejecuta_programa(const uint8_t *datos, size_t tam) {
    const carpeta_t &c = carpeta();
    if (!escribe(c.fuente, datos, tam)) return 0;
    const std::string texto(reinterpret_cast<const char *>(datos), tam);
    const std::vector<std::string> args = argumentos_programa(texto, c.fuente);
    return ejecuta(args, "", con_informes(args) ? CICLOS_CON_INFORMES : 0);
}

// Option target: the input is the argument vector, one argument per line.
inline int ejecuta_opciones(const uint8_t *datos, size_t tam) {
    const carpeta_t &c = carpeta();
    const std::string texto(reinterpret_cast<const char *>(datos), tam);
    const std::string firma = c.ruta + "/firma.sign";
    // A record of an earlier input would make the next -t depend on it.
    std::remove(firma.c_str());
    return ejecuta(argumentos_opciones(texto, c.fijo, firma));
}

}  // namespace arnes
