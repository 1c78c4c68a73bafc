// Command line: argument vectors against the resulting configuration, and
// against the exact message and status of each rejected form.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "estado.h"
#include "informes.h"
#include "main.h"
#include "prueba_terminacion.h"
#include "uso.h"

namespace {

// Program name passed as argv[0] and set in nombre_programa, then used to fill the `%s` of the
// usage text and of each expected message, so outputs are compared byte for byte.
const char *PROG = "velmora";

// A folder of this process's own: tests of other processes run at the same
// time and write files of the same names.
std::string carpeta_propia() {
    // The static initializer runs only on the first call. Every later call returns the same
    // folder, named after the process id, for example TempDir + "opciones1234/".
    static std::string c = [] {
        std::string r = ::testing::TempDir() + "opciones" + std::to_string(getpid()) + "/";
        mkdir(r.c_str(), 0700);
        return r;
    }();
    return c;
}

// A readable input file for -f.
std::string fichero_entrada() {
    // Written only once per process: a text section holding one nop. The default `-f` of ejecuta
    // passes this path, and FicherosEnOrdenYNombreFich expects it back as the first entry of
    // argumentos.fichero.
    static std::string ruta = [] {
        std::string r = carpeta_propia() + "prog.s";
        std::ofstream(r) << "\t.text\n\tnop\n";
        return r;
    }();
    return ruta;
}

// Result of one parse. estado stays at -1 when procesa_argumentos returns normally; otherwise it
// holds the status carried by the Terminacion thrown. salida and error hold what was captured from
// standard output and standard error.
struct Resultado {
    int estado = -1;  // -1: the parser returned
    std::string salida, error;
};

// Runs the parser on `args` (program name and one input file prepended
// unless `con_fichero` is false).
Resultado ejecuta(std::vector<std::string> args, bool con_fichero = true) {
    // Defaults are restored before every parse, so a case never sees options set by the previous
    // one. ConfiguracionResultante relies on this when its second empty case expects
    // ciclos_maximos back at 100000.
    ofrece_informes();
    configuracion_inicial();
    nombre_programa = PROG;
    // Builds the full vector: the program name, then `-f <prog.s>` unless con_fichero is false,
    // then the case's own arguments. For example, {"-r", "7"} becomes `velmora -f .../prog.s -r
    // 7`.
    std::vector<std::string> todos{PROG};
    if (con_fichero) {
        todos.push_back("-f");
        todos.push_back(fichero_entrada());
    }
    todos.insert(todos.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : todos) argv.push_back(a.data());
    argv.push_back(nullptr);
    Resultado r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Capture is stopped after the try in both outcomes, so output from a rejected form is still
    // collected and capture never stays open into the next case.
    try {
        procesa_argumentos(static_cast<int>(todos.size()), argv.data());
    } catch (const Terminacion &t) {
        r.estado = t.estado;
    }
    r.salida = ::testing::internal::GetCapturedStdout();
    r.error = ::testing::internal::GetCapturedStderr();
    return r;
}

// Expected usage text with the program name filled in. Most rejected forms end with it, and -h
// prints it as the start of its output.
std::string uso_impreso() {
    char buf[8192];
    std::snprintf(buf, sizeof buf, USO, PROG);
    return buf;
}

// Fills the single `%s` of a message format with PROG, so "%s: Tamaño del reorder buffer
// inválido\n" becomes "velmora: Tamaño del reorder buffer inválido\n".
std::string mensaje(const char *formato) {
    char buf[512];
    std::snprintf(buf, sizeof buf, formato, PROG);
    return buf;
}

class Opciones : public ConTerminacion {};

// One accepted argument list, after the implicit `-f`, and a check that reads the configuration
// globals once the parse has returned.
struct CasoValido {
    std::vector<std::string> args;
    std::function<void()> comprueba;
};

TEST_F(Opciones, ConfiguracionResultante) {
    // For -a and -l the expectations show that with type s the operator count is the product of
    // the first two fields (2*4 = 8). With type c it is the first field alone (2).
    const std::vector<CasoValido> casos = {
        {{}, [] {
             EXPECT_EQ(NUM_OPER_ENTEROS, 1);
             EXPECT_EQ(TAM_REORDER, 20);
             EXPECT_EQ(tipo_predictor, PRED_1BIT);
             EXPECT_EQ(TAM_BUFFER_PREDIC, 2);
             EXPECT_EQ(f_depuracion, 1);
         }},
        {{"-e", "0:0:s:0"}, [] {
             EXPECT_EQ(NUM_INICIO_ENTEROS, 1);
             EXPECT_EQ(TEVAL_ENTEROS, 1);
             EXPECT_EQ(TAM_RS_ENTEROS, 5);
             EXPECT_EQ(NUM_OPER_ENTEROS, 1);
         }},
        {{"-a", "2:4:s:3"}, [] { EXPECT_EQ(NUM_OPER_SUMREST, 8); EXPECT_EQ(NUM_INICIO_SUMREST, 2); }},
        {{"-a", "2:4:c:3"}, [] { EXPECT_EQ(NUM_OPER_SUMREST, 2); }},
        {{"-m", "0:0:c:0"}, [] {
             EXPECT_EQ(NUM_OPER_MULTDIV, 1);
             EXPECT_EQ(TEVAL_MULTDIV, 7);
             EXPECT_EQ(TAM_RS_MULTDIV, 2);
         }},
        {{"-l", "0:0:c:0:0"}, [] {
             EXPECT_EQ(NUM_OPER_MEMDATOS, 1);
             EXPECT_EQ(NUM_INICIO_MEMDATOS, 1);
             EXPECT_EQ(NUM_OPER_DIRECCIONES, 1);
             EXPECT_EQ(NUM_INICIO_DIRECCIONES, 1);
             EXPECT_EQ(TEVAL_MEMDATOS, 2);
             EXPECT_EQ(TAM_BUFFER_CARGA, 3);
             EXPECT_EQ(TAM_BUFFER_ALMACEN, 3);
         }},
        {{"-l", "2:3:s:4:5"}, [] {
             EXPECT_EQ(NUM_OPER_MEMDATOS, 6);
             EXPECT_EQ(NUM_OPER_DIRECCIONES, 2);
             EXPECT_EQ(NUM_INICIO_DIRECCIONES, 2);
             EXPECT_EQ(TEVAL_DIRECCIONES, 1);
             EXPECT_EQ(TAM_BUFFER_CARGA, 4);
             EXPECT_EQ(TAM_BUFFER_ALMACEN, 5);
         }},
        // Zero means the fixed default, not the value set before.
        {{"-e", "3:2:c:9", "-e", "0:0:c:0"}, [] {
             EXPECT_EQ(NUM_INICIO_ENTEROS, 1);
             EXPECT_EQ(TAM_RS_ENTEROS, 5);
         }},
        {{"-r", "4096"}, [] { EXPECT_EQ(TAM_REORDER, 4096); }},
        {{}, [] {
             EXPECT_EQ(ciclos_maximos, 100000u);
             EXPECT_EQ(visible_desde, 1u);
             EXPECT_EQ(visible_hasta, 99u);
         }},
        {{"-C", "1"}, [] { EXPECT_EQ(ciclos_maximos, 1u); }},
        {{"-C", "1000000000"}, [] { EXPECT_EQ(ciclos_maximos, 1000000000u); }},
        {{"-i", "4000:4999"}, [] {
             EXPECT_EQ(visible_desde, 4000u);
             EXPECT_EQ(visible_hasta, 4999u);
         }},
        {{"-i", "7:7", "-C", "50"}, [] {
             EXPECT_EQ(visible_desde, 7u);
             EXPECT_EQ(visible_hasta, 7u);
             EXPECT_EQ(ciclos_maximos, 50u);
         }},
        {{"-r", "1"}, [] { EXPECT_EQ(TAM_REORDER, 1); }},
        {{"-v", "0:0:0"}, [] {
             EXPECT_EQ(NUM_VIAS_ISSUE, 1);
             EXPECT_EQ(NUM_VIAS_BUS, 1);
             EXPECT_EQ(NUM_VIAS_COMMIT, 1);
         }},
        {{"-v", "2:2:2", "-M"}, [] {
             EXPECT_EQ(NUM_INICIO_ENTEROS, 2);
             EXPECT_EQ(NUM_OPER_ENTEROS, 2);
             EXPECT_EQ(NUM_OPER_SUMREST, 2);
             EXPECT_EQ(NUM_OPER_MULTDIV, 2);
             EXPECT_EQ(NUM_OPER_MEMDATOS, 2);
             EXPECT_EQ(NUM_OPER_DIRECCIONES, 2);
             EXPECT_EQ(NUM_INICIO_DIRECCIONES, 2);
             EXPECT_EQ(TAM_RS_ENTEROS, 64);
             EXPECT_EQ(TAM_RS_SUMREST, 32);
             EXPECT_EQ(TAM_RS_MULTDIV, 32);
             EXPECT_EQ(TAM_BUFFER_CARGA, 32);
             EXPECT_EQ(TAM_BUFFER_ALMACEN, 32);
         }},
        // -M gives n records whatever the type letters said.
        {{"-a", "1:4:s:3", "-v", "16:16:16", "-M"}, [] {
             EXPECT_EQ(NUM_OPER_SUMREST, 16);
             EXPECT_EQ(TAM_RS_ENTEROS, 512);
         }},
        {{"-b", "0"}, [] { EXPECT_EQ(TAM_BUFFER_PREDIC, 0); }},
        {{"-b", "16"}, [] { EXPECT_EQ(TAM_BUFFER_PREDIC, 16); }},
        {{"-p", "2h"}, [] { EXPECT_EQ(tipo_predictor, PRED_2BIT_HIST); }},
        {{"-p", "2s"}, [] { EXPECT_EQ(tipo_predictor, PRED_2BIT_SAT); }},
        {{"-p", "p"}, [] { EXPECT_EQ(tipo_predictor, PRED_PERFECTO); }},
        {{"-p", "c"}, [] { EXPECT_EQ(tipo_predictor, PRED_CLARIVIDENTE); }},
        {{"-p", "pnt"}, [] { EXPECT_EQ(tipo_predictor, PRED_NOT_TAKEN); }},
        {{"-p", "pntx"}, [] { EXPECT_EQ(tipo_predictor, PRED_NOT_TAKEN); }},
        {{"-p", "2s", "-p", "1"}, [] { EXPECT_EQ(tipo_predictor, PRED_1BIT); }},
        {{"-L", "2:h:8:2"}, [] {
             EXPECT_EQ(tipo_predictor, PRED_LOCAL_HIST);
             EXPECT_EQ(TAM_BUFFER_PREDIC, 8);
             EXPECT_EQ(n_bits_pred_local, 2);
             EXPECT_EQ(n_bits_branch_mask_local, 2);
             EXPECT_EQ(subtipo_pred_local, 'h');
         }},
        {{"-L", "31:s:16:4"}, [] { EXPECT_EQ(n_bits_pred_local, 31); EXPECT_EQ(tipo_predictor, PRED_LOCAL_SAT); }},
        {{"-G", "3:s:4"}, [] {
             EXPECT_EQ(tipo_predictor, PRED_GLOBAL_SAT);
             EXPECT_EQ(n_bits_pred_global, 3);
             EXPECT_EQ(n_bits_branch_mask_global, 4);
         }},
        {{"-L", "2:s:4:2", "-G", "2:h:3", "-H", "2"}, [] {
             EXPECT_EQ(tipo_predictor, PRED_HIBRIDO);
             EXPECT_EQ(subtipo_pred_local, 's');
             EXPECT_EQ(subtipo_pred_global, 'h');
             EXPECT_EQ(n_bits_branch_mask_global, 3);
             EXPECT_EQ(n_bits_pred_hybrid, 2);
             EXPECT_EQ(TAM_BUFFER_PREDIC, 4);
         }},
        {{"-d", "f"}, [] { EXPECT_EQ(dep_mem, 1); }},
        {{"-d", "forwarding", "-d", "bypass"}, [] { EXPECT_EQ(dep_mem, 0); }},
        {{"-s", "-w", "-j", "-n"}, [] {
             EXPECT_EQ(f_depuracion, 0);
             EXPECT_EQ(f_etiquetas, 1);
             EXPECT_EQ(html_merge, 1);
             EXPECT_EQ(argumentos.borrar_html, 0);
         }},
        {{"-J"}, [] { EXPECT_EQ(presentacion.imprime_inicio, presentacion_json.imprime_inicio); }},
    };
    // SCOPED_TRACE labels any failure with the arguments of the case. The ASSERT skips the checks
    // of a case that was rejected, printing its standard error.
    for (const CasoValido &c : casos) {
        std::string texto;
        for (const std::string &a : c.args) texto += a + " ";
        SCOPED_TRACE(texto);
        Resultado r = ejecuta(c.args);
        ASSERT_EQ(r.estado, -1) << r.error;
        EXPECT_EQ(r.error, "");
        c.comprueba();
    }
}

// Options are matched on their first two characters only, so "-sx" acts as -s and "-vias" acts as
// -v.
TEST_F(Opciones, OpcionReconocidaPorSusDosPrimerosCaracteres) {
    Resultado r = ejecuta({"-sx", "-vias", "2:1:1"});
    ASSERT_EQ(r.estado, -1) << r.error;
    EXPECT_EQ(f_depuracion, 0);
    EXPECT_EQ(NUM_VIAS_ISSUE, 2);
}

// Files are kept in command-line order. nombre_fich holds only the base names, each preceded by a
// space.
TEST_F(Opciones, FicherosEnOrdenYNombreFich) {
    std::string otro = carpeta_propia() + "segundo.s";
    std::ofstream(otro) << "\n";
    Resultado r = ejecuta({"-f", otro});
    ASSERT_EQ(r.estado, -1) << r.error;
    EXPECT_EQ(argumentos.num_ficheros, 2);
    EXPECT_EQ(std::string(argumentos.fichero[0].data()), fichero_entrada());
    EXPECT_EQ(std::string(argumentos.fichero[1].data()), otro);
    EXPECT_EQ(std::string(nombre_fich), " prog.s segundo.s");
}

// error is compared whole. con_fichero false drops the default `-f`, for cases that must run with
// no input file at all.
struct CasoError {
    std::vector<std::string> args;
    std::string error;  // exact standard error
    bool con_fichero = true;
};

// Every rejected form exits with status 1 and writes nothing to standard output. Most print their
// message and then the usage text. -M before -v prints no usage, and the BTB and bit-count
// messages begin with a newline.
TEST_F(Opciones, ErroresConMensajeYUso) {
    const std::string U = uso_impreso();
    const std::vector<CasoError> casos = {
        {{}, U, false},
        {{"-r"}, U},
        {{"-q"}, U},
        {{"fichero.s"}, U},
        {{"-"}, U},
        {{"-d", "x"}, U},
        {{"-p", "2x"}, U},
        {{"-p", "pn"}, U},
        {{"-f", "/no/existe.s"}, mensaje("%s: Fichero de entrada '/no/existe.s' no encontrado.\n") + U},
        {{"-e", "1:1"}, mensaje("%s: Formato erroneo en el parámetro 'e'\n") + U},
        {{"-e", "1:1:x:5"}, mensaje("%s: Formato erroneo en el tipo del operador del parámetro 'e'\n") + U},
        {{"-l", "1:1:s:3"}, mensaje("%s: Formato erroneo en el parámetro 'l'\n") + U},
        {{"-l", "1:1:S:3:3"}, mensaje("%s: Formato erroneo en el tipo del operador del parámetro 'l'\n") + U},
        {{"-a", "a:1:s:3"}, mensaje("%s: Formato erroneo en el parámetro 'a'\n") + U},
        {{"-a", "1:1:z:3"}, mensaje("%s: Formato erroneo en el tipo del operador del parámetro 'a'\n") + U},
        {{"-m", ""}, mensaje("%s: Formato erroneo en el parámetro 'm'\n") + U},
        {{"-m", "1:1:-:3"}, mensaje("%s: Formato erroneo en el tipo del operador del parámetro 'm'\n") + U},
        {{"-r", "0"}, mensaje("%s: Tamaño del reorder buffer inválido\n") + U},
        {{"-r", "4097"}, mensaje("%s: Tamaño del reorder buffer inválido\n") + U},
        {{"-r", "-3"}, mensaje("%s: Tamaño del reorder buffer inválido\n") + U},
        {{"-v", "2:2"}, mensaje("%s: Formato erroneo en el parámetro 'v'\n") + U},
        {{"-v", "17:1:1"}, mensaje("%s: Número de vías en ISSUE inválido\n") + U},
        {{"-v", "1:17:1"}, mensaje("%s: Número de vías en el BUS inválido\n") + U},
        {{"-v", "1:1:-1"}, mensaje("%s: Número de vías en COMMIT inválido\n") + U},
        {{"-v", "17:17:17"}, mensaje("%s: Número de vías en ISSUE inválido\n") + U},
        {{"-M", "-v", "2:2:2"}, mensaje("%s: La opción -M debe ir tras la opción - v\n")},
        {{"-b", "17"}, mensaje("\n%s: Tamaño del BTB inválido\n") + U},
        {{"-L", "2:h:8"}, mensaje("%s: Formato erroneo en el parámetro 'L'\n") + U},
        {{"-L", "2:x:8:2"}, mensaje("%s: Formato erroneo en el subtipo de predictor (h ó s)\n") + U},
        {{"-L", "2:h:17:2"}, mensaje("\n%s: Tamaño del BTB inválido\n") + U},
        {{"-L", "0:h:8:2"}, mensaje("\n%s: Num bits predictor local inválido\n") + U},
        {{"-L", "2:h:8:0"}, mensaje("\n%s: Num bits mascara global inválido\n") + U},
        {{"-L", "2:h:8:5"}, mensaje("\n%s: Num bits mascara global inválido\n") + U},
        {{"-G", "2:h"}, mensaje("%s: Formato erroneo en el parámetro 'G'\n") + U},
        {{"-G", "2:q:2"}, mensaje("%s: Formato erroneo en el subtipo de predictor (h ó s)\n") + U},
        {{"-G", "0:h:2"}, mensaje("\n%s: Num bits predictor global inválido\n") + U},
        {{"-G", "2:h:5"}, mensaje("\n%s: Num bits mascara global inválido\n") + U},
        {{"-H", "x"}, mensaje("%s: Formato erroneo en el parámetro 'H'\n") + U},
        {{"-H", "0"}, mensaje("\n%s: Num bits predictor inválido\n") + U},
        {{"-C"}, U},
        {{"-C", "0"}, mensaje("%s: Número máximo de ciclos inválido (de 1 a 1000000000)\n") + U},
        {{"-C", "1000000001"}, mensaje("%s: Número máximo de ciclos inválido (de 1 a 1000000000)\n") + U},
        {{"-C", "5k"}, mensaje("%s: Número máximo de ciclos inválido (de 1 a 1000000000)\n") + U},
        {{"-i", "5"}, mensaje("%s: Formato erroneo en el parámetro 'i'\n") + U},
        {{"-i", "5:9:"}, mensaje("%s: Formato erroneo en el parámetro 'i'\n") + U},
        {{"-i", "0:9"}, mensaje("%s: Ventana de ciclos inválida (desde 1, hasta no menor que desde, como mucho 1000 ciclos)\n") + U},
        {{"-i", "9:8"}, mensaje("%s: Ventana de ciclos inválida (desde 1, hasta no menor que desde, como mucho 1000 ciclos)\n") + U},
        {{"-i", "1:1001"}, mensaje("%s: Ventana de ciclos inválida (desde 1, hasta no menor que desde, como mucho 1000 ciclos)\n") + U},
        {{"-i", "999999999:1000000001"}, mensaje("%s: Ventana de ciclos inválida (desde 1, hasta no menor que desde, como mucho 1000 ciclos)\n") + U},
    };
    // Besides the exact standard error, standard output must stay empty for each rejected form.
    for (const CasoError &c : casos) {
        std::string texto;
        for (const std::string &a : c.args) texto += a + " ";
        SCOPED_TRACE(texto);
        Resultado r = ejecuta(c.args, c.con_fichero);
        EXPECT_EQ(r.estado, 1);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.salida, "");
    }
}

