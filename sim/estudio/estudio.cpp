// velmora-estudio: the command line of a study, the grid of runs and the
// processes that run them. Each run is a child process: it reads its
// options with velmora's parser, runs in a private directory (the
// simulator writes _consola.txt, _log.txt and the trace in the working
// directory) and leaves its row in DIR/filas/NNNNN.csv. A run that fails
// leaves a row with its message, written by the parent. Every value of the
// command line is checked for control characters before anything else, so
// a plan stays one shell command per line.
#include "estudio.h"

#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <algorithm>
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
    "          [--salida DIR] [-j N] [--metrica M] [--plan FICHERO|- [--sbatch FICHERO]\n"
    "          [--por-tarea N] [--max-array N] [--sbatch-opcion OPCION]...]\n"
    "       %s --reunir DIR [--metrica M]\n"
    "       %s --version | --help\n"
    "  --variar \"-o v1,v2,...\"  una opción de velmora y sus valores (una o dos veces)\n"
    "  --salida DIR             carpeta de resultados (estudio/ por omisión)\n"
    "  -j N                     simulaciones a la vez (todos los núcleos por omisión)\n"
    "  --plan FICHERO           escribe una orden por simulación, para GNU parallel o Slurm\n"
    "                           (- : a la salida estándar, sin .sbatch)\n"
    "  --sbatch FICHERO         el script de Slurm (FICHERO.sbatch del plan por omisión)\n"
    "  --por-tarea N            simulaciones por tarea del array de Slurm (200 por omisión)\n"
    "  --max-array N            tareas por envío a Slurm (1000 por omisión)\n"
    "  --sbatch-opcion OPCION   una línea #SBATCH más, como --time=30:00 (repetible)\n"
    "  --reunir DIR             junta las filas de un plan en la tabla y la gráfica\n"
    "  --metrica M              lo que dibuja la gráfica: ipc (por omisión), ciclos,\n"
    "                           tasa_acierto o huecos_<causa>\n"
    "  --ganancias              columnas gana_<causa>: lo que gana quitar cada causa,\n"
    "                           medido en máquinas ideales (cada simulación, unas 12 veces)\n";

// The usage: asked for (--help) on standard output, status 0; with no
// argument at all on standard error, status 2.
[[noreturn]] static void uso_estudio(bool pedido) {
    std::fprintf(pedido ? stdout : stderr, USO_ESTUDIO, nombre_programa, nombre_programa,
                 nombre_programa);
    std::exit(pedido ? 0 : SALIDA_USO);
}

// A failure of the study (a folder, a file, a process): status 1.
[[noreturn]] static void error_estudio(const std::string &texto) {
    std::fprintf(stderr, "%s: %s\n", nombre_programa, texto.c_str());
    std::exit(1);
}

// A wrong command line: one line, status 2, nothing written.
[[noreturn]] static void error_uso(const std::string &texto) {
    std::fprintf(stderr, "%s: %s\n", nombre_programa, texto.c_str());
    std::exit(SALIDA_USO);
}

// The length of the UTF-8 character at s[i] (a shortest form, no
// surrogate, at most U+10FFFF), 0 when the bytes there are not one.
static size_t caracter_utf8(const std::string &s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    const size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t j = 1; j < n; j++)
        if ((static_cast<unsigned char>(s[i + j]) & 0xc0) != 0x80) return 0;
    const unsigned char d = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d > 0x9f) || (c == 0xf0 && d < 0x90) ||
        (c == 0xf4 && d > 0x8f))
        return 0;
    return n;
}

// C0, DEL, or C1 (U+0080..U+009F: 0xc2 0x80..0x9f in UTF-8).
static bool es_control(const std::string &s, size_t i, size_t n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    return (n == 1 && (c < 0x20 || c == 0x7f)) ||
           (n == 2 && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0);
}

bool texto_valido(const std::string &s, const char **porque) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = caracter_utf8(s, i);
        if (n == 0 || es_control(s, i, n)) {
            if (porque) *porque = n == 0 ? "UTF-8 inválido" : "Carácter de control";
            return false;
        }
        i += n;
    }
    return true;
}

// A value as a message shows it: control characters and bytes that are
// not UTF-8 as C escapes.
static std::string visible(const std::string &s) {
    std::string r;
    for (size_t i = 0; i < s.size();) {
        const size_t n = caracter_utf8(s, i);
        if (n > 0 && !es_control(s, i, n)) {
            r.append(s, i, n);
            i += n;
            continue;
        }
        const size_t m = std::max<size_t>(n, 1);
        for (size_t j = i; j < i + m; j++) {
            const unsigned char c = static_cast<unsigned char>(s[j]);
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            r += c == '\n' ? "\\n" : c == '\t' ? "\\t" : b;
        }
        i += m;
    }
    return r;
}

const char *error_sistema(int numero) {
    switch (numero) {
    case ENOENT: return "no existe";
    case ENOTDIR: return "no es una carpeta";
    case EISDIR: return "es una carpeta";
    case EACCES: return "permiso denegado";
    case EPERM: return "operación no permitida";
    case EEXIST: return "ya existe";
    case ELOOP: return "es un enlace (no se sigue)";
    case ENOSPC: return "no queda espacio en el dispositivo";
    case EDQUOT: return "se acabó la cuota de disco";
    case EFBIG: return "fichero demasiado grande";
    case EROFS: return "sistema de ficheros de sólo lectura";
    case ENAMETOOLONG: return "nombre demasiado largo";
    case EMFILE:
    case ENFILE: return "demasiados ficheros abiertos";
    case ENOMEM: return "no queda memoria";
    case EAGAIN: return "recurso no disponible por ahora";
    case EIO: return "error de entrada/salida";
    case EBUSY: return "dispositivo o recurso ocupado";
    case EXDEV: return "en otro sistema de ficheros";
    case ENXIO: return "no existe el dispositivo";
    case EPIPE: return "tubería rota";
    default: return "error del sistema";
    }
}

