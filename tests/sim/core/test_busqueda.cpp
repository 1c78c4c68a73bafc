// Fetch stage: the slot written to IF_ISS_1, the next fetch address, the
// fetch exceptions, flush and stall, predicted histories and the report.
#include <cstring>
#include <string>
#include <vector>

#include "estado.h"
#include "etapas.h"
#include "informes.h"
#include "main.h"
#include "memoria.h"
#include "prediccion.h"
#include "prueba_terminacion.h"

namespace {

std::vector<std::pair<int64_t, int32_t>> instrucciones;  // slot 7 calls
std::vector<std::string> fases;                          // slot 8 texts

void p_nada() {}
void p_ciclo(uint32_t) {}
void p_instruc(int64_t pc, int32_t orden) { instrucciones.emplace_back(pc, orden); }
void p_fase(const char *texto, int32_t, int32_t resaltado) {
    fases.push_back(texto);
    EXPECT_EQ(resaltado, 0);
}
void p_datos(int, int64_t, int64_t, int) {}

// Code image:
//   0x1000 dadd   0x1004 beqz   0x1008 bnez   0x100c trap
class Busqueda : public ConTerminacion {
protected:
    memoria_t m;
    void SetUp() override {
        ConTerminacion::SetUp();
        ofrece_informes();
        configuracion_inicial();
        inicializa_estructuras();
        Ciclo = 1;
        inicializa_memoria(&m);
        m.region[REGION_CODIGO].inicio = 0x1000;
        m.region[REGION_CODIGO].final = 0x1010;
        const int32_t codigos[] = {OP_DADD, OP_BEQZ, OP_BNEZ, OP_TRAP};
        for (int i = 0; i < 4; i++) {
            instruccion_t ins{};
            ins.codop = codigos[i];
            ins.Rdestino = i;
            mem_escribe_region_instruc(&m, REGION_CODIGO, 0x1000 + 4 * i, &ins);
        }
        mmem = &m;
        presentacion = presentacion_t{p_nada,  p_nada,    p_ciclo,   p_ciclo, p_nada,
                                      p_nada,  p_nada,    p_instruc, p_fase,  p_datos, nullptr};
        instrucciones.clear();
        fases.clear();
    }
    void TearDown() override {
        presentacion = presentacion_html;
        mmem = nullptr;
        destruye_memoria(&m);
        ConTerminacion::TearDown();
    }
    static void busca(int64_t pc, int32_t orden) {
        Control_2.PC = pc;
        Control_2.orden = orden;
        fase_IF();
    }
    // A BTB entry predicting `pc` taken to `destino` (1-bit predictor).
    static void predice_tomado(int i, int64_t pc, int64_t destino) {
        BTB[i].pc = pc;
        BTB[i].estado = 3;
        BTB[i].destino = destino;
        rehace_indice_btb();  // written by hand
    }
};

TEST_F(Busqueda, InstruccionNormal) {
    busca(0x1000, 7);
    EXPECT_EQ(IF_ISS_1.PC, 0x1000);
    EXPECT_EQ(IF_ISS_1.orden, 7);
    EXPECT_EQ(IF_ISS_1.instruccion.codop, OP_DADD);
    EXPECT_EQ(IF_ISS_1.excepcion, 0);
    EXPECT_EQ(IF_ISS_1.prediccion, 0);
    EXPECT_EQ(Control_1.PC, 0x1004);
    EXPECT_EQ(Control_1.orden, 8);
    EXPECT_EQ(estat.saltos_buscados, 0);
    EXPECT_EQ(instrucciones, (std::vector<std::pair<int64_t, int32_t>>{{0x1000, 7}}));
    EXPECT_EQ(fases, (std::vector<std::string>{"IF"}));
}

TEST_F(Busqueda, ExcepcionesDeBusquedaSonTrampas) {
    struct Caso {
        int64_t pc;
        int32_t excepcion;
    };
    const Caso casos[] = {
        {0x1010, EXC_FUERA_CODIGO},   // just past the last instruction
        {0x0ffc, EXC_FUERA_CODIGO},   // below the code
        {-8, EXC_FUERA_CODIGO},
        {0x1006, EXC_PC_DESALINEADO},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.pc);
        fases.clear();
        busca(0x1004, 1);  // the previous slot's record stays but for the code
        busca(c.pc, 2);
        EXPECT_EQ(IF_ISS_1.instruccion.codop, OP_TRAP);
        EXPECT_EQ(IF_ISS_1.instruccion.Rdestino, 1);
        EXPECT_EQ(IF_ISS_1.excepcion, c.excepcion);
        EXPECT_EQ(IF_ISS_1.PC, c.pc);
        EXPECT_EQ(Control_1.PC, c.pc + 4);  // fetch goes on down the path
        EXPECT_EQ(fases.back(), "<span style='color: red'>IF</span>");
    }
}

