// -x ("explica"): where the commit slots of a run went. Every cycle has
// NUM_VIAS_COMMIT slots; each is charged to one cause, decided from the
// oldest instruction (the head of the reorder buffer) and the front end,
// so that a cause's slots are what a change of the machine aimed at it
// would win back (the rule is written out in the README and at the top of
// explica.cpp). The driver and the execute stage call the hooks below only
// under -x, so a run without it does exactly what it did before.
//
// Invariants: at the end of every cycle the sum of huecos_causa (retired
// slots included) equals Ciclo * NUM_VIAS_COMMIT; causa_via holds the
// cycle's slots, one per way. The debug builds check the sum at every
// cycle's first commit way (huecos_cuadran).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "estado.h"

// -x given: written by the command line only.
extern int32_t f_explica;

// The causes, in the order of the tables. Each has a stable ASCII key
// (textos_causa) that machines use: the JSON records, velmora-estudio's
// columns "huecos_<key>", the viewer's colours.
enum causa_t : int8_t {
    CAUSA_NINGUNA = -1,        // not decided yet
    CAUSA_RETIRADAS = 0,       // the slot retired an instruction
    CAUSA_PREDICCION,          // a mispredicted branch: from its flush to the next commit
    CAUSA_BUSQUEDA,            // empty buffer: fetch brought nothing to issue
    // The head executes: its own class (a load or store with its address
    // step and its wait for memory order).
    CAUSA_CARGA,
    CAUSA_ENTERA,
    CAUSA_SUMREST,
    CAUSA_MULTDIV,
    CAUSA_OPERADOR,            // the head waits for an operator, or started late behind one
    CAUSA_BUS,                 // the head finished, the bus went to others
    // Issue stopped by a full structure: the empty buffer behind it, or the
    // cycles by which the head's start was delayed by it.
    CAUSA_ROB_LLENO,
    CAUSA_ESTACIONES_LLENAS,
    CAUSA_TAMPONES_LLENOS,
    CAUSA_LLAMADA,             // a system call (waiting for stores, its flush)
    CAUSA_MOVIMIENTO,          // the flush of a movn/movz that did not move
    CAUSA_FIN,                 // the program has ended: its last stores
    NUM_CAUSAS
};

// The machine a cause's gain is measured on: the options added after the
// base's, built from the base's configuration; none (with the reason)
// when there is no such machine or it cannot be built.
struct maquina_ideal_t {
    std::vector<std::string> opciones;
    const char *motivo = nullptr;  // set: no machine, and why
    bool ya_ideal = false;         // the base is that machine already
};

// One row per cause, indexed by causa_t: the one table of keys, names,
// colours, idealised machines and the options a student changes to act
// on the cause (the reports, the viewer's legend and velmora-estudio
// read it).
struct texto_causa_t {
    const char *clave;   // stable ASCII key
    const char *texto;   // Spanish name for the tables
    const char *color;   // colour of the bar and the strip
    maquina_ideal_t (*ideal)();  // the idealised machine
    const char *opciones;        // what a student changes ("-p, -L, -G, -H")
};
extern const std::array<texto_causa_t, NUM_CAUSAS> textos_causa;

// What removing each cause wins: the slots (cycles saved x commit width,
// negative when the idealised machine is slower) measured by running the
// program again on that cause's machine; written by mide_ganancias
// (main.cpp) before the run the tables describe.
struct ganancia_t {
    bool medida = false;         // huecos holds the gain
    int64_t huecos = 0;
    bool ya_ideal = false;       // 0: the machine is the base
    std::string maquina;         // its options, as text
    const char *motivo = nullptr;  // not measured: why ("-" in the tables)
};
extern std::array<ganancia_t, NUM_CAUSAS> ganancias;
extern bool con_ganancias;  // the tables show the column
// The two lines under the table: what adds up, and the gain's unit.
inline constexpr const char TEXTO_SUMAN[] =
    "Las filas suman el total; las ganancias no tienen por qué: cada una se mide sola y las causas se solapan.";
