// velmora-estudio: the command line of a study, the grid of runs and the
// processes that run them. Each run is a child process: it reads its
// options with velmora's parser, runs in a private directory (the
// simulator writes _consola.txt, _log.txt and the trace in the working
// directory) and leaves its row in DIR/filas/NNNNN.csv. A run that fails
// leaves a row with its message, written by the parent.
#include "estudio.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "estado.h"
#include "explica.h"
#include "fatal.h"
#include "main.h"

static const char USO_ESTUDIO[] =
    "Uso: %s -f prog.s [-f otro.s] [OPCIONES DE velmora...]\n"
    "          --variar \"-r 4,8,16\" [--variar \"-p 1,2h,2s,p\"]\n"
    "          [--salida DIR] [-j N] [--plan FICHERO]\n"
    "       %s --reunir DIR\n"
    "  --variar \"-o v1,v2,...\"  una opción de velmora y sus valores (una o dos veces)\n"
    "  --salida DIR             carpeta de resultados (estudio/ por omisión)\n"
    "  -j N                     simulaciones a la vez (todos los núcleos por omisión)\n"
    "  --plan FICHERO           escribe una orden por simulación, para GNU parallel o Slurm\n"
    "  --reunir DIR             junta las filas de un plan en la tabla y la gráfica\n";

[[noreturn]] static void uso_estudio() {
    std::fprintf(stderr, USO_ESTUDIO, nombre_programa, nombre_programa);
    std::exit(1);
}

[[noreturn]] static void error_estudio(const std::string &texto) {
    std::fprintf(stderr, "%s: %s\n", nombre_programa, texto.c_str());
    std::exit(1);
}

// ------------------------------------------------------------- the grid

static std::vector<std::string> separa(const std::string &texto, char sep) {
    std::vector<std::string> partes;
    size_t inicio = 0;
    for (;;) {
        size_t fin = texto.find(sep, inicio);
        partes.push_back(texto.substr(inicio, fin - inicio));
        if (fin == std::string::npos) return partes;
        inicio = fin + 1;
    }
}

// "-r 4,8,16": the option, one space, the values separated by commas.
static variacion_t lee_variacion(const char *texto) {
    std::string t = texto;
    size_t espacio = t.find(' ');
    variacion_t v;
    v.opcion = t.substr(0, espacio);
    if (v.opcion.size() != 2 || v.opcion[0] != '-' || espacio == std::string::npos)
        error_estudio("Formato erroneo en --variar '" + t + "' (ejemplo: --variar \"-r 4,8,16\")");
    size_t valores = t.find_first_not_of(' ', espacio);
    if (valores == std::string::npos)
        error_estudio("Faltan los valores en --variar '" + t + "'");
    v.valores = separa(t.substr(valores), ',');
    for (const std::string &x : v.valores)
        if (x.empty()) error_estudio("Valor vacío en --variar '" + t + "'");
    return v;
}

static int64_t num_corridas(const estudio_t &e) {
    int64_t n = 1;
    for (const variacion_t &v : e.variaciones) n *= static_cast<int64_t>(v.valores.size());
    return n;
}

// The varied values of run k; the last --variar varies fastest.
static std::vector<std::string> valores_de(const estudio_t &e, int64_t k) {
    std::vector<std::string> r(e.variaciones.size());
    for (size_t i = e.variaciones.size(); i-- > 0;) {
        int64_t n = static_cast<int64_t>(e.variaciones[i].valores.size());
        r[i] = e.variaciones[i].valores[static_cast<size_t>(k % n)];
        k /= n;
    }
    return r;
}

// velmora's command line for run k: the base machine, the varied options
// after it (so they win), and -s.
static std::vector<std::string> orden_velmora(const estudio_t &e, int64_t k) {
    std::vector<std::string> a = {nombre_programa};
    a.insert(a.end(), e.base.begin(), e.base.end());
    std::vector<std::string> valores = valores_de(e, k);
    for (size_t i = 0; i < valores.size(); i++) {
        a.push_back(e.variaciones[i].opcion);
        a.push_back(valores[i]);
    }
    a.push_back("-s");
    return a;
}

// velmora's parser over a command line, in this process. It ends the
// process on an error, with velmora's message.
static void configura(const std::vector<std::string> &a) {
    std::vector<char *> argv;
    for (const std::string &s : a) argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    configuracion_inicial();
    procesa_argumentos(static_cast<int>(a.size()), argv.data());
}

