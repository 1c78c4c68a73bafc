// Configuration and statistics printing; see resumen.h. Reads the
// configuration, `estat`, `max_util` and `aver_util`; writes nothing but
// standard output.
#include "resumen.h"

#include <cinttypes>
#include <cstdio>

#include "estado.h"
#include "explica.h"
#include "textos.h"

// Prints one aligned configuration line: two spaces, the name left-aligned and padded to 26 bytes,
// the value right-aligned in 6 columns, then the description. The padding counts bytes, so it
// lines up only for ASCII names. Accented descriptions come last and do not shift the columns.
static void linea_config(const char *variable, int64_t valor, const char *descripcion) {
    std::printf("  %-26s %6" PRId64 "  %s\n", variable, valor, descripcion);
}

// Calls an operator class segmented when it has more operator records than operators. For example,
// 4 records on 2 operators gives "segmentados", and 2 records on 2 operators gives
// "convencionales".
static const char *texto_tipo_operador(int32_t registros, int32_t operadores) {
    return registros > operadores ? "segmentados" : "convencionales";
}

// The three lines of an operator class: operators (and whether they are
// segmented), latency and operator records.
static void imprime_clase(const char *sufijo, const char *operadores, const char *latencia,
                          const char *registros, int32_t inicio, int32_t teval, int32_t oper) {
    char variable[40], texto[160];
    // Note the order of the arguments: the records count goes first and the operator count second,
    // matching texto_tipo_operador's parameters.
    std::snprintf(texto, sizeof texto, "operadores de %s (%s)", operadores,
                  texto_tipo_operador(oper, inicio));
    // The longest suffix used here, "MEMDATOS", makes "NUM_INICIO_MEMDATOS", which fits the
    // 40-byte buffer. snprintf would truncate a longer name rather than overflow.
    std::snprintf(variable, sizeof variable, "NUM_INICIO_%s", sufijo);
    linea_config(variable, inicio, texto);
    std::snprintf(texto, sizeof texto, "latencia de %s", latencia);
    std::snprintf(variable, sizeof variable, "TEVAL_%s", sufijo);
    linea_config(variable, teval, texto);
    std::snprintf(texto, sizeof texto, "registros de operador de %s", registros);
    std::snprintf(variable, sizeof variable, "NUM_OPER_%s", sufijo);
    linea_config(variable, oper, texto);
}

