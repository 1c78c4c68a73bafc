// Branch predictors; see prediccion.h.
//
// Every kind is one row of `predictores`. Kinds 0 to 7 and 9 keep their
// state in the BTB (and kinds 0 to 4 in `Global`); an entry answers only for
// its own address. Kinds 8 and 9 read
// "_branch_trace.txt" strictly in order, one pending line at a time; a line
// is consumed when fetch asks for its address, and given back when a flush
// discards the instruction that consumed it. Invariants: every table index
// stays inside its table whatever the configuration or the snapshot holds,
// counters stay within 0..2^b-1, and a trace that does not fit the program
// stops the run with a message instead of steering fetch.
#include "prediccion.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "fatal.h"
#include "memoria.h"
#include "salida.h"

FILE *f_trace;
int32_t fase_ejecucion = 1, leer_sig_traza = 1, ciclo1;
uint32_t orden1, cond1;
int64_t PC1 = -1, dest1;
int32_t parar_clarividente, orden_clarividente;

namespace {

constexpr uint32_t ORDEN_FIN_TRAZA = static_cast<uint32_t>(-1);
constexpr uint32_t ORDEN_TRAS_FIN = static_cast<uint32_t>(-2);

// Trace reader bookkeeping beyond the shared variables: the line number for
// messages and the last instruction number read (they must increase).
uint32_t lineas_leidas = 0;
uint32_t ultimo_orden_leido = 0;

// The reader's position is speculative, like the history registers: an
// instruction a flush discards gives back what its question consumed.
// Every question of an instruction still in flight keeps the reader state
// from just before it, oldest first; a flush goes back to the first one
// that belongs to a discarded instruction.
struct estado_lector_t {
    int32_t orden;  // the instruction that asked
    int64_t PC1, dest1;
    uint32_t orden1, cond1;
    int32_t leer_sig_traza, ciclo1, parar_clarividente, orden_clarividente;
    uint32_t lineas_leidas, ultimo_orden_leido;
};
std::deque<estado_lector_t> preguntas;
// Where line k + 1 of the trace starts (k lines read), to read again the
// lines a flush gives back: only from the oldest question still kept (the
// oldest state a flush can go back to) on, as `inicio_linea[k - primera_linea]`,
// so memory follows the instructions in flight, not the length of the run.
std::deque<int64_t> inicio_linea;
uint32_t primera_linea = 0;

// ------------------------------------------------------------ counters

// The option parser keeps widths in 1..31; clamping again keeps the
// arithmetic defined for any value a caller leaves in the variables.
int32_t bits_contador(int32_t b) { return std::clamp(b, 1, MAX_BITS_CONTADOR); }

int32_t maximo(int32_t b) { return static_cast<int32_t>((int64_t{1} << bits_contador(b)) - 1); }

int32_t umbral(int32_t b) { return static_cast<int32_t>(int64_t{1} << (bits_contador(b) - 1)); }

bool predice_tomado(int32_t contador, int32_t b) { return contador >= umbral(b); }

void satura(int32_t &contador, bool tomado, int32_t b) {
    if (tomado)
        contador = contador < maximo(b) ? contador + 1 : maximo(b);
    else
        contador = contador > 0 ? contador - 1 : 0;
}

// Leaving the weak side of the threshold jumps to the strong end.
void histeresis(int32_t &contador, bool tomado, int32_t b) {
    if (tomado && contador == umbral(b) - 1)
        contador = maximo(b);
    else if (!tomado && contador == umbral(b))
        contador = 0;
    else
        satura(contador, tomado, b);
}

void actualiza_contador(int32_t &contador, bool tomado, int32_t b, char subtipo) {
    if (subtipo == 'h')
        histeresis(contador, tomado, b);
    else
        satura(contador, tomado, b);
}

// Histories are at most 4 bits wide; masking keeps a stale snapshot (a
// fetch-exception slot carries the previous slot's) inside the tables.
int indice_historia(int32_t historia) { return historia & (MAX_GLOBAL - 1); }

// ------------------------------------------------------------ BTB

int entradas_btb() { return std::clamp(TAM_BUFFER_PREDIC, 0, MAX_BUFFER_PREDIC); }

// Every fetched slot asks the BTB and most miss: the entries are indexed
// by a hash of their address. cubos_btb[h] has bit i set when entry i
// holds an address (not -1) whose hash is h, for every entry of the table
// (in use or not); whoever changes an entry's address outside this unit
// calls rehace_indice_btb (the driver as a run starts, after the
// assembler's presets).
static_assert(MAX_BUFFER_PREDIC <= 32);

void indexa_btb(int i, bool dentro) {
    const int64_t pc = BTB[static_cast<size_t>(i)].pc;
    if (pc == -1) return;
    uint32_t &c = cubos_btb[cubo_btb(pc)];
    c = dentro ? c | (uint32_t{1} << i) : c & ~(uint32_t{1} << i);
}

// Whether the index holds exactly the entries' addresses: the check the
// debug builds run on each question.
[[maybe_unused]] bool indice_btb_coherente() {
    std::array<uint32_t, CUBOS_BTB> esperado{};
    for (int i = 0; i < MAX_BUFFER_PREDIC; i++)
        if (BTB[static_cast<size_t>(i)].pc != -1)
            esperado[cubo_btb(BTB[static_cast<size_t>(i)].pc)] |= uint32_t{1} << i;
    return esperado == cubos_btb;
}

// The entry for `PC` with its replacement age refreshed, or -1: the lowest
// entry in use that holds it.
int toca_entrada(int64_t PC, int32_t orden) {
    if (PC == -1) return -1;  // -1 marks an empty entry
    assert(indice_btb_coherente());
    uint32_t m = cubos_btb[cubo_btb(PC)];
    if (m == 0) return -1;
    m &= static_cast<uint32_t>((uint64_t{1} << entradas_btb()) - 1);
    for (; m != 0; m &= m - 1) {
        const int i = std::countr_zero(m);
        if (BTB[static_cast<size_t>(i)].pc == PC) {
            BTB[static_cast<size_t>(i)].orden = orden;
            return i;
        }
    }
    return -1;
}

[[noreturn]] void predictor_no_implementado(int linea) {
    error_interno("prediccion", linea, "Predictor no implementado");
}

// ------------------------------------------------------------ kinds
struct predictor_t {
    int32_t tipo;
    // Answers fetch (obtener_prediccion's contract).
    int (*consulta)(int64_t PC, int32_t orden, int32_t *tomado, int64_t *destino, info_pred_t *info);
    // Direction of a BTB hit, for consulta_btb.
    bool (*decide)(const btb_t &e, info_pred_t *info);
    // Replays a trace, so a recording run comes first and writes it.
    bool traza;
    // Learning on commit: a new entry and a hit; null for the kinds that
    // keep no BTB.
    void (*instala)(btb_t &e, const info_pred_t &info, bool tomado);
    void (*aprende)(btb_t &e, const info_pred_t &info, bool tomado);
};

// Each kind is one row of `predictores` below: how it answers fetch and,
// for the kinds that keep a BTB, how a hit decides, how a new entry is
// installed and how a hit learns.

// Directions given by a BTB hit.
bool decide_1bit(const btb_t &e, info_pred_t *) { return e.estado == 3; }
bool decide_2bit(const btb_t &e, info_pred_t *) { return e.estado >= 2; }
bool decide_local(const btb_t &e, info_pred_t *) {
    return predice_tomado(e.v_estado[indice_historia(branch_mask_local)], n_bits_pred_local);
}
bool decide_global(const btb_t &, info_pred_t *) {
    return predice_tomado(Global[indice_historia(branch_mask_global)], n_bits_pred_global);
}
bool decide_hibrido(const btb_t &e, info_pred_t *info) {
    const bool local = decide_local(e, info), global = decide_global(e, info);
    info->pred_local = local;
    info->pred_global = global;
    return e.selector < umbral(n_bits_pred_hybrid) ? global : local;
}

// A new entry: the kinds with one state per entry start it strong...
void instala_estado(btb_t &e, const info_pred_t &, bool tomado) { e.estado = tomado ? 3 : 0; }
// ...the counter kinds start the snapshot's counters strong and the
// selector on the local side.
void instala_contadores(btb_t &e, const info_pred_t &info, bool tomado) {
    e.v_estado[indice_historia(info.mask_local)] = tomado ? maximo(n_bits_pred_local) : 0;
    Global[indice_historia(info.mask_global)] = tomado ? maximo(n_bits_pred_global) : 0;
    e.selector = maximo(n_bits_pred_hybrid);
}

// Learning on a hit; history indices always come from the snapshot.
int32_t &contador_local(btb_t &e, const info_pred_t &info) {
    return e.v_estado[indice_historia(info.mask_local)];
}
int32_t &contador_global(const info_pred_t &info) {
    return Global[indice_historia(info.mask_global)];
}
void aprende_1bit(btb_t &e, const info_pred_t &, bool tomado) { e.estado = tomado ? 3 : 0; }
void aprende_2bit_hist(btb_t &e, const info_pred_t &, bool tomado) { histeresis(e.estado, tomado, 2); }
void aprende_2bit_sat(btb_t &e, const info_pred_t &, bool tomado) { satura(e.estado, tomado, 2); }
void aprende_local_sat(btb_t &e, const info_pred_t &info, bool tomado) {
    satura(contador_local(e, info), tomado, n_bits_pred_local);
}
void aprende_local_hist(btb_t &e, const info_pred_t &info, bool tomado) {
    histeresis(contador_local(e, info), tomado, n_bits_pred_local);
}
void aprende_global_sat(btb_t &, const info_pred_t &info, bool tomado) {
    satura(contador_global(info), tomado, n_bits_pred_global);
}
void aprende_global_hist(btb_t &, const info_pred_t &info, bool tomado) {
    histeresis(contador_global(info), tomado, n_bits_pred_global);
}
void aprende_hibrido(btb_t &e, const info_pred_t &info, bool tomado) {
    const bool acierta_local = tomado == (info.pred_local != 0);
    const bool acierta_global = tomado == (info.pred_global != 0);
    if (acierta_local && !acierta_global)
        satura(e.selector, true, n_bits_pred_hybrid);
    else if (acierta_global && !acierta_local)
        satura(e.selector, false, n_bits_pred_hybrid);
    actualiza_contador(contador_local(e, info), tomado, n_bits_pred_local, subtipo_pred_local);
    actualiza_contador(contador_global(info), tomado, n_bits_pred_global, subtipo_pred_global);
}

const predictor_t *predictor_configurado();

// Kinds 0 to 7.
int consulta_btb(int64_t PC, int32_t orden, int32_t *tomado, int64_t *destino, info_pred_t *info) {
    const int e = toca_entrada(PC, orden);
    if (e < 0) return 0;
    estat.saltos_btb++;
    if (predictor_configurado()->decide(BTB[e], info)) {
        *tomado = 1;
        *destino = BTB[e].destino;
    }
    return 1;
}

// ------------------------------------------------------------ trace

bool en_region_codigo(int64_t PC) {
    return mmem && PC >= mmem->region[REGION_CODIGO].inicio &&
           PC < mmem->region[REGION_CODIGO].final && PC % 4 == 0;
}

bool es_salto_en(int64_t PC) {
    return en_region_codigo(PC) && es_salto(_lee_mem_instruc(mmem, PC, "prediccion", __LINE__).codop);
}

[[noreturn]] void error_traza(int linea, const char *formato) {
    std::fprintf(stderr, "Error: %s; función:%s; línea:%d\n", "prediccion", "obtener_prediccion",
                 linea);
    std::fprintf(stderr, formato, FICHERO_TRAZA, lineas_leidas);
    termina(1);
}

const char *const TRAZA_MAL_FORMADA = "Traza de saltos '%s' incompleta o mal formada (línea %u)\n";
const char *const TRAZA_AJENA = "La traza de saltos '%s' no corresponde al programa (línea %u)\n";

// A line the recording run could have written for this program: commit
// learns branches and jumps with their outcome, and traps and exceptions
// (wherever they are, even outside the code) as taken to the next address.
bool linea_del_programa() {
    if (orden1 <= ultimo_orden_leido || orden1 > INT32_MAX || cond1 > 1)
        return false;
    if (es_salto_en(PC1)) return true;
    return cond1 == 1 && dest1 == PC1 + 4;
}

// Reads the next line into orden1, PC1, cond1, dest1.
void lee_linea_traza() {
    if (!f_trace) error_interno("prediccion", __LINE__, "Traza de saltos no abierta");
    char linea[160];
    if (primera_linea + inicio_linea.size() == lineas_leidas) inicio_linea.push_back(std::ftell(f_trace));
    lineas_leidas++;
    if (!std::fgets(linea, sizeof linea, f_trace)) error_traza(__LINE__, TRAZA_MAL_FORMADA);
    if (!std::strchr(linea, '\n') && !std::feof(f_trace)) error_traza(__LINE__, TRAZA_MAL_FORMADA);
    unsigned orden, cond;
    int64_t pc, destino;
    int fin = -1;
    if (std::sscanf(linea, "%u %" SCNd64 " %u %" SCNd64 " %n", &orden, &pc, &cond, &destino, &fin) != 4 || fin < 0 ||
        linea[fin] != '\0')
        error_traza(__LINE__, TRAZA_MAL_FORMADA);
    orden1 = orden;
    PC1 = pc;
    cond1 = cond;
    dest1 = destino;
    leer_sig_traza = 0;
    if (orden1 == ORDEN_TRAS_FIN) {
        std::fprintf(stderr, "Error: %s; función:%s; línea:%d\n", "prediccion",
                     "obtener_prediccion", __LINE__);
        std::fprintf(stderr, "Final de la traza de saltos\n");
        termina(1);
    }
    // The first end line stays pending for good: no fetch is ever at -1.
    if (orden1 == ORDEN_FIN_TRAZA) {
        if (PC1 != -1 || cond1 != ORDEN_FIN_TRAZA || dest1 != -1)
            error_traza(__LINE__, TRAZA_MAL_FORMADA);
        return;
    }
    if (!linea_del_programa()) error_traza(__LINE__, TRAZA_AJENA);
    ultimo_orden_leido = orden1;
}

void escribe_linea_traza(int32_t orden, int64_t PC, int32_t tomado, int64_t destino) {
    if (!f_trace) error_interno("prediccion", __LINE__, "Traza de saltos no abierta");
    if (std::fprintf(f_trace, "%u %" PRId64 " %d %" PRId64 "\n", static_cast<unsigned>(orden),
                     PC, tomado, destino) < 0)
        error_fatal("No se puede escribir la traza de saltos '%s'\n", FICHERO_TRAZA);
}

// Notes the reader state before instruction `orden` asks. Questions of
// instructions no flush can discard any more (the head of the reorder
// buffer and older: a flush discards only what is younger than the head)
// are forgotten first.
void anota_pregunta(int32_t orden) {
    if (RB_long > 0)
        while (!preguntas.empty() && preguntas.front().orden <= RB[RB_inicio].orden)
            preguntas.pop_front();
    const uint32_t necesaria = preguntas.empty() ? lineas_leidas : preguntas.front().lineas_leidas;
    while (primera_linea < necesaria && !inicio_linea.empty()) {
        inicio_linea.pop_front();
        primera_linea++;
    }
    preguntas.push_back({orden, PC1, dest1, orden1, cond1, leer_sig_traza, ciclo1,
                         parar_clarividente, orden_clarividente, lineas_leidas,
                         ultimo_orden_leido});
}

void restaura_lector(const estado_lector_t &e) {
    if (e.lineas_leidas != lineas_leidas) {
        if (!f_trace || e.lineas_leidas < primera_linea ||
            std::fseek(f_trace, inicio_linea[e.lineas_leidas - primera_linea], SEEK_SET) != 0)
            error_interno("prediccion", __LINE__, "Traza de saltos no rebobinable");
        std::clearerr(f_trace);
    }
    PC1 = e.PC1;
    dest1 = e.dest1;
    orden1 = e.orden1;
    cond1 = e.cond1;
    leer_sig_traza = e.leer_sig_traza;
    ciclo1 = e.ciclo1;
    parar_clarividente = e.parar_clarividente;
    orden_clarividente = e.orden_clarividente;
    lineas_leidas = e.lineas_leidas;
    ultimo_orden_leido = e.ultimo_orden_leido;
}

// Kinds 8 and 9.
int consulta_traza(int64_t PC, int32_t orden, int32_t *tomado, int64_t *destino, info_pred_t *) {
    if (fase_ejecucion == 0) return 0;
    anota_pregunta(orden);
    const bool perfecto = tipo_predictor == PRED_PERFECTO;
    // Without an answer a fetched branch still counts as found, kind 9 only
    // when its address is in the BTB.
    auto cuenta_salto = [&] {
        if (es_salto_en(PC) && (perfecto || toca_entrada(PC, orden) >= 0)) estat.saltos_btb++;
    };
    if (static_cast<uint32_t>(ciclo1) == Ciclo) {
        cuenta_salto();
        return 0;
    }
    if (parar_clarividente) {
        if (toca_entrada(PC, orden) >= 0) estat.saltos_btb++;
        return 0;
    }
    if (leer_sig_traza) lee_linea_traza();
    if (PC1 != PC) {
        cuenta_salto();
        return 0;
    }
    PC1 = -1;
    leer_sig_traza = 1;
    if (!perfecto && toca_entrada(PC, orden) < 0) {
        // Kind 9 cannot follow a taken branch it has no target for: the
        // trace waits until that branch commits.
        if (cond1) {
            parar_clarividente = 1;
            orden_clarividente = orden;
        }
        return 0;
    }
    estat.saltos_btb++;
    if (cond1) {
        *tomado = 1;
        *destino = dest1;
        ciclo1 = static_cast<int32_t>(Ciclo);
    }
    return 1;
}

// Kind 10.
int nunca_responde(int64_t, int32_t, int32_t *, int64_t *, info_pred_t *) { return 0; }

// ------------------------------------------------------------ the table

// One row per kind, indexed by the kind.
constexpr predictor_t predictores[] = {
    {PRED_HIBRIDO, consulta_btb, decide_hibrido, false, instala_contadores, aprende_hibrido},
    {PRED_GLOBAL_SAT, consulta_btb, decide_global, false, instala_contadores, aprende_global_sat},
    {PRED_GLOBAL_HIST, consulta_btb, decide_global, false, instala_contadores, aprende_global_hist},
    {PRED_LOCAL_SAT, consulta_btb, decide_local, false, instala_contadores, aprende_local_sat},
    {PRED_LOCAL_HIST, consulta_btb, decide_local, false, instala_contadores, aprende_local_hist},
    {PRED_1BIT, consulta_btb, decide_1bit, false, instala_estado, aprende_1bit},
    {PRED_2BIT_HIST, consulta_btb, decide_2bit, false, instala_estado, aprende_2bit_hist},
    {PRED_2BIT_SAT, consulta_btb, decide_2bit, false, instala_estado, aprende_2bit_sat},
    {PRED_PERFECTO, consulta_traza, nullptr, true, nullptr, nullptr},
    // Kind 9 keeps its BTB to know which taken branches it can follow.
    {PRED_CLARIVIDENTE, consulta_traza, nullptr, true, instala_estado, aprende_1bit},
    {PRED_NOT_TAKEN, nunca_responde, nullptr, false, nullptr, nullptr},
};
constexpr int NUM_PREDICTORES = sizeof predictores / sizeof predictores[0];
constexpr bool filas_en_orden() {
    for (int i = 0; i < NUM_PREDICTORES; i++)
        if (predictores[i].tipo != i) return false;
    return true;
}
static_assert(filas_en_orden(), "each kind's row sits at its own index");
// sin_respuesta_btb (prediccion.h) knows the kinds that answer from the BTB alone.
constexpr bool solo_btb_hasta_2bit_sat() {
    for (int i = 0; i < NUM_PREDICTORES; i++)
        if ((predictores[i].consulta == consulta_btb) != (i >= PRED_HIBRIDO && i <= PRED_2BIT_SAT)) return false;
    return true;
}
static_assert(solo_btb_hasta_2bit_sat());

// The row of the configured kind; a kind without one stops the run.
const predictor_t *predictor_configurado() {
    if (tipo_predictor < 0 || tipo_predictor >= NUM_PREDICTORES) predictor_no_implementado(__LINE__);
    return &predictores[tipo_predictor];
}

}  // namespace

