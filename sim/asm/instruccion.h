// Decoded instruction record, operation codes and data type codes shared by
// the assembler, both simulators and every report.
//
// Invariants the stages rely on:
//  - the immediate form of an integer operation is its register form + 1;
//  - conditional branches are codes 100..105, jumps 108..111;
//  - codes above 127 are floating point;
//  - register number TAM_REGISTROS names the floating-point condition flag.
// Header only, so that the in-order model links nothing from velmora.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int TAM_REGISTROS = 32;
constexpr std::size_t TAM_DESPLAZAMIENTO = 128;

struct instruccion_t {
    // The small fields are narrow so that a fetch latch (IF_ISS_t) fits in
    // 64 bytes, which a 32-bit target copies inline rather than by a call.
    int32_t codop;
    int8_t formato;     // FORMATO_REGISTRO, FORMATO_INMEDIATO or FORMATO_SALTO
    int8_t Rfuente1;    // rs, base register of loads and stores
    int8_t Rfuente2;    // rt, value stored by stores
    int8_t Rdestino;    // 0 when nothing is written
    int16_t inmediato;  // displacements relative to the next instruction
    // Immediate as written, for reports: at most TAM_DESPLAZAMIENTO - 1
    // bytes, kept by the assembler for the whole run (null in a slot no
    // instruction was written to). A pointer, not the text: every stage
    // copies the record, several times per slot and cycle.
    const char *desplazamiento;
};

// The immediate's text of an instruction, "" when it has none.
inline const char *texto_desplazamiento(const instruccion_t &i) {
    return i.desplazamiento ? i.desplazamiento : "";
}

constexpr int32_t FORMATO_REGISTRO = 0;
constexpr int32_t FORMATO_INMEDIATO = 1;
constexpr int32_t FORMATO_SALTO = 2;

// Operation codes.
enum : int32_t {
    OP_NOP = 0,
    OP_TRAP = 1,  // also syscall: trap 223
    OP_LB = 10, OP_LBU = 11, OP_LH = 12, OP_LHU = 13, OP_LW = 14, OP_LWU = 15,
    OP_SB = 16, OP_SH = 17, OP_SW = 18,
    OP_AND = 20, OP_ANDI = 21, OP_OR = 22, OP_ORI = 23, OP_XOR = 24, OP_XORI = 25,
    OP_SEQ = 40, OP_SEQI = 41, OP_SGE = 44, OP_SGEI = 45, OP_SGT = 48, OP_SGTI = 49,
    OP_SLE = 52, OP_SLEI = 53, OP_SLT = 56, OP_SLTI = 57, OP_SNE = 60, OP_SNEI = 61,
    OP_LD = 64, OP_SD = 65,
    OP_DADD = 70, OP_DADDI = 71, OP_DSUB = 74, OP_DSUBI = 75,
    OP_DMUL = 78, OP_DDIV = 80, OP_LUI = 83,
    OP_DSLLV = 84, OP_DSLL = 85, OP_DSRAV = 86, OP_DSRA = 87, OP_DSRLV = 88, OP_DSRL = 89,
    OP_BEQZ = 100, OP_BNEZ = 101, OP_BEQ = 102, OP_BNE = 103, OP_BC1T = 104, OP_BC1F = 105,
    OP_MOVN = 106, OP_MOVZ = 107,
    OP_J = 108, OP_JR = 109, OP_JAL = 110, OP_JALR = 111,
    OP_SYSCALL = 120,  // the scanner's value of `syscall`; the in-order model's system call
    OP_L_S = 128, OP_S_S = 129,
    OP_ADD_S = 130, OP_SUB_S = 131, OP_MUL_S = 132, OP_DIV_S = 133,
    OP_C_GT_S = 135, OP_C_LT_S = 136, OP_C_EQ_S = 137, OP_C_NE_S = 138, OP_C_LE_S = 139, OP_C_GE_S = 140,
    OP_L_D = 141, OP_S_D = 142,
    OP_ADD_D = 143, OP_SUB_D = 144, OP_MUL_D = 145, OP_DIV_D = 146,
    OP_C_GT_D = 148, OP_C_LT_D = 149, OP_C_EQ_D = 150, OP_C_NE_D = 151, OP_C_LE_D = 152, OP_C_GE_D = 153,
    OP_ADD_PS = 154, OP_SUB_PS = 155, OP_MUL_PS = 156, OP_DIV_PS = 157,
    OP_L_PS = 180, OP_S_PS = 181, OP_MOV_S = 182, OP_MOV_D = 183,
    OP_MFC1 = 184, OP_MTC1 = 185,  // scanned, never accepted by the grammar
};

