// Entry points shared between the back-end stages (issue, execute,
// write-back, commit) and their second variants: the per-class execute
// routines, the flush, and the pieces the `_alum` units reuse so that each
// rule is written once.
#pragma once

#include <cstdint>

#include "estado.h"

// ---------------------------------------------------------------- issue
void fase_ISS_alum();
// One issue call for the latch IF_ISS_2; `unidad` names the unit in the
// "Operacion no implementada" message.
void lanza_instruccion(const char *unidad);

// ---------------------------------------------------------------- execute
int fase_EX_1_ENTEROS(int op);
int fase_EX_1_SUMREST(int op);
int fase_EX_1_MULTDIV(int op);
int fase_EX_1_DIRECCIONES(int op);
int fase_EX_1_MEMDATOS(int op);
void fase_EX_2_ENTEROS(int op);
void fase_EX_2_SUMREST(int op);
void fase_EX_2_MULTDIV(int op);
void fase_EX_2_DIRECCIONES(int op);
void fase_EX_2_MEMDATOS(int op);

// Value produced by integer division: a zero divisor gives 0, and the most
// negative number divided by -1 wraps to itself (two's complement).
int64_t division_entera(int64_t a, int64_t b);

// ---------------------------------------------------------------- write-back
void fase_WB_alum();
// Steps shared by both write-back variants: puts the oldest finished result
// on the bus (reporting `texto` for it and "-" for the others) and returns
// its station, or -1 when none is finished.
int32_t pon_resultado_en_bus(const char *texto);
// Hands `valor` to every station waiting for reorder entry BUS.rob.
void difunde_resultado(valor_t valor);

// ---------------------------------------------------------------- commit
void cancelar_instrucciones();
int prediccion_correcta();
