// Definitions of the configuration and machine state, and their resets.
// The configuration starts (and restablece_configuracion puts it back) at
// OMISION; inicializa_estructuras touches only machine state, never the
// configuration.
#include "estado.h"

#include <algorithm>
#include <cstring>

#include "fatal.h"
#include "explica.h"
#include "ht.h"
#include "prediccion.h"

// Each configuration variable starts at its OMISION default, and restablece_configuracion must
// assign the same values again, so a variable added here also needs a line there. NUM_INICIO and
// NUM_OPER of a class both take the class's `num`.
int32_t NUM_INICIO_ENTEROS = OMISION.enteros.num, TEVAL_ENTEROS = OMISION.enteros.lat,
        TAM_RS_ENTEROS = OMISION.enteros.er, NUM_OPER_ENTEROS = OMISION.enteros.num;
int32_t NUM_INICIO_SUMREST = OMISION.sumrest.num, TEVAL_SUMREST = OMISION.sumrest.lat,
        TAM_RS_SUMREST = OMISION.sumrest.er, NUM_OPER_SUMREST = OMISION.sumrest.num;
int32_t NUM_INICIO_MULTDIV = OMISION.multdiv.num, TEVAL_MULTDIV = OMISION.multdiv.lat,
        TAM_RS_MULTDIV = OMISION.multdiv.er, NUM_OPER_MULTDIV = OMISION.multdiv.num;
int32_t NUM_INICIO_MEMDATOS = OMISION.memdatos.num, TEVAL_MEMDATOS = OMISION.memdatos.lat,
        TAM_BUFFER_CARGA = OMISION.memdatos.tl, TAM_BUFFER_ALMACEN = OMISION.memdatos.te,
        NUM_OPER_MEMDATOS = OMISION.memdatos.num;
// Address operators take their count from the memory class (`memdatos.num`) but their latency from
// `direcciones_lat`.
int32_t NUM_INICIO_DIRECCIONES = OMISION.memdatos.num, TEVAL_DIRECCIONES = OMISION.direcciones_lat,
        NUM_OPER_DIRECCIONES = OMISION.memdatos.num;
int32_t TAM_REORDER = OMISION.reorder;
// Issue, bus and commit widths share one default.
int32_t NUM_VIAS_ISSUE = OMISION.vias, NUM_VIAS_BUS = OMISION.vias, NUM_VIAS_COMMIT = OMISION.vias;
int32_t TAM_BUFFER_PREDIC = OMISION.buffer_predic;
int32_t tipo_predictor = OMISION.tipo_predictor;
int32_t n_bits_pred_local = OMISION.bits_pred_local;
char subtipo_pred_local = OMISION.subtipo;
int32_t n_bits_branch_mask_local = OMISION.bits_mask_local;
int32_t n_bits_pred_global = OMISION.bits_pred_global;
char subtipo_pred_global = OMISION.subtipo;
int32_t n_bits_branch_mask_global = OMISION.bits_mask_global;
int32_t n_bits_pred_hybrid = OMISION.bits_hybrid;
int32_t dep_mem = 0;
int32_t f_depuracion = 1;
bool ejecucion_muda = false;
int32_t f_etiquetas = 0;
int32_t html_merge = 0;
char nombre_fich[TAM_NOMBRE_FICH] = "";
uint32_t visible_desde = OMISION.visible_desde, visible_hasta = OMISION.visible_hasta;
uint32_t ciclos_maximos = OMISION.ciclos_maximos;

// No-op handlers for presentacion_nula: every call through it does nothing, and sin_fases answers
// true.
static void sin_ciclo(uint32_t) {}
static void sin_accion() {}
static void sin_instruccion(int64_t, int32_t) {}
static void sin_fase(const char *, int32_t, int32_t) {}
static void sin_datos(int, int64_t, int64_t, int) {}
static bool sin_fases() { return true; }
// Aggregate initialisation fills members in declaration order, so these eleven entries must follow
// the member order of presentacion_t.
const presentacion_t presentacion_nula = {sin_accion, sin_accion, sin_ciclo, sin_ciclo,
                                          sin_accion, sin_accion, sin_accion, sin_instruccion,
                                          sin_fase,   sin_datos,       sin_fases};
// Starts with no output; restablece_configuracion uses the HTML handlers instead whenever
// informes.html is set.
presentacion_t presentacion = presentacion_nula;
bool fases_calladas = false;
informes_t informes = {nullptr, nullptr};

