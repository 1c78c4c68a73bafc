// Untimed reference for velmora-io's tests: runs the program already built
// into velmora's memory image one instruction at a time, straight from the
// instruction records, with its own register files. System calls go
// through velmora's, as the pipeline's do.
#pragma once

#include <array>
#include <cstdint>

struct estado_referencia_t {
    std::array<int64_t, 33> R{};   // integer registers and the FP condition flag
    std::array<uint64_t, 32> F{};  // floating-point registers, as patterns
    long instrucciones = 0;
    bool terminado = false;        // the program's exit was reached
};

// Runs from the loaded PC until the exit call or `maximo` instructions.
// `huecos`: delay slots executed after a taken branch (0: none).
estado_referencia_t ejecuta_referencia(int huecos, long maximo = 100000);
