// -x: every commit slot of a run charged to what it retired or to one
// cause, checked slot by slot on hand-worked programs, and the tables
// printed after the statistics.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "etapas.h"
#include "explica_prueba.h"

using namespace prueba;

namespace {

// The expected slots, one text per cycle; "k*texto" repeats it k times.
std::vector<std::string> repite(std::initializer_list<std::pair<int, const char *>> l) {
    std::vector<std::string> v;
    for (const auto &[n, t] : l) v.insert(v.end(), static_cast<size_t>(n), t);
    return v;
}

class Explica : public ConTerminacion {};

struct CasoHuecos {
    const char *nombre;
    const char *fuente;
    std::vector<std::string> opciones;
    std::vector<std::string> ciclos;
};

// Worked by hand from the stage timing (issue in t starts in t+1; an
// operation of latency L started in t finishes in t+L-1, is written back in
// t+L and commits in t+L+1), one entry per cycle.
const char *const CARGA_USO =
    "        .data\nx:      .dword 7\n        .text\n"
    "_start: ld   r1, x(r0)\n"       // addr 3, memory 4-5, WB 6, C 7
    "        dadd r2, r1, r1\n"      // waits for the load: runs 7, WB 8, C 9
    "        dadd r3, r2, r2\n"      // waits for dadd: runs 9, WB 10, C 11
    "        trap 0\n";              // C 12
const char *const DIVISIONES =
    "        .data\na:      .double 8.0\n        .text\n"
    "_start: l.d   f2, a(r0)\n"      // addr 3, memory 4-5, WB 6, C 7
    "        div.d f4, f2, f2\n"     // waits for the load: runs 7-13, WB 14, C 15
    "        div.d f6, f4, f2\n"     // waits for the divide: runs 15-21, WB 22, C 23
    "        trap 0\n";              // C 24
const char *const DIVISOR_OCUPADO =
    "        .data\na:      .double 8.0\n        .text\n"
    "_start: l.d   f2, a(r0)\n"      // addr 3, memory 4-5, WB 6, C 7
    "        div.d f4, f2, f2\n"     // runs 7-13, WB 14, C 15
    "        div.d f6, f2, f2\n"     // ready in 7, the divider is busy: runs 14-20, WB 21, C 22
    "        trap 0\n";              // C 23
// Three multiplies on the conventional multiplier with its two stations:
// the third waits at issue for a station that only the busy multiplier
// frees, so its slots are the multiplier's queue, as they would be with
// stations to spare.
const char *const COLA_MULTIPLICADOR =
    "        .text\n"
    "_start: mul.d f4, f0, f0\n"     // runs 3-9, WB 10, C 11
    "        mul.d f6, f0, f0\n"     // ready 4, the multiplier is busy: runs 10-16, WB 17, C 18
    "        mul.d f8, f0, f0\n"     // stations full from 4; runs 17-23, WB 24, C 25
    "        trap  0\n";             // C 26
// A misprediction behind slow older work: the branch resolves in 6 but
// flushes at its commit (15); meanwhile the wrong path took the
// multiplier. A right guess would have run salto's mul.d 7-13 and
// committed it in 16, right after the branch: its 10 late slots are the
// misprediction's, the wrong path's use of the multiplier included.
const char *const FALLO_TARDIO =
    "        .text\n"
    "_start: daddi r1, r0, 1\n"      // runs 3, WB 4, C 5
    "        add.d f2, f0, f0\n"     // runs 4-7, WB 8, C 9
    "        add.d f2, f2, f2\n"     // runs 9-12, WB 13, C 14
    "        bnez  r1, salto\n"      // predicted not taken; runs 6, WB 7, C 15 flushes
    "        mul.d f4, f0, f0\n"     // wrong path: runs 7-13
    "        mul.d f6, f0, f0\n"     // wrong path: starts 14
    "salto:  mul.d f8, f0, f0\n"     // fetched 16, issued 17, runs 18-24, WB 25, C 26
    "        trap  0\n";             // C 27
const char *const FALLO =
    "        .text\n"
    "_start: daddi r1, r0, 1\n"      // runs 3, WB 4, C 5
    "        bnez  r1, salto\n"      // not in the BTB: predicted not taken; runs 5, WB 6, C 7 flushes
    "        daddi r2, r0, 2\n"      // wrong path
    "salto:  trap  0\n";             // fetched 8, issued 9, C 10
const char *const ROB_LLENO =
    "        .text\n"
    "_start: daddi r1, r0, 1\n"      // runs 3, WB 4, C 5
    "        daddi r2, r0, 2\n"      // runs 4, WB 5, C 6
    "        daddi r3, r0, 3\n"      // buffer full in 4: issued 5, runs 6, WB 7, C 8
    "        trap  0\n";             // C 9
const char *const ALMACEN_CARGA =
    "        .data\nx:      .dword 0\n        .text\n"
    "_start: daddi r1, r0, 5\n"      // runs 3, WB 4, C 5
    "        sd   r1, x(r0)\n"       // addr 4, C 6, writes memory 7-8
    "        ld   r2, x(r0)\n"       // addr 5, waits for the store 6-8, memory 9-10, WB 11, C 12
    "        trap 0\n";              // C 13
const char *const CUATRO =
    "        .text\n"
    "_start: daddi r1, r0, 1\n"      // all four run 3; one bus way: WB 4, 5, 6, 7
    "        daddi r2, r0, 2\n"
    "        daddi r3, r0, 3\n"
    "        daddi r4, r0, 4\n"
    "        trap  0\n";             // issued 3, C 8 (second way), then the end

const CasoHuecos casos_huecos[] = {
    {"carga_uso", CARGA_USO, {},
     repite({{2, "busqueda"}, {4, "carga"}, {1, "C"}, {1, "entera"}, {1, "C"}, {1, "entera"},
             {2, "C"}})},
    {"divisiones", DIVISIONES, {},
     repite({{2, "busqueda"}, {4, "carga"}, {1, "C"}, {7, "multdiv"}, {1, "C"}, {7, "multdiv"},
             {2, "C"}})},
    // The second division's 6 lost slots as head are the 7 cycles it waited
    // for the conventional divider: a pipelined one would have saved them.
    {"divisor_ocupado", DIVISOR_OCUPADO, {},
     repite({{2, "busqueda"}, {4, "carga"}, {1, "C"}, {7, "multdiv"}, {1, "C"}, {6, "operador"},
             {2, "C"}})},
    {"cola_multiplicador", COLA_MULTIPLICADOR, {},
     repite({{2, "busqueda"}, {8, "multdiv"}, {1, "C"}, {6, "operador"}, {1, "C"}, {6, "operador"},
             {2, "C"}})},
    // Four times the stations: the third multiply issues at once and
    // waits for the multiplier instead; the same slots.
    {"cola_multiplicador_8", COLA_MULTIPLICADOR, {"-m", "1:7:c:8"},
     repite({{2, "busqueda"}, {8, "multdiv"}, {1, "C"}, {6, "operador"}, {1, "C"}, {6, "operador"},
             {2, "C"}})},
    {"fallo_tardio", FALLO_TARDIO, {"-p", "1"},
     repite({{2, "busqueda"}, {2, "entera"}, {1, "C"}, {3, "sumrest"}, {1, "C"}, {4, "sumrest"},
             {2, "C"}, {10, "prediccion"}, {2, "C"}})},
    {"fallo", FALLO, {"-p", "1"},
     repite({{2, "busqueda"}, {2, "entera"}, {1, "C"}, {1, "entera"}, {1, "C"}, {2, "prediccion"},
             {1, "C"}})},
    // daddi r3 waited one cycle at issue for a free entry with its operand
    // there: its write-back cycle as the head is that cycle (a third entry
    // would have saved it). The load behind the store waits 2 cycles for it
    // (memory order) and runs 3: all the load's own.
    {"rob_lleno", ROB_LLENO, {"-r", "2"},
     repite({{2, "busqueda"}, {2, "entera"}, {2, "C"}, {1, "rob_lleno"}, {2, "C"}})},
    {"almacen_carga", ALMACEN_CARGA, {},
     repite({{2, "busqueda"}, {2, "entera"}, {2, "C"}, {5, "carga"}, {2, "C"}})},
    {"bus", CUATRO, {"-v", "4:1:4", "-M"},
     repite({{2, "busqueda busqueda busqueda busqueda"}, {2, "entera entera entera entera"},
             {3, "C bus bus bus"}, {1, "C C fin fin"}})},
};

TEST_F(Explica, HuecoPorHuecoEnProgramasHechosAMano) {
    for (const CasoHuecos &c : casos_huecos) {
        ejecucion_t r = ejecuta_explicada(c.fuente, c.opciones);
        EXPECT_EQ(r.ciclos, c.ciclos) << c.nombre;
    }
}

// The words of the line that starts with `inicio`, after it.
std::vector<std::string> cifras(const std::string &salida, const std::string &inicio) {
    const size_t p = salida.find("\n" + inicio);
    if (p == std::string::npos) return {"<falta " + inicio + ">"};
    const size_t a = p + 1 + inicio.size();
    std::istringstream linea(salida.substr(a, salida.find('\n', a) - a));
    std::vector<std::string> v;
    for (std::string w; linea >> w;) v.push_back(w);
    return v;
}

// The slots, % and CPI of the row of cause `clave`: the three words from
// the first one followed by a percentage (gains and their note follow).
std::vector<std::string> fila(const std::string &salida, const std::string &clave) {
    const std::vector<std::string> w = cifras(salida, "  " + clave + " ");
    for (size_t i = 0; i + 2 < w.size(); i++)
        if (w[i + 1].back() == '%') return {w.begin() + static_cast<std::ptrdiff_t>(i), w.begin() + static_cast<std::ptrdiff_t>(i) + 3};
    return w;
}

// The store-then-load program: 13 cycles, 4 instructions (worked above).
TEST_F(Explica, TablasTrasLasEstadisticas) {
    const std::string s = ejecuta_explicada(ALMACEN_CARGA, {}).salida;
    const size_t estadisticas = s.find("*** ESTADÍSTICAS ***");
    const size_t tabla = s.find("\n*** HUECOS DE CONFIRMACIÓN ***\n\n"
                                "  13 ciclos x 1 vías de confirmación = 13 huecos\n");
    ASSERT_NE(tabla, std::string::npos) << s;
    EXPECT_LT(estadisticas, tabla);
    using V = std::vector<std::string>;
    // Hand work above: 4 retired, 2 fetch, 2 integer, 5 load slots.
    EXPECT_EQ(fila(s, "retiradas"), (V{"4", "30.77%", "1.000"}));
    EXPECT_EQ(fila(s, "busqueda"), (V{"2", "15.38%", "0.500"}));
    EXPECT_EQ(fila(s, "entera"), (V{"2", "15.38%", "0.500"}));
    EXPECT_EQ(fila(s, "carga"), (V{"5", "38.46%", "1.250"}));
    EXPECT_EQ(cifras(s, "                     Total"), (V{"13", "100.00%", "3.250"}));
    // Causes with no slot have no row.
    EXPECT_EQ(s.find("Fin de programa"), std::string::npos);
    EXPECT_NE(s.find("\n*** SALTOS POR INSTRUCCIÓN (BTB de 1 bit) ***\n\n  Ningún salto confirmado\n"),
              std::string::npos);
    EXPECT_NE(s.find("\n*** ESTADO FINAL ***\n\n  Registros enteros distintos de cero:\n"
                     "    R1=5  R2=5  R28=8192  R29=65536\n"
                     "  Registros de coma flotante distintos de cero: todos a cero\n"
                     "  Memoria de datos modificada:\n    0x00002000  x                    5\n"),
              std::string::npos)
        << s.substr(s.find("*** ESTADO FINAL"));
}

// Per static branch, sorted by mispredictions: a loop branch taken 3 times
// and not taken once, and a branch never taken.
TEST_F(Explica, SaltosPorInstruccion) {
    const std::string s = ejecuta_explicada(
        "        .text\n"
        "_start: daddi r1, r0, 4\n"
        "bucle:  beqz  r1, nunca\n"       // 0x1004: 4 times, never taken
        "        daddi r1, r1, -1\n"
        "        bnez  r1, bucle\n"       // 0x100c: taken, taken, taken, not taken
        "nunca:  trap  0\n",
        {"-p", "1"}).salida;
    // 1 bit, empty BTB: the first bnez is predicted not taken (miss), the
    // next two taken (hits), the last taken (miss). beqz is never in the
    // BTB (never taken): predicted not taken, always right.
    const size_t t = s.find("*** SALTOS POR INSTRUCCIÓN (BTB de 1 bit) ***");
    ASSERT_NE(t, std::string::npos) << s;
    const std::string tabla = s.substr(t, s.find("*** ESTADO FINAL") - t);
    // Each row: the branch's text and its target's label.
    const size_t bnez = tabla.find("  0x0000100c bnez r1,-12");
    const size_t beqz = tabla.find("  0x00001004 beqz r1,8");
    ASSERT_NE(bnez, std::string::npos) << tabla;
    ASSERT_NE(beqz, std::string::npos) << tabla;
    EXPECT_LT(bnez, beqz);
    using V = std::vector<std::string>;
    EXPECT_EQ(cifras(tabla, "  0x0000100c "), (V{"bnez", "r1,-12", "bucle", "4", "75.0%", "2", "50.0%"}));
    EXPECT_EQ(cifras(tabla, "  0x00001004 "), (V{"beqz", "r1,8", "nunca", "4", "0.0%", "0", "100.0%"}));
}

// The final state: an FP register that is zero (-0.0 too) is not listed, a
// small value keeps its digits, a stack datum is named from the stack's
// top; with nothing committed the CPI column says "-".
TEST_F(Explica, EstadoFinalYCpiSinInstrucciones) {
    const std::string s = ejecuta_explicada(
        "        .data\nx:      .double 0.001\nm:      .double -1.5\n        .text\n"
        "_start: daddi r1, r0, 7\n"
        "        sd    r1, -8(r29)\n"
        "        l.d   f2, x(r0)\n"
        "        l.d   f8, m(r0)\n"
        "        mul.d f6, f0, f8\n"      // 0 x -1.5 = -0.0
        "        trap  0\n",
        {}).salida;
    EXPECT_NE(s.find("  Registros de coma flotante distintos de cero:\n    F2=0.001  F8=-1.50\n"), std::string::npos)
        << s.substr(s.find("*** ESTADO FINAL"));
    EXPECT_NE(s.find("    0x0000fff8  pila-8               7\n"), std::string::npos) << s.substr(s.find("*** ESTADO FINAL"));
    const std::string nada = ejecuta_explicada("        .text\n_start: trap 0\n", {"-C", "2"}).salida;
    using V = std::vector<std::string>;
    EXPECT_EQ(fila(nada, "busqueda"), (V{"2", "100.00%", "-"})) << nada;
    EXPECT_EQ(fila(nada, "retiradas"), (V{"0", "0.00%", "-"})) << nada;
}

// The real commit stage under another name: the driver then calls every
// commit way in turn, as it must for a stage it does not know, and -x
// classifies each way on its own.
void confirma_via_a_via() { fase_COM(); }

// The ways after one that retired nothing are charged at once, with that
// way's cause; walking them one by one must give the same slots, cycle by
// cycle, and the same tables.
TEST_F(Explica, ViasLibresDeUnGolpeComoViaAVia) {
    const char *const entrada = "5\n7\nhola\n3.5\n-2\n12\n";
    const std::vector<std::string> ejemplos = {"bucle_double.s", "bucle_enteros.s", "copia_memoria.s",
                                               "dependencias_memoria.s", "entrada_salida.s",
                                               "llamada_funcion.s", "movimientos_condicionales.s",
                                               "pares_simples.s", "suma.s"};
    const std::vector<std::vector<std::string>> maquinas = {
        {"-v", "16:16:16", "-M"}, {"-v", "4:4:4", "-p", "pnt"}, {"-v", "4:2:3", "-r", "6"},
        {"-v", "2:1:8", "-p", "p"}, {}};
    int vias_saltadas = 0;
    for (const std::string &e : ejemplos)
        for (std::vector<std::string> m : maquinas) {
            m.insert(m.end(), {"-C", "3000"});
            const std::string fichero = std::string(RAIZ_FUENTES) + "/examples/" + e;
            etapas = etapas_reales;
            const ejecucion_t de_golpe = ejecuta_explicada("", m, fichero, entrada);
            etapas.fase_COM = confirma_via_a_via;
            const ejecucion_t una_a_una = ejecuta_explicada("", m, fichero, entrada);
            etapas = etapas_reales;
            EXPECT_EQ(de_golpe.ciclos, una_a_una.ciclos) << e << " " << m[1];
            EXPECT_EQ(de_golpe.huecos, una_a_una.huecos) << e << " " << m[1];
            EXPECT_EQ(de_golpe.salida, una_a_una.salida) << e << " " << m[1];
            // Cycles with a retired slot before a lost one: the shortcut ran.
            for (const std::string &c : de_golpe.ciclos)
                vias_saltadas += c.rfind("C ", 0) == 0 && c.find(" C", c.size() - 2) == std::string::npos;
        }
    EXPECT_GT(vias_saltadas, 100);
}

}  // namespace

