// Where the commit slots went (-x); see explica.h. The hooks only read the
// machine state the stages leave; nothing here changes how a run goes.
//
// The rule, decided once per cycle and head (the later ways of a cycle that
// retire nothing after it copy the cause):
// - the program has ended: fin;
// - from the flush of a mispredicted branch (or of a system call, or of a
//   movn/movz that did not move) until the next instruction commits: that
//   flush's cause, whatever the refilled instructions do meanwhile (this
//   machine recovers at commit, so the flush is where the misprediction's
//   cost starts);
// - the buffer is empty: the structure that stopped issue in the cycle
//   before (full reorder buffer, stations, buffers; operador when what
//   fills it queues for a busy operator), else busqueda;
// - the head is a system call waiting for older stores: llamada;
// - the head has its operands but no operator (a load with its address and
//   no memory operator): operador; a load held back by an older store: carga;
// - the head finished and write-back has passed it over: bus;
// - the head executes (or is in its write-back cycle): first the cycles by
//   which its start was delayed, while it was younger, by a full structure
//   at issue (only when its operands were already there) and then by busy
//   operators; after those, its own class (carga, entera, sumrest,
//   multdiv).
// The head never waits for an operand: everything older has written back.
// A producer's lateness is charged while that producer is the head, to
// its own class.
#include "explica.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "etapas_comun.h"
#include "main.h"
#include "memoria.h"
#include "programa.h"
#include "simbolos.h"
#include "textos.h"

int32_t f_explica = 0;
int32_t explica_cabeza = 0;
int64_t explica_instrucciones = 0;
int32_t explica_anular = 0;

namespace {

// The base's classes as the command line writes them (the type from the
// records: a pipelined class has one per latency cycle; at latency 1 both
// types are the same machine).
struct clase_base_t {
    int32_t num, lat, registros, er;
    char tipo() const { return lat > 1 && registros == num * lat ? 's' : 'c'; }
};
clase_base_t clase_base(int clase) {
    switch (clase) {
    case ENTEROS: return {NUM_INICIO_ENTEROS, TEVAL_ENTEROS, NUM_OPER_ENTEROS, TAM_RS_ENTEROS};
    case SUMREST: return {NUM_INICIO_SUMREST, TEVAL_SUMREST, NUM_OPER_SUMREST, TAM_RS_SUMREST};
    case MULTDIV: return {NUM_INICIO_MULTDIV, TEVAL_MULTDIV, NUM_OPER_MULTDIV, TAM_RS_MULTDIV};
    default: return {NUM_INICIO_MEMDATOS, TEVAL_MEMDATOS, NUM_OPER_MEMDATOS, 0};
    }
}
constexpr std::array<char, 3> LETRA_CLASE{'e', 'a', 'm'};  // ENTEROS, SUMREST, MULTDIV

std::string campos(int32_t num, int32_t lat, char tipo, int32_t er) {
    char b[64];
    std::snprintf(b, sizeof b, "%d:%d:%c:%d", num, lat, tipo, er);
    return b;
}
std::string campos_memoria(int32_t num, int32_t lat, char tipo, int32_t tl, int32_t te) {
    char b[80];
    std::snprintf(b, sizeof b, "%d:%d:%c:%d:%d", num, lat, tipo, tl, te);
    return b;
}

// Every class option of the base, with `cambia` applied to each class
// first (its stations, or the buffers as er of the memory class).
template <class F>
std::vector<std::string> clases_como(F cambia, int32_t tl = TAM_BUFFER_CARGA, int32_t te = TAM_BUFFER_ALMACEN) {
    std::vector<std::string> v;
    for (int c = ENTEROS; c <= MULTDIV; c++) {
        clase_base_t b = clase_base(c);
        char tipo = b.tipo();
        cambia(c, b, tipo);
        v.insert(v.end(), {std::string("-") + LETRA_CLASE[static_cast<size_t>(c)], campos(b.num, b.lat, tipo, b.er)});
    }
    clase_base_t m = clase_base(MEMDATOS);
    char tipo = m.tipo();
    cambia(MEMDATOS, m, tipo);
    v.insert(v.end(), {"-l", campos_memoria(m.num, m.lat, tipo, tl, te)});
    return v;
}

// One class at latency 1, pipelined.
maquina_ideal_t latencia_1(int clase) {
    const clase_base_t b = clase_base(clase);
    maquina_ideal_t m;
    m.ya_ideal = b.lat == 1;
    if (clase == MEMDATOS)
        m.opciones = {"-l", campos_memoria(b.num, 1, 's', TAM_BUFFER_CARGA, TAM_BUFFER_ALMACEN)};
    else
        m.opciones = {std::string("-") + LETRA_CLASE[static_cast<size_t>(clase)], campos(b.num, 1, 's', b.er)};
    return m;
}

maquina_ideal_t sin_maquina() { return {{}, "sin máquina ideal", false}; }
maquina_ideal_t ideal_prediccion() { return {{"-p", "p"}, nullptr, tipo_predictor == PRED_PERFECTO}; }
maquina_ideal_t ideal_busqueda() { return {{}, "sin máquina ideal: la búsqueda no tiene parámetro", false}; }
maquina_ideal_t ideal_carga() { return latencia_1(MEMDATOS); }
maquina_ideal_t ideal_entera() { return latencia_1(ENTEROS); }
maquina_ideal_t ideal_sumrest() { return latencia_1(SUMREST); }
maquina_ideal_t ideal_multdiv() { return latencia_1(MULTDIV); }

maquina_ideal_t ideal_operador() {
    maquina_ideal_t m;
    int64_t registros = NUM_OPER_DIRECCIONES;
    bool igual = true;
    m.opciones = clases_como([&](int, clase_base_t &b, char &tipo) {
        igual = igual && tipo == 's';
        tipo = 's';
        registros += int64_t{b.num} * b.lat;
    });
    m.ya_ideal = igual;
    if (registros > MAX_OPERADORES) return {{}, "no se puede construir: más de 100 registros de operador", false};
    return m;
}

maquina_ideal_t ideal_bus() {
    char b[48];
    std::snprintf(b, sizeof b, "%d:%d:%d", NUM_VIAS_ISSUE, MAX_VIAS, NUM_VIAS_COMMIT);
    maquina_ideal_t m{{"-v", b}, nullptr, NUM_VIAS_BUS == MAX_VIAS};
    // -M must follow -v: it is given again, and every class as the base has it.
    if (argumentos.visto_M) {
        m.opciones.push_back("-M");
        const std::vector<std::string> clases = clases_como([](int, clase_base_t &, char &) {});
        m.opciones.insert(m.opciones.end(), clases.begin(), clases.end());
    }
    return m;
}

// The stations of the three classes share what the buffers leave of the
// table, in equal parts.
maquina_ideal_t ideal_estaciones() {
    const int32_t cada = (MAX_ESTACIONES - TAM_BUFFER_CARGA - TAM_BUFFER_ALMACEN) / 3;
    maquina_ideal_t m;
    m.ya_ideal = TAM_RS_ENTEROS >= cada && TAM_RS_SUMREST >= cada && TAM_RS_MULTDIV >= cada;
    if (cada < 1) return {{}, "no se puede construir: los buffers ocupan las 4096 entradas", false};
    m.opciones = clases_como([&](int c, clase_base_t &b, char &) {
        if (c != MEMDATOS) b.er = cada;
    });
    return m;
}

// The load and store buffers share what the stations leave, half each.
maquina_ideal_t ideal_tampones() {
    const int32_t cada = (MAX_ESTACIONES - TAM_RS_ENTEROS - TAM_RS_SUMREST - TAM_RS_MULTDIV) / 2;
    if (cada < 1) return {{}, "no se puede construir: las estaciones ocupan las 4096 entradas", false};
    const clase_base_t b = clase_base(MEMDATOS);
    return {{"-l", campos_memoria(b.num, b.lat, b.tipo(), cada, cada)}, nullptr,
            TAM_BUFFER_CARGA >= cada && TAM_BUFFER_ALMACEN >= cada};
}

maquina_ideal_t ideal_rob() {
    return {{"-r", std::to_string(MAX_REORDER)}, nullptr, TAM_REORDER == MAX_REORDER};
}

}  // namespace

