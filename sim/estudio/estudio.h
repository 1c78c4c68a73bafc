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
// bytes of a varied value and of a row's error, of a row file, of a row's
// data line, of estudio.txt and of the data of all the rows together.
// The widest row the tool writes (two values and an error all quoted,
// every figure at its widest) fits a data line, and MAX_CORRIDAS data
// lines fit the whole: a study that ran can always be gathered.
constexpr int64_t MAX_CORRIDAS = 100000;
constexpr size_t MAX_BYTES_VALOR = 256;
constexpr size_t MAX_BYTES_ERROR = 256;
constexpr size_t MAX_BYTES_DATOS_FILA = 4096;
constexpr size_t MAX_BYTES_FILA = 16384;
constexpr size_t MAX_BYTES_DESCRIPCION = 1 << 20;
constexpr size_t MAX_BYTES_FILAS = static_cast<size_t>(MAX_CORRIDAS) * MAX_BYTES_DATOS_FILA;
static_assert(2 * (2 * MAX_BYTES_VALOR + 3) + 2 * MAX_BYTES_ERROR + 3 + 64 * 24 <= MAX_BYTES_DATOS_FILA,
              "the widest row must fit a data line");

// Text a value, a row or an output may hold: UTF-8 with no control
// character (C0, DEL or C1), so no escape sequence reaches a terminal, a
// plan or a page. Otherwise false, and `porque` says what is wrong.
bool texto_valido(const std::string &s, const char **porque = nullptr);

// A system error (errno) in the tool's language.
const char *error_sistema(int numero);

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
    std::string plan;       // --plan FILE ("-": standard output)
    std::string sbatch;     // --sbatch FILE (else FILE.sbatch beside a plan file)
    int64_t por_tarea = 0;  // --por-tarea N: runs per Slurm array task; 0 the default
    int64_t max_array = 0;  // --max-array N: tasks per submission; 0 the default
    std::vector<std::string> opciones_sbatch;  // --sbatch-opcion, one #SBATCH line each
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
    // The words of each ':' field of its value ("Operadores|Latencia|..."),
    // for an axis over the one field that changes; nullptr for one field.
    const char *campos = nullptr;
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
enum class lectura_t { bien, falta, no_regular, grande, error, danado };
lectura_t lee_regular(int dir, const char *nombre, size_t limite, std::string &texto);

// estudio.txt of an open study folder: its number of runs and its command
// line; lectura_t::danado when its content is not a study's.
lectura_t lee_descripcion(int dir, int64_t &total, std::string &orden);

// Merges DIR/filas in grid order into resultados.csv, resultados.svg
// (`metrica` against the varied options), huecos.svg (when the rows have
// lost-slot columns) and index.html. False (with a message on standard
// error) when a row is missing or does not belong to the study. Rows of
// failed runs are said on standard error, one line per kind of failure
// (`fallidas` counts them); on success one line names what was written.
bool reune(const std::string &dir, const char *programa, const std::string &metrica,
           int64_t *fallidas = nullptr);
int estudio_main(int argc, char **argv);
