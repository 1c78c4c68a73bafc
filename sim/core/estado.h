// Configuration and machine state of the superscalar simulator: global
// tables shared by every stage and read by the reports. No table grows;
// the configured sizes always fit the fixed capacities below (the option
// parser and `inicializa_estructuras` reject what does not).
//
// A tag field (Q1, Q2, rob, dest) holding MARCA_NULA (4096) means "no
// producer": the companion value is present. `orden` is the age used for
// every oldest-first choice.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "instruccion.h"

// Fixed capacities.
constexpr int MAX_ESTACIONES = 4096;
constexpr int MAX_REORDER = 4096;
constexpr int MAX_OPERADORES = 100;
constexpr int MAX_BUFFER_PREDIC = 16;
constexpr int MAX_VIAS = 16;
constexpr int MAX_GLOBAL = 16;
constexpr int MAX_FICHEROS = 5;
constexpr int TAM_NOMBRE_FICH = 160;
constexpr int MAX_RUTA = 4096;
constexpr int MAX_BITS_CONTADOR = 31;  // a wider counter would overflow int32
constexpr int32_t MARCA_NULA = 4096;

// A 64-bit register or operand cell, copied as raw bytes between tables.
// A single occupies the first 4 bytes; a paired single both halves.
union valor_t {
    int64_t int_d;
    double fp_d;
    float fp_s;
    float fp_ps[2];
};
static_assert(sizeof(valor_t) == 8);

// ---------------------------------------------------------------- configuration
// Written by the command line (main) only; read by everyone.
extern int32_t NUM_INICIO_ENTEROS, TEVAL_ENTEROS, TAM_RS_ENTEROS, NUM_OPER_ENTEROS;
extern int32_t NUM_INICIO_SUMREST, TEVAL_SUMREST, TAM_RS_SUMREST, NUM_OPER_SUMREST;
extern int32_t NUM_INICIO_MULTDIV, TEVAL_MULTDIV, TAM_RS_MULTDIV, NUM_OPER_MULTDIV;
extern int32_t NUM_INICIO_MEMDATOS, TEVAL_MEMDATOS, TAM_BUFFER_CARGA, TAM_BUFFER_ALMACEN,
    NUM_OPER_MEMDATOS;
extern int32_t NUM_INICIO_DIRECCIONES, TEVAL_DIRECCIONES, NUM_OPER_DIRECCIONES;
extern int32_t TAM_REORDER;
extern int32_t NUM_VIAS_ISSUE, NUM_VIAS_BUS, NUM_VIAS_COMMIT;
extern int32_t TAM_BUFFER_PREDIC;
extern int32_t tipo_predictor;
extern int32_t n_bits_pred_local;
extern char subtipo_pred_local;
extern int32_t n_bits_branch_mask_local;
extern int32_t n_bits_pred_global;
extern char subtipo_pred_global;
extern int32_t n_bits_branch_mask_global;
extern int32_t n_bits_pred_hybrid;
extern int32_t dep_mem;
extern int32_t f_depuracion;
// A run that prints nothing and writes no file (the reruns of -x): set by
// the driver around such a run only.
extern bool ejecucion_muda;
extern int32_t f_etiquetas;
extern int32_t html_merge;
extern char nombre_fich[TAM_NOMBRE_FICH];

// Predictor kinds (`tipo_predictor`).
enum : int32_t {
    PRED_HIBRIDO = 0,
    PRED_GLOBAL_SAT = 1,
    PRED_GLOBAL_HIST = 2,
    PRED_LOCAL_SAT = 3,
    PRED_LOCAL_HIST = 4,
    PRED_1BIT = 5,
    PRED_2BIT_HIST = 6,
    PRED_2BIT_SAT = 7,
    PRED_PERFECTO = 8,
    PRED_CLARIVIDENTE = 9,
    PRED_NOT_TAKEN = 10,
};

// One operator class as its option gives it: operators, latency,
// reservation stations (memory: load and store buffers).
struct omision_clase_t {
    int32_t num, lat, er, tl, te;
};

