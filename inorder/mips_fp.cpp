// Floating-point pipeline of the in-order model; see mips_fp.h.
//
// A unit's stage 1 computes the result from the values chosen by its two
// multiplexers; later stages only carry it, and the last one hands it to
// the unit's output latch (LS accesses memory there). Only the
// floating-point write-back forwards to the floating-point inputs; the
// integer base of LS takes the integer MEM and WB values.
#include "mips_fp.h"

#include <bit>

#include "mips_int.h"

namespace inorder {

int RAW, WAW, estructural;
int WBaLS1_s, MEMaLS1_s;
int FP_WBaLS1_i;
int FP_WBaA1_s, FP_WBaA1_i;
int FP_WBaM1_s, FP_WBaM1_i;
int FP_WBaC1_s, FP_WBaC1_i;

// ---- Arithmetic and compares -------------------------------------------

static float simple(uint64_t v) { return std::bit_cast<float>(static_cast<uint32_t>(v)); }
static double doble(uint64_t v) { return std::bit_cast<double>(v); }
static uint64_t patron(float f) { return std::bit_cast<uint32_t>(f); }
static uint64_t patron(double d) { return std::bit_cast<uint64_t>(d); }

// k: 0 add, 1 subtract, 2 multiply, 3 divide (the order of the codes).
template <class T> static T aritmetica(int k, T x, T y) {
    switch (k) {
    case 0: return x + y;
    case 1: return x - y;
    case 2: return x * y;
    default: return x / y;
    }
}

uint64_t operacion_ALU_FP(int codop, uint64_t a, uint64_t b) {
    switch (codop) {
    case OP_ADD_S: case OP_SUB_S: case OP_MUL_S: case OP_DIV_S:
        return patron(aritmetica(codop - OP_ADD_S, simple(a), simple(b)));
    case OP_NOP:
        return patron(doble(a) + doble(b));
    case OP_ADD_D: case OP_SUB_D: case OP_MUL_D: case OP_DIV_D:
        return patron(aritmetica(codop - OP_ADD_D, doble(a), doble(b)));
    case OP_ADD_PS: case OP_SUB_PS: case OP_MUL_PS: case OP_DIV_PS: {
        const int k = codop - OP_ADD_PS;
        return patron(aritmetica(k, simple(a), simple(b))) |
               patron(aritmetica(k, simple(a >> 32), simple(b >> 32))) << 32;
    }
    case OP_MOV_S: case OP_MOV_D:
        return a;  // moves run in unit A too
    default:
        fallo_modelo("mips_fp", "operacion_ALU_FP", 115, "Operacion FP %d no implementada\n\n",
                     codop);
    }
}

// k: 0 gt, 1 lt, 2 eq, 3 ne, 4 le, 5 ge (the order of the codes).
template <class T> static int compara(int k, T x, T y) {
    switch (k) {
    case 0: return x > y;
    case 1: return x < y;
    case 2: return x == y;
    case 3: return x != y;
    case 4: return x <= y;
    default: return x >= y;
    }
}

int comparacion_ALU_FP(int codop, uint64_t a, uint64_t b) {
    if (codop >= OP_C_GT_S && codop <= OP_C_GE_S)
        return compara(codop - OP_C_GT_S, simple(a), simple(b));
    if (codop >= OP_C_GT_D && codop <= OP_C_GE_D)
        return compara(codop - OP_C_GT_D, doble(a), doble(b));
    if (codop == OP_NOP) return compara(OP_C_EQ_D - OP_C_GT_D, doble(a), doble(b));
    fallo_modelo("mips_fp", "comparacion_ALU_FP", 185, "Comparación FP %d no implementada\n",
                 codop);
}

// ---- Multiplexers ------------------------------------------------------

// The floating-point write-back's value when it writes the source the
// instruction reads; the path goes to the flag and the trace.
static uint64_t corto_FP_WB(bool lee, int fuente, uint64_t reg, uint64_t fpwb, int *flag,
                            const char *traza) {
    if (flag) *flag = 0;
    if (!lee || !hay_destino_FP_WB() || FP_WB.Rdestino != fuente) return reg;
    if (flag) *flag = 1;
    write_log_1(traza);
    return fpwb;
}

int64_t mux_FP_LSsup(int64_t reg, int64_t mem, int64_t wb) {
    MEMaLS1_s = WBaLS1_s = 0;
    if (!hay_fuente1_LS1()) return reg;
    const int base = LS[1].Rfuente1;
    if (escribe_MEM(base)) {
        MEMaLS1_s = 1;
        write_log_1("corto MEMaLS1_s");
        return mem;
    }
    if (escribe_WB(base)) {
        WBaLS1_s = 1;
        write_log_1("corto WBaLS1_s");
        return wb;
    }
    return reg;
}

uint64_t mux_FP_LSinf(uint64_t reg, uint64_t fpwb) {
    return corto_FP_WB(hay_fuente2_LS1(), LS[1].Rfuente2, reg, fpwb, &FP_WBaLS1_i,
                       "corto FP_WBaLS1_i");
}

uint64_t mux_FP_LS2inf(uint64_t reg, uint64_t fpwb) {
    return corto_FP_WB(hay_fuente2_LS2(), LS[2].Rfuente2, reg, fpwb, nullptr,
                       "corto FP_WBaLS2_i");
}

uint64_t mux_FP_ADDsup(uint64_t reg, uint64_t fpwb) {
    return corto_FP_WB(hay_fuente1_A1(), A[1].Rfuente1, reg, fpwb, &FP_WBaA1_s,
                       "corto FP_WBaA1_s");
}

uint64_t mux_FP_ADDinf(uint64_t reg, uint64_t fpwb) {
    return corto_FP_WB(hay_fuente2_A1(), A[1].Rfuente2, reg, fpwb, &FP_WBaA1_i,
                       "corto FP_WBaA1_i");
}

uint64_t mux_FP_MULsup(uint64_t reg, uint64_t fpwb) {
    return corto_FP_WB(hay_fuente1_M1(), M[1].Rfuente1, reg, fpwb, &FP_WBaM1_s,
                       "corto FP_WBaM1_s");
}

uint64_t mux_FP_MULinf(uint64_t reg, uint64_t fpwb) {
    return corto_FP_WB(hay_fuente2_M1(), M[1].Rfuente2, reg, fpwb, &FP_WBaM1_i,
                       "corto FP_WBaM1_i");
}

uint64_t mux_FP_CMPsup(uint64_t reg, uint64_t fpwb) {
    return corto_FP_WB(hay_fuente1_C1(), C[1].Rfuente1, reg, fpwb, &FP_WBaC1_s,
                       "corto FP_WBaC1_s");
}

uint64_t mux_FP_CMPinf(uint64_t reg, uint64_t fpwb) {
    return corto_FP_WB(hay_fuente2_C1(), C[1].Rfuente2, reg, fpwb, &FP_WBaC1_i,
                       "corto FP_WBaC1_i");
}

latch_t mux_FP_WB(const latch_t &ls, const latch_t &add, const latch_t &mul, const latch_t &cmp) {
    const latch_t *elegido = nullptr;
    int ocupados = 0;
    for (const latch_t *l : {&ls, &add, &mul, &cmp}) {
        if (l->codop == OP_NOP) continue;
        elegido = l;
        ++ocupados;
    }
    if (ocupados > 1)
        fallo_modelo("mips_fp", "mux_FP_WB", 565, "Dos o más instrucciones FP en WB\n");
    return elegido ? *elegido : latch_t{};
}

// ---- Unit stages -------------------------------------------------------

// The latch stage `etapa` hands its instruction to: the next stage, or the
// output latch from the last one. Stops the model on a stage outside the
// unit, which only a misconfigured program can ask for.
static latch_t &siguiente_de(const char *funcion, etapas_fp_t &siguiente, latch_t &salida,
                             int latencia, int etapa) {
    if (latencia < 1 || latencia > MAX_LATENCIA_FP || etapa < 1 || etapa > latencia)
        fallo_modelo("mips_fp", funcion, __LINE__, "Etapa %d fuera de la unidad (latencia %d)\n",
                     etapa, latencia);
    return etapa < latencia ? siguiente[etapa + 1] : salida;
}

static uint64_t mitad_baja(uint64_t v) { return v & 0xffffffffu; }

static void accede_memoria(latch_t &l) {
    int marca;
    const long dir = l.direccion;
    const uint64_t dato = l.valor2;
    switch (l.codop) {
    case OP_L_S:
        l.resultado = mitad_baja(lee_mem_datos(dir, TIPO_FLOAT, &marca));
        break;
    case OP_L_D:
        l.resultado = lee_mem_datos(dir, TIPO_DOUBLE, &marca);
        break;
    case OP_L_PS:
        l.resultado = mitad_baja(lee_mem_datos(dir, TIPO_FLOAT, &marca)) |
                      mitad_baja(lee_mem_datos(dir + 4, TIPO_FLOAT, &marca)) << 32;
        break;
    case OP_S_S:
        escribe_mem_datos(dir, mitad_baja(dato), TIPO_FLOAT);
        ++estat.almacenamientos;
        break;
    case OP_S_D:
        escribe_mem_datos(dir, dato, TIPO_DOUBLE);
        ++estat.almacenamientos;
        break;
    case OP_S_PS:
        escribe_mem_datos(dir, mitad_baja(dato), TIPO_FLOAT);
        escribe_mem_datos(dir + 4, dato >> 32, TIPO_FLOAT);
        ++estat.almacenamientos;
        break;
    default:
        break;
    }
}

void fase_LS(int etapa) {
    latch_t &destino = siguiente_de("fase_LS", LSn, LS_WBn, FP_LS_LAT, etapa);
    latch_t l = LS[etapa];
    if (etapa == 1) {
        const int64_t base = mux_FP_LSsup(l.valor1, EX_MEM.resultado, WBdata);
        l.direccion = static_cast<int64_t>(static_cast<uint64_t>(base) +
                                           static_cast<uint64_t>(l.inmediato));
        l.valor2 = mux_FP_LSinf(l.valor2, FP_WB.resultado);
    } else if (etapa == 2) {
        l.valor2 = mux_FP_LS2inf(l.valor2, FP_WB.resultado);
    }
    if (etapa == FP_LS_LAT) accede_memoria(l);
    destino = l;
}

void fase_A(int etapa) {
    latch_t &destino = siguiente_de("fase_A", An, ADD_WBn, FP_ADD_LAT, etapa);
    latch_t l = A[etapa];
    if (etapa == 1)
        l.resultado = operacion_ALU_FP(l.codop, mux_FP_ADDsup(l.valor1, FP_WB.resultado),
                                       mux_FP_ADDinf(l.valor2, FP_WB.resultado));
    destino = l;
}

void fase_M(int etapa) {
    latch_t &destino = siguiente_de("fase_M", Mn, MUL_WBn, FP_MUL_LAT, etapa);
    latch_t l = M[etapa];
    if (etapa == 1)
        l.resultado = operacion_ALU_FP(l.codop, mux_FP_MULsup(l.valor1, FP_WB.resultado),
                                       mux_FP_MULinf(l.valor2, FP_WB.resultado));
    destino = l;
}

void fase_C(int etapa) {
    latch_t &destino = siguiente_de("fase_C", Cn, CMP_WBn, FP_CMP_LAT, etapa);
    latch_t l = C[etapa];
    if (etapa == 1)
        l.resultado = comparacion_ALU_FP(l.codop, mux_FP_CMPsup(l.valor1, FP_WB.resultado),
                                         mux_FP_CMPinf(l.valor2, FP_WB.resultado));
    destino = l;
}

// ---- Hazards -----------------------------------------------------------

static bool es_carga_FP(int c) { return c == OP_L_S || c == OP_L_D || c == OP_L_PS; }
static bool es_almacen_FP(int c) { return c == OP_S_S || c == OP_S_D || c == OP_S_PS; }

// Ready cycle of a floating-point register; numbers beyond the file (the
// status word) never have a pending write here.
static long ciclo_listo(int r) { return r < TAM_REGISTROS ? Rfp[r].ciclo_listo : 0; }

static void para_ID_IF(int *flag, const char *traza, int registro) {
    IDstall = IFstall = 1;
    if (flag) *flag = 1;
    write_log_2(traza, registro);
}

// A source whose pending write the instruction in ID cannot wait out:
// without forwarding any pending write; with it, one completing later
// than `margen` cycles from now.
static void raw_fuente(int r, long margen) {
    const long listo = ciclo_listo(r);
    const bool riesgo = solucion_riesgos_datos == 0 ? listo != 0 : listo > Ciclo + margen;
    if (riesgo) para_ID_IF(&RAW, "RAW, IDstall, IFstall", r);
}

// bc1t, bc1f in ID and a compare still computing the flag. Decided in ID
// the flag must be in the register file at the start of the cycle; in EX
// (with forwarding) it may come from the compare in FP WB.
static void raw_condicion() {
    const long listo = ciclo_listo_FPSR;
    if (listo == 0) return;
    const bool en_ID = latencia_salto() == 1;
    const bool riesgo = solucion_riesgos_datos == 0 || en_ID ? listo >= Ciclo : listo > Ciclo;
    if (riesgo) para_ID_IF(&RAW, "RAW, IDstall, IFstall", REG_FPSR);
}

void detectar_riesgos_RAW_FP() {
    const int c = IF_ID.codop;
    if (solucion_riesgos_datos != 0 && solucion_riesgos_datos != 1) return;
    if (c == OP_BC1T || c == OP_BC1F) raw_condicion();
    if (!es_coma_flotante(c)) return;
    const bool memoria = es_carga_FP(c) || es_almacen_FP(c);
    const int base = IF_ID.Rfuente1;
    if (memoria && solucion_riesgos_datos == 0 && (escribe_EX(base) || escribe_MEM(base)))
        para_ID_IF(nullptr, "IDstall, IFstall", base);
    if (memoria && solucion_riesgos_datos == 1 && es_carga_entera(ID_EX.codop) && escribe_EX(base))
        para_ID_IF(&RAW, "RAW, IDstall, IFstall", base);

    if (es_almacen_FP(c)) {
        // LS stage 2 takes the datum from FP WB one cycle later; a
        // one-stage unit writes memory in stage 1 and cannot wait for it.
        raw_fuente(IF_ID.Rfuente2, FP_LS_LAT >= 2 ? 1 : 0);
    } else if (!memoria) {
        raw_fuente(IF_ID.Rfuente1, 0);
        if (c != OP_MOV_S && c != OP_MOV_D) raw_fuente(IF_ID.Rfuente2, 0);  // moves have one source
    }
}

// Cycles from ID until the instruction's result is written, for the
// instructions whose destination is checked for WAW.
static bool latencia_WAW(int c, int *lat) {
    switch (c) {
    case OP_L_D: *lat = FP_LS_LAT; return true;
    case OP_ADD_D: case OP_SUB_D: *lat = FP_ADD_LAT; return true;
    case OP_MUL_D: case OP_DIV_D: *lat = FP_MUL_LAT; return true;
    case OP_MOV_S: case OP_MOV_D: *lat = 0; return true;
    default: return false;
    }
}

void detectar_riesgos_WAW_FP() {
    int lat;
    if (!latencia_WAW(IF_ID.codop, &lat)) return;
    const int r = IF_ID.Rdestino;
    const long listo = ciclo_listo(r);
    if (listo != 0 && listo >= Ciclo + lat) para_ID_IF(&WAW, "WAW, IDstall, IFstall", r);
}

// The same, for the instructions whose write-back slot is checked.
static bool latencia_WB(int c, int *lat) {
    switch (c) {
    case OP_L_S: case OP_L_D: case OP_L_PS: *lat = FP_LS_LAT; return true;
    case OP_ADD_S: case OP_SUB_S: case OP_ADD_D: case OP_SUB_D: case OP_ADD_PS: case OP_SUB_PS:
        *lat = FP_ADD_LAT; return true;
    case OP_MUL_S: case OP_DIV_S: case OP_MUL_D: case OP_DIV_D: case OP_MUL_PS: case OP_DIV_PS:
        *lat = FP_MUL_LAT; return true;
    case OP_MOV_S: case OP_MOV_D: *lat = 0; return true;
    default: return false;
    }
}

void detectar_riesgos_WB_FP() {
    int lat;
    if (!latencia_WB(IF_ID.codop, &lat)) return;
    for (int r = 0; r < TAM_REGISTROS; ++r) {
        const long listo = Rfp[r].ciclo_listo;
        if (listo != 0 && listo == Ciclo + lat)
            para_ID_IF(&estructural, "estructural, IDstall, IFstall", r);
    }
}

}  // namespace inorder