void inicializa_prediccion() {
    branch_mask_local = branch_mask_global = 0;
    Global.fill(0);
    for (int i = 0; i < entradas_btb(); i++) {
        btb_t &e = BTB[i];
        e.pc = -1;
        e.estado = 0;
        e.destino = 0;
        e.v_estado.fill(0);
        e.selector = 0;
        e.orden = 0;
    }
    leer_sig_traza = 1;
    orden1 = cond1 = 0;
    PC1 = -1;
    dest1 = 0;
    ciclo1 = 0;
    parar_clarividente = 0;
    orden_clarividente = 0;
    lineas_leidas = 0;
    ultimo_orden_leido = 0;
    preguntas.clear();
    inicio_linea.clear();
    primera_linea = 0;
    rehace_indice_btb();
}

void rehace_indice_btb() {
    cubos_btb.fill(0);
    for (int i = 0; i < MAX_BUFFER_PREDIC; i++) indexa_btb(i, true);
}

bool prediccion_perfecta() {
    return tipo_predictor >= 0 && tipo_predictor < NUM_PREDICTORES && predictores[tipo_predictor].traza;
}

// A quiet run keeps its trace in memory: recorded, then read back.
static char *traza_en_memoria = nullptr;
static size_t tam_traza_en_memoria = 0;

