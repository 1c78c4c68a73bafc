// Second variant of the write-back stage, which the driver does not call:
// identical choice and broadcast, but the reorder entry always receives the
// bus value (whatever the exception or result kind), and the bus use is
// drawn in red unless the bus's `normal` flag asks for the plain mark.
#include "etapas_comun.h"

void fase_WB_alum() {
    const char *texto = BUS.normal ? "WB" : "<font color=\"red\">WB</font>";
    if (pon_resultado_en_bus(texto) < 0) return;
    reorder_t &e = RB[static_cast<size_t>(BUS.rob)];
    e.valor = BUS.valor;
    e.cond = BUS.cond;
    e.completado = 1;
    difunde_resultado(e.valor);
}
