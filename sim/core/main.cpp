// Command line and program flow of velmora.
//
// Options are read strictly left to right, each overwriting what an earlier
// one set; an option is known by its first two characters. Every failure
// prints its message on standard error and ends through `termina`, so no
// partial configuration is ever run.
#include "main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ensamblador.h"
#include "etapas.h"
#include "etapas_comun.h"
#include "explica.h"
#include "fatal.h"
#include "ficheros.h"
#include "firma.h"
#include "ht.h"
#include "prediccion.h"
#include "programa.h"
#include "resumen.h"
#include "salida.h"
#include "textos.h"
#include "uso.h"

argumentos_t argumentos;

// Largest operator-record count one option may ask for: five of them still
// add up inside int32, and any such count fails the MAX_OPERADORES check.
constexpr int64_t MAX_REGISTROS_CLASE = INT32_MAX / 8;

[[noreturn]] static void uso() { error_fatal(USO, nombre_programa); }

// A message of the configuration table, then the usage text.
[[noreturn]] static void error_config(const char *formato) {
    std::fprintf(stderr, formato, nombre_programa);
    uso();
}

void configuracion_inicial() {
    restablece_configuracion();
    argumentos = argumentos_t{};
    argumentos.borrar_html = 1;
    f_explica = 0;
    presupuesto_salida_mb = SALIDA_OMISION_MB;
    salida_escrita = 0;
}

// Fields of -e, -l, -a and -m after the zero-means-default rule.
struct campos_operador_t {
    int num, lat, er, tl, te;
    char tipo;
};

// The option's fields where they are 0: the class's values of OMISION.
static campos_operador_t omision_de(const omision_clase_t &c) {
    return {c.num, c.lat, c.er, c.tl, c.te, 's'};
}

// Reads "num:lat:type:er" (or with -l "num:lat:type:tl:te"); the whole value
// must match, so a stray field or trailing text is a format error rather
// than something silently ignored.
static campos_operador_t lee_operador(char opcion, const char *valor, bool memoria,
                                      campos_operador_t omision) {
    char formato[64], formato_tipo[96], negativo[64], excesivo[80];
    std::snprintf(formato, sizeof formato, "%%s: Formato erroneo en el parámetro '%c'\n", opcion);
    std::snprintf(formato_tipo, sizeof formato_tipo,
                  "%%s: Formato erroneo en el tipo del operador del parámetro '%c'\n", opcion);
    std::snprintf(negativo, sizeof negativo, "%%s: Valor negativo en el parámetro '%c'\n", opcion);
    std::snprintf(excesivo, sizeof excesivo,
                  "%%s: Número de operadores excesivo en el parámetro '%c'\n", opcion);

    campos_operador_t c{};
    int fin = -1;
    int leidos = memoria ? std::sscanf(valor, "%d:%d:%c:%d:%d%n", &c.num, &c.lat, &c.tipo, &c.tl,
                                       &c.te, &fin)
                         : std::sscanf(valor, "%d:%d:%c:%d%n", &c.num, &c.lat, &c.tipo, &c.er, &fin);
    if (leidos != (memoria ? 5 : 4) || fin < 0 || valor[fin] != '\0') error_config(formato);
    if (c.tipo != 'c' && c.tipo != 's') error_config(formato_tipo);
    if (c.num < 0 || c.lat < 0 || c.er < 0 || c.tl < 0 || c.te < 0) error_config(negativo);
    if (c.num == 0) c.num = omision.num;
    if (c.lat == 0) c.lat = omision.lat;
    if (c.er == 0) c.er = omision.er;
    if (c.tl == 0) c.tl = omision.tl;
    if (c.te == 0) c.te = omision.te;
    if (c.tipo == 's' && int64_t{c.num} * c.lat > MAX_REGISTROS_CLASE) error_config(excesivo);
    return c;
}

static int32_t registros_operador(const campos_operador_t &c) {
    return c.tipo == 's' ? c.num * c.lat : c.num;
}

// -e, -a and -m: one operator class and its reservation stations.
static void opcion_clase(const campos_operador_t &c, int32_t &NUM_INICIO, int32_t &TEVAL,
                         int32_t &TAM_RS, int32_t &NUM_OPER) {
    NUM_INICIO = c.num;
    TEVAL = c.lat;
    TAM_RS = c.er;
    NUM_OPER = registros_operador(c);
}

// Whole-string decimal number; false when the text is not one.
static bool lee_entero(const char *valor, int64_t &n) {
    if (*valor == '\0') return false;
    char *fin;
    errno = 0;
    n = std::strtoll(valor, &fin, 10);
    return errno == 0 && *fin == '\0';
}

// -C n: the cycle limit.
static void opcion_C(const char *valor) {
    int64_t n;
    if (!lee_entero(valor, n) || n < 1 || n > MAX_CICLOS) {
        std::fprintf(stderr, "%s: Número máximo de ciclos inválido (de 1 a %u)\n", nombre_programa,
                     MAX_CICLOS);
        uso();
    }
    ciclos_maximos = static_cast<uint32_t>(n);
}