// ----------------------------------------------------------- the options

static std::string comillas_shell(const std::string &s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

static std::string absoluta(const std::string &ruta) {
    if (!ruta.empty() && ruta[0] == '/') return ruta;
    char dir[PATH_MAX];
    if (!getcwd(dir, sizeof dir)) error_estudio("No se puede leer la carpeta de trabajo");
    return std::string(dir) + "/" + ruta;
}

static int64_t lee_numero(const char *texto, const char *opcion, int64_t minimo) {
    char *fin;
    errno = 0;
    int64_t n = std::strtoll(texto, &fin, 10);
    if (*texto == '\0' || *fin != '\0' || errno != 0 || n < minimo)
        error_estudio(std::string("Valor inválido en ") + opcion + ": '" + texto + "'");
    return n;
}

// The options of the study; what remains is velmora's. `plan_args` keeps
// the arguments a plan's commands repeat (all but --plan, --salida, -j).
static estudio_t lee_estudio(int argc, char **argv, std::vector<std::string> &plan_args) {
    estudio_t e;
    for (int i = 0; i < argc; i++) e.orden += (i ? " " : "") + comillas_shell(argv[i]);
    auto valor = [&](int &i) -> const char * {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: Falta el valor de %s\n", nombre_programa, argv[i]);
            uso_estudio();
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--variar") {
            const char *v = valor(i);
            e.variaciones.push_back(lee_variacion(v));
            plan_args.insert(plan_args.end(), {a, v});
        } else if (a == "--salida") {
            e.salida = valor(i);
        } else if (a == "-j") {
            e.trabajos = static_cast<int>(lee_numero(valor(i), "-j", 1));
        } else if (a == "--plan") {
            e.plan = valor(i);
        } else if (a == "--reunir") {
            e.reunir = valor(i);
        } else if (a == "--fila") {
            e.fila = lee_numero(valor(i), "--fila", 0);
        } else if (a == "-t" || a == "-g" || a == "-J" || a == "-c") {
            std::fprintf(stderr, "%s: La opción %s no se admite en un estudio\n", nombre_programa,
                         a.c_str());
            uso_estudio();
        } else if (a.size() >= 2 && a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "%s: Opción desconocida '%s'\n", nombre_programa, a.c_str());
            uso_estudio();
        } else {
            e.base.push_back(a);
            plan_args.push_back(a);
        }
    }
    if (!e.reunir.empty()) {
        if (argc != 3) error_estudio("--reunir no admite otras opciones");
        return e;
    }
    if (e.variaciones.empty()) {
        std::fprintf(stderr, "%s: Falta --variar\n", nombre_programa);
        uso_estudio();
    }
    if (e.variaciones.size() > 2) error_estudio("Como máximo dos --variar (una rejilla)");
    if (e.variaciones.size() == 2 && e.variaciones[0].opcion == e.variaciones[1].opcion)
        error_estudio("Las dos --variar nombran la misma opción " + e.variaciones[0].opcion);
    if (e.fila >= num_corridas(e))
        error_estudio("--fila fuera de la rejilla (" + std::to_string(num_corridas(e)) +
                      " simulaciones)");
    return e;
}

// ------------------------------------------------------------- the runs

static std::string ruta_fila(const std::string &dir, int64_t k) {
    char nombre[32];
    std::snprintf(nombre, sizeof nombre, "/filas/%05" PRId64 ".csv", k);
    return dir + nombre;
}