// A plan is one command per line, read by sh, parallel and Slurm, and a
// value reaches rows, pages and terminals: UTF-8 with no control
// character, and short enough for a row.
static void sin_control(const std::string &valor) {
    const char *porque = nullptr;
    if (!texto_valido(valor, &porque))
        error_uso(std::string(porque) + " en '" + visible(valor) + "': no se admite en un estudio");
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
    v.texto = t;
    v.opcion = t.substr(0, espacio);
    if (v.opcion.size() != 2 || v.opcion[0] != '-')
        error_uso("Formato erróneo en --variar '" + t + "' (ejemplo: --variar \"-r 4,8,16\")");
    size_t valores = espacio == std::string::npos ? espacio : t.find_first_not_of(' ', espacio);
    if (valores == std::string::npos)
        error_uso("Faltan los valores en --variar '" + t + "' (ejemplo: --variar \"" + v.opcion +
                  " 4,8\")");
    v.valores = separa(t.substr(valores), ',');
    // Blanks around a value are not part of it ("-r 4, 8"): a plan line,
    // which carries "-r 8", must give the same row.
    for (std::string &x : v.valores) {
        x.erase(0, x.find_first_not_of(' '));
        x.erase(x.find_last_not_of(' ') + 1);
        if (x.empty()) error_uso("Valor vacío en --variar '" + t + "'");
        // A row holds its values: one that long would make a row too wide.
        if (x.size() > MAX_BYTES_VALOR)
            error_uso("Valor de más de " + std::to_string(MAX_BYTES_VALOR) + " bytes en --variar '" +
                      v.opcion + " " + x.substr(0, 40) + "...'");
    }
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

// A varied value as velmora gets it: a program named from the study's
// folder made absolute, since runs work in other folders.
static std::string valor_para_velmora(const estudio_t &e, size_t i, const std::string &valor) {
    const bool relativo = e.variaciones[i].opcion == "-f" && !valor.empty() && valor[0] != '/' &&
                          !e.carpeta_inicial.empty();
    return relativo ? e.carpeta_inicial + "/" + valor : valor;
}

// Whether the study varies `opcion`.
static bool varia(const estudio_t &e, const char *opcion) {
    for (const variacion_t &v : e.variaciones)
        if (v.opcion == opcion) return true;
    return false;
}

// -M sizes the operators from the ways and velmora wants it after -v:
// with -v varied it goes right after each -v value instead of in the base.
static bool m_tras_v(const estudio_t &e) {
    return varia(e, "-v") && std::find(e.base.begin(), e.base.end(), "-M") != e.base.end();
}

// velmora's command line for run k: the base machine, the varied options
// after it (so they win), and -s. With `sola` >= 0, only that varied
// option (and a varied -f). A -M of the base follows a varied -v, and the
// other varied option comes after both, so it still wins.
static std::vector<std::string> orden_velmora(const estudio_t &e, int64_t k, int sola = -1) {
    std::vector<std::string> a = {nombre_programa};
    const bool mover_m = m_tras_v(e);
    for (size_t i = 0; i < e.base.size(); i++) {
        const opcion_velmora_t *o = busca_opcion(e.base[i]);
        if (!(mover_m && e.base[i] == "-M")) a.push_back(e.base[i]);
        if (o && o->con_valor && i + 1 < e.base.size()) a.push_back(e.base[++i]);
    }
    std::vector<std::string> valores = valores_de(e, k);
    std::vector<size_t> orden;
    for (size_t i = 0; i < valores.size(); i++)
        // A varied program stays: velmora refuses a command line without one.
        if (sola < 0 || static_cast<size_t>(sola) == i || e.variaciones[i].opcion == "-f")
            orden.push_back(i);
    if (mover_m)
        std::stable_partition(orden.begin(), orden.end(),
                              [&](size_t i) { return e.variaciones[i].opcion == "-v"; });
    for (size_t i : orden) {
        a.push_back(e.variaciones[i].opcion);
        a.push_back(valor_para_velmora(e, i, valores[i]));
        if (mover_m && e.variaciones[i].opcion == "-v") a.push_back("-M");
    }
    a.push_back("-s");
    return a;
}

// velmora's options as the study names them: whether each takes a value,
// and the words a chart's axis shows. The letters and values are those of
// velmora's parser; -t, -g, -c and -J are refused by the study, and -j is
// the study's own.
static const opcion_velmora_t OPCIONES_VELMORA[] = {
    {'f', true, "Programa"},
    {'e', true, "Operadores de enteros",
     "Operadores de enteros|Latencia de enteros|Tipo de operador de enteros|Estaciones de reserva de enteros"},
    {'l', true, "Operadores de memoria",
     "Operadores de memoria|Latencia de memoria|Tipo de operador de memoria|Tampones de lectura|Tampones de escritura"},
    {'a', true, "Operadores de suma/resta",
     "Operadores de suma/resta|Latencia de suma/resta|Tipo de operador de suma/resta|"
     "Estaciones de reserva de suma/resta"},
    {'m', true, "Operadores de multiplicación/división",
     "Operadores de multiplicación/división|Latencia de multiplicación/división|"
     "Tipo de operador de multiplicación/división|Estaciones de reserva de multiplicación/división"},
    {'r', true, "Entradas del reorder buffer"},
    {'v', true, "Vías de issue, bus y commit", "Vías de issue|Vías de bus|Vías de commit"},
    {'p', true, "Predictor"},
    {'b', true, "Entradas del BTB"},
    {'L', true, "Predictor local",
     "Bits del predictor local|Tipo de contador local|Entradas del predictor local|"
     "Bits de historia global del predictor local"},
    {'G', true, "Predictor global",
     "Bits del predictor global|Tipo de contador global|Bits de historia global"},
    {'H', true, "Bits del selector del predictor híbrido"},
    {'d', true, "Dependencias en memoria"},
    {'C', true, "Máximo de ciclos"},
    {'i', true, "Ventana de ciclos"},
    {'w', false, "Direcciones simbólicas"},
    {'s', false, "Sin páginas"},
    {'M', false, "Operadores según las vías"},
    {'n', false, "Sin borrar páginas"},
    {'x', false, "Huecos de commit explicados"},
};

const opcion_velmora_t *busca_opcion(const std::string &opcion) {
    if (opcion.size() != 2 || opcion[0] != '-') return nullptr;
    for (const opcion_velmora_t &o : OPCIONES_VELMORA)
        if (o.letra == opcion[1]) return &o;
    return nullptr;
}

// velmora's parser over a command line, in this process.
static void configura(const std::vector<std::string> &a) {
    std::vector<char *> argv;
    for (const std::string &s : a) argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    configuracion_inicial();
    procesa_argumentos(static_cast<int>(a.size()), argv.data());
}

struct parada_t {
    int estado;
};
static void detiene(int estado) { throw parada_t{estado}; }

// velmora's parser over `a` with its stop caught and its standard error
// read back: empty when the options are good, else velmora's own message
// without the usage text ("-" when it printed only the usage).
static std::string mensaje_velmora(const std::vector<std::string> &a) {
    int tubo[2];
    std::fflush(stderr);
    int guardado = dup(STDERR_FILENO);
    if (guardado < 0 || pipe2(tubo, O_CLOEXEC) != 0) error_estudio("No se puede crear una tubería");
    // The usage text fits a pipe; whatever does not is dropped, never waited for.
    fcntl(tubo[1], F_SETFL, O_NONBLOCK);
    dup2(tubo[1], STDERR_FILENO);
    close(tubo[1]);
    bool bien = true;
    fija_manejador_terminacion(detiene);
    try {
        configura(a);
    } catch (const parada_t &) {
        bien = false;
    }
    fija_manejador_terminacion(nullptr);
    std::fflush(stderr);
    dup2(guardado, STDERR_FILENO);
    close(guardado);
    std::string texto;
    char b[4096];
    ssize_t n;
    while ((n = read(tubo[0], b, sizeof b)) > 0) texto.append(b, static_cast<size_t>(n));
    close(tubo[0]);
    if (bien) return "";
    char uso[64];
    std::snprintf(uso, sizeof uso, "\n%s [OPCIONES]", nombre_programa);
    texto = texto.substr(0, texto.find(uso));
    const std::string prefijo = std::string(nombre_programa) + ": ";
    for (const std::string &linea : separa(texto, '\n'))
        if (linea.find_first_not_of(' ') != std::string::npos)
            return linea.compare(0, prefijo.size(), prefijo) == 0 ? linea.substr(prefijo.size())
                                                                  : linea;
    return "-";
}

// One option of velmora's and its value, as the study reports it.
static std::string opcion_y_valor(const std::string &opcion, const std::string *valor,
                                  const std::string &mensaje) {
    std::string r = "Opción de velmora " + opcion + (valor ? " '" + *valor + "'" : "");
    return mensaje == "-" ? r + " inválida" : r + ": " + mensaje;
}

// The base machine: every option known and its value accepted by velmora,
// else one line naming the option and the value, status 2. The option at
// fault is the first whose prefix of the command line fails (with every
// -f, which velmora needs to accept any command line).
static void comprueba_base(const estudio_t &e) {
    std::vector<std::vector<std::string>> opciones;
    std::vector<std::string> ficheros;
    for (size_t i = 0; i < e.base.size(); i++) {
        const std::string &a = e.base[i];
        const opcion_velmora_t *o = busca_opcion(a);
        if (!o) {
            if (a.empty() || a[0] != '-')
                error_uso("Argumento inesperado '" + a + "' (las opciones de velmora empiezan por -)");
            error_uso("Opción de velmora desconocida '" + a + "'");
        }
        if (o->con_valor && i + 1 >= e.base.size()) error_uso("Falta el valor de " + a);
        std::vector<std::string> op = {a};
        if (o->con_valor) op.push_back(e.base[++i]);
        if (o->letra == 'f') ficheros.insert(ficheros.end(), op.begin(), op.end());
        opciones.push_back(op);
    }
    // A varied program counts as one: velmora needs a file to accept any
    // command line.
    for (const variacion_t &v : e.variaciones)
        if (v.opcion == "-f" && ficheros.empty()) {
            ficheros = {"-f", v.valores[0]};
            opciones.push_back(ficheros);
        }
    for (const variacion_t &v : e.variaciones) {
        if (!busca_opcion(v.opcion))
            error_uso("Opción de velmora desconocida '" + v.opcion + "' en --variar '" + v.texto + "'");
        if (!busca_opcion(v.opcion)->con_valor)
            error_uso("La opción de velmora " + v.opcion + " no lleva valor: no se puede variar ('" +
                      v.texto + "')");
    }
    std::vector<std::string> a = {nombre_programa};
    for (const auto &op : opciones) a.insert(a.end(), op.begin(), op.end());
    a.push_back("-s");
    std::string mensaje = mensaje_velmora(a);
    if (mensaje.empty()) return;
    for (const auto &op : opciones)
        if (op[0] == "-f") {
            std::string m = mensaje_velmora({nombre_programa, op[0], op[1], "-s"});
            if (!m.empty()) error_uso(opcion_y_valor(op[0], &op[1], m));
        }
    for (size_t j = 0; j < opciones.size(); j++) {
        std::vector<std::string> prefijo = {nombre_programa};
        prefijo.insert(prefijo.end(), ficheros.begin(), ficheros.end());
        for (size_t i = 0; i <= j; i++)
            if (opciones[i][0] != "-f") prefijo.insert(prefijo.end(), opciones[i].begin(), opciones[i].end());
        if (opciones[j][0] == "-f") prefijo.insert(prefijo.end(), opciones[j].begin(), opciones[j].end());
        std::string m = mensaje_velmora(prefijo);
        if (!m.empty())
            error_uso(opcion_y_valor(opciones[j][0],
                                     opciones[j].size() > 1 ? &opciones[j][1] : nullptr, m));
    }
    error_uso(mensaje == "-" ? "Opciones de velmora inválidas" : mensaje);
}

// Why velmora refuses run k (its parser said `mensaje`): the varied value
// it refuses alone on the base machine, else the two together.
static std::string rechazo(const estudio_t &e, int64_t k, const std::string &mensaje) {
    const std::vector<std::string> valores = valores_de(e, k);
    for (size_t i = 0; i < valores.size(); i++) {
        std::string m = mensaje_velmora(orden_velmora(e, k, static_cast<int>(i)));
        if (!m.empty()) return opcion_y_valor(e.variaciones[i].opcion, &valores[i], m);
    }
    std::string r = "Opciones de velmora";
    for (size_t i = 0; i < valores.size(); i++)
        r += (i ? " y " : " ") + e.variaciones[i].opcion + " '" + valores[i] + "'";
    return r + (mensaje == "-" ? " inválidas juntas" : ": " + mensaje);
}

// The first line with text of what a run or velmora printed.
static std::string primera_linea(const std::string &texto) {
    for (std::string linea : separa(texto, '\n')) {
        while (!linea.empty() && (linea.back() == ' ' || linea.back() == '\r')) linea.pop_back();
        size_t inicio = linea.find_first_not_of(' ');
        if (inicio != std::string::npos) return linea.substr(inicio);
    }
    return "";
}

// Assembles, links and loads the program of run k in a child (the
// assembler's state is global), standard output discarded: "" when it
// builds, else the assembler's line.
static std::string ensambla(const estudio_t &e, int64_t k) {
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) error_estudio("No se puede crear una tubería");
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) error_estudio("No se puede crear un proceso");
    if (pid == 0) {
        int nulo = open("/dev/null", O_RDWR);
        if (nulo >= 0) dup2(nulo, STDOUT_FILENO);
        dup2(tubo[1], STDERR_FILENO);
        fija_manejador_terminacion(detiene);
        try {
            configura(orden_velmora(e, k));
            construye_programa_solo();
        } catch (const parada_t &p) {
            std::fflush(stderr);
            _exit(p.estado != 0 ? p.estado : 1);
        }
        std::fflush(stderr);
        _exit(0);
    }
    close(tubo[1]);
    std::string texto;
    char b[4096];
    ssize_t n;
    while ((n = read(tubo[0], b, sizeof b)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && texto.size() < 65536) texto.append(b, static_cast<size_t>(n));
    close(tubo[0]);
    int fin = 0;
    while (waitpid(pid, &fin, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(fin) && WEXITSTATUS(fin) == 0) return "";
    std::string linea = primera_linea(texto);
    return linea.empty() ? "El programa no se puede ensamblar" : linea;
}

// The whole grid before anything is written: every varied value alone on
// the base machine, then every point (a value may be good alone and not
// with the other one, like -v and the base's -M), each with velmora's own
// parser (status 2); then each program assembled and linked once (status
// 1 with the assembler's line), so no error is found once per run.
static void comprueba_rejilla(const estudio_t &e) {
    std::vector<int64_t> paso(e.variaciones.size(), 1);
    for (size_t i = e.variaciones.size(); i-- > 1;)
        paso[i - 1] = paso[i] * static_cast<int64_t>(e.variaciones[i].valores.size());
    for (size_t i = 0; i < e.variaciones.size(); i++)
        for (size_t j = 0; j < e.variaciones[i].valores.size(); j++) {
            const int64_t k = static_cast<int64_t>(j) * paso[i];
            std::string m = mensaje_velmora(orden_velmora(e, k, static_cast<int>(i)));
            if (!m.empty()) error_uso(opcion_y_valor(e.variaciones[i].opcion, &e.variaciones[i].valores[j], m));
        }
    if (e.variaciones.size() > 1)
        for (int64_t k = 0; k < num_corridas(e); k++) {
            std::string m = mensaje_velmora(orden_velmora(e, k));
            if (!m.empty()) error_uso(rechazo(e, k, m));
        }
    // One program, or one per value of a varied -f.
    std::vector<int64_t> programas = {0};
    for (size_t i = 0; i < e.variaciones.size(); i++)
        if (e.variaciones[i].opcion == "-f") {
            programas.clear();
            for (size_t j = 0; j < e.variaciones[i].valores.size(); j++)
                programas.push_back(static_cast<int64_t>(j) * paso[i]);
        }
    for (int64_t k : programas) {
        std::string m = ensambla(e, k);
        if (!m.empty()) error_estudio(m);
    }
}

// ----------------------------------------------------------- the options

static std::string comillas_shell(const std::string &s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

static std::string carpeta_actual() {
    char dir[PATH_MAX];
    if (!getcwd(dir, sizeof dir)) error_estudio("No se puede leer la carpeta de trabajo");
    return dir;
}

static std::string absoluta(const std::string &ruta) {
    if (!ruta.empty() && ruta[0] == '/') return ruta;
    return carpeta_actual() + "/" + ruta;
}

static int64_t lee_numero(const char *texto, const char *opcion, int64_t minimo) {
    char *fin;
    errno = 0;
    int64_t n = std::strtoll(texto, &fin, 10);
    if (*texto == '\0' || *fin != '\0' || errno != 0 || n < minimo)
        error_uso(std::string("Valor inválido en ") + opcion + ": '" + texto + "'");
    return n;
}

// Where the plan goes: a regular file beside which a .sbatch can read it,
// or standard output, a device or a pipe (no .sbatch then).
static bool plan_en_fichero(const estudio_t &e) {
    struct stat info;
    return e.plan != "-" && !(stat(e.plan.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)));
}

// The options of the study; what remains is velmora's.
static estudio_t lee_estudio(int argc, char **argv) {
    estudio_t e;
    bool con_metrica = false;
    for (int i = 1; i < argc; i++) sin_control(argv[i]);
    for (int i = 0; i < argc; i++) e.orden += (i ? " " : "") + comillas_shell(argv[i]);
    // estudio.txt holds it; --reunir reads at most MAX_BYTES_DESCRIPCION.
    if (e.orden.size() + 32 > MAX_BYTES_DESCRIPCION)
        error_uso("La línea de órdenes pasa de " + std::to_string(MAX_BYTES_DESCRIPCION) + " bytes");
    auto valor = [&](int &i) -> const char * {
        if (i + 1 >= argc) error_uso(std::string("Falta el valor de ") + argv[i]);
        return argv[++i];
    };
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--variar") {
            e.variaciones.push_back(lee_variacion(valor(i)));
        } else if (a == "--salida") {
            e.salida = valor(i);
        } else if (a == "-j") {
            e.trabajos = static_cast<int>(lee_numero(valor(i), "-j", 1));
        } else if (a == "--plan") {
            e.plan = valor(i);
        } else if (a == "--sbatch") {
            e.sbatch = valor(i);
        } else if (a == "--por-tarea") {
            e.por_tarea = lee_numero(valor(i), "--por-tarea", 1);
        } else if (a == "--max-array") {
            e.max_array = lee_numero(valor(i), "--max-array", 1);
        } else if (a == "--sbatch-opcion") {
            e.opciones_sbatch.push_back(valor(i));
            // One #SBATCH line each: an option of sbatch, never a path alone.
            if (e.opciones_sbatch.back().compare(0, 2, "--") != 0 || e.opciones_sbatch.back().size() < 3)
                error_uso("--sbatch-opcion '" + e.opciones_sbatch.back() +
                          "' no es una opción de sbatch (por ejemplo --sbatch-opcion --time=10:00)");
        } else if (a == "--reunir") {
            e.reunir = valor(i);
        } else if (a == "--metrica") {
            e.metrica = valor(i);
            con_metrica = true;
            const bool huecos = e.metrica.compare(0, std::strlen(PREFIJO_HUECOS), PREFIJO_HUECOS) == 0 &&
                                e.metrica.size() > std::strlen(PREFIJO_HUECOS);
            if (e.metrica != "ipc" && e.metrica != "ciclos" && e.metrica != "tasa_acierto" && !huecos)
                error_uso("Métrica desconocida '" + e.metrica +
                          "' (ipc, ciclos, tasa_acierto o huecos_<causa>)");
        } else if (a == "--ganancias") {
            e.ganancias = true;
        } else if (a == "--fila") {
            e.fila = lee_numero(valor(i), "--fila", 0);
        } else if (a == "-t" || a == "-g" || a == "-J" || a == "-c") {
            error_uso("La opción " + a + " no se admite en un estudio");
        } else if (a == "--help" || a == "-h") {
            uso_estudio(true);
        } else if (a.size() >= 2 && a[0] == '-' && a[1] == '-') {
            error_uso("Opción desconocida '" + a + "' (" + nombre_programa + " --help da el uso)");
        } else {
            e.base.push_back(a);
        }
    }
    if (!e.reunir.empty()) {
        if (argc != (con_metrica ? 5 : 3)) error_uso("--reunir sólo admite --metrica");
        return e;
    }
    if (e.variaciones.empty())
        error_uso("Falta --variar (por ejemplo --variar \"-r 4,8,16\")");
    if (e.plan.empty() &&
        (!e.sbatch.empty() || e.por_tarea > 0 || e.max_array > 0 || !e.opciones_sbatch.empty()))
        error_uso("--sbatch, --por-tarea, --max-array y --sbatch-opcion van con --plan");
    if (!e.plan.empty() && !e.sbatch.empty() && !plan_en_fichero(e))
        error_uso("--sbatch necesita el plan en un fichero (el .sbatch lo lee), no en '" + e.plan + "'");
    // A study draws only what its rows will have: a lost-slot cause of
    // this build's table.
    if (e.metrica.compare(0, std::strlen(PREFIJO_HUECOS), PREFIJO_HUECOS) == 0) {
        bool conocida = false;
        for (const texto_causa_t &t : textos_causa)
            conocida = conocida || e.metrica == std::string(PREFIJO_HUECOS) + t.clave;
        if (!conocida) {
            std::string claves;
            for (const texto_causa_t &t : textos_causa) claves += std::string(claves.empty() ? "" : ", ") + t.clave;
            error_uso("Métrica desconocida '" + e.metrica + "' (las causas de huecos_: " + claves + ")");
        }
    }
    if (e.variaciones.size() > 2) error_uso("Como máximo dos --variar (una rejilla)");
    if (e.variaciones.size() == 2 && e.variaciones[0].opcion == e.variaciones[1].opcion)
        error_uso("Las dos --variar nombran la misma opción " + e.variaciones[0].opcion);
    const int64_t n = num_corridas(e);
    if (n > MAX_CORRIDAS)
        error_uso("Demasiadas simulaciones en la rejilla (" + std::to_string(n) + "; como máximo " +
                  std::to_string(MAX_CORRIDAS) + ")");
    // A plan's command carries only its own values: a one-point grid whose
    // row is K. Over a whole grid, K is a point of it.
    if (e.fila >= (n == 1 ? MAX_CORRIDAS : n))
        error_uso("--fila fuera de la rejilla (" + std::to_string(n == 1 ? MAX_CORRIDAS : n) +
                  " simulaciones)");
    return e;
}