void abre_traza(const char *modo) {
    if (!ejecucion_muda) {
        f_trace = modo[0] == 'r' ? std::fopen(FICHERO_TRAZA, modo) : abre_salida(FICHERO_TRAZA, modo);
    } else if (modo[0] == 'w') {
        std::free(traza_en_memoria);
        traza_en_memoria = nullptr;
        tam_traza_en_memoria = 0;
        f_trace = open_memstream(&traza_en_memoria, &tam_traza_en_memoria);
    } else {
        f_trace = traza_en_memoria && tam_traza_en_memoria > 0
                      ? fmemopen(traza_en_memoria, tam_traza_en_memoria, "r")
                      : nullptr;
    }
    if (!f_trace) {
        std::fprintf(stderr, "%s: No se puede abrir el fichero '%s'\n", nombre_programa,
                     FICHERO_TRAZA);
        termina(1);
    }
}

void termina_grabacion_traza() {
    std::fprintf(f_trace, "%d %d %d %d\n", -1, -1, -1, -1);
    std::fprintf(f_trace, "%d %d %d %d\n", -2, -2, -2, -2);
    cierra_traza();
}

void cierra_traza() {
    if (f_trace) std::fclose(f_trace);
    f_trace = nullptr;
}

std::array<uint32_t, CUBOS_BTB> cubos_btb;

