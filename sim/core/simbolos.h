// Symbol table of the assembler and the linker.
//
// Per object, built while assembling (addresses relative to 0 in their
// region):
//  - labels (`etiquetas`): every label defined in the file;
//  - references (`referencias`): every instruction operand or branch target
//    that names a label, with the kind of value the instruction needs;
//  - symbols (`simbolos`): the names exported with .globl.
// Per program, built by the linker: one list `ts` of symbols with absolute
// addresses: the region boundaries (_text, _etext, ...), every .globl name
// (global) and every other label (local to its file). Global references are
// resolved against the global symbols only; lookups by name prefer them.
//
// Lists are singly linked, newest first; every node is owned by the list
// that holds it and released by the ts_libera_* calls.
#pragma once

#include <cstdint>
#include <string>

#include "programa.h"

// Kind of value a reference asks for, written into the instruction's
// `inmediato` by the linker.
enum : int {
    REF_LO = 0,     // low 16 bits of the address (%lo)
    REF_HI = 1,     // bits 16..31 of the address (%hi)
    REF_SALTO = 2,  // branch or jump displacement from the next instruction
    REF_DESP = 3,   // the whole address as a 16-bit displacement (%disp)
};

constexpr int REGION_FRONTERA = -1;  // region of the boundary symbols

struct etiqueta_t {
    std::string nombre;
    int64_t direccion;  // relative to the start of its region in the object
    int region;
    int64_t linea;
    etiqueta_t *sig;
};

struct referencia_t {
    std::string nombre;
    int region;         // region of the referring instruction (code)
    int64_t direccion;  // object-relative address of that instruction
    int tipo;           // REF_*
    int flag;           // 1 operand, 0 branch or jump target
    int64_t linea;
    referencia_t *sig;
};

struct simbolo_t {
    std::string nombre;
    int64_t valor;      // absolute address once linked
    int global;         // 1 for .globl names and boundary symbols
    int region;         // REGION_FRONTERA for boundary symbols
    int64_t linea;      // line of the .globl or of the label (messages)
    simbolo_t *sig;
};

// ---- while assembling; `linea` is the source line, for messages
void ts_inserta_etiqueta(objeto_t *o, const char *nombre, int64_t dir, int region, int64_t linea);
void ts_inserta_referencia(objeto_t *o, const char *nombre, int region, int64_t dir, int tipo,
                           int flag, int64_t linea);
// .globl: marks the name as exported (a repeated .globl is harmless).
void ts_inserta_simbolo(objeto_t *o, const char *nombre, int64_t linea);

// ---- while linking, in the order the linker calls them. Object regions
// already hold their absolute start addresses. Every failure prints
// "file:line. Error: message" and ends with status 1.
simbolo_t *nuevo_simbolo(const char *nombre, int64_t valor, int global);
// Resolves the references to the object's own labels and drops them.
void ts_resuelve_referencias_locales(objeto_t *o, memoria_t *m);
// Gives the .globl names their absolute values; a name with no label in
// the file is an error.
void ts_resuelve_simbolos(objeto_t *o, memoria_t *m);
// Adds every other label of the object as a local symbol.
void ts_inserta_simbolos_locales(objeto_t *o, memoria_t *m);
// Moves the object's symbols to the head of `ts`; a global name already
// global in `ts` is an error.
void ts_mueve_simbolos(objeto_t *o, simbolo_t **ts, simbolo_t **simbolos);
void ts_libera_etiquetas(etiqueta_t **etiquetas);
// By address; at one address user labels before boundary symbols, globals
// before locals, then by name.
void ts_ordena_simbolos(simbolo_t **ts);
// Resolves the remaining references against the global symbols of `ts`;
// one that names no global symbol is an error.
void ts_resuelve_referencias_globales(simbolo_t *ts, objeto_t *o, memoria_t *m);

// ---- lookups, for the loader and the reports
// The symbol named `nombre` (a global one if there is), or nullptr.
simbolo_t *ts_busca_simbolo(simbolo_t *ts, const char *nombre);
// Address -> label: the name of the first symbol at `dir` in list order
// (after sorting: a user label before a boundary symbol), or nullptr.
const char *ts_simbolo_direccion(const simbolo_t *ts, int64_t dir);
// Label -> address: true and *dir set when a symbol has that name.
bool ts_busca_direccion(const simbolo_t *ts, const char *nombre, int64_t *dir);

// ---- release
void ts_libera_simbolos(simbolo_t **simbolos);
void ts_libera_referencias(referencia_t **referencias);
// The three lists of an object.
void ts_libera_objeto(objeto_t *o);