// Limits the options leave open, rejected in the same style.
TEST_F(Opciones, LimitesPropiosRechazados) {
    // larga is a path of MAX_RUTA characters. The expected message is the length one, not "not
    // found".
    const std::string U = uso_impreso();
    std::string larga(MAX_RUTA, 'a');
    // TempDir names a directory, so -f on it gets the folder message instead of being opened as a
    // file.
    const std::string carpeta = ::testing::TempDir();
    const std::vector<CasoError> casos = {
        {{"-f", carpeta}, mensaje(("%s: '" + carpeta + "' es una carpeta, no un fichero de entrada\n").c_str()) + U},
        {{"-e", "-1:1:s:5"}, mensaje("%s: Valor negativo en el parámetro 'e'\n") + U},
        {{"-l", "1:1:s:-3:3"}, mensaje("%s: Valor negativo en el parámetro 'l'\n") + U},
        {{"-a", "1:-4:s:3"}, mensaje("%s: Valor negativo en el parámetro 'a'\n") + U},
        {{"-m", "1:7:s:-2"}, mensaje("%s: Valor negativo en el parámetro 'm'\n") + U},
        {{"-m", "100000:100000:s:2"}, mensaje("%s: Número de operadores excesivo en el parámetro 'm'\n") + U},
        {{"-e", "1:1:s:5:9"}, mensaje("%s: Formato erroneo en el parámetro 'e'\n") + U},
        {{"-v", "2:2:2x"}, mensaje("%s: Formato erroneo en el parámetro 'v'\n") + U},
        {{"-b", "-1"}, mensaje("\n%s: Tamaño del BTB inválido\n") + U},
        {{"-b", "4x"}, mensaje("\n%s: Tamaño del BTB inválido\n") + U},
        {{"-r", "20abc"}, mensaje("%s: Tamaño del reorder buffer inválido\n") + U},
        {{"-L", "32:h:8:2"}, mensaje("\n%s: Num bits predictor local inválido\n") + U},
        {{"-L", "2:h:-1:2"}, mensaje("\n%s: Tamaño del BTB inválido\n") + U},
        {{"-G", "32:h:2"}, mensaje("\n%s: Num bits predictor global inválido\n") + U},
        {{"-H", "32"}, mensaje("\n%s: Num bits predictor inválido\n") + U},
        {{"-H", "2:"}, mensaje("%s: Formato erroneo en el parámetro 'H'\n") + U},
        {{"-s"}, mensaje("%s: No se ha indicado ningún fichero de entrada\n") + U, false},
        {{"-e", "1:1:c:4096"},
         std::string(PROG) + ": Número total de estaciones de reserva y buffers (4107) superior a 4096\n" + U},
        {{"-f", larga},
         std::string(PROG) + ": Ruta del fichero de entrada demasiado larga (máximo 4095 bytes)\n" + U},
    };
    for (const CasoError &c : casos) {
        std::string texto;
        // Only the first 40 characters of each argument go into the trace, so the long path does
        // not flood a failure message.
        for (const std::string &a : c.args) texto += a.substr(0, 40) + " ";
        SCOPED_TRACE(texto);
        Resultado r = ejecuta(c.args, c.con_fichero);
        EXPECT_EQ(r.estado, 1);
        EXPECT_EQ(r.error, c.error);
    }
}

