// Execute stage: every operation's result, oldest-first starts within the
// per-class start limit, segmented and conventional operators, address
// computation with its exceptions, memory access, load bypassing and
// forwarding (including the memory-order rules), stage texts and timing.
#include <cmath>

#include "maquina_prueba.h"

using namespace prueba;

namespace {

// The start of a cycle over stations written by hand: the lists the stages
// keep are rebuilt from the tables first.
void arranca_ciclo() {
    // Stations written by hand are not in the lists the stages keep, so without this rebuild
    // fase_EX_1 would not see them.
    rehace_contabilidad();
    fase_EX_1();
}

class Ejecucion : public Maquina {
protected:
    // Start and advance, as the driver does around issue.
    static void paso() {
        // Start, advance and then step the cycle counter, so stage marks of successive calls fall
        // in successive cycles.
        arranca_ciclo();
        fase_EX_2();
        Ciclo++;
    }
    static const estacion_t &rs(int32_t i) { return RS[static_cast<size_t>(i)]; }
    // Runs one operation alone in its class's first station until it ends.
    estacion_t ejecuta_sola(int32_t estacion, int32_t op, valor_t v1, valor_t v2) {
        // Runs for at most 20 cycles. The station is copied before inicializa_estructuras, because
        // s refers into the table that the reset clears for the next case.
        estacion_t &s = pon_estacion(estacion, op, 0, 0, 1);
        s.V1 = v1;
        s.V2 = v2;
        for (int i = 0; i < 20 && s.est != EST_FINALIZADA; i++) paso();
        EXPECT_EQ(s.est, EST_FINALIZADA) << op;
        estacion_t r = s;
        inicializa_estructuras();
        return r;
    }
    // Each builder zeroes the whole value first so bytes outside the written field are zero. The
    // tests compare results through int_d, which spans all of them.
    static valor_t entero(int64_t v) { valor_t x{}; x.int_d = v; return x; }
    static valor_t simple(float f) { valor_t x{}; x.fp_s = f; return x; }
    static valor_t pareado(float a, float b) { valor_t x{}; x.fp_ps[0] = a; x.fp_ps[1] = b; return x; }
    static valor_t doble(double d) { valor_t x{}; x.fp_d = d; return x; }
};

struct caso_entero_t {
    int32_t op;
    int64_t v1, v2, result;
    int32_t cond, tipo;
};

TEST_F(Ejecucion, ResultadosEnteros) {
    // Integer arithmetic wraps: INT64_MAX + 1 gives INT64_MIN. Division by zero gives 0, and
    // INT64_MIN / -1 gives INT64_MIN. In these cases shift counts are reduced modulo 32: dsll by
    // 40 shifts by 8 (1 becomes 256), and dsllv by 63 shifts by 31. Branch and conditional-move
    // cases check cond, and jumps return their destination.
    const caso_entero_t casos[] = {
        {OP_AND, 0b1100, 0b1010, 0b1000, 0, RES_VALOR},
        {OP_ORI, 0b1100, 0b1010, 0b1110, 0, RES_VALOR},
        {OP_XOR, 0b1100, 0b1010, 0b0110, 0, RES_VALOR},
        {OP_SEQ, 4, 4, 1, 0, RES_VALOR},
        {OP_SGEI, -1, 0, 0, 0, RES_VALOR},
        {OP_SGT, 5, 4, 1, 0, RES_VALOR},
        {OP_SLE, 4, 4, 1, 0, RES_VALOR},
        {OP_SLTI, -3, -2, 1, 0, RES_VALOR},
        {OP_SNE, 4, 4, 0, 0, RES_VALOR},
        {OP_DADD, INT64_MAX, 1, INT64_MIN, 0, RES_VALOR},
        {OP_DSUBI, INT64_MIN, 1, INT64_MAX, 0, RES_VALOR},
        {OP_DMUL, INT64_MAX, 2, -2, 0, RES_VALOR},
        {OP_DDIV, -7, 2, -3, 0, RES_VALOR},
        {OP_DDIV, 7, 0, 0, 0, RES_VALOR},
        {OP_DDIV, INT64_MIN, -1, INT64_MIN, 0, RES_VALOR},
        {OP_LUI, 0, 0x1234, 0x12340000, 0, RES_VALOR},
        {OP_LUI, 0, -1, -65536, 0, RES_VALOR},
        {OP_DSLL, 1, 40, 256, 0, RES_VALOR},
        {OP_DSLLV, 1, 63, int64_t{1} << 31, 0, RES_VALOR},
        {OP_DSRA, -256, 4, -16, 0, RES_VALOR},
        {OP_DSRLV, -1, 28, 0xfffffffff, 0, RES_VALOR},
        {OP_BEQZ, 0, 0, 0, 1, RES_CONDICION},
        {OP_BEQ, 3, 4, 0, 0, RES_CONDICION},
        {OP_BC1F, 1, 0, 0, 0, RES_CONDICION},
        {OP_BNE, 3, 4, 0, 1, RES_CONDICION},
        {OP_BC1T, 1, 0, 0, 1, RES_CONDICION},
        {OP_MOVN, 9, 0, 9, 0, RES_VALOR},
        {OP_MOVZ, 9, 0, 9, 1, RES_VALOR},
        {OP_JR, 0x1040, 0x1040, 0x1040, 0, RES_DESTINO},
        {OP_JALR, 0x1040, 0, 0x1040, 1, RES_DESTINO},
    };
    for (const caso_entero_t &c : casos) {
        estacion_t s = ejecuta_sola(INICIO_RS_ENTEROS, c.op, entero(c.v1), entero(c.v2));
        EXPECT_EQ(s.result.int_d, c.result) << c.op << " " << c.v1 << " " << c.v2;
        EXPECT_EQ(s.cond, c.cond) << c.op;
        EXPECT_EQ(s.tipo_result, c.tipo) << c.op;
    }
}

TEST_F(Ejecucion, ResultadosDeSumaYResta) {
    struct caso_t {
        int32_t op;
        valor_t a, b, r;
    };
    // Compares write an integer 1 or 0. mov.s of a pair keeps only the first single (7) and clears
    // the second half.
    const caso_t casos[] = {
        {OP_ADD_S, simple(1.5f), simple(2.25f), simple(3.75f)},
        {OP_SUB_S, simple(1.5f), simple(2.25f), simple(-0.75f)},
        {OP_ADD_PS, pareado(1, 2), pareado(10, 20), pareado(11, 22)},
        {OP_SUB_PS, pareado(1, 2), pareado(10, 20), pareado(-9, -18)},
        {OP_ADD_D, doble(0.5), doble(0.25), doble(0.75)},
        {OP_SUB_D, doble(0.5), doble(0.25), doble(0.25)},
        {OP_C_GT_S, simple(2), simple(1), entero(1)},
        {OP_C_LT_S, simple(2), simple(1), entero(0)},
        {OP_C_EQ_S, simple(2), simple(2), entero(1)},
        {OP_C_NE_S, simple(2), simple(2), entero(0)},
        {OP_C_LE_S, simple(2), simple(2), entero(1)},
        {OP_C_GE_S, simple(1), simple(2), entero(0)},
        {OP_C_GT_D, doble(1), doble(2), entero(0)},
        {OP_C_LT_D, doble(1), doble(2), entero(1)},
        {OP_C_EQ_D, doble(1), doble(2), entero(0)},
        {OP_C_NE_D, doble(1), doble(2), entero(1)},
        {OP_C_LE_D, doble(3), doble(2), entero(0)},
        {OP_C_GE_D, doble(3), doble(2), entero(1)},
        {OP_MOV_S, pareado(7, 8), entero(0), simple(7)},
        {OP_MOV_D, doble(-2.5), entero(0), doble(-2.5)},
    };
    for (const caso_t &c : casos) {
        // A single leaves its result's second half cleared.
        estacion_t s = ejecuta_sola(INICIO_RS_SUMREST, c.op, c.a, c.b);
        EXPECT_EQ(s.result.int_d, c.r.int_d) << c.op;
        EXPECT_EQ(s.tipo_result, RES_VALOR);
        EXPECT_EQ(s.cond, 0);
    }
}

TEST_F(Ejecucion, ResultadosDeMultiplicacionYDivision) {
    struct caso_t {
        int32_t op;
        valor_t a, b, r;
    };
    // mul.s reads only the first single of a pair: 3 × 0.5 = 1.5, with 99 ignored.
    const caso_t casos[] = {
        {OP_MUL_S, pareado(3, 99), simple(0.5f), simple(1.5f)},
        {OP_DIV_S, simple(3), simple(4), simple(0.75f)},
        {OP_MUL_PS, pareado(2, 3), pareado(4, 5), pareado(8, 15)},
        {OP_DIV_PS, pareado(2, 3), pareado(4, 6), pareado(0.5f, 0.5f)},
        {OP_MUL_D, doble(1.5), doble(4), doble(6)},
        {OP_DIV_D, doble(1), doble(8), doble(0.125)},
    };
    for (const caso_t &c : casos) {
        estacion_t s = ejecuta_sola(INICIO_RS_MULTDIV, c.op, c.a, c.b);
        EXPECT_EQ(s.result.int_d, c.r.int_d) << c.op;
    }
    // Division by zero is the IEEE infinity, not a stop.
    estacion_t s = ejecuta_sola(INICIO_RS_MULTDIV, OP_DIV_D, doble(1), doble(0));
    EXPECT_TRUE(std::isinf(s.result.fp_d));
}

TEST_F(Ejecucion, EmpiezaLaMasAntiguaSeaCualSeaSuEstacion) {
    // The station with number 5 at index +3 starts ahead of number 8 at index 0. Number 2 is older
    // but waits on Q2, so age among ready stations decides, not position in the table.
    pon_estacion(INICIO_RS_ENTEROS, OP_DADD, 1, 2, 8);
    pon_estacion(INICIO_RS_ENTEROS + 3, OP_DADD, 1, 2, 5);
    pon_estacion(INICIO_RS_ENTEROS + 1, OP_DADD, 1, 2, 2).Q2 = 4;  // older, not ready
    arranca_ciclo();
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 3).est, EST_EJECUCION);
    EXPECT_EQ(rs(INICIO_RS_ENTEROS).est, EST_ESPERA);
    const operador_t &o = Op[static_cast<size_t>(INICIO_OP_ENTEROS)];
    EXPECT_EQ(o.ocupado, 1);
    EXPECT_EQ(o.estacion, INICIO_RS_ENTEROS + 3);
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 3).operador, INICIO_OP_ENTEROS);
}

