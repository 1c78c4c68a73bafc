// Machine state reset and the sizes derived from the configuration.
#include <unistd.h>

#include <string>

#include "estado.h"
#include "informes.h"
#include "main.h"
#include "prediccion.h"
#include "prueba_terminacion.h"

namespace {

// Fixture whose SetUp runs ConTerminacion's own SetUp first, then ofrece_informes, then
// configuracion_inicial, so every test starts from the configuration that ConfiguracionPorOmision
// checks.
class Estado : public ConTerminacion {
protected:
    void SetUp() override {
        ConTerminacion::SetUp();
        ofrece_informes();
        configuracion_inicial();
    }
};

TEST_F(Estado, ConfiguracionPorOmision) {
    // Leave some dirt behind so the reset has something to undo.
    RS[3].ocupado = 1;
    RS[3].Q1 = 7;
    RB[5].dest = 3;
    Rint[4].rob = 2;
    BTB[1].pc = 0x1000;
    Ciclo = 77;
    // Resetting must undo the dirt set just above: the checks below look at exactly RS[3], RB[5],
    // Rint[4], BTB[1] and Ciclo.
    inicializa_estructuras();

    // The 16 stations are split into consecutive ranges: integer 0-4, add/subtract 5-7,
    // multiply/divide 8-9, load buffer 10-12, store buffer 13-15.
    EXPECT_EQ(TAM_ESTACIONES, 16);
    EXPECT_EQ(INICIO_RS_ENTEROS, 0);
    EXPECT_EQ(FIN_RS_ENTEROS, 4);
    EXPECT_EQ(INICIO_RS_SUMREST, 5);
    EXPECT_EQ(INICIO_RS_MULTDIV, 8);
    EXPECT_EQ(INICIO_BUFFER_CARGA, 10);
    EXPECT_EQ(FIN_BUFFER_CARGA, 12);
    EXPECT_EQ(INICIO_BUFFER_ALMACEN, 13);
    EXPECT_EQ(FIN_BUFFER_ALMACEN, 15);
    EXPECT_EQ(INICIO_REORDER, 0);
    // The reorder buffer spans entries 0 to 19, so it has 20 entries.
    EXPECT_EQ(FIN_REORDER, 19);
    for (const estacion_t &rs : RS) {
        EXPECT_EQ(rs.Q1, MARCA_NULA);
        EXPECT_EQ(rs.Q2, MARCA_NULA);
        EXPECT_EQ(rs.rob, MARCA_NULA);
        EXPECT_EQ(rs.ocupado, 0);
    }
    EXPECT_EQ(RB[5].dest, MARCA_NULA);
    EXPECT_EQ(RB[5].pc, -1);
    EXPECT_EQ(Rint[4].rob, MARCA_NULA);
    // Index TAM_REGISTROS is reset too, so Rint holds one entry past the register count.
    EXPECT_EQ(Rint[TAM_REGISTROS].rob, MARCA_NULA);
    EXPECT_EQ(BTB[1].pc, -1);
    EXPECT_EQ(BUS.rob, MARCA_NULA);
    EXPECT_EQ(Control_1.orden, 1);
    EXPECT_EQ(Control_2.orden, 1);
    EXPECT_EQ(IF_ISS_2.PC, -1);
    EXPECT_EQ(M_IF_ISS_2[15].PC, -1);
    EXPECT_EQ(RB_cab, -1);
    EXPECT_EQ(PC_ISS, -1);
    EXPECT_EQ(PC1, -1);
    EXPECT_EQ(Ciclo, 0u);
}

TEST_F(Estado, RangosDeOperadoresPorClase) {
    // Segmented adders of latency 4 take 4 records; address before memory.
    NUM_OPER_SUMREST = 4;
    TEVAL_SUMREST = 4;
    NUM_OPER_MEMDATOS = 2;
    inicializa_estructuras();
    struct Rango {
        int32_t inicio, fin, clase, teval;
    };
    const Rango esperado[] = {
        {0, 0, ENTEROS, 1}, {1, 4, SUMREST, 4}, {5, 5, MULTDIV, 7},
        {6, 6, DIRECCIONES, 1}, {7, 8, MEMDATOS, 2},
    };
    const Rango obtenido[] = {
        {INICIO_OP_ENTEROS, FIN_OP_ENTEROS, ENTEROS, TEVAL_ENTEROS},
        {INICIO_OP_SUMREST, FIN_OP_SUMREST, SUMREST, TEVAL_SUMREST},
        {INICIO_OP_MULTDIV, FIN_OP_MULTDIV, MULTDIV, TEVAL_MULTDIV},
        {INICIO_OP_DIRECCIONES, FIN_OP_DIRECCIONES, DIRECCIONES, TEVAL_DIRECCIONES},
        {INICIO_OP_MEMDATOS, FIN_OP_MEMDATOS, MEMDATOS, TEVAL_MEMDATOS},
    };
    // Each class takes the next free run of Op records, for example sum/subtract 1-4 after the
    // single integer record 0.
    for (int k = 0; k < 5; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(obtenido[k].inicio, esperado[k].inicio);
        EXPECT_EQ(obtenido[k].fin, esperado[k].fin);
        // Every record in a range must carry its class's type and latency and start free.
        for (int32_t i = obtenido[k].inicio; i <= obtenido[k].fin; i++) {
            EXPECT_EQ(Op[i].tipo, esperado[k].clase);
            EXPECT_EQ(Op[i].Teval, esperado[k].teval);
            EXPECT_EQ(Op[i].ocupado, 0);
        }
    }
    // The total is 1 + 4 + 1 + 1 + 2 = 9 records.
    EXPECT_EQ(NUM_OPERADORES, 9);
}

TEST_F(Estado, ClaseSinOperadoresTieneRangoVacio) {
    NUM_OPER_MULTDIV = 0;
    inicializa_estructuras();
    // A class with no operators gets an empty range (end = start - 1), and the next class starts
    // at that same index.
    EXPECT_EQ(FIN_OP_MULTDIV, INICIO_OP_MULTDIV - 1);
    EXPECT_EQ(INICIO_OP_DIRECCIONES, INICIO_OP_MULTDIV);
}

TEST_F(Estado, DemasiadosOperadores) {
    // -m 20:7:s:2: 1 + 1 + 140 + 1 + 1 records.
    NUM_OPER_MULTDIV = 140;
    // termina_con runs the call and returns its exit status and the message it printed.
    auto [estado, mensaje] = termina_con(inicializa_estructuras);
    EXPECT_EQ(estado, 1);
    EXPECT_EQ(mensaje,
              "ERROR: Número de operadores excesiv. Actualice la constante MAX_OPERADORES "
              "(mínimo 144)\n");
}

// Here the total is 1 + 1 + 96 + 1 + 1 = 100 records, which fits where 144 did not.
TEST_F(Estado, CienOperadoresCaben) {
    NUM_OPER_MULTDIV = 96;
    inicializa_estructuras();
    EXPECT_EQ(NUM_OPERADORES, 100);
    EXPECT_EQ(FIN_OP_MEMDATOS, 99);
}

TEST_F(Estado, MayorMaquinaCabeEnLasTablas) {
    char prog[] = "velmora", f[] = "-f", v[] = "-v", vv[] = "16:16:16", m[] = "-M", r[] = "-r",
         rv[] = "4096";
    // The pid in the name keeps concurrent runs from sharing the empty source file.
    std::string ruta = ::testing::TempDir() + "vacio" + std::to_string(getpid()) + ".s";
    FILE *fp = std::fopen(ruta.c_str(), "w");
    std::fclose(fp);
    char *argv[] = {prog, f, ruta.data(), v, vv, m, r, rv, nullptr};
    // argc is 8 because the nullptr that ends argv is not counted.
    procesa_argumentos(8, argv);
    inicializa_estructuras();
    // With 16:16:16 and -M the station table grows to 1536 entries, and the store buffer still
    // ends it.
    EXPECT_EQ(TAM_ESTACIONES, 512 + 4 * 256);
    EXPECT_EQ(NUM_OPERADORES, 80);
    EXPECT_EQ(FIN_REORDER, 4095);
    EXPECT_EQ(FIN_BUFFER_ALMACEN, TAM_ESTACIONES - 1);
}

}  // namespace
