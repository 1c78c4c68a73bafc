// Branch predictors: BTB installation and replacement, the counter automata
// of every kind, the hybrid selector, and the replay of a recorded trace.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "estado.h"
#include "informes.h"
#include "main.h"
#include "memoria.h"
#include "prediccion.h"
#include "prueba_terminacion.h"

namespace {

struct Respuesta {
    int respuesta;
    int32_t tomado;
    int64_t destino;
    info_pred_t info;
};

class Prediccion : public ConTerminacion {
protected:
    void SetUp() override {
        ConTerminacion::SetUp();
        ofrece_informes();
        configuracion_inicial();
        inicializa_estructuras();
        Ciclo = 1;
    }
    void TearDown() override {
        fase_ejecucion = 1;
        ConTerminacion::TearDown();
    }
    // Kind and the derived sizes must be set before the tables are reset.
    void usa(int32_t tipo, int32_t entradas = 2) {
        tipo_predictor = tipo;
        TAM_BUFFER_PREDIC = entradas;
        inicializa_estructuras();
        Ciclo = 1;
    }
    static Respuesta pregunta(int64_t pc, int32_t orden) {
        Respuesta r{};
        r.respuesta = obtener_prediccion(pc, orden, &r.tomado, &r.destino, &r.info);
        return r;
    }
    // Commit of a branch whose fetch-time snapshot was `info`.
    static void confirma(int64_t pc, int32_t orden, int32_t tomado, int64_t destino,
                         info_pred_t info = {}) {
        RB[3].info_pred = info;
        actualizar_prediccion(3, pc, orden, tomado, destino);
    }
};

TEST_F(Prediccion, InicializacionVaciaLasEntradasEnUso) {
    usa(PRED_HIBRIDO, 3);
    for (int i = 0; i < MAX_BUFFER_PREDIC; i++) {
        BTB[i] = btb_t{.pc = 0x1000, .estado = 2, .destino = 8, .v_estado = {}, .selector = 1,
                       .orden = 9};
        BTB[i].v_estado.fill(5);
    }
    Global.fill(3);
    branch_mask_local = branch_mask_global = 1;
    inicializa_prediccion();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(BTB[i].pc, -1);
        EXPECT_EQ(BTB[i].estado, 0);
        EXPECT_EQ(BTB[i].destino, 0);
        EXPECT_EQ(BTB[i].v_estado, (std::array<int32_t, MAX_GLOBAL>{}));
        EXPECT_EQ(BTB[i].selector, 0);
        EXPECT_EQ(BTB[i].orden, 0);
    }
    EXPECT_EQ(BTB[3].pc, 0x1000);  // not in use: left alone
    EXPECT_EQ(Global, (std::array<int32_t, MAX_GLOBAL>{}));
    EXPECT_EQ(branch_mask_local, 0);
    EXPECT_EQ(branch_mask_global, 0);
}

TEST_F(Prediccion, SinEntradaNoHayRespuestaYLaInstantaneaSeRellena) {
    usa(PRED_1BIT);
    branch_mask_global = 1;
    Respuesta r = pregunta(0x1000, 4);
    EXPECT_EQ(r.respuesta, 0);
    EXPECT_EQ(r.tomado, 0);
    EXPECT_EQ(r.destino, 0);
    EXPECT_EQ(r.info.mask_global, 1);
    EXPECT_EQ(r.info.mask_local, 0);
    EXPECT_EQ(estat.saltos_btb, 0);
}

TEST_F(Prediccion, UnBitInstalaTomadoYCambiaConUnFallo) {
    usa(PRED_1BIT);
    confirma(0x1008, 5, 1, 0x1020);
    EXPECT_EQ(BTB[0].pc, 0x1008);
    EXPECT_EQ(BTB[0].estado, 3);
    EXPECT_EQ(BTB[0].orden, 5);
    Respuesta r = pregunta(0x1008, 9);
    EXPECT_EQ(r.respuesta, 1);
    EXPECT_EQ(r.tomado, 1);
    EXPECT_EQ(r.destino, 0x1020);
    EXPECT_EQ(BTB[0].orden, 9);  // the lookup refreshes the age
    EXPECT_EQ(estat.saltos_btb, 1);

    confirma(0x1008, 9, 0, 0x1024);
    EXPECT_EQ(BTB[0].estado, 0);
    EXPECT_EQ(BTB[0].destino, 0x1024);
    EXPECT_EQ(BTB[0].orden, 9);  // learning does not
    r = pregunta(0x1008, 12);
    EXPECT_EQ(r.respuesta, 1);
    EXPECT_EQ(r.tomado, 0);
    EXPECT_EQ(r.destino, 0);
}