inline constexpr const char TEXTO_GANA[] =
    "Gana: huecos (ciclos x vías de confirmación) que ahorra la máquina ideal de la fila; negativo si es más lenta.";
// The causes the tables show a row for, in the table's order: the retired
// slots, every cause with slots, and a cause without slots whose machine
// would still change the run.
bool causa_con_fila(size_t c);
// The column's cell: the signed slots, or "-".
std::string texto_ganancia(const ganancia_t &g);
// Its note: the machine, "ya ideal", or the reason for "-".
std::string nota_ganancia(const ganancia_t &g);

// Counters of the run; written by the hooks, read by the reports.
// huecos_causa[CAUSA_RETIRADAS] is the committed instructions.
extern std::array<int64_t, NUM_CAUSAS> huecos_causa;
extern std::array<int8_t, MAX_VIAS> causa_via;  // this cycle's slots

// Per static branch: committed executions, taken, mispredicted.
struct salto_estatico_t {
    int64_t ejecuciones, tomados, fallos;
    int64_t destino;  // where it went the last time
};
extern std::map<int64_t, salto_estatico_t> saltos_estaticos;  // by address

// Data memory (regions 2 and 3) as loaded, to tell what the run changed.
struct copia_region_t {
    int64_t inicio;
    std::vector<uint8_t> datos;
};
extern std::array<copia_region_t, 2> memoria_inicial;

// ---- hooks (only under -x)
void explica_inicio();                  // before the first cycle
// Before each commit way: the head's index, the committed count and the
// flush signal, for explica_tras_confirmar (written here only).
extern int32_t explica_cabeza;
extern int64_t explica_instrucciones;
extern int32_t explica_anular;
inline void explica_antes_de_confirmar() {
    explica_cabeza = RB_inicio;
    explica_instrucciones = estat.instrucciones;
    explica_anular = Control_1.anular;
}
void explica_tras_confirmar(int via);   // after it
// Way `via` retired nothing and the later ways of the cycle will find the
// same head: charges them all like it. False (nothing charged) when it
// retired, for the driver to go on with the next way.
bool explica_vias_libres(int via);
// Issue way `via` stalled (it keeps instruction `orden`, of `codop`).
void explica_parada(int via, int32_t orden, int32_t codop);
// Issue way `via` took reorder entry `r`.
void explica_lanzada(int via, int32_t r);
void explica_orden_memoria(int32_t e);  // load e was held back by an older store