const std::array<texto_causa_t, NUM_CAUSAS> textos_causa{{
    {"retiradas", "Confirmadas (instrucción retirada)", "#4caf50", sin_maquina, ""},
    {"prediccion", "Fallo de predicción (vaciado y rellenado)", "#d62728", ideal_prediccion, "-p, -b, -L, -G, -H"},
    {"busqueda", "ROB vacío: la búsqueda no trae instrucciones", "#ff9896", ideal_busqueda, "-v (lanzamiento)"},
    {"carga", "Ejecución: carga/almacenamiento (dirección, memoria)", "#1f77b4", ideal_carga, "-l (latencia)"},
    {"entera", "Ejecución: operación entera o salto", "#aec7e8", ideal_entera, "-e (latencia)"},
    {"sumrest", "Ejecución: suma/resta/comparación C.F.", "#9467bd", ideal_sumrest, "-a (latencia)"},
    {"multdiv", "Ejecución: multiplicación/división C.F.", "#ff7f0e", ideal_multdiv, "-m (latencia)"},
    {"operador", "Esperando un operador libre", "#bcbd22", ideal_operador, "-e, -a, -m, -l (número, tipo s)"},
    {"bus", "Esperando el bus (escritura)", "#17becf", ideal_bus, "-v (buses)"},
    {"rob_lleno", "Lanzamiento detenido: reorder buffer lleno", "#8c564b", ideal_rob, "-r"},
    {"estaciones_llenas", "Lanzamiento detenido: estaciones llenas", "#e377c2", ideal_estaciones, "-e, -a, -m (estaciones)"},
    {"tampones_llenos", "Lanzamiento detenido: buffers de memoria llenos", "#c7c7c7", ideal_tampones, "-l (buffers)"},
    {"llamada", "Llamada al sistema", "#dbdb8d", sin_maquina, ""},
    {"movimiento", "Vaciado: movn/movz que no mueve", "#f7b6d2", sin_maquina, ""},
    {"fin", "Fin de programa", "#444444", sin_maquina, ""},
}};

std::array<ganancia_t, NUM_CAUSAS> ganancias;
bool con_ganancias = false;

bool causa_con_fila(size_t c) {
    return c == CAUSA_RETIRADAS || huecos_causa[c] > 0 || (con_ganancias && ganancias[c].medida && ganancias[c].huecos != 0);
}

std::string texto_ganancia(const ganancia_t &g) {
    if (!g.medida) return "-";
    return std::to_string(g.huecos);
}