class EjecucionSegmentada : public Ejecucion {
protected:
    // One segmented operator with four records: it can accept one start per cycle and keep up to
    // four operations in flight.
    void SetUpConfiguracion() override {
        // One segmented add/subtract operator of latency 4: four records.
        NUM_INICIO_SUMREST = 1;
        TEVAL_SUMREST = 4;
        NUM_OPER_SUMREST = 4;
        TAM_RS_SUMREST = 5;
    }
};

TEST_F(EjecucionSegmentada, UnaPorCicloYCuatroEnVuelo) {
    // Five ready add.d stations with instruction numbers 10 to 14 contend for four records and one
    // start per cycle.
    for (int32_t i = 0; i < 5; i++) pon_estacion(INICIO_RS_SUMREST + i, OP_ADD_D, 0, 0, 10 + i);
    std::vector<int> empezadas;
    for (int ciclo = 0; ciclo < 5; ciclo++) {
        arranca_ciclo();
        int en_vuelo = 0;
        // Busy records are counted after each start and before the advance that may free one.
        for (int32_t i = INICIO_OP_SUMREST; i <= FIN_OP_SUMREST; i++) en_vuelo += Op[static_cast<size_t>(i)].ocupado;
        empezadas.push_back(en_vuelo);
        fase_EX_2();
    }
    // The first finishes in its fourth cycle, freeing its record for the fifth.
    EXPECT_EQ(empezadas, (std::vector<int>{1, 2, 3, 4, 4}));
    EXPECT_EQ(rs(INICIO_RS_SUMREST + 4).est, EST_EJECUCION);
}