TEST_F(Prediccion, AutomatasDeDosBits) {
    struct Caso {
        int32_t tipo, desde, tomado, hasta;
    };
    const Caso casos[] = {
        {PRED_2BIT_HIST, 0, 1, 1}, {PRED_2BIT_HIST, 1, 1, 3}, {PRED_2BIT_HIST, 2, 1, 3},
        {PRED_2BIT_HIST, 3, 1, 3}, {PRED_2BIT_HIST, 3, 0, 2}, {PRED_2BIT_HIST, 2, 0, 0},
        {PRED_2BIT_HIST, 1, 0, 0}, {PRED_2BIT_HIST, 0, 0, 0},
        {PRED_2BIT_SAT, 0, 1, 1},  {PRED_2BIT_SAT, 1, 1, 2},  {PRED_2BIT_SAT, 2, 1, 3},
        {PRED_2BIT_SAT, 3, 1, 3},  {PRED_2BIT_SAT, 3, 0, 2},  {PRED_2BIT_SAT, 2, 0, 1},
        {PRED_2BIT_SAT, 1, 0, 0},  {PRED_2BIT_SAT, 0, 0, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << "tipo " << c.tipo << " desde " << c.desde << " tomado "
                                        << c.tomado);
        usa(c.tipo);
        BTB[1].pc = 0x1010;
        BTB[1].destino = 0x1040;
        BTB[1].estado = c.desde;
        rehace_indice_btb();  // the entry was written by hand
        confirma(0x1010, 4, c.tomado, 0x1040);
        EXPECT_EQ(BTB[1].estado, c.hasta);
        Respuesta r = pregunta(0x1010, 6);
        EXPECT_EQ(r.tomado, c.hasta >= 2 ? 1 : 0);
        EXPECT_EQ(BTB[0].pc, -1);  // a hit installs nothing
    }
}

TEST_F(Prediccion, ContadoresLocalesYGlobalesPorRegla) {
    struct Caso {
        int32_t tipo, bits, desde, tomado, hasta;
    };
    const Caso casos[] = {
        {PRED_LOCAL_HIST, 3, 3, 1, 7},  {PRED_LOCAL_HIST, 3, 4, 0, 0},
        {PRED_LOCAL_HIST, 3, 2, 1, 3},  {PRED_LOCAL_HIST, 3, 5, 0, 4},
        {PRED_LOCAL_HIST, 3, 7, 1, 7},  {PRED_LOCAL_HIST, 3, 0, 0, 0},
        {PRED_LOCAL_SAT, 3, 3, 1, 4},   {PRED_LOCAL_SAT, 3, 4, 0, 3},
        {PRED_LOCAL_SAT, 3, 7, 1, 7},   {PRED_LOCAL_SAT, 3, 0, 0, 0},
        {PRED_GLOBAL_HIST, 2, 1, 1, 3}, {PRED_GLOBAL_HIST, 2, 2, 0, 0},
        {PRED_GLOBAL_SAT, 2, 1, 1, 2},  {PRED_GLOBAL_SAT, 2, 3, 0, 2},
        {PRED_LOCAL_HIST, 31, INT32_MAX / 2, 1, INT32_MAX},
        {PRED_LOCAL_SAT, 31, INT32_MAX, 1, INT32_MAX},
        {PRED_GLOBAL_HIST, 31, INT32_MAX / 2 + 1, 0, 0},
    };
    const info_pred_t info{.mask_global = 1, .mask_local = 2, .pred_global = 0, .pred_local = 0};
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << "tipo " << c.tipo << " bits " << c.bits << " desde "
                                        << c.desde << " tomado " << c.tomado);
        const bool local = c.tipo == PRED_LOCAL_HIST || c.tipo == PRED_LOCAL_SAT;
        n_bits_pred_local = n_bits_pred_global = c.bits;
        n_bits_branch_mask_local = 2;
        usa(c.tipo);
        BTB[0].pc = 0x1010;
        rehace_indice_btb();  // the entry was written by hand
        int32_t &contador = local ? BTB[0].v_estado[2] : Global[1];
        contador = c.desde;
        confirma(0x1010, 4, c.tomado, 0x1040, info);
        EXPECT_EQ(contador, c.hasta);
        // The counter read at fetch is the one the history selects.
        branch_mask_local = 2;
        branch_mask_global = 1;
        Respuesta r = pregunta(0x1010, 6);
        EXPECT_EQ(r.tomado, int64_t{c.hasta} >= (int64_t{1} << (c.bits - 1)) ? 1 : 0);
    }
}