// Copies one class's defaults; the starting count and the operator count both receive `c.num`.
static void clase_omision(const omision_clase_t &c, int32_t &NUM_INICIO, int32_t &TEVAL,
                          int32_t &TAM_RS, int32_t &NUM_OPER) {
    NUM_INICIO = NUM_OPER = c.num;
    TEVAL = c.lat;
    TAM_RS = c.er;
}

void restablece_configuracion() {
    clase_omision(OMISION.enteros, NUM_INICIO_ENTEROS, TEVAL_ENTEROS, TAM_RS_ENTEROS,
                  NUM_OPER_ENTEROS);
    clase_omision(OMISION.sumrest, NUM_INICIO_SUMREST, TEVAL_SUMREST, TAM_RS_SUMREST,
                  NUM_OPER_SUMREST);
    clase_omision(OMISION.multdiv, NUM_INICIO_MULTDIV, TEVAL_MULTDIV, TAM_RS_MULTDIV,
                  NUM_OPER_MULTDIV);
    NUM_INICIO_MEMDATOS = NUM_OPER_MEMDATOS = OMISION.memdatos.num;
    TEVAL_MEMDATOS = OMISION.memdatos.lat;
    TAM_BUFFER_CARGA = OMISION.memdatos.tl;
    TAM_BUFFER_ALMACEN = OMISION.memdatos.te;
    NUM_INICIO_DIRECCIONES = NUM_OPER_DIRECCIONES = OMISION.memdatos.num;
    TEVAL_DIRECCIONES = OMISION.direcciones_lat;
    TAM_REORDER = OMISION.reorder;
    NUM_VIAS_ISSUE = NUM_VIAS_BUS = NUM_VIAS_COMMIT = OMISION.vias;
    TAM_BUFFER_PREDIC = OMISION.buffer_predic;
    tipo_predictor = OMISION.tipo_predictor;
    n_bits_pred_local = OMISION.bits_pred_local;
    subtipo_pred_local = OMISION.subtipo;
    n_bits_branch_mask_local = OMISION.bits_mask_local;
    n_bits_pred_global = OMISION.bits_pred_global;
    subtipo_pred_global = OMISION.subtipo;
    n_bits_branch_mask_global = OMISION.bits_mask_global;
    n_bits_pred_hybrid = OMISION.bits_hybrid;
    dep_mem = 0;
    f_depuracion = 1;
    f_etiquetas = 0;
    html_merge = 0;
    nombre_fich[0] = '\0';
    visible_desde = OMISION.visible_desde;
    visible_hasta = OMISION.visible_hasta;
    ciclos_maximos = OMISION.ciclos_maximos;
    presentacion = informes.html ? *informes.html : presentacion_nula;
}

// Starts at 16, then inicializa_estructuras replaces it with the sum of the five station counts.
int32_t TAM_ESTACIONES = 16;
// Bounds are inclusive (FIN = INICIO + n - 1), so a class with no members gets FIN = INICIO - 1
// and its loops run zero times.
int32_t INICIO_RS_ENTEROS, FIN_RS_ENTEROS;
int32_t INICIO_RS_SUMREST, FIN_RS_SUMREST;
int32_t INICIO_RS_MULTDIV, FIN_RS_MULTDIV;
int32_t INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA;
int32_t INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN;
int32_t INICIO_REORDER, FIN_REORDER;
int32_t INICIO_OP_ENTEROS, FIN_OP_ENTEROS;
int32_t INICIO_OP_SUMREST, FIN_OP_SUMREST;
int32_t INICIO_OP_MULTDIV, FIN_OP_MULTDIV;
int32_t INICIO_OP_DIRECCIONES, FIN_OP_DIRECCIONES;
int32_t INICIO_OP_MEMDATOS, FIN_OP_MEMDATOS;
int32_t NUM_OPERADORES;

std::array<estacion_t, MAX_ESTACIONES> RS;
// Waiting rings: indices below NODOS_OPERANDO are operand nodes, and the remaining MAX_REORDER
// entries serve as ring heads, one per reorder tag. Each ring is circular and doubly linked, and a
// node alone points to itself both ways.
std::array<enlace_t, NODOS_OPERANDO + MAX_REORDER> esperan;