// Immediate of `syscall` (trap 223).
constexpr int16_t TRAP_SYSCALL = 223;

constexpr int OP_MAX = 186;  // one past the highest code

constexpr bool es_salto_condicional(int32_t c) { return c >= OP_BEQZ && c <= OP_BC1F; }
constexpr bool es_salto_incondicional(int32_t c) { return c >= OP_J && c <= OP_JALR; }
constexpr bool es_coma_flotante(int32_t c) { return c > 127; }
constexpr bool es_salto(int32_t c) { return es_salto_condicional(c) || es_salto_incondicional(c); }
constexpr bool es_salto_registro(int32_t c) { return c == OP_JR || c == OP_JALR; }
constexpr bool es_compara(int32_t c) {
    return (c >= OP_C_GT_S && c <= OP_C_GE_S) || (c >= OP_C_GT_D && c <= OP_C_GE_D);
}
constexpr bool es_almacen(int32_t c) {
    switch (c) {
    case OP_SB: case OP_SH: case OP_SW: case OP_SD: case OP_S_S: case OP_S_D: case OP_S_PS:
        return true;
    default: return false;
    }
}

// Operator classes; the values are the class codes of the operator records.
enum clase_operador : int32_t {
    CLASE_NINGUNA = -1,  // nop and trap: nothing executes them, commit handles traps
    ENTEROS = 0,
    SUMREST = 1,
    MULTDIV = 2,
    MEMDATOS = 3,
    DIRECCIONES = 4,     // memory operations: address computation, then MEMDATOS
};

// Operand forms, as the assembler writes them.
enum forma_operandos : int32_t {
    F_NINGUNO,        // nop, syscall
    F_LITERAL,        // trap n
    F_CARGA,          // rt, imm(rs)      Rdestino=rt, Rfuente1=rs
    F_ALMACEN,        // rt, imm(rs)      Rfuente2=rt, Rfuente1=rs
    F_R_R_R,          // rd, rs, rt
    F_R_R_INM,        // rd, rs, imm
    F_R_INM,          // rd, imm          Rfuente1=0 (ori, lui)
    F_R_DESTINO,      // rs, target       beqz, bnez
    F_R_R_DESTINO,    // rs, rt, target   beq, bne
    F_DESTINO_FP,     // target           bc1t, bc1f: Rfuente1=TAM_REGISTROS
    F_DESTINO,        // target           j, jal
    F_R,              // rs               jr, jalr
    F_F_F_F,          // fd, fs, ft
    F_COMPARA,        // fs, ft           Rdestino=TAM_REGISTROS
    F_F_F,            // fd, fs           mov.s, mov.d
    F_CARGA_FP,       // ft, imm(rs)
    F_ALMACEN_FP,     // ft, imm(rs)
};

struct operacion_t {
    int32_t codop;
    const char *mnemonico;
    forma_operandos forma;
    int32_t formato;
    clase_operador clase;
};

