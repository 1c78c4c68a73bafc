// The in-order model's machine: the pipeline latches and stage arrays, the
// register files, configuration, statistics and the predicates on the
// instruction in each stage, shared by every unit and defined once in
// maquina.cpp; and what the program that links the units provides: the
// data memory, the texts of labels and instructions and the trace writers
// (velmora-io over the linked program's memory image, the library's tests
// over plain maps).
//
// Everything lives in namespace inorder, so a program can link the units
// beside velmora's core, whose machine uses some of the same names.
// The signals the units set (stall, bubble, hazard and forwarding flags)
// are defined in mips_int.cpp and mips_fp.cpp.
//
// Invariants the units rely on:
//  - a latch whose codop is OP_NOP holds no instruction (a bubble);
//  - integer register 0 is never a producer: nothing is forwarded from it
//    and it causes no stall;
//  - stage arrays are indexed by stage number from 1 up to the unit's
//    latency, which lies in 1..MAX_LATENCIA_FP;
//  - a floating-point register's ready cycle is 0 when no write is pending.
#pragma once

#include <array>
#include <cstdint>

#include "instruccion.h"

namespace inorder {

// Sizes the text report announces.
constexpr int TAM_MEMORIA_INSTRUCCIONES_KB = 4096;
constexpr int TAM_MEMORIA_DATOS_KB = 16384;
constexpr long TAM_MEMORIA_DATOS = TAM_MEMORIA_DATOS_KB * 1024L;

// Longest floating-point unit the stage arrays can hold.
constexpr int MAX_LATENCIA_FP = 32;

// Index of the floating-point status word in Rint (the compare flag).
constexpr int REG_FPSR = TAM_REGISTROS;

// One pipeline latch, integer or floating point; latches are copied whole
// from stage to stage.
struct latch_t {
    uint8_t codop = OP_NOP;
    int formato = FORMATO_REGISTRO;
    uint8_t Rfuente1 = 0;
    uint8_t Rfuente2 = 0;
    uint8_t Rdestino = 0;  // 0 cancels the write of an integer instruction
    int64_t inmediato = 0;  // sign-extended immediate or displacement
    // Source values as read in ID; floating-point values travel as 64-bit
    // patterns: doubles whole, singles in the low 32 bits, paired singles
    // as two singles (low and high halves).
    int64_t valor1 = 0;
    int64_t valor2 = 0;     // for stores, the value to be written
    int64_t direccion = 0;  // effective address of loads and stores
    int64_t resultado = 0;  // ALU or unit result, or the value loaded
    long dir_instruccion = 0;  // address of the instruction
    long orden = 0;            // order number
    // Branches and jumps: whether the branch is taken and where it goes,
    // once the comparator has decided.
    int tomado = 0;
    int64_t destino = 0;
    int excepcion = 0;  // FALLO_ code of a fault found on the way
};

// Faults an instruction can meet on its way; reported when it reaches WB.
enum : int {
    FALLO_NINGUNO = 0,
    FALLO_CODIGO = 1,       // fetched outside the code region
    FALLO_DATOS = 2,        // data access outside the data and stack regions
    FALLO_DESALINEADO = 4,  // misaligned data access
};

// A floating-point register: its value and the cycle in which its pending
// write completes (0 when none is pending).
struct registro_fp_t {
    uint64_t valor = 0;
    long ciclo_listo = 0;
};

// Data segment: first address and one past the last.
struct segmento_t {
    long inicio = 0;
    long final = 0;
};

struct estadisticas_t {
    long ciclos = 0;
    long instrucciones = 0;
    long ins_enteras = 0;
    long ins_multiciclo = 0;
    long op_cf = 0;           // floating-point operations
    long almacenamientos = 0; // floating-point stores, counted by the LS unit
};

// ---- The machine (maquina.cpp) -------------------------------------------

// Integer pipeline latches (named after the two stages they sit between).
extern latch_t IF_ID, ID_EX, EX_MEM, MEM_WB;
extern int64_t WBdata;  // value the integer write-back writes this cycle

// Floating-point entry latches, stage arrays (current and next cycle),
// output latches and the write-back latch.
using etapas_fp_t = std::array<latch_t, MAX_LATENCIA_FP + 1>;
extern latch_t ID_LS, ID_A, ID_M, ID_C;
extern etapas_fp_t LS, A, M, C;
extern etapas_fp_t LSn, An, Mn, Cn;
extern latch_t LS_WBn, ADD_WBn, MUL_WBn, CMP_WBn;
extern latch_t FP_WB;

extern int FP_LS_LAT, FP_ADD_LAT, FP_MUL_LAT, FP_CMP_LAT;

// Register files: 32 integer registers and the status word after them.
extern std::array<int64_t, TAM_REGISTROS + 1> Rint;
extern std::array<registro_fp_t, TAM_REGISTROS> Rfp;

// Configuration: output mode 0..3; data hazards 0 stall, 1 forwarding,
// 2 none; control hazards 0..2 stall, 3..5 predict-not-taken, 6..8
// delayed branch (latency or delay slots 3, 2, 1).
extern int salida;
extern int solucion_riesgos_datos;
extern int solucion_riesgos_control;

extern long Ciclo;  // current cycle
extern long PC;     // fetch address
extern int hay_double;  // the program uses floating point
// Cycle in which the pending compare's condition flag (Rint[REG_FPSR]) is
// computed, as Rfp's ready cycles; 0 when no compare is pending.
extern long ciclo_listo_FPSR;
extern estadisticas_t estat;

// Data memory: segment bounds and the type code (TIPO_ codes of
// instruccion.h) of every byte, indexed by address.
extern segmento_t SegDatos;
extern std::array<uint8_t, TAM_MEMORIA_DATOS> MD_tipo;
// Every writer of MD_tipo names the address it wrote, so a reset clears
// only what was written.
void marca_tipo_escrito(long direccion);

// Puts the machine (latches, stage arrays, registers, configuration,
// statistics, memory types and every signal) back to its start values.
void reinicia_maquina();

// Clears every stall, bubble, hazard and forwarding signal (the start of
// a cycle).
void limpia_senales();

// A latch holding a decoded instruction fetched from `direccion`: jumps
// and links name register 31 as their destination.
latch_t latch_de(const instruccion_t &i, long direccion, long orden);

// Whether the instruction in a stage reads its first or second source
// register, or writes a register.
int hay_fuente1_ID();
int hay_fuente2_ID();
int hay_fuente1_EX();
int hay_fuente2_EX();
int hay_destino_EX();
int hay_destino_MEM();
int hay_destino_WB();
int hay_fuente1_LS1();
int hay_fuente2_LS1();
int hay_fuente2_LS2();
int hay_fuente1_A1();
int hay_fuente2_A1();
int hay_fuente1_M1();
int hay_fuente2_M1();
int hay_fuente1_C1();
int hay_fuente2_C1();
int hay_destino_FP_WB();

// ---- Provided by the program ---------------------------------------------

// Trace writers: a line of text, and a line of text about a register.
void write_log_1(const char *texto);
void write_log_2(const char *texto, int registro);

// Data memory. Values travel as 64-bit patterns: integers sign-extended,
// singles in the low 32 bits. Any address may be passed; rejecting one
// outside the memory is the program's business. *marca is set to 1 when
// the report should flag the item (for example, just written), else 0.
int64_t lee_mem_datos(long direccion, int tipo, int *marca);
void escribe_mem_datos(long direccion, int64_t valor, int tipo);

// Texts for the report: the label of a data address ("" if none) and the
// instruction at a code address (with its colour markup).
const char *te_etiqueta(long direccion);
const char *te_instruccion(long direccion);

}  // namespace inorder
