// Pipeline stage entry points and the table through which the driver calls
// them. The table defaults to the real stages; tests put stand-ins in it.
#pragma once

#include <cstdint>

void fase_IF();     // fetch, once per issue way
// Fetch of a whole group during an issue stall, for a cycle that draws
// nothing: leaves what `vias` calls of fase_IF from `base` would leave.
void busca_grupo_detenido(int64_t base, int32_t vias);
void fase_ISS();    // issue, once per issue way
// (The driver issues each way's latch in place through fase_ISS_de,
// etapas_comun.h, when the real stage is in the table.)
void fase_EX_1();   // start operations
void fase_EX_2();   // advance operations
void fase_WB();     // write-back, one bus way
void transfiere_resultados(int32_t vias);  // write-back of one cycle: `vias` bus ways
void fase_COM();    // commit, once per commit way

struct etapas_t {
    void (*fase_EX_1)();
    void (*fase_COM)();
    void (*transferencia)(int32_t vias);  // write-back, all bus ways
    void (*fase_ISS)();
    void (*fase_EX_2)();
    void (*fase_IF)();
};
extern etapas_t etapas;
extern const etapas_t etapas_reales;