TEST_F(Busqueda, ExcepcionDuranteUnBloqueo) {
    IFstall = 1;
    busca(0x1010, 3);
    EXPECT_EQ(fases, (std::vector<std::string>{"<span style='color: red'>if</span>"}));
    EXPECT_EQ(instrucciones.size(), 1u);
}

TEST_F(Busqueda, SaltoPredichoTomado) {
    predice_tomado(0, 0x1004, 0x1000);
    branch_mask_global = 1;
    busca(0x1004, 4);
    EXPECT_EQ(IF_ISS_1.prediccion, 1);
    EXPECT_EQ(IF_ISS_1.dir_pred, 0x1000);
    EXPECT_EQ(IF_ISS_1.info_pred.mask_global, 1);  // taken before the shift
    EXPECT_EQ(Control_1.PC, 0x1000);
    EXPECT_EQ(estat.saltos_buscados, 1);
    EXPECT_EQ(estat.saltos_btb, 1);
    EXPECT_EQ(BTB[0].orden, 4);
    EXPECT_EQ(branch_mask_global, 1);  // one bit: the newest outcome
}

TEST_F(Busqueda, SaltoSinRespuestaVaPorNoTomado) {
    IF_ISS_1.dir_pred = 0x5555;
    busca(0x1008, 2);
    EXPECT_EQ(IF_ISS_1.prediccion, 0);
    EXPECT_EQ(IF_ISS_1.dir_pred, 0);  // no answer: target 0
    EXPECT_EQ(Control_1.PC, 0x100c);
    EXPECT_EQ(estat.saltos_buscados, 1);
    EXPECT_EQ(branch_mask_global, 0);
}

TEST_F(Busqueda, NoSaltoFueraDelBtbConservaLaPrediccionAnterior) {
    IF_ISS_1.dir_pred = 0x5555;
    IF_ISS_1.info_pred = info_pred_t{1, 1, 1, 1};
    busca(0x1000, 2);
    EXPECT_EQ(IF_ISS_1.dir_pred, 0x5555);
    EXPECT_EQ(IF_ISS_1.info_pred.pred_local, 1);
    EXPECT_EQ(estat.saltos_buscados, 0);
}

TEST_F(Busqueda, TrampaEnElBtbSeSigueComoSaltoTomado) {
    predice_tomado(1, 0x100c, 0x1010);
    busca(0x100c, 5);
    EXPECT_EQ(IF_ISS_1.prediccion, 1);
    EXPECT_EQ(Control_1.PC, 0x1010);
    EXPECT_EQ(estat.saltos_buscados, 1);
}

TEST_F(Busqueda, HistoriaDeDosBitsGuardaLosDosUltimos) {
    n_bits_branch_mask_local = n_bits_branch_mask_global = 2;
    predice_tomado(0, 0x1004, 0x1000);
    for (int i = 0; i < 3; i++) busca(0x1004, 1 + i);
    EXPECT_EQ(branch_mask_local, 0b11);
    busca(0x1008, 4);  // not in the BTB: predicted not taken
    EXPECT_EQ(branch_mask_global, 0b10);
    EXPECT_EQ(branch_mask_local, 0b10);
    EXPECT_EQ(IF_ISS_1.info_pred.mask_global, 0b11);
    EXPECT_EQ(estat.saltos_buscados, 4);
}