// -O n: the output budget in megabytes.
static void opcion_O(const char *valor) {
    int64_t n;
    if (!lee_entero(valor, n) || n < 1 || static_cast<uint64_t>(n) > SALIDA_MAXIMA_MB) {
        std::fprintf(stderr, "%s: Límite de salida inválido (de 1 a %" PRIu64 " MB)\n", nombre_programa,
                     SALIDA_MAXIMA_MB);
        uso();
    }
    presupuesto_salida_mb = static_cast<uint64_t>(n);
}

// -i desde:hasta: the window of cycles with pages; both ends included.
static void opcion_i(const char *valor) {
    int64_t desde, hasta;
    int fin = -1;
    if (std::sscanf(valor, "%" SCNd64 ":%" SCNd64 "%n", &desde, &hasta, &fin) != 2 || fin < 0 || valor[fin] != '\0')
        error_config("%s: Formato erroneo en el parámetro 'i'\n");
    if (desde < 1 || hasta < desde || hasta > MAX_CICLOS || hasta - desde >= MAX_VENTANA) {
        std::fprintf(stderr,
                     "%s: Ventana de ciclos inválida (desde 1, hasta no menor que desde, como "
                     "mucho %u ciclos)\n",
                     nombre_programa, MAX_VENTANA);
        uso();
    }
    visible_desde = static_cast<uint32_t>(desde);
    visible_hasta = static_cast<uint32_t>(hasta);
}

static void anade_fichero(const char *ruta) {
    if (argumentos.num_ficheros >= MAX_FICHEROS) {
        std::fprintf(stderr, "%s: Demasiados ficheros de entrada (máximo %d)\n", nombre_programa,
                     MAX_FICHEROS);
        uso();
    }
    if (std::strlen(ruta) >= MAX_RUTA) {
        std::fprintf(stderr, "%s: Ruta del fichero de entrada demasiado larga (máximo %d bytes)\n",
                     nombre_programa, MAX_RUTA - 1);
        uso();
    }
    struct stat info;
    if (stat(ruta, &info) != 0) {
        std::fprintf(stderr, "%s: Fichero de entrada '%s' no encontrado.\n", nombre_programa, ruta);
        uso();
    }
    // A folder opens but cannot be read: the scanner would stop later with
    // its own message.
    if (S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "%s: '%s' es una carpeta, no un fichero de entrada\n", nombre_programa,
                     ruta);
        uso();
    }
    const char *barra = std::strrchr(ruta, '/');
    const char *base = barra ? barra + 1 : ruta;
    size_t usado = std::strlen(nombre_fich);
    if (usado + 1 + std::strlen(base) >= sizeof nombre_fich) {
        std::fprintf(stderr,
                     "%s: Los nombres de los ficheros de entrada superan %d caracteres en total\n",
                     nombre_programa, TAM_NOMBRE_FICH - 1);
        uso();
    }
    std::snprintf(nombre_fich + usado, sizeof nombre_fich - usado, " %s", base);
    std::snprintf(argumentos.fichero[argumentos.num_ficheros].data(), MAX_RUTA, "%s", ruta);
    argumentos.num_ficheros++;
}

static void opcion_v(const char *valor) {
    if (argumentos.visto_M) {
        std::fprintf(stderr, "%s: La opción -M debe ir tras la opción - v\n", nombre_programa);
        termina(1);
    }
    int issue, bus, commit, fin = -1;
    if (std::sscanf(valor, "%d:%d:%d%n", &issue, &bus, &commit, &fin) != 3 || fin < 0 ||
        valor[fin] != '\0')
        error_config("%s: Formato erroneo en el parámetro 'v'\n");
    if (issue == 0) issue = 1;
    if (bus == 0) bus = 1;
    if (commit == 0) commit = 1;
    if (issue < 1 || issue > MAX_VIAS) error_config("%s: Número de vías en ISSUE inválido\n");
    if (bus < 1 || bus > MAX_VIAS) error_config("%s: Número de vías en el BUS inválido\n");
    if (commit < 1 || commit > MAX_VIAS) error_config("%s: Número de vías en COMMIT inválido\n");
    NUM_VIAS_ISSUE = issue;
    NUM_VIAS_BUS = bus;
    NUM_VIAS_COMMIT = commit;
}

static void opcion_M() {
    argumentos.visto_M = 1;
    int32_t n = NUM_VIAS_ISSUE;
    NUM_INICIO_ENTEROS = NUM_OPER_ENTEROS = n;
    NUM_INICIO_SUMREST = NUM_OPER_SUMREST = n;
    NUM_INICIO_MULTDIV = NUM_OPER_MULTDIV = n;
    NUM_INICIO_MEMDATOS = NUM_OPER_MEMDATOS = n;
    NUM_INICIO_DIRECCIONES = NUM_OPER_DIRECCIONES = n;
    TAM_RS_ENTEROS = 32 * n;
    TAM_RS_SUMREST = TAM_RS_MULTDIV = TAM_BUFFER_CARGA = TAM_BUFFER_ALMACEN = 16 * n;
}