// Five -f options plus the default one make six files, which is rejected. Four plus the default
// make five, which is accepted.
TEST_F(Opciones, MasDeCincoFicheros) {
    std::vector<std::string> args;
    for (int i = 0; i < 5; i++) {
        args.push_back("-f");
        args.push_back(fichero_entrada());
    }
    Resultado r = ejecuta(args);
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.error, std::string(PROG) + ": Demasiados ficheros de entrada (máximo 5)\n" + uso_impreso());
    r = ejecuta({"-f", fichero_entrada(), "-f", fichero_entrada(), "-f", fichero_entrada(), "-f",
                 fichero_entrada()});
    EXPECT_EQ(r.estado, -1) << r.error;
    EXPECT_EQ(argumentos.num_ficheros, 5);
}

TEST_F(Opciones, NombreFichNoDesborda) {
    // Long base names in a deep directory: the 160-byte name list is full
    // before the 5-file limit is reached.
    std::string dir = ::testing::TempDir();
    // Each name takes 61 bytes once its leading space is added, so three names need 183 bytes,
    // more than the 159 allowed. con_fichero is false so only these three count.
    std::string nombre(60, 'n');
    std::string ruta = dir + nombre;
    std::ofstream(ruta) << "\n";
    Resultado r = ejecuta({"-f", ruta, "-f", ruta, "-f", ruta}, false);
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.error, std::string(PROG) +
                           ": Los nombres de los ficheros de entrada superan 159 caracteres en total\n" +
                           uso_impreso());
    // Even after the rejection, the name list stays within its buffer.
    EXPECT_LT(std::string(nombre_fich).size(), size_t{TAM_NOMBRE_FICH});
}

