// Texts of instructions, operations, stations, predictor kinds and values,
// shared by the stage messages and every report so that all of them name
// things the same way. Every routine writes into a caller's buffer of the
// given size (always terminated) and returns it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "estado.h"

constexpr size_t TAM_TEXTO_INSTRUCCION = 160;

// Text of a decoded instruction: "dadd r1,r2,r3", "ld r4,8(r29)",
// "beq r1,r2,bucle". With `color` the mnemonic is wrapped in a <font> tag
// coloured by operator class, for the HTML pages.
char *texto_instruccion(char *buf, size_t n, const instruccion_t &i, int color);

// Text of the instruction stored at a code address of the program (empty
// outside the code region).
char *imprime_instruccion_color(char *buf, size_t n, int64_t dir, int color);

// Operation name of a code ("dadd", "???" when unassigned).
char *imprime_operacion(char *buf, size_t n, int32_t codop);

// Code name of a station index: INT1.., ADD1.., MUL1.., LB1.., SB1.. (by
// class, numbered from 1), "-" outside the stations in use.
char *imprime_codigo(char *buf, size_t n, int32_t estacion);

// Text of a predictor kind, for the configuration print and the reports.
const char *texto_predictor(int32_t tipo);
// Predictor kind of the configuration.
char *imprime_tipo_predictor(char *buf, size_t n);

// Data type of an operation's result (stores: of the datum they write);
// 0 for operations that produce no value.
int32_t obtener_tipo(int32_t codop);

// Data type of an operation's operands: a compare reads singles or
// doubles although its result is a flag; otherwise obtener_tipo.
int32_t tipo_operandos(int32_t codop);

// An address as every report shows it: its label with -w when it has one
// (returned as it is, unmarked: each writer makes it safe its own way),
// otherwise "0x%04" PRIx64 written into `buf`.
const char *texto_direccion(char *buf, size_t n, int64_t dir);

// A value by data type: integers "%" PRId64, singles and doubles "%.2f", paired
// singles "%.2f,%.2f", anything else empty.
char *valor2str(char *buf, size_t n, valor_t v, int32_t tipo);

// Prints `texto` left-aligned in `ancho` columns on standard output,
// counting characters rather than bytes so accented words line up.
void imprime_columna(const char *texto, int ancho);

// Colour group of a code address: the number of the source object holding
// it, so each file's instructions share a colour (0 outside the code).
int32_t bloque_instruccion(int64_t dir);
