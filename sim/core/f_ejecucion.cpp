// Execute stage: operator records of five classes (integer and branches,
// FP add/subtract, FP multiply/divide, address computation, memory data).
// fase_EX_1, at the start of the cycle, gives every free record of a class
// the oldest ready station of that class, at most NUM_INICIO_ per class and
// cycle; fase_EX_2, after issue, advances every busy record one cycle and,
// at the class latency, leaves the result in the station (`est` 3) for the
// write-back stage. An operation started in cycle t with latency L thus
// finishes in t + L - 1 and can be broadcast in t + L.
//
// Bookkeeping beside the tables (rebuilt by rehace_ejecucion): the busy
// operator records as a bit mask, so that a cycle visits only those, and
// the load and store buffers whose address is known, so that the
// memory-data class looks only at buffers that can act. A flush frees
// operators without this unit: the occupancy counters (en_uso) then
// disagree with the mask, which is rebuilt. A buffer reaches a known
// address only here (commit takes a store only in EST_DIRECCION), so the
// lists miss none; entries that left the state are dropped when met.
//
// Memory order: a load neither reads memory nor takes a forwarded value
// while an older store's address is still unknown, and it never reads
// bytes that an older store in the buffers is about to write; forwarding
// hands over exactly what memory would have returned.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <climits>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "etapas.h"
#include "etapas_comun.h"
#include "explica.h"
#include "fatal.h"
#include "memoria.h"