// The configuration before the command line is read. A 0 in a field of
// -e, -a, -m or -l also means the class's value here. This is the only
// place that states them.
struct omision_t {
    omision_clase_t enteros, sumrest, multdiv, memdatos;
    int32_t direcciones_lat, reorder, vias, buffer_predic, tipo_predictor;
    int32_t bits_pred_local, bits_mask_local, bits_pred_global, bits_mask_global, bits_hybrid;
    char subtipo;
    uint32_t ciclos_maximos, visible_desde, visible_hasta;
};
inline constexpr omision_t OMISION = {
    .enteros = {1, 1, 5, 0, 0},
    .sumrest = {1, 4, 3, 0, 0},
    .multdiv = {1, 7, 2, 0, 0},
    .memdatos = {1, 2, 0, 3, 3},
    .direcciones_lat = 1,
    .reorder = 20,
    .vias = 1,
    .buffer_predic = 2,
    .tipo_predictor = PRED_1BIT,
    .bits_pred_local = 1,
    .bits_mask_local = 0,
    .bits_pred_global = 1,
    .bits_mask_global = 1,
    .bits_hybrid = 1,
    .subtipo = 's',
    .ciclos_maximos = 100000,
    .visible_desde = 1,
    .visible_hasta = 99,
};

// Puts every configuration variable back to OMISION (and the report slots
// to the HTML writer when the program offers one).
void restablece_configuracion();

// Derived by inicializa_estructuras.
extern int32_t TAM_ESTACIONES;
extern int32_t INICIO_RS_ENTEROS, FIN_RS_ENTEROS;
extern int32_t INICIO_RS_SUMREST, FIN_RS_SUMREST;
extern int32_t INICIO_RS_MULTDIV, FIN_RS_MULTDIV;
extern int32_t INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA;
extern int32_t INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN;
extern int32_t INICIO_REORDER, FIN_REORDER;
extern int32_t INICIO_OP_ENTEROS, FIN_OP_ENTEROS;
extern int32_t INICIO_OP_SUMREST, FIN_OP_SUMREST;
extern int32_t INICIO_OP_MULTDIV, FIN_OP_MULTDIV;
extern int32_t INICIO_OP_DIRECCIONES, FIN_OP_DIRECCIONES;
extern int32_t INICIO_OP_MEMDATOS, FIN_OP_MEMDATOS;
extern int32_t NUM_OPERADORES;

// ---------------------------------------------------------------- report slots
// Cycles with report pages (-i desde:hasta; the JSON records go one cycle
// further) and the cycle limit (-C): written by the command line only.
extern uint32_t visible_desde, visible_hasta;
extern uint32_t ciclos_maximos;
// Limits of -C and of the window of -i.
constexpr uint32_t MAX_CICLOS = 1000000000;
constexpr uint32_t MAX_VENTANA = 1000;

// The ten report operations; the core calls only through `presentacion`.
struct presentacion_t {
    void (*imprime_inicio)();                                   // 0
    void (*imprime_final)();                                    // 1
    void (*inicio_ciclo)(uint32_t ciclo);                       // 2
    void (*fin_ciclo)(uint32_t ciclo);                          // 3
    void (*imprime_estado)();                                   // 4
    void (*imprime_crono)();                                    // 5
    void (*imprime_predictor)();                                // 6
    void (*init_instruc)(int64_t PC, int32_t orden);            // 7
    void (*muestra_fase)(const char *texto, int32_t orden, int32_t resaltado);  // 8
    void (*muestra_datos)(int region, int64_t inicio, int64_t fin, int modo);   // 9
    // Asked once a cycle, after inicio_ciclo: true when init_instruc and
    // muestra_fase will do nothing until the next cycle. Null: they may act.
    bool (*sin_fases)();                                        // 10
};
// The slots in use: set by the command line from `informes`.
extern presentacion_t presentacion;
// Every slot does nothing: a run without a report.
extern const presentacion_t presentacion_nula;
// The current cycle's answer of presentacion.sin_fases, written by the
// driver (ejecutar_codigo) and false outside its loop. The stages call the
// two per-slot operations through fase_vista / instruccion_vista, which
// skip them while it holds: most cycles of a long run draw nothing, and
// two calls per slot and stage are a good part of the time there.
extern bool fases_calladas;
inline void instruccion_vista(int64_t PC, int32_t orden) {
    if (!fases_calladas) presentacion.init_instruc(PC, orden);
}
inline void fase_vista(const char *texto, int32_t orden, int32_t resaltado) {
    if (!fases_calladas) presentacion.muestra_fase(texto, orden, resaltado);
}

// The writers the program offers. The core never names a report: the
// program's entry point (or a test) fills this before the command line is
// read; -J chooses `json`, otherwise `html`. A null one means no report.
struct informes_t {
    const presentacion_t *html;
    const presentacion_t *json;
};
extern informes_t informes;