// Puts node n at the end of tag t's ring, out of whatever ring it was in
// (nothing when t is no reorder tag).
static inline void enlaza_espera(int32_t n, int32_t t) {
    // The unsigned cast turns a negative tag into a large value, so one comparison rejects both
    // ends; the node is then left untouched.
    if (static_cast<uint32_t>(t) >= static_cast<uint32_t>(MAX_REORDER)) return;
    const int32_t c = nodo_marca(t);
    // Unlinking first keeps a node in at most one ring.
    desenlaza(n);
    enlace_t &cabeza = esperan[static_cast<size_t>(c)];
    // Inserts before the head, which is the tail. In an empty ring (head c with ant = sig = c), n
    // becomes {c, c}, and both c.sig and c.ant become n.
    const int32_t ultimo = cabeza.ant;
    esperan[static_cast<size_t>(n)] = {ultimo, c};
    esperan[static_cast<size_t>(ultimo)].sig = n;
    cabeza.ant = n;
}

// Links each of station e's two operand nodes into the ring of the tag it waits on, Q1 for node 0
// and Q2 for node 1.
void anota_espera_marcas(int32_t e) {
    const estacion_t &s = RS[static_cast<size_t>(e)];
    // -x charges a dependence chain to the kind of producer waited for.
    if (f_explica) explica_espera(e);
    enlaza_espera(nodo_operando(e, 0), s.Q1);
    enlaza_espera(nodo_operando(e, 1), s.Q2);
}

// Walks tag t's ring from its head; n / 2 maps an operand node back to its station, so a station
// waiting on t with both operands appears twice. The size bound ends the walk even if the ring
// never returns to the head.
std::vector<int32_t> esperan_de(int32_t t) {
    std::vector<int32_t> l;
    const int32_t c = nodo_marca(t);
    for (int32_t n = esperan[static_cast<size_t>(c)].sig; n != c && l.size() <= NODOS_OPERANDO;
         n = esperan[static_cast<size_t>(n)].sig)
        l.push_back(n / 2);
    return l;
}

// Every node alone: no station listed.
static void vacia_esperas() {
    // Setting each node's ant and sig to itself leaves every ring empty.
    for (size_t n = 0; n < esperan.size(); n++)
        esperan[n] = {static_cast<int32_t>(n), static_cast<int32_t>(n)};
}

lista_finalizadas_t finalizadas;
std::array<bool, MAX_ESTACIONES> en_finalizadas;

// Clears only the flags of listed stations, so the cost follows the list length rather than
// MAX_ESTACIONES.
void vacia_finalizadas() {
    for (const int32_t e : finalizadas) en_finalizadas[static_cast<size_t>(e)] = false;
    finalizadas.n = 0;
}

std::vector<int32_t> con_excepcion;

void anota_excepcion(int32_t e) { con_excepcion.push_back(e); }

// Only one direction is checked: each station with an exception must be listed. Extra or repeated
// entries still pass.
bool excepciones_coherentes() {
    for (int32_t i = 0; i < TAM_ESTACIONES; i++)
        if (RS[static_cast<size_t>(i)].excepcion != EXC_NINGUNA &&
            std::find(con_excepcion.begin(), con_excepcion.end(), i) == con_excepcion.end())
            return false;
    return true;
}

// Busy count per utilisation kind, kept incrementally elsewhere; ocupacion_contada recomputes it
// from RS and Op for comparison.
std::array<int32_t, NUM_UTIL> en_uso;

// Busy stations and operators counted from the tables.
static std::array<int32_t, NUM_UTIL> ocupacion_contada() {
    std::array<int32_t, NUM_UTIL> n{};
    for (int32_t i = 0; i < TAM_ESTACIONES; i++)
        if (RS[static_cast<size_t>(i)].ocupado) n[static_cast<size_t>(util_de_estacion(i))]++;
    // Only operators whose type lies from ENTEROS to DIRECCIONES are counted, at UTIL_OP_ENTEROS +
    // tipo, so the kinds must follow the class order.
    for (int32_t i = 0; i < NUM_OPERADORES; i++) {
        const operador_t &o = Op[static_cast<size_t>(i)];
        if (o.ocupado && o.tipo >= ENTEROS && o.tipo <= DIRECCIONES)
            n[static_cast<size_t>(UTIL_OP_ENTEROS + o.tipo)]++;
    }
    return n;
}

void recuenta_ocupacion() { en_uso = ocupacion_contada(); }

bool ocupacion_coherente() { return en_uso == ocupacion_contada(); }


std::array<lista_preparadas_t, DIRECCIONES + 1> preparables;
std::array<bool, MAX_ESTACIONES> en_preparables;

