// Issue of the six double-precision operations l.d, s.d, add.d, sub.d,
// mul.d and div.d, which fase_ISS hands over to this unit. The rules are
// exactly those of fase_ISS; only the unit named in its messages differs.
#include "etapas_comun.h"

void fase_ISS_alum(const IF_ISS_t &l) { lanza_instruccion(l, "f_lanzamiento_alum"); }
void fase_ISS_alum() { fase_ISS_alum(IF_ISS_2); }
