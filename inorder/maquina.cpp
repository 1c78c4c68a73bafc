// The in-order model's machine state and the predicates on the instruction
// in each stage; see modelo.h. Predicates follow from the operand form of
// each operation (the same table the assembler writes), so no stage keeps
// its own list of which codes read or write what.
#include <algorithm>

#include "mips_fp.h"
#include "mips_int.h"
#include "modelo.h"

namespace inorder {

latch_t IF_ID, ID_EX, EX_MEM, MEM_WB;
int64_t WBdata;
latch_t ID_LS, ID_A, ID_M, ID_C;
etapas_fp_t LS, A, M, C;
etapas_fp_t LSn, An, Mn, Cn;
latch_t LS_WBn, ADD_WBn, MUL_WBn, CMP_WBn;
latch_t FP_WB;
int FP_LS_LAT, FP_ADD_LAT, FP_MUL_LAT, FP_CMP_LAT;
std::array<int64_t, TAM_REGISTROS + 1> Rint;
std::array<registro_fp_t, TAM_REGISTROS> Rfp;
int salida, solucion_riesgos_datos, solucion_riesgos_control;
long Ciclo, PC;
int hay_double;
long ciclo_listo_FPSR;
estadisticas_t estat;
segmento_t SegDatos;
std::array<uint8_t, TAM_MEMORIA_DATOS> MD_tipo;

// ---- Predicates ----------------------------------------------------------

static forma_operandos forma(const latch_t &l) {
    const operacion_t *o = busca_operacion(l.codop);
    return o ? o->forma : F_NINGUNO;
}

template <class... F> static bool es_forma(const latch_t &l, F... formas) {
    const forma_operandos f = forma(l);
    return ((f == formas) || ...);
}

static int lee_entero1(const latch_t &l) {
    return es_forma(l, F_CARGA, F_ALMACEN, F_R_R_R, F_R_R_INM, F_R_INM, F_R_DESTINO,
                    F_R_R_DESTINO, F_DESTINO_FP, F_R, F_CARGA_FP, F_ALMACEN_FP);
}
static int lee_entero2(const latch_t &l) { return es_forma(l, F_ALMACEN, F_R_R_R, F_R_R_DESTINO); }
static int escribe_entero(const latch_t &l) {
    return es_forma(l, F_CARGA, F_R_R_R, F_R_R_INM, F_R_INM) || l.codop == OP_JAL ||
           l.codop == OP_JALR;
}
static int lee_fp1(const latch_t &l) { return es_forma(l, F_F_F_F, F_COMPARA, F_F_F); }
static int lee_fp2(const latch_t &l) { return es_forma(l, F_F_F_F, F_COMPARA); }

int hay_fuente1_ID() { return lee_entero1(IF_ID); }
int hay_fuente2_ID() { return lee_entero2(IF_ID); }
int hay_fuente1_EX() { return lee_entero1(ID_EX); }
int hay_fuente2_EX() { return lee_entero2(ID_EX); }
int hay_destino_EX() { return escribe_entero(ID_EX); }
int hay_destino_MEM() { return escribe_entero(EX_MEM); }
int hay_destino_WB() { return escribe_entero(MEM_WB); }
int hay_fuente1_LS1() { return es_forma(LS[1], F_CARGA_FP, F_ALMACEN_FP); }
int hay_fuente2_LS1() { return es_forma(LS[1], F_ALMACEN_FP); }
int hay_fuente2_LS2() { return es_forma(LS[2], F_ALMACEN_FP); }
int hay_fuente1_A1() { return lee_fp1(A[1]); }
int hay_fuente2_A1() { return lee_fp2(A[1]); }
int hay_fuente1_M1() { return lee_fp1(M[1]); }
int hay_fuente2_M1() { return lee_fp2(M[1]); }
int hay_fuente1_C1() { return lee_fp1(C[1]); }
int hay_fuente2_C1() { return lee_fp2(C[1]); }
int hay_destino_FP_WB() { return es_forma(FP_WB, F_CARGA_FP, F_F_F_F, F_F_F); }

// ---- Reset and decoding ------------------------------------------------------

// Range of MD_tipo that may hold a code: clearing 16 MB for every run of
// a short program would cost more than the run.
static long md_tipo_min = 0, md_tipo_max = TAM_MEMORIA_DATOS - 1;

void marca_tipo_escrito(long direccion) {
    md_tipo_min = std::min(md_tipo_min, direccion);
    md_tipo_max = std::max(md_tipo_max, direccion);
}

void limpia_senales() {
    for (int *s : {&IFstall, &IDstall, &IFnop, &IDnop, &EXnop, &WBaEXalu_s, &MEMaEXalu_s,
                   &WBaEXalu_i, &MEMaEXalu_i, &MEMaEXcomp_s, &WBaEXcomp_s, &FP_WBaEXcomp,
                   &MEMaEXcomp_i, &WBaEXcomp_i, &WBaEXmem, &WBaMEM, &MEMaIDcomp_s, &MEMaIDcomp_i,
                   &RAW, &WAW, &estructural, &WBaLS1_s, &MEMaLS1_s, &FP_WBaLS1_i, &FP_WBaA1_s,
                   &FP_WBaA1_i, &FP_WBaM1_s, &FP_WBaM1_i, &FP_WBaC1_s, &FP_WBaC1_i})
        *s = 0;
}

void reinicia_maquina() {
    for (latch_t *l : {&IF_ID, &ID_EX, &EX_MEM, &MEM_WB, &ID_LS, &ID_A, &ID_M, &ID_C, &LS_WBn,
                       &ADD_WBn, &MUL_WBn, &CMP_WBn, &FP_WB})
        *l = latch_t{};
    for (etapas_fp_t *e : {&LS, &A, &M, &C, &LSn, &An, &Mn, &Cn}) e->fill(latch_t{});
    WBdata = 0;
    FP_LS_LAT = FP_ADD_LAT = FP_MUL_LAT = FP_CMP_LAT = 1;
    Rint.fill(0);
    Rfp.fill(registro_fp_t{});
    salida = solucion_riesgos_datos = solucion_riesgos_control = 0;
    Ciclo = PC = 0;
    hay_double = 0;
    ciclo_listo_FPSR = 0;
    estat = estadisticas_t{};
    SegDatos = segmento_t{};
    if (md_tipo_max >= md_tipo_min)
        std::fill(MD_tipo.begin() + md_tipo_min, MD_tipo.begin() + md_tipo_max + 1, 0);
    md_tipo_min = TAM_MEMORIA_DATOS;
    md_tipo_max = -1;

    limpia_senales();
}

latch_t latch_de(const instruccion_t &i, long direccion, long orden) {
    latch_t l;
    l.codop = static_cast<uint8_t>(i.codop);
    l.formato = i.formato;
    l.Rfuente1 = static_cast<uint8_t>(i.Rfuente1);
    l.Rfuente2 = static_cast<uint8_t>(i.Rfuente2);
    l.Rdestino = static_cast<uint8_t>(i.Rdestino);
    if (i.codop == OP_JAL || i.codop == OP_JALR) l.Rdestino = TAM_REGISTROS - 1;
    l.inmediato = i.inmediato;
    if (i.codop == OP_ORI) {
        // ori written as such, and the low half of li and la, ORs its 16
        // bits zero-extended into its register; the one-instruction li
        // (register form, source r0) keeps the sign so small negatives load
        // whole. Both are the immediate form here.
        if (i.formato == FORMATO_INMEDIATO) l.inmediato = static_cast<uint16_t>(i.inmediato);
        l.formato = FORMATO_INMEDIATO;
    }
    l.dir_instruccion = direccion;
    l.orden = orden;
    return l;
}

}  // namespace inorder