// Age order of the lists: `orden`, then index.
static bool mas_antigua(int32_t a, int32_t b) {
    const int32_t oa = RS[static_cast<size_t>(a)].orden, ob = RS[static_cast<size_t>(b)].orden;
    return oa != ob ? oa < ob : a < b;
}

void vacia_preparables() {
    for (lista_preparadas_t &l : preparables) {
        for (const int32_t e : l) en_preparables[static_cast<size_t>(e)] = false;
        l.n = 0;
    }
}

// For class c, each of its stations must appear in the list exactly when preparable(i) holds and
// its flag is set. The equal count rules out stations from other classes, and the list must be in
// age order without adjacent repeats.
bool preparables_coherentes(int c) {
    const lista_preparadas_t &l = preparables[static_cast<size_t>(c)];
    size_t listadas = 0;
    for (int32_t i = 0; i < TAM_ESTACIONES; i++) {
        if (clase_de_estacion(i) != c) continue;
        const bool listada = std::find(l.begin(), l.end(), i) != l.end();
        if (listada != preparable(i) || listada != en_preparables[static_cast<size_t>(i)]) return false;
        listadas += listada;
    }
    return listadas == l.size() && std::is_sorted(l.begin(), l.end(), mas_antigua) &&
           std::adjacent_find(l.begin(), l.end()) == l.end();
}

// One bit per station, packed into 64-bit words.
std::array<uint64_t, PALABRAS_TOCADAS> tocadas;

// A station that is busy or not in EST_ESPERA must have its bit set; bits from TAM_ESTACIONES up
// must be clear.
bool tocadas_coherentes() {
    for (int32_t i = 0; i < TAM_ESTACIONES; i++) {
        const estacion_t &s = RS[static_cast<size_t>(i)];
        if ((s.ocupado || s.est != EST_ESPERA) && !tocada(i)) return false;
    }
    // No bit past the stations.
    for (int32_t i = TAM_ESTACIONES; i < MAX_ESTACIONES; i++)
        if (tocada(i)) return false;
    return true;
}

// Rebuilds every derived structure from RS alone. Everything is emptied before the per-station
// anota_* calls, because those calls add to what is already there.
void rehace_contabilidad() {
    vacia_esperas();
    for (lista_preparadas_t &l : preparables) l.n = 0;
    en_preparables.fill(false);
    finalizadas.n = 0;
    en_finalizadas.fill(false);
    con_excepcion.clear();
    tocadas.fill(0);
    for (int32_t i = 0; i < TAM_ESTACIONES; i++) {
        anota_espera(i);
        anota_preparable(i);
        const estacion_t &s = RS[static_cast<size_t>(i)];
        if (s.ocupado && s.est == EST_FINALIZADA) anota_finalizada(i);
        if (s.excepcion != EXC_NINGUNA) anota_excepcion(i);
        if (s.ocupado || s.est != EST_ESPERA) anota_tocada(i);
    }
    recuenta_ocupacion();
    rehace_ejecucion();
    rehace_indice_btb();
}

// Sorting the list copy compares contents only; list order is not checked, and each flag must
// match the station's state.
bool finalizadas_coherentes() {
    std::vector<int32_t> esperadas, listadas(finalizadas.begin(), finalizadas.end());
    for (int32_t i = 0; i < TAM_ESTACIONES; i++) {
        const estacion_t &s = RS[static_cast<size_t>(i)];
        if (s.ocupado && s.est == EST_FINALIZADA) esperadas.push_back(i);
        if (en_finalizadas[static_cast<size_t>(i)] != (s.ocupado && s.est == EST_FINALIZADA)) return false;
    }
    std::sort(listadas.begin(), listadas.end());
    return esperadas == listadas;
}

