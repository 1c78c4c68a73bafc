// The output budget: every byte a run writes (the pages or the merged file,
// data.js, the program's console output and its record, the signature file
// and the branch trace) is counted here, and the driver stops the run at the
// end of the first cycle past the budget (option -O). Files that count are
// opened through abre_salida; the console's bytes are added by the system
// calls that print them.
#pragma once

#include <cstdint>
#include <cstdio>

// Default budget and the largest -O accepts, in megabytes (2^20 bytes).
constexpr uint64_t SALIDA_OMISION_MB = 1024;
constexpr uint64_t SALIDA_MAXIMA_MB = 1048576;

// The budget in megabytes (-O), and the bytes written so far in this run.
extern uint64_t presupuesto_salida_mb;
extern uint64_t salida_escrita;

// Opens `nombre` for writing ("w" or "a") as a stream whose bytes count
// against the budget; nullptr (errno set) when it cannot be opened.
FILE *abre_salida(const char *nombre, const char *modo);

// Adds bytes written by other means (standard output).
inline void cuenta_salida(uint64_t bytes) { salida_escrita += bytes; }

// Past the budget: the message naming -O, then status 1. Cheap enough for
// every cycle.
void excede_salida();
inline void comprueba_salida() {
    if (salida_escrita > (presupuesto_salida_mb << 20)) excede_salida();
}
