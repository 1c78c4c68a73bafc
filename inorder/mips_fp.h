// Floating-point pipeline of the in-order model: four pipelined units
// (LS loads and stores, A add/subtract/moves, M multiply/divide, C
// compares) behind ID, their arithmetic, one stage step per unit, the
// forwarding multiplexers at the unit inputs, the choice of the
// instruction entering floating-point write-back, and the detection of
// RAW, WAW and write-back (structural) hazards, which stall ID and IF.
#pragma once

#include <cstdint>

#include "modelo.h"

namespace inorder {

// Hazards detected this cycle (besides IDstall and IFstall of mips_int.h).
extern int RAW, WAW, estructural;

// Forwarding paths taken this cycle; each multiplexer clears its own flag.
extern int WBaLS1_s, MEMaLS1_s;  // integer base register into LS stage 1
extern int FP_WBaLS1_i;          // store data into LS stage 1
extern int FP_WBaA1_s, FP_WBaA1_i;
extern int FP_WBaM1_s, FP_WBaM1_i;
extern int FP_WBaC1_s, FP_WBaC1_i;

uint64_t operacion_ALU_FP(int codop, uint64_t a, uint64_t b);
int comparacion_ALU_FP(int codop, uint64_t a, uint64_t b);

// Advance stage `etapa` (1..latency) of a unit: from the current stage
// array into the next-cycle array, or from the last stage into the unit's
// output latch.
void fase_LS(int etapa);
void fase_A(int etapa);
void fase_M(int etapa);
void fase_C(int etapa);

int64_t mux_FP_LSsup(int64_t reg, int64_t mem, int64_t wb);
uint64_t mux_FP_LSinf(uint64_t reg, uint64_t fpwb);
uint64_t mux_FP_LS2inf(uint64_t reg, uint64_t fpwb);
uint64_t mux_FP_ADDsup(uint64_t reg, uint64_t fpwb);
uint64_t mux_FP_ADDinf(uint64_t reg, uint64_t fpwb);
uint64_t mux_FP_MULsup(uint64_t reg, uint64_t fpwb);
uint64_t mux_FP_MULinf(uint64_t reg, uint64_t fpwb);
uint64_t mux_FP_CMPsup(uint64_t reg, uint64_t fpwb);
uint64_t mux_FP_CMPinf(uint64_t reg, uint64_t fpwb);

// The one output latch holding an instruction (an empty latch if none).
latch_t mux_FP_WB(const latch_t &ls, const latch_t &add, const latch_t &mul, const latch_t &cmp);

void detectar_riesgos_RAW_FP();
void detectar_riesgos_WAW_FP();
void detectar_riesgos_WB_FP();

}  // namespace inorder