// ---------------------------------------------------------------- machine state
struct info_pred_t {
    int32_t mask_global;
    int32_t mask_local;
    int32_t pred_global;
    int32_t pred_local;
};

// Reservation station or load/store buffer.
struct estacion_t {
    int32_t ocupado;
    int32_t op;
    int32_t Q1;
    valor_t V1;        // loads and stores: the base register
    int32_t Q2;
    valor_t V2;        // stores: the datum; jump-register: the predicted target
    int64_t dir;
    int64_t desp;
    char desp_texto[64];
    int32_t conf;      // store buffers: committed
    int32_t est;       // ESTADO_*
    int32_t operador;
    valor_t result;
    int32_t cond;
    int32_t rob;
    int32_t excepcion; // EXC_*
    int32_t tipo_result;
    int32_t orden;
};

// Station states (`est`).
enum : int32_t {
    EST_ESPERA = 0,        // waiting for operands or an operator
    EST_DIRECCION = 1,     // address computed (loads and stores)
    EST_EJECUCION = 2,     // being executed by an operator
    EST_FINALIZADA = 3,    // finished, waiting for the bus
};

// Kinds of result (`tipo_result`).
enum : int32_t {
    RES_EXCEPCION = 0,
    RES_VALOR = 1,
    RES_CONDICION = 2,
    RES_DESTINO = 3,
};

// Exception codes.
enum : int32_t {
    EXC_NINGUNA = 0,
    EXC_FUERA_CODIGO = 1,     // fetch outside the code region
    EXC_DIR_ILEGAL = 2,       // illegal data address
    EXC_PC_DESALINEADO = 3,   // misaligned fetch address
    EXC_DIR_DESALINEADA = 4,  // misaligned data address
};

struct reorder_t {
    int32_t ocupado;
    int32_t op;
    int32_t completado;
    int64_t dest;      // register, or the store buffer for stores
    valor_t valor;
    int64_t dir;
    int32_t cond;
    int32_t pred;
    info_pred_t info_pred;
    int64_t dir_pred;
    int32_t exc;
    int64_t pc;
    int32_t orden;
};

struct reg_t {
    valor_t valor;
    int32_t rob;
};

struct btb_t {
    int64_t pc;        // -1 when empty
    int32_t estado;
    int64_t destino;
    std::array<int32_t, MAX_GLOBAL> v_estado;
    int32_t selector;
    int32_t orden;
};

// Operator class codes (`tipo` of an operator record) are the values of
// clase_operador in instruccion.h: ENTEROS, SUMREST, MULTDIV, MEMDATOS,
// DIRECCIONES.
struct operador_t {
    int32_t ocupado;
    int32_t tipo;
    int32_t estacion;
    int32_t rob;
    int32_t ciclo;
    int32_t Teval;
};

struct bus_t {
    int32_t ocupado;
    int32_t rob;
    valor_t valor;
    int32_t cond;
    int32_t normal;
};

struct control_t {
    int64_t PC;
    int32_t parar;
    int32_t anular;
    int32_t detener;
    int32_t orden;
};

// Fetch latch. Copied whole several times per slot and cycle: the fields
// are ordered (and the flags narrow) so that it has no padding and takes
// 64 bytes on a 32-bit target, the most the compiler copies inline there.
struct IF_ISS_t {
    instruccion_t instruccion;
    int32_t orden;
    int32_t excepcion;
    int64_t PC;
    int32_t prediccion;
    int8_t anulada;
    int8_t lanzada;
    info_pred_t info_pred;
    int64_t dir_pred;
};

struct estadisticas_t {
    int64_t ciclos;
    int64_t instrucciones;
    int64_t op_cf;
    int64_t saltos_buscados;
    int64_t saltos_btb;
    int64_t saltos_ejecutados;
    int64_t saltos_acertados;
};

// Occupancy indices of max_util / aver_util.
enum : int {
    UTIL_RS_ENTEROS = 0, UTIL_RS_SUMREST, UTIL_RS_MULTDIV, UTIL_BUFFER_CARGA,
    UTIL_BUFFER_ALMACEN, UTIL_OP_ENTEROS, UTIL_OP_SUMREST, UTIL_OP_MULTDIV,
    UTIL_OP_MEMDATOS, UTIL_OP_DIRECCIONES, UTIL_REORDER, NUM_UTIL = 12,
};

