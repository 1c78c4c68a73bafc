// Write-back stage: the oldest finished result per bus way, the reorder
// entry by result kind, the broadcast rules, the marks, and the variant.
#include <tuple>

#include "maquina_prueba.h"

using namespace prueba;

namespace {

class Transferencia : public Maquina {
protected:
    // A finished result of reorder entry `rob`.
    estacion_t &terminada(int32_t e, int64_t valor, int32_t orden, int32_t rob,
                          int32_t tipo = RES_VALOR, int32_t cond = 0) {
        estacion_t &s = pon_estacion(e, OP_DADD, 0, 0, orden, rob);
        s.est = EST_FINALIZADA;
        s.result.int_d = valor;
        s.tipo_result = tipo;
        s.cond = cond;
        RB[static_cast<size_t>(rob)].ocupado = 1;
        rehace_contabilidad();
        return s;
    }
    static std::vector<std::string> textos() {
        std::vector<std::string> t;
        for (const marca_t &m : marcas) t.push_back(std::to_string(m.orden) + m.texto);
        return t;
    }
};

TEST_F(Transferencia, LaMasAntiguaUsaElBusYLaOtraEspera) {
    terminada(INICIO_RS_ENTEROS, 10, 7, 3);
    terminada(INICIO_RS_SUMREST, 20, 6, 2);
    fase_WB();
    EXPECT_EQ(textos(), (std::vector<std::string>{"7-", "6WB"}));
    EXPECT_EQ(BUS.rob, 2);
    EXPECT_EQ(BUS.valor.int_d, 20);
    EXPECT_EQ(RS[static_cast<size_t>(INICIO_RS_SUMREST)].ocupado, 0);
    EXPECT_EQ(RB[2].completado, 1);
    EXPECT_EQ(RB[3].completado, 0);
    marcas.clear();
    fase_WB();  // the next cycle
    EXPECT_EQ(textos(), (std::vector<std::string>{"7WB"}));
    EXPECT_EQ(RB[3].valor.int_d, 10);
    marcas.clear();
    fase_WB();
    EXPECT_TRUE(marcas.empty());
}

TEST_F(Transferencia, DosViasEnElMismoCicloLaMasAntiguaPrimero) {
    NUM_VIAS_BUS = 2;
    terminada(INICIO_RS_ENTEROS, 10, 7, 3);
    terminada(INICIO_RS_SUMREST, 20, 6, 2);
    for (int i = 0; i < NUM_VIAS_BUS; i++) fase_WB();
    EXPECT_EQ(textos(), (std::vector<std::string>{"7-", "6WB", "7WB"}));
    EXPECT_EQ(RB[2].completado + RB[3].completado, 2);
}

// Results finish in any order: the oldest takes the bus and the others
// are shown waiting in the order of their stations.
TEST_F(Transferencia, LaMasAntiguaAunqueTermineLaUltima) {
    const int32_t mult = INICIO_RS_MULTDIV, ent = INICIO_RS_ENTEROS, suma = INICIO_RS_SUMREST;
    for (const auto &[e, orden, rob] : {std::tuple{mult, 9, 3}, {ent, 8, 2}, {suma, 5, 1}}) {
        estacion_t &s = pon_estacion(e, OP_DADD, 0, 0, orden, rob);
        RB[static_cast<size_t>(rob)].ocupado = 1;
        s.est = EST_FINALIZADA;
        anota_finalizada(e);
        anota_tocada(e);
    }
    recuenta_ocupacion();
    fase_WB();
    EXPECT_EQ(textos(), (std::vector<std::string>{"8-", "9-", "5WB"}));
    EXPECT_EQ(BUS.rob, 1);
    marcas.clear();
    fase_WB();
    EXPECT_EQ(textos(), (std::vector<std::string>{"9-", "8WB"}));
    EXPECT_EQ(BUS.rob, 2);
    EXPECT_TRUE(finalizadas_coherentes());
}

// Two results of the same age: the station a scan of the table meets
// first (the lower index) takes the bus.
TEST_F(Transferencia, EmpateDeEdadALaEstacionMenor) {
    estacion_t &b = pon_estacion(INICIO_RS_SUMREST, OP_DADD, 0, 0, 4, 2);
    b.est = EST_FINALIZADA;
    anota_finalizada(INICIO_RS_SUMREST);
    estacion_t &a = pon_estacion(INICIO_RS_ENTEROS, OP_DADD, 0, 0, 4, 1);
    a.est = EST_FINALIZADA;
    anota_finalizada(INICIO_RS_ENTEROS);
    RB[1].ocupado = RB[2].ocupado = 1;
    recuenta_ocupacion();
    fase_WB();
    EXPECT_EQ(textos(), (std::vector<std::string>{"4-", "4WB"}));
    EXPECT_EQ(BUS.rob, 1);
    EXPECT_EQ(b.ocupado, 1);
}

// A station listed again under another tag leaves the first tag's list:
// each operand is listed under one tag at most.
TEST_F(Transferencia, EstacionReanotadaCambiaDeLista) {
    estacion_t &s = pon_estacion(INICIO_RS_SUMREST, OP_ADD_D, 0, 0, 2);
    s.Q1 = 5;
    s.Q2 = 5;
    anota_espera(INICIO_RS_SUMREST);
    EXPECT_EQ(esperan_de(5), (std::vector<int32_t>{INICIO_RS_SUMREST, INICIO_RS_SUMREST}));
    s.Q1 = 6;
    s.Q2 = MARCA_NULA;
    anota_espera(INICIO_RS_SUMREST);
    // Q2's listing is stale (it no longer holds 5) and harmless; Q1 moved.
    EXPECT_EQ(esperan_de(5), (std::vector<int32_t>{INICIO_RS_SUMREST}));
    EXPECT_EQ(esperan_de(6), (std::vector<int32_t>{INICIO_RS_SUMREST}));
    EXPECT_TRUE(esperas_coherentes(5));
    EXPECT_TRUE(esperas_coherentes(6));
    terminada(INICIO_RS_ENTEROS, 42, 1, 5);
    fase_WB();
    EXPECT_EQ(s.Q1, 6);
    EXPECT_TRUE(esperan_de(5).empty());
    EXPECT_EQ(esperan_de(6), (std::vector<int32_t>{INICIO_RS_SUMREST}));
}

TEST_F(Transferencia, DifusionALosQueEsperan) {
    terminada(INICIO_RS_ENTEROS, 42, 1, 5);
    estacion_t &ambos = pon_estacion(INICIO_RS_SUMREST, OP_ADD_D, 0, 0, 2);
    ambos.Q1 = ambos.Q2 = 5;
    estacion_t &base = pon_estacion(INICIO_BUFFER_CARGA, OP_LD, 0, 0, 3);
    base.Q1 = 5;
    base.Q2 = 5;                      // loads have no second operand to receive
    estacion_t &dato = pon_estacion(INICIO_BUFFER_ALMACEN, OP_SD, 0, 0, 4);
    dato.Q2 = 5;
    estacion_t &otro = pon_estacion(INICIO_RS_MULTDIV, OP_MUL_D, 0, 0, 5);
    otro.Q1 = 6;
    rehace_contabilidad();
    fase_WB();
    EXPECT_EQ(ambos.Q1, MARCA_NULA);
    EXPECT_EQ(ambos.Q2, MARCA_NULA);
    EXPECT_EQ(ambos.V1.int_d, 42);
    EXPECT_EQ(ambos.V2.int_d, 42);
    EXPECT_EQ(base.Q1, MARCA_NULA);
    EXPECT_EQ(base.V1.int_d, 42);
    EXPECT_EQ(base.Q2, 5);
    EXPECT_EQ(dato.Q2, MARCA_NULA);
    EXPECT_EQ(dato.V2.int_d, 42);
    EXPECT_EQ(otro.Q1, 6);
}

// A flush frees stations without clearing their tags; the broadcast of a
// reused tag still reaches them, as a scan of the table would.
TEST_F(Transferencia, DifusionLlegaALaEstacionLiberadaConSuMarca) {
    terminada(INICIO_RS_ENTEROS, 42, 1, 5);
    estacion_t &libre = pon_estacion(INICIO_RS_SUMREST, OP_ADD_D, 0, 0, 2);
    libre.Q1 = 5;
    rehace_contabilidad();
    libre.ocupado = 0;
    fase_WB();
    EXPECT_EQ(libre.Q1, MARCA_NULA);
    EXPECT_EQ(libre.V1.int_d, 42);
    EXPECT_TRUE(esperan_de(5).empty());
}

// Stations that leave a tag that is never broadcast do not make its list
// grow without bound, and those still holding it stay listed.
TEST_F(Transferencia, ListaDeEsperaAcotada) {
    estacion_t &a = pon_estacion(INICIO_RS_SUMREST, OP_ADD_D, 0, 0, 2);
    estacion_t &b = pon_estacion(INICIO_RS_SUMREST + 1, OP_ADD_D, 0, 0, 3);
    for (int k = 0; k < 1000; k++) {
        a.Q1 = 7;
        anota_espera(INICIO_RS_SUMREST);
        a.Q1 = MARCA_NULA;
        b.Q2 = 7;
        anota_espera(INICIO_RS_SUMREST + 1);
    }
    EXPECT_LE(esperan_de(7).size(), 2 * static_cast<size_t>(TAM_ESTACIONES) + 2);
    EXPECT_TRUE(esperas_coherentes(7));
    EXPECT_TRUE(finalizadas_coherentes());
}

TEST_F(Transferencia, ExcepcionDeCargaLlegaAlReorder) {
    estacion_t &c = terminada(INICIO_BUFFER_CARGA, EXC_DIR_DESALINEADA, 1, 4, RES_EXCEPCION);
    c.excepcion = EXC_DIR_DESALINEADA;
    RB[4].valor.int_d = 77;
    fase_WB();
    EXPECT_EQ(RB[4].exc, EXC_DIR_DESALINEADA);
    EXPECT_EQ(RB[4].valor.int_d, 77);
    EXPECT_EQ(RB[4].completado, 1);
}

TEST_F(Transferencia, JalrGuardaDestinoYConservaElRetorno) {
    terminada(INICIO_RS_ENTEROS, 0x1800, 1, 4, RES_DESTINO, 1);
    RB[4].valor.int_d = 0x1008;
    estacion_t &lector = pon_estacion(INICIO_RS_ENTEROS + 1, OP_DADD, 0, 0, 2);
    lector.Q1 = 4;
    rehace_contabilidad();
    fase_WB();
    EXPECT_EQ(RB[4].dir, 0x1800);
    EXPECT_EQ(RB[4].valor.int_d, 0x1008);
    EXPECT_EQ(RB[4].cond, 1);
    EXPECT_EQ(lector.V1.int_d, 0x1008);
}

TEST_F(Transferencia, CondicionDeSalto) {
    terminada(INICIO_RS_ENTEROS, 0, 1, 4, RES_CONDICION, 1);
    fase_WB();
    EXPECT_EQ(RB[4].cond, 1);
    EXPECT_EQ(RB[4].completado, 1);
}

TEST_F(Transferencia, VarianteCopiaSiempreElValor) {
    for (int normal : {0, 1}) {
        inicializa_estructuras();
        marcas.clear();
        BUS.normal = normal;
        estacion_t &c = terminada(INICIO_RS_ENTEROS, 0x1800, 1, 4, RES_DESTINO, 1);
        c.excepcion = EXC_DIR_ILEGAL;
        RB[4].valor.int_d = 0x1008;
        fase_WB_alum();
        EXPECT_EQ(RB[4].valor.int_d, 0x1800);
        EXPECT_EQ(RB[4].exc, 0);
        EXPECT_EQ(RB[4].dir, 0);
        EXPECT_EQ(RB[4].completado, 1);
        ASSERT_EQ(marcas.size(), 1u);
        EXPECT_EQ(marcas[0].texto, normal ? "WB" : "<font color=\"red\">WB</font>");
    }
}

// ---------------------------------------------------------------- timing

class TransferenciaEnMarcha : public MaquinaEnMarcha {};

TEST_F(TransferenciaEnMarcha, DosResultadosYUnaViaDeBus) {
    // Two integer operators: two independent results finish together.
    NUM_OPER_ENTEROS = 2;
    NUM_INICIO_ENTEROS = 2;
    NUM_VIAS_ISSUE = 2;
    inicializa_estructuras();
    ejecuta({ins(OP_DADDI, 1, 0, 0, 1, 1), ins(OP_DADDI, 2, 0, 0, 2, 1), ins(OP_TRAP, 0, 0, 0, 0, 1)});
    ASSERT_EQ(ciclo_de(1, "E1"), ciclo_de(2, "E1"));
    EXPECT_EQ(ciclo_de(1, "WB"), ciclo_de(1, "E1") + 1);
    EXPECT_EQ(ciclo_de(2, "-"), ciclo_de(1, "WB"));
    EXPECT_EQ(ciclo_de(2, "WB"), ciclo_de(1, "WB") + 1);
    EXPECT_EQ(Rint[2].valor.int_d, 2);
}

}  // namespace