TEST_F(Ejecucion, ConvencionalAceptaUnaCadaLatencia) {
    // Default: one conventional add/subtract operator of latency 4.
    pon_estacion(INICIO_RS_SUMREST, OP_ADD_D, 0, 0, 1);
    pon_estacion(INICIO_RS_SUMREST + 1, OP_ADD_D, 0, 0, 2);
    std::vector<std::string> textos;
    for (int ciclo = 0; ciclo < 8; ciclo++) paso();
    for (const marca_t &m : marcas) textos.push_back(std::to_string(m.orden) + m.texto);
    EXPECT_EQ(textos, (std::vector<std::string>{"1A1", "1A2", "1A3", "1A4", "2A1", "2A2", "2A3", "2A4"}));
}

TEST_F(Ejecucion, LimiteDeArranquesPorCiclo) {
    // Two integer records but one start per cycle.
    NUM_OPER_ENTEROS = 2;
    NUM_INICIO_ENTEROS = 1;
    inicializa_estructuras();
    pon_estacion(INICIO_RS_ENTEROS, OP_DADD, 0, 0, 1);
    pon_estacion(INICIO_RS_ENTEROS + 1, OP_DADD, 0, 0, 2);
    arranca_ciclo();
    EXPECT_EQ(rs(INICIO_RS_ENTEROS).est, EST_EJECUCION);
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).est, EST_ESPERA);
    NUM_INICIO_ENTEROS = 2;
    inicializa_estructuras();
    pon_estacion(INICIO_RS_ENTEROS, OP_DADD, 0, 0, 1);
    pon_estacion(INICIO_RS_ENTEROS + 1, OP_DADD, 0, 0, 2);
    arranca_ciclo();
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).est, EST_EJECUCION);
}

TEST_F(Ejecucion, TextosDeEtapa) {
    struct caso_t {
        int32_t teval_direcciones;
        std::vector<std::string> textos;
    };
    // One load goes through address computation and memory over 6 cycles. A 2-cycle address
    // operator numbers its marks AC1 and AC2, while a 1-cycle one prints plain AC.
    for (const caso_t &c : {caso_t{1, {"AC", "L1", "L2"}}, caso_t{2, {"AC1", "AC2", "L1", "L2"}}}) {
        TEVAL_DIRECCIONES = c.teval_direcciones;
        inicializa_estructuras();
        marcas.clear();
        pon_estacion(INICIO_BUFFER_CARGA, OP_LD, DATOS, 0, 3);
        for (int i = 0; i < 6; i++) paso();
        std::vector<std::string> textos;
        for (const marca_t &m : marcas) textos.push_back(m.texto);
        EXPECT_EQ(textos, c.textos);
    }
    marcas.clear();
    // The mul.d is older (4) than the dadd (5), yet the integer mark E1 comes first: marks of one
    // cycle follow operator class, not age.
    pon_estacion(INICIO_RS_MULTDIV, OP_MUL_D, 0, 0, 4);
    pon_estacion(INICIO_RS_ENTEROS, OP_DADD, 0, 0, 5);
    paso();
    ASSERT_EQ(marcas.size(), 2u);
    EXPECT_EQ(marcas[0].texto, "E1");
    EXPECT_EQ(marcas[1].texto, "M1");
}