int consulta_prediccion(int64_t PC, int32_t orden, int32_t *tomado, int64_t *destino,
                        info_pred_t *info) {
    return predictor_configurado()->consulta(PC, orden, tomado, destino, info);
}

void actualizar_prediccion(int32_t rob, int64_t PC, int32_t orden, int32_t tomado, int64_t destino) {
    const predictor_t *p = predictor_configurado();
    if (p->traza && fase_ejecucion == 0) escribe_linea_traza(orden, PC, tomado, destino);
    if (!p->aprende) return;
    if (rob < 0 || rob >= MAX_REORDER)
        error_interno("prediccion", __LINE__, "Entrada del reorder buffer inválida");
    const info_pred_t &info = RB[rob].info_pred;

    // One pass finds the hit and the victim: the smallest age, compared
    // unsigned, lowest index first (empty entries have age 0).
    int acierto = -1, victima = -1;
    for (int i = 0; i < entradas_btb(); i++) {
        if (acierto < 0 && PC != -1 && BTB[i].pc == PC) acierto = i;
        if (victima < 0 ||
            static_cast<uint32_t>(BTB[i].orden) < static_cast<uint32_t>(BTB[victima].orden))
            victima = i;
    }
    if (acierto >= 0) {
        BTB[acierto].destino = destino;
        p->aprende(BTB[acierto], info, tomado != 0);
    } else if (victima >= 0) {
        indexa_btb(victima, false);
        BTB[victima].pc = PC;
        indexa_btb(victima, true);
        BTB[victima].orden = orden;
        BTB[victima].destino = destino;
        p->instala(BTB[victima], info, tomado != 0);
    }
}

int32_t desplaza_historia(int32_t historia, int32_t bit, int32_t n_bits) {
    const int32_t ancho = std::clamp(n_bits, 0, 30);
    const uint32_t mascara = (uint32_t{1} << ancho) - 1;
    return static_cast<int32_t>(((static_cast<uint32_t>(historia) << 1) | (bit ? 1u : 0u)) & mascara);
}

void reanuda_prediccion_perfecta(int32_t orden) {
    // The first question of a discarded instruction: back to just before it.
    const auto primera = std::find_if(preguntas.begin(), preguntas.end(),
                                      [orden](const estado_lector_t &e) { return e.orden > orden; });
    if (primera != preguntas.end()) {
        restaura_lector(*primera);
        preguntas.erase(primera, preguntas.end());
    }
    // What suspends the trace now was set by the head or an older
    // instruction: its flush ends the wait.
    parar_clarividente = 0;
}