static void opcion_p(const char *valor) {
    if (!std::strcmp(valor, "1")) tipo_predictor = PRED_1BIT;
    else if (!std::strcmp(valor, "2h")) tipo_predictor = PRED_2BIT_HIST;
    else if (!std::strcmp(valor, "2s")) tipo_predictor = PRED_2BIT_SAT;
    else if (!std::strcmp(valor, "p")) tipo_predictor = PRED_PERFECTO;
    else if (!std::strcmp(valor, "c")) tipo_predictor = PRED_CLARIVIDENTE;
    else if (!std::strncmp(valor, "pnt", 3)) tipo_predictor = PRED_NOT_TAKEN;
    else uso();
}

// Counter widths: positive and no wider than an int32 counter can hold.
static bool bits_validos(int bits) { return bits > 0 && bits <= MAX_BITS_CONTADOR; }

static void opcion_L(const char *valor) {
    int bits, entradas, historia, fin = -1;
    char subtipo;
    if (std::sscanf(valor, "%d:%c:%d:%d%n", &bits, &subtipo, &entradas, &historia, &fin) != 4 ||
        fin < 0 || valor[fin] != '\0')
        error_config("%s: Formato erroneo en el parámetro 'L'\n");
    if (subtipo != 'h' && subtipo != 's')
        error_config("%s: Formato erroneo en el subtipo de predictor (h ó s)\n");
    tipo_predictor = subtipo == 's' ? PRED_LOCAL_SAT : PRED_LOCAL_HIST;
    if (entradas < 0 || entradas > MAX_BUFFER_PREDIC) error_config("\n%s: Tamaño del BTB inválido\n");
    if (!bits_validos(bits)) error_config("\n%s: Num bits predictor local inválido\n");
    if (historia < 1 || historia > 4) error_config("\n%s: Num bits mascara global inválido\n");
    n_bits_pred_local = bits;
    subtipo_pred_local = subtipo;
    TAM_BUFFER_PREDIC = entradas;
    n_bits_branch_mask_local = historia;
}

static void opcion_G(const char *valor) {
    int bits, historia, fin = -1;
    char subtipo;
    if (std::sscanf(valor, "%d:%c:%d%n", &bits, &subtipo, &historia, &fin) != 3 || fin < 0 ||
        valor[fin] != '\0')
        error_config("%s: Formato erroneo en el parámetro 'G'\n");
    if (subtipo != 'h' && subtipo != 's')
        error_config("%s: Formato erroneo en el subtipo de predictor (h ó s)\n");
    tipo_predictor = subtipo == 's' ? PRED_GLOBAL_SAT : PRED_GLOBAL_HIST;
    if (!bits_validos(bits)) error_config("\n%s: Num bits predictor global inválido\n");
    if (historia < 1 || historia > 4) error_config("\n%s: Num bits mascara global inválido\n");
    n_bits_pred_global = bits;
    subtipo_pred_global = subtipo;
    n_bits_branch_mask_global = historia;
}

static void opcion_H(const char *valor) {
    int bits, fin = -1;
    if (std::sscanf(valor, "%d%n", &bits, &fin) != 1 || fin < 0 || valor[fin] != '\0')
        error_config("%s: Formato erroneo en el parámetro 'H'\n");
    if (!bits_validos(bits)) error_config("\n%s: Num bits predictor inválido\n");
    n_bits_pred_hybrid = bits;
    tipo_predictor = PRED_HIBRIDO;
}

// What the options leave unchecked one by one: the station total must fit
// the station table, and there must be something to run.
static void comprueba_configuracion() {
    int64_t estaciones = int64_t{TAM_RS_ENTEROS} + TAM_RS_SUMREST + TAM_RS_MULTDIV +
                         TAM_BUFFER_CARGA + TAM_BUFFER_ALMACEN;
    if (estaciones > MAX_ESTACIONES) {
        std::fprintf(stderr,
                     "%s: Número total de estaciones de reserva y buffers (%lld) superior a %d\n",
                     nombre_programa, static_cast<long long>(estaciones), MAX_ESTACIONES);
        uso();
    }
    if (argumentos.num_ficheros == 0) {
        std::fprintf(stderr, "%s: No se ha indicado ningún fichero de entrada\n", nombre_programa);
        uso();
    }
}

// The options followed by a value, and those that shape the machine and
// the program (what a quiet rerun keeps of the base's).
static constexpr const char OPCIONES_CON_VALOR[] = "ftgealmrvpbLGHdCiO";
static constexpr const char OPCIONES_DE_MAQUINA[] = "fealmrvMpbLGHdC";