TEST_F(Busqueda, SinBitsDeHistoriaLocalElRegistroQuedaACero) {
    n_bits_branch_mask_local = 0;
    predice_tomado(0, 0x1004, 0x1000);
    for (int i = 0; i < 3; i++) busca(0x1004, 1 + i);
    EXPECT_EQ(branch_mask_local, 0);
    EXPECT_EQ(branch_mask_global, 1);
}

TEST_F(Busqueda, BusquedaDeshabilitadaNoHaceNada) {
    Control_2.parar = 1;
    Control_1.PC = 0x2000;
    IF_ISS_1.PC = 0x3000;
    busca(0x1000, 9);
    EXPECT_EQ(IF_ISS_1.PC, 0x3000);
    EXPECT_EQ(Control_1.PC, 0x2000);
    EXPECT_EQ(Control_1.orden, 1);
    EXPECT_TRUE(instrucciones.empty());
    EXPECT_TRUE(fases.empty());
}

// Flush, held fetch and issue stall: the slot is numbered and shown, but
// neither the predictor nor the next fetch address are touched.
TEST_F(Busqueda, AnulacionDetencionYBloqueo) {
    struct Caso {
        int32_t anular, detener, bloqueo;
        const char *texto;
        int32_t codop;  // what the latch holds afterwards
    };
    const Caso casos[] = {
        {1, 0, 0, "X", OP_BEQZ},
        {1, 0, 1, "X", OP_BEQZ},
        {0, 1, 0, "if", OP_DADD},  // nothing is read
        {1, 1, 0, "if", OP_DADD},
        {0, 0, 1, "if", OP_BEQZ},
    };
    predice_tomado(0, 0x1004, 0x1000);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        IF_ISS_1.instruccion.codop = OP_DADD;
        Control_1.anular = c.anular;
        Control_1.detener = c.detener;
        Control_1.PC = 0x2000;
        IFstall = c.bloqueo;
        instrucciones.clear();
        fases.clear();
        busca(0x1004, 6);
        EXPECT_EQ(IF_ISS_1.PC, 0x1004);
        EXPECT_EQ(IF_ISS_1.orden, 6);
        EXPECT_EQ(Control_1.orden, 7);
        EXPECT_EQ(IF_ISS_1.instruccion.codop, c.codop);
        EXPECT_EQ(Control_1.PC, 0x2000);
        EXPECT_EQ(estat.saltos_buscados, 0);
        EXPECT_EQ(estat.saltos_btb, 0);
        EXPECT_EQ(instrucciones, (std::vector<std::pair<int64_t, int32_t>>{{0x1004, 6}}));
        EXPECT_EQ(fases, (std::vector<std::string>{c.texto}));
    }
}

// The real fetch under the driver's group loop: with 2 ways and a taken
// branch in the first slot, the second slot is discarded and the group
// after it starts at the target.
TEST_F(Busqueda, GrupoConSaltoTomadoBajoElBucleDeCiclos) {
    NUM_VIAS_ISSUE = 2;
    inicializa_estructuras();
    predice_tomado(0, 0x1000, 0x1008);
    PC_inicial = 0x1000;
    auto nada = [] {};
    auto termina_ciclo_1 = [] {
        if (Ciclo == 1) terminando = 1;
    };
    etapas = etapas_t{nada, termina_ciclo_1, [](int32_t) {}, nada, nada, fase_IF};
    ::testing::internal::CaptureStdout();
    ejecutar_codigo();
    ::testing::internal::GetCapturedStdout();
    etapas = etapas_reales;
    EXPECT_EQ(M_IF_ISS_1[0].prediccion, 1);
    EXPECT_EQ(M_IF_ISS_1[1].anulada, 1);
    EXPECT_EQ(Control_1.PC, 0x1008);
    // The discarded beqz was still fetched and asked about: it counts.
    EXPECT_EQ(estat.saltos_buscados, 2);
    EXPECT_EQ(branch_mask_global, 0);
}

