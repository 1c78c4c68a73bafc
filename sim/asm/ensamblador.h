// Assembler entry: one source file into one object (code, data, labels,
// references, register and BTB presets). Every error ends the run.
#pragma once

#include "programa.h"

void ensamblador(objeto_t *objeto);

// `texto` cut to TAM_DESPLAZAMIENTO - 1 bytes, stored once for the rest of
// the process: what an instruction's `desplazamiento` points to.
const char *guarda_desplazamiento(const char *texto);
