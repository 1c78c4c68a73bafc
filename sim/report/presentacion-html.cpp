// HTML report: per-cycle chronogram, state and predictor pages and the
// index and final pages. The slots are filled as the pages are built.
#include "estado.h"

static void imprime_inicio_html() {}
static void imprime_final_html() {}
static void inicio_ciclo_null(uint32_t) {}
static void fin_ciclo_null(uint32_t) {}
static void imprime_estado_html() {}
static void imprime_crono_html() {}
static void imprime_predictor_html() {}
static void init_instruc_html(int64_t, int32_t) {}
static void muestra_fase_html(const char *, int32_t, int32_t) {}
static void muestra_datos_null(int, int64_t, int64_t, int) {}

const presentacion_t presentacion_html = {
    imprime_inicio_html, imprime_final_html, inicio_ciclo_null, fin_ciclo_null,
    imprime_estado_html, imprime_crono_html, imprime_predictor_html, init_instruc_html,
    muestra_fase_html,   muestra_datos_null,
};