// Tags outside [0, MAX_REORDER) pass trivially, as enlaza_espera never links them.
bool esperas_coherentes(int32_t t) {
    if (t < 0 || t >= MAX_REORDER) return true;
    // The ring is closed and linked both ways.
    const int32_t c = nodo_marca(t);
    std::vector<int32_t> nodos;
    for (int32_t n = esperan[static_cast<size_t>(c)].sig; n != c; n = esperan[static_cast<size_t>(n)].sig) {
        // Each member must be an operand node, the count bound stops a ring that never closes, and
        // each successor's back link must point to the node.
        if (n < 0 || n >= NODOS_OPERANDO || nodos.size() >= NODOS_OPERANDO) return false;
        if (esperan[static_cast<size_t>(esperan[static_cast<size_t>(n)].sig)].ant != n) return false;
        nodos.push_back(n);
    }
    for (int32_t i = 0; i < TAM_ESTACIONES; i++) {
        const estacion_t &s = RS[static_cast<size_t>(i)];
        // The second operand of a load buffer is not expected in the ring.
        const bool espera[2] = {s.Q1 == t, s.Q2 == t && !es_buffer_carga(i)};
        for (int32_t k = 0; k < 2; k++)
            if (espera[k] && std::find(nodos.begin(), nodos.end(), nodo_operando(i, k)) == nodos.end())
                return false;
    }
    return true;
}
std::array<reorder_t, MAX_REORDER> RB;
int32_t RB_inicio, RB_fin, RB_long, RB_cab = -1;
std::array<reg_t, TAM_REGISTROS + 1> Rint;
std::array<reg_t, TAM_REGISTROS> Rfp;
std::array<int32_t, TAM_REGISTROS + 1> Rint_tipo, Rint_dirty;
std::array<int32_t, TAM_REGISTROS> Rfp_tipo, Rfp_dirty;
std::array<btb_t, MAX_BUFFER_PREDIC> BTB;
std::array<int32_t, MAX_GLOBAL> Global;
int32_t branch_mask_local, branch_mask_global;
std::array<operador_t, MAX_OPERADORES> Op;
bus_t BUS;
control_t Control_1, Control_2;
IF_ISS_t IF_ISS_1, IF_ISS_2;
std::array<IF_ISS_t, MAX_VIAS> M_IF_ISS_1, M_IF_ISS_2;
estadisticas_t estat;
std::array<int32_t, NUM_UTIL> max_util, aver_util;

uint32_t Ciclo;
int32_t terminando;
int32_t final;
int32_t IFstall;
int32_t SIG_SYSCALL;
int64_t PC_ISS = -1;
int64_t PC_inicial;

char CONSOLA[512];
char LOG[512];

// Gives the operator records [inicio, inicio + n) to one class and returns
// the next free index.
static int32_t asigna_operadores(int32_t inicio, int32_t n, int32_t clase, int32_t teval,
                                 int32_t &INICIO, int32_t &FIN) {
    INICIO = inicio;
    FIN = inicio + n - 1;
    for (int32_t i = INICIO; i <= FIN; i++)
        Op[i] = operador_t{.ocupado = 0, .tipo = clase, .estacion = 0, .rob = 0,
                           .ciclo = 0, .Teval = teval};
    return inicio + n;
}

// Gives the stations [inicio, inicio + n) to one class; returns the next index.
static int32_t asigna_estaciones(int32_t inicio, int32_t n, int32_t &INICIO, int32_t &FIN) {
    INICIO = inicio;
    FIN = inicio + n - 1;
    return inicio + n;
}