// The hooks' own records, here so that the small hooks below compile into
// the stages that call them (a call per operand and per step is a good part
// of what -x costs). Written by the hooks only; the rule that reads them is
// in explica.cpp.
namespace explica_interno {
// What -x knows of the instruction in a reorder entry (valid while `orden`
// is the entry's): cycle numbers stamped by the stages as they happen.
// Delays are in cycles. The fields issue clears are side by side, so that
// clearing them is a few wide stores.
struct alignas(128) vida_t {
    int32_t orden = -1;
    uint32_t lanzada = 0;       // its issue cycle
    uint32_t vaciado = 0;       // the flush it came after (its number)
    // Had the last flush not happened: the earliest it could have issued
    // (0: it came before the flush), the producers it waited for (reorder
    // entry and orden) and when the committed values it read were there.
    uint32_t temprano = 0;
    std::array<std::pair<int32_t, int32_t>, 2> productores{{{-1, -1}, {-1, -1}}};
    uint32_t sombra_operandos = 0;
    int32_t estacion = -1;      // its station, once an operator took it
    int32_t operador = -1;      // the record of its last step other than memory
    uint32_t libre_operador = 0;  // the cycle that record was free again
    int16_t registro = -1;      // the register it writes (sombra_registro's index)
    int8_t clase = -1;          // its operation's operator class
    bool tras_almacen = false;  // a load held back by an older store
    int32_t deuda_operador = 0; // started later than it could, behind busy operators
    uint32_t listo = 0;         // first cycle it could start (0: not yet known)
    int32_t retraso = 0;        // cycles the flush delayed its start
    uint32_t hecho = 0;         // the cycle after its write-back
    uint32_t sombra = 0;        // when its result would have been there
    uint32_t listo_memoria = 0; // loads: first cycle the memory step could start
    uint32_t termina = 0;       // the cycle its last operation step ends
    std::array<int32_t, 4> deuda_estructura{};  // issue held back, per structure
};
extern std::array<vida_t, MAX_REORDER> vidas;

// The instruction the current issue left waiting for an operand
// (explica_espera runs inside it).
extern int32_t orden_en_espera;
// The number of the last flush (0: none yet).
extern uint32_t vaciados;
// When each committed register value was there (integer registers, the
// condition flag, then FP registers): as it was, and had the flush it came
// after not happened. For a later flush only the first counts.
struct valor_comprometido_t {
    uint32_t real = 0, sombra = 0, vaciado = 0;
};
extern std::array<valor_comprometido_t, 2 * TAM_REGISTROS + 1> sombra_registro;
// The operands the current issue read (operandos_n of them): producer
// tags, or {-1, -1} for committed values.
extern std::array<std::pair<int32_t, int32_t>, 2> operandos_leidos;
extern int operandos_n;
extern uint32_t sombra_leida;
// For each operator record, the cycle it was free again after the last
// operation of an instruction that has committed: what a flush leaves of
// older work (the wrong path's later use of it does not count).
extern std::array<uint32_t, MAX_OPERADORES> libre_comprometido;
// Had the last flush not happened: the operator records as the right path
// would have found them, free once older (committed) work left them and
// then taken in turn by the right path itself.
extern std::array<uint32_t, MAX_OPERADORES> libre_sombra;
// The earliest an instruction of operator class `clase` ready from `desde`
// would have started on those records; it takes the record (the memory
// class, which the address step already waits for, bounds nothing).
uint32_t toma_operador_sombra(int clase, uint32_t desde);

// The flush whose cost runs until the next commit.
extern causa_t ventana;
// The structure that stopped issue in this cycle and in the one before,
// and this cycle's as an index of the structures (full reorder buffer,
// stations, buffers, or any of them full of work queued for a busy
// operator, charged to operador; NUM_ESTRUCTURAS: none of them).
constexpr size_t NUM_ESTRUCTURAS = 4;
extern causa_t parada_actual, parada_previa;
extern size_t parada_indice;
// True when the slots charged add up to `ciclos` cycles of every commit
// way (the debug builds check it at every cycle's first way).
bool huecos_cuadran(uint32_t ciclos);
// The rarer parts of explica_tras_confirmar: a slot that retired nothing,
// a retired branch, a flush behind the retired head.
void hueco_perdido(int via);
void cuenta_salto(const reorder_t &cabeza);
void vaciado(const reorder_t &cabeza, const vida_t &v);

// The instruction in `v` can start from `listo`: how much later than a
// right guess at the last flush would have let it.
inline void fija_listo(vida_t &v, uint32_t listo) {
    v.listo = listo;
    if (v.temprano == 0) return;
    uint32_t sin_vaciado = std::max(v.temprano, v.sombra_operandos);
    for (const auto &[t, orden] : v.productores) {
        if (t < 0) continue;
        const vida_t &p = vidas[static_cast<size_t>(t)];
        if (p.orden == orden) sin_vaciado = std::max(sin_vaciado, p.vaciado == vaciados ? p.sombra : p.hecho);
    }
    sin_vaciado = toma_operador_sombra(v.clase, sin_vaciado);
    v.retraso = listo > sin_vaciado ? static_cast<int32_t>(listo - sin_vaciado) : 0;
}
}  // namespace explica_interno

// Station e was issued waiting for an operand.
inline void explica_espera(int32_t e) { explica_interno::orden_en_espera = RS[static_cast<size_t>(e)].orden; }