void procesa_argumentos(int argc, char **argv) {
    if (argc < 2) uso();
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0') uso();
        char opcion = arg[1];
        const char *valor = nullptr;
        if (std::strchr(OPCIONES_CON_VALOR, opcion)) {
            if (i + 1 >= argc) uso();
            valor = argv[++i];
        }
        switch (opcion) {
        case 'f': anade_fichero(valor); break;
        case 't': abre_firma(valor); argumentos.firmas_activas = 1; break;
        case 'g': crea_firma(valor); argumentos.firmas_activas = 1; break;
        case 'w': f_etiquetas = 1; break;
        case 's': f_depuracion = 0; break;
        case 'e':
            opcion_clase(lee_operador('e', valor, false, omision_de(OMISION.enteros)), NUM_INICIO_ENTEROS,
                         TEVAL_ENTEROS, TAM_RS_ENTEROS, NUM_OPER_ENTEROS);
            break;
        case 'a':
            opcion_clase(lee_operador('a', valor, false, omision_de(OMISION.sumrest)), NUM_INICIO_SUMREST,
                         TEVAL_SUMREST, TAM_RS_SUMREST, NUM_OPER_SUMREST);
            break;
        case 'm':
            opcion_clase(lee_operador('m', valor, false, omision_de(OMISION.multdiv)), NUM_INICIO_MULTDIV,
                         TEVAL_MULTDIV, TAM_RS_MULTDIV, NUM_OPER_MULTDIV);
            break;
        case 'l': {
            campos_operador_t c = lee_operador('l', valor, true, omision_de(OMISION.memdatos));
            NUM_INICIO_MEMDATOS = c.num;
            TEVAL_MEMDATOS = c.lat;
            TAM_BUFFER_CARGA = c.tl;
            TAM_BUFFER_ALMACEN = c.te;
            NUM_OPER_MEMDATOS = registros_operador(c);
            NUM_OPER_DIRECCIONES = NUM_INICIO_DIRECCIONES = c.num;
            break;
        }
        case 'r': {
            int64_t n;
            if (!lee_entero(valor, n) || n < 1 || n > MAX_REORDER)
                error_config("%s: Tamaño del reorder buffer inválido\n");
            TAM_REORDER = static_cast<int32_t>(n);
            break;
        }
        case 'v': opcion_v(valor); break;
        case 'M': opcion_M(); break;
        case 'p': opcion_p(valor); break;
        case 'b': {
            int64_t n;
            if (!lee_entero(valor, n) || n < 0 || n > MAX_BUFFER_PREDIC)
                error_config("\n%s: Tamaño del BTB inválido\n");
            TAM_BUFFER_PREDIC = static_cast<int32_t>(n);
            break;
        }
        case 'L': opcion_L(valor); break;
        case 'G': opcion_G(valor); break;
        case 'H': opcion_H(valor); break;
        case 'd':
            if (valor[0] == 'b') dep_mem = 0;
            else if (valor[0] == 'f') dep_mem = 1;
            else uso();
            break;
        case 'c': imprime_config(); termina(0);
        case 'n': argumentos.borrar_html = 0; break;
        case 'j': html_merge = 1; break;
        case 'C': opcion_C(valor); break;
        case 'x': f_explica = 1; break;
        case 'X': f_explica = 1; argumentos.sin_ganancias = 1; break;
        case 'h':
            std::printf(USO, nombre_programa);
            std::fputs(AYUDA_ANADIDOS, stdout);
            termina(0);
        case 'i': opcion_i(valor); break;
        case 'O': opcion_O(valor); break;
        case 'J': presentacion = informes.json ? *informes.json : presentacion_nula; break;
        default: uso();
        }
    }
    comprueba_configuracion();
}

// ------------------------------------------------------------------ driver

const etapas_t etapas_reales = {fase_EX_1, fase_COM, transfiere_resultados, fase_ISS, fase_EX_2,
                                fase_IF};
etapas_t etapas = etapas_reales;

// Per issue way: the slot in the latch was already issued in an earlier
// cycle (copied into the latch's `lanzada` before issue).
static std::array<int32_t, MAX_VIAS> via_lanzada;

// Creates (or empties) a file the run writes to later.
static void crea_vacio(const char *nombre) {
    if (ejecucion_muda) return;
    FILE *f = std::fopen(nombre, "w");
    if (!f) {
        std::fprintf(stderr, "%s: No se puede crear el fichero '%s'\n", nombre_programa, nombre);
        termina(1);
    }
    std::fclose(f);
}

void construye_programa() {
    for (int i = 0; i < programa.n_objetos; i++) ensamblador(&programa.objetos[i]);
    inicializa_memoria(&programa.memoria);
    mmem = &programa.memoria;
    enlazador(&programa);
    cargador(&programa);
}

static bool hay_store_confirmado() {
    for (int32_t i = INICIO_BUFFER_ALMACEN; i <= FIN_BUFFER_ALMACEN; i++)
        if (RS[i].ocupado && RS[i].conf) return true;
    return false;
}

// Free stations lose their exception code as a cycle starts; only the
// listed ones can hold one.
static void limpia_excepciones() {
    assert(excepciones_coherentes());
    std::erase_if(con_excepcion, [](int32_t i) {
        estacion_t &s = RS[static_cast<size_t>(i)];
        if (!s.ocupado) s.excepcion = EXC_NINGUNA;
        return s.excepcion == EXC_NINGUNA;
    });
}