extern std::array<estacion_t, MAX_ESTACIONES> RS;
extern std::array<reorder_t, MAX_REORDER> RB;
extern int32_t RB_inicio, RB_fin, RB_long, RB_cab;
extern std::array<reg_t, TAM_REGISTROS + 1> Rint;  // entry 32: FP condition flag
extern std::array<reg_t, TAM_REGISTROS> Rfp;
extern std::array<int32_t, TAM_REGISTROS + 1> Rint_tipo, Rint_dirty;
extern std::array<int32_t, TAM_REGISTROS> Rfp_tipo, Rfp_dirty;
extern std::array<btb_t, MAX_BUFFER_PREDIC> BTB;
extern std::array<int32_t, MAX_GLOBAL> Global;
extern int32_t branch_mask_local, branch_mask_global;
extern std::array<operador_t, MAX_OPERADORES> Op;
extern bus_t BUS;
extern control_t Control_1, Control_2;
extern IF_ISS_t IF_ISS_1, IF_ISS_2;
extern std::array<IF_ISS_t, MAX_VIAS> M_IF_ISS_1, M_IF_ISS_2;
extern estadisticas_t estat;
extern std::array<int32_t, NUM_UTIL> max_util, aver_util;

extern uint32_t Ciclo;
extern int32_t terminando;
extern int32_t final;
extern int32_t IFstall;
extern int32_t SIG_SYSCALL;
extern int64_t PC_ISS;
extern int64_t PC_inicial;

extern char CONSOLA[512];
extern char LOG[512];

// ---------------------------------------------------------------- bookkeeping
// Derived from the tables above so that a per-cycle pass visits only what
// it must; the tables stay the truth (the reports read them).
//
// esperan: for each reorder tag t, a ring of the stations that may hold t
// in Q1 or Q2. Every station holding t is listed (issue lists it through
// anota_espera, the broadcast of t empties the ring); a listed station that
// no longer holds t is skipped by whoever walks the ring. Stations freed by
// a flush keep their tags and stay listed, as the broadcast still reaches
// them.
// ---- write-back bookkeeping
// The rings are links in a fixed table, so that listing and waking allocate
// nothing and a broadcast touches only the listed stations: node
// nodo_operando(e, k) is operand k (0: Q1, 1: Q2) of station e and is in one
// ring at most (alone it links to itself); node nodo_marca(t) heads tag t's
// ring. Listing an operand again moves its node to the end of its new ring.
struct enlace_t {
    int32_t ant, sig;
};
constexpr int32_t NODOS_OPERANDO = 2 * MAX_ESTACIONES;
extern std::array<enlace_t, NODOS_OPERANDO + MAX_REORDER> esperan;
constexpr int32_t nodo_operando(int32_t e, int32_t k) { return 2 * e + k; }
constexpr int32_t nodo_marca(int32_t t) { return NODOS_OPERANDO + t; }
// Takes node n out of its ring (nothing when it is alone).
inline void desenlaza(int32_t n) {
    enlace_t &x = esperan[static_cast<size_t>(n)];
    esperan[static_cast<size_t>(x.ant)].sig = x.sig;
    esperan[static_cast<size_t>(x.sig)].ant = x.ant;
    x = {n, n};
}
// The stations listed under tag t, in ring order, with repetitions (checks
// and tests).
std::vector<int32_t> esperan_de(int32_t t);
// Lists station e under the tags it holds (after its operands are set).
void anota_espera_marcas(int32_t e);
inline void anota_espera(int32_t e) {
    // Most operands are present at issue: nothing to list.
    const estacion_t &s = RS[static_cast<size_t>(e)];
    constexpr uint32_t n = MAX_REORDER;
    if (static_cast<uint32_t>(s.Q1) < n || static_cast<uint32_t>(s.Q2) < n)
        anota_espera_marcas(e);
}
// finalizadas: the busy stations in EST_FINALIZADA, waiting for the bus,
// each once (en_finalizadas marks them), in no particular order: the bus
// takes the oldest by (`orden`, index) and reports the others in index
// order. Execute lists a station through anota_finalizada as it finishes;
// write-back takes it out (quita_finalizada) as it puts it on the bus, and
// a flush, which frees every finished station, empties the list
// (vacia_finalizadas).
struct lista_finalizadas_t {
    std::array<int32_t, MAX_ESTACIONES> e;
    int32_t n;
    int32_t size() const { return n; }
    const int32_t *begin() const { return e.data(); }
    const int32_t *end() const { return e.data() + n; }
};
extern lista_finalizadas_t finalizadas;
extern std::array<bool, MAX_ESTACIONES> en_finalizadas;
inline void anota_finalizada(int32_t e) {
    bool &m = en_finalizadas[static_cast<size_t>(e)];
    if (m) return;
    m = true;
    finalizadas.e[static_cast<size_t>(finalizadas.n++)] = e;
}
// Takes out the k-th listed station; the last one takes its place.
inline void quita_finalizada(int32_t k) {
    en_finalizadas[static_cast<size_t>(finalizadas.e[static_cast<size_t>(k)])] = false;
    finalizadas.e[static_cast<size_t>(k)] = finalizadas.e[static_cast<size_t>(--finalizadas.n)];
}
void vacia_finalizadas();
// con_excepcion: stations that may hold an exception code; every station
// whose `excepcion` is not EXC_NINGUNA is listed (execute lists it through
// anota_excepcion), so the start of a cycle clears only these.
extern std::vector<int32_t> con_excepcion;
void anota_excepcion(int32_t e);
bool excepciones_coherentes();
// en_uso[u]: busy stations of a station class (u from UTIL_RS_ENTEROS to
// UTIL_BUFFER_ALMACEN) or busy operator records of a class (UTIL_OP_*),
// for the per-cycle occupancy without a scan. The stages change `ocupado`
// of a station or an operator only through marca_estacion and
// marca_operador; a flush recounts.
extern std::array<int32_t, NUM_UTIL> en_uso;
// Occupancy index of station e's class.
inline int util_de_estacion(int32_t e) {
    if (e <= FIN_RS_ENTEROS) return UTIL_RS_ENTEROS;
    if (e <= FIN_RS_SUMREST) return UTIL_RS_SUMREST;
    if (e <= FIN_RS_MULTDIV) return UTIL_RS_MULTDIV;
    if (e <= FIN_BUFFER_CARGA) return UTIL_BUFFER_CARGA;
    return UTIL_BUFFER_ALMACEN;
}
inline void marca_estacion(int32_t e, int32_t ocupado) {
    estacion_t &s = RS[static_cast<size_t>(e)];
    const bool antes = s.ocupado != 0;
    s.ocupado = ocupado;
    if (antes != (ocupado != 0)) en_uso[static_cast<size_t>(util_de_estacion(e))] += ocupado ? 1 : -1;
}
// The operator classes' occupancy indices follow the class codes.
static_assert(UTIL_OP_SUMREST - UTIL_OP_ENTEROS == SUMREST &&
              UTIL_OP_MULTDIV - UTIL_OP_ENTEROS == MULTDIV &&
              UTIL_OP_MEMDATOS - UTIL_OP_ENTEROS == MEMDATOS &&
              UTIL_OP_DIRECCIONES - UTIL_OP_ENTEROS == DIRECCIONES);
