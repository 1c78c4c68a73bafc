// JSON report (-J): the whole run as one replay file "data.js". The slots
// of `presentacion_json` (estado.h) are these functions.
#pragma once

#include <cstdint>

#include "estado.h"
#include "ficheros.h"

// Cycles recorded after cycle 0: those of the page window (visible_desde to
// visible_hasta) and one more; other cycles are simulated but not written.
inline uint32_t ultimo_ciclo_json() { return visible_hasta + 1; }

// 1 from the start of the run until a cycle above ultimo_ciclo_json() begins.
extern int output_active;
// Unused; kept beside html_merge for symmetry with the HTML report.
extern int json_merge;

// The slots of the JSON report.
extern const presentacion_t presentacion_json;

void imprime_inicio_json();
void imprime_final_json();
void inicio_ciclo_json(uint32_t ciclo);
void fin_ciclo_json(uint32_t ciclo);
void imprime_estado_json();
void init_instruc_json(int64_t PC, int32_t orden);
void muestra_fase_json(const char *texto, int32_t orden, int32_t resaltado);
// Rows of 8 bytes of a data region, from `inicio` to `fin`. Mode 0 and 2
// write each row under "value", mode 1 under "prev".
void muestra_datos_json(int region, int64_t inicio, int64_t fin, int modo);

// The change filter: writes a cell record when the text or class differs
// from what `estado_previo` holds for `id` (a cell never written before
// only when one of them is not empty), then remembers them.
void imprime_elemento(const char *id, const char *texto, const char *clase);