std::string nota_ganancia(const ganancia_t &g) {
    if (g.motivo) return g.motivo;
    if (g.ya_ideal) return "ya ideal";
    return g.maquina;
}

std::array<int64_t, NUM_CAUSAS> huecos_causa{};
std::array<int8_t, MAX_VIAS> causa_via{};
std::map<int64_t, salto_estatico_t> saltos_estaticos;
std::array<copia_region_t, 2> memoria_inicial;

using namespace explica_interno;

namespace {

constexpr std::array<int, 2> REGIONES_DATOS{REGION_DATOS, REGION_PILA};

// The structures that can stop issue, in the order their delays are charged.
constexpr std::array<causa_t, NUM_ESTRUCTURAS> ESTRUCTURAS{CAUSA_ROB_LLENO, CAUSA_ESTACIONES_LLENAS,
                                                           CAUSA_TAMPONES_LLENOS, CAUSA_OPERADOR};
size_t indice_estructura(causa_t c) {
    for (size_t i = 0; i < ESTRUCTURAS.size(); i++)
        if (ESTRUCTURAS[i] == c) return i;
    return ESTRUCTURAS.size();
}


// An issue way's stalled instruction: since when, and the cycles per
// structure that held it.
struct intento_t {
    int32_t orden = -1;
    std::array<int32_t, NUM_ESTRUCTURAS> ciclos{};
};
std::array<intento_t, MAX_VIAS> intentos;


// The last flush: its number, its cause, the cycle its correct path could
// have issued without it, and the cycles charged to it so far. Everything
// in flight came after it (a flush leaves nothing younger than the head),
// so one is enough.
causa_t causa_vaciado = CAUSA_NINGUNA;
uint32_t temprano_vaciado = 0;
int32_t cobrado_vaciado = 0;
uint32_t ciclo_vaciado = 0;
// How much earlier a right guess would have issued the correct path: its
// first instruction's delay (-1 until it issues). No later instruction
// could have issued earlier by more: fetch and issue keep their pace.
int64_t adelanto_vaciado = -1;


// The last branches committed, by address: a direct-mapped cache of
// saltos_estaticos' entries (a map's entries stay where they are), so that
// a loop's branches are not looked up in the tree at every commit.
constexpr size_t TAM_CACHE_SALTOS = 64;
struct cache_salto_t {
    int64_t pc = -1;
    salto_estatico_t *s = nullptr;
};
std::array<cache_salto_t, TAM_CACHE_SALTOS> cache_saltos;
salto_estatico_t &salto_de(int64_t pc) {
    cache_salto_t &c = cache_saltos[static_cast<size_t>(pc >> 2) % TAM_CACHE_SALTOS];
    if (c.s == nullptr || c.pc != pc) c = {pc, &saltos_estaticos[pc]};
    return *c.s;
}

// The head whose delays are being charged, and what it has been charged.
int32_t orden_cobrado = -1;
std::array<int32_t, NUM_ESTRUCTURAS> cobrado_estructura{};
int32_t cobrado_operador = 0;

// What the hooks need of an operation code, looked up in one load: its
// operator class (-1: none) and the cause its own execution is charged to.
struct rasgos_op_t {
    int8_t clase = -1;
    int8_t propia = CAUSA_ENTERA;
    bool almacen = false;
};
static_assert(OP_MAX > 0);
const std::array<rasgos_op_t, OP_MAX> rasgos_op = [] {
    std::array<rasgos_op_t, OP_MAX> t{};
    for (int32_t op = 0; op < OP_MAX; op++) {
        const operacion_t *o = busca_operacion(op);
        rasgos_op_t &r = t[static_cast<size_t>(op)];
        r.clase = o ? static_cast<int8_t>(o->clase) : -1;
        r.almacen = es_almacen(op);
        if (es_carga(op) || es_almacen(op)) r.propia = CAUSA_CARGA;
        else if (o && es_coma_flotante(op) && o->clase == SUMREST) r.propia = CAUSA_SUMREST;
        else if (o && es_coma_flotante(op) && o->clase == MULTDIV) r.propia = CAUSA_MULTDIV;
    }
    return t;
}();
const rasgos_op_t &rasgos_de(int32_t op) {
    static const rasgos_op_t ninguno{};
    return op >= 0 && op < OP_MAX ? rasgos_op[static_cast<size_t>(op)] : ninguno;
}

// The class that runs an operation.
causa_t clase_propia(int32_t op) { return static_cast<causa_t>(rasgos_de(op).propia); }

// A load with its address waits for an older store that has none yet or
// that writes any of its bytes.
bool detras_de_almacen(const estacion_t &c) {
    for (int32_t i = INICIO_BUFFER_ALMACEN; i <= FIN_BUFFER_ALMACEN; i++) {
        const estacion_t &a = RS[static_cast<size_t>(i)];
        if (!a.ocupado || a.orden >= c.orden) continue;
        if (sin_direccion(a) || se_solapan(a.dir, tamano_acceso(a.op), c.dir, tamano_acceso(c.op)))
            return true;
    }
    return false;
}

causa_t espera_operador() {
    cobrado_operador++;
    return CAUSA_OPERADOR;
}

// A cycle charged to the last flush.
causa_t cobra_vaciado() {
    // The flush's own cycle is not late: the flushing instruction retired.
    if (Ciclo != ciclo_vaciado) cobrado_vaciado++;
    return causa_vaciado;
}

// The head executes: its delays first, then its own class.
causa_t ejecuta(const vida_t &v, int32_t op) {
    for (size_t i = 0; i < ESTRUCTURAS.size(); i++)
        if (cobrado_estructura[i] < v.deuda_estructura[i]) {
            cobrado_estructura[i]++;
            return ESTRUCTURAS[i];
        }
    if (cobrado_operador < v.deuda_operador) return espera_operador();
    return clase_propia(op);
}

causa_t clasifica() {
    if (terminando) return CAUSA_FIN;
    const reorder_t &e = RB[static_cast<size_t>(RB_inicio)];
    if (RB_long == 0 || !e.ocupado) {
        if (ventana != CAUSA_NINGUNA) return cobra_vaciado();
        return parada_previa != CAUSA_NINGUNA ? parada_previa : CAUSA_BUSQUEDA;
    }
    // A trap is complete from issue: only a system call behind a committed
    // store waits at the head.
    if (e.op == OP_TRAP) return e.exc == 255 ? CAUSA_LLAMADA : CAUSA_FIN;
    if (orden_cobrado != e.orden) {
        orden_cobrado = e.orden;
        cobrado_estructura.fill(0);
        cobrado_operador = 0;
    }
    static const vida_t desconocida{};
    const vida_t &vr = vidas[static_cast<size_t>(RB_inicio)];
    const vida_t &v = vr.orden == e.orden ? vr : desconocida;
    // The flush delayed this instruction's start: as far as it did, its
    // cycles are the flush's (a right guess would have run it earlier).
    if (v.orden == e.orden && v.vaciado == vaciados && vaciados > 0 && cobrado_vaciado < v.retraso)
        return cobra_vaciado();
    int32_t n = v.estacion;
    if (es_almacen(e.op)) n = e.dest >= INICIO_BUFFER_ALMACEN && e.dest <= FIN_BUFFER_ALMACEN ? static_cast<int32_t>(e.dest) : -1;
    // Not started: its operands are there, its operators are not.
    if (n < 0) return v.orden == e.orden ? espera_operador() : clase_propia(e.op);
    const estacion_t &s = RS[static_cast<size_t>(n)];
    if (!s.ocupado || s.orden != e.orden) return clase_propia(e.op);
    switch (s.est) {
    case EST_ESPERA: return espera_operador();
    case EST_DIRECCION: return es_carga(e.op) && detras_de_almacen(s) ? CAUSA_CARGA : espera_operador();
    case EST_FINALIZADA:
        // Finished before the cycle before: a write-back passed it over.
        if (v.orden == e.orden && v.termina > 0 && v.termina + 1 < Ciclo) return CAUSA_BUS;
        return ejecuta(v, e.op);
    default: return ejecuta(v, e.op);
    }
}

// Operator records of each class (index: the class).
int32_t registros_de_clase(int clase) {
    switch (clase) {
    case ENTEROS: return NUM_OPER_ENTEROS;
    case SUMREST: return NUM_OPER_SUMREST;
    case MULTDIV: return NUM_OPER_MULTDIV;
    case MEMDATOS: return NUM_OPER_MEMDATOS;
    default: return NUM_OPER_DIRECCIONES;
    }
}

// Some work of class `clase` could start and every operator of the class
// is busy. Issue runs after this cycle's starts, so a station still ready
// found none free.
bool cola_de_operador(int clase) {
    if (en_uso[static_cast<size_t>(UTIL_OP_ENTEROS + clase)] < registros_de_clase(clase)) return false;
    if (clase != MEMDATOS) return !preparables[static_cast<size_t>(clase)].empty();
    for (int32_t i = INICIO_BUFFER_CARGA; i <= FIN_BUFFER_CARGA; i++) {
        const estacion_t &c = RS[static_cast<size_t>(i)];
        if (c.ocupado && c.est == EST_DIRECCION && !detras_de_almacen(c)) return true;
    }
    return false;
}

// The structure the stalled instruction needed, full at the stall. A
// structure full of work queued for a busy operator is that operator's
// doing: more entries would only lengthen the queue.
causa_t estructura_llena(int32_t codop) {
    const operacion_t *o = busca_operacion(codop);
    if (RB_long == TAM_REORDER) {
        for (int c = ENTEROS; c <= DIRECCIONES; c++)
            if (cola_de_operador(c)) return CAUSA_OPERADOR;
        return CAUSA_ROB_LLENO;
    }
    if (!o) return CAUSA_NINGUNA;
    struct clase_t {
        int util;
        int32_t capacidad;
        causa_t causa;
    };
    clase_t c;
    switch (o->clase) {
    case ENTEROS: c = {UTIL_RS_ENTEROS, TAM_RS_ENTEROS, CAUSA_ESTACIONES_LLENAS}; break;
    case SUMREST: c = {UTIL_RS_SUMREST, TAM_RS_SUMREST, CAUSA_ESTACIONES_LLENAS}; break;
    case MULTDIV: c = {UTIL_RS_MULTDIV, TAM_RS_MULTDIV, CAUSA_ESTACIONES_LLENAS}; break;
    case DIRECCIONES:
        c = es_carga(codop) ? clase_t{UTIL_BUFFER_CARGA, TAM_BUFFER_CARGA, CAUSA_TAMPONES_LLENOS}
                            : clase_t{UTIL_BUFFER_ALMACEN, TAM_BUFFER_ALMACEN, CAUSA_TAMPONES_LLENOS};
        break;
    default: return CAUSA_NINGUNA;
    }
    if (en_uso[static_cast<size_t>(c.util)] < c.capacidad) return CAUSA_NINGUNA;
    const bool cola = o->clase == DIRECCIONES ? cola_de_operador(DIRECCIONES) || cola_de_operador(MEMDATOS)
                                              : cola_de_operador(o->clase);
    return cola ? CAUSA_OPERADOR : c.causa;
}

// The register an entry writes, as an index into sombra_registro, when
// the register files still name that entry as its producer; -1 otherwise.
int registro_de(int32_t r, bool almacen) {
    const reorder_t &e = RB[static_cast<size_t>(r)];
    if (almacen || e.dest < 0 || e.dest > TAM_REGISTROS) return -1;
    const size_t d = static_cast<size_t>(e.dest);
    if (Rint[d].rob == r) return static_cast<int>(d);
    if (d < TAM_REGISTROS && Rfp[d].rob == r) return TAM_REGISTROS + 1 + static_cast<int>(d);
    return -1;
}

}  // namespace

