// The cycle loop with stand-in stages: call order, fetch groups, latch
// transfer, run end, progress and cycle limits.
#include <functional>
#include <string>
#include <vector>

#include "estado.h"
#include "etapas.h"
#include "informes.h"
#include "main.h"
#include "prueba_terminacion.h"
#include "resumen.h"

namespace {

// Stage calls in the order the driver makes them, one entry per call; SetUp clears it so each test
// sees only its own run.
std::vector<std::string> registro;
// Hooks run inside the commit, issue and fetch stubs. SetUp resets them to null so a lambda from
// one test never fires in the next, because all of this state is global.
std::function<void()> al_lanzar, al_confirmar, al_buscar;
// Counts of presentation callbacks, used to check how many pages the driver asked for.
int cronos = 0, estados = 0, predictores = 0, inicios = 0, finales = 0;

void r_ex1() { registro.push_back("EX1"); }
// The commit hook runs on every commit call, once per commit way, so a test that ends the run here
// must test Ciclo rather than count calls.
void r_com() {
    registro.push_back("COM");
    if (al_confirmar) al_confirmar();
}
// Logs one WB per bus way, so the trace shows how many ways the driver passes in: NUM_VIAS_BUS = 3
// gives three WB entries.
void r_wb(int32_t vias) {
    for (int32_t i = 0; i < vias; i++) registro.push_back("WB");
}
void r_iss() {
    registro.push_back("ISS");
    if (al_lanzar) al_lanzar();
}
void r_ex2() { registro.push_back("EX2"); }

// Fetches the slot at Control_2.PC; predicts taken when al_buscar says so.
bool predice_tomado = false;
int64_t destino_predicho = 0;
// Builds the fetch latch from Control_2 the way the real fetch hands it on: next PC is the
// predicted target or PC + 4, and the instruction number rises by one per slot.
void r_if() {
    registro.push_back("IF");
    // The latch is cleared first so that fields from the previous slot, such as anulada or
    // lanzada, do not carry over.
    IF_ISS_1 = IF_ISS_t{};
    IF_ISS_1.PC = Control_2.PC;
    IF_ISS_1.orden = Control_2.orden;
    IF_ISS_1.instruccion.codop = OP_DADD;
    // Reset before the hook so a prediction from an earlier slot does not stick when al_buscar is
    // null or leaves it alone.
    predice_tomado = false;
    if (al_buscar) al_buscar();
    IF_ISS_1.prediccion = predice_tomado;
    Control_1.PC = predice_tomado ? destino_predicho : Control_2.PC + 4;
    Control_1.orden = Control_2.orden + 1;
}

// Presentation stubs: the counting ones let tests check which cycles produced pages, and the rest
// only satisfy the table.
void p_ciclo(uint32_t) {}
void p_crono() { cronos++; }
void p_estado() { estados++; }
void p_predictor() { predictores++; }
void p_inicio() { inicios++; }
void p_final() { finales++; }
void p_instruc(int64_t, int32_t) {}
void p_fase(const char *, int32_t, int32_t) {}
void p_datos(int, int64_t, int64_t, int) {}

class Driver : public ConTerminacion {
protected:
    // The stubs are installed after configuracion_inicial, so they are what the driver calls
    // during the run; counters and hooks are then zeroed for a fresh test.
    void SetUp() override {
        ConTerminacion::SetUp();
        ofrece_informes();
        configuracion_inicial();
        presentacion = presentacion_t{p_inicio,  p_final,    p_ciclo,     p_ciclo, p_estado,
                                      p_crono,   p_predictor, p_instruc,  p_fase,  p_datos, nullptr};
        etapas = etapas_t{r_ex1, r_com, r_wb, r_iss, r_ex2, r_if};
        registro.clear();
        al_lanzar = al_confirmar = al_buscar = nullptr;
        cronos = estados = predictores = inicios = finales = 0;
    }
    void TearDown() override {
        // etapas and presentacion are globals, so they are restored to the real stages and HTML
        // output before the base teardown, leaving later fixtures unaffected.
        etapas = etapas_reales;
        presentacion = presentacion_html;
        ConTerminacion::TearDown();
    }
    // Initialises the machine and runs; returns stdout and stderr.
    std::pair<std::string, std::string> ejecuta(int64_t pc_inicial = 0x1000) {
        // Structures are initialised before PC_inicial is set so the reset does not overwrite the
        // start address. Stderr is read before stdout, and both captures are closed before
        // returning.
        inicializa_estructuras();
        PC_inicial = pc_inicial;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        ejecutar_codigo();
        std::string err = ::testing::internal::GetCapturedStderr();
        return {::testing::internal::GetCapturedStdout(), err};
    }
    // Ends the run at the given cycle by raising terminando from the commit hook. For example,
    // termina_en(2) leaves Ciclo == 2 and estat.ciclos == 2. A later assignment to al_confirmar
    // replaces this hook.
    static void termina_en(uint32_t ciclo) {
        al_confirmar = [ciclo] {
            if (Ciclo == ciclo) terminando = 1;
        };
    }
};

// Each cycle runs EX1, then COM once per commit way, WB once per bus way, ISS once per issue way,
// EX2, and IF once per issue way. Two cycles give the list twice.
TEST_F(Driver, OrdenDeLasEtapasPorCiclo) {
    NUM_VIAS_ISSUE = 2;
    NUM_VIAS_BUS = 3;
    NUM_VIAS_COMMIT = 2;
    termina_en(2);
    auto salida = ejecuta();
    const std::vector<std::string> ciclo = {"EX1", "COM", "COM", "WB", "WB",  "WB",
                                            "ISS", "ISS", "EX2", "IF", "IF"};
    std::vector<std::string> esperado = ciclo;
    esperado.insert(esperado.end(), ciclo.begin(), ciclo.end());
    EXPECT_EQ(registro, esperado);
    EXPECT_EQ(Ciclo, 2u);
    EXPECT_EQ(estat.ciclos, 2);
    // In this mode stdout holds only the run header: no progress dots are printed.
    EXPECT_EQ(salida.first, "*** EJECUCIÓN ***\n\n");
    EXPECT_EQ(inicios, 1);
    EXPECT_EQ(finales, 1);
    EXPECT_EQ(cronos, 2);
}

TEST_F(Driver, GrupoDeBusquedaAlineado) {
    // 2 ways fetching at 0x404: the group is 0x400 and 0x404. The run ends
    // in cycle 1, so the fetched group stays in the _1 latches.
    NUM_VIAS_ISSUE = 2;
    // Fetching at 0x404 with 2 ways aligns down to 0x400, an 8-byte group. The slot before the
    // start PC is annulled, but numbering still counts it: slot 1 gets 2 and the next group starts
    // at 3.
    termina_en(1);
    ejecuta(0x404);
    EXPECT_EQ(M_IF_ISS_1[0].PC, 0x400);
    EXPECT_EQ(M_IF_ISS_1[0].anulada, 1);
    EXPECT_EQ(M_IF_ISS_1[1].PC, 0x404);
    EXPECT_EQ(M_IF_ISS_1[1].anulada, 0);
    EXPECT_EQ(M_IF_ISS_1[1].orden, 2);
    EXPECT_EQ(Control_1.PC, 0x408);
    EXPECT_EQ(Control_1.orden, 3);
}

// With 4 ways from 0x1000 and a taken prediction at 0x1004, slots 0x1008 and 0x100c are annulled
// and the next fetch goes to 0x2000.
TEST_F(Driver, SaltoPredichoTomadoAnulaElRestoDelGrupo) {
    NUM_VIAS_ISSUE = 4;
    destino_predicho = 0x2000;
    al_buscar = [] { predice_tomado = Control_2.PC == 0x1004; };
    termina_en(1);
    ejecuta(0x1000);
    const int anuladas[] = {0, 0, 1, 1};
    for (int w = 0; w < 4; w++) {
        EXPECT_EQ(M_IF_ISS_1[w].PC, 0x1000 + 4 * w);
        EXPECT_EQ(M_IF_ISS_1[w].anulada, anuladas[w]) << w;
    }
    EXPECT_EQ(Control_1.PC, 0x2000);
}

TEST_F(Driver, BloqueoDelLanzamientoRepiteElGrupo) {
    // lanzadas collects the lanzada flag of each issued slot in cycles 2 and 3. It is {0,0} in
    // cycle 2; in cycle 3 way 0 already shows 1, so only way 1 is issued for real.
    NUM_VIAS_ISSUE = 2;
    // Way 1 cannot issue in cycle 2: fetch repeats the group with the same
    // instruction numbers, and only the stalled way issues again.
    std::vector<int> lanzadas;
    al_lanzar = [&] {
        if (Ciclo == 2) lanzadas.push_back(IF_ISS_2.lanzada);
        // The stall is raised only when way 1, at 0x1004, issues in cycle 2, so way 0 of that
        // cycle goes through.
        if (Ciclo == 2 && IF_ISS_2.PC == 0x1004) Control_1.parar = 1;
        if (Ciclo == 3) lanzadas.push_back(IF_ISS_2.lanzada);
    };
    termina_en(3);
    ejecuta(0x1000);
    EXPECT_EQ(lanzadas, (std::vector<int>{0, 0, 1, 0}));
    // Cycle 2 stalled, so cycle 3 fetched 0x1008 again with numbers 3 and 4.
    EXPECT_EQ(M_IF_ISS_1[0].PC, 0x1008);
    EXPECT_EQ(M_IF_ISS_1[0].orden, 3);
    EXPECT_EQ(M_IF_ISS_1[1].orden, 4);
}

TEST_F(Driver, TerminaCuandoNoQuedanStoresConfirmados) {
    // terminando is raised in cycle 2 while a committed store still occupies the store buffer. The
    // run goes on, with fetch held by Control_2.parar, until the store frees the buffer in cycle
    // 5.
    al_confirmar = [] {
        if (Ciclo == 2) {
            terminando = 1;
            RS[INICIO_BUFFER_ALMACEN].ocupado = 1;
            RS[INICIO_BUFFER_ALMACEN].conf = 1;
        }
        if (Ciclo == 5) RS[INICIO_BUFFER_ALMACEN].ocupado = 0;  // written to memory
        rehace_contabilidad();  // the stations were written by hand
        if (Ciclo > 2) {
            EXPECT_EQ(Control_2.parar, 1);
        }
    };
    ejecuta();
    EXPECT_EQ(Ciclo, 5u);
}

TEST_F(Driver, AnulacionCopiaSoloPcYOrden) {
    // A flush raised at issue in cycle 1 must move only PC and instruction number into the next
    // latch. r_if writes OP_DADD, so seeing OP_NOP in the _2 latch shows the instruction field was
    // not copied.
    al_lanzar = [] {
        if (Ciclo == 1) Control_1.anular = 1;
    };
    termina_en(2);
    al_confirmar = [] {
        if (Ciclo == 2) {
            terminando = 1;
            // The flush of cycle 1 left the latch's instruction as it was.
            EXPECT_EQ(M_IF_ISS_2[0].PC, 0x1000);
            EXPECT_EQ(M_IF_ISS_2[0].instruccion.codop, OP_NOP);
        }
    };
    ejecuta(0x1000);
}

TEST_F(Driver, PaginasSoloHastaElCiclo99) {
    // Pages are produced only for cycles 1 to 99, so each page callback fires 99 times. Reaching
    // cycle 100 prints the warning once on stderr while the run goes on to 150.
    termina_en(150);
    auto salida = ejecuta();
    EXPECT_EQ(cronos, 99);
    EXPECT_EQ(estados, 99);
    EXPECT_EQ(predictores, 99);
    EXPECT_EQ(salida.second,
              "\nATENCION: Numero de ciclos (100) excesivo\n          No se generan más ciclos "
              "para visualizar\n\n");
}

// -i: pages for the window's cycles only; the warning names the first
// cycle past it.
TEST_F(Driver, PaginasDeLaVentana) {
    // With a window of 120 to 130, only those 11 cycles produce pages, and the warning names cycle
    // 131.
    visible_desde = 120;
    visible_hasta = 130;
    std::vector<uint32_t> ciclos;
    presentacion.imprime_estado = [] { estados++; };
    termina_en(150);
    // The page callback is a lambda with no captures, so it reaches the local vector through a
    // static pointer.
    static std::vector<uint32_t> *vistos;
    vistos = &ciclos;
    presentacion.imprime_crono = [] { vistos->push_back(Ciclo); };
    auto salida = ejecuta();
    std::vector<uint32_t> esperado;
    for (uint32_t c = 120; c <= 130; c++) esperado.push_back(c);
    EXPECT_EQ(ciclos, esperado);
    EXPECT_EQ(estados, 11);
    EXPECT_EQ(salida.second,
              "\nATENCION: Numero de ciclos (131) excesivo\n          No se generan más ciclos "
              "para visualizar\n\n");
}

// -C: the run stops at the limit given, with the limit in the message.
TEST_F(Driver, LimiteDeCiclosElegido) {
    // With a chosen limit of 250, both warnings appear: the page limit at 100 and the stop at 250.
    // Pages still end at 99.
    ciclos_maximos = 250;
    auto salida = ejecuta();
    EXPECT_EQ(Ciclo, 250u);
    EXPECT_EQ(estat.ciclos, 250);
    EXPECT_EQ(salida.second,
              "\nATENCION: Numero de ciclos (100) excesivo\n          No se generan más ciclos "
              "para visualizar\n\n"
              "\nATENCION: Numero de ciclos (250) excesivo\n          Ejecución detenida\n\n");
    EXPECT_EQ(cronos, 99);
}

TEST_F(Driver, ProgresoConMenosS) {
    // With debug output off, no pages are produced and stdout shows progress instead: five dots
    // and a right-aligned "%5uK" count per 10,000 cycles.
    f_depuracion = 0;
    termina_en(20000);
    auto salida = ejecuta();
    EXPECT_EQ(salida.first, "*** EJECUCIÓN ***\n\n.....   10K.....   20K");
    EXPECT_EQ(salida.second, "");
    EXPECT_EQ(cronos, 0);
}

TEST_F(Driver, LimiteDeCiclos) {
    // With no end requested, the run stops at the default 100,000-cycle limit, printing the stop
    // warning and still calling the final report once.
    f_depuracion = 0;
    auto salida = ejecuta();
    EXPECT_EQ(Ciclo, 100000u);
    EXPECT_EQ(estat.ciclos, 100000);
    EXPECT_EQ(salida.second,
              "\nATENCION: Numero de ciclos (100000) excesivo\n          Ejecución detenida\n\n");
    std::string puntos;
    // The expected progress text has ten groups of 10K with a newline after every fifth. For
    // example, k = 5 adds ".....   50K\n".
    for (int k = 1; k <= 10; k++) {
        puntos += ".....";
        char mil[16];
        std::snprintf(mil, sizeof mil, "%5uK", 10 * k);
        puntos += mil;
        if (k % 5 == 0) puntos += "\n";
    }
    EXPECT_EQ(salida.first, "*** EJECUCIÓN ***\n\n" + puntos);
    EXPECT_EQ(finales, 1);
}

TEST_F(Driver, OcupacionMaximaYMedia) {
    // SUMREST holds 1 busy station in cycle 1, 2 in cycle 2 and 0 in cycles 3 and 4. That gives a
    // maximum of 2 and a recorded total of 3. The reorder buffer holds 1 entry in each of the 4
    // cycles, which gives 4.
    al_lanzar = [] {
        RS[INICIO_RS_SUMREST].ocupado = Ciclo <= 2;
        RS[INICIO_RS_SUMREST + 1].ocupado = Ciclo == 2;
        RB[0].ocupado = 1;
        RB_long = 1;
        rehace_contabilidad();  // the stations were written by hand
    };
    termina_en(4);
    ejecuta();
    EXPECT_EQ(max_util[UTIL_RS_SUMREST], 2);
    EXPECT_EQ(aver_util[UTIL_RS_SUMREST], 3);
    EXPECT_EQ(max_util[UTIL_REORDER], 1);
    EXPECT_EQ(aver_util[UTIL_REORDER], 4);
    EXPECT_EQ(max_util[UTIL_RS_ENTEROS], 0);
}

TEST_F(Driver, EstadisticasSinDivisionPorCero) {
    // Statistics printed right after initialisation, with zero cycles and zero instructions, must
    // still print the CPI line and no nan or inf.
    inicializa_estructuras();
    ::testing::internal::CaptureStdout();
    imprime_estadisticas();
    std::string s = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(s.find("CPI (ciclos por instrucción)"), std::string::npos);
    EXPECT_EQ(s.find("nan"), std::string::npos);
    EXPECT_EQ(s.find("inf"), std::string::npos);
}

}  // namespace
