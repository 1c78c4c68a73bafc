// velmora's program flow: command line, the driver of the cycle loop, and
// velmora_main, which the entry point calls once the writers are offered.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "estado.h"

// Driver-local state filled by the command line.
struct argumentos_t {
    std::array<std::array<char, MAX_RUTA>, MAX_FICHEROS> fichero;  // input paths
    int num_ficheros;
    int borrar_html;      // 0 with -n
    int firmas_activas;   // -t or -g seen
    int visto_M;          // -M seen: a later -v is an error
    int sin_ganancias;    // -X: -x without the reruns that measure gains
};
extern argumentos_t argumentos;

// Restores every configuration variable (restablece_configuracion) and
// the driver-local state to the values they hold before the command line
// is read.
void configuracion_inicial();

// Reads the options left to right into the configuration. Errors print
// their message (and usually the usage text) and end through `termina`.
void procesa_argumentos(int argc, char **argv);

// Assembles every input object, links and loads the program into `programa`.
void construye_programa();

// The same from the command line's files alone, then freed: whether the
// program assembles and links (velmora-estudio checks it once per study).
void construye_programa_solo();

// Runs one execution from cycle 1 until `final` is set.
void ejecutar_codigo();

// One whole run of the configuration the options left: both passes with
// the perfect predictors, the statistics on standard output. Files of the
// run (_consola.txt, _log.txt, the trace) go to the working directory.
void simula();

// -x's gains (explica.h): the program run again, quietly, on the base
// machine `args` (velmora's argument vector, its name first) and on each
// cause's idealised one, in this process; the input is replayed for each
// run. Leaves `ganancias` set and the configuration of the last run:
// parse the base's options again afterwards.
void mide_ganancias(const std::vector<std::string> &args);

int velmora_main(int argc, char **argv);
