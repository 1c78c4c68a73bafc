// JSON report: the whole run as one "data.js" replay file. The slots are
// filled as the export is built.
#include "estado.h"

static void imprime_inicio_json() {}
static void imprime_final_json() {}
static void inicio_ciclo_json(uint32_t) {}
static void fin_ciclo_json(uint32_t) {}
static void imprime_estado_json() {}
static void imprime_crono_null() {}
static void imprime_predictor_null() {}
static void init_instruc_json(int64_t, int32_t) {}
static void muestra_fase_json(const char *, int32_t, int32_t) {}
static void muestra_datos_json(int, int64_t, int64_t, int) {}

const presentacion_t presentacion_json = {
    imprime_inicio_json, imprime_final_json, inicio_ciclo_json, fin_ciclo_json,
    imprime_estado_json, imprime_crono_null, imprime_predictor_null, init_instruc_json,
    muestra_fase_json,   muestra_datos_json,
};