// ------------------------------------------------------------- the runs

std::string nombre_fila(int64_t k) {
    char nombre[32];
    std::snprintf(nombre, sizeof nombre, "%05" PRId64 ".csv", k);
    return nombre;
}

// "NNNNN.csv", or ".NNNNN.csv.XXXXXX" (a temporary of escribe_fichero_en).
bool es_fichero_de_fila(const char *nombre) {
    const char *p = nombre + (nombre[0] == '.');
    size_t cifras = std::strspn(p, "0123456789");
    if (cifras < 5 || std::strncmp(p + cifras, ".csv", 4) != 0) return false;
    p += cifras + 4;
    if (nombre[0] != '.') return *p == '\0';
    return p[0] == '.' && std::strlen(p + 1) == 6;
}

// ------------------------------------------------------- files, safely

static bool escribe_todo(int fd, const std::string &contenido) {
    size_t hecho = 0;
    while (hecho < contenido.size()) {
        ssize_t n = write(fd, contenido.data() + hecho, contenido.size() - hecho);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        hecho += static_cast<size_t>(n);
    }
    return true;
}

bool escribe_fichero_en(int dir, const std::string &nombre, const escritor_t &contenido) {
    static const char LETRAS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string temporal;
    int fd = -1;
    for (int intento = 0; fd < 0 && intento < 100; intento++) {
        unsigned char azar[6];
        if (getrandom(azar, sizeof azar, 0) != static_cast<ssize_t>(sizeof azar))
            for (unsigned char &c : azar) c = static_cast<unsigned char>(std::rand());
        temporal = "." + nombre + ".";
        for (unsigned char c : azar) temporal += LETRAS[c % (sizeof LETRAS - 1)];
        fd = openat(dir, temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool bien = contenido(fd);
    int motivo = errno;
    if (close(fd) != 0 && bien) {
        bien = false;
        motivo = errno;
    }
    if (bien && renameat(dir, temporal.c_str(), dir, nombre.c_str()) != 0) {
        bien = false;
        motivo = errno;
    }
    if (!bien) {
        unlinkat(dir, temporal.c_str(), 0);
        errno = motivo;
    }
    return bien;
}

bool escribe_fichero_en(int dir, const std::string &nombre, const std::string &contenido) {
    return escribe_fichero_en(dir, nombre, [&](int fd) { return escribe_todo(fd, contenido); });
}

bool escribe_fichero(const std::string &ruta, const escritor_t &contenido, bool dispositivo) {
    struct stat info;
    if (dispositivo && stat(ruta.c_str(), &info) == 0 &&
        (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
        int fd = open(ruta.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        bool bien = contenido(fd);
        int motivo = errno;
        if (close(fd) != 0 && bien) return false;
        errno = motivo;
        return bien;
    }
    size_t barra = ruta.rfind('/');
    std::string carpeta = barra == std::string::npos ? "." : ruta.substr(0, barra + 1);
    std::string nombre = barra == std::string::npos ? ruta : ruta.substr(barra + 1);
    if (nombre.empty() || nombre == "." || nombre == "..") {
        errno = EISDIR;
        return false;
    }
    int dir = open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool bien = escribe_fichero_en(dir, nombre, contenido);
    int motivo = errno;
    close(dir);
    errno = motivo;
    return bien;
}

lectura_t lee_regular(int dir, const char *nombre, size_t limite, std::string &texto) {
    texto.clear();
    // Non-blocking: a FIFO opens at once and is then refused as not regular.
    int fd = openat(dir, nombre, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? lectura_t::falta
                       : errno == ELOOP ? lectura_t::no_regular
                                        : lectura_t::error;
    struct stat info;
    lectura_t r = lectura_t::bien;
    if (fstat(fd, &info) != 0) r = lectura_t::error;
    else if (!S_ISREG(info.st_mode)) r = lectura_t::no_regular;
    else if (static_cast<uint64_t>(info.st_size) > limite) r = lectura_t::grande;
    char b[4096];
    while (r == lectura_t::bien) {
        ssize_t n = read(fd, b, sizeof b);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) r = lectura_t::error;
        if (n <= 0) break;
        texto.append(b, static_cast<size_t>(n));
        if (texto.size() > limite) r = lectura_t::grande;  // grew while read
    }
    close(fd);
    if (r != lectura_t::bien) texto.clear();
    return r;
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
// The widest row (every figure and, with --ganancias, a gain per cause) is
// what estudio.h sizes a data line for: 64 figures.
static_assert(NUM_METRICAS + NUM_CAUSAS <= 64, "a row's figures must fit a data line");

std::string cabecera_csv(const std::vector<std::string> &opciones, bool ganancias) {
    std::string c;
    for (const std::string &o : opciones) c += campo_csv(o) + ",";
    c += "ciclos,instrucciones,ipc,saltos_buscados,saltos_ejecutados,saltos_acertados,tasa_acierto";
    for (const columna_ocupacion_t &o : OCUPACION)
        c += std::string(",max_") + o.nombre + ",media_" + o.nombre;
    // Where the commit slots went (-x), one column per cause's key: every
    // row's huecos_ columns add up to cycles x commit width.
    for (const texto_causa_t &t : textos_causa) c += std::string(",huecos_") + t.clave;
    if (ganancias)
        for (const texto_causa_t &t : textos_causa) c += std::string(",") + PREFIJO_GANA + t.clave;
    return c + ",error";
}

// The same figures and formats as velmora's statistics.
static std::string metricas(bool con_ganancias_) {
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
    // velmora -x's "-" is an empty cell.
    if (con_ganancias_)
        for (const ganancia_t &g : ganancias) r += (g.medida ? std::to_string(g.huecos) : std::string()) + ",";
    return r;
}

// Writes the row file of grid point k, whole or not at all.
static bool escribe_fila(const estudio_t &e, int64_t k, const std::string &datos) {
    std::vector<std::string> opciones;
    for (const variacion_t &v : e.variaciones) opciones.push_back(v.opcion);
    std::string fila;
    for (const std::string &v : valores_de(e, k)) fila += campo_csv(v) + ",";
    fila += datos;
    return escribe_fichero_en(e.dir_filas, nombre_fila(e.fila_base + k),
                              cabecera_csv(opciones, e.ganancias) + "\n" + fila + "\n");
}

// The first line of what a failed run printed on standard error.
static std::string primer_mensaje(const std::string &fichero) {
    int fd = open(fichero.c_str(), O_RDONLY | O_CLOEXEC);
    std::string texto;
    if (fd >= 0) {
        char b[4096];
        ssize_t n;
        while (texto.size() < 65536 && ((n = read(fd, b, sizeof b)) > 0 || (n < 0 && errno == EINTR)))
            if (n > 0) texto.append(b, static_cast<size_t>(n));
        close(fd);
    }
    return primera_linea(texto);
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

// Statuses of a run besides velmora's own.
constexpr int SALIDA_LIMITE_CICLOS = 3;
constexpr int SALIDA_SIN_FILA = 4;

// One run in this process (a worker): velmora's parser and driver, its
// messages on standard error. Its status: 0 with its row written.
static int corrida(const estudio_t &e, int64_t k) {
    // A varied value velmora rejects: one line for the row, like the base's.
    std::vector<std::string> a = orden_velmora(e, k);
    std::string mensaje = mensaje_velmora(a);
    if (!mensaje.empty()) {
        std::fprintf(stderr, "%s\n", rechazo(e, k, mensaje).c_str());
        return SALIDA_USO;
    }
    // mensaje_velmora left the configuration of `a` in place.
    fija_manejador_terminacion(detiene);
    int estado = 0;
    try {
        if (e.ganancias) {
            mide_ganancias(a);
            mensaje_velmora(a);  // the base's configuration again
        }
        f_explica = 1;  // the huecos_ columns
        simula();
    } catch (const parada_t &p) {
        estado = p.estado != 0 ? p.estado : 1;
    }
    fija_manejador_terminacion(nullptr);
    std::fflush(stdout);
    if (estado != 0) return estado;
    if (estat.ciclos >= ciclos_maximos) return SALIDA_LIMITE_CICLOS;
    if (escribe_fila(e, k, metricas(e.ganancias))) return 0;
    std::fprintf(stderr, "%s: No se puede escribir la fila %s: %s\n", nombre_programa,
                 nombre_fila(e.fila_base + k).c_str(), error_sistema(errno));
    return SALIDA_SIN_FILA;
}

// A worker: a process that runs one run after another in its own folder
// (the simulator writes _consola.txt, _log.txt and the trace in the
// working folder), standard input empty, standard output discarded,
// standard error in its errores.txt, emptied before each run. The parent
// hands it run numbers on `orden` and reads one status byte per run on
// `respuesta`. No fork, exec or folder per run: a run costs only its
// simulation. A run that stops velmora with an error ends the worker after
// its status, so no later run starts from the state of a stopped one.
struct trabajador_t {
    pid_t pid = -1;
    int orden = -1, respuesta = -1;  // the parent's ends
    std::string carpeta;
    int64_t k = -1;  // run in hand; -1 none
};

static bool lee_todo(int fd, void *dato, size_t n) {
    size_t hecho = 0;
    while (hecho < n) {
        ssize_t r = read(fd, static_cast<char *>(dato) + hecho, n - hecho);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        hecho += static_cast<size_t>(r);
    }
    return true;
}

[[noreturn]] static void bucle_trabajador(const estudio_t &e, int orden, int respuesta,
                                          const std::string &carpeta) {
    int nulo = open("/dev/null", O_RDWR);
    int errores = open((carpeta + "/errores.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (nulo < 0 || errores < 0 || chdir(carpeta.c_str()) != 0) _exit(SALIDA_SIN_FILA);
    dup2(nulo, STDIN_FILENO);
    dup2(nulo, STDOUT_FILENO);
    dup2(errores, STDERR_FILENO);
    close(nulo);
    close(errores);
    int64_t k;
    while (lee_todo(orden, &k, sizeof k)) {
        if (ftruncate(STDERR_FILENO, 0) != 0 || lseek(STDERR_FILENO, 0, SEEK_SET) < 0) _exit(SALIDA_SIN_FILA);
        const int estado = corrida(e, k);
        std::fflush(stdout);
        std::fflush(stderr);
        const unsigned char byte = static_cast<unsigned char>(estado > 0 && estado < 256 ? estado : 1);
        const unsigned char cero = 0;
        if (write(respuesta, estado == 0 ? &cero : &byte, 1) != 1 || estado != 0) _exit(0);
    }
    _exit(0);
}

// TMPDIR when set, else /tmp.
static std::string carpeta_temporal() {
    const char *t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// The failure row of run k: its message, or how its worker ended.
static bool fila_fallida(const estudio_t &e, int64_t k, const std::string &carpeta, int estado,
                         bool senal) {
    std::string mensaje = senal ? "" : primer_mensaje(carpeta + "/errores.txt");
    char b[96];
    if (senal) {
        std::snprintf(b, sizeof b, "terminada por la señal %d", estado);
        mensaje = b;
    } else if (mensaje.empty()) {
        std::snprintf(b, sizeof b, "terminada con estado %d", estado);
        mensaje = b;
    }
    // What a run printed is shown, not obeyed, and fits a row.
    mensaje = visible(mensaje);
    if (mensaje.size() > MAX_BYTES_ERROR) {
        size_t corte = MAX_BYTES_ERROR - 3;
        while (corte > 0 && (static_cast<unsigned char>(mensaje[corte]) & 0xc0) == 0x80) corte--;
        mensaje = mensaje.substr(0, corte) + "...";
    }
    const size_t columnas = NUM_METRICAS + (e.ganancias ? NUM_CAUSAS : 0);
    if (escribe_fila(e, k, std::string(columnas, ',') + campo_csv(mensaje))) return true;
    std::fprintf(stderr, "%s: No se puede escribir '%s/filas/%s': %s\n", nombre_programa,
                 e.salida.c_str(), nombre_fila(e.fila_base + k).c_str(), error_sistema(errno));
    return false;
}

// A signal that ends the study (Ctrl-C, kill, a closed terminal): noted by
// the handler, acted on by the parent's loop, which stops its workers and
// removes their folders before ending by the same signal.
static volatile sig_atomic_t senal_recibida = 0;
static void anota_senal(int s) { senal_recibida = s; }

// Runs `corridas` on at most `trabajos` workers; true when every run
// ended well. Rows are files by run number, so the result is the same
// whatever the number of workers and the order they finish in.
static bool ejecuta(const estudio_t &e, const std::vector<int64_t> &corridas, int trabajos) {
    signal(SIGPIPE, SIG_IGN);  // a worker that died is seen on its answer pipe
    // The signals stay blocked but while the parent waits in ppoll, so
    // none is lost between a check and the wait.
    sigset_t finales, antes;
    sigemptyset(&finales);
    struct sigaction accion {};
    accion.sa_handler = anota_senal;
    sigemptyset(&accion.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&finales, s);
        sigaction(s, &accion, nullptr);
    }
    sigprocmask(SIG_BLOCK, &finales, &antes);
    std::vector<trabajador_t> t(static_cast<size_t>(std::clamp<int64_t>(
        trabajos, 1, std::max<int64_t>(1, static_cast<int64_t>(corridas.size())))));
    size_t siguiente = 0;
    bool todas = true;

    auto entrega = [&](trabajador_t &w) {
        if (siguiente < corridas.size()) {
            w.k = corridas[siguiente++];
            if (write(w.orden, &w.k, sizeof w.k) == static_cast<ssize_t>(sizeof w.k)) return;
        } else w.k = -1;
        close(w.orden);  // no more runs: the worker ends
        w.orden = -1;
    };
    auto arranca = [&](trabajador_t &w) {
        if (w.carpeta.empty()) {
            std::string plantilla = carpeta_temporal() + "/velmora-estudio.XXXXXX";
            if (!mkdtemp(plantilla.data()))
                error_estudio("No se puede crear una carpeta temporal en '" + carpeta_temporal() +
                              "': " + error_sistema(errno));
            w.carpeta = plantilla;
        }
        int a[2], b[2];
        if (pipe2(a, O_CLOEXEC) != 0 || pipe2(b, O_CLOEXEC) != 0)
            error_estudio("No se puede crear una tubería");
        std::fflush(stdout);
        std::fflush(stderr);
        pid_t pid = fork();
        if (pid < 0) error_estudio("No se puede crear un proceso");
        if (pid == 0) {
            // A worker ends at once on the signals that end the study.
            for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
            sigprocmask(SIG_SETMASK, &antes, nullptr);
            // The other workers' pipes are theirs: an open end here would
            // keep them from seeing the end of their orders.
            for (const trabajador_t &x : t) {
                if (x.orden >= 0) close(x.orden);
                if (x.respuesta >= 0) close(x.respuesta);
            }
            close(a[1]);
            close(b[0]);
            bucle_trabajador(e, a[0], b[1], w.carpeta);
        }
        close(a[0]);
        close(b[1]);
        w.pid = pid;
        w.orden = a[1];
        w.respuesta = b[0];
        entrega(w);
    };
    for (trabajador_t &w : t)
        if (siguiente < corridas.size()) arranca(w);

    for (;;) {
        std::vector<pollfd> p;
        std::vector<trabajador_t *> de;
        for (trabajador_t &w : t)
            if (w.respuesta >= 0) {
                p.push_back({w.respuesta, POLLIN, 0});
                de.push_back(&w);
            }
        if (p.empty()) break;
        if (ppoll(p.data(), p.size(), nullptr, &antes) < 0 && errno != EINTR)
            error_estudio("Error esperando a las simulaciones");
        if (senal_recibida != 0) {
            for (trabajador_t &w : t)
                if (w.respuesta >= 0) kill(w.pid, SIGTERM);
            for (trabajador_t &w : t)
                if (w.respuesta >= 0)
                    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
                    }
            for (const trabajador_t &w : t)
                if (!w.carpeta.empty()) borra_carpeta(w.carpeta);
            signal(senal_recibida, SIG_DFL);
            sigprocmask(SIG_SETMASK, &antes, nullptr);
            raise(senal_recibida);
            _exit(128 + senal_recibida);
        }
        for (size_t i = 0; i < p.size(); i++) {
            if (!p[i].revents) continue;
            trabajador_t &w = *de[i];
            unsigned char estado;
            ssize_t n = read(w.respuesta, &estado, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n == 1 && estado == 0) {
                entrega(w);
                continue;
            }
            // The worker ends: after a failed run (n == 1), with no more
            // orders, or killed.
            close(w.respuesta);
            w.respuesta = -1;
            if (w.orden >= 0) close(w.orden);
            w.orden = -1;
            int fin = 0;
            while (waitpid(w.pid, &fin, 0) < 0 && errno == EINTR) {
            }
            if (w.k >= 0) {
                todas = false;
                if (n == 1) fila_fallida(e, w.k, w.carpeta, estado, false);
                else if (WIFSIGNALED(fin)) fila_fallida(e, w.k, w.carpeta, WTERMSIG(fin), true);
                else fila_fallida(e, w.k, w.carpeta, WIFEXITED(fin) ? WEXITSTATUS(fin) : 1, false);
                w.k = -1;
            }
            if (siguiente < corridas.size()) arranca(w);
        }
    }
    for (const trabajador_t &w : t)
        if (!w.carpeta.empty()) borra_carpeta(w.carpeta);
    sigprocmask(SIG_SETMASK, &antes, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    return todas;
}

// ------------------------------------------------------------ the study

// The study's folder, opened. It is the study's when it was just made,
// is empty, or holds a regular estudio.txt; otherwise nothing is written
// into it (its index.html and its files are somebody else's).
static int abre_carpeta(const std::string &dir, bool nueva) {
    if (nueva && mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        error_estudio("No se puede crear la carpeta '" + dir + "': " + error_sistema(errno));
    int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) error_estudio("No se puede abrir la carpeta '" + dir + "': " + error_sistema(errno));
    struct stat info;
    if (fstatat(d, "estudio.txt", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
        return d;
    bool vacia = true;
    if (DIR *l = opendir(dir.c_str())) {
        while (dirent *x = readdir(l))
            if (std::strcmp(x->d_name, ".") && std::strcmp(x->d_name, "..")) vacia = false;
        closedir(l);
    }
    if (!nueva || !vacia)
        error_estudio("'" + dir + "' no es la carpeta de un estudio (falta estudio.txt)" +
                      (nueva ? " y no está vacía: no se escribe en ella" : ""));
    return d;
}

// DIR/filas, made or opened without following a link. With `limpia`, the
// row files of an earlier study there go (they would be merged with ours);
// no other name is touched.
static int abre_filas(int d, const std::string &dir, bool limpia) {
    if (mkdirat(d, "filas", 0777) != 0 && errno != EEXIST)
        error_estudio("No se puede crear la carpeta '" + dir + "/filas': " + error_sistema(errno));
    int f = openat(d, "filas", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (f < 0)
        error_estudio("'" + dir + "/filas' no es una carpeta (un enlace no se sigue): " +
                      error_sistema(errno));
    if (limpia) {
        int copia = dup(f);
        DIR *l = copia >= 0 ? fdopendir(copia) : nullptr;
        if (!l) error_estudio("No se puede leer la carpeta '" + dir + "/filas'");
        std::vector<std::string> viejas;
        while (dirent *x = readdir(l)) {
            struct stat info;
            if (es_fichero_de_fila(x->d_name) &&
                fstatat(f, x->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
                viejas.push_back(x->d_name);
        }
        closedir(l);
        for (const std::string &n : viejas)
            if (unlinkat(f, n.c_str(), 0) != 0 && errno != ENOENT)
                error_estudio("No se puede borrar '" + dir + "/filas/" + n + "': " +
                              error_sistema(errno));
    }
    return f;
}

// DIR/estudio.txt (the number of runs and the command line, what --reunir
// needs beside the rows), then DIR/filas emptied of earlier rows.
static void prepara_estudio(estudio_t &e) {
    int d = abre_carpeta(e.salida, true);
    if (!escribe_fichero_en(d, "estudio.txt",
                            std::to_string(num_corridas(e)) + "\n" + e.orden + "\n"))
        error_estudio("No se puede escribir '" + e.salida + "/estudio.txt': " + error_sistema(errno));
    e.dir_filas = abre_filas(d, e.salida, true);
    close(d);
}

// One plan line: only run k's own values, so the plan grows with the grid.
static std::string linea_plan(const estudio_t &e, const std::string &cwd,
                              const std::string &ejecutable, int64_t k) {
    std::string l = "cd " + comillas_shell(cwd) + " && " + comillas_shell(ejecutable) + " --fila " +
                    std::to_string(k) + " --salida " + comillas_shell(e.salida);
    if (e.ganancias) l += " --ganancias";
    for (const std::string &a : e.base) l += " " + comillas_shell(a);
    std::vector<std::string> valores = valores_de(e, k);
    for (size_t i = 0; i < valores.size(); i++)
        l += " --variar " + comillas_shell(e.variaciones[i].opcion + " " + valores[i]);
    return l + "\n";
}

// Runs per Slurm array task unless --por-tarea says: a plan line costs
// about 10 to 40 ms (a process, the checks, a 1-ms run of the examples),
// so a task runs for a few seconds and the array stays short.
constexpr int64_t POR_TAREA = 200;
// Slurm's default MaxArraySize is 1001: task ids 1 to 1000 per submission
// unless --max-array says what the cluster allows.
constexpr int64_t MAX_TAREAS_ARRAY = 1000;

// The Slurm script: task t runs the plan's lines (t-1)*N+1 to t*N one
// after another (each a self-contained command), and fails when one did.
// Submitted from the study folder, so its log (slurm-JOB_TASK.txt) lands
// there with no path on an #SBATCH line; more tasks than one array holds
// go in submissions of MAX_TAREAS_ARRAY, the first argument the offset.
static std::string texto_sbatch(const estudio_t &e, const std::string &ejecutable,
                                const std::string &sbatch) {
    const int64_t n = num_corridas(e), por = e.por_tarea > 0 ? e.por_tarea : POR_TAREA;
    const int64_t tareas = (n + por - 1) / por;
    const int64_t max_array = e.max_array > 0 ? e.max_array : MAX_TAREAS_ARRAY;
    const std::string q_salida = comillas_shell(e.salida), q_sbatch = comillas_shell(absoluta(sbatch));
    std::string envio = "#   cd " + q_salida + " && sbatch --wait " + q_sbatch + "\n";
    if (tareas > max_array) {
        envio = "# Son " + std::to_string(tareas) + " tareas, más de las " + std::to_string(max_array) +
                " de un array (el MaxArraySize de Slurm es 1001 por omisión;\n"
                "# --max-array al hacer el plan): se envía en partes, cada una con su desplazamiento:\n";
        for (int64_t desde = 0; desde < tareas; desde += max_array) {
            const int64_t cuantas = std::min(max_array, tareas - desde);
            envio += "#   cd " + q_salida + " && sbatch --wait" +
                     (desde ? " --array=1-" + std::to_string(cuantas) : "") + " " + q_sbatch +
                     (desde ? " " + std::to_string(desde) : "") + "\n";
        }
    }
    std::string s = "#!/bin/sh\n"
                    "# Slurm: " + std::to_string(n) + " simulaciones, " + std::to_string(por) +
                    " por tarea del array (--por-tarea), " + std::to_string(tareas) +
                    (tareas == 1 ? " tarea" : " tareas") + ". Se envía desde la carpeta del estudio,\n"
                    "# donde queda el registro de cada tarea (slurm-TRABAJO_TAREA.txt):\n" + envio +
                    "# --time, --partition, --account...: en la línea de sbatch o con\n"
                    "# --sbatch-opcion al hacer el plan. Al terminar todas:\n"
                    "#   " + comillas_shell(ejecutable) + " --reunir " + q_salida + "\n"
                    "#SBATCH --job-name=velmora-estudio\n"
                    "#SBATCH --array=1-" + std::to_string(std::min(tareas, max_array)) + "\n"
                    "#SBATCH --ntasks=1\n"
                    "#SBATCH --cpus-per-task=1\n"
                    "#SBATCH --output=slurm-%A_%a.txt\n";
    for (const std::string &o : e.opciones_sbatch) s += "#SBATCH " + o + "\n";
    s += "tarea=$(( ${1:-0} + SLURM_ARRAY_TASK_ID ))\n"
         "primera=$(( (tarea - 1) * " + std::to_string(por) + " + 1 ))\n"
         "ultima=$(( tarea * " + std::to_string(por) + " ))\n"
         "sed -n \"${primera},${ultima}p\" " + comillas_shell(absoluta(e.plan)) +
         " | { estado=0; while IFS= read -r orden; do sh -c \"$orden\" </dev/null || estado=1; done; exit $estado; }\n";
    return s;
}

static void escribe_plan(const estudio_t &e) {
    char ejecutable[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", ejecutable, sizeof ejecutable - 1);
    if (n <= 0) error_estudio("No se puede saber la ruta del programa");
    ejecutable[n] = '\0';
    const std::string cwd = carpeta_actual();
    sin_control(ejecutable);
    sin_control(cwd);
    // Line by line: the plan's size is bounded by the disk, not by memory.
    auto plan = [&](int fd) {
        for (int64_t k = 0; k < num_corridas(e); k++)
            if (!escribe_todo(fd, linea_plan(e, cwd, ejecutable, k))) return false;
        return true;
    };
    const std::string reunir = comillas_shell(ejecutable) + " --reunir " + comillas_shell(e.salida);
    if (e.plan == "-") {
        std::fflush(stdout);
        if (!plan(STDOUT_FILENO))
            error_estudio(std::string("No se puede escribir el plan en la salida estándar: ") + error_sistema(errno));
        std::fprintf(stderr, "%s: %" PRId64 " órdenes en la salida estándar; después: %s\n", nombre_programa,
                     num_corridas(e), reunir.c_str());
        return;
    }
    const bool con_sbatch = plan_en_fichero(e);
    if (!escribe_fichero(e.plan, plan, true))
        error_estudio("No se puede escribir '" + e.plan + "': " + error_sistema(errno));
    if (!con_sbatch) {
        std::fprintf(stderr, "%s: %" PRId64 " órdenes en '%s'; después: %s\n", nombre_programa,
                     num_corridas(e), e.plan.c_str(), reunir.c_str());
        return;
    }
    const std::string sbatch = e.sbatch.empty() ? e.plan + ".sbatch" : e.sbatch;
    const std::string s = texto_sbatch(e, ejecutable, sbatch);
    if (!escribe_fichero(sbatch, [&](int fd) { return escribe_todo(fd, s); }, false))
        error_estudio("No se puede escribir '" + sbatch + "': " + error_sistema(errno));
    std::fprintf(stderr, "%s: %" PRId64 " órdenes en '%s' (Slurm: '%s', desde la carpeta del estudio); después: %s\n",
                 nombre_programa, num_corridas(e), e.plan.c_str(), sbatch.c_str(), reunir.c_str());
}

int estudio_main(int argc, char **argv) {
    nombre_programa = argc > 0 ? argv[0] : "velmora-estudio";
    // A file-size limit makes a write fail (and its temporary go) instead
    // of killing the study half-way.
    signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) uso_estudio(false);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velmora-estudio %s\n", VELMORA_VERSION);
        return 0;
    }
    estudio_t e = lee_estudio(argc, argv);
    if (!e.reunir.empty()) {
        int64_t fallidas = 0;
        return reune(e.reunir, nombre_programa, e.metrica, &fallidas) && fallidas == 0 ? 0 : 1;
    }

    // The base machine, every varied value and point of the grid and the
    // program, checked once here before anything is written.
    comprueba_base(e);
    comprueba_rejilla(e);
    // The runs work in other folders.
    for (size_t i = 0; i + 1 < e.base.size(); i++)
        if (e.base[i] == "-f") {
            e.base[i + 1] = absoluta(e.base[i + 1]);
            i++;
        }

    const std::string salida = e.salida;
    e.salida = absoluta(e.salida);
    e.carpeta_inicial = carpeta_actual();

    if (!e.plan.empty()) {
        prepara_estudio(e);
        escribe_plan(e);
        return 0;
    }
    if (e.fila >= 0) {
        // A plan's command: the folder was prepared by --plan, and its
        // estudio.txt says how many rows the study has.
        int d = abre_carpeta(e.salida, false);
        int64_t total = 0;
        std::string orden;
        if (lee_descripcion(d, total, orden) != lectura_t::bien)
            error_estudio("'" + e.salida + "/estudio.txt' falta o está dañado");
        if (e.fila >= total)
            error_uso("--fila " + std::to_string(e.fila) + " fuera de la rejilla del estudio (" +
                      std::to_string(total) + (total == 1 ? " simulación)" : " simulaciones)"));
        e.dir_filas = abre_filas(d, e.salida, false);
        close(d);
        if (num_corridas(e) == 1) {
            e.fila_base = e.fila;
            return ejecuta(e, {0}, 1) ? 0 : 1;
        }
        return ejecuta(e, {e.fila}, 1) ? 0 : 1;
    }
    prepara_estudio(e);
    std::vector<int64_t> todas;
    for (int64_t k = 0; k < num_corridas(e); k++) todas.push_back(k);
    int64_t nucleos = sysconf(_SC_NPROCESSORS_ONLN);
    int trabajos = e.trabajos > 0 ? e.trabajos : static_cast<int>(nucleos > 0 ? nucleos : 1);
    bool todas_bien = ejecuta(e, todas, trabajos);
    // reune says the failures (one line per kind) or what it wrote.
    int64_t fallidas = 0;
    if (!reune(salida, nombre_programa, e.metrica, &fallidas)) return 1;
    return todas_bien && fallidas == 0 ? 0 : 1;
}
