// What the HTML report's two units share: the page being written, the
// page frame (head, navigation bar, footer, signature stop) and the cells
// of the per-cycle pages. presentacion-html writes the frame, the
// chronogram, the index and final pages; presentacion-html-estado the
// state and predictor pages. Report-internal: nothing else includes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "estado.h"

namespace marco_html {

inline constexpr const char *VACIO = "&nbsp;";
inline constexpr const char *TABLA = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n";

extern FILE *f_salida;  // the page being written
extern bool firmando;   // a per-cycle page is being written: cells are signed
extern char valor[512];  // scratch text of one cell

// Slots fetched ("IF") and entries committed ("C") in cycle ciclo_marcas,
// noted by the stage marks for the predictor page.
extern uint32_t ciclo_marcas;
extern std::vector<int32_t> buscadas;
extern std::vector<reorder_t> confirmadas;

enum tipo_pagina : int { PAGINA_ESTADO, PAGINA_CRONO, PAGINA_PREDICTOR };

// Opens the page of kind `tipo` for the current cycle: title, the rest of
// the head (`cabeza`) and the navigation bar.
void abre_pagina_ciclo(tipo_pagina tipo, const char *titulo, const char *cabeza);
void pie_pagina();
// `fin` closes the value of the page's key in the single file.
void cierra_pagina(const char *fin = "`,");
// The first difference with the signature file stops the run once the
// page that shows it is complete.
void comprueba_firma();

// A page of its own name that is not per cycle (index, final, losses).
void abre_pagina_fija(const char *nombre);
// Body start, INICIO and FINAL, the links to the window's first pages (and
// to the losses page under -x) and the program name.
void enlaces_portada();

// A state cell: on per-cycle pages its text goes through the signatures
// under the name prefijo+indice+sufijo (built only when they are active).
const char *texto_celda(const char *prefijo, int64_t indice, const char *sufijo, const char *texto);
void td(const char *atributos, const char *prefijo, int64_t indice, const char *sufijo,
        const char *texto);
void fila_cabecera(std::initializer_list<const char *> columnas);
// Tables of the per-cycle pages start a record in the signatures.
void nueva_tabla(const char *tabla);
// "#&nbsp;<tag>", or "&nbsp;" for no producer.
const char *etiqueta_rob(char *buf, size_t n, int32_t rob);

}  // namespace marco_html