namespace {

constexpr const char *UNIDAD = "f_ejecucion";

char p_str[256];  // stage text of the operation being advanced

estacion_t &estacion(int32_t i) { return RS[static_cast<size_t>(i)]; }

// A set of operator records, one bit each.
static_assert(MAX_OPERADORES <= 128);
struct mascara_t {
    std::array<uint64_t, 2> w{};
    void pon(int32_t i) { w[static_cast<size_t>(i >> 6)] |= uint64_t{1} << (i & 63); }
    void quita(int32_t i) { w[static_cast<size_t>(i >> 6)] &= ~(uint64_t{1} << (i & 63)); }
    bool vacia() const { return (w[0] | w[1]) == 0; }
    // Takes the lowest record out of a set that is not empty.
    int32_t saca() {
        if (w[0]) {
            const int32_t i = std::countr_zero(w[0]);
            w[0] &= w[0] - 1;
            return i;
        }
        const int32_t i = std::countr_zero(w[1]) + 64;
        w[1] &= w[1] - 1;
        return i;
    }
    mascara_t sin(const mascara_t &o) const { return {{w[0] & ~o.w[0], w[1] & ~o.w[1]}}; }
    bool operator==(const mascara_t &) const = default;
};
mascara_t en_marcha;                                // the busy records
int32_t n_en_marcha = 0;                            // how many
std::array<mascara_t, DIRECCIONES + 1> de_clase;    // each class's records
std::array<int32_t, DIRECCIONES + 1> n_de_clase;    // how many

mascara_t operadores_ocupados() {
    mascara_t m;
    for (int32_t i = 0; i < NUM_OPERADORES; i++)
        if (Op[static_cast<size_t>(i)].ocupado) m.pon(i);
    return m;
}

void toma_operadores() {
    en_marcha = operadores_ocupados();
    n_en_marcha = 0;
    for (mascara_t m = en_marcha; !m.vacia(); m.saca()) n_en_marcha++;
}

// Only this unit makes a record busy; a flush frees some (en_uso counts
// them): then the mask is taken again from the table.
inline void al_dia() {
    const int32_t ocupados = en_uso[UTIL_OP_ENTEROS] + en_uso[UTIL_OP_SUMREST] +
                             en_uso[UTIL_OP_MULTDIV] + en_uso[UTIL_OP_MEMDATOS] +
                             en_uso[UTIL_OP_DIRECCIONES];
    if (ocupados != n_en_marcha) [[unlikely]] toma_operadores();
}

// Load buffers (in EST_DIRECCION) and store buffers (in EST_DIRECCION, or
// writing memory once committed) with a known address, each in index
// order, listed once (`listada`) as they reach that state; an entry that
// has left it is dropped by depura.
std::vector<int32_t> cargas_con_direccion, almacenes_con_direccion;
std::array<bool, MAX_ESTACIONES> listada;

bool carga_con_direccion(int32_t e) {
    const estacion_t &c = estacion(e);
    return c.ocupado && c.est == EST_DIRECCION;
}
bool almacen_con_direccion(int32_t e) {
    const estacion_t &a = estacion(e);
    return a.ocupado && (a.est == EST_DIRECCION || (a.est == EST_EJECUCION && a.conf));
}

void anota_con_direccion(int32_t e) {
    bool &marca = listada[static_cast<size_t>(e)];
    if (marca) return;
    marca = true;
    std::vector<int32_t> &l = es_buffer_carga(e) ? cargas_con_direccion : almacenes_con_direccion;
    l.insert(std::upper_bound(l.begin(), l.end(), e), e);
}

// False when the memory-data class can neither start nor forward anything:
// no load has a known address and no committed store waits to write.
bool memoria_puede_actuar() {
    if (!cargas_con_direccion.empty()) return true;
    for (const int32_t i : almacenes_con_direccion) {
        const estacion_t &a = estacion(i);
        if (a.ocupado && a.conf && a.est != EST_EJECUCION) return true;
    }
    return false;
}

template <class F>
void depura(std::vector<int32_t> &l, F sigue) {
    size_t n = 0;
    for (const int32_t e : l) {
        if (sigue(e))
            l[n++] = e;
        else
            listada[static_cast<size_t>(e)] = false;
    }
    l.resize(n);
}

inline void arranca(int op, int32_t e) {
    operador_t &o = Op[static_cast<size_t>(op)];
    estacion_t &s = estacion(e);
    marca_operador(op, 1);
    en_marcha.pon(op);
    n_en_marcha++;
    quita_preparable(e);
    o.ciclo = 0;
    o.estacion = e;
    o.rob = s.rob;
    s.est = EST_EJECUCION;
    s.operador = op;
    // -x charges a late start to the busy operators.
    if (f_explica) explica_arranca(op, e);
}

// The memory-data class's stations that can start in the current
// fase_EX_1 call, oldest first and, among equal `orden`, in the order a
// scan of the table meets them (by index: the load buffers come before the
// store buffers). The list is gathered at the class's first start of the
// call and then handed out in turn: a start changes only the station it
// takes, so a new search for the next free operator would find the others
// in this order. (The other classes keep theirs in `preparables`.)
struct turno_t {
    size_t siguiente = 0;
    uint64_t llamada = 0;  // the fase_EX_1 call that gathered it
};
turno_t turno_memoria;
uint64_t llamada_actual = 0;
std::vector<int32_t> memoria_lista;

// Sorts by (orden, index) and drops repeated stations. The lists are
// short on most machines: by insertion there, without std::sort's set-up.
inline void por_edad(std::vector<int32_t> &l) {
    const size_t n = l.size();
    if (n < 2) return;
    auto antes = [](int32_t a, int32_t b) {
        const int32_t oa = estacion(a).orden, ob = estacion(b).orden;
        return oa != ob ? oa < ob : a < b;
    };
    if (n > 16) {
        std::sort(l.begin(), l.end(), antes);
    } else {
        for (size_t i = 1; i < n; i++) {
            const int32_t x = l[i];
            size_t j = i;
            for (; j > 0 && antes(x, l[j - 1]); j--) l[j] = l[j - 1];
            l[j] = x;
        }
    }
    l.erase(std::unique(l.begin(), l.end()), l.end());
}

// The next station of `clase` to start, or -1: the oldest of the class's
// `preparables` (a start takes it out).
int32_t siguiente_preparada(int clase) {
    assert(preparables_coherentes(clase));
    const auto &l = preparables[static_cast<size_t>(clase)];
    return l.empty() ? -1 : l.front();
}

// Start of the three arithmetic classes: both operands present.
int arranca_con_operandos(int op, int clase) {
    const int32_t e = siguiente_preparada(clase);
    if (e < 0) return 0;
    arranca(op, e);
    return 1;
}

}  // namespace