inline void marca_operador(int32_t op, int32_t ocupado) {
    operador_t &o = Op[static_cast<size_t>(op)];
    const bool antes = o.ocupado != 0;
    o.ocupado = ocupado;
    if (antes != (ocupado != 0) && o.tipo >= ENTEROS && o.tipo <= DIRECCIONES)
        en_uso[static_cast<size_t>(UTIL_OP_ENTEROS + o.tipo)] += ocupado ? 1 : -1;
}
void recuenta_ocupacion();
// True when en_uso agrees with a full scan of the stations and operators.
bool ocupacion_coherente();
// preparables[c]: the stations of class c (ENTEROS, SUMREST, MULTDIV, and
// DIRECCIONES for the load and store buffers) that are ready to start,
// each once, oldest first (by `orden`, then by index): the order in which
// execute starts them. A station is listed (anota_preparable) when issue
// or the broadcast makes it ready, taken out (quita_preparable) when it
// starts, and a flush empties every list (vacia_preparables): nothing else
// makes a waiting station stop being ready. en_preparables marks the
// listed stations.
// A class's ready stations in a fixed table, oldest first: e[0, n).
struct lista_preparadas_t {
    std::array<int32_t, MAX_ESTACIONES> e;
    int32_t n;
    bool empty() const { return n == 0; }
    int32_t front() const { return e[0]; }
    size_t size() const { return static_cast<size_t>(n); }
    const int32_t *begin() const { return e.data(); }
    const int32_t *end() const { return e.data() + n; }
};
extern std::array<lista_preparadas_t, DIRECCIONES + 1> preparables;
extern std::array<bool, MAX_ESTACIONES> en_preparables;
// Start class of station e: the load and store buffers start on the
// address operators.
inline int clase_de_estacion(int32_t e) {
    if (e <= FIN_RS_ENTEROS) return ENTEROS;
    if (e <= FIN_RS_SUMREST) return SUMREST;
    if (e <= FIN_RS_MULTDIV) return MULTDIV;
    return DIRECCIONES;
}
// Whether station e is ready to start, by the rule of its class.
inline bool preparable(int32_t e) {
    const estacion_t &s = RS[static_cast<size_t>(e)];
    return s.ocupado && s.est == EST_ESPERA && s.Q1 == MARCA_NULA &&
           (s.Q2 == MARCA_NULA || clase_de_estacion(e) == DIRECCIONES);
}
// Puts station e in its class's list at its place by age.
inline void inserta_preparable(int32_t e) {
    lista_preparadas_t &l = preparables[static_cast<size_t>(clase_de_estacion(e))];
    en_preparables[static_cast<size_t>(e)] = true;
    // Issue lists the youngest station: its place is mostly the end.
    const int32_t o = RS[static_cast<size_t>(e)].orden;
    int32_t k = l.n++;
    for (; k > 0; k--) {
        const int32_t p = l.e[static_cast<size_t>(k - 1)], op = RS[static_cast<size_t>(p)].orden;
        if (op < o || (op == o && p < e)) break;
        l.e[static_cast<size_t>(k)] = p;
    }
    l.e[static_cast<size_t>(k)] = e;
}
// Lists station e when it is ready to start and not listed yet.
inline void anota_preparable(int32_t e) {
    if (en_preparables[static_cast<size_t>(e)] || !preparable(e)) return;
    inserta_preparable(e);
}
// Takes station e out of its class's list (when listed).
inline void quita_preparable(int32_t e) {
    bool &marca = en_preparables[static_cast<size_t>(e)];
    if (!marca) return;
    marca = false;
    lista_preparadas_t &l = preparables[static_cast<size_t>(clase_de_estacion(e))];
    // Mostly the oldest, at the front.
    int32_t k = 0;
    while (l.e[static_cast<size_t>(k)] != e) k++;
    for (l.n--; k < l.n; k++) l.e[static_cast<size_t>(k)] = l.e[static_cast<size_t>(k + 1)];
}
// Empties every list.
void vacia_preparables();
// True when class c's list holds exactly its ready stations, each once
// and in order of age, and the marks agree.
bool preparables_coherentes(int c);
// ---- execute bookkeeping
// The execute stage keeps beside the tables the operator records in flight
// and the load and store buffers whose address is known, so that a cycle
// visits only those (f_ejecucion.cpp says how they are kept). A flush that
// frees operators is noticed by the stage itself; whoever writes the
// tables without the stages rebuilds them with rehace_ejecucion (and
// inicializa_estructuras and rehace_contabilidad call it).
void rehace_ejecucion();
// True when the execute stage's lists agree with a full scan.
bool ejecucion_coherente();
// Rebuilds every list and counter from a full scan of the stations (and
// the BTB's address index from the BTB): for
// whoever wrote the tags or states without the stages (tests).
void rehace_contabilidad();
// True when `finalizadas` holds exactly the busy finished stations, each
// once, and the marks agree.
bool finalizadas_coherentes();
// True when every station holding tag t (Q2 not counted in load buffers)
// is listed under t by the node of that operand and t's ring is well
// linked: the check the debug builds run on each broadcast.
bool esperas_coherentes(int32_t t);
// Load buffers wait only for their base register (Q1).
inline bool es_buffer_carga(int32_t e) { return e >= INICIO_BUFFER_CARGA && e <= FIN_BUFFER_CARGA; }

// tocadas: every station that may differ from a clean free one (ocupado
// 0, est EST_ESPERA), as one bit per station: issue sets the station it
// takes through anota_tocada, and a flush keeps only the committed stores
// it leaves busy. A flush visits these, in index order, instead of every
// station.
constexpr int32_t PALABRAS_TOCADAS = MAX_ESTACIONES / 64;
extern std::array<uint64_t, PALABRAS_TOCADAS> tocadas;
inline bool tocada(int32_t e) { return (tocadas[static_cast<size_t>(e) / 64] >> (e % 64)) & 1; }
inline void anota_tocada(int32_t e) { tocadas[static_cast<size_t>(e) / 64] |= uint64_t{1} << (e % 64); }
// True when every station outside `tocadas` is clean and free.
bool tocadas_coherentes();

// Resets every table and scalar to its initial value and derives the index
// ranges from the configuration. Stops with the MAX_OPERADORES message when
// the operator records do not fit.
void inicializa_estructuras();
