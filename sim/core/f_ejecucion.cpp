// Execute stage: operator records of five classes (integer and branches,
// FP add/subtract, FP multiply/divide, address computation, memory data).
// fase_EX_1, at the start of the cycle, gives every free record of a class
// the oldest ready station of that class, at most NUM_INICIO_ per class and
// cycle; fase_EX_2, after issue, advances every busy record one cycle and,
// at the class latency, leaves the result in the station (`est` 3) for the
// write-back stage. An operation started in cycle t with latency L thus
// finishes in t + L - 1 and can be broadcast in t + L.
//
// Memory order: a load neither reads memory nor takes a forwarded value
// while an older store's address is still unknown, and it never reads
// bytes that an older store in the buffers is about to write; forwarding
// hands over exactly what memory would have returned.
#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "etapas.h"
#include "etapas_comun.h"
#include "fatal.h"
#include "memoria.h"

namespace {

constexpr const char *UNIDAD = "f_ejecucion";

char p_str[256];  // stage text of the operation being advanced

estacion_t &estacion(int32_t i) { return RS[static_cast<size_t>(i)]; }

void arranca(int op, int32_t e) {
    operador_t &o = Op[static_cast<size_t>(op)];
    estacion_t &s = estacion(e);
    o.ocupado = 1;
    o.ciclo = 0;
    o.estacion = e;
    o.rob = s.rob;
    s.est = EST_EJECUCION;
    s.operador = op;
}

// Index of the station with the smallest `orden` in [inicio, fin] that
// satisfies `candidata`, or `mejor` when none is older than it.
template <class F>
int32_t mas_antigua(int32_t inicio, int32_t fin, F candidata, int32_t mejor = -1) {
    for (int32_t i = inicio; i <= fin; i++) {
        const estacion_t &s = estacion(i);
        if (candidata(s) && (mejor < 0 || s.orden < estacion(mejor).orden)) mejor = i;
    }
    return mejor;
}

// Ready stations of each class for the current fase_EX_1 call, oldest
// first and, among equal `orden`, in the order a scan of the table meets
// them. A class's list is gathered at its first start of the call and then
// handed out in turn: a start changes only the station it takes, so a new
// search for the next free operator would find the others in this order.
struct preparadas_t {
    std::vector<int32_t> estaciones;
    size_t siguiente = 0;
    bool hecha = false;
};
std::array<preparadas_t, DIRECCIONES + 1> preparadas;

template <class F>
int32_t siguiente_preparada(int clase, F candidata,
                            std::initializer_list<std::pair<int32_t, int32_t>> rangos) {
    preparadas_t &l = preparadas[static_cast<size_t>(clase)];
    if (!l.hecha) {
        l.estaciones.clear();
        l.siguiente = 0;
        l.hecha = true;
        for (const auto &[inicio, fin] : rangos)
            for (int32_t i = inicio; i <= fin; i++)
                if (candidata(estacion(i))) l.estaciones.push_back(i);
        // The ranges are given in table order, so the index breaks ties as
        // the scan would (and, unlike a stable sort, needs no buffer).
        std::sort(l.estaciones.begin(), l.estaciones.end(), [](int32_t a, int32_t b) {
            const int32_t oa = estacion(a).orden, ob = estacion(b).orden;
            return oa != ob ? oa < ob : a < b;
        });
    }
    while (l.siguiente < l.estaciones.size()) {
        const int32_t e = l.estaciones[l.siguiente++];
        if (candidata(estacion(e))) return e;
    }
    return -1;
}

// Start of the three arithmetic classes: both operands present.
int arranca_con_operandos(int op, int clase, int32_t inicio, int32_t fin) {
    const int32_t e = siguiente_preparada(clase, [](const estacion_t &s) {
        return s.ocupado && s.est == EST_ESPERA && s.Q1 == MARCA_NULA && s.Q2 == MARCA_NULA;
    }, {{inicio, fin}});
    if (e < 0) return 0;
    arranca(op, e);
    return 1;
}

// Data type of a memory operation (also its width and alignment), 0 for
// any other code.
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

// An older store whose address is not known yet: waiting for its address
// operator (`est` 0) or running on it (`est` 2 before commit; a committed
// store's `est` 2 is its memory write, with its address known).
bool almacen_sin_direccion_anterior(int32_t orden) {
    for (int32_t i = INICIO_BUFFER_ALMACEN; i <= FIN_BUFFER_ALMACEN; i++) {
        const estacion_t &a = estacion(i);
        if (a.ocupado && a.orden < orden &&
            (a.est == EST_ESPERA || (a.est == EST_EJECUCION && !a.conf)))
            return true;
    }
    return false;
}

bool se_solapan(int64_t d1, int t1, int64_t d2, int t2) {
    return d1 < d2 + t2 && d2 < d1 + t1;
}

// The youngest store older than load `c` that writes any of its bytes, or -1.
int32_t almacen_en_conflicto(const estacion_t &c) {
    const int tc = tamano_acceso(c.op);
    int32_t conflicto = -1;
    for (int32_t i = INICIO_BUFFER_ALMACEN; i <= FIN_BUFFER_ALMACEN; i++) {
        const estacion_t &a = estacion(i);
        if (!a.ocupado || a.est == EST_ESPERA || a.orden >= c.orden) continue;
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

// Advances operator `op` one cycle and reports it; true when it completes
// this cycle (the record is then free again).
bool avanza(int op, const char *prefijo, bool con_ciclo = true) {
    operador_t &o = Op[static_cast<size_t>(op)];
    if (o.ciclo < o.Teval) o.ciclo++;
    // "<prefix><cycle>" written by hand: this runs for every operation in
    // every cycle, and printf would cost more than the stage itself.
    const size_t largo = std::min(std::strlen(prefijo), sizeof p_str - 1);
    std::memcpy(p_str, prefijo, largo);
    char *fin = p_str + largo;
    if (con_ciclo) fin = std::to_chars(fin, p_str + sizeof p_str - 1, static_cast<unsigned>(o.ciclo)).ptr;
    *fin = '\0';
    presentacion.muestra_fase(p_str, estacion(o.estacion).orden, 0);
    if (o.ciclo < o.Teval) return false;
    o.ocupado = 0;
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

int fase_EX_1_ENTEROS(int op) {
    return arranca_con_operandos(op, ENTEROS, INICIO_RS_ENTEROS, FIN_RS_ENTEROS);
}
int fase_EX_1_SUMREST(int op) {
    return arranca_con_operandos(op, SUMREST, INICIO_RS_SUMREST, FIN_RS_SUMREST);
}
int fase_EX_1_MULTDIV(int op) {
    return arranca_con_operandos(op, MULTDIV, INICIO_RS_MULTDIV, FIN_RS_MULTDIV);
}

// Loads are met before stores: a store as old as a load does not pass it.
int fase_EX_1_DIRECCIONES(int op) {
    const int32_t e = siguiente_preparada(DIRECCIONES, [](const estacion_t &s) {
        return s.ocupado && s.est == EST_ESPERA && s.Q1 == MARCA_NULA;
    }, {{INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA}, {INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN}});
    if (e < 0) return 0;
    estacion(e).result.int_d = 0;
    arranca(op, e);
    return 1;
}

int fase_EX_1_MEMDATOS(int op) {
    int32_t mejor = -1;
    for (int32_t i = INICIO_BUFFER_CARGA; i <= FIN_BUFFER_CARGA; i++) {
        estacion_t &c = estacion(i);
        if (!c.ocupado || c.est != EST_DIRECCION) continue;
        if (almacen_sin_direccion_anterior(c.orden)) continue;
        const int32_t a = almacen_en_conflicto(c);
        if (a >= 0) {
            intenta_reenvio(c, estacion(a));
            continue;
        }
        if (mejor < 0 || c.orden < estacion(mejor).orden) mejor = i;
    }
    mejor = mas_antigua(INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN, [](const estacion_t &s) {
        return s.ocupado && s.conf && s.est != EST_EJECUCION && s.Q1 == MARCA_NULA;
    }, mejor);
    if (mejor < 0) return 0;
    arranca(op, mejor);
    return 1;
}

void fase_EX_1() {
    int iniciadas[5] = {0, 0, 0, 0, 0};
    // A class whose search started nothing has nothing to start for its
    // other free operators either: a second search would find the same
    // stations in the same state (and forward nothing new), so it is
    // skipped. With many operators this saves a scan of the class's
    // stations per operator.
    bool agotada[5] = {false, false, false, false, false};
    for (preparadas_t &l : preparadas) l.hecha = false;
    for (int i = 0; i < NUM_OPERADORES; i++) {
        const operador_t &o = Op[static_cast<size_t>(i)];
        if (o.tipo < 0 || o.tipo > DIRECCIONES) error_interno(UNIDAD, __LINE__, "Operador no implementado");
        if (o.ocupado) continue;
        int limite = 0;
        int (*arranque)(int) = nullptr;
        switch (o.tipo) {
        case ENTEROS: limite = NUM_INICIO_ENTEROS; arranque = fase_EX_1_ENTEROS; break;
        case SUMREST: limite = NUM_INICIO_SUMREST; arranque = fase_EX_1_SUMREST; break;
        case MULTDIV: limite = NUM_INICIO_MULTDIV; arranque = fase_EX_1_MULTDIV; break;
        case MEMDATOS: limite = NUM_INICIO_MEMDATOS; arranque = fase_EX_1_MEMDATOS; break;
        default: limite = NUM_INICIO_DIRECCIONES; arranque = fase_EX_1_DIRECCIONES; break;
        }
        if (agotada[o.tipo] || iniciadas[o.tipo] >= limite) continue;
        if (arranque(i)) iniciadas[o.tipo]++;
        else agotada[o.tipo] = true;
    }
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
}

void fase_EX_2_MEMDATOS(int op) {
    if (!avanza(op, "L")) return;
    estacion_t &s = estacion(Op[static_cast<size_t>(op)].estacion);
    const int32_t tipo = tipo_acceso(s.op);
    if (tipo == 0) error_interno(UNIDAD, __LINE__, "Operacion no implementada");
    if (es_carga(s.op)) {
        termina_carga(s, valor_cargado(s.op, _lee_mem_datos(mmem, s.dir, tipo, UNIDAD, __LINE__)));
    } else {
        s.ocupado = 0;
        s.excepcion = 0;
        s.cond = 0;
        escribe_mem_datos(mmem, s.dir, s.V2.int_d, tipo);
    }
}

void fase_EX_2() {
    for (int i = 0; i < NUM_OPERADORES; i++) {
        const operador_t &o = Op[static_cast<size_t>(i)];
        if (!o.ocupado) continue;
        switch (o.tipo) {
        case ENTEROS: fase_EX_2_ENTEROS(i); break;
        case SUMREST: fase_EX_2_SUMREST(i); break;
        case MULTDIV: fase_EX_2_MULTDIV(i); break;
        case MEMDATOS: fase_EX_2_MEMDATOS(i); break;
        case DIRECCIONES: fase_EX_2_DIRECCIONES(i); break;
        default: error_interno(UNIDAD, __LINE__, "Operador no implementado");
        }
    }
}