TEST_F(Prediccion, InstalacionDeContadoresConLaInstantanea) {
    n_bits_pred_local = 3;
    n_bits_pred_global = 31;
    n_bits_pred_hybrid = 2;
    n_bits_branch_mask_local = 4;
    usa(PRED_LOCAL_SAT);
    BTB[0].v_estado[5] = 2;  // other local counters keep their values
    const info_pred_t info{.mask_global = 1, .mask_local = 9, .pred_global = 0, .pred_local = 0};
    confirma(0x1010, 4, 1, 0x1040, info);
    EXPECT_EQ(BTB[0].v_estado[9], 7);
    EXPECT_EQ(BTB[0].v_estado[5], 2);
    EXPECT_EQ(Global[1], INT32_MAX);
    EXPECT_EQ(BTB[0].selector, 3);
    confirma(0x1020, 5, 0, 0x1040, info);
    EXPECT_EQ(BTB[1].v_estado[9], 0);
    EXPECT_EQ(Global[1], 0);
}

// Fetch finds an entry through an index beside the BTB: every address the
// table holds answers, with its own target, and no other does.
TEST_F(Prediccion, LaBTBRespondeSoloASusDirecciones) {
    usa(PRED_1BIT, MAX_BUFFER_PREDIC);
    // Sixteen taken branches 1 KiB apart fill the table; a seventeenth
    // replaces the one least recently used, the first.
    for (int k = 0; k < 16; k++) confirma(0x1000 + 0x400 * k, 10 + k, 1, 0x8000 + k);
    confirma(0x1000 + 0x400 * 16, 40, 1, 0x9000);
    int respondidas = 0;
    for (int64_t pc = 0x1000; pc <= 0x1000 + 0x400 * 16; pc += 4) {
        const Respuesta r = pregunta(pc, 50);
        const bool instalada = (pc - 0x1000) % 0x400 == 0 && pc != 0x1000;
        ASSERT_EQ(r.respuesta, instalada ? 1 : 0) << pc;
        if (!instalada) continue;
        respondidas++;
        EXPECT_EQ(r.tomado, 1);
        EXPECT_EQ(r.destino, pc == 0x1000 + 0x400 * 16 ? 0x9000 : 0x8000 + (pc - 0x1000) / 0x400);
    }
    EXPECT_EQ(respondidas, 16);

    // The same address in two entries (written by hand): the lower answers.
    BTB[2].pc = BTB[5].pc = 0x2000;
    BTB[2].destino = 0x2222;
    BTB[5].destino = 0x5555;
    rehace_indice_btb();
    const Respuesta r = pregunta(0x2000, 60);
    EXPECT_EQ(r.destino, 0x2222);
    EXPECT_EQ(BTB[2].orden, 60);
    EXPECT_NE(BTB[5].orden, 60);
    // Entries outside the part in use never answer.
    TAM_BUFFER_PREDIC = 2;
    EXPECT_EQ(pregunta(0x2000, 61).respuesta, 0);
    EXPECT_EQ(pregunta(0x1000 + 0x400 * 16, 62).respuesta, 1);  // entry 0
}

TEST_F(Prediccion, ReemplazoPorMenorOrdenSinSigno) {
    usa(PRED_1BIT);
    // A last used by instruction 10, B by 7: C replaces B.
    confirma(0x1000, 10, 1, 0x1100);
    confirma(0x1004, 7, 1, 0x1104);
    confirma(0x1008, 12, 1, 0x1108);
    EXPECT_EQ(BTB[0].pc, 0x1000);
    EXPECT_EQ(BTB[1].pc, 0x1008);
    EXPECT_EQ(BTB[1].destino, 0x1108);

    // An age above INT32_MAX is large, not negative; equal ages: lowest index.
    BTB[0].orden = -5;
    BTB[1].orden = 20;
    confirma(0x100c, 21, 0, 0x1100);
    EXPECT_EQ(BTB[1].pc, 0x100c);
    BTB[0].orden = BTB[1].orden = 3;
    confirma(0x1010, 22, 0, 0x1100);
    EXPECT_EQ(BTB[0].pc, 0x1010);
}

