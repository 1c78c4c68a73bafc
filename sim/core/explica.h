// -x ("explica"): where the commit slots of a run went. Every cycle has
// NUM_VIAS_COMMIT slots; a slot that retires nothing is charged to one
// cause, decided from the oldest instruction of the reorder buffer (or its
// absence). The driver calls the hooks below only under -x, so a run
// without it does exactly what it did before.
//
// Invariants: at the end of every cycle, confirmados + the sum of
// perdidos equals Ciclo * NUM_VIAS_COMMIT; causa_via holds the cycle's
// slots, one per way, CAUSA_NINGUNA for those that retired.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "estado.h"

// -x given: written by the command line only.
extern int32_t f_explica;

enum causa_t : int8_t {
    CAUSA_NINGUNA = -1,        // the slot retired an instruction
    CAUSA_RECUPERACION = 0,    // empty buffer after a flush (misprediction, movn/movz)
    CAUSA_BUSQUEDA,            // empty buffer: fetch brought nothing to issue
    CAUSA_LLENO_REORDER,       // empty buffer: issue had stopped, structure full
    CAUSA_LLENO_RS_ENTEROS,
    CAUSA_LLENO_RS_SUMREST,
    CAUSA_LLENO_RS_MULTDIV,
    CAUSA_LLENO_CARGA,
    CAUSA_LLENO_ALMACEN,
    // The head executes (or waits for its write-back) after having waited
    // for an operand: its latency lies on a dependence chain, charged to
    // the kind of the producer it waited for. (The head itself can never be
    // waiting: every older instruction has written back.)
    CAUSA_OPERANDO_CARGA,
    CAUSA_OPERANDO_ENTEROS,
    CAUSA_OPERANDO_SUMREST,
    CAUSA_OPERANDO_MULTDIV,
    CAUSA_OPERADOR,            // operands ready, no free operator
    CAUSA_EJECUCION,           // executing (latency and the write-back cycle)
    CAUSA_ORDEN_MEMORIA,       // a load behind an older store
    CAUSA_BUS,                 // finished, no free bus way
    CAUSA_LLAMADA,             // system call (waiting for stores, or resuming)
    CAUSA_FIN,                 // the program has ended
    NUM_CAUSAS
};

struct texto_causa_t {
    const char *clave;   // short name for the JSON records and the viewer
    const char *texto;   // Spanish name for the tables
    const char *color;   // colour of the bar and the strip
};
extern const std::array<texto_causa_t, NUM_CAUSAS> textos_causa;

// Counters of the run; written by the hooks, read by the reports.
extern int64_t huecos_confirmados;
extern std::array<int64_t, NUM_CAUSAS> huecos_perdidos;
extern std::array<int8_t, MAX_VIAS> causa_via;  // this cycle's slots

// Per static branch: committed executions, taken, mispredicted.
struct salto_estatico_t {
    int64_t ejecuciones, tomados, fallos;
};
extern std::map<int64_t, salto_estatico_t> saltos_estaticos;  // by address

// Data memory (regions 2 and 3) as loaded, to tell what the run changed.
struct copia_region_t {
    int64_t inicio;
    std::vector<uint8_t> datos;
};
extern std::array<copia_region_t, 2> memoria_inicial;

// ---- hooks of the driver (only under -x)
void explica_inicio();                  // before the first cycle
void explica_antes_de_confirmar();      // before each commit way
void explica_tras_confirmar(int via);   // after it
void explica_parada(int32_t codop);     // an issue way stalled with this instruction
void explica_tras_lanzar();             // after every issue way
void explica_tras_transferir();         // after write-back
void explica_espera(int32_t e);         // station e was issued waiting for an operand

// The changed data items, oldest address first: address, type code, value.
struct dato_cambiado_t {
    int64_t dir;
    int32_t tipo;
    valor_t valor;
};
std::vector<dato_cambiado_t> datos_cambiados();
// The registers of one file (integer or FP) that are not zero, with their
// value as the state pages write it.
struct registro_no_nulo_t {
    int numero;
    std::string texto;
};
std::vector<registro_no_nulo_t> registros_no_nulos(bool fp);
// The nearest data label at or below `dir`, as "etiqueta" or
// "etiqueta+8"; empty when there is none.
std::string etiqueta_de_dato(int64_t dir);
// Static branches sorted by mispredictions, most first (then by address).
std::vector<std::pair<int64_t, salto_estatico_t>> saltos_por_fallos();

// All commit slots of the run (cycles x commit width), and the CPI a
// number of them adds: slots over commit width, per committed instruction.
int64_t huecos_totales();
double cpi_de(int64_t huecos);

// The three tables after the statistics: causes, branches, final state.
void imprime_explicacion();