// The refetch of a stalled group in a cycle that draws nothing leaves the
// latch and the control signals as fetching its slots one by one does:
// groups inside the code, across its end, past it, while a trap waits and
// while the program finishes.
TEST_F(Busqueda, GrupoDetenidoComoSlotPorSlot) {
    struct caso_t {
        int64_t base;
        int32_t vias;
        int32_t detener, parar;
    };
    const caso_t casos[] = {{0x1000, 4, 0, 0}, {0x1008, 4, 0, 0}, {0x1010, 2, 0, 0},
                            {0x0ff8, 4, 0, 0}, {0x1000, 1, 0, 0}, {0x100c, 4, 1, 0},
                            {0x1000, 4, 0, 1}, {0x2000, 8, 0, 0}};
    for (const caso_t &c : casos) {
        for (const bool slot_a_slot : {true, false}) {
            // A latch with fields no slot of the group writes.
            IF_ISS_1 = IF_ISS_t{};
            IF_ISS_1.instruccion.codop = OP_BNEZ;
            IF_ISS_1.instruccion.Rdestino = 9;
            IF_ISS_1.excepcion = EXC_DIR_ILEGAL;
            IF_ISS_1.dir_pred = 0x4444;
            Control_1 = control_t{.PC = 0x3000, .parar = 0, .anular = 0, .detener = c.detener, .orden = 40};
            Control_2 = control_t{.PC = 0, .parar = c.parar, .anular = 0, .detener = 0, .orden = 11};
            IFstall = 1;
            if (slot_a_slot) {
                for (int32_t w = 0; w < c.vias; w++) {
                    Control_2.PC = c.base + 4 * w;
                    fase_IF();
                    Control_2.orden = Control_1.orden;
                }
            } else {
                busca_grupo_detenido(c.base, c.vias);
            }
            static IF_ISS_t latch[2];
            static control_t c1[2], c2[2];
            latch[slot_a_slot] = IF_ISS_1;
            c1[slot_a_slot] = Control_1;
            c2[slot_a_slot] = Control_2;
            if (slot_a_slot) continue;
            const std::string caso = std::to_string(c.base) + "/" + std::to_string(c.vias);
            EXPECT_EQ(std::memcmp(&latch[0], &latch[1], sizeof(IF_ISS_t)), 0) << caso;
            EXPECT_EQ(c1[0].PC, c1[1].PC) << caso;
            EXPECT_EQ(c1[0].orden, c1[1].orden) << caso;
            EXPECT_EQ(c2[0].PC, c2[1].PC) << caso;
            EXPECT_EQ(c2[0].orden, c2[1].orden) << caso;
        }
    }
    // By hand for the group across the end: the last slot (0x1014) is
    // outside the code and keeps the fields of the trap at 0x100c.
    fases.clear();
    IF_ISS_1 = IF_ISS_t{};
    Control_1 = control_t{.PC = 0, .parar = 0, .anular = 0, .detener = 0, .orden = 0};
    Control_2 = control_t{.PC = 0, .parar = 0, .anular = 0, .detener = 0, .orden = 11};
    busca_grupo_detenido(0x1008, 4);
    EXPECT_EQ(IF_ISS_1.PC, 0x1014);
    EXPECT_EQ(IF_ISS_1.orden, 14);
    EXPECT_EQ(IF_ISS_1.instruccion.codop, OP_TRAP);
    EXPECT_EQ(IF_ISS_1.instruccion.Rdestino, 3);
    EXPECT_EQ(IF_ISS_1.excepcion, EXC_FUERA_CODIGO);
    EXPECT_EQ(Control_1.orden, 15);
    EXPECT_TRUE(fases.empty());
}

}  // namespace
