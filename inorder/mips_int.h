// Integer datapath of the in-order model: ALU, branch comparator, the
// multiplexers in front of them (with the forwarding path each one took
// this cycle) and the detection of data and control hazards.
// Also the model's single fatal stop, shared by every unit.
#pragma once

#include <cstdint>

#include "modelo.h"

namespace inorder {

// Stall and bubble signals of the current cycle; the hazard detectors set
// the stalls, the program sets the bubbles and clears all of them each
// cycle.
extern int IFstall, IDstall;
extern int IFnop, IDnop, EXnop;

// Forwarding paths taken this cycle (1 = the value came from that path);
// each multiplexer clears its own flags before choosing.
extern int WBaEXalu_s, MEMaEXalu_s;    // upper ALU input
extern int WBaEXalu_i, MEMaEXalu_i;    // lower ALU input
extern int MEMaEXcomp_s, WBaEXcomp_s, FP_WBaEXcomp;  // upper comparator in EX
extern int MEMaEXcomp_i, WBaEXcomp_i;  // lower comparator in EX
extern int WBaEXmem;                   // store data in EX
extern int WBaMEM;                     // store data in MEM
extern int MEMaIDcomp_s, MEMaIDcomp_i; // comparator in ID

int64_t operacion_ALU(int codop, int64_t a, int64_t b);
int operacion_COMP(int codop, int64_t a, int64_t b);

int64_t mux_ALUsup(int64_t pc, int64_t reg, int64_t mem, int64_t wb);
int64_t mux_ALUinf(int64_t reg, int64_t imm, int64_t mem, int64_t wb);
// With forwarding, the comparators and store-data inputs take the newest
// value of their source: in EX from MEM (not a load, which has no value
// yet) or WB, and a bc1t/bc1f its flag from the compare in FP WB; the
// store datum in EX and in MEM from WB; the comparators in ID from MEM.
// Where no path is in time the hazard unit stalls instead.
int64_t mux_COMPsup(int64_t reg, int64_t mem, int64_t wb, int64_t fpwb);
int64_t mux_COMPinf(int64_t reg, int64_t mem, int64_t wb);
int64_t mux_EXmem(int64_t reg, int64_t wb);
int64_t mux_MEMmem(int64_t reg, int64_t wb);
int64_t mux_COMPidsup(int64_t reg, int64_t mem);
int64_t mux_COMPidinf(int64_t reg, int64_t mem);

void detectar_riesgos_control();
void detectar_riesgos_datos();

// Whether the instruction in EX, MEM or WB will write integer register r
// (register 0 never counts).
bool escribe_EX(int r);
bool escribe_MEM(int r);
bool escribe_WB(int r);
bool es_carga_entera(int codop);
bool es_forma_almacen_entero(int codop);  // sb, sh, sw, sd
bool es_control(int codop);               // branches and jumps

// Cycles a taken branch costs under the control policy (3, 2, 1): the
// stage that decides it is MEM, EX or ID.
int latencia_salto();

// Fatal stop. Prints "Error: <unidad>; función:<funcion>; línea:<linea>"
// and the formatted detail, then ends the process with status 1 through
// the installed handler. A handler receives the whole text and the status;
// it may throw (tests do) but must not return.
using manejador_fallo_t = void (*)(const char *texto, int estado);
manejador_fallo_t pon_manejador_fallo(manejador_fallo_t manejador);  // nullptr: default
[[noreturn]] void fallo_modelo(const char *unidad, const char *funcion, int linea,
                               const char *formato, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace inorder
