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

// Data type of a memory operation (also its width and alignment), 0 for
// any other code; its width in bytes; whether it is a load.
int32_t tipo_acceso(int32_t codop);
int tamano_acceso(int32_t codop);
bool es_carga(int32_t codop);
// A busy store whose address is not known yet.
bool sin_direccion(const estacion_t &a);
// Whether the byte ranges [d1, d1+t1) and [d2, d2+t2) meet.
bool se_solapan(int64_t d1, int t1, int64_t d2, int t2);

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
