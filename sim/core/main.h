// Entry point of velmora: command line, configuration print, program flow.
#pragma once

#include <array>

#include "estado.h"

// Cycles with report pages; a run never goes past CICLOS_MAXIMOS.
constexpr uint32_t CICLOS_VISUALIZADOS = 99;
constexpr uint32_t CICLOS_MAXIMOS = 100000;

// Driver-local state filled by the command line.
struct argumentos_t {
    std::array<std::array<char, MAX_RUTA>, MAX_FICHEROS> fichero;  // input paths
    int num_ficheros;
    int borrar_html;      // 0 with -n
    int firmas_activas;   // -t or -g seen
    int visto_M;          // -M seen: a later -v is an error
};
extern argumentos_t argumentos;
extern const char *nombre_programa;

// Restores every configuration variable and the driver-local state to the
// values they hold before the command line is read.
void configuracion_inicial();

// Reads the options left to right into the configuration. Errors print
// their message (and usually the usage text) and end through `termina`.
void procesa_argumentos(int argc, char **argv);

// Lists every configuration variable with its value.
void imprime_config();

// Text of a predictor kind, for the configuration print and the reports.
const char *texto_predictor(int32_t tipo);

// Assembles every input object, links and loads the program into `programa`.
void construye_programa();

// Runs one execution from cycle 1 until `final` is set.
void ejecutar_codigo();

// Final statistics of the run on standard output.
void imprime_estadisticas();

int velmora_main(int argc, char **argv);