void imprime_config() {
    std::printf("*** CONFIGURACIÓN ***\n\n");
    // A zero first byte prints "(ninguno)". Otherwise the name is printed starting from its second
    // byte.
    std::printf("  %-26s %s\n", "nombre_fich", nombre_fich[0] ? nombre_fich + 1 : "(ninguno)");
    std::printf("\n  Vías\n");
    linea_config("NUM_VIAS_ISSUE", NUM_VIAS_ISSUE, "instrucciones buscadas y lanzadas por ciclo");
    linea_config("NUM_VIAS_BUS", NUM_VIAS_BUS, "resultados escritos por ciclo (bus común)");
    linea_config("NUM_VIAS_COMMIT", NUM_VIAS_COMMIT, "instrucciones confirmadas por ciclo");
    linea_config("TAM_REORDER", TAM_REORDER, "entradas del reorder buffer");
    linea_config("TAM_REGISTROS", TAM_REGISTROS, "registros de cada banco");

    std::printf("\n  Operadores y estaciones de reserva\n");
    // Each class passes three separate texts because the records text can be shorter than the
    // others, as in "suma/resta" against "suma/resta/comparación".
    imprime_clase("ENTEROS", "enteros/saltos", "enteros/saltos", "enteros/saltos",
                  NUM_INICIO_ENTEROS, TEVAL_ENTEROS, NUM_OPER_ENTEROS);
    linea_config("TAM_RS_ENTEROS", TAM_RS_ENTEROS, "estaciones de reserva de enteros/saltos");
    imprime_clase("SUMREST", "suma/resta/comparación", "suma/resta/comparación", "suma/resta",
                  NUM_INICIO_SUMREST, TEVAL_SUMREST, NUM_OPER_SUMREST);
    linea_config("TAM_RS_SUMREST", TAM_RS_SUMREST, "estaciones de reserva de suma/resta");
    imprime_clase("MULTDIV", "multiplicación/división", "multiplicación/división", "mult./div.",
                  NUM_INICIO_MULTDIV, TEVAL_MULTDIV, NUM_OPER_MULTDIV);
    linea_config("TAM_RS_MULTDIV", TAM_RS_MULTDIV, "estaciones de reserva de mult./div.");
    imprime_clase("MEMDATOS", "memoria de datos", "memoria de datos", "memoria",
                  NUM_INICIO_MEMDATOS, TEVAL_MEMDATOS, NUM_OPER_MEMDATOS);
    linea_config("TAM_BUFFER_CARGA", TAM_BUFFER_CARGA, "buffers de carga");
    linea_config("TAM_BUFFER_ALMACEN", TAM_BUFFER_ALMACEN, "buffers de almacenamiento");
    // The address operators are printed line by line instead of through imprime_clase, so they get
    // no segmented/conventional label and no reservation-station line.
    linea_config("NUM_INICIO_DIRECCIONES", NUM_INICIO_DIRECCIONES, "operadores de direcciones");
    linea_config("TEVAL_DIRECCIONES", TEVAL_DIRECCIONES, "latencia del cálculo de direcciones");
    linea_config("NUM_OPER_DIRECCIONES", NUM_OPER_DIRECCIONES,
                 "registros de operador de direcciones");

    // The predictor's name goes in the heading, and its numeric code is printed again on the next
    // line.
    std::printf("\n  Predicción de saltos: %s\n", texto_predictor(tipo_predictor));
    linea_config("tipo_predictor", tipo_predictor, "tipo de predictor");
    linea_config("TAM_BUFFER_PREDIC", TAM_BUFFER_PREDIC, "entradas del BTB");
    linea_config("n_bits_pred_local", n_bits_pred_local, "bits de los contadores locales");
    // The subtypes are characters ('h' or 's'), so they are printed with %6c; linea_config would
    // show their numeric code instead.
    std::printf("  %-26s %6c  %s\n", "subtipo_pred_local", subtipo_pred_local,
                "contadores locales: [h]istéresis o [s]aturación");
    linea_config("n_bits_branch_mask_local", n_bits_branch_mask_local, "bits de historia local");
    linea_config("n_bits_pred_global", n_bits_pred_global, "bits de los contadores globales");
    std::printf("  %-26s %6c  %s\n", "subtipo_pred_global", subtipo_pred_global,
                "contadores globales: [h]istéresis o [s]aturación");
    linea_config("n_bits_branch_mask_global", n_bits_branch_mask_global,
                 "bits de historia global");
    linea_config("n_bits_pred_hybrid", n_bits_pred_hybrid, "bits del selector del híbrido");

    std::printf("\n  Memoria y salida\n");
    // A nonzero dep_mem selects the Load Forwarding text, and zero selects Load Bypassing.
    linea_config("dep_mem", dep_mem,
                 dep_mem ? "dependencias en memoria: Load Forwarding"
                         : "dependencias en memoria: Load Bypassing");
    linea_config("f_depuracion", f_depuracion, "estados y cronogramas por ciclo");
    linea_config("f_etiquetas", f_etiquetas, "direcciones simbólicas");
    linea_config("html_merge", html_merge, "un solo fichero .htm");
    // The format is detected by comparing function pointers. It is JSON only when a JSON presenter
    // exists and the active presentation's imprime_inicio is that presenter's. Every other case,
    // including no JSON presenter, prints HTML.
    std::printf("  %-26s %6s  %s\n", "presentacion",
                informes.json && presentacion.imprime_inicio == informes.json->imprime_inicio
                    ? "JSON"
                    : "HTML",
                "formato de los informes");
    std::printf("\n");
}

// A ratio, or "-" when its denominator is zero.
static void etiqueta_estadistica(const char *texto) {
    // Indents by two and pads the label to 38 display characters through imprime_columna, so
    // labels with accented letters still line up with the numbers.
    std::printf("  ");
    imprime_columna(texto, 38);
}

static void imprime_contador(const char *texto, int64_t n) {
    etiqueta_estadistica(texto);
    // The cast matches %lld whatever type int64_t is on the platform.
    std::printf(" %12lld\n", static_cast<long long>(n));
}

static void imprime_cociente(const char *texto, double num, double den) {
    etiqueta_estadistica(texto);
    // A zero denominator prints "-" instead of dividing. For example, a run that confirmed no
    // instructions shows CPI as "-", while IPC is 0/ciclos, which is 0.000.
    if (den == 0)
        std::printf(" %12s\n", "-");
    else
        std::printf(" %12.3f\n", num / den);
}