TEST_F(Prediccion, HibridoEmpiezaLocalYUnAciertoGlobalLoCambia) {
    n_bits_pred_hybrid = 1;
    usa(PRED_HIBRIDO);
    confirma(0x1010, 4, 1, 0x1040);  // local and global counters to 1, selector 1
    EXPECT_EQ(BTB[0].selector, 1);
    Global[0] = 0;  // the global part now disagrees
    Respuesta r = pregunta(0x1010, 6);
    EXPECT_EQ(r.info.pred_local, 1);
    EXPECT_EQ(r.info.pred_global, 0);
    EXPECT_EQ(r.tomado, 1);  // local decision

    confirma(0x1010, 6, 0, 0x1040, r.info);  // only the global part was right
    EXPECT_EQ(BTB[0].selector, 0);
    BTB[0].v_estado[0] = 1;
    Global[0] = 0;
    r = pregunta(0x1010, 8);
    EXPECT_EQ(r.tomado, 0);  // global decision
    Global[0] = 1;
    BTB[0].v_estado[0] = 0;
    r = pregunta(0x1010, 9);
    EXPECT_EQ(r.tomado, 1);
}

TEST_F(Prediccion, HibridoActualizaCadaParteConSuRegla) {
    n_bits_pred_local = n_bits_pred_global = n_bits_pred_hybrid = 2;
    subtipo_pred_local = 'h';
    subtipo_pred_global = 's';
    usa(PRED_HIBRIDO);
    BTB[0].pc = 0x1010;
    rehace_indice_btb();  // the entry was written by hand
    BTB[0].selector = 3;
    BTB[0].v_estado[0] = 1;
    Global[0] = 1;
    // Both parts predicted not taken and both were wrong: the selector stays.
    confirma(0x1010, 4, 1, 0x1040);
    EXPECT_EQ(BTB[0].selector, 3);
    EXPECT_EQ(BTB[0].v_estado[0], 3);  // hysteresis jumps
    EXPECT_EQ(Global[0], 2);           // saturation counts
    // Only the local part right: the selector is already at its maximum.
    const info_pred_t info{.mask_global = 0, .mask_local = 0, .pred_global = 0, .pred_local = 1};
    confirma(0x1010, 5, 1, 0x1040, info);
    EXPECT_EQ(BTB[0].selector, 3);
}

TEST_F(Prediccion, NoTomadoNuncaContestaNiAprende) {
    usa(PRED_NOT_TAKEN);
    const auto antes = BTB;
    confirma(0x1010, 4, 1, 0x1040);
    confirma(0x1010, 5, 1, 0x1040);
    EXPECT_EQ(BTB[0].pc, antes[0].pc);
    EXPECT_EQ(BTB[1].pc, antes[1].pc);
    EXPECT_EQ(pregunta(0x1010, 6).respuesta, 0);
    EXPECT_EQ(estat.saltos_btb, 0);
}

TEST_F(Prediccion, BtbSinEntradasNoContestaNiToca) {
    for (int32_t tipo : {PRED_HIBRIDO, PRED_GLOBAL_SAT, PRED_LOCAL_HIST, PRED_1BIT, PRED_2BIT_SAT,
                         PRED_CLARIVIDENTE}) {
        SCOPED_TRACE(tipo);
        usa(tipo, 0);
        BTB[0].pc = 0x1010;  // outside the part in use
        BTB[0].estado = 3;
        rehace_indice_btb();  // the entry was written by hand
        confirma(0x1010, 4, 1, 0x1040);
        confirma(0x1020, 5, 1, 0x1040);
        EXPECT_EQ(BTB[0].pc, 0x1010);
        EXPECT_EQ(BTB[0].orden, 0);
        EXPECT_EQ(BTB[1].pc, -1);
        EXPECT_EQ(Global, (std::array<int32_t, MAX_GLOBAL>{}));
        if (tipo != PRED_CLARIVIDENTE) {
            EXPECT_EQ(pregunta(0x1010, 6).respuesta, 0);
        }
    }
}