static void cuenta_ocupacion() {
    // The stages keep en_uso equal to the busy stations and operators of
    // each class; counting them would read every station every cycle.
    assert(ocupacion_coherente());
    // Issue and commit keep RB_long equal to the busy entries; counting
    // them would read the whole buffer, up to 4096 entries, every cycle.
    assert(std::count_if(RB.begin(), RB.begin() + TAM_REORDER,
                         [](const reorder_t &e) { return e.ocupado != 0; }) == RB_long);
    // All the indices at once, as three vectors of four (the compiler's
    // vector extension); the last index is unused and stays 0. After the
    // first cycles hardly any cycle raises a maximum: one comparison of
    // every index decides whether to update them.
    static_assert(UTIL_OP_DIRECCIONES + 1 == UTIL_REORDER && UTIL_REORDER + 2 == NUM_UTIL);
    static_assert(NUM_UTIL == 3 * 4);
    typedef int32_t cuatro __attribute__((vector_size(16)));
    cuatro ahora[3], maximo[3], suma[3];
    std::memcpy(ahora, en_uso.data(), sizeof ahora);
    std::memcpy(maximo, max_util.data(), sizeof maximo);
    std::memcpy(suma, aver_util.data(), sizeof suma);
    ahora[2][UTIL_REORDER - 8] = RB_long;
    ahora[2][NUM_UTIL - 1 - 8] = 0;
    const cuatro sube = (ahora[0] > maximo[0]) | (ahora[1] > maximo[1]) | (ahora[2] > maximo[2]);
    uint64_t alguno[2];
    std::memcpy(alguno, &sube, sizeof alguno);
    if (alguno[0] | alguno[1]) {
        for (int v = 0; v < 3; v++) maximo[v] = ahora[v] > maximo[v] ? ahora[v] : maximo[v];
        std::memcpy(max_util.data(), maximo, sizeof maximo);
    }
    for (int v = 0; v < 3; v++) suma[v] += ahora[v];
    std::memcpy(aver_util.data(), suma, sizeof suma);
}

// Issue: every way in order; a way that stalls keeps its slot for the next
// cycle and stops fetch from advancing. The real stage issues each way's
// latch where it is; a stand-in (tests) gets it in IF_ISS_2.
static void lanza_vias() {
    IFstall = 0;
    const bool real = etapas.fase_ISS == fase_ISS;
    for (int k = 0; k < NUM_VIAS_ISSUE; k++) {
        IF_ISS_t &via = M_IF_ISS_2[static_cast<size_t>(k)];
        via.lanzada = static_cast<int8_t>(via_lanzada[static_cast<size_t>(k)]);
        if (real && ya_lanzada(via)) {
            // Issued before: what the stage's call would do, without it.
            via_lanzada[k] = 1;
            if (Control_1.detener) IFstall = 1;
            continue;
        }
        const int32_t entrada = RB_fin, ocupadas = RB_long;
        if (real) {
            fase_ISS_de(via);
        } else {
            IF_ISS_2 = via;
            etapas.fase_ISS();
        }
        const IF_ISS_t &l = real ? via : IF_ISS_2;
        if (Control_1.parar && !l.anulada) {
            via_lanzada[k] = 0;
            IFstall = 1;
            if (f_explica) explica_parada(k, l.orden, l.instruccion.codop);
        } else {
            via_lanzada[k] = 1;
            if (Control_1.detener) IFstall = 1;
            if (f_explica && RB_long > ocupadas) explica_lanzada(k, entrada);
        }
    }
}

// Fetch: one aligned group of NUM_VIAS_ISSUE slots. Slots before the fetch
// address or after a predicted-taken branch of the group are marked
// `anulada`; the next fetch address comes from the last live slot.
static control_t busca_grupo() {
    const control_t guardado = Control_2;
    const int64_t p = guardado.PC;
    const int64_t ancho = 4 * int64_t{NUM_VIAS_ISSUE};
    const int64_t base = p - (p % ancho);
    if (IFstall && fases_calladas && etapas.fase_IF == fase_IF) {
        // Nothing of a stalled group is kept, and nothing is drawn.
        busca_grupo_detenido(base, NUM_VIAS_ISSUE);
        Control_1.orden = guardado.orden;
        Control_1.PC = p;
        return guardado;
    }
    int64_t siguiente = p;
    bool tomado = false;
    for (int w = 0; w < NUM_VIAS_ISSUE; w++) {
        Control_2.PC = base + 4 * w;
        etapas.fase_IF();
        Control_2.orden = Control_1.orden;
        if (!IFstall) {
            M_IF_ISS_1[w] = IF_ISS_1;
            if (M_IF_ISS_1[w].PC < p || tomado) {
                M_IF_ISS_1[w].anulada = 1;
            } else {
                siguiente = Control_1.PC;
                tomado = IF_ISS_1.prediccion == 1;
            }
        }
    }
    if (IFstall) Control_1.orden = guardado.orden;
    Control_1.PC = siguiente;
    return guardado;
}

// With -s: a dot every 2000 cycles, the thousands every 10000, a newline
// every 50000.
static void muestra_progreso() {
    if (Ciclo % 2000 != 0) return;
    std::fputc('.', stdout);
    std::fflush(stdout);
    if (Ciclo % 10000 != 0) return;
    std::printf("%5uK", Ciclo / 1000);
    std::fflush(stdout);
    if (Ciclo % 50000 == 0) std::fputc('\n', stdout);
}

