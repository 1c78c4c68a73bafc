// Command line of velmora-io, in velmora's manner: options read left to
// right, each overwriting what an earlier one set; a wrong option prints a
// line naming the problem (when there is one to name), then the usage text,
// and ends with status 1.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "fatal.h"
#include "fatal.h"  // nombre_programa
#include "memoria.h"
#undef lee_mem_datos  // velmora's reader; modelo.h declares the model's
#include "modelo.h"
#include "presentacion-txt.h"
#include "programa.h"
#include "simulador.h"

namespace inorder {

// Paths given with -f, in command-line order. configuracion_inicial_io empties the list, and
// anade_fichero keeps it at MAX_FICHEROS_IO entries or fewer. The same path may appear twice.
std::vector<std::string> ficheros_io;

namespace {

// A sixth -f is rejected before its path is even checked.
constexpr int MAX_FICHEROS_IO = 5;

// A printf format whose only conversion is the %s at its start, which uso fills with
// nombre_programa.
constexpr const char USO_IO[] =
    "\n"
    "%s [OPCIONES] {-f <fichero.s>}+\n"
    "\n"
    "\t----- Ejecución -----\n"
    "\n"
    "\t-s\n"
    "\t          Muestra sólo los resultados finales, sin el estado de cada ciclo.\n"
    "\n"
    "\t----- Configuración -----\n"
    "\n"
    "\t NOTA: Un valor 0 en cualquier latencia indica que se mantiene el valor por omisión.\n"
    "\n"
    "\t-d {p|c|n}\n"
    "\t          Solución de los riesgos de datos.\n"
    "\t            [p]: Ciclos de parada\n"
    "\t            [c]: Cortocircuito (opción por omisión)\n"
    "\t            [n]: Ninguna\n"
    "\t-b {p3|p2|p1|pnt3|pnt2|pnt1|sr3|sr2|sr1}\n"
    "\t          Solución de los riesgos de control.\n"
    "\t            [p3] [p2] [p1]      : Ciclos de parada, latencia 3, 2 ó 1 (p3 por omisión)\n"
    "\t            [pnt3] [pnt2] [pnt1]: Predict-not-taken, latencia 3, 2 ó 1\n"
    "\t            [sr3] [sr2] [sr1]   : Salto retardado, con 3, 2 ó 1 huecos\n"
    "\t-l <ls>:<add>:<mul>:<cmp>\n"
    "\t          Latencia de los operadores de coma flotante: carga/almacenamiento, suma/resta, multiplicación/división y comparación (de 1 a 32)\n"
    "\t-c\n"
    "\t          Muestra la configuración y termina.\n"
    "\n"
    "\t----- Entrada -----\n"
    "\n"
    "\t-f <fichero.s> (permite múltiples valores)\n"
    "\t          Nombre del fichero en ensamblador\n";

// Every rejected argument ends here. Because it is noreturn, the callers below need no return or
// fallback value after calling it.
[[noreturn]] void uso() { error_fatal(USO_IO, nombre_programa); }

// formato must hold exactly one %s, which takes the program name. Its line goes to stderr ahead of
// the usage text.
[[noreturn]] void error_config(const char *formato) {
    std::fprintf(stderr, formato, nombre_programa);
    uso();
}

// Checks the count first and existence second. For example, with five files already listed, a
// missing sixth path is reported as too many files, not as not found.
void anade_fichero(const char *ruta) {
    if (static_cast<int>(ficheros_io.size()) >= MAX_FICHEROS_IO) {
        std::fprintf(stderr, "%s: Demasiados ficheros de entrada (máximo %d)\n", nombre_programa,
                     MAX_FICHEROS_IO);
        uso();
    }
    struct stat info;
    // A successful stat is the only test here. The file is neither opened nor read at this point.
    if (stat(ruta, &info) != 0) {
        std::fprintf(stderr, "%s: Fichero de entrada '%s' no encontrado.\n", nombre_programa, ruta);
        uso();
    }
    ficheros_io.emplace_back(ruta);
}

// Exact, case-sensitive match to the data-hazard codes 0, 1 and 2 that modelo.h documents. "P" or
// "pc" goes to the usage text.
void lee_datos(const char *valor) {
    if (std::strcmp(valor, "p") == 0) solucion_riesgos_datos = 0;
    else if (std::strcmp(valor, "c") == 0) solucion_riesgos_datos = 1;
    else if (std::strcmp(valor, "n") == 0) solucion_riesgos_datos = 2;
    else uso();
}

// A name's index in the table is the control code. For example, "pnt2" is index 4, and
// latencia_salto then gives 3 - 4 % 3 = 2.
void lee_control(const char *valor) {
    static constexpr const char *nombres[] = {"p3", "p2", "p1", "pnt3", "pnt2", "pnt1",
                                              "sr3", "sr2", "sr1"};
    for (int i = 0; i < 9; ++i)
        if (std::strcmp(valor, nombres[i]) == 0) {
            solucion_riesgos_control = i;
            return;
        }
    uso();
}

// All four fields are required, and a 0 field takes that unit's default.
void lee_latencias(const char *valor) {
    int lat[4];
    // fin keeps -1 unless %n is reached, which happens only after all four numbers are parsed. The
    // check on valor[fin] also rejects trailing text such as "4:4:4:4x".
    int fin = -1;
    if (std::sscanf(valor, "%d:%d:%d:%d%n", &lat[0], &lat[1], &lat[2], &lat[3], &fin) != 4 ||
        fin < 0 || valor[fin] != '\0')
        error_config("%s: Formato erroneo en el parámetro 'l'\n");
    const int defecto[4] = {LAT_LS_DEFECTO, LAT_ADD_DEFECTO, LAT_MUL_DEFECTO, LAT_CMP_DEFECTO};
    for (int i = 0; i < 4; ++i) {
        if (lat[i] == 0) lat[i] = defecto[i];
        // Stage arrays hold MAX_LATENCIA_FP + 1 entries, so 1..32 is the usable range. For
        // example, "0:5:0:40" gets the defaults for ls and mul, then stops on 40.
        if (lat[i] < 1 || lat[i] > MAX_LATENCIA_FP)
            error_config("%s: Latencia de operador de coma flotante inválida\n");
    }
    FP_LS_LAT = lat[0];
    FP_ADD_LAT = lat[1];
    FP_MUL_LAT = lat[2];
    FP_CMP_LAT = lat[3];
}

}  // namespace

// Sets the defaults the usage text names: text output with execution time, forwarding, and stalls
// with latency 3. It must run before procesa_argumentos_io, whose options overwrite these values.
void configuracion_inicial_io() {
    salida = 2;
    solucion_riesgos_datos = 1;
    solucion_riesgos_control = 0;
    FP_LS_LAT = LAT_LS_DEFECTO;
    FP_ADD_LAT = LAT_ADD_DEFECTO;
    FP_MUL_LAT = LAT_MUL_DEFECTO;
    FP_CMP_LAT = LAT_CMP_DEFECTO;
    ficheros_io.clear();
}

// Only arg[1] is read as the option letter, so "-sx" acts as -s. No arguments at all also shows
// the usage.
void procesa_argumentos_io(int argc, char **argv) {
    if (argc < 2) uso();
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // A lone "-" or a bare word is rejected.
        if (arg[0] != '-' || arg[1] == '\0') uso();
        const char opcion = arg[1];
        const char *valor = nullptr;
        // arg[1] is already known not to be '\0', so strchr cannot match the terminator here. A
        // value-taking option that comes last on the line has no value and is rejected.
        if (std::strchr("fdbl", opcion)) {
            if (i + 1 >= argc) uso();
            valor = argv[++i];
        }
        switch (opcion) {
        case 'f': anade_fichero(valor); break;
        case 'd': lee_datos(valor); break;
        case 'b': lee_control(valor); break;
        case 'l': lee_latencias(valor); break;
        case 's': salida = 3; break;
        // Prints the configuration as set by the options read so far, without needing any -f.
        case 'c':
            imprime_inicio_txt();
            termina(0);
        default: uso();
        }
    }
    // At least one -f is required.
    if (ficheros_io.empty()) uso();
}

int velmora_io_main(int argc, char **argv) {
    // With argc 0 there is no argv[0], so a fixed name is used.
    nombre_programa = argc > 0 ? argv[0] : "velmora-io";
    configuracion_inicial_io();
    procesa_argumentos_io(argc, argv);
    imprime_inicio_txt();
    construye_programa_io(ficheros_io);
    imprime_mapa_memoria(&programa);
    std::printf("\n");
    ejecuta_io();
    libera_programa_io();
    return 0;
}

}  // namespace inorder