TEST_F(Prediccion, TipoDesconocidoTermina) {
    usa(PRED_1BIT);
    tipo_predictor = 11;
    for (auto llamada : {+[] { pregunta(0x1000, 1); }, +[] { confirma(0x1000, 1, 1, 0x1010); }}) {
        auto [estado, err] = termina_con(llamada);
        EXPECT_EQ(estado, 1);
        EXPECT_NE(err.find("ERROR (prediccion:"), std::string::npos) << err;
        EXPECT_NE(err.find("): Predictor no implementado\n"), std::string::npos) << err;
    }
}

TEST_F(Prediccion, HistoriaDesplazadaYRecortada) {
    struct Caso {
        int32_t historia, bit, bits, resultado;
    };
    const Caso casos[] = {
        {0b11, 0, 2, 0b10}, {0b01, 1, 2, 0b11}, {0b1111, 1, 4, 0b1111},
        {0b1, 1, 0, 0},     {0, 1, 1, 1},       {-1, 0, 3, 0b110},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(desplaza_historia(c.historia, c.bit, c.bits), c.resultado)
            << c.historia << " " << c.bit << " " << c.bits;
}

// ------------------------------------------------------------ trace replay

// A small code image: the trace must name branches, jumps or traps of it.
//   0x1000 dadd   0x1004 beqz   0x1008 bnez   0x100c dadd
//   0x1010 j      0x1014 trap   0x1018 beq
class PrediccionTraza : public Prediccion {
protected:
    memoria_t m;
    FILE *traza = nullptr;
    void SetUp() override {
        Prediccion::SetUp();
        inicializa_memoria(&m);
        m.region[REGION_CODIGO].inicio = 0x1000;
        m.region[REGION_CODIGO].final = 0x101c;
        const int32_t codigos[] = {OP_DADD, OP_BEQZ, OP_BNEZ, OP_DADD, OP_J, OP_TRAP, OP_BEQ};
        for (int i = 0; i < 7; i++) {
            instruccion_t ins{};
            ins.codop = codigos[i];
            mem_escribe_region_instruc(&m, REGION_CODIGO, 0x1000 + 4 * i, &ins);
        }
        mmem = &m;
    }
    void TearDown() override {
        if (traza) std::fclose(traza);
        f_trace = nullptr;
        mmem = nullptr;
        destruye_memoria(&m);
        Prediccion::TearDown();
    }
    // Replays `texto` as the trace of the real run.
    void reproduce(int32_t tipo, const char *texto) {
        usa(tipo, 2);
        traza = std::tmpfile();
        ASSERT_NE(traza, nullptr);
        std::fputs(texto, traza);
        std::rewind(traza);
        f_trace = traza;
        fase_ejecucion = 1;
    }
};

const char *const FIN = "-1 -1 -1 -1\n-2 -2 -2 -2\n";

TEST_F(PrediccionTraza, GrabacionEscribeUnaLineaPorSaltoConfirmado) {
    usa(PRED_CLARIVIDENTE);
    traza = std::tmpfile();
    ASSERT_NE(traza, nullptr);
    f_trace = traza;
    fase_ejecucion = 0;
    confirma(0x1004, 3, 1, 0x1010);
    confirma(0x1014, 7, 1, 0x1018);
    EXPECT_EQ(pregunta(0x1004, 9).respuesta, 0);  // no answer while recording
    EXPECT_EQ(BTB[0].pc, 0x1004);                 // kind 9 learns while recording
    std::rewind(traza);
    char contenido[128] = {};
    EXPECT_EQ(std::fread(contenido, 1, sizeof contenido - 1, traza), 28u);
    EXPECT_STREQ(contenido, "3 4100 1 4112\n7 4116 1 4120\n");
}

TEST_F(PrediccionTraza, PerfectoSigueLaTrazaEnOrden) {
    std::string texto = std::string("3 4100 1 4112\n5 4112 1 4100\n6 4100 0 4112\n") + FIN;
    reproduce(PRED_PERFECTO, texto.c_str());
    EXPECT_EQ(pregunta(0x1000, 1).respuesta, 0);  // not a branch: not counted
    EXPECT_EQ(estat.saltos_btb, 0);

    Respuesta r = pregunta(0x1004, 2);
    EXPECT_EQ(r.respuesta, 1);
    EXPECT_EQ(r.tomado, 1);
    EXPECT_EQ(r.destino, 0x1010);
    EXPECT_EQ(ciclo1, 1);
    // Later slots of the same cycle get no answer; a branch still counts.
    EXPECT_EQ(pregunta(0x1008, 3).respuesta, 0);
    EXPECT_EQ(estat.saltos_btb, 2);

    Ciclo = 2;
    // A wrong-path branch leaves the pending line (j at 0x1010) in place.
    EXPECT_EQ(pregunta(0x1008, 4).respuesta, 0);
    EXPECT_EQ(estat.saltos_btb, 3);
    r = pregunta(0x1010, 5);
    EXPECT_EQ(r.respuesta, 1);
    EXPECT_EQ(r.destino, 0x1004);
    Ciclo = 3;
    r = pregunta(0x1004, 6);
    EXPECT_EQ(r.respuesta, 1);
    EXPECT_EQ(r.tomado, 0);
    EXPECT_EQ(r.destino, 0);
    EXPECT_EQ(BTB[0].pc, -1);  // kind 8 never uses the BTB

    // The first end line stays pending: nothing more is answered or read.
    for (int i = 0; i < 3; i++) EXPECT_EQ(pregunta(0x1004, 7 + i).respuesta, 0);
}

TEST_F(PrediccionTraza, MasAllaDelFinalDeLaTraza) {
    reproduce(PRED_PERFECTO, "3 4100 1 4112\n-2 -2 -2 -2\n");
    EXPECT_EQ(pregunta(0x1004, 1).respuesta, 1);
    Ciclo = 2;
    auto [estado, err] = termina_con([] { pregunta(0x1004, 2); });
    EXPECT_EQ(estado, 1);
    EXPECT_EQ(err.rfind("Error: prediccion; función:obtener_prediccion; línea:", 0), 0u) << err;
    EXPECT_NE(err.find("\nFinal de la traza de saltos\n"), std::string::npos) << err;
}

TEST_F(PrediccionTraza, TrazaDefectuosaOAjenaTerminaConMensaje) {
    struct Caso {
        const char *texto, *mensaje;
    };
    const std::string largo = std::string(300, '1') + "\n";
    const Caso casos[] = {
        {"", "incompleta o mal formada (línea 1)"},
        {"3 4100 1", "incompleta o mal formada (línea 1)"},
        {"3 4100 1 4112\n5 41", "incompleta o mal formada (línea 2)"},
        {"tres 4100 1 4112\n", "incompleta o mal formada"},
        {"3 4100 1 4112 9\n", "incompleta o mal formada"},
        {"-1 -1 -1 0\n", "incompleta o mal formada"},
        {largo.c_str(), "incompleta o mal formada"},
        {"3 4096 1 4112\n", "no corresponde al programa (línea 1)"},   // dadd taken elsewhere
        {"3 4100 2 4112\n", "no corresponde al programa"},             // outcome 2
        {"3 8192 0 8196\n", "no corresponde al programa"},             // outside, not taken
        {"3 4100 1 4112\n3 4100 1 4112\n", "no corresponde al programa (línea 2)"},  // order
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        reproduce(PRED_PERFECTO, c.texto);
        auto [estado, err] = termina_con([] {
            for (int32_t n = 1; n < 4; n++) {
                Ciclo = n;
                pregunta(0x1004, n);
            }
        });
        EXPECT_EQ(estado, 1);
        EXPECT_EQ(err.rfind("Error: prediccion; función:obtener_prediccion; línea:", 0), 0u);
        EXPECT_NE(err.find(c.mensaje), std::string::npos) << err;
        std::fclose(traza);
        traza = nullptr;
    }
}

TEST_F(PrediccionTraza, TrampasYExcepcionesFueraDelCodigoSonLineasValidas) {
    // A trap in the code and a fetch outside it, both taken to the next
    // address, as commit learns them.
    std::string texto = std::string("2 4116 1 4120\n4 8192 1 8196\n") + FIN;
    reproduce(PRED_PERFECTO, texto.c_str());
    EXPECT_EQ(pregunta(0x1014, 2).tomado, 1);
    Ciclo = 2;
    Respuesta r = pregunta(0x2000, 4);
    EXPECT_EQ(r.respuesta, 1);
    EXPECT_EQ(r.destino, 0x2004);
    EXPECT_EQ(estat.saltos_btb, 2);
}

TEST_F(PrediccionTraza, ClarividenteSinEntradaSuspendeHastaQueConfirmaLaTrampa) {
    std::string texto = std::string("2 4116 1 4120\n4 4100 1 4112\n") + FIN;
    reproduce(PRED_CLARIVIDENTE, texto.c_str());
    // A trap taken in the trace and not in the BTB: fetched as not taken.
    EXPECT_EQ(pregunta(0x1014, 2).respuesta, 0);
    EXPECT_EQ(parar_clarividente, 1);
    EXPECT_EQ(orden_clarividente, 2);
    EXPECT_EQ(estat.saltos_btb, 0);
    Ciclo = 2;
    EXPECT_EQ(pregunta(0x1004, 3).respuesta, 0);  // suspended

    // The trap commits: learned as taken to the next address, trace resumed.
    confirma(0x1014, 2, 1, 0x1018);
    reanuda_prediccion_perfecta(2);
    EXPECT_EQ(parar_clarividente, 0);
    Ciclo = 3;
    EXPECT_EQ(pregunta(0x1004, 6).respuesta, 0);  // next line read: beqz, not in the BTB
    EXPECT_EQ(parar_clarividente, 1);
    EXPECT_EQ(orden_clarividente, 6);
    // While suspended an address in the BTB still counts as found.
    EXPECT_EQ(pregunta(0x1014, 7).respuesta, 0);
    EXPECT_EQ(estat.saltos_btb, 1);
    EXPECT_EQ(BTB[0].orden, 7);
}

TEST_F(PrediccionTraza, ClarividenteConEntradaSigueLaTraza) {
    std::string texto = std::string("4 4100 1 4112\n6 4104 0 4108\n") + FIN;
    reproduce(PRED_CLARIVIDENTE, texto.c_str());
    BTB[1].pc = 0x1004;
    rehace_indice_btb();  // the entry was written by hand
    Respuesta r = pregunta(0x1004, 4);
    EXPECT_EQ(r.respuesta, 1);
    EXPECT_EQ(r.destino, 0x1010);
    EXPECT_EQ(BTB[1].orden, 4);
    // Not taken and not in the BTB: consumed without suspending.
    Ciclo = 2;
    EXPECT_EQ(pregunta(0x1008, 6).respuesta, 0);
    EXPECT_EQ(parar_clarividente, 0);
    EXPECT_EQ(estat.saltos_btb, 1);
}

TEST_F(PrediccionTraza, SuspensionDeUnaInstruccionDescartadaDevuelveSuLinea) {
    std::string texto = std::string("4 4100 1 4112\n6 4112 1 4100\n") + FIN;
    reproduce(PRED_CLARIVIDENTE, texto.c_str());
    EXPECT_EQ(pregunta(0x1004, 4).respuesta, 0);
    EXPECT_EQ(orden_clarividente, 4);
    // An older instruction (number 3) flushes the suspending one: the trace
    // resumes at the same line, so the refetch suspends again.
    reanuda_prediccion_perfecta(3);
    EXPECT_EQ(parar_clarividente, 0);
    Ciclo = 2;
    EXPECT_EQ(pregunta(0x1004, 9).respuesta, 0);
    EXPECT_EQ(parar_clarividente, 1);
    EXPECT_EQ(orden_clarividente, 9);
    // The refetched branch commits mispredicted: installed, trace resumed
    // at the next line.
    confirma(0x1004, 9, 1, 0x1010);
    reanuda_prediccion_perfecta(9);
    Ciclo = 3;
    EXPECT_EQ(pregunta(0x1010, 11).respuesta, 0);  // j, not in the BTB
    EXPECT_EQ(orden_clarividente, 11);
}

// ------------------------------------------------------------ whole program

std::string lee(const std::string &ruta) {
    std::ifstream f(ruta);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Number on a statistics line ("  Saltos acertados    3"), -1 if absent.
long estadistica(const std::string &salida, const std::string &nombre) {
    size_t p = salida.find("  " + nombre + " ");
    return p == std::string::npos ? -1 : std::strtol(salida.c_str() + p + nombre.size() + 2, nullptr, 10);
}

// velmora of this build tree, run on a three-iteration loop in a fresh
// directory that also holds an HTML page of an earlier run.
class PrediccionPrograma : public ::testing::Test {
protected:
    std::string dir, salida;
    int estado = -1;
    void SetUp() override {
        char plantilla[] = "/tmp/velmora-prediccion-XXXXXX";
        ASSERT_NE(mkdtemp(plantilla), nullptr);
        dir = plantilla;
        std::ofstream(dir + "/bucle.s") << "        .text\n"
                                           "        .globl _start\n"
                                           "_start: daddi r11, r0, 3\n"
                                           "bucle:  daddi r11, r11, -1\n"
                                           "        bnez  r11, bucle\n"
                                           "        daddi r2, r0, 10\n"
                                           "        syscall\n";
        std::ofstream(dir + "/viejo.html") << "<html></html>\n";
        std::ofstream(dir + "/estado150.html") << "<html></html>\n";
    }
    void TearDown() override {
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    void ejecuta(const std::string &predictor) {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        ASSERT_GT(n, 0);
        exe[n] = '\0';
        std::string velmora = exe;
        velmora = velmora.substr(0, velmora.rfind("/tests/")) + "/sim/velmora";
        ASSERT_EQ(access(velmora.c_str(), X_OK), 0) << velmora << " not built";
        const std::string orden = "cd '" + dir + "' && '" + velmora + "' -n -s -p " + predictor +
                                  " -f bucle.s >salida.txt 2>errores.txt </dev/null";
        estado = WEXITSTATUS(std::system(orden.c_str()));
        salida = lee(dir + "/salida.txt");
    }
    static size_t cuenta(const std::string &s, const std::string &trozo) {
        size_t n = 0;
        for (size_t p = s.find(trozo); p != std::string::npos; p = s.find(trozo, p + 1)) n++;
        return n;
    }
};

TEST_F(PrediccionPrograma, PerfectoEjecutaDosVecesYAciertaTodo) {
    ejecuta("p");
    ASSERT_EQ(estado, 0) << lee(dir + "/errores.txt");
    EXPECT_EQ(salida.rfind("*** Generando traza para predictor perfecto/clarividente ... ***\n", 0),
              0u);
    EXPECT_EQ(cuenta(salida, "*** Traza generada... ***\n"), 1u);
    EXPECT_EQ(cuenta(salida, "*** EJECUCIÓN ***\n"), 2u);
    // The recording run's pages are deleted even with -n; files that are
    // not velmora's never are.
    EXPECT_NE(access((dir + "/estado150.html").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir + "/viejo.html").c_str(), F_OK), 0);

    // bnez (0x1008) taken, taken, not taken; then the syscall (0x1010) as a
    // trap taken to the next address; then the two end lines.
    const std::string traza = lee(dir + "/_branch_trace.txt");
    std::istringstream lineas(traza);
    struct Linea {
        long pc, cond, destino;
    };
    const Linea esperadas[] = {{4104, 1, 4100}, {4104, 1, 4100}, {4104, 0, 4100}, {4112, 1, 4116}};
    std::string linea;
    long orden_anterior = 0;
    for (const Linea &e : esperadas) {
        ASSERT_TRUE(std::getline(lineas, linea)) << traza;
        long orden, pc, cond, destino;
        ASSERT_EQ(std::sscanf(linea.c_str(), "%ld %ld %ld %ld", &orden, &pc, &cond, &destino), 4);
        EXPECT_GT(orden, orden_anterior);
        orden_anterior = orden;
        EXPECT_EQ(pc, e.pc) << linea;
        EXPECT_EQ(cond, e.cond) << linea;
        if (e.cond) {
            EXPECT_EQ(destino, e.destino) << linea;
        }
    }
    std::string resto((std::istreambuf_iterator<char>(lineas)), std::istreambuf_iterator<char>());
    EXPECT_EQ(resto, "-1 -1 -1 -1\n-2 -2 -2 -2\n");

    EXPECT_EQ(estadistica(salida, "Saltos ejecutados"), 3);
    EXPECT_EQ(estadistica(salida, "Saltos acertados"), 3);
}

TEST_F(PrediccionPrograma, ClarividenteFallaSoloElPrimerTomado) {
    ejecuta("c");
    ASSERT_EQ(estado, 0) << lee(dir + "/errores.txt");
    EXPECT_EQ(estadistica(salida, "Saltos ejecutados"), 3);
    EXPECT_EQ(estadistica(salida, "Saltos acertados"), 2);
}

}  // namespace