int32_t tipo_acceso(int32_t codop) {
    switch (codop) {
    case OP_LB: case OP_LBU: case OP_SB: return TIPO_BYTE;
    case OP_LH: case OP_LHU: case OP_SH: return TIPO_HALF;
    case OP_LW: case OP_LWU: case OP_SW: return TIPO_WORD;
    case OP_LD: case OP_SD: return TIPO_DWORD;
    case OP_L_S: case OP_S_S: return TIPO_FLOAT;
    case OP_L_PS: case OP_S_PS: return TIPO_PS;
    case OP_L_D: case OP_S_D: return TIPO_DOUBLE;
    default: return 0;
    }
}

bool es_carga(int32_t codop) {
    switch (codop) {
    case OP_LB: case OP_LBU: case OP_LH: case OP_LHU: case OP_LW: case OP_LWU: case OP_LD:
    case OP_L_S: case OP_L_PS: case OP_L_D:
        return true;
    default: return false;
    }
}

int tamano_acceso(int32_t codop) { return tamano_tipo(tipo_acceso(codop)); }

namespace {

// What a load of `codop` yields from the raw bytes `v` of its width: signed
// loads sign-extend, unsigned ones zero-extend, a single keeps its pattern
// in the low half.
int64_t valor_cargado(int32_t codop, int64_t v) {
    switch (codop) {
    case OP_LB: return static_cast<int8_t>(v);
    case OP_LBU: return static_cast<uint8_t>(v);
    case OP_LH: return static_cast<int16_t>(v);
    case OP_LHU: return static_cast<uint16_t>(v);
    case OP_LW: return static_cast<int32_t>(v);
    case OP_LWU: case OP_L_S: return static_cast<uint32_t>(v);
    default: return v;
    }
}

// The whole access [dir, dir + tam) lies in one data region (2 or 3).
bool acceso_en_datos(int64_t dir, int tam) {
    if (!mmem) return false;
    const int r = dir_a_region(mmem, dir);
    if (r != REGION_DATOS && r != REGION_PILA) return false;
    const uint64_t ultimo = static_cast<uint64_t>(dir) + static_cast<uint64_t>(tam - 1);
    return static_cast<int64_t>(ultimo) >= dir && dir_a_region(mmem, static_cast<int64_t>(ultimo)) == r;
}

}  // namespace

// A store whose address is not known yet: waiting for its address
// operator (`est` 0) or running on it (`est` 2 before commit; a committed
// store's `est` 2 is its memory write, with its address known).
bool sin_direccion(const estacion_t &a) {
    return a.ocupado && (a.est == EST_ESPERA || (a.est == EST_EJECUCION && !a.conf));
}

bool se_solapan(int64_t d1, int t1, int64_t d2, int t2) {
    return d1 < d2 + t2 && d2 < d1 + t1;
}

