// Integer datapath of the in-order model; see mips_int.h.
//
// Arithmetic wraps modulo 2^64 like the hardware it models, so no operand
// can make the model misbehave: division by zero yields 0 and the most
// negative number divided by -1 yields itself.
#include "mips_int.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace inorder {

int IFstall, IDstall;
int IFnop, IDnop, EXnop;
int WBaEXalu_s, MEMaEXalu_s;
int WBaEXalu_i, MEMaEXalu_i;
int MEMaEXcomp_s, WBaEXcomp_s, FP_WBaEXcomp;
int MEMaEXcomp_i, WBaEXcomp_i;
int WBaEXmem;
int WBaMEM;
int MEMaIDcomp_s, MEMaIDcomp_i;

// ---- Fatal stop --------------------------------------------------------

static void manejador_por_defecto(const char *texto, int estado) {
    std::fflush(stdout);
    std::fputs(texto, stderr);
    std::exit(estado);
}

static manejador_fallo_t manejador_fallo = manejador_por_defecto;

manejador_fallo_t pon_manejador_fallo(manejador_fallo_t manejador) {
    manejador_fallo_t anterior = manejador_fallo;
    manejador_fallo = manejador ? manejador : manejador_por_defecto;
    return anterior;
}

void fallo_modelo(const char *unidad, const char *funcion, int linea, const char *formato, ...) {
    constexpr int ESTADO_FALLO = 1;
    char cabecera[256];
    std::snprintf(cabecera, sizeof cabecera, "Error: %s; función:%s; línea:%d\n", unidad,
                  funcion, linea);
    char detalle[256];
    va_list args;
    va_start(args, formato);
    std::vsnprintf(detalle, sizeof detalle, formato, args);
    va_end(args);
    std::string texto = std::string(cabecera) + detalle;
    manejador_fallo(texto.c_str(), ESTADO_FALLO);
    std::exit(ESTADO_FALLO);  // a handler that returns still stops the model
}

// ---- ALU and comparator ------------------------------------------------