// ---------------------------------------------------------------- addresses

struct caso_direccion_t {
    int32_t op;
    int64_t base, desp;
    int32_t excepcion;
};

TEST_F(Ejecucion, CalculoDeDireccionYExcepciones) {
    // The cases cover each access width against alignment, the bounds of the data segment, the
    // stack start and address wrap. Loads with an exception finish at once with the code as result
    // and never set detener.
    const caso_direccion_t casos[] = {
        {OP_LW, DATOS, 8, 0},         {OP_LW, DATOS, 2, 4},        {OP_LB, DATOS, 3, 0},
        {OP_LH, DATOS, 3, 4},         {OP_LHU, DATOS, 2, 0},       {OP_LD, DATOS, 4, 4},
        {OP_L_S, DATOS, 4, 0},        {OP_L_PS, DATOS, 4, 4},      {OP_L_D, DATOS, 16, 0},
        {OP_LD, 0, 16, 2},            {OP_LW, 0x1002, 0, 2},       {OP_LD, FIN_DATOS, -8, 0},
        {OP_LD, FIN_DATOS, 0, 2},     {OP_LD, DIR_INICIO_PILA, 0, 0}, {OP_LB, INT64_MAX, 1, 2},
    };
    for (const caso_direccion_t &c : casos) {
        inicializa_estructuras();
        estacion_t &s = pon_estacion(INICIO_BUFFER_CARGA, c.op, c.base, 0, 1);
        s.desp = c.desp;
        // Set to 99 so the check after fase_EX_1 shows the start clears the result.
        s.result.int_d = 99;
        arranca_ciclo();
        EXPECT_EQ(s.result.int_d, 0);
        fase_EX_2();
        // The expected address is summed in uint64_t so INT64_MAX + 1 wraps instead of overflowing
        // a signed value.
        EXPECT_EQ(s.dir, static_cast<int64_t>(static_cast<uint64_t>(c.base) + static_cast<uint64_t>(c.desp)));
        EXPECT_EQ(s.excepcion, c.excepcion) << c.op << " " << c.base << "+" << c.desp;
        if (c.excepcion) {
            EXPECT_EQ(s.est, EST_FINALIZADA);
            EXPECT_EQ(s.result.int_d, c.excepcion);
            EXPECT_EQ(s.tipo_result, RES_EXCEPCION);
        } else {
            EXPECT_EQ(s.est, EST_DIRECCION);
        }
        EXPECT_EQ(Control_1.detener, 0);
    }
}

TEST_F(Ejecucion, AlmacenConExcepcionDetiene) {
    const caso_direccion_t casos[] = {
        {OP_SW, DATOS, 2, 4}, {OP_SH, DATOS, 1, 4}, {OP_S_D, DATOS, 4, 4}, {OP_SB, 0x10, 0, 2},
        {OP_SD, DATOS, 8, 0}, {OP_SB, DATOS, 3, 0},
    };
    for (const caso_direccion_t &c : casos) {
        inicializa_estructuras();
        estacion_t &s = pon_estacion(INICIO_BUFFER_ALMACEN, c.op, c.base, 7, 1);
        s.desp = c.desp;
        s.Q2 = 3;  // the datum may still be missing
        paso();
        EXPECT_EQ(s.est, EST_DIRECCION);
        EXPECT_EQ(s.ocupado, 1);
        EXPECT_EQ(s.excepcion, c.excepcion) << c.op;
        EXPECT_EQ(Control_1.detener, c.excepcion != 0) << c.op;
    }
}

// ---------------------------------------------------------------- memory

TEST_F(Ejecucion, CargasConSuTipoYExtension) {
    // The cases show each load's sign or zero extension of the same bytes; l.s yields the raw
    // 32-bit pattern zero-extended.
    escribe_mem_datos(mmem, DATOS, -2, TIPO_DWORD);     // fe ff ff ff ff ff ff ff
    struct caso_t {
        int32_t op;
        int64_t valor;
    };
    const caso_t casos[] = {
        {OP_LB, -2},  {OP_LBU, 0xfe},       {OP_LH, -2}, {OP_LHU, 0xfffe}, {OP_LW, -2},
        {OP_LWU, 0xfffffffe}, {OP_LD, -2}, {OP_L_S, 0xfffffffe}, {OP_L_D, -2}, {OP_L_PS, -2},
    };
    for (const caso_t &c : casos) {
        inicializa_estructuras();
        estacion_t &s = pon_estacion(INICIO_BUFFER_CARGA, c.op, DATOS, 0, 1);
        for (int i = 0; i < 3; i++) paso();
        EXPECT_EQ(s.est, EST_FINALIZADA) << c.op;
        EXPECT_EQ(s.result.int_d, c.valor) << c.op;
        EXPECT_EQ(s.tipo_result, RES_VALOR);
    }
}

