// Branch predictors: eleven kinds sharing the BTB and the global counters,
// two of them replaying the trace of a first run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "estado.h"

// ---------------------------------------------------------------- trace
// Kinds 8 and 9 run the program twice: a recording run writes every
// committed branch to FICHERO_TRAZA, the real run replays it.
inline constexpr const char *FICHERO_TRAZA = "_branch_trace.txt";

// Kind 8 or 9 is configured: the run is preceded by a recording run.
bool prediccion_perfecta();

// Trace reader state. f_trace: the open trace (written while recording,
// read in the real run); fase_ejecucion: 0 during the recording run, 1
// otherwise (main sets it). The pending line is orden1, PC1, cond1, dest1
// (leer_sig_traza: it is used up, read the next one; ciclo1: the cycle a
// taken line was answered); parar_clarividente: kind 9 waits for the
// commit of instruction orden_clarividente. Reset by inicializa_prediccion,
// except f_trace and fase_ejecucion.
extern FILE *f_trace;
extern int32_t fase_ejecucion, leer_sig_traza, ciclo1;
extern uint32_t orden1, cond1;
extern int64_t PC1, dest1;
extern int32_t parar_clarividente, orden_clarividente;

// Opens the trace to record ("w") or to replay ("r"); a file that cannot
// be opened stops the run.
void abre_traza(const char *modo);
// End of the recording run: the two end lines, then the file is closed.
void termina_grabacion_traza();
// Closes the trace if it is open.
void cierra_traza();

// ---------------------------------------------------------------- predictors
// Empties the BTB entries in use, the global counters and the histories.
void inicializa_prediccion();

// Rebuilds the BTB's address index from the table: for whoever wrote the
// entries' addresses without the predictor (tests; rehace_contabilidad).
void rehace_indice_btb();

// The BTB's address index: cubos_btb[cubo_btb(pc)] has bit i set when
// entry i holds address pc (not -1); kept by this unit, rebuilt by
// rehace_indice_btb.
inline constexpr size_t CUBOS_BTB = 256;
extern std::array<uint32_t, CUBOS_BTB> cubos_btb;
inline size_t cubo_btb(int64_t PC) {
    const uint64_t u = static_cast<uint64_t>(PC);
    return static_cast<size_t>((u >> 2) ^ (u >> 10)) % CUBOS_BTB;
}
// True when fetch's question for `PC` surely has no answer: the kind
// answers from the BTB alone (kinds 0 to 7), and no entry's address has
// PC's hash.
inline bool sin_respuesta_btb(int64_t PC) {
    return tipo_predictor >= PRED_HIBRIDO && tipo_predictor <= PRED_2BIT_SAT &&
           (PC == -1 || cubos_btb[cubo_btb(PC)] == 0);
}

// The configured kind's question (obtener_prediccion's contract, outputs
// already set to "no answer").
int consulta_prediccion(int64_t PC, int32_t orden, int32_t *tomado, int64_t *destino,
                        info_pred_t *info);
// Fetch's question for the slot at `PC`: 1 with an answer (direction in
// *tomado, target in *destino), 0 when the predictor has none. The
// snapshot is always filled. Inline: every fetched slot asks, and most
// miss the BTB, which the index tells without the kind's call.
inline int obtener_prediccion(int64_t PC, int32_t orden, int32_t *tomado, int64_t *destino,
                              info_pred_t *info) {
    *tomado = 0;
    *destino = 0;
    *info = info_pred_t{branch_mask_global, branch_mask_local, 0, 0};
    if (sin_respuesta_btb(PC)) return 0;
    return consulta_prediccion(PC, orden, tomado, destino, info);
}

// Learns a committed outcome; `rob` gives the snapshot taken at fetch.
void actualizar_prediccion(int32_t rob, int64_t PC, int32_t orden, int32_t tomado, int64_t destino);

// A history register after one more outcome: shifted left, `bit` entering
// at bit 0, kept to its last `n_bits` outcomes (0 bits: always 0). Fetch
// updates it with each prediction; commit repairs from the snapshot with it.
int32_t desplaza_historia(int32_t historia, int32_t bit, int32_t n_bits);

// Commit calls this with the head's instruction number whenever it flushes
// (a mispredicted branch, a movn or movz that does not move, a trap). The
// trace position of kinds 8 and 9 is speculative: every line consumed by
// the instructions the flush discards is given back (the reader returns to
// its state just before the oldest of them asked), and a suspension (kind
// 9) set by the head or an older instruction is over.
void reanuda_prediccion_perfecta(int32_t orden);