static int64_t suma(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

static int64_t division(int64_t a, int64_t b) {
    if (b == 0) return 0;
    if (a == std::numeric_limits<int64_t>::min() && b == -1) return a;
    return a / b;
}

int64_t operacion_ALU(int codop, int64_t a, int64_t b) {
    const unsigned desp = static_cast<unsigned>(b) & 31u;
    const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (codop) {
    case OP_LB: case OP_LBU: case OP_LH: case OP_LHU: case OP_LW: case OP_LWU:
    case OP_SB: case OP_SH: case OP_SW: case OP_LD: case OP_SD:
    case OP_DADD: case OP_DADDI:
    case OP_BEQZ: case OP_BNEZ: case OP_BEQ: case OP_BNE: case OP_BC1T: case OP_BC1F:
    case OP_J: case OP_JAL:
        return suma(a, b);
    case OP_AND: case OP_ANDI: return a & b;
    case OP_OR: case OP_ORI: return a | b;
    case OP_XOR: case OP_XORI: return a ^ b;
    case OP_SEQ: case OP_SEQI: return a == b;
    case OP_SGE: case OP_SGEI: return a >= b;
    case OP_SGT: case OP_SGTI: return a > b;
    case OP_SLE: case OP_SLEI: return a <= b;
    case OP_SLT: case OP_SLTI: return a < b;
    case OP_SNE: case OP_SNEI: return a != b;
    case OP_DSUB: case OP_DSUBI: return static_cast<int64_t>(ua - ub);
    case OP_DMUL: return static_cast<int64_t>(ua * ub);
    case OP_DDIV: return division(a, b);
    case OP_LUI: return static_cast<int64_t>(ub << 16);
    case OP_DSLLV: case OP_DSLL: return static_cast<int64_t>(ua << desp);
    case OP_DSRAV: case OP_DSRA: return a >> desp;
    case OP_DSRLV: case OP_DSRL: return static_cast<int64_t>(ua >> desp);
    case OP_MOVN:
    case OP_MOVZ:
        if ((b != 0) == (codop == OP_MOVN)) return a;
        ID_EX.Rdestino = 0;  // condition false: the move writes nothing
        return 0;
    case OP_NOP: case OP_TRAP: case OP_SYSCALL: return 0;
    case OP_JR: case OP_JALR: return a;
    default:
        fallo_modelo("mips_int", "operacion_ALU", 188, "Operación %d no implementada\n", codop);
    }
}

int operacion_COMP(int codop, int64_t a, int64_t b) {
    switch (codop) {
    case OP_BEQZ: case OP_BC1F: return a == 0;
    case OP_BNEZ: case OP_BC1T: return a != 0;
    case OP_BEQ: return a == b;
    case OP_BNE: return a != b;
    case OP_J: case OP_JR: case OP_JAL: case OP_JALR: return 1;
    default: return 0;
    }
}

// ---- Producers ---------------------------------------------------------

bool escribe_EX(int r) { return r != 0 && hay_destino_EX() && ID_EX.Rdestino == r; }
bool escribe_MEM(int r) { return r != 0 && hay_destino_MEM() && EX_MEM.Rdestino == r; }
bool escribe_WB(int r) { return r != 0 && hay_destino_WB() && MEM_WB.Rdestino == r; }

bool es_carga_entera(int codop) {
    return (codop >= OP_LB && codop <= OP_LWU) || codop == OP_LD;
}

// ---- Multiplexers ------------------------------------------------------

// Forwarding into one ALU input: the value in WB, overridden by the more
// recent one in MEM.
static int64_t adelanta_ALU(bool lee, int fuente, int64_t reg, int64_t mem, int64_t wb,
                            int *flag_wb, int *flag_mem) {
    if (solucion_riesgos_datos != 1 || !lee) return reg;
    int64_t valor = reg;
    if (escribe_WB(fuente)) {
        valor = wb;
        *flag_wb = 1;
    }
    if (escribe_MEM(fuente)) {
        valor = mem;
        *flag_wb = 0;
        *flag_mem = 1;
    }
    return valor;
}

int64_t mux_ALUsup(int64_t pc, int64_t reg, int64_t mem, int64_t wb) {
    WBaEXalu_s = MEMaEXalu_s = 0;
    const int c = ID_EX.codop;
    if (es_salto_condicional(c) || c == OP_J || c == OP_JAL) return pc;
    return adelanta_ALU(hay_fuente1_EX(), ID_EX.Rfuente1, reg, mem, wb, &WBaEXalu_s,
                        &MEMaEXalu_s);
}

int64_t mux_ALUinf(int64_t reg, int64_t imm, int64_t mem, int64_t wb) {
    WBaEXalu_i = MEMaEXalu_i = 0;
    const int c = ID_EX.codop;
    if (c == OP_JR || c == OP_JALR) return 0;
    if (ID_EX.formato == FORMATO_INMEDIATO || ID_EX.formato == FORMATO_SALTO) return imm;
    return adelanta_ALU(hay_fuente2_EX(), ID_EX.Rfuente2, reg, mem, wb, &WBaEXalu_i,
                        &MEMaEXalu_i);
}

// Forwarding into a comparator or store-data input: the newest value of
// the source among those offered (nullptr flag: no such path here).
static int64_t adelanta(bool lee, int fuente, int64_t reg, int64_t mem, int *flag_mem,
                        int64_t wb, int *flag_wb) {
    if (solucion_riesgos_datos != 1 || !lee) return reg;
    if (flag_mem && escribe_MEM(fuente) && !es_carga_entera(EX_MEM.codop)) {
        *flag_mem = 1;
        return mem;
    }
    if (flag_wb && escribe_WB(fuente)) {
        *flag_wb = 1;
        return wb;
    }
    return reg;
}

static bool es_compara_FP(int c) {
    return (c >= OP_C_GT_S && c <= OP_C_GE_S) || (c >= OP_C_GT_D && c <= OP_C_GE_D);
}

int64_t mux_COMPsup(int64_t reg, int64_t mem, int64_t wb, int64_t fpwb) {
    MEMaEXcomp_s = WBaEXcomp_s = FP_WBaEXcomp = 0;
    if (ID_EX.Rfuente1 == REG_FPSR && hay_fuente1_EX()) {
        // bc1t, bc1f: the condition flag straight from the compare in FP WB.
        if (solucion_riesgos_datos == 1 && es_compara_FP(FP_WB.codop)) {
            FP_WBaEXcomp = 1;
            return fpwb;
        }
        return reg;
    }
    return adelanta(hay_fuente1_EX(), ID_EX.Rfuente1, reg, mem, &MEMaEXcomp_s, wb, &WBaEXcomp_s);
}

int64_t mux_COMPinf(int64_t reg, int64_t mem, int64_t wb) {
    MEMaEXcomp_i = WBaEXcomp_i = 0;
    return adelanta(hay_fuente2_EX(), ID_EX.Rfuente2, reg, mem, &MEMaEXcomp_i, wb, &WBaEXcomp_i);
}

int64_t mux_EXmem(int64_t reg, int64_t wb) {
    WBaEXmem = 0;
    return adelanta(hay_fuente2_EX(), ID_EX.Rfuente2, reg, 0, nullptr, wb, &WBaEXmem);
}

int64_t mux_MEMmem(int64_t reg, int64_t wb) {
    WBaMEM = 0;
    // The store in MEM reads its datum from the instruction now in WB.
    const bool lee = es_forma_almacen_entero(EX_MEM.codop);
    return adelanta(lee, EX_MEM.Rfuente2, reg, 0, nullptr, wb, &WBaMEM);
}

int64_t mux_COMPidsup(int64_t reg, int64_t mem) {
    MEMaIDcomp_s = 0;
    return adelanta(hay_fuente1_ID(), IF_ID.Rfuente1, reg, mem, &MEMaIDcomp_s, 0, nullptr);
}

int64_t mux_COMPidinf(int64_t reg, int64_t mem) {
    MEMaIDcomp_i = 0;
    return adelanta(hay_fuente2_ID(), IF_ID.Rfuente2, reg, mem, &MEMaIDcomp_i, 0, nullptr);
}

// ---- Hazards -----------------------------------------------------------

void detectar_riesgos_control() {
    const int c = IF_ID.codop;
    if (solucion_riesgos_control >= 0 && solucion_riesgos_control <= 2 &&
        (es_salto_condicional(c) || es_salto_incondicional(c)))
        IFstall = 1;
}

bool es_forma_almacen_entero(int codop) {
    return (codop >= OP_SB && codop <= OP_SW) || codop == OP_SD;
}

bool es_control(int codop) { return es_salto_condicional(codop) || es_salto_incondicional(codop); }

int latencia_salto() { return 3 - solucion_riesgos_control % 3; }

void detectar_riesgos_datos() {
    const bool f1 = hay_fuente1_ID(), f2 = hay_fuente2_ID();
    const int r1 = IF_ID.Rfuente1, r2 = IF_ID.Rfuente2;
    bool parar = false;
    if (solucion_riesgos_datos == 0) {
        // A producer in WB writes the register file before ID reads it.
        parar = (f1 && (escribe_EX(r1) || escribe_MEM(r1))) ||
                (f2 && (escribe_EX(r2) || escribe_MEM(r2)));
    } else if (solucion_riesgos_datos == 1) {
        // A loaded value exists only at the end of MEM: too late for the
        // instruction right behind the load, except for a store's datum,
        // which the load hands over from WB while the store is in MEM.
        const bool dato = f2 && !es_forma_almacen_entero(IF_ID.codop);
        parar = es_carga_entera(ID_EX.codop) && ((f1 && escribe_EX(r1)) || (dato && escribe_EX(r2)));
        // A branch decided in ID compares at the start of the cycle: a
        // result still in EX, or a load still in MEM, comes too late.
        if (es_control(IF_ID.codop) && solucion_riesgos_control >= 0 &&
            solucion_riesgos_control <= 8 && latencia_salto() == 1) {
            const bool carga_mem = es_carga_entera(EX_MEM.codop);
            parar = parar || (f1 && (escribe_EX(r1) || (carga_mem && escribe_MEM(r1)))) ||
                    (f2 && (escribe_EX(r2) || (carga_mem && escribe_MEM(r2))));
        }
    }
    if (parar) IDstall = IFstall = 1;
}

}  // namespace inorder