namespace {

// The causes' keys are the stable names machines read (JSON, the study's
// columns): ASCII, unique, and at least these; each colour is "#rrggbb"
// and clearly apart from the retired slots' green.
TEST(ExplicaClaves, ClavesEstablesYColoresDistintos) {
    const std::vector<std::string> exigidas = {
        "retiradas", "prediccion", "busqueda", "carga", "entera", "sumrest", "multdiv", "operador",
        "bus", "rob_lleno", "estaciones_llenas", "tampones_llenos", "llamada"};
    std::vector<std::string> claves;
    for (const texto_causa_t &c : textos_causa) {
        const std::string k = c.clave;
        EXPECT_TRUE(std::all_of(k.begin(), k.end(), [](char x) { return (x >= 'a' && x <= 'z') || x == '_'; })) << k;
        EXPECT_EQ(std::count(claves.begin(), claves.end(), k), 0) << k;
        claves.push_back(k);
    }
    for (const std::string &k : exigidas) EXPECT_NE(std::find(claves.begin(), claves.end(), k), claves.end()) << k;
    EXPECT_EQ(std::string(textos_causa[CAUSA_RETIRADAS].clave), "retiradas");
    auto rgb = [](const char *c) {
        std::array<int, 3> v{};
        EXPECT_EQ(std::strlen(c), 7u) << c;
        for (int i = 0; i < 3; i++) v[static_cast<size_t>(i)] = std::stoi(std::string(c + 1 + 2 * i, 2), nullptr, 16);
        return v;
    };
    const std::array<int, 3> verde = rgb(textos_causa[CAUSA_RETIRADAS].color);
    for (size_t c = 1; c < NUM_CAUSAS; c++) {
        const std::array<int, 3> x = rgb(textos_causa[c].color);
        double d = 0;
        for (size_t i = 0; i < 3; i++) d += (x[i] - verde[i]) * (x[i] - verde[i]);
        EXPECT_GE(std::sqrt(d), 100.0) << textos_causa[c].clave;
    }
}

}  // namespace
