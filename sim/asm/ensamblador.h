// Assembler entry: one source file into one object (code, data, labels,
// references, register and BTB presets). Every error ends the run.
#pragma once

#include "programa.h"

void ensamblador(objeto_t *objeto);