// One row per mnemonic; `trap` and `syscall` share code 1, `call` is `jal`.
inline constexpr auto tabla_operaciones = std::to_array<operacion_t>({
    {OP_NOP, "nop", F_NINGUNO, 0, CLASE_NINGUNA},
    {OP_TRAP, "trap", F_LITERAL, 1, CLASE_NINGUNA},
    {OP_TRAP, "syscall", F_NINGUNO, 0, CLASE_NINGUNA},
    {OP_LB, "lb", F_CARGA, 1, DIRECCIONES},
    {OP_LBU, "lbu", F_CARGA, 1, DIRECCIONES},
    {OP_LH, "lh", F_CARGA, 1, DIRECCIONES},
    {OP_LHU, "lhu", F_CARGA, 1, DIRECCIONES},
    {OP_LW, "lw", F_CARGA, 1, DIRECCIONES},
    {OP_LWU, "lwu", F_CARGA, 1, DIRECCIONES},
    {OP_SB, "sb", F_ALMACEN, 1, DIRECCIONES},
    {OP_SH, "sh", F_ALMACEN, 1, DIRECCIONES},
    {OP_SW, "sw", F_ALMACEN, 1, DIRECCIONES},
    {OP_AND, "and", F_R_R_R, 0, ENTEROS},
    {OP_ANDI, "andi", F_R_R_INM, 1, ENTEROS},
    {OP_OR, "or", F_R_R_R, 0, ENTEROS},
    {OP_ORI, "ori", F_R_INM, 1, ENTEROS},
    {OP_XOR, "xor", F_R_R_R, 0, ENTEROS},
    {OP_XORI, "xori", F_R_R_INM, 1, ENTEROS},
    {OP_SEQ, "seq", F_R_R_R, 0, ENTEROS},
    {OP_SEQI, "seqi", F_R_R_INM, 1, ENTEROS},
    {OP_SGE, "sge", F_R_R_R, 0, ENTEROS},
    {OP_SGEI, "sgei", F_R_R_INM, 1, ENTEROS},
    {OP_SGT, "sgt", F_R_R_R, 0, ENTEROS},
    {OP_SGTI, "sgti", F_R_R_INM, 1, ENTEROS},
    {OP_SLE, "sle", F_R_R_R, 0, ENTEROS},
    {OP_SLEI, "slei", F_R_R_INM, 1, ENTEROS},
    {OP_SLT, "slt", F_R_R_R, 0, ENTEROS},
    {OP_SLTI, "slti", F_R_R_INM, 1, ENTEROS},
    {OP_SNE, "sne", F_R_R_R, 0, ENTEROS},
    {OP_SNEI, "snei", F_R_R_INM, 1, ENTEROS},
    {OP_LD, "ld", F_CARGA, 1, DIRECCIONES},
    {OP_SD, "sd", F_ALMACEN, 1, DIRECCIONES},
    {OP_DADD, "dadd", F_R_R_R, 0, ENTEROS},
    {OP_DADDI, "daddi", F_R_R_INM, 1, ENTEROS},
    {OP_DSUB, "dsub", F_R_R_R, 0, ENTEROS},
    {OP_DSUBI, "dsubi", F_R_R_INM, 1, ENTEROS},
    {OP_DMUL, "dmul", F_R_R_R, 0, ENTEROS},
    {OP_DDIV, "ddiv", F_R_R_R, 0, ENTEROS},
    {OP_LUI, "lui", F_R_INM, 1, ENTEROS},
    {OP_DSLLV, "dsllv", F_R_R_R, 0, ENTEROS},
    {OP_DSLL, "dsll", F_R_R_INM, 1, ENTEROS},
    {OP_DSRAV, "dsrav", F_R_R_R, 0, ENTEROS},
    {OP_DSRA, "dsra", F_R_R_INM, 1, ENTEROS},
    {OP_DSRLV, "dsrlv", F_R_R_R, 0, ENTEROS},
    {OP_DSRL, "dsrl", F_R_R_INM, 1, ENTEROS},
    {OP_BEQZ, "beqz", F_R_DESTINO, 1, ENTEROS},
    {OP_BNEZ, "bnez", F_R_DESTINO, 1, ENTEROS},
    {OP_BEQ, "beq", F_R_R_DESTINO, 1, ENTEROS},
    {OP_BNE, "bne", F_R_R_DESTINO, 1, ENTEROS},
    {OP_BC1T, "bc1t", F_DESTINO_FP, 1, ENTEROS},
    {OP_BC1F, "bc1f", F_DESTINO_FP, 1, ENTEROS},
    {OP_MOVN, "movn", F_R_R_R, 0, ENTEROS},
    {OP_MOVZ, "movz", F_R_R_R, 0, ENTEROS},
    {OP_J, "j", F_DESTINO, 2, ENTEROS},
    {OP_JR, "jr", F_R, 2, ENTEROS},
    {OP_JAL, "jal", F_DESTINO, 2, ENTEROS},
    {OP_JAL, "call", F_DESTINO, 2, ENTEROS},
    {OP_JALR, "jalr", F_R, 2, ENTEROS},
    {OP_L_S, "l.s", F_CARGA_FP, 1, DIRECCIONES},
    {OP_S_S, "s.s", F_ALMACEN_FP, 1, DIRECCIONES},
    {OP_ADD_S, "add.s", F_F_F_F, 0, SUMREST},
    {OP_SUB_S, "sub.s", F_F_F_F, 0, SUMREST},
    {OP_MUL_S, "mul.s", F_F_F_F, 0, MULTDIV},
    {OP_DIV_S, "div.s", F_F_F_F, 0, MULTDIV},
    {OP_C_GT_S, "c.gt.s", F_COMPARA, 0, SUMREST},
    {OP_C_LT_S, "c.lt.s", F_COMPARA, 0, SUMREST},
    {OP_C_EQ_S, "c.eq.s", F_COMPARA, 0, SUMREST},
    {OP_C_NE_S, "c.ne.s", F_COMPARA, 0, SUMREST},
    {OP_C_LE_S, "c.le.s", F_COMPARA, 0, SUMREST},
    {OP_C_GE_S, "c.ge.s", F_COMPARA, 0, SUMREST},
    {OP_L_D, "l.d", F_CARGA_FP, 1, DIRECCIONES},
    {OP_S_D, "s.d", F_ALMACEN_FP, 1, DIRECCIONES},
    {OP_ADD_D, "add.d", F_F_F_F, 0, SUMREST},
    {OP_SUB_D, "sub.d", F_F_F_F, 0, SUMREST},
    {OP_MUL_D, "mul.d", F_F_F_F, 0, MULTDIV},
    {OP_DIV_D, "div.d", F_F_F_F, 0, MULTDIV},
    {OP_C_GT_D, "c.gt.d", F_COMPARA, 0, SUMREST},
    {OP_C_LT_D, "c.lt.d", F_COMPARA, 0, SUMREST},
    {OP_C_EQ_D, "c.eq.d", F_COMPARA, 0, SUMREST},
    {OP_C_NE_D, "c.ne.d", F_COMPARA, 0, SUMREST},
    {OP_C_LE_D, "c.le.d", F_COMPARA, 0, SUMREST},
    {OP_C_GE_D, "c.ge.d", F_COMPARA, 0, SUMREST},
    {OP_ADD_PS, "add.ps", F_F_F_F, 0, SUMREST},
    {OP_SUB_PS, "sub.ps", F_F_F_F, 0, SUMREST},
    {OP_MUL_PS, "mul.ps", F_F_F_F, 0, MULTDIV},
    {OP_DIV_PS, "div.ps", F_F_F_F, 0, MULTDIV},
    {OP_L_PS, "l.ps", F_CARGA_FP, 1, DIRECCIONES},
    {OP_S_PS, "s.ps", F_ALMACEN_FP, 1, DIRECCIONES},
    {OP_MOV_S, "mov.s", F_F_F, 0, SUMREST},
    {OP_MOV_D, "mov.d", F_F_F, 0, SUMREST},
});

