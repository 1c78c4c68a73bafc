// velmora-estudio: one program over a grid of machines. The options of the
// study are read here; every other option goes, untouched, to velmora's own
// parser in the process of each run (one process per run, since the
// simulator's state is global). Rows are written one file per run and
// merged in grid order, so the result never depends on the number of jobs.
//
// Invariants: no value with a control character reaches a plan or a file;
// every file the tool writes goes through `escribe_fichero_en` (whole or
// not at all, never through a link); only the row files of a folder the
// study owns (one holding its estudio.txt) are ever deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Exit statuses: 1 a run or a file failed, 2 the command line is wrong.
constexpr int SALIDA_USO = 2;

// Bounds whatever a folder or a command line declares: runs of a study,
// bytes of a row file, of estudio.txt and of all the rows together.
constexpr int64_t MAX_CORRIDAS = 100000;
constexpr size_t MAX_BYTES_FILA = 16384;
constexpr size_t MAX_BYTES_DESCRIPCION = 1 << 20;
constexpr size_t MAX_BYTES_FILAS = 64u << 20;

// One --variar: an option of velmora and the values it takes in turn.
struct variacion_t {
    std::string opcion;
    std::vector<std::string> valores;
    std::string texto;  // as typed, for messages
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
    int64_t fila_base = 0;  // row file of grid point k: fila_base + k
    int dir_filas = -1;     // DIR/filas, opened without following a link
    std::string orden;      // the command line, as shown in index.html
    std::string carpeta_inicial;  // where the study started: relative varied -f
    std::string metrica = "ipc";  // --metrica: the column the chart plots
    bool ganancias = false;       // --ganancias: the gana_ columns (reruns)
};

// One of velmora's options as the study knows it: the letter, whether it
// takes a value, and the words a chart's axis shows. One table, in
// estudio.cpp; nullptr for an option velmora does not have.
struct opcion_velmora_t {
    char letra;
    bool con_valor;
    const char *titulo;
};
const opcion_velmora_t *busca_opcion(const std::string &opcion);

// The lost-slot columns of a row: PREFIJO_HUECOS and a cause's key.
constexpr const char PREFIJO_HUECOS[] = "huecos_";

// With --ganancias, after them: PREFIJO_GANA and a cause's key, the slots
// removing the cause wins (signed; empty where velmora -x shows "-").
constexpr const char PREFIJO_GANA[] = "gana_";

// Columns of a row file and of resultados.csv before the varied values.
std::string cabecera_csv(const std::vector<std::string> &opciones, bool ganancias = false);

// The name of row k in DIR/filas ("00042.csv"), and whether a name is one
// of the study's row files or a temporary of one (the only names a study
// deletes there).
std::string nombre_fila(int64_t k);
bool es_fichero_de_fila(const char *nombre);

// What writes a file's content to a descriptor; false on a failed write.
using escritor_t = std::function<bool(int fd)>;

// The one output routine: the content goes to a new temporary beside
// `nombre` in the folder `dir` (O_CREAT|O_EXCL|O_NOFOLLOW), is written and
// checked, and is renamed over `nombre`; a link there is replaced, never
// followed. On failure the temporary is removed and errno is kept.
bool escribe_fichero_en(int dir, const std::string &nombre, const escritor_t &contenido);
bool escribe_fichero_en(int dir, const std::string &nombre, const std::string &contenido);
// The same for a path; with `dispositivo`, an existing device or pipe at
// `ruta` (say /dev/stdout) is written in place.
bool escribe_fichero(const std::string &ruta, const escritor_t &contenido, bool dispositivo);

// Reads `nombre` in `dir` when it is a regular file (no link, FIFO or
// device) of at most `limite` bytes.
enum class lectura_t { bien, falta, no_regular, grande, error };
lectura_t lee_regular(int dir, const char *nombre, size_t limite, std::string &texto);

// Merges DIR/filas in grid order into resultados.csv, resultados.svg
// (`metrica` against the varied options), huecos.svg (when the rows have
// lost-slot columns) and index.html. False (with a message on standard
// error) when a row is missing or does not belong to the study.
bool reune(const std::string &dir, const char *programa, const std::string &metrica);
int estudio_main(int argc, char **argv);