TEST_F(Ejecucion, AlmacenConfirmadoEscribeConSuTipoYLiberaElBuffer) {
    struct caso_t {
        int32_t op, tipo;
    };
    for (const caso_t &c : {caso_t{OP_SB, TIPO_BYTE}, caso_t{OP_SH, TIPO_HALF}, caso_t{OP_SW, TIPO_WORD},
                            caso_t{OP_SD, TIPO_DWORD}, caso_t{OP_S_S, TIPO_FLOAT},
                            caso_t{OP_S_PS, TIPO_PS}, caso_t{OP_S_D, TIPO_DOUBLE}}) {
        inicializa_estructuras();
        // The store's address is computed in the first cycle. It then waits uncommitted, and once
        // conf is set two cycles write memory and free the buffer.
        estacion_t &s = pon_estacion(INICIO_BUFFER_ALMACEN, c.op, DATOS + 16, 0x0102030405060708, 1);
        paso();  // address
        ASSERT_EQ(s.est, EST_DIRECCION);
        paso();  // not committed: no memory access
        EXPECT_EQ(s.est, EST_DIRECCION);
        s.conf = 1;
        paso();
        paso();
        EXPECT_EQ(s.ocupado, 0) << c.op;
        EXPECT_EQ(mem_tipo_dato(mmem, DATOS + 16), c.tipo) << c.op;
        const int64_t leido = _lee_mem_datos(mmem, DATOS + 16, c.tipo, "prueba", __LINE__);
        const int bits = 8 * tamano_tipo(c.tipo);
        // A 64-bit width needs its own mask because shifting 1 by 64 is undefined. The other
        // widths compare only their low bytes.
        const uint64_t mascara = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        EXPECT_EQ(static_cast<uint64_t>(leido) & mascara, uint64_t{0x0102030405060708} & mascara) << c.op;
    }
}

class EjecucionMemoria : public Ejecucion {
protected:
    // A store at `dir` with instruction number `orden`, address computed.
    estacion_t &almacen(int32_t i, int32_t op, int64_t dir, int64_t dato, int32_t orden, int32_t conf = 1) {
        // The store is placed as if its address were already computed, so tests start at the
        // memory-order checks. conf defaults to committed.
        estacion_t &a = pon_estacion(INICIO_BUFFER_ALMACEN + i, op, dir, dato, orden);
        a.dir = dir;
        a.est = EST_DIRECCION;
        a.conf = conf;
        return a;
    }
    estacion_t &carga(int32_t i, int32_t op, int64_t dir, int32_t orden) {
        estacion_t &c = pon_estacion(INICIO_BUFFER_CARGA + i, op, dir, 0, orden);
        c.dir = dir;
        c.est = EST_DIRECCION;
        return c;
    }
    static const operador_t &memoria_op() { return Op[static_cast<size_t>(INICIO_OP_MEMDATOS)]; }
};

TEST_F(EjecucionMemoria, BypassingEsperaAQueElAlmacenSalga) {
    // Without forwarding, a load to the address of an older committed store waits: the store takes
    // the memory operator first, and the load later reads 55 from memory.
    almacen(0, OP_SD, DATOS, 55, 1);
    estacion_t &c = carga(0, OP_LD, DATOS, 2);
    arranca_ciclo();
    EXPECT_EQ(memoria_op().estacion, INICIO_BUFFER_ALMACEN);  // the store writes first
    EXPECT_EQ(c.est, EST_DIRECCION);
    for (int i = 0; i < 6 && c.est != EST_FINALIZADA; i++) paso();
    EXPECT_EQ(c.result.int_d, 55);
}

TEST_F(EjecucionMemoria, ForwardingTerminaSinOperador) {
    // With forwarding on, the load finishes within fase_EX_1 with the store's 55 and no operator,
    // while memory still holds 0 because the store has not written yet.
    dep_mem = 1;
    almacen(0, OP_SD, DATOS, 55, 1);
    estacion_t &c = carga(0, OP_LD, DATOS, 2);
    arranca_ciclo();
    EXPECT_EQ(c.est, EST_FINALIZADA);
    EXPECT_EQ(c.result.int_d, 55);
    EXPECT_EQ(memoria_op().estacion, INICIO_BUFFER_ALMACEN);
    EXPECT_EQ(_lee_mem_datos(mmem, DATOS, TIPO_DWORD, "prueba", __LINE__), 0);
}

