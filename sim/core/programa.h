// Object and program records: one object per source file, assembled with
// addresses relative to 0, and the linked program they become.
#pragma once

#include <cstdint>

#include "memoria.h"

constexpr int TAM_NOMBRE_OBJETO = 4096;

// Lists owned by the symbol-table component (simbolos.h).
struct etiqueta_t;
struct referencia_t;
struct simbolo_t;

struct objeto_t {
    char nombre[TAM_NOMBRE_OBJETO];  // source file name
    etiqueta_t *etiquetas;           // labels defined in the file
    referencia_t *referencias;       // label uses still to resolve
    simbolo_t *simbolos;             // names exported with .globl
    memoria_t memoria;
};

struct programa_t {
    objeto_t *objetos;   // n_objetos records
    int32_t n_objetos;
    simbolo_t *ts;       // the program's symbols
    memoria_t memoria;   // linked image; mmem points here once built
};

extern programa_t programa;

void inicializa_programa(programa_t *p, int n);
void inicializa_objeto(objeto_t *o, const char *nombre);
void destruye_objeto(objeto_t *o);
void destruye_objetos_programa(programa_t *p);
void enlazador(programa_t *p);
void concatena_objetos(programa_t *p);
void cargador(programa_t *p);

// Releases the object array and the symbol list of a program record; the
// record can then be initialised again. The memory image is the driver's.
void libera_programa(programa_t *p);