// Resets machine state from the current configuration. Sizes are derived before any table is
// filled, so a configuration too large for the tables stops the run before any write past them.
void inicializa_estructuras() {
    // Derived sizes first: nothing below may index past what they allow.
    // The operator total is summed in 64 bits so that no configuration can
    // wrap it past the check.
    int64_t total = int64_t{NUM_OPER_ENTEROS} + NUM_OPER_SUMREST + NUM_OPER_MULTDIV +
                    NUM_OPER_DIRECCIONES + NUM_OPER_MEMDATOS;
    // With the 64-bit total checked here, every later Op index stays below MAX_OPERADORES.
    if (total > MAX_OPERADORES) {
        std::fprintf(stderr,
                     "ERROR: Número de operadores excesiv. Actualice la constante "
                     "MAX_OPERADORES (mínimo %lld)\n",
                     static_cast<long long>(total));
        termina(1);
    }
    int32_t i = 0;
    i = asigna_operadores(i, NUM_OPER_ENTEROS, ENTEROS, TEVAL_ENTEROS, INICIO_OP_ENTEROS,
                          FIN_OP_ENTEROS);
    i = asigna_operadores(i, NUM_OPER_SUMREST, SUMREST, TEVAL_SUMREST, INICIO_OP_SUMREST,
                          FIN_OP_SUMREST);
    i = asigna_operadores(i, NUM_OPER_MULTDIV, MULTDIV, TEVAL_MULTDIV, INICIO_OP_MULTDIV,
                          FIN_OP_MULTDIV);
    i = asigna_operadores(i, NUM_OPER_DIRECCIONES, DIRECCIONES, TEVAL_DIRECCIONES,
                          INICIO_OP_DIRECCIONES, FIN_OP_DIRECCIONES);
    i = asigna_operadores(i, NUM_OPER_MEMDATOS, MEMDATOS, TEVAL_MEMDATOS, INICIO_OP_MEMDATOS,
                          FIN_OP_MEMDATOS);
    NUM_OPERADORES = i;
    // Records past the configured operators are zeroed, so stale operators from a previous build
    // do not remain.
    for (; i < MAX_OPERADORES; i++) Op[i] = operador_t{};

    int32_t e = 0;
    e = asigna_estaciones(e, TAM_RS_ENTEROS, INICIO_RS_ENTEROS, FIN_RS_ENTEROS);
    e = asigna_estaciones(e, TAM_RS_SUMREST, INICIO_RS_SUMREST, FIN_RS_SUMREST);
    e = asigna_estaciones(e, TAM_RS_MULTDIV, INICIO_RS_MULTDIV, FIN_RS_MULTDIV);
    e = asigna_estaciones(e, TAM_BUFFER_CARGA, INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA);
    e = asigna_estaciones(e, TAM_BUFFER_ALMACEN, INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN);
    TAM_ESTACIONES = e;
    // Checked before RS and RB are cleared, so every later loop bounded by TAM_ESTACIONES or
    // TAM_REORDER stays inside its array.
    if (TAM_ESTACIONES > MAX_ESTACIONES || TAM_REORDER < 1 || TAM_REORDER > MAX_REORDER)
        error_interno("estado", __LINE__, "Configuración fuera de los límites de las tablas");

    INICIO_REORDER = 0;
    FIN_REORDER = TAM_REORDER - 1;

    // The whole array is cleared, not just the configured stations, which keeps the check past
    // TAM_ESTACIONES in tocadas_coherentes true after a smaller configuration.
    for (estacion_t &rs : RS) {
        rs = estacion_t{};
        rs.Q1 = rs.Q2 = rs.rob = MARCA_NULA;
    }
    vacia_esperas();
    for (lista_preparadas_t &l : preparables) l.n = 0;
    en_preparables.fill(false);
    finalizadas.n = 0;
    en_finalizadas.fill(false);
    tocadas.fill(0);
    en_uso.fill(0);
    for (reorder_t &rb : RB) {
        rb = reorder_t{};
        rb.dest = MARCA_NULA;
        rb.pc = -1;
    }
    RB_inicio = RB_fin = RB_long = 0;
    RB_cab = -1;

    // Rint holds TAM_REGISTROS + 1 entries, one more than Rfp; every register starts at zero with
    // no reorder tag.
    for (reg_t &r : Rint) r = reg_t{.valor = {.int_d = 0}, .rob = MARCA_NULA};
    for (reg_t &r : Rfp) r = reg_t{.valor = {.int_d = 0}, .rob = MARCA_NULA};
    Rint_tipo.fill(0);
    Rint_dirty.fill(0);
    Rfp_tipo.fill(0);
    Rfp_dirty.fill(0);

    for (btb_t &b : BTB) {
        b = btb_t{};
        b.pc = -1;
    }
    inicializa_prediccion();

    BUS = bus_t{};
    BUS.rob = MARCA_NULA;

    // Both control latches start with PC 0 and `orden` 1.
    Control_1 = control_t{.PC = 0, .parar = 0, .anular = 0, .detener = 0, .orden = 1};
    Control_2 = Control_1;

    // One template with PC -1 fills both latches and every way of the multi-way latches.
    IF_ISS_1 = IF_ISS_t{};
    IF_ISS_1.PC = -1;
    IF_ISS_2 = IF_ISS_1;
    M_IF_ISS_1.fill(IF_ISS_1);
    M_IF_ISS_2.fill(IF_ISS_1);

    estat = estadisticas_t{};
    max_util.fill(0);
    aver_util.fill(0);

    Ciclo = 0;
    terminando = 0;
    final = 0;
    IFstall = 0;
    SIG_SYSCALL = 0;
    PC_ISS = -1;
    PC_inicial = 0;

    // The previous table is destroyed and a new one is created on every reset; an allocation
    // failure ends the run through error_interno.
    ht_destroy(estado_previo);
    estado_previo = ht_create(128);
    if (!estado_previo) error_interno("estado", __LINE__, "Memoria agotada");

    std::memset(CONSOLA, 0, sizeof CONSOLA);
    std::memset(LOG, 0, sizeof LOG);
    // Runs last, after every table above has been reset.
    rehace_ejecucion();
}