TEST_F(EjecucionMemoria, ForwardingSinDatoEspera) {
    dep_mem = 1;
    // An uncommitted store whose datum is still pending leaves the load waiting, and nothing uses
    // the memory operator.
    almacen(0, OP_SD, DATOS, 55, 1, 0).Q2 = 6;
    estacion_t &c = carga(0, OP_LD, DATOS, 2);
    arranca_ciclo();
    EXPECT_EQ(c.est, EST_DIRECCION);
    EXPECT_EQ(memoria_op().ocupado, 0);
}

TEST_F(EjecucionMemoria, DireccionDistintaNoEspera) {
    // A store to another doubleword does not hold the load back, so the load starts at once.
    almacen(0, OP_SD, DATOS + 8, 55, 1, 0);
    estacion_t &c = carga(0, OP_LD, DATOS, 2);
    arranca_ciclo();
    EXPECT_EQ(c.est, EST_EJECUCION);
}

TEST_F(EjecucionMemoria, AlmacenAnteriorSinDireccionBloqueaLaCarga) {
    // est 0, and est 2 on the address operator before commit, keep every
    // younger load away from memory and from forwarding; a committed store
    // writing memory (est 2) does not.
    for (int32_t dep : {0, 1}) {
        // Each case runs with and without forwarding. The unresolved older store is at DATOS + 64.
        // An older store at DATOS could forward 77, and a younger one still waiting for its
        // address must be ignored.
        dep_mem = dep;
        struct caso_t {
            int32_t est, conf;
            bool bloquea;
        };
        for (const caso_t &k : {caso_t{EST_ESPERA, 0, true}, caso_t{EST_EJECUCION, 0, true},
                                caso_t{EST_EJECUCION, 1, false}}) {
            inicializa_estructuras();
            estacion_t &a = almacen(0, OP_SD, DATOS + 64, 55, 1, k.conf);
            a.est = k.est;
            estacion_t &c = carga(0, OP_LD, DATOS, 3);
            almacen(1, OP_SD, DATOS, 77, 2, 0);  // would forward
            // Younger stores do not count.
            almacen(2, OP_SD, DATOS + 8, 1, 9, 0).est = EST_ESPERA;
            arranca_ciclo();
            if (k.bloquea) {
                EXPECT_EQ(c.est, EST_DIRECCION) << dep << " " << k.est;
            } else if (dep == 1) {
                EXPECT_EQ(c.est, EST_FINALIZADA);
                EXPECT_EQ(c.result.int_d, 77);
            } else {
                EXPECT_EQ(c.est, EST_DIRECCION);  // waits for the store at DATOS
            }
        }
    }
}

TEST_F(EjecucionMemoria, CargaSinConflictoTrasAlmacenConDireccion) {
    estacion_t &a = almacen(0, OP_SD, DATOS + 64, 55, 1, 0);
    a.est = EST_DIRECCION;
    estacion_t &c = carga(0, OP_LD, DATOS, 3);
    arranca_ciclo();
    EXPECT_EQ(c.est, EST_EJECUCION);
}

TEST_F(EjecucionMemoria, ForwardingSoloConLaMismaAnchura) {
    // Forwarding needs equal width, and the load's own extension applies: a stored 511 leaves byte
    // 0xff, which lb reads as -1 and lbu as 255. A sw may feed l.s. A narrower or wider store
    // makes the load wait.
    dep_mem = 1;
    struct caso_t {
        int32_t almacen, carga;
        int64_t dato;
        bool reenvia;
        int64_t valor;
    };
    const caso_t casos[] = {
        {OP_SB, OP_LB, 511, true, -1},      {OP_SB, OP_LBU, 511, true, 255},
        {OP_SH, OP_LH, 0x18000, true, -32768}, {OP_SW, OP_LWU, -1, true, 0xffffffff},
        {OP_SW, OP_L_S, -1, true, 0xffffffff}, {OP_S_D, OP_LD, -5, true, -5},
        {OP_SB, OP_LD, 1, false, 0},        {OP_SD, OP_LW, 1, false, 0},
    };
    for (const caso_t &k : casos) {
        inicializa_estructuras();
        almacen(0, k.almacen, DATOS, k.dato, 1, 0);
        estacion_t &c = carga(0, k.carga, DATOS, 2);
        arranca_ciclo();
        if (k.reenvia) {
            EXPECT_EQ(c.est, EST_FINALIZADA) << k.almacen << "/" << k.carga;
            EXPECT_EQ(c.result.int_d, k.valor) << k.almacen << "/" << k.carga;
        } else {
            EXPECT_EQ(c.est, EST_DIRECCION) << k.almacen << "/" << k.carga;
        }
    }
}

TEST_F(EjecucionMemoria, ConflictoConElAlmacenMasReciente) {
    dep_mem = 1;
    // Of the older stores to DATOS, the one with the highest number below the load's 4 forwards,
    // here 3 with value 6, whatever buffer it sits in. Store 8 is younger and ignored.
    almacen(2, OP_SD, DATOS, 5, 1, 0);   // the older one in the higher buffer
    almacen(0, OP_SD, DATOS, 6, 3, 0);
    almacen(1, OP_SD, DATOS, 7, 8, 0);   // younger than the load
    estacion_t &c = carga(0, OP_LD, DATOS, 4);
    arranca_ciclo();
    EXPECT_EQ(c.result.int_d, 6);
}