// The hooks' records (explica.h): written by the hooks only.
namespace explica_interno {

std::array<vida_t, MAX_REORDER> vidas;
int32_t orden_en_espera = -1;
uint32_t vaciados = 0;
std::array<valor_comprometido_t, 2 * TAM_REGISTROS + 1> sombra_registro;
std::array<std::pair<int32_t, int32_t>, 2> operandos_leidos{{{-1, -1}, {-1, -1}}};
int operandos_n = 0;
uint32_t sombra_leida = 0;
std::array<uint32_t, MAX_OPERADORES> libre_comprometido;
std::array<uint32_t, MAX_OPERADORES> libre_sombra{};

uint32_t toma_operador_sombra(int clase, uint32_t desde) {
    int32_t inicio, fin;
    switch (clase) {
    case ENTEROS: inicio = INICIO_OP_ENTEROS, fin = FIN_OP_ENTEROS; break;
    case SUMREST: inicio = INICIO_OP_SUMREST, fin = FIN_OP_SUMREST; break;
    case MULTDIV: inicio = INICIO_OP_MULTDIV, fin = FIN_OP_MULTDIV; break;
    case DIRECCIONES: inicio = INICIO_OP_DIRECCIONES, fin = FIN_OP_DIRECCIONES; break;
    default: return desde;
    }
    if (fin < inicio) return desde;
    size_t mejor = static_cast<size_t>(inicio);
    for (size_t k = mejor + 1; k <= static_cast<size_t>(fin); k++)
        if (libre_sombra[k] < libre_sombra[mejor]) mejor = k;
    const uint32_t empieza = std::max(desde, libre_sombra[mejor]);
    libre_sombra[mejor] = empieza + static_cast<uint32_t>(std::max(1, Op[mejor].Teval));
    return empieza;
}
causa_t ventana = CAUSA_NINGUNA;
causa_t parada_actual = CAUSA_NINGUNA, parada_previa = CAUSA_NINGUNA;
size_t parada_indice = NUM_ESTRUCTURAS;

}  // namespace explica_interno