// The clock edge: the signals of this cycle become the inputs of the next.
static void transfiere_latches(const control_t &guardado) {
    if (terminando) {
        if (hay_store_confirmado()) {
            Control_2 = guardado;
            Control_2.parar = 1;
        } else {
            final = 1;
        }
    } else if (IFstall) {
        Control_2 = guardado;
        Control_2.parar = 0;
    } else {
        Control_2 = Control_1;
        if (Control_1.anular) {
            IF_ISS_2.PC = IF_ISS_1.PC;
            IF_ISS_2.orden = IF_ISS_1.orden;
            for (int w = 0; w < NUM_VIAS_ISSUE; w++) {
                M_IF_ISS_2[w].PC = M_IF_ISS_1[w].PC;
                M_IF_ISS_2[w].orden = M_IF_ISS_1[w].orden;
            }
        } else {
            via_lanzada.fill(0);
            // One way: a plain copy rather than a library call.
            if (NUM_VIAS_ISSUE == 1)
                M_IF_ISS_2[0] = M_IF_ISS_1[0];
            else
                std::copy_n(M_IF_ISS_1.begin(), NUM_VIAS_ISSUE, M_IF_ISS_2.begin());
        }
    }
}

// The recording run of the perfect predictors must hold a line for every
// branch the measured run can fetch: that run commits at most
// ciclos_maximos x commit width instructions and has at most a reorder
// buffer and two fetch groups more in flight. Recording stops once it has
// committed that many (predicting nothing, it needs more cycles than the
// measured run); a cycle cap far above the measured run's limit bounds a
// program slow without prediction, and only then is the trace cut.
constexpr uint32_t VECES_LIMITE_TRAZA = 16;
static int64_t instrucciones_para_traza() {
    return int64_t{ciclos_maximos} * NUM_VIAS_COMMIT + TAM_REORDER + 2 * int64_t{NUM_VIAS_ISSUE};
}
static uint32_t ciclos_para_traza() {
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{ciclos_maximos} * VECES_LIMITE_TRAZA, UINT32_MAX - 1));
}
// The recording run stopped at the cycle cap, before the program's end:
// the instructions it committed (0 when the trace is whole).
static int64_t traza_cortada = 0;
// This run records the trace of the perfect predictors: set as the run starts.
static bool grabando_traza = false;

// The last measured run stopped at its cycle limit.
static bool parada_por_limite = false;

// The cycle limit: the measured run stops at ciclos_maximos with a warning;
// the recording run as above.
static bool limite_de_ciclos() {
    if (grabando_traza) {
        if (estat.instrucciones >= instrucciones_para_traza()) return true;
        if (Ciclo < ciclos_para_traza()) return false;
        traza_cortada = std::max<int64_t>(1, estat.instrucciones);
        return true;
    }
    if (Ciclo < ciclos_maximos) return false;
    parada_por_limite = true;
    std::fprintf(stderr,
                 "\nATENCION: Numero de ciclos (%d) excesivo\n          Ejecución "
                 "detenida\n\n",
                 static_cast<int>(ciclos_maximos));
    return true;
}

void ejecutar_codigo() {
    Ciclo = 0;
    terminando = 0;
    final = 0;
    crea_vacio("_consola.txt");
    crea_vacio("_log.txt");
    std::printf("*** EJECUCIÓN ***\n\n");
    presentacion.imprime_inicio();
    Control_2.PC = PC_inicial;
    via_lanzada.fill(0);
    grabando_traza = prediccion_perfecta() && fase_ejecucion == 0;
    // The program's BTB presets (.btb) were written by the assembler.
    rehace_indice_btb();
    bool avisado = false;
    if (f_explica) explica_inicio();

    while (!final) {
        Control_1.parar = 0;
        Control_1.anular = 0;
        Ciclo++;
        presentacion.inicio_ciclo(Ciclo);
        fases_calladas = presentacion.sin_fases && presentacion.sin_fases();
        limpia_excepciones();

        etapas.fase_EX_1();
        for (int i = 0; i < NUM_VIAS_COMMIT; i++) {
            if (f_explica) explica_antes_de_confirmar();
            const int32_t ocupadas = RB_long;
            etapas.fase_COM();
            if (f_explica) explica_tras_confirmar(i);
            // A way of the real commit stage that retired nothing changed
            // nothing: the next ways would find the same head (-x charges
            // them all at once).
            if (RB_long == ocupadas && etapas.fase_COM == fase_COM && (!f_explica || explica_vias_libres(i))) break;
        }
        etapas.transferencia(NUM_VIAS_BUS);
        lanza_vias();
        cuenta_ocupacion();
        etapas.fase_EX_2();
        const control_t guardado = busca_grupo();

        estat.ciclos++;
        if (!final && limite_de_ciclos()) final = 1;
        bool visualizado = false;
        if (f_depuracion) {
            visualizado = Ciclo >= visible_desde && Ciclo <= visible_hasta;
            if (Ciclo > visible_hasta && !avisado) {
                std::fprintf(stderr,
                             "\nATENCION: Numero de ciclos (%d) excesivo\n          No se "
                             "generan más ciclos para visualizar\n\n",
                             static_cast<int>(visible_hasta + 1));
                avisado = true;
            }
        } else {
            muestra_progreso();
        }
        transfiere_latches(guardado);
        if (visualizado) {
            presentacion.imprime_crono();
            presentacion.imprime_estado();
            presentacion.imprime_predictor();
        }
        presentacion.fin_ciclo(Ciclo);
        comprueba_salida();
    }
    fases_calladas = false;
    // A window of -i that starts after the last cycle has no page at all.
    if (f_depuracion && Ciclo < visible_desde && !(prediccion_perfecta() && fase_ejecucion == 0))
        std::fprintf(stderr,
                     "\nATENCION: La ejecución terminó en el ciclo %u, antes del ciclo %u\n"
                     "          No se generan ciclos para visualizar\n\n",
                     Ciclo, visible_desde);
    presentacion.imprime_final();
}