static std::string campo_csv(const std::string &s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string r = "\"";
    for (char c : s) r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

// Occupancy columns, in the order of velmora's statistics table.
struct columna_ocupacion_t {
    const char *nombre;
    int indice;
};
static const columna_ocupacion_t OCUPACION[] = {
    {"er_enteros", UTIL_RS_ENTEROS},       {"er_sumrest", UTIL_RS_SUMREST},
    {"er_multdiv", UTIL_RS_MULTDIV},       {"buffer_carga", UTIL_BUFFER_CARGA},
    {"buffer_almacen", UTIL_BUFFER_ALMACEN}, {"op_enteros", UTIL_OP_ENTEROS},
    {"op_sumrest", UTIL_OP_SUMREST},       {"op_multdiv", UTIL_OP_MULTDIV},
    {"op_memoria", UTIL_OP_MEMDATOS},      {"op_direcciones", UTIL_OP_DIRECCIONES},
    {"reorder", UTIL_REORDER},
};
constexpr int NUM_METRICAS = 7 + 2 * static_cast<int>(std::size(OCUPACION)) + NUM_CAUSAS;

std::string cabecera_csv(const std::vector<std::string> &opciones) {
    std::string c;
    for (const std::string &o : opciones) c += campo_csv(o) + ",";
    c += "ciclos,instrucciones,ipc,saltos_buscados,saltos_ejecutados,saltos_acertados,tasa_acierto";
    for (const columna_ocupacion_t &o : OCUPACION)
        c += std::string(",max_") + o.nombre + ",media_" + o.nombre;
    // Where the commit slots went (-x), one column per cause's key: every
    // row's huecos_ columns add up to cycles x commit width.
    for (const texto_causa_t &t : textos_causa) c += std::string(",huecos_") + t.clave;
    return c + ",error";
}

// The same figures and formats as velmora's statistics.
static std::string metricas() {
    char b[64];
    std::string r;
    auto entero = [&](int64_t n) {
        std::snprintf(b, sizeof b, "%lld,", static_cast<long long>(n));
        r += b;
    };
    auto cociente = [&](double num, double den) {
        if (den == 0) r += "-,";
        else {
            std::snprintf(b, sizeof b, "%.3f,", num / den);
            r += b;
        }
    };
    const double ciclos = static_cast<double>(estat.ciclos);
    entero(estat.ciclos);
    entero(estat.instrucciones);
    cociente(static_cast<double>(estat.instrucciones), ciclos);
    entero(estat.saltos_buscados);
    entero(estat.saltos_ejecutados);
    entero(estat.saltos_acertados);
    cociente(static_cast<double>(estat.saltos_acertados), static_cast<double>(estat.saltos_ejecutados));
    for (const columna_ocupacion_t &o : OCUPACION) {
        entero(max_util[static_cast<size_t>(o.indice)]);
        std::snprintf(b, sizeof b, "%.2f,",
                      ciclos > 0 ? aver_util[static_cast<size_t>(o.indice)] / ciclos : 0.0);
        r += b;
    }
    for (int64_t h : huecos_causa) entero(h);
    return r;
}

// Writes the row file whole or not at all: a temporary name, then rename.
static bool escribe_fila(const estudio_t &e, int64_t k, const std::string &datos) {
    std::vector<std::string> opciones;
    for (const variacion_t &v : e.variaciones) opciones.push_back(v.opcion);
    std::string fila;
    for (const std::string &v : valores_de(e, k)) fila += campo_csv(v) + ",";
    fila += datos;
    const std::string ruta = ruta_fila(e.salida, k);
    const std::string temporal = ruta + ".tmp";
    FILE *f = std::fopen(temporal.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "%s\n%s\n", cabecera_csv(opciones).c_str(), fila.c_str());
    bool bien = std::fclose(f) == 0;
    return bien && std::rename(temporal.c_str(), ruta.c_str()) == 0;
}

// The first line of what a failed run printed on standard error.
static std::string primer_mensaje(const std::string &fichero) {
    FILE *f = std::fopen(fichero.c_str(), "r");
    std::string linea;
    if (f) {
        char b[1024];
        while (std::fgets(b, sizeof b, f)) {
            linea = b;
            while (!linea.empty() && (linea.back() == '\n' || linea.back() == ' ')) linea.pop_back();
            size_t inicio = linea.find_first_not_of(' ');
            if (inicio != std::string::npos) {
                linea = linea.substr(inicio);
                break;
            }
            linea.clear();
        }
        std::fclose(f);
    }
    return linea;
}

static void borra_carpeta(const std::string &dir) {
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *x = readdir(d))
            if (std::strcmp(x->d_name, ".") && std::strcmp(x->d_name, ".."))
                unlink((dir + "/" + x->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}

// Exit statuses of a run's process besides velmora's own.
constexpr int SALIDA_LIMITE_CICLOS = 3;
constexpr int SALIDA_SIN_FILA = 4;

// The child: velmora's parser and driver, stdout discarded, stderr kept.
[[noreturn]] static void corrida_hija(const estudio_t &e, int64_t k, const std::string &carpeta) {
    int nulo = open("/dev/null", O_RDWR);
    int errores = open((carpeta + "/errores.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (nulo < 0 || errores < 0 || chdir(carpeta.c_str()) != 0) _exit(SALIDA_SIN_FILA);
    dup2(nulo, STDIN_FILENO);
    dup2(nulo, STDOUT_FILENO);
    dup2(errores, STDERR_FILENO);
    configura(orden_velmora(e, k));
    f_explica = 1;  // the huecos_ columns
    simula();
    std::fflush(stdout);
    std::fflush(stderr);
    if (estat.ciclos >= ciclos_maximos) _exit(SALIDA_LIMITE_CICLOS);
    _exit(escribe_fila(e, k, metricas()) ? 0 : SALIDA_SIN_FILA);
}

struct en_marcha_t {
    int64_t k;
    std::string carpeta;
};

// After a child ends: its row, or a failure row with its message.
static bool cierra_corrida(const estudio_t &e, const en_marcha_t &c, int estado) {
    bool bien = WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
    if (!bien) {
        std::string mensaje = primer_mensaje(c.carpeta + "/errores.txt");
        char b[96];
        if (WIFSIGNALED(estado)) {
            std::snprintf(b, sizeof b, "terminada por la señal %d", WTERMSIG(estado));
            mensaje = b;
        } else if (mensaje.empty()) {
            std::snprintf(b, sizeof b, "terminada con estado %d", WEXITSTATUS(estado));
            mensaje = b;
        }
        if (!escribe_fila(e, c.k, std::string(NUM_METRICAS, ',') + campo_csv(mensaje))) {
            std::fprintf(stderr, "%s: No se puede escribir '%s'\n", nombre_programa,
                         ruta_fila(e.salida, c.k).c_str());
        }
    }
    borra_carpeta(c.carpeta);
    return bien;
}

// Runs `corridas` with at most `trabajos` children at a time; true when
// every run ended well.
static bool ejecuta(const estudio_t &e, const std::vector<int64_t> &corridas, int trabajos) {
    std::map<pid_t, en_marcha_t> hijos;
    bool todas = true;
    size_t siguiente = 0;
    while (siguiente < corridas.size() || !hijos.empty()) {
        while (siguiente < corridas.size() && static_cast<int>(hijos.size()) < trabajos) {
            char plantilla[] = "/tmp/velmora-estudio.XXXXXX";
            if (!mkdtemp(plantilla)) error_estudio("No se puede crear una carpeta temporal");
            en_marcha_t c{corridas[siguiente++], plantilla};
            std::fflush(stdout);
            std::fflush(stderr);
            pid_t pid = fork();
            if (pid < 0) error_estudio("No se puede crear un proceso");
            if (pid == 0) corrida_hija(e, c.k, c.carpeta);
            hijos[pid] = c;
        }
        int estado;
        pid_t pid = waitpid(-1, &estado, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            error_estudio("Error esperando a las simulaciones");
        }
        auto h = hijos.find(pid);
        if (h == hijos.end()) continue;
        todas = cierra_corrida(e, h->second, estado) && todas;
        hijos.erase(h);
    }
    return todas;
}

// ------------------------------------------------------------ the study

static void crea_carpeta(const std::string &dir) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        error_estudio("No se puede crear la carpeta '" + dir + "'");
}

// DIR/estudio.txt: the number of runs and the command line, what --reunir
// needs beside the rows.
static void escribe_descripcion(const estudio_t &e) {
    crea_carpeta(e.salida);
    crea_carpeta(e.salida + "/filas");
    // Rows of an earlier study in the same folder would be merged with ours.
    if (DIR *d = opendir((e.salida + "/filas").c_str())) {
        while (dirent *x = readdir(d))
            if (x->d_name[0] != '.') unlink((e.salida + "/filas/" + x->d_name).c_str());
        closedir(d);
    }
    const std::string ruta = e.salida + "/estudio.txt";
    FILE *f = std::fopen(ruta.c_str(), "w");
    if (!f) error_estudio("No se puede crear '" + ruta + "'");
    std::fprintf(f, "%" PRId64 "\n%s\n", num_corridas(e), e.orden.c_str());
    if (std::fclose(f) != 0) error_estudio("No se puede escribir '" + ruta + "'");
}

static void escribe_plan(const estudio_t &e, const std::vector<std::string> &plan_args) {
    char ejecutable[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", ejecutable, sizeof ejecutable - 1);
    if (n <= 0) error_estudio("No se puede saber la ruta del programa");
    ejecutable[n] = '\0';
    const std::string cwd = absoluta(".");
    const std::string salida = absoluta(e.salida);
    std::string temporal = e.plan + ".tmp";
    FILE *f = std::fopen(temporal.c_str(), "w");
    if (!f) error_estudio("No se puede crear '" + e.plan + "'");
    for (int64_t k = 0; k < num_corridas(e); k++) {
        std::fprintf(f, "cd %s && %s --fila %" PRId64 " --salida %s", comillas_shell(cwd).c_str(),
                     comillas_shell(ejecutable).c_str(), k, comillas_shell(salida).c_str());
        for (const std::string &a : plan_args) std::fprintf(f, " %s", comillas_shell(a).c_str());
        std::fprintf(f, "\n");
    }
    if (std::fclose(f) != 0 || std::rename(temporal.c_str(), e.plan.c_str()) != 0)
        error_estudio("No se puede escribir '" + e.plan + "'");

    const std::string sbatch = e.plan + ".sbatch";
    f = std::fopen(sbatch.c_str(), "w");
    if (!f) error_estudio("No se puede crear '" + sbatch + "'");
    std::fprintf(f,
                 "#!/bin/sh\n"
                 "# Slurm: una tarea del array por línea del plan.\n"
                 "#   sbatch %s\n"
                 "# y al terminar todas:\n"
                 "#   %s --reunir %s\n"
                 "#SBATCH --job-name=velmora-estudio\n"
                 "#SBATCH --array=1-%" PRId64 "\n"
                 "#SBATCH --ntasks=1\n"
                 "#SBATCH --cpus-per-task=1\n"
                 "#SBATCH --output=%s/slurm-%%A_%%a.txt\n"
                 "sed -n \"${SLURM_ARRAY_TASK_ID}p\" %s | sh\n",
                 comillas_shell(absoluta(sbatch)).c_str(), comillas_shell(ejecutable).c_str(),
                 comillas_shell(salida).c_str(), num_corridas(e), salida.c_str(),
                 comillas_shell(absoluta(e.plan)).c_str());
    if (std::fclose(f) != 0) error_estudio("No se puede escribir '" + sbatch + "'");
    std::printf("%s: %" PRId64 " órdenes en '%s' (Slurm: '%s'); después: %s --reunir %s\n",
                nombre_programa, num_corridas(e), e.plan.c_str(), sbatch.c_str(), nombre_programa,
                salida.c_str());
}

int estudio_main(int argc, char **argv) {
    nombre_programa = argc > 0 ? argv[0] : "velmora-estudio";
    if (argc < 2) uso_estudio();
    std::vector<std::string> plan_args;
    estudio_t e = lee_estudio(argc, argv, plan_args);
    if (!e.reunir.empty()) return reune(e.reunir, nombre_programa) ? 0 : 1;

    // The base machine and every value, checked once here with velmora's
    // own messages, before anything is written.
    configura(orden_velmora(e, 0));
    // The runs work in other folders.
    for (size_t i = 0; i + 1 < e.base.size(); i++)
        if (e.base[i] == "-f") {
            e.base[i + 1] = absoluta(e.base[i + 1]);
            i++;
        }

    const std::string salida = e.salida;
    e.salida = absoluta(e.salida);

    if (!e.plan.empty()) {
        escribe_descripcion(e);
        escribe_plan(e, plan_args);
        return 0;
    }
    if (e.fila >= 0) {
        crea_carpeta(e.salida);
        crea_carpeta(e.salida + "/filas");
        return ejecuta(e, {e.fila}, 1) ? 0 : 1;
    }
    escribe_descripcion(e);
    std::vector<int64_t> todas;
    for (int64_t k = 0; k < num_corridas(e); k++) todas.push_back(k);
    int64_t nucleos = sysconf(_SC_NPROCESSORS_ONLN);
    int trabajos = e.trabajos > 0 ? e.trabajos : static_cast<int>(nucleos > 0 ? nucleos : 1);
    bool todas_bien = ejecuta(e, todas, trabajos);
    if (!reune(salida, nombre_programa)) return 1;
    return todas_bien ? 0 : 1;
}