void explica_inicio() {
    huecos_causa.fill(0);
    causa_via.fill(CAUSA_NINGUNA);
    vidas.fill(vida_t{});
    intentos.fill(intento_t{});
    orden_en_espera = orden_cobrado = -1;
    saltos_estaticos.clear();
    cache_saltos.fill(cache_salto_t{});
    ventana = parada_actual = parada_previa = causa_vaciado = CAUSA_NINGUNA;
    parada_indice = ESTRUCTURAS.size();
    vaciados = 0;
    temprano_vaciado = 0;
    cobrado_vaciado = 0;
    adelanto_vaciado = -1;
    sombra_registro.fill({});
    libre_comprometido.fill(0);
    libre_sombra.fill(0);
    operandos_n = 0;
    sombra_leida = 0;
    operandos_leidos.fill({-1, -1});
    for (size_t k = 0; k < REGIONES_DATOS.size(); k++) {
        copia_region_t &c = memoria_inicial[k];
        c.datos.clear();
        c.inicio = 0;
        if (!mmem) continue;
        const int r = REGIONES_DATOS[k];
        const region_t &reg = mmem->region[static_cast<size_t>(r)];
        c.inicio = reg.inicio;
        const auto &d = mmem->datos[static_cast<size_t>(r)];
        const size_t n = static_cast<size_t>(std::max<int64_t>(0, reg.final - reg.inicio));
        c.datos.assign(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(std::min(n, d.size())));
    }
}

