// velmora-estudio: one program over a grid of machines. The options of the
// study are read here; every other option goes, untouched, to velmora's own
// parser in the process of each run (one process per run, since the
// simulator's state is global). Rows are written one file per run and
// merged in grid order, so the result never depends on the number of jobs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One --variar: an option of velmora and the values it takes in turn.
struct variacion_t {
    std::string opcion;
    std::vector<std::string> valores;
};

// The study as read from the command line. Written once by lee_estudio.
struct estudio_t {
    std::vector<std::string> base;         // velmora's options, in order
    std::vector<variacion_t> variaciones;  // 1 or 2; the last varies fastest
    std::string salida = "estudio";
    int trabajos = 0;       // -j; 0: every online core
    std::string plan;       // --plan FILE
    std::string reunir;     // --reunir DIR
    int64_t fila = -1;      // --fila K: only run K (the commands of a plan)
    std::string orden;      // the command line, as shown in index.html
};

// Columns of a row file and of resultados.csv before the varied values.
std::string cabecera_csv(const std::vector<std::string> &opciones);

// Merges DIR/filas in grid order into resultados.csv, resultados.svg and
// index.html. False (with a message on standard error) when a row is
// missing or does not belong to the study.
bool reune(const std::string &dir, const char *programa);
int estudio_main(int argc, char **argv);
