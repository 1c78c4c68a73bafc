// HTML report: the routines behind the `presentacion_html` slots, the
// chronogram store they share, and the text helpers of the pages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "celdas.h"
#include "estado.h"
#include "textos.h"

// ---------------------------------------------------------------- chronogram
constexpr int FILAS_CRONO = 70;
constexpr int COLUMNAS_CRONO = 50;
constexpr int COLUMNAS_MINIMAS = 45;   // columns always shown
constexpr size_t TAM_CELDA_CRONO = 64;

struct fila_crono_t {
    int64_t PC;    // -1: the row holds no instruction
    char texto[TAM_TEXTO_INSTRUCCION];  // whole, so its colour markup is never cut
    std::array<std::array<char, TAM_CELDA_CRONO>, COLUMNAS_CRONO> celda;  // "" when empty
};

// Row k shows instruction `primera_instruccion` + k; column j cycle
// `primer_ciclo` + j.
extern std::array<fila_crono_t, FILAS_CRONO> crono;
extern int32_t primera_instruccion;
extern uint32_t primer_ciclo;
extern int32_t maxima_columna_visible;

// Empties the store and puts the window back at instruction 1, cycle 1.
void reinicia_crono();

// ---------------------------------------------------------------- slots
void imprime_inicio_html();
void imprime_final_html();
void imprime_estado_html();
void imprime_crono_html();
void imprime_predictor_html();
void init_instruc_html(int64_t PC, int32_t orden);
void muestra_fase_html(const char *texto, int32_t orden, int32_t resaltado);

// ---------------------------------------------------------------- parts of pages
// Write into the page being written.
void imprime_config_html();
void imprime_DMem_html();

// -x: "perdidas.html", where the commit slots went, the branches by
// mispredictions and the final state.
void imprime_perdidas_html();

// Counter of `bits` bits as "(n) Salta" / "(n) NO Salta" in colour.
char *imprime_estado_predictor_n_html(char *texto, int32_t contador, int32_t bits);
// The low `bits` bits of `valor`, most significant first.
char *itobin(int32_t valor, char *texto, int32_t bits);

// ---------------------------------------------------------------- texts
// Address as shown in the pages: its label with -w when it has one (made
// safe for a page), otherwise the address in hexadecimal.
char *texto_direccion_html(char *buf, size_t n, int64_t dir);

// Colour of a data address: one per data label, shared by the addresses
// that follow it up to the next label; black before the first one.
const char *color_etiqueta_memdatos(int64_t dir);

// The slots of the HTML report.
extern const presentacion_t presentacion_html;