namespace explica_interno {

bool huecos_cuadran(uint32_t ciclos) {
    int64_t suma = 0;
    for (const int64_t h : huecos_causa) suma += h;
    return suma == int64_t{ciclos} * NUM_VIAS_COMMIT;
}

void hueco_perdido(int via) {
    // A way that retires nothing leaves the machine as it found it: the
    // later ways of the cycle see the same head.
    const size_t v = static_cast<size_t>(via);
    const causa_t c = via > 0 && causa_via[v - 1] != CAUSA_RETIRADAS ? static_cast<causa_t>(causa_via[v - 1])
                                                                      : clasifica();
    causa_via[v] = c;
    huecos_causa[static_cast<size_t>(c)]++;
}

void cuenta_salto(const reorder_t &cabeza) {
    salto_estatico_t &s = salto_de(cabeza.pc);
    s.ejecuciones++;
    s.tomados += es_salto_incondicional(cabeza.op) || cabeza.cond ? 1 : 0;
    s.fallos += cabeza.pred != cabeza.cond ? 1 : 0;
    s.destino = cabeza.dir;
}

void vaciado(const reorder_t &cabeza, const vida_t &v) {
    ventana = cabeza.op == OP_TRAP                              ? CAUSA_LLAMADA
              : cabeza.op == OP_MOVN || cabeza.op == OP_MOVZ ? CAUSA_MOVIMIENTO
                                                              : CAUSA_PREDICCION;
    vaciados++;
    causa_vaciado = ventana;
    cobrado_vaciado = 0;
    ciclo_vaciado = Ciclo;
    adelanto_vaciado = -1;
    // Everything older has committed; the wrong path's work would not
    // have been there.
    libre_sombra = libre_comprometido;
    // A right guess would have issued the correct path right behind the
    // flushing instruction: from the cycle after it.
    temprano_vaciado = v.orden == cabeza.orden && v.lanzada > 0 ? v.lanzada + 2 : Ciclo + 1;
    // The fetch group held at issue is discarded too.
    intentos.fill(intento_t{});
}

}  // namespace explica_interno

void explica_tras_confirmar(int via) {
    if (via == 0) {
        // Every slot of the cycles before was charged once.
        assert(huecos_cuadran(Ciclo - 1));
        parada_previa = parada_actual;
        parada_actual = CAUSA_NINGUNA;
        parada_indice = NUM_ESTRUCTURAS;
    }
    if (estat.instrucciones == explica_instrucciones) {
        hueco_perdido(via);
        return;
    }
    causa_via[static_cast<size_t>(via)] = CAUSA_RETIRADAS;
    huecos_causa[CAUSA_RETIRADAS]++;
    // The retired entry keeps its fields (retiring and flushing clear only
    // `ocupado` and `exc`).
    const reorder_t &cabeza = RB[static_cast<size_t>(explica_cabeza)];
    const vida_t &w = vidas[static_cast<size_t>(explica_cabeza)];
    if (w.orden == cabeza.orden && w.registro >= 0)
        sombra_registro[static_cast<size_t>(w.registro)] = {w.hecho, w.sombra, w.vaciado};
    if (w.orden == cabeza.orden && w.operador >= 0) {
        uint32_t &l = libre_comprometido[static_cast<size_t>(w.operador)];
        l = std::max(l, w.libre_operador);
    }
    ventana = CAUSA_NINGUNA;
    if (es_salto(cabeza.op)) cuenta_salto(cabeza);
    if (Control_1.anular && !explica_anular) vaciado(cabeza, w);
}

bool explica_vias_libres(int via) {
    const int8_t c = causa_via[static_cast<size_t>(via)];
    if (c == CAUSA_RETIRADAS) return false;
    const int libres = NUM_VIAS_COMMIT - 1 - via;
    if (libres <= 0) return true;
    std::fill(causa_via.begin() + via + 1, causa_via.begin() + NUM_VIAS_COMMIT, c);
    huecos_causa[static_cast<size_t>(c)] += libres;
    return true;
}

void explica_parada(int via, int32_t orden, int32_t codop) {
    // The first way that stalls names the structure; the later ones wait
    // behind it in order.
    if (parada_actual == CAUSA_NINGUNA) {
        parada_actual = estructura_llena(codop);
        parada_indice = indice_estructura(parada_actual);
    }
    operandos_n = 0;
    sombra_leida = 0;
    intento_t &i = intentos[static_cast<size_t>(via)];
    if (i.orden != orden) i = {orden, {}};
    if (parada_indice < i.ciclos.size()) i.ciclos[parada_indice]++;
}

void explica_lanzada(int via, int32_t r) {
    const reorder_t &e = RB[static_cast<size_t>(r)];
    vida_t &v = vidas[static_cast<size_t>(r)];
    const rasgos_op_t &rasgos = rasgos_de(e.op);
    // Every field written here, none left from the entry's last instruction.
    v.orden = e.orden;
    v.lanzada = Ciclo;
    v.vaciado = vaciados;
    v.temprano = 0;
    if (vaciados > 0) {
        if (adelanto_vaciado < 0) adelanto_vaciado = std::max<int64_t>(0, int64_t{Ciclo} + 2 - temprano_vaciado);
        v.temprano = static_cast<uint32_t>(std::max<int64_t>(temprano_vaciado, int64_t{Ciclo} + 2 - adelanto_vaciado));
    }
    // Loads and stores start on their base register alone.
    const int n = operandos_n;
    constexpr std::pair<int32_t, int32_t> ninguno{-1, -1};
    v.productores[0] = n > 0 ? operandos_leidos[0] : ninguno;
    v.productores[1] = n > 1 && !rasgos.almacen ? operandos_leidos[1] : ninguno;
    v.sombra_operandos = sombra_leida;
    v.estacion = -1;
    v.operador = -1;
    v.libre_operador = 0;
    v.registro = static_cast<int16_t>(registro_de(r, rasgos.almacen));
    v.clase = rasgos.clase;
    v.tras_almacen = false;
    v.deuda_operador = 0;
    v.listo = 0;
    v.retraso = 0;
    v.hecho = v.sombra = v.listo_memoria = v.termina = 0;
    v.deuda_estructura = {};
    operandos_n = 0;
    sombra_leida = 0;
    // A structure that held it back delayed it only if its operands were
    // there: otherwise it would have waited for them anyway.
    if (orden_en_espera != e.orden) {
        fija_listo(v, Ciclo + 1);
        const intento_t &i = intentos[static_cast<size_t>(via)];
        if (i.orden == e.orden) v.deuda_estructura = i.ciclos;
    }
    orden_en_espera = -1;
    if (e.completado) explica_completa(r);
}