static void abre_objetos() {
    inicializa_programa(&programa, argumentos.num_ficheros);
    for (int i = 0; i < argumentos.num_ficheros; i++)
        inicializa_objeto(&programa.objetos[i], argumentos.fichero[i].data());
}

void construye_programa_solo() {
    abre_objetos();
    inicializa_estructuras();
    construye_programa();
    destruye_objetos_programa(&programa);
    libera_programa(&programa);
    destruye_memoria(&programa.memoria);
    mmem = nullptr;
}

// The perfect predictors run the program twice, and both runs must read the
// same input: input that cannot be read again (a pipe) is first copied to
// a temporary file that stands in for standard input. A terminal is left
// alone: the user answers each run.
static off_t inicio_entrada = -1;

static void prepara_entrada_repetible() {
    if (isatty(STDIN_FILENO)) return;
    // The stream's position, not the descriptor's: after a rewind the
    // stream may still hold what it read.
    inicio_entrada = std::ftell(stdin);
    if (inicio_entrada >= 0) return;
    FILE *copia = std::tmpfile();
    if (!copia) {
        std::fprintf(stderr, "%s: No se puede guardar la entrada para la segunda ejecución\n",
                     nombre_programa);
        termina(1);
    }
    char bloque[65536];
    size_t n;
    while ((n = std::fread(bloque, 1, sizeof bloque, stdin)) > 0) std::fwrite(bloque, 1, n, copia);
    if (std::fflush(copia) != 0 || dup2(fileno(copia), STDIN_FILENO) < 0) {
        std::fprintf(stderr, "%s: No se puede guardar la entrada para la segunda ejecución\n",
                     nombre_programa);
        termina(1);
    }
    std::fclose(copia);  // standard input keeps the file open
    inicio_entrada = 0;
    rewind(stdin);
}

static void rebobina_entrada() {
    if (inicio_entrada < 0) return;
    std::clearerr(stdin);
    std::fseek(stdin, inicio_entrada, SEEK_SET);
}

// ------------------------------------------------------------------ gains

namespace {

// Standard output and error go nowhere while it lives.
class silencio_t {
  public:
    silencio_t() {
        std::fflush(stdout);
        std::fflush(stderr);
        salida_ = dup(STDOUT_FILENO);
        error_ = dup(STDERR_FILENO);
        const int nulo = open("/dev/null", O_WRONLY);
        if (nulo >= 0) {
            dup2(nulo, STDOUT_FILENO);
            dup2(nulo, STDERR_FILENO);
            close(nulo);
        }
    }
    ~silencio_t() {
        std::fflush(stdout);
        std::fflush(stderr);
        if (salida_ >= 0) dup2(salida_, STDOUT_FILENO), close(salida_);
        if (error_ >= 0) dup2(error_, STDERR_FILENO), close(error_);
    }
    silencio_t(const silencio_t &) = delete;
    silencio_t &operator=(const silencio_t &) = delete;

  private:
    int salida_ = -1, error_ = -1;
};

// A quiet run stopped by termina: unwinds to corre_callada.
struct parada_callada_t {};
[[noreturn]] void para_callada(int) { throw parada_callada_t{}; }

// The cycles of a quiet run; -1 when velmora stopped it with an error.
struct corrida_callada_t {
    int64_t ciclos = -1;
    bool al_limite = false;  // stopped at its cycle limit
};

}  // namespace

static corrida_callada_t corre_callada(std::vector<std::string> args, const std::vector<std::string> &mas,
                                       uint32_t limite) {
    args.insert(args.end(), mas.begin(), mas.end());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const manejador_terminacion_t previo = manejador_terminacion();
    const char *nombre = nombre_programa;
    corrida_callada_t r;
    {
        silencio_t silencio;
        fija_manejador_terminacion(para_callada);
        try {
            configuracion_inicial();
            procesa_argumentos(static_cast<int>(args.size()), argv.data());
            f_depuracion = 0;
            f_explica = 0;
            presentacion = presentacion_nula;
            if (limite > 0) ciclos_maximos = limite;
            ejecucion_muda = true;
            rebobina_entrada();
            simula();
            r = {estat.ciclos, parada_por_limite};
        } catch (const parada_callada_t &) {
            r = {};
        }
        ejecucion_muda = false;
        fija_manejador_terminacion(previo);
    }
    nombre_programa = nombre;
    return r;
}