TEST_F(EjecucionMemoria, SolapeParcialEspera) {
    // sd at DATOS writes the bytes lw at DATOS + 4 reads.
    for (int32_t dep : {0, 1}) {
        // lw at DATOS + 4 reads bytes the sd writes without matching it, so it waits even with
        // forwarding. lw at DATOS + 8 is outside those bytes and starts.
        dep_mem = dep;
        inicializa_estructuras();
        almacen(0, OP_SD, DATOS, -1, 1, 0);
        estacion_t &c = carga(0, OP_LW, DATOS + 4, 2);
        estacion_t &d = carga(1, OP_LW, DATOS + 8, 3);
        arranca_ciclo();
        EXPECT_EQ(c.est, EST_DIRECCION);
        EXPECT_EQ(d.est, EST_EJECUCION);
    }
}

TEST_F(EjecucionMemoria, CargasYAlmacenesCompitenPorEdad) {
    // The committed store is younger (5) than the load (3), so the load gets the memory operator
    // first.
    almacen(0, OP_SD, DATOS + 8, 1, 5);
    estacion_t &c = carga(0, OP_LD, DATOS, 3);
    arranca_ciclo();
    EXPECT_EQ(c.est, EST_EJECUCION);
}

// ---------------------------------------------------------------- errors

TEST_F(Ejecucion, ErroresInternos) {
    // An operation unknown to its class stops the run with estado 1. The message starts with
    // "ERROR (f_ejecucion:" and, for add/subtract only, names the operation's number.
    struct caso_t {
        int32_t estacion, op;
        const char *mensaje;
    };
    const caso_t casos[] = {
        {INICIO_RS_ENTEROS, OP_ADD_D, "): Operacion no implementada\n"},
        {INICIO_RS_SUMREST, OP_DADD, "): Operacion 70 no implementada\n"},
        {INICIO_RS_MULTDIV, OP_DADD, "): Operacion no implementada\n"},
        {INICIO_BUFFER_CARGA, OP_DADD, "): Operacion no implementada\n"},
    };
    for (const caso_t &c : casos) {
        inicializa_estructuras();
        pon_estacion(c.estacion, c.op, DATOS, 0, 1);
        ::testing::internal::CaptureStderr();
        try {
            for (int i = 0; i < 10; i++) paso();
            // Reached only if ten cycles pass without the expected Terminacion.
            ADD_FAILURE() << c.op;
        } catch (const Terminacion &t) {
            EXPECT_EQ(t.estado, 1);
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("ERROR (f_ejecucion:", 0), 0u) << err;
        EXPECT_NE(err.find(c.mensaje), std::string::npos) << err;
    }
    inicializa_estructuras();
    // An operator whose type no branch handles must stop fase_EX_1 itself.
    Op[0].tipo = 5;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(fase_EX_1(), Terminacion);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Operador no implementado"), std::string::npos);
}

// ---------------------------------------------------------------- flush

// What a flush does to a station it discards and to an operator it frees:
// only through marca_estacion and marca_operador, without the execute stage.
void vacia_como_la_anulacion(int32_t e) {
    // Updates the accounting, puts the station back to waiting and empties the ready list, without
    // running any execute phase.
    marca_estacion(e, 0);
    RS[static_cast<size_t>(e)].est = EST_ESPERA;
    vacia_preparables();
}

TEST_F(Ejecucion, OperadorLiberadoPorLaAnulacionNoAvanzaYSeReutiliza) {
    pon_estacion(INICIO_RS_SUMREST, OP_ADD_D, 0, 0, 1);
    paso();  // starts and does its first cycle
    const operador_t &o = Op[static_cast<size_t>(INICIO_OP_SUMREST)];
    ASSERT_EQ(o.ocupado, 1);
    ASSERT_EQ(o.ciclo, 1);
    // The operator is freed mid-operation, at cycle 1 of 4.
    marca_operador(INICIO_OP_SUMREST, 0);
    vacia_como_la_anulacion(INICIO_RS_SUMREST);
    // A freed record is not advanced...
    fase_EX_2();
    EXPECT_EQ(o.ciclo, 1);
    EXPECT_EQ(rs(INICIO_RS_SUMREST).est, EST_ESPERA);
    // ...and takes the next ready station at once (issued as issue does:
    // counted busy and listed).
    pon_estacion(INICIO_RS_SUMREST + 1, OP_ADD_D, 0, 0, 2).ocupado = 0;
    marca_estacion(INICIO_RS_SUMREST + 1, 1);
    anota_preparable(INICIO_RS_SUMREST + 1);
    fase_EX_1();
    EXPECT_EQ(o.ocupado, 1);
    EXPECT_EQ(o.estacion, INICIO_RS_SUMREST + 1);
    fase_EX_2();
    EXPECT_EQ(o.ciclo, 1);
    EXPECT_TRUE(ejecucion_coherente());
}