namespace {

// The youngest store of `con_direccion` (busy stores with a known address,
// in index order) older than load `c` that writes any of its bytes, or -1.
int32_t almacen_en_conflicto(const estacion_t &c, const std::vector<int32_t> &con_direccion) {
    const int tc = tamano_acceso(c.op);
    int32_t conflicto = -1;
    for (int32_t i : con_direccion) {
        const estacion_t &a = estacion(i);
        if (a.orden >= c.orden) continue;
        if (!se_solapan(a.dir, tamano_acceso(a.op), c.dir, tc)) continue;
        if (conflicto < 0 || a.orden > estacion(conflicto).orden) conflicto = i;
    }
    return conflicto;
}

valor_t entero(int64_t i) {
    valor_t v{};
    v.int_d = i;
    return v;
}

// The operation's result is ready for the bus.
void deja_resultado(estacion_t &s, valor_t r, int32_t cond = 0, int32_t tipo = RES_VALOR) {
    s.est = EST_FINALIZADA;
    anota_finalizada(static_cast<int32_t>(&s - RS.data()));
    s.result = r;
    s.cond = cond;
    s.tipo_result = tipo;
}

void termina_carga(estacion_t &c, int64_t valor) { deja_resultado(c, entero(valor)); }

// Load forwarding: only a store of the same address and width can stand in
// for memory; anything else waits until the store has written it.
void intenta_reenvio(estacion_t &c, const estacion_t &a) {
    if (dep_mem != 1 || a.Q2 != MARCA_NULA || a.dir != c.dir ||
        tamano_acceso(a.op) != tamano_acceso(c.op))
        return;
    termina_carga(c, valor_cargado(c.op, a.V2.int_d));
}

// "<prefix><cycle>" written by hand: this runs for every operation in
// every cycle a writer draws.
[[gnu::noinline]] void muestra_avance(const operador_t &o, const char *prefijo, bool con_ciclo) {
    char *fin = p_str;
    while (*prefijo && fin < p_str + sizeof p_str - 1) *fin++ = *prefijo++;
    if (con_ciclo) fin = std::to_chars(fin, p_str + sizeof p_str - 1, static_cast<unsigned>(o.ciclo)).ptr;
    *fin = '\0';
    fase_vista(p_str, estacion(o.estacion).orden, 0);
}

// Advances operator `op` one cycle and reports it; true when it completes
// this cycle (the record is then free again).
inline bool avanza(int op, const char *prefijo, bool con_ciclo = true) {
    operador_t &o = Op[static_cast<size_t>(op)];
    if (o.ciclo < o.Teval) o.ciclo++;
    if (!fases_calladas) muestra_avance(o, prefijo, con_ciclo);
    if (o.ciclo < o.Teval) return false;
    marca_operador(op, 0);
    en_marcha.quita(op);
    n_en_marcha--;
    return true;
}

int64_t suma(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t resta(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

int64_t producto(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

valor_t simple(float f) {
    valor_t v{};
    v.fp_s = f;
    return v;
}

valor_t pareado(float a, float b) {
    valor_t v{};
    v.fp_ps[0] = a;
    v.fp_ps[1] = b;
    return v;
}

valor_t doble(double d) {
    valor_t v{};
    v.fp_d = d;
    return v;
}

valor_t booleano(bool b) { return entero(b ? 1 : 0); }

}  // namespace

int64_t division_entera(int64_t a, int64_t b) {
    if (b == 0) return 0;
    if (b == -1) return resta(0, a);
    return a / b;
}

// ---------------------------------------------------------------- start

int fase_EX_1_ENTEROS(int op) { return arranca_con_operandos(op, ENTEROS); }
int fase_EX_1_SUMREST(int op) { return arranca_con_operandos(op, SUMREST); }
int fase_EX_1_MULTDIV(int op) { return arranca_con_operandos(op, MULTDIV); }

// Loads are met before stores: a store as old as a load does not pass it.
int fase_EX_1_DIRECCIONES(int op) {
    const int32_t e = siguiente_preparada(DIRECCIONES);
    if (e < 0) return 0;
    estacion(e).result.int_d = 0;
    arranca(op, e);
    return 1;
}

// The loads that may read memory (no older store without an address, no
// older store writing their bytes; a load that conflicts takes a forwarded
// value when it can) and the committed stores ready to write, oldest first
// and, among equal `orden`, loads before stores and each by index: the
// order of the scan the choice was defined by. A start changes only the
// station it takes, and forwarding only the load it finishes, so the list
// of the call's first start serves its other operators.
//
// Only buffers with a known address can act: those lists are looked at.
// A store still running its address operator is older than any load it
// does not hold back, so it is no candidate for a conflict either.
void reune_memoria(std::vector<int32_t> &l) {
    assert(ocupacion_coherente());
    assert(ejecucion_coherente());
    l.clear();
    depura(almacenes_con_direccion, almacen_con_direccion);
    depura(cargas_con_direccion, carga_con_direccion);
    if (!cargas_con_direccion.empty()) {
        // The busy stores the list leaves out are those without an
        // address: the scan stops at the last of them.
        int32_t primera_sin_direccion = INT32_MAX;
        int32_t quedan = en_uso[UTIL_BUFFER_ALMACEN] - static_cast<int32_t>(almacenes_con_direccion.size());
        for (int32_t i = INICIO_BUFFER_ALMACEN; i <= FIN_BUFFER_ALMACEN && quedan > 0; i++) {
            const estacion_t &a = estacion(i);
            if (!sin_direccion(a)) continue;
            quedan--;
            primera_sin_direccion = std::min(primera_sin_direccion, a.orden);
        }
        for (const int32_t i : cargas_con_direccion) {
            estacion_t &c = estacion(i);
            // -x: waiting for memory order is the load's, not the operator's.
            if (primera_sin_direccion < c.orden) {
                if (f_explica) explica_orden_memoria(i);
                continue;
            }
            const int32_t a = almacen_en_conflicto(c, almacenes_con_direccion);
            if (a >= 0) {
                intenta_reenvio(c, estacion(a));
                if (f_explica && c.est == EST_DIRECCION) explica_orden_memoria(i);
                continue;
            }
            l.push_back(i);
        }
    }
    for (const int32_t i : almacenes_con_direccion) {
        const estacion_t &a = estacion(i);
        if (a.conf && a.est != EST_EJECUCION && a.Q1 == MARCA_NULA) l.push_back(i);
    }
    por_edad(l);
}

int fase_EX_1_MEMDATOS(int op) {
    turno_t &t = turno_memoria;
    if (t.llamada != llamada_actual) {
        t.siguiente = 0;
        t.llamada = llamada_actual;
        reune_memoria(memoria_lista);
    }
    while (t.siguiente < memoria_lista.size()) {
        const int32_t e = memoria_lista[t.siguiente++];
        const estacion_t &s = estacion(e);
        if (s.ocupado && (s.est == EST_DIRECCION || (s.conf && s.est != EST_EJECUCION))) {
            arranca(op, e);
            return 1;
        }
    }
    return 0;
}

namespace {

// The operator records of each class are contiguous and the classes follow
// each other in this order (inicializa_estructuras): walking the classes'
// ranges in turn meets the records in index order, and a class with no
// free record costs nothing.
struct clase_operadores_t {
    int32_t clase;
    const int32_t *inicio, *fin;  // its records' range
    const int32_t *limite;        // starts per cycle
    int (*arranque)(int op);
};
constexpr std::array<clase_operadores_t, 5> CLASES_EN_ORDEN{{
    {ENTEROS, &INICIO_OP_ENTEROS, &FIN_OP_ENTEROS, &NUM_INICIO_ENTEROS, fase_EX_1_ENTEROS},
    {SUMREST, &INICIO_OP_SUMREST, &FIN_OP_SUMREST, &NUM_INICIO_SUMREST, fase_EX_1_SUMREST},
    {MULTDIV, &INICIO_OP_MULTDIV, &FIN_OP_MULTDIV, &NUM_INICIO_MULTDIV, fase_EX_1_MULTDIV},
    {DIRECCIONES, &INICIO_OP_DIRECCIONES, &FIN_OP_DIRECCIONES, &NUM_INICIO_DIRECCIONES, fase_EX_1_DIRECCIONES},
    {MEMDATOS, &INICIO_OP_MEMDATOS, &FIN_OP_MEMDATOS, &NUM_INICIO_MEMDATOS, fase_EX_1_MEMDATOS},
}};
const operador_t &operador_valido(int32_t i) {
    const operador_t &o = Op[static_cast<size_t>(i)];
    if (static_cast<uint32_t>(o.tipo) > DIRECCIONES) [[unlikely]]
        error_interno(UNIDAD, __LINE__, "Operador no implementado");
    return o;
}
const operador_t &operador_de_clase(int32_t i, [[maybe_unused]] int32_t clase) {
    const operador_t &o = operador_valido(i);
    assert(o.tipo == clase);
    return o;
}

}  // namespace

namespace {

// A search that started nothing leaves nothing for the class's other free
// operators either: a second one would find the same stations in the same
// state (and forward nothing new).
template <size_t K>
[[gnu::noinline]] void inicia_clase() {
    constexpr const clase_operadores_t &c = CLASES_EN_ORDEN[K];
    const int32_t limite = *c.limite;
    int32_t iniciadas = 0;
    for (mascara_t libres = de_clase[static_cast<size_t>(c.clase)].sin(en_marcha); !libres.vacia();) {
        const int32_t i = libres.saca();
        operador_de_clase(i, c.clase);
        if (iniciadas >= limite || !c.arranque(i)) break;
        iniciadas++;
    }
}

// A class with no free record, or none ready (the memory-data class
// gathers its own, and may forward while it does, when a buffer has a
// known address), starts nothing; the first record of a class with a free
// one is still checked, as the search would.
template <size_t K>
inline void inicia() {
    constexpr const clase_operadores_t &c = CLASES_EN_ORDEN[K];
    constexpr size_t k = static_cast<size_t>(c.clase);
    if (en_uso[UTIL_OP_ENTEROS + k] >= n_de_clase[k]) return;
    const bool nada = c.clase != MEMDATOS ? preparables[k].empty() : !memoria_puede_actuar();
    if (nada) {
        operador_de_clase(*c.inicio, c.clase);
        return;
    }
    inicia_clase<K>();
}

}  // namespace

void fase_EX_1() {
    // Only this stage makes a record busy, and none is freed here.
    assert(ocupacion_coherente());
    al_dia();
    assert(ejecucion_coherente());
    llamada_actual++;
    inicia<0>();
    inicia<1>();
    inicia<2>();
    inicia<3>();
    inicia<4>();
}

// ---------------------------------------------------------------- advance

void fase_EX_2_ENTEROS(int op) {
    if (!avanza(op, "E")) return;
    estacion_t &s = estacion(Op[static_cast<size_t>(op)].estacion);
    const int64_t v1 = s.V1.int_d, v2 = s.V2.int_d;
    const unsigned n = static_cast<unsigned>(v2 & 31);
    int64_t r = 0;
    int32_t cond = 0, tipo = RES_VALOR;
    switch (s.op) {
    case OP_AND: case OP_ANDI: r = v1 & v2; break;
    case OP_OR: case OP_ORI: r = v1 | v2; break;
    case OP_XOR: case OP_XORI: r = v1 ^ v2; break;
    case OP_SEQ: case OP_SEQI: r = v1 == v2; break;
    case OP_SGE: case OP_SGEI: r = v1 >= v2; break;
    case OP_SGT: case OP_SGTI: r = v1 > v2; break;
    case OP_SLE: case OP_SLEI: r = v1 <= v2; break;
    case OP_SLT: case OP_SLTI: r = v1 < v2; break;
    case OP_SNE: case OP_SNEI: r = v1 != v2; break;
    case OP_DADD: case OP_DADDI: r = suma(v1, v2); break;
    case OP_DSUB: case OP_DSUBI: r = resta(v1, v2); break;
    case OP_DMUL: r = producto(v1, v2); break;
    case OP_DDIV: r = division_entera(v1, v2); break;
    case OP_LUI: r = static_cast<int64_t>(static_cast<uint64_t>(v2) << 16); break;
    case OP_DSLLV: case OP_DSLL: r = static_cast<int64_t>(static_cast<uint64_t>(v1) << n); break;
    case OP_DSRAV: case OP_DSRA: r = v1 >> n; break;
    case OP_DSRLV: case OP_DSRL: r = static_cast<int64_t>(static_cast<uint64_t>(v1) >> n); break;
    case OP_BEQZ: case OP_BEQ: case OP_BC1F: tipo = RES_CONDICION; cond = v1 == v2; break;
    case OP_BNEZ: case OP_BNE: case OP_BC1T: tipo = RES_CONDICION; cond = v1 != v2; break;
    case OP_MOVN: r = v1; cond = v2 != 0; break;
    case OP_MOVZ: r = v1; cond = v2 == 0; break;
    case OP_JR: case OP_JALR: tipo = RES_DESTINO; r = v1; cond = v1 != v2; break;
    default:
        std::fprintf(stderr, "ERROR (%s:%d:%d): Operacion no implementada\n", UNIDAD, __LINE__, s.op);
        termina(1);
    }
    deja_resultado(s, entero(r), cond, tipo);
}

void fase_EX_2_SUMREST(int op) {
    if (!avanza(op, "A")) return;
    estacion_t &s = estacion(Op[static_cast<size_t>(op)].estacion);
    const valor_t a = s.V1, b = s.V2;
    valor_t r{};
    switch (s.op) {
    case OP_ADD_S: r = simple(a.fp_s + b.fp_s); break;
    case OP_SUB_S: r = simple(a.fp_s - b.fp_s); break;
    case OP_ADD_PS: r = pareado(a.fp_ps[0] + b.fp_ps[0], a.fp_ps[1] + b.fp_ps[1]); break;
    case OP_SUB_PS: r = pareado(a.fp_ps[0] - b.fp_ps[0], a.fp_ps[1] - b.fp_ps[1]); break;
    case OP_ADD_D: r = doble(a.fp_d + b.fp_d); break;
    case OP_SUB_D: r = doble(a.fp_d - b.fp_d); break;
    case OP_C_GT_S: r = booleano(a.fp_s > b.fp_s); break;
    case OP_C_LT_S: r = booleano(a.fp_s < b.fp_s); break;
    case OP_C_EQ_S: r = booleano(a.fp_s == b.fp_s); break;
    case OP_C_NE_S: r = booleano(a.fp_s != b.fp_s); break;
    case OP_C_LE_S: r = booleano(a.fp_s <= b.fp_s); break;
    case OP_C_GE_S: r = booleano(a.fp_s >= b.fp_s); break;
    case OP_C_GT_D: r = booleano(a.fp_d > b.fp_d); break;
    case OP_C_LT_D: r = booleano(a.fp_d < b.fp_d); break;
    case OP_C_EQ_D: r = booleano(a.fp_d == b.fp_d); break;
    case OP_C_NE_D: r = booleano(a.fp_d != b.fp_d); break;
    case OP_C_LE_D: r = booleano(a.fp_d <= b.fp_d); break;
    case OP_C_GE_D: r = booleano(a.fp_d >= b.fp_d); break;
    case OP_MOV_S: r = simple(a.fp_s); break;
    case OP_MOV_D: r = a; break;
    default:
        std::fprintf(stderr, "ERROR (%s:%d): Operacion %d no implementada\n", UNIDAD, __LINE__, s.op);
        termina(1);
    }
    deja_resultado(s, r);
}

void fase_EX_2_MULTDIV(int op) {
    if (!avanza(op, "M")) return;
    estacion_t &s = estacion(Op[static_cast<size_t>(op)].estacion);
    const valor_t a = s.V1, b = s.V2;
    valor_t r{};
    switch (s.op) {
    case OP_MUL_S: r = simple(a.fp_s * b.fp_s); break;
    case OP_DIV_S: r = simple(a.fp_s / b.fp_s); break;
    case OP_MUL_PS: r = pareado(a.fp_ps[0] * b.fp_ps[0], a.fp_ps[1] * b.fp_ps[1]); break;
    case OP_DIV_PS: r = pareado(a.fp_ps[0] / b.fp_ps[0], a.fp_ps[1] / b.fp_ps[1]); break;
    case OP_MUL_D: r = doble(a.fp_d * b.fp_d); break;
    case OP_DIV_D: r = doble(a.fp_d / b.fp_d); break;
    default: error_interno(UNIDAD, __LINE__, "Operacion no implementada");
    }
    deja_resultado(s, r);
}

void fase_EX_2_DIRECCIONES(int op) {
    const bool varios_ciclos = Op[static_cast<size_t>(op)].Teval > 1;
    if (!avanza(op, "AC", varios_ciclos)) return;
    estacion_t &s = estacion(Op[static_cast<size_t>(op)].estacion);
    const int tam = tamano_acceso(s.op);
    if (tam == 0) error_interno(UNIDAD, __LINE__, "Operacion no implementada");
    s.dir = suma(s.desp, s.V1.int_d);
    s.est = EST_DIRECCION;
    // A misaligned access touches no memory, so only its first byte needs a
    // data region; an aligned one must fit whole in one.
    const bool desalineada = static_cast<uint64_t>(s.dir) % static_cast<uint64_t>(tam) != 0;
    int32_t excepcion = desalineada ? EXC_DIR_DESALINEADA : EXC_NINGUNA;
    if (!acceso_en_datos(s.dir, desalineada ? 1 : tam)) excepcion = EXC_DIR_ILEGAL;
    if (es_carga(s.op)) {
        if (excepcion != EXC_NINGUNA) {
            s.excepcion = excepcion;
            anota_excepcion(static_cast<int32_t>(&s - RS.data()));
            s.result.int_d = excepcion;
            s.est = EST_FINALIZADA;
            anota_finalizada(static_cast<int32_t>(&s - RS.data()));
            s.tipo_result = RES_EXCEPCION;
        }
    } else if (excepcion != EXC_NINGUNA) {
        s.excepcion = excepcion;
        anota_excepcion(static_cast<int32_t>(&s - RS.data()));
        Control_1.detener = 1;
    }
    if (s.est == EST_DIRECCION) anota_con_direccion(static_cast<int32_t>(&s - RS.data()));
}

void fase_EX_2_MEMDATOS(int op) {
    if (!avanza(op, "L")) return;
    estacion_t &s = estacion(Op[static_cast<size_t>(op)].estacion);
    const int32_t tipo = tipo_acceso(s.op);
    if (tipo == 0) error_interno(UNIDAD, __LINE__, "Operacion no implementada");
    if (es_carga(s.op)) {
        termina_carga(s, valor_cargado(s.op, _lee_mem_datos(mmem, s.dir, tipo, UNIDAD, __LINE__)));
    } else {
        marca_estacion(Op[static_cast<size_t>(op)].estacion, 0);
        s.excepcion = 0;
        s.cond = 0;
        escribe_mem_datos(mmem, s.dir, s.V2.int_d, tipo);
    }
}

void fase_EX_2() {
    // The busy records in index order, which is class by class.
    assert(ocupacion_coherente());
    al_dia();
    assert(ejecucion_coherente());
    for (mascara_t m = en_marcha; !m.vacia();) {
        const int32_t i = m.saca();
        switch (operador_valido(i).tipo) {
        case ENTEROS: fase_EX_2_ENTEROS(i); break;
        case SUMREST: fase_EX_2_SUMREST(i); break;
        case MULTDIV: fase_EX_2_MULTDIV(i); break;
        case MEMDATOS: fase_EX_2_MEMDATOS(i); break;
        default: fase_EX_2_DIRECCIONES(i); break;
        }
    }
}

void rehace_ejecucion() {
    for (const clase_operadores_t &c : CLASES_EN_ORDEN) {
        mascara_t &m = de_clase[static_cast<size_t>(c.clase)];
        m = mascara_t{};
        for (int32_t i = *c.inicio; i <= *c.fin; i++) m.pon(i);
        n_de_clase[static_cast<size_t>(c.clase)] = std::max(0, *c.fin - *c.inicio + 1);
    }
    toma_operadores();
    cargas_con_direccion.clear();
    almacenes_con_direccion.clear();
    listada.fill(false);
    for (int32_t i = INICIO_BUFFER_CARGA; i <= FIN_BUFFER_CARGA; i++)
        if (carga_con_direccion(i)) anota_con_direccion(i);
    for (int32_t i = INICIO_BUFFER_ALMACEN; i <= FIN_BUFFER_ALMACEN; i++)
        if (almacen_con_direccion(i)) anota_con_direccion(i);
}

bool ejecucion_coherente() {
    if (en_marcha != operadores_ocupados()) return false;
    int32_t n = 0;
    for (mascara_t m = en_marcha; !m.vacia(); m.saca()) n++;
    if (n != n_en_marcha) return false;
    auto coherente = [](const std::vector<int32_t> &l, int32_t inicio, int32_t fin, bool (*con_direccion)(int32_t)) {
        if (!std::is_sorted(l.begin(), l.end()) || std::adjacent_find(l.begin(), l.end()) != l.end()) return false;
        for (int32_t i = inicio; i <= fin; i++) {
            const bool en_lista = std::binary_search(l.begin(), l.end(), i);
            if (en_lista != listada[static_cast<size_t>(i)] || (con_direccion(i) && !en_lista)) return false;
        }
        return true;
    };
    return coherente(cargas_con_direccion, INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA, carga_con_direccion) &&
           coherente(almacenes_con_direccion, INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN, almacen_con_direccion);
}