void explica_orden_memoria(int32_t e) {
    const estacion_t &s = RS[static_cast<size_t>(e)];
    if (s.rob < 0 || s.rob >= MAX_REORDER) return;
    vida_t &v = vidas[static_cast<size_t>(s.rob)];
    // Held back by memory order, not by the operator.
    if (v.orden == s.orden) v.tras_almacen = true;
}

std::vector<dato_cambiado_t> datos_cambiados() {
    std::vector<dato_cambiado_t> v;
    if (!mmem) return v;
    for (size_t k = 0; k < REGIONES_DATOS.size(); k++) {
        const copia_region_t &c = memoria_inicial[k];
        const region_t &reg = mmem->region[static_cast<size_t>(REGIONES_DATOS[k])];
        for (int64_t dir = reg.inicio; dir < reg.final;) {
            const int32_t tipo = mem_tipo_dato(mmem, dir);
            const int tam = tamano_tipo(tipo);
            if (tam == 0 || dir + tam > reg.final) {
                dir++;
                continue;
            }
            bool cambia = false;
            for (int b = 0; b < tam; b++) {
                const size_t i = static_cast<size_t>(dir + b - c.inicio);
                const uint8_t antes = i < c.datos.size() ? c.datos[i] : 0;
                cambia |= antes != mmem->datos[static_cast<size_t>(REGIONES_DATOS[k])][static_cast<size_t>(dir + b - reg.inicio)];
            }
            if (cambia) {
                valor_t x{};
                x.int_d = lee_mem_datos(mmem, dir, tipo);
                v.push_back({dir, tipo, x});
            }
            dir += tam;
        }
    }
    return v;
}

std::string etiqueta_de_dato(int64_t dir) {
    const int region = mmem ? dir_a_region(mmem, dir) : REGION_DATOS;
    const simbolo_t *mejor = nullptr;
    for (const simbolo_t *s = programa.ts; s; s = s->sig)
        if (s->region == region && s->valor <= dir && (!mejor || s->valor > mejor->valor)) mejor = s;
    // The stack without a label of its own: below its top, the first
    // stack pointer (its table is "MD pila" on the state pages).
    if (!mejor && region == REGION_PILA && mmem)
        return "pila-" + std::to_string(mmem->region[REGION_PILA].final - dir);
    if (!mejor) return "";
    if (mejor->valor == dir) return mejor->nombre;
    return mejor->nombre + "+" + std::to_string(dir - mejor->valor);
}

std::vector<std::pair<int64_t, salto_estatico_t>> saltos_por_fallos() {
    std::vector<std::pair<int64_t, salto_estatico_t>> v(saltos_estaticos.begin(), saltos_estaticos.end());
    std::stable_sort(v.begin(), v.end(),
                     [](const auto &a, const auto &b) { return a.second.fallos > b.second.fallos; });
    return v;
}

std::string texto_de_instruccion(int64_t pc) {
    char b[TAM_TEXTO_INSTRUCCION];
    return imprime_instruccion_color(b, sizeof b, pc, 0);
}

std::string destino_de_salto(const salto_estatico_t &s) {
    if (const char *etiqueta = ts_simbolo_direccion(programa.ts, s.destino)) return etiqueta;
    char b[32];
    std::snprintf(b, sizeof b, "0x%08llx", static_cast<unsigned long long>(s.destino));
    return b;
}

std::string texto_final(valor_t v, int32_t tipo) {
    char b[64];
    // Two decimals as the state pages write them, unless they lose digits
    // of the value (0.001 is not "0.00").
    auto real = [&b](double x) {
        std::snprintf(b, sizeof b, "%.2f", x);
        const double leido = std::strtod(b, nullptr);
        if (x != leido && std::fabs(x - leido) > 1e-6 * std::fabs(x)) std::snprintf(b, sizeof b, "%.6g", x);
        return std::string(b);
    };
    switch (tipo) {
    case TIPO_FLOAT: return real(static_cast<double>(v.fp_s));
    case TIPO_DOUBLE: return real(v.fp_d);
    case TIPO_PS: return real(static_cast<double>(v.fp_ps[0])) + "," + real(static_cast<double>(v.fp_ps[1]));
    default: return valor2str(b, sizeof b, v, tipo);
    }
}

int64_t huecos_totales() { return estat.ciclos * NUM_VIAS_COMMIT; }

