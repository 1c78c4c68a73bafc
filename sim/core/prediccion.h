// Branch predictors: eleven kinds sharing the BTB and the global counters,
// two of them replaying the trace of a first run.
#pragma once

#include <cstdint>

#include "estado.h"

// Empties the BTB entries in use, the global counters and the histories.
void inicializa_prediccion();

// Fetch's question for the slot at `PC`: 1 with an answer (direction in
// *tomado, target in *destino), 0 when the predictor has none. The
// snapshot is always filled.
int obtener_prediccion(int64_t PC, int32_t orden, int32_t *tomado, int64_t *destino,
                       info_pred_t *info);

// Learns a committed outcome; `rob` gives the snapshot taken at fetch.
void actualizar_prediccion(int32_t rob, int64_t PC, int32_t orden, int32_t tomado, int64_t destino);
