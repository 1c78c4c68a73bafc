// Entry points shared between the back-end stages (issue, execute,
// write-back, commit) and their second variants: the per-class execute
// routines, the flush, and the pieces the `_alum` units reuse so that each
// rule is written once.
#pragma once

#include <cstdint>

#include "estado.h"

// ---------------------------------------------------------------- issue
// Issue of latch l (without one: of IF_ISS_2).
inline constexpr const char *UNIDAD_LANZAMIENTO = "f_lanzamiento";
void fase_ISS_alum();
void fase_ISS_alum(const IF_ISS_t &l);
// The first rule of issue: a slot issued in an earlier cycle, or any slot
// in the cycle after a flush, only notes its address and clears the stall
// flag (true then). The driver asks it before calling the stage.
inline bool ya_lanzada(const IF_ISS_t &l) {
    if (!Control_2.anular && !l.lanzada) return false;
    PC_ISS = l.PC;
    Control_1.parar = 0;
    return true;
}
// The issue proper of latch l, once the slot is known to take a reorder
// entry (f_lanzamiento.cpp); `unidad` names the unit in the "Operacion no
// implementada" message.
void toma_entrada(const IF_ISS_t &l, int32_t codop, const char *unidad);
// One issue call for latch l. Inline up to the issue proper: most ways of
// a wide machine's group stop before it, every cycle.
inline void lanza_instruccion(const IF_ISS_t &l, const char *unidad) {
    if (ya_lanzada(l)) return;
    const int32_t codop = l.instruccion.codop;
    PC_ISS = l.PC;
    if (Control_1.anular || l.anulada) {
        fase_vista("X", l.orden, 0);
        return;
    }
    if (Control_1.parar || Control_1.detener) {
        fase_vista("i", l.orden, 0);
        Control_1.parar = 1;
        return;
    }
    if (codop != OP_NOP) fase_vista("I", l.orden, codop == OP_TRAP);

    Control_1.parar = 1;
    if (RB_long == TAM_REORDER) return;
    toma_entrada(l, codop, unidad);
}
// Issue of latch l: the six double-precision operations go to the second
// unit (f_lanzamiento_alum.cpp), the rest to f_lanzamiento.cpp.
inline void fase_ISS_de(const IF_ISS_t &l) {
    const int32_t codop = l.instruccion.codop;
    if (codop >= OP_L_D && codop <= OP_DIV_D)
        fase_ISS_alum(l);
    else
        lanza_instruccion(l, UNIDAD_LANZAMIENTO);
}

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