TEST_F(Opciones, ConfigMuestraLoAnteriorEIgnoraLoPosterior) {
    // -c prints the configuration as parsed so far and ends with status 0. The later -r 9999 and
    // the unknown -x are never applied or rejected, so TAM_REORDER stays at 7.
    Resultado r = ejecuta({"-r", "7", "-c", "-r", "9999", "-x"});
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(TAM_REORDER, 7);
    // Names are padded to a fixed column, so the value follows a run of spaces.
    EXPECT_NE(r.salida.find("TAM_REORDER                     7"), std::string::npos) << r.salida;
    // Every configuration variable is listed by name.
    for (const char *v :
         {"NUM_INICIO_ENTEROS", "TEVAL_ENTEROS", "TAM_RS_ENTEROS", "NUM_OPER_ENTEROS",
          "NUM_INICIO_SUMREST", "TEVAL_SUMREST", "TAM_RS_SUMREST", "NUM_OPER_SUMREST",
          "NUM_INICIO_MULTDIV", "TEVAL_MULTDIV", "TAM_RS_MULTDIV", "NUM_OPER_MULTDIV",
          "NUM_INICIO_MEMDATOS", "TEVAL_MEMDATOS", "TAM_BUFFER_CARGA", "TAM_BUFFER_ALMACEN",
          "NUM_OPER_MEMDATOS", "NUM_INICIO_DIRECCIONES", "TEVAL_DIRECCIONES",
          "NUM_OPER_DIRECCIONES", "TAM_REORDER", "NUM_VIAS_ISSUE", "NUM_VIAS_BUS",
          "NUM_VIAS_COMMIT", "TAM_BUFFER_PREDIC", "tipo_predictor", "n_bits_pred_local",
          "subtipo_pred_local", "n_bits_branch_mask_local", "n_bits_pred_global",
          "subtipo_pred_global", "n_bits_branch_mask_global", "n_bits_pred_hybrid", "dep_mem",
          "f_depuracion", "f_etiquetas", "html_merge", "presentacion", "nombre_fich",
          "TAM_REGISTROS"})
        EXPECT_NE(r.salida.find(std::string("  ") + v + " "), std::string::npos) << v;
}

