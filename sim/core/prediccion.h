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

// A history register after one more outcome: shifted left, `bit` entering
// at bit 0, kept to its last `n_bits` outcomes (0 bits: always 0). Fetch
// updates it with each prediction; commit repairs from the snapshot with it.
int32_t desplaza_historia(int32_t historia, int32_t bit, int32_t n_bits);

// Commit calls this with the head's instruction number whenever it flushes
// (a mispredicted branch or a trap). A suspended trace (BTB with perfect
// predictor) resumes: either the suspending instruction is the head, or it
// is younger and is being discarded, in which case its trace line becomes
// pending again so that its refetch finds it.
void reanuda_prediccion_perfecta(int32_t orden);