class EjecucionDosMemorias : public EjecucionMemoria {
protected:
    // Two memory operators and two starts per cycle, so a committed store can write while another
    // access starts.
    void SetUpConfiguracion() override { NUM_INICIO_MEMDATOS = NUM_OPER_MEMDATOS = 2; }
};

TEST_F(EjecucionDosMemorias, CargaAnuladaYRelanzadaEsperaSuDireccion) {
    dep_mem = 1;
    // A committed store starts writing; a younger store without its
    // address holds back a load of the committed store's bytes.
    almacen(0, OP_SD, DATOS, 55, 1);
    // The younger store has no address and waits on Q1, which keeps the load at DATOS from memory
    // and from forwarding.
    estacion_t &a = almacen(1, OP_SD, DATOS + 64, 1, 2, 0);
    a.est = EST_ESPERA;
    a.Q1 = 7;
    estacion_t &c = carga(0, OP_LD, DATOS, 3);
    arranca_ciclo();
    ASSERT_EQ(rs(INICIO_BUFFER_ALMACEN).est, EST_EJECUCION);
    ASSERT_EQ(c.est, EST_DIRECCION);
    fase_EX_2();
    // The flush keeps the committed store (still writing) and discards the
    // others; the load's buffer is issued again to a load whose base
    // register is not ready: it neither reaches memory nor takes the
    // store's value.
    vacia_como_la_anulacion(INICIO_BUFFER_ALMACEN + 1);
    vacia_como_la_anulacion(INICIO_BUFFER_CARGA);
    marca_estacion(INICIO_BUFFER_CARGA, 1);
    // The reissued load waits on register tag 9 with a new number, 4, so it must not inherit the
    // flushed load's address or the store's value.
    c.Q1 = 9;
    c.orden = 4;
    for (int i = 0; i < 3; i++) {
        fase_EX_1();
        fase_EX_2();
    }
    EXPECT_EQ(c.est, EST_ESPERA);
    EXPECT_EQ(rs(INICIO_BUFFER_ALMACEN).ocupado, 0);  // the store has written
    EXPECT_EQ(Op[static_cast<size_t>(INICIO_OP_MEMDATOS)].ocupado, 0);
    EXPECT_EQ(Op[static_cast<size_t>(INICIO_OP_MEMDATOS + 1)].ocupado, 0);
    EXPECT_EQ(Op[static_cast<size_t>(INICIO_OP_DIRECCIONES)].ocupado, 0);
    EXPECT_TRUE(ejecucion_coherente());
    // Its base register arrives: address, then memory, as for any load.
    c.Q1 = MARCA_NULA;
    anota_preparable(INICIO_BUFFER_CARGA);
    fase_EX_1();
    EXPECT_EQ(c.est, EST_EJECUCION);
    fase_EX_2();
    EXPECT_EQ(c.est, EST_DIRECCION);
    fase_EX_1();
    EXPECT_EQ(c.est, EST_EJECUCION);
    EXPECT_EQ(Op[static_cast<size_t>(INICIO_OP_MEMDATOS)].estacion, INICIO_BUFFER_CARGA);
    for (int i = 0; i < 3 && c.est != EST_FINALIZADA; i++) fase_EX_2();
    EXPECT_EQ(c.result.int_d, 55);
}

// ---------------------------------------------------------------- timing

class EjecucionEnMarcha : public MaquinaEnMarcha {};

TEST_F(EjecucionEnMarcha, ReglasDeCiclo) {
    // add.d with latency 4: issued in t, starts in t + 1, finishes in
    // t + 4, broadcasts in t + 5 and commits in t + 6.
    ejecuta({ins(OP_ADD_D, 2, 4, 6), ins(OP_TRAP, 0, 0, 0, 0, 1)});
    // The fetch mark of instruction 1 is at cycle 1, so t is 2, and the chronogram reads
    // cycle:mark in order.
    const uint32_t t = ciclo_de(1, "I");
    ASSERT_NE(t, 0u);
    EXPECT_EQ(ciclo_de(1, "A1"), t + 1);
    EXPECT_EQ(ciclo_de(1, "A4"), t + 4);
    EXPECT_EQ(ciclo_de(1, "WB"), t + 5);
    EXPECT_EQ(ciclo_de(1, "C"), t + 6);
    EXPECT_EQ(cronograma(1), "1:IF 2:I 3:A1 4:A2 5:A3 6:A4 7:WB 8:C");
}

TEST_F(EjecucionEnMarcha, DependienteRecibeElValorDifundido) {
    // The dependent dadd starts the cycle after the broadcast it waits for.
    ejecuta({ins(OP_DADDI, 1, 0, 0, 7, 1), ins(OP_DADD, 2, 1, 1), ins(OP_TRAP, 0, 0, 0, 0, 1)});
    EXPECT_EQ(ciclo_de(2, "E1"), ciclo_de(1, "WB") + 1);
    EXPECT_EQ(Rint[2].valor.int_d, 14);
}

}  // namespace