// Issue read register r (before renaming).
inline void explica_operando(const reg_t &r) {
    using namespace explica_interno;
    const int n = operandos_n;
    if (n >= 2) return;
    operandos_n = n + 1;
    if (static_cast<uint32_t>(r.rob) < static_cast<uint32_t>(MAX_REORDER)) {
        operandos_leidos[static_cast<size_t>(n)] = {r.rob, RB[static_cast<size_t>(r.rob)].orden};
        return;
    }
    operandos_leidos[static_cast<size_t>(n)] = {-1, -1};
    size_t i;
    if (&r >= Rint.data() && &r < Rint.data() + Rint.size()) i = static_cast<size_t>(&r - Rint.data());
    else if (&r >= Rfp.data() && &r < Rfp.data() + Rfp.size()) i = TAM_REGISTROS + 1 + static_cast<size_t>(&r - Rfp.data());
    else return;
    const valor_comprometido_t &c = sombra_registro[i];
    sombra_leida = std::max(sombra_leida, c.vaciado == vaciados ? c.sombra : c.real);
}

// Write-back completed reorder entry r.
inline void explica_completa(int32_t r) {
    using namespace explica_interno;
    vida_t &v = vidas[static_cast<size_t>(r)];
    if (v.orden != RB[static_cast<size_t>(r)].orden) return;
    v.hecho = Ciclo + 1;
    v.sombra = Ciclo + 1 > static_cast<uint32_t>(v.retraso) ? Ciclo + 1 - static_cast<uint32_t>(v.retraso) : 1;
}

// Station e received an operand from the bus.
inline void explica_recibe(int32_t e) {
    using namespace explica_interno;
    const estacion_t &s = RS[static_cast<size_t>(e)];
    // Loads and stores start on their base register alone.
    if (s.Q1 != MARCA_NULA || (e < INICIO_BUFFER_CARGA && s.Q2 != MARCA_NULA)) return;
    if (static_cast<uint32_t>(s.rob) >= static_cast<uint32_t>(MAX_REORDER)) return;
    vida_t &v = vidas[static_cast<size_t>(s.rob)];
    if (v.orden == s.orden && v.listo == 0) fija_listo(v, Ciclo + 1);
}

// Operator op started station e (execute).
inline void explica_arranca(int op, int32_t e) {
    using namespace explica_interno;
    const estacion_t &s = RS[static_cast<size_t>(e)];
    if (static_cast<uint32_t>(s.rob) >= static_cast<uint32_t>(MAX_REORDER)) return;
    vida_t &v = vidas[static_cast<size_t>(s.rob)];
    // A committed store's write: its entry has gone.
    if (v.orden != s.orden) return;
    v.estacion = e;
    const operador_t &o = Op[static_cast<size_t>(op)];
    const uint32_t latencia = static_cast<uint32_t>(std::max(1, o.Teval));
    if (o.tipo != MEMDATOS) {
        v.operador = op;
        v.libre_operador = Ciclo + latencia;
    }
    v.termina = Ciclo + latencia - 1;
    // A load held back by an older store waited for that store's write,
    // which also kept the memory unit: that wait is the load's own.
    const uint32_t listo = o.tipo == MEMDATOS ? (v.tras_almacen ? 0 : v.listo_memoria) : v.listo;
    if (listo > 0 && Ciclo > listo) v.deuda_operador += static_cast<int32_t>(Ciclo - listo);
    if (o.tipo == DIRECCIONES) v.listo_memoria = Ciclo + latencia;
}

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
// The CPI column's text: "%.3f", or "-" when nothing was committed (as the
// statistics say).
std::string texto_cpi(int64_t huecos);
// A value of the final state: as the state pages write it, but a real
// number keeps its digits where two decimals would lose them ("%.6g").
std::string texto_final(valor_t v, int32_t tipo);
// The plain text of the instruction at `pc`, and a branch's last target
// as its label (or its address).
std::string texto_de_instruccion(int64_t pc);
std::string destino_de_salto(const salto_estatico_t &s);

// The three tables after the statistics: causes, branches, final state.
void imprime_explicacion();