// -h: the usage text as errors print it, then the options it lacks, on
// standard output, status 0, wherever it stands and with or without files.
TEST_F(Opciones, AyudaConLasOpcionesAnadidas) {
    // Two placements: -h alone with no file, and -h after -r with the unknown -q after it. In both
    // the run ends at -h with status 0, and -q is never rejected.
    for (const auto &[args, con_fichero] : std::vector<std::pair<std::vector<std::string>, bool>>{
             {{"-h"}, false}, {{"-r", "8", "-h", "-q"}, true}}) {
        const Resultado r = ejecuta(args, con_fichero);
        EXPECT_EQ(r.estado, 0);
        EXPECT_EQ(r.error, "");
        const std::string U = uso_impreso();
        // The output must start with exactly the usage text. The added options are looked for only
        // in what follows it.
        ASSERT_EQ(r.salida.substr(0, U.size()), U);
        const std::string resto = r.salida.substr(U.size());
        for (const char *linea : {"\n\t-x\n", "\n\t-X\n", "\n\t-C <num>\n", "\n\t-i <desde>:<hasta>\n", "\n\t-h\n"})
            EXPECT_NE(resto.find(linea), std::string::npos) << linea << resto;
        // -x is not in USO itself; it appears only in the part -h adds.
        EXPECT_EQ(U.find("\t-x\n"), std::string::npos);
    }
}

// An unreadable signature file (-t) and one that cannot be created (-g) end with status 1 and
// print only their message, with no usage text.
TEST_F(Opciones, FirmaQueNoSePuedeAbrir) {
    Resultado r = ejecuta({"-t", "/no/existe.sign"});
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.error, std::string(PROG) + ": No se puede abrir el fichero de firmas '/no/existe.sign'\n");
    r = ejecuta({"-g", "/no/existe/dir/f.sign"});
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.error,
              std::string(PROG) + ": No se puede crear el fichero de firmas '/no/existe/dir/f.sign'\n");
}

}  // namespace
