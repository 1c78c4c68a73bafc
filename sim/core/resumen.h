// What velmora prints on standard output around a run: the configuration
// before it (and for -c) and the statistics after it.
#pragma once

// Lists every configuration variable with its value.
void imprime_config();

// Final statistics of the run on standard output.
void imprime_estadisticas();