std::string texto_cpi(int64_t huecos) {
    if (estat.instrucciones <= 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", cpi_de(huecos));
    return b;
}

double cpi_de(int64_t huecos) {
    if (estat.instrucciones <= 0) return 0.0;
    return static_cast<double>(huecos) / NUM_VIAS_COMMIT / static_cast<double>(estat.instrucciones);
}

namespace {

double porcentaje(int64_t a, int64_t b) { return b > 0 ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0; }

void fila_causa(const char *clave, const char *texto, int64_t huecos, int64_t total,
                const ganancia_t *g = nullptr) {
    std::printf("  %-18s ", clave);
    imprime_columna(texto, 52);
    std::printf(" %12lld %7.2f%% %8s", static_cast<long long>(huecos), porcentaje(huecos, total),
                texto_cpi(huecos).c_str());
    if (g) std::printf(" %10s  %s", texto_ganancia(*g).c_str(), nota_ganancia(*g).c_str());
    std::printf("\n");
}

void imprime_causas() {
    const int64_t total = huecos_totales();
    std::printf("\n*** HUECOS DE CONFIRMACIÓN ***\n\n");
    std::printf("  %lld ciclos x %d vías de confirmación = %lld huecos\n\n",
                static_cast<long long>(estat.ciclos), NUM_VIAS_COMMIT, static_cast<long long>(total));
    std::printf("  %-18s ", "Clave");
    imprime_columna("Causa", 52);
    std::printf(" %12s %8s %8s", "Huecos", "%", "CPI");
    if (con_ganancias) std::printf(" %10s  %s", "Gana", "Máquina ideal");
    std::printf("\n");
    for (size_t c = 0; c < NUM_CAUSAS; c++)
        if (causa_con_fila(c))
            fila_causa(textos_causa[c].clave, textos_causa[c].texto, huecos_causa[c], total,
                       con_ganancias && c != CAUSA_RETIRADAS ? &ganancias[c] : nullptr);
    int64_t suma = 0;
    for (int64_t h : huecos_causa) suma += h;
    fila_causa("", "Total", suma, total);
    if (con_ganancias)
        std::printf("\n  %s\n  %s\n", TEXTO_SUMAN, TEXTO_GANA);
}

void imprime_saltos() {
    std::printf("\n*** SALTOS POR INSTRUCCIÓN (%s) ***\n\n", texto_predictor(tipo_predictor));
    if (saltos_estaticos.empty()) {
        std::printf("  Ningún salto confirmado\n");
        return;
    }
    std::printf("  %-10s ", "Dirección");
    imprime_columna("Instrucción", 24);
    std::printf(" ");
    imprime_columna("Destino", 16);
    std::printf(" %12s %9s %10s %9s\n", "Ejecuciones", "Tomados", "Fallos", "Acierto");
    for (const auto &[pc, s] : saltos_por_fallos()) {
        std::printf("  0x%08llx ", static_cast<unsigned long long>(pc));
        imprime_columna(texto_de_instruccion(pc).c_str(), 24);
        std::printf(" ");
        imprime_columna(destino_de_salto(s).c_str(), 16);
        std::printf(" %12lld %8.1f%% %10lld %8.1f%%\n", static_cast<long long>(s.ejecuciones),
                    porcentaje(s.tomados, s.ejecuciones), static_cast<long long>(s.fallos),
                    porcentaje(s.ejecuciones - s.fallos, s.ejecuciones));
    }
}

}  // namespace

std::vector<registro_no_nulo_t> registros_no_nulos(bool fp) {
    std::vector<registro_no_nulo_t> v;
    for (int r = 0; r < TAM_REGISTROS; r++) {
        int32_t tipo = 0, sucio = 0;
        valor_t x{};
        x.int_d = fp ? lee_fp_reg(r, &tipo, &sucio) : lee_int_reg(r, &tipo, &sucio);
        // A register is zero by its type: a single's unused half is not
        // part of its value.
        bool cero = x.int_d == 0;
        if (tipo == TIPO_FLOAT) cero = x.fp_s == 0.0f;
        else if (tipo == TIPO_DOUBLE) cero = x.fp_d == 0.0;
        else if (tipo == TIPO_PS) cero = x.fp_ps[0] == 0.0f && x.fp_ps[1] == 0.0f;
        if (!cero) v.push_back({r, texto_final(x, tipo)});
    }
    return v;
}

namespace {

void imprime_registros(const char *titulo, char letra, bool fp) {
    std::printf("  %s:", titulo);
    int n = 0;
    for (const registro_no_nulo_t &r : registros_no_nulos(fp))
        std::printf("%s%c%d=%s", n++ % 6 == 0 ? "\n    " : "  ", letra, r.numero, r.texto.c_str());
    std::printf(n ? "\n" : " todos a cero\n");
}

void imprime_estado_final() {
    std::printf("\n*** ESTADO FINAL ***\n\n");
    imprime_registros("Registros enteros distintos de cero", 'R', false);
    imprime_registros("Registros de coma flotante distintos de cero", 'F', true);
    const std::vector<dato_cambiado_t> cambios = datos_cambiados();
    std::printf("  Memoria de datos modificada:%s\n", cambios.empty() ? " nada" : "");
    for (const dato_cambiado_t &d : cambios) {
        const std::string etiqueta = etiqueta_de_dato(d.dir);
        std::printf("    0x%08llx  ", static_cast<unsigned long long>(d.dir));
        imprime_columna(etiqueta.c_str(), 20);
        std::printf(" %s\n", texto_final(d.valor, d.tipo).c_str());
    }
}

}  // namespace

void imprime_explicacion() {
    imprime_causas();
    imprime_saltos();
    imprime_estado_final();
    std::printf("\n");
}