// Row index of the first row of each code (trap for 1, jal for 110), -1
// for unassigned codes; built at compile time so lookups cost one load.
inline constexpr auto indice_operaciones = [] {
    std::array<int16_t, OP_MAX> indice{};
    indice.fill(-1);
    for (std::size_t i = tabla_operaciones.size(); i-- > 0;)
        indice[tabla_operaciones[i].codop] = static_cast<int16_t>(i);
    return indice;
}();

constexpr const operacion_t *busca_operacion(int32_t codop) {
    if (codop < 0 || codop >= OP_MAX || indice_operaciones[codop] < 0) return nullptr;
    return &tabla_operaciones[indice_operaciones[codop]];
}

constexpr const char *nombre_operacion(int32_t codop) {
    const operacion_t *o = busca_operacion(codop);
    return o ? o->mnemonico : "???";
}

// Data type codes carried beside values in memory and registers.
enum : int32_t {
    TIPO_BYTE = 2,
    TIPO_HALF = 3,
    TIPO_WORD = 4,
    TIPO_DWORD = 5,
    TIPO_FLOAT = 6,
    TIPO_PS = 7,
    TIPO_DOUBLE = 8,
};

// Size in bytes of a value of the given type code; 0 for codes outside 2..8.
constexpr int tamano_tipo(int32_t tipo) {
    switch (tipo) {
    case TIPO_BYTE: return 1;
    case TIPO_HALF: return 2;
    case TIPO_WORD: case TIPO_FLOAT: return 4;
    case TIPO_DWORD: case TIPO_PS: case TIPO_DOUBLE: return 8;
    default: return 0;
    }
}