void mide_ganancias(const std::vector<std::string> &args) {
    // The causes' machines, from the base's configuration (parsed now).
    std::array<maquina_ideal_t, NUM_CAUSAS> maquinas;
    for (size_t c = 0; c < NUM_CAUSAS; c++) maquinas[c] = textos_causa[c].ideal();
    const int32_t ancho = NUM_VIAS_COMMIT;
    std::vector<std::string> base{args.empty() ? std::string("velmora") : args[0]};
    for (size_t i = 1; i < args.size(); i++) {
        const std::string &a = args[i];
        const bool con_valor = a.size() >= 2 && a[0] == '-' && std::strchr(OPCIONES_CON_VALOR, a[1]);
        const bool de_maquina = a.size() >= 2 && a[0] == '-' && std::strchr(OPCIONES_DE_MAQUINA, a[1]);
        if (de_maquina) base.push_back(a);
        if (con_valor && i + 1 < args.size()) {
            if (de_maquina) base.push_back(args[i + 1]);
            i++;
        }
    }
    ganancias.fill(ganancia_t{});
    con_ganancias = true;
    auto todas = [](const char *motivo) {
        for (ganancia_t &g : ganancias) g.motivo = motivo;
    };
    for (size_t c = 0; c < NUM_CAUSAS; c++) {
        ganancia_t &g = ganancias[c];
        const maquina_ideal_t &m = maquinas[c];
        for (const std::string &o : m.opciones) g.maquina += (g.maquina.empty() ? "" : " ") + o;
    }
    // A user answers a terminal once: nothing to replay.
    if (isatty(STDIN_FILENO)) return todas("sin medir: la entrada es un terminal");
    prepara_entrada_repetible();
    const corrida_callada_t b = corre_callada(base, {}, 0);
    if (b.ciclos < 0) return todas("sin medir: la ejecución base se detuvo");
    if (b.al_limite) return todas("sin medir: la ejecución base llegó al límite de ciclos");
    const uint32_t limite = static_cast<uint32_t>(std::min<int64_t>(2 * b.ciclos, MAX_CICLOS));
    for (size_t c = 0; c < NUM_CAUSAS; c++) {
        ganancia_t &g = ganancias[c];
        const maquina_ideal_t &m = maquinas[c];
        if (m.motivo) {
            g.motivo = m.motivo;
            continue;
        }
        if (m.ya_ideal) {
            g = {true, 0, true, g.maquina, nullptr};
            continue;
        }
        const corrida_callada_t r = corre_callada(base, m.opciones, limite);
        if (r.ciclos < 0) g.motivo = "sin medir: velmora rechaza la máquina";
        else if (r.al_limite) g.motivo = "sin medir: cortada al doble de ciclos de la base";
        else g.medida = true, g.huecos = (b.ciclos - r.ciclos) * ancho;
    }
    rebobina_entrada();
}

int velmora_main(int argc, char **argv) {
    configuracion_inicial();
    ganancias.fill(ganancia_t{});
    con_ganancias = false;
    nombre_programa = argc > 0 ? argv[0] : "velmora";
    procesa_argumentos(argc, argv);
    if (f_explica && !argumentos.sin_ganancias) {
        mide_ganancias(std::vector<std::string>(argv, argv + argc));
        configuracion_inicial();
        procesa_argumentos(argc, argv);
    }
    if (argumentos.borrar_html) borra_ficheros_propios();
    simula();
    return 0;
}

void simula() {
    parada_por_limite = false;
    abre_objetos();

    const bool perfecto = prediccion_perfecta();
    traza_cortada = 0;
    if (perfecto) {
        std::printf("*** Generando traza para predictor perfecto/clarividente ... ***\n");
        fase_ejecucion = 0;
        prepara_entrada_repetible();
        abre_traza("w");
        inicializa_estructuras();
        construye_programa();
        ejecutar_codigo();
        termina_grabacion_traza();
        fase_ejecucion = 1;
        std::printf("*** Traza generada... ***\n");
        if (traza_cortada > 0)
            std::fprintf(stderr,
                         "\nATENCION: La traza de saltos se cortó en el ciclo %u (%" PRId64
                         " instrucciones confirmadas)\n          Las predicciones posteriores no son "
                         "perfectas\n\n",
                         Ciclo, traza_cortada);
        if (!ejecucion_muda) borra_ficheros_propios();
        rebobina_entrada();
        abre_traza("r");
        // Linking moved the objects; the real run assembles fresh ones.
        destruye_objetos_programa(&programa);
        abre_objetos();
    }

    inicializa_estructuras();
    imprime_config();
    construye_programa();
    imprime_mapa_memoria(&programa);
    destruye_objetos_programa(&programa);
    ejecutar_codigo();
    if (argumentos.firmas_activas) cierra_firma();
    imprime_estadisticas();
    if (perfecto) cierra_traza();
    libera_programa(&programa);
    destruye_memoria(&programa.memoria);
    mmem = nullptr;
}