void imprime_estadisticas() {
    // The cycle count as a double serves every per-cycle ratio and the occupancy averages below.
    const double ciclos = static_cast<double>(estat.ciclos);
    std::printf("\n*** ESTADÍSTICAS ***\n\n");
    imprime_contador("Ciclos", estat.ciclos);
    imprime_contador("Instrucciones confirmadas", estat.instrucciones);
    // For example, 1000 cycles and 800 instructions give CPI 1000/800 = 1.250 and IPC 800/1000 =
    // 0.800.
    imprime_cociente("CPI (ciclos por instrucción)", ciclos, static_cast<double>(estat.instrucciones));
    imprime_cociente("IPC (instrucciones por ciclo)", static_cast<double>(estat.instrucciones), ciclos);
    imprime_contador("Operaciones de coma flotante", estat.op_cf);
    imprime_cociente("Operaciones de coma flotante por ciclo", static_cast<double>(estat.op_cf),
                     ciclos);
    std::printf("\n  Saltos (%s)\n", texto_predictor(tipo_predictor));
    imprime_contador("Saltos buscados", estat.saltos_buscados);
    imprime_contador("Saltos encontrados en el BTB", estat.saltos_btb);
    // The two leading spaces indent this ratio under its counter. imprime_columna counts them
    // toward the 38-column width.
    imprime_cociente("  fracción de los buscados", static_cast<double>(estat.saltos_btb),
                     static_cast<double>(estat.saltos_buscados));
    imprime_contador("Saltos ejecutados", estat.saltos_ejecutados);
    imprime_contador("Saltos acertados", estat.saltos_acertados);
    imprime_cociente("  tasa de acierto", static_cast<double>(estat.saltos_acertados),
                     static_cast<double>(estat.saltos_ejecutados));

    struct fila_t {
        const char *nombre;
        int indice;
        int32_t capacidad;
    };
    // Each row pairs an index into max_util and aver_util with the configured capacity of that
    // resource.
    const fila_t filas[] = {
        {"E.R. enteros", UTIL_RS_ENTEROS, TAM_RS_ENTEROS},
        {"E.R. suma/resta", UTIL_RS_SUMREST, TAM_RS_SUMREST},
        {"E.R. multiplicación/división", UTIL_RS_MULTDIV, TAM_RS_MULTDIV},
        {"Buffers de carga", UTIL_BUFFER_CARGA, TAM_BUFFER_CARGA},
        {"Buffers de almacenamiento", UTIL_BUFFER_ALMACEN, TAM_BUFFER_ALMACEN},
        {"Operadores de enteros", UTIL_OP_ENTEROS, NUM_OPER_ENTEROS},
        {"Operadores de suma/resta", UTIL_OP_SUMREST, NUM_OPER_SUMREST},
        {"Operadores de mult./div.", UTIL_OP_MULTDIV, NUM_OPER_MULTDIV},
        {"Operadores de memoria", UTIL_OP_MEMDATOS, NUM_OPER_MEMDATOS},
        {"Operadores de direcciones", UTIL_OP_DIRECCIONES, NUM_OPER_DIRECCIONES},
        {"Reorder buffer", UTIL_REORDER, TAM_REORDER},
    };
    // The header widths match the row format below: 30 for the name, %10d for capacity, %8d for
    // the maximum and %10.2f for the mean. "Máximo" goes through imprime_columna because its
    // accent takes two bytes.
    std::printf("\n  ");
    imprime_columna("Ocupación", 30);
    std::printf(" %10s ", "Capacidad");
    imprime_columna("  Máximo", 8);
    std::printf(" %10s\n", "Media");
    for (const fila_t &f : filas) {
        // aver_util accumulates occupancy over the run, so dividing by cycles gives the mean. For
        // example, 250 over 100 cycles shows 2.50. With zero cycles the mean is 0.0 instead of a
        // division by zero.
        double media = ciclos > 0 ? aver_util[f.indice] / ciclos : 0.0;
        std::printf("  ");
        imprime_columna(f.nombre, 30);
        std::printf(" %10d %8d %10.2f\n", f.capacidad, max_util[f.indice], media);
    }
    std::printf("\n");
    // The explanation is printed only with f_explica, after the table.
    if (f_explica) imprime_explicacion();
}
