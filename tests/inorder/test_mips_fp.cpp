// Floating-point pipeline: arithmetic and compares, unit stage steps,
// forwarding from the FP write-back, write-back selection and the RAW,
// WAW and structural stalls.
#include <bit>
#include <cmath>

#include "modelo_prueba.h"

namespace {

// Helpers that build register patterns: d gives a double's bits, s puts a single's bits in the low
// 32 bits, and ps packs two singles. For example, ps(1, 10) has 1.0f in the low half and 10.0f in
// the high half.
uint64_t d(double x) { return std::bit_cast<uint64_t>(x); }
uint64_t s(float x) { return std::bit_cast<uint32_t>(x); }
uint64_t ps(float bajo, float alto) { return s(bajo) | s(alto) << 32; }

// One arithmetic case, with operands and expected result all given as raw register patterns.
struct CasoOp {
    int codop;
    uint64_t a, b, esperado;
};

class OperacionFP : public ModeloPrueba, public ::testing::WithParamInterface<CasoOp> {};

// The check is exact bit equality of patterns, so 1/0 must give exactly the pattern of +infinity.
TEST_P(OperacionFP, CalculaElPatron) {
    const CasoOp &c = GetParam();
    EXPECT_EQ(operacion_ALU_FP(c.codop, c.a, c.b), c.esperado) << "codop " << c.codop;
}

// Single operations ignore the upper 32 bits, as the 0xdead case shows. OP_NOP still adds doubles,
// and the moves copy the first operand whatever the second holds.
INSTANTIATE_TEST_SUITE_P(Codigos, OperacionFP, ::testing::Values(
    CasoOp{OP_ADD_S, s(1.5f), s(2.25f), s(3.75f)},
    CasoOp{OP_SUB_S, s(1.5f), s(2.25f), s(-0.75f)},
    CasoOp{OP_MUL_S, s(1.5f), s(-2.0f), s(-3.0f)},
    CasoOp{OP_DIV_S, s(3.0f), s(2.0f), s(1.5f)},
    CasoOp{OP_ADD_S, s(1.0f) | 0xdead000000000000u, s(2.0f), s(3.0f)},  // high half ignored
    CasoOp{OP_DIV_S, s(1.0f), s(0.0f), s(INFINITY)},
    CasoOp{OP_ADD_D, d(1.5), d(2.25), d(3.75)},
    CasoOp{OP_SUB_D, d(1.5), d(2.25), d(-0.75)},
    CasoOp{OP_MUL_D, d(1e200), d(1e200), d(INFINITY)},
    CasoOp{OP_DIV_D, d(-3.0), d(0.0), d(-INFINITY)},
    CasoOp{OP_NOP, d(1.0), d(2.0), d(3.0)},  // an empty stage adds doubles
    CasoOp{OP_ADD_PS, ps(1, 10), ps(2, 20), ps(3, 30)},
    CasoOp{OP_SUB_PS, ps(1, 10), ps(2, 20), ps(-1, -10)},
    CasoOp{OP_MUL_PS, ps(3, 10), ps(2, -2), ps(6, -20)},
    CasoOp{OP_DIV_PS, ps(3, 10), ps(2, 4), ps(1.5, 2.5)},
    CasoOp{OP_MOV_S, s(7.0f), 0, s(7.0f)},
    CasoOp{OP_MOV_D, d(7.0), d(1.0), d(7.0)}));

// One compare case, with expected result 1 or 0.
struct CasoCmp {
    int codop;
    uint64_t a, b;
    int esperado;
};

class ComparacionFP : public ModeloPrueba, public ::testing::WithParamInterface<CasoCmp> {};

TEST_P(ComparacionFP, Compara) {
    const CasoCmp &c = GetParam();
    EXPECT_EQ(comparacion_ALU_FP(c.codop, c.a, c.b), c.esperado) << "codop " << c.codop;
}

// OP_NOP compares for equality. NaN compared with itself must give 0, which a bit-pattern
// comparison would not.
INSTANTIATE_TEST_SUITE_P(Codigos, ComparacionFP, ::testing::Values(
    CasoCmp{OP_C_GT_S, s(2), s(1), 1}, CasoCmp{OP_C_GT_S, s(1), s(1), 0},
    CasoCmp{OP_C_LT_S, s(1), s(2), 1}, CasoCmp{OP_C_LT_S, s(2), s(1), 0},
    CasoCmp{OP_C_EQ_S, s(1), s(1), 1}, CasoCmp{OP_C_EQ_S, s(1), s(2), 0},
    CasoCmp{OP_C_NE_S, s(1), s(2), 1}, CasoCmp{OP_C_NE_S, s(1), s(1), 0},
    CasoCmp{OP_C_LE_S, s(1), s(1), 1}, CasoCmp{OP_C_LE_S, s(2), s(1), 0},
    CasoCmp{OP_C_GE_S, s(1), s(1), 1}, CasoCmp{OP_C_GE_S, s(1), s(2), 0},
    CasoCmp{OP_C_GT_S, s(-1), s(-2), 1},  // singles, not their bit patterns
    CasoCmp{OP_C_GT_D, d(2), d(1), 1}, CasoCmp{OP_C_GT_D, d(1), d(1), 0},
    CasoCmp{OP_C_LT_D, d(-2), d(-1), 1}, CasoCmp{OP_C_LT_D, d(1), d(1), 0},
    CasoCmp{OP_C_EQ_D, d(1), d(1), 1}, CasoCmp{OP_C_EQ_D, d(1), d(1.5), 0},
    CasoCmp{OP_C_NE_D, d(1), d(1.5), 1}, CasoCmp{OP_C_NE_D, d(1), d(1), 0},
    CasoCmp{OP_C_LE_D, d(1), d(1), 1}, CasoCmp{OP_C_LE_D, d(2), d(1), 0},
    CasoCmp{OP_C_GE_D, d(1), d(1), 1}, CasoCmp{OP_C_GE_D, d(1), d(2), 0},
    CasoCmp{OP_NOP, d(4), d(4), 1}, CasoCmp{OP_NOP, d(4), d(5), 0},
    CasoCmp{OP_C_EQ_D, d(NAN), d(NAN), 0}));

// Runs f and returns the text of the Fallo it throws, also checking that its status is 1. If
// nothing is thrown it returns "(no stop)", which matches none of the expected messages.
std::string fallo_de(void (*f)()) {
    try {
        f();
    } catch (const Fallo &e) {
        EXPECT_EQ(e.estado, 1);
        return e.texto;
    }
    return "(no stop)";
}

// Each expected text is matched exactly, including the function, source position and numeric
// opcode. A compare opcode is unknown to operacion_ALU_FP, and an arithmetic one is unknown to
// comparacion_ALU_FP.
TEST_F(ModeloPrueba, CodigosFPDesconocidosParanElModelo) {
    EXPECT_EQ(fallo_de([] { operacion_ALU_FP(OP_C_EQ_D, 0, 0); }),
              "Error: mips_fp; función:operacion_ALU_FP; línea:115\n"
              "Operacion FP 150 no implementada\n\n");
    EXPECT_EQ(fallo_de([] { operacion_ALU_FP(134, 0, 0); }),
              "Error: mips_fp; función:operacion_ALU_FP; línea:115\n"
              "Operacion FP 134 no implementada\n\n");
    EXPECT_EQ(fallo_de([] { comparacion_ALU_FP(147, 0, 0); }),
              "Error: mips_fp; función:comparacion_ALU_FP; línea:185\n"
              "Comparación FP 147 no implementada\n");
    EXPECT_EQ(fallo_de([] { comparacion_ALU_FP(OP_ADD_D, 0, 0); }),
              "Error: mips_fp; función:comparacion_ALU_FP; línea:185\n"
              "Comparación FP 143 no implementada\n");
}

// ---- Multiplexers -------------------------------------------------------------

constexpr uint64_t REG = 11, FPWB = 22;

// mux is the input selector under test, etapa is the latch where the reading instruction is
// placed, and lector is that instruction.
struct CasoMuxFP {
    const char *nombre;
    uint64_t (*mux)(uint64_t, uint64_t);
    latch_t *etapa;    // where the reading instruction sits
    latch_t lector;
    int *senal;        // nullptr: the path has only a trace
    const char *traza;
};

class MuxFP : public ModeloPrueba, public ::testing::WithParamInterface<CasoMuxFP> {};

// Every input forwards from the FP write-back when it writes the source,
// and only then.
TEST_P(MuxFP, AdelantaDesdeFP_WB) {
    const CasoMuxFP &c = GetParam();
    *c.etapa = c.lector;
    FP_WB = instr(OP_MUL_D, 4, 8, 8);  // writes f4, which every reader reads
    // REG and FPWB are distinct markers, so the returned value shows which input the selector
    // chose.
    EXPECT_EQ(c.mux(REG, FPWB), FPWB);
    if (c.senal) {
        EXPECT_EQ(*c.senal, 1);
    }
    EXPECT_EQ(trazas, std::vector<std::string>{c.traza});

    trazas.clear();
    // f5 is read by none of the readers, so the register value must pass and the signal must drop
    // back to 0. This shows the signal is rewritten on every call, not only set.
    FP_WB = instr(OP_MUL_D, 5, 8, 8);
    EXPECT_EQ(c.mux(REG, FPWB), REG);
    if (c.senal) {
        EXPECT_EQ(*c.senal, 0);
    }

    FP_WB = instr(OP_C_EQ_D, 4, 8, 8);  // a compare writes the status word, not f4
    EXPECT_EQ(c.mux(REG, FPWB), REG);
    EXPECT_TRUE(trazas.empty());
}

// The cases place f4 in Rfuente1 for the sup inputs and in Rfuente2 for the inf inputs. That is
// why ADDinf uses sub.d f2, f6, f4, and why the stores name their datum f4 as Rfuente2. Compare
// readers target TAM_REGISTROS.
INSTANTIATE_TEST_SUITE_P(Entradas, MuxFP, ::testing::Values(
    CasoMuxFP{"LSinf", mux_FP_LSinf, &LS[1], instr(OP_S_D, 0, 2, 4), &FP_WBaLS1_i,
              "corto FP_WBaLS1_i"},
    CasoMuxFP{"LS2inf", mux_FP_LS2inf, &LS[2], instr(OP_S_S, 0, 2, 4), nullptr,
              "corto FP_WBaLS2_i"},
    CasoMuxFP{"ADDsup", mux_FP_ADDsup, &A[1], instr(OP_ADD_D, 2, 4, 6), &FP_WBaA1_s,
              "corto FP_WBaA1_s"},
    CasoMuxFP{"ADDinf", mux_FP_ADDinf, &A[1], instr(OP_SUB_D, 2, 6, 4), &FP_WBaA1_i,
              "corto FP_WBaA1_i"},
    CasoMuxFP{"MULsup", mux_FP_MULsup, &M[1], instr(OP_MUL_D, 2, 4, 6), &FP_WBaM1_s,
              "corto FP_WBaM1_s"},
    CasoMuxFP{"MULinf", mux_FP_MULinf, &M[1], instr(OP_DIV_D, 2, 6, 4), &FP_WBaM1_i,
              "corto FP_WBaM1_i"},
    CasoMuxFP{"CMPsup", mux_FP_CMPsup, &C[1], instr(OP_C_LT_D, TAM_REGISTROS, 4, 6),
              &FP_WBaC1_s, "corto FP_WBaC1_s"},
    CasoMuxFP{"CMPinf", mux_FP_CMPinf, &C[1], instr(OP_C_LT_D, TAM_REGISTROS, 6, 4),
              &FP_WBaC1_i, "corto FP_WBaC1_i"}),
    [](const auto &info) { return std::string(info.param.nombre); });

// f4 is only the multiplier's first source, so only the upper signal is set. Each input checks its
// own source register.
TEST_F(ModeloPrueba, LasDosEntradasDelMultiplicadorTienenSuPropiaSenal) {
    M[1] = instr(OP_MUL_D, 2, 4, 6);
    FP_WB = instr(OP_ADD_D, 4, 0, 0);
    mux_FP_MULsup(REG, FPWB);
    mux_FP_MULinf(REG, FPWB);
    EXPECT_EQ(FP_WBaM1_s, 1);
    EXPECT_EQ(FP_WBaM1_i, 0);
}

// A load has no FP source. The lower input must not forward even though FP_WB's destination,
// register 0, equals the load's Rfuente2.
TEST_F(ModeloPrueba, UnaCargaNoLeeDatoDeFP_WB) {
    LS[1] = instr(OP_L_D, 4, 2, 0);
    FP_WB = instr(OP_ADD_D, 0, 6, 6);  // writes f0, the load's (unused) Rfuente2
    EXPECT_EQ(mux_FP_LSinf(REG, FPWB), REG);
    EXPECT_EQ(FP_WBaLS1_i, 0);
}

// Gives the EX_MEM and MEM_WB contents, the value expected from mux_FP_LSsup, and the signals
// expected afterwards.
struct CasoBase {
    const char *nombre;
    latch_t mem, wb;
    int64_t esperado;
    int mem_s, wb_s;
};

class MuxBaseLS : public ModeloPrueba, public ::testing::WithParamInterface<CasoBase> {};

// The reader is l.d with base r1. The arguments 1, 2 and 3 are the register, EX_MEM and MEM_WB
// values, so the result shows which stage supplied the base. Both signals start at 1 so that
// clearing them is checked too.
TEST_P(MuxBaseLS, TomaLaBaseEnteraMasReciente) {
    const CasoBase &c = GetParam();
    LS[1] = instr(OP_L_D, 4, 1, 0, 8);
    EX_MEM = c.mem;
    MEM_WB = c.wb;
    MEMaLS1_s = WBaLS1_s = 1;
    EXPECT_EQ(mux_FP_LSsup(1, 2, 3), c.esperado);
    EXPECT_EQ(MEMaLS1_s, c.mem_s);
    EXPECT_EQ(WBaLS1_s, c.wb_s);
}

// When EX_MEM and MEM_WB both write r1, the newer EX_MEM value wins. When they write other
// registers, the register file value passes.
INSTANTIATE_TEST_SUITE_P(Casos, MuxBaseLS, ::testing::Values(
    CasoBase{"registro", latch_t{}, latch_t{}, 1, 0, 0},
    CasoBase{"MEM", instr(OP_DADDI, 1, 2, 0, 4), latch_t{}, 2, 1, 0},
    CasoBase{"WB", latch_t{}, instr(OP_LD, 1, 2, 0), 3, 0, 1},
    CasoBase{"MEM_antes_que_WB", instr(OP_DADDI, 1, 2, 0, 4), instr(OP_LD, 1, 2, 0), 2, 1, 0},
    CasoBase{"otro_registro", instr(OP_DADDI, 3, 2, 0, 4), instr(OP_LD, 5, 2, 0), 1, 0, 0}),
    [](const auto &info) { return std::string(info.param.nombre); });

// ---- Unit stages --------------------------------------------------------------

TEST_F(ModeloPrueba, FaseACalculaEnLaEtapa1YLlevaElResultadoHastaLaSalida) {
    // With latency 3, stage 1 computes 1 + 2 into An[2]. The result then rides through stages 2
    // and 3, and the last stage hands it to ADD_WBn with its opcode.
    FP_ADD_LAT = 3;
    A[1] = instr(OP_ADD_D, 2, 4, 6);
    A[1].valor1 = d(1.0);
    A[1].valor2 = d(2.0);
    fase_A(1);
    EXPECT_EQ(static_cast<uint64_t>(An[2].resultado), d(3.0));
    EXPECT_EQ(An[2].Rdestino, 2);
    // Copying the next-state latches into the current ones acts as the cycle boundary between
    // calls.
    A = An;
    fase_A(2);
    A = An;
    fase_A(3);
    EXPECT_EQ(static_cast<uint64_t>(ADD_WBn.resultado), d(3.0));
    EXPECT_EQ(ADD_WBn.codop, OP_ADD_D);
}

TEST_F(ModeloPrueba, ConLatencia1LaEtapa1EntregaALaSalida) {
    // The multiply latency keeps its reset value. The product reaching MUL_WBn straight from stage
    // 1, with Mn[2] left empty, shows that stage 1 is the last stage.
    M[1] = instr(OP_MUL_S, 2, 4, 6);
    M[1].valor1 = s(3.0f);
    M[1].valor2 = s(4.0f);
    fase_M(1);
    EXPECT_EQ(static_cast<uint64_t>(MUL_WBn.resultado), s(12.0f));
    EXPECT_EQ(Mn[2].codop, OP_NOP);
}

TEST_F(ModeloPrueba, LaEtapa1UsaElValorAdelantado) {
    FP_CMP_LAT = 2;
    // valor1 holds an old f4 of 9.0, while FP_WB writes f4 = 1.0. The forwarded value gives 1 < 2,
    // so the flag is 1; the stale value would give 0.
    C[1] = instr(OP_C_LT_D, TAM_REGISTROS, 4, 6);
    C[1].valor1 = d(9.0);  // stale f4
    C[1].valor2 = d(2.0);
    FP_WB = instr(OP_ADD_D, 4, 0, 0);
    FP_WB.resultado = d(1.0);
    fase_C(1);
    EXPECT_EQ(Cn[2].resultado, 1);
    EXPECT_EQ(FP_WBaC1_s, 1);
}

TEST_F(ModeloPrueba, CargaDobleLeeMemoriaEnLaUltimaEtapa) {
    // Stage 1 computes base 16 plus immediate 8 = 24 and keeps the address in the latch. Memory is
    // read only in stage 2, the last one.
    FP_LS_LAT = 2;
    escribe_mem_datos(24, d(2.5), TIPO_DOUBLE);
    LS[1] = instr(OP_L_D, 4, 1, 0, 8);
    LS[1].valor1 = 16;
    fase_LS(1);
    EXPECT_EQ(LSn[2].direccion, 24);
    LS = LSn;
    fase_LS(2);
    EXPECT_EQ(static_cast<uint64_t>(LS_WBn.resultado), d(2.5));
}

TEST_F(ModeloPrueba, CargasSimplesYPareadas) {
    escribe_mem_datos(0, s(1.5f), TIPO_FLOAT);
    escribe_mem_datos(4, s(-2.0f), TIPO_FLOAT);
    // L_S reads the single at address 0. L_PS reads address 0 into the low half and address 4 into
    // the high half.
    LS[1] = instr(OP_L_S, 4, 0, 0, 0);
    fase_LS(1);
    EXPECT_EQ(static_cast<uint64_t>(LS_WBn.resultado), s(1.5f));
    LS[1] = instr(OP_L_PS, 4, 0, 0, 0);
    fase_LS(1);
    EXPECT_EQ(static_cast<uint64_t>(LS_WBn.resultado), ps(1.5f, -2.0f));
}

// Each store goes to valor1 4 + immediate 96 = 100. MD_tipo records the type of each written byte:
// S_S marks 100 to 103 and leaves 104 at 0. A double read at 100 therefore returns only the low
// half, even though dato has ones in its upper 32 bits.
TEST_F(ModeloPrueba, AlmacenesEscribenConSuTipoYCuentan) {
    struct Caso {
        int codop;
        uint64_t dato;
        std::vector<std::pair<long, int>> tipos;  // address, type code
        int tipo;        // read back at 100 with this type
        uint64_t leido;
    };
    const Caso casos[] = {
        {OP_S_S, s(1.5f) | 0xffffffff00000000u, {{100, TIPO_FLOAT}, {103, TIPO_FLOAT}, {104, 0}},
         TIPO_DOUBLE, s(1.5f)},
        {OP_S_D, d(1.5), {{100, TIPO_DOUBLE}, {107, TIPO_DOUBLE}}, TIPO_DOUBLE, d(1.5)},
        {OP_S_PS, ps(1.5f, 3.0f), {{100, TIPO_FLOAT}, {104, TIPO_FLOAT}}, TIPO_DOUBLE,
         ps(1.5f, 3.0f)},
    };
    for (const Caso &c : casos) {
        // Each case starts from a reset model, so the store counter must read exactly 1.
        reinicia_modelo();
        LS[1] = instr(c.codop, 0, 1, 4, 96);
        LS[1].valor1 = 4;
        LS[1].valor2 = c.dato;
        fase_LS(1);
        for (auto [dir, tipo] : c.tipos) EXPECT_EQ(MD_tipo[dir], tipo) << c.codop << " @" << dir;
        int marca;
        EXPECT_EQ(static_cast<uint64_t>(lee_mem_datos(100, c.tipo, &marca)), c.leido) << c.codop;
        EXPECT_EQ(estat.almacenamientos, 1);
    }
}

TEST_F(ModeloPrueba, ElDatoDelAlmacenSeAdelantaTambienEnLaEtapa2) {
    // With latency 3 the store's datum can still be replaced by forwarding in stage 2. Stage 3
    // then writes the forwarded 8.0 rather than the stale 1.0.
    FP_LS_LAT = 3;
    LS[1] = instr(OP_S_D, 0, 1, 4, 0);
    LS[1].valor2 = d(1.0);  // stale f4
    fase_LS(1);
    LS = LSn;
    FP_WB = instr(OP_MUL_D, 4, 6, 6);
    FP_WB.resultado = d(8.0);
    fase_LS(2);
    EXPECT_EQ(static_cast<uint64_t>(LSn[3].valor2), d(8.0));
    EXPECT_EQ(trazas, std::vector<std::string>{"corto FP_WBaLS2_i"});
    LS = LSn;
    fase_LS(3);
    int marca;
    EXPECT_EQ(static_cast<uint64_t>(lee_mem_datos(0, TIPO_DOUBLE, &marca)), d(8.0));
}

TEST_F(ModeloPrueba, UnaEtapaVaciaAvanzaSinCalcularNiAccederAMemoria) {
    // FP_WB writes f0, which matches the all-zero sources of an empty latch. Nothing may forward,
    // compute, trace or touch memory.
    FP_LS_LAT = FP_ADD_LAT = FP_MUL_LAT = FP_CMP_LAT = 2;
    FP_WB = instr(OP_ADD_D, 0, 2, 2);  // writes f0, the (unused) source of an empty stage
    for (void (*fase)(int) : {fase_LS, fase_A, fase_M, fase_C}) {
        fase(1);
        fase(2);
    }
    // Every next-stage and write-back latch must still hold a NOP after both stages of all four
    // units.
    for (const latch_t *l : {&LSn[2], &An[2], &Mn[2], &Cn[2], &LS_WBn, &ADD_WBn, &MUL_WBn, &CMP_WBn})
        EXPECT_EQ(l->codop, OP_NOP);
    EXPECT_TRUE(memoria_datos.empty());
    EXPECT_TRUE(trazas.empty());
    EXPECT_EQ(estat.almacenamientos, 0);
}

// Every one of these configurations stops the model: a stage above the latency, stage 0, a latency
// above MAX_LATENCIA_FP, and a latency of 0. rfind at position 0 tests that the text starts with
// the given prefix.
TEST_F(ModeloPrueba, EtapaFueraDeLaUnidadParaElModelo) {
    FP_ADD_LAT = 2;
    EXPECT_EQ(fallo_de([] { fase_A(3); }).rfind("Error: mips_fp; función:fase_A;", 0), 0u);
    EXPECT_NE(fallo_de([] { fase_A(0); }), "(no stop)");
    FP_MUL_LAT = MAX_LATENCIA_FP + 1;
    EXPECT_NE(fallo_de([] { fase_M(1); }), "(no stop)");
    FP_LS_LAT = 0;
    EXPECT_NE(fallo_de([] { fase_LS(1); }), "(no stop)");
}

// ---- Write-back selection -------------------------------------------------------

TEST_F(ModeloPrueba, MuxFP_WBPasaLaUnicaInstruccion) {
    // mux_FP_WB passes through whichever single input is not empty. With all four empty, the
    // result is a NOP.
    const latch_t vacio{}, add = instr(OP_ADD_D, 2, 4, 6);
    EXPECT_EQ(mux_FP_WB(vacio, vacio, vacio, vacio).codop, OP_NOP);
    EXPECT_EQ(mux_FP_WB(vacio, add, vacio, vacio).Rdestino, 2);
    EXPECT_EQ(mux_FP_WB(vacio, vacio, vacio, instr(OP_C_EQ_D, 32, 4, 6)).codop, OP_C_EQ_D);
}

// Any two occupied inputs stop the model with this exact text, and so does the same instruction in
// all four.
TEST_F(ModeloPrueba, DosInstruccionesEnWBParanElModelo) {
    const std::string esperado = "Error: mips_fp; función:mux_FP_WB; línea:565\n"
                                 "Dos o más instrucciones FP en WB\n";
    EXPECT_EQ(fallo_de([] {
                  mux_FP_WB(instr(OP_L_D, 2, 1, 0), latch_t{}, instr(OP_MUL_D, 4, 6, 6), latch_t{});
              }),
              esperado);
    EXPECT_EQ(fallo_de([] {
                  const latch_t l = instr(OP_ADD_S, 2, 4, 6);
                  mux_FP_WB(l, l, l, l);
              }),
              esperado);
}

// ---- Hazards ------------------------------------------------------------------

struct CasoRAW {
    // politica is written to solucion_riesgos_datos. reg is the FP register whose ready cycle is
    // set. parada is the expected value of both IDstall and IFstall, and raw is the expected value
    // of RAW.
    const char *nombre;
    int politica;
    latch_t id, ex, mem;
    int reg;
    // NINGUNO here makes the absolute ready cycle 0.
    long listo;     // ready cycle of `reg`, relative to the current cycle (0: none)
    int parada, raw;
    const char *traza;  // "" for none
};

// The current cycle for the hazard tests. All ready cycles are set relative to it.
constexpr long CICLO = 50;
const latch_t ld_f4 = instr(OP_L_D, 4, 1, 0, 8);
const latch_t addd_f2_f4_f6 = instr(OP_ADD_D, 2, 4, 6);
const latch_t sd_f4 = instr(OP_S_D, 0, 1, 4, 8);
const latch_t nada{};
// A ready cycle of 0 is treated by these cases as no write pending.
constexpr long NINGUNO = -CICLO;  // makes the ready cycle 0

class RiesgoRAW : public ModeloPrueba, public ::testing::WithParamInterface<CasoRAW> {};

// parada and raw are checked separately because, with politica 0, a pending integer base stalls ID
// and IF without setting RAW.
TEST_P(RiesgoRAW, ParaIDeIF) {
    const CasoRAW &c = GetParam();
    solucion_riesgos_datos = c.politica;
    Ciclo = CICLO;
    FP_LS_LAT = 2;  // stores may take their datum in LS stage 2
    IF_ID = c.id;
    ID_EX = c.ex;
    EX_MEM = c.mem;
    Rfp[c.reg].ciclo_listo = CICLO + c.listo;
    detectar_riesgos_RAW_FP();
    EXPECT_EQ(IDstall, c.parada);
    EXPECT_EQ(IFstall, c.parada);
    EXPECT_EQ(RAW, c.raw);
    // An empty traza expects no trace line at all.
    const std::vector<std::string> vacia, una{c.traza};
    EXPECT_EQ(trazas, *c.traza ? una : vacia);
}

// With politica 1, an FP source stalls while its ready cycle is after the current one: +2 and +1
// stall, 0 does not. With politica 0, any recorded ready cycle stalls, even one already past; a
// ready cycle of 0 does not. With politica 2 nothing stalls. For the integer base under politica
// 1, only a load in ID_EX stalls; a computed value in ID_EX or a load in EX_MEM is forwarded.
INSTANTIATE_TEST_SUITE_P(Casos, RiesgoRAW, ::testing::Values(
    // add.d f2, f4, f6 right after l.d f4, 0(r1)
    CasoRAW{"cortocircuito_f4_pendiente", 1, addd_f2_f4_f6, nada, nada, 4, 2, 1, 1,
            "RAW, IDstall, IFstall 4"},
    CasoRAW{"cortocircuito_f4_listo_ahora", 1, addd_f2_f4_f6, nada, nada, 4, 0, 0, 0, ""},
    CasoRAW{"cortocircuito_f6_pendiente", 1, addd_f2_f4_f6, nada, nada, 6, 1, 1, 1,
            "RAW, IDstall, IFstall 6"},
    CasoRAW{"parada_f4_pendiente", 0, addd_f2_f4_f6, nada, nada, 4, 0, 1, 1,
            "RAW, IDstall, IFstall 4"},
    CasoRAW{"parada_f4_ya_pasado", 0, addd_f2_f4_f6, nada, nada, 4, -3, 1, 1,
            "RAW, IDstall, IFstall 4"},
    CasoRAW{"parada_nada_pendiente", 0, addd_f2_f4_f6, nada, nada, 4, NINGUNO, 0, 0, ""},
    CasoRAW{"sin_tratamiento", 2, addd_f2_f4_f6, nada, nada, 4, 5, 0, 0, ""},
    CasoRAW{"destino_pendiente_no_es_RAW", 1, addd_f2_f4_f6, nada, nada, 2, 5, 0, 0, ""},
    CasoRAW{"mov_solo_lee_una_fuente", 1, instr(OP_MOV_D, 2, 4, 0), nada, nada, 0, 5, 0, 0, ""},
    CasoRAW{"comparacion", 1, instr(OP_C_LT_S, 32, 8, 4), nada, nada, 4, 1, 1, 1,
            "RAW, IDstall, IFstall 4"},
    // stores wait only for a value later than the next cycle
    CasoRAW{"almacen_cortocircuito_listo_siguiente", 1, sd_f4, nada, nada, 4, 1, 0, 0, ""},
    CasoRAW{"almacen_cortocircuito_despues", 1, sd_f4, nada, nada, 4, 2, 1, 1,
            "RAW, IDstall, IFstall 4"},
    CasoRAW{"almacen_parada_pendiente", 0, sd_f4, nada, nada, 4, 1, 1, 1,
            "RAW, IDstall, IFstall 4"},
    CasoRAW{"carga_no_mira_su_destino", 0, ld_f4, nada, nada, 4, 3, 0, 0, ""},
    // the integer base register
    CasoRAW{"base_en_EX_parada", 0, ld_f4, instr(OP_DADDI, 1, 2, 0, 8), nada, 0, NINGUNO, 1, 0,
            "IDstall, IFstall 1"},
    CasoRAW{"base_en_MEM_parada", 0, sd_f4, nada, instr(OP_DADDI, 1, 2, 0, 8), 0, NINGUNO, 1, 0,
            "IDstall, IFstall 1"},
    CasoRAW{"base_carga_en_EX_cortocircuito", 1, ld_f4, instr(OP_LD, 1, 2, 0), nada, 0, NINGUNO,
            1, 1, "RAW, IDstall, IFstall 1"},
    CasoRAW{"base_lwu_en_EX_cortocircuito", 1, ld_f4, instr(OP_LWU, 1, 2, 0), nada, 0, NINGUNO,
            1, 1, "RAW, IDstall, IFstall 1"},
    CasoRAW{"base_calculada_en_EX_cortocircuito", 1, ld_f4, instr(OP_DADDI, 1, 2, 0, 8), nada, 0,
            NINGUNO, 0, 0, ""},
    CasoRAW{"base_carga_en_MEM_cortocircuito", 1, ld_f4, nada, instr(OP_LD, 1, 2, 0), 0, NINGUNO,
            0, 0, ""},
    CasoRAW{"instruccion_entera", 0, instr(OP_DADD, 4, 4, 4), nada, nada, 4, 3, 0, 0, ""}),
    [](const auto &info) { return std::string(info.param.nombre); });

// A one-stage LS unit writes memory in stage 1: a store cannot wait there
// for a datum still one cycle away.
TEST_F(ModeloPrueba, AlmacenConLSDeUnaEtapaEsperaElDatoEnID) {
    // Ready one cycle ahead forces a stall, while ready this cycle does not.
    solucion_riesgos_datos = 1;
    Ciclo = CICLO;
    FP_LS_LAT = 1;
    IF_ID = sd_f4;
    Rfp[4].ciclo_listo = CICLO + 1;
    detectar_riesgos_RAW_FP();
    EXPECT_EQ(IDstall, 1);
    EXPECT_EQ(RAW, 1);
    // Resetting clears the stall flags and counters set by the first check before the second one
    // runs.
    reinicia_modelo();
    solucion_riesgos_datos = 1;
    Ciclo = CICLO;
    FP_LS_LAT = 1;
    IF_ID = sd_f4;
    Rfp[4].ciclo_listo = CICLO;
    detectar_riesgos_RAW_FP();
    EXPECT_EQ(IDstall, 0);
}

// bc1t/bc1f wait for the compare computing the flag: decided in ID until
// the flag is written; decided in EX (forwarding) until it is in FP WB.
TEST_F(ModeloPrueba, SaltoDeCondicionFPEsperaALaComparacion) {
    // datos and control are written to solucion_riesgos_datos and solucion_riesgos_control. listo
    // places ciclo_listo_FPSR relative to the current cycle.
    struct Caso {
        int datos, control;
        long listo;  // relative to the current cycle
        int parada;
    };
    // Pairs of cases to read together. With datos 1, a flag ready now stalls under control 2 but
    // not under control 0 or 1. With datos 0, a flag ready now stalls and one ready a cycle
    // earlier does not. datos 2 never stalls, and a ready cycle of 0 never stalls.
    const Caso casos[] = {
        {1, 0, 1, 1}, {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 1}, {1, 5, -1, 0},
        {0, 0, 0, 1}, {0, 0, -1, 0}, {2, 0, 3, 0}, {1, 3, NINGUNO, 0},
    };
    for (const Caso &c : casos) {
        reinicia_modelo();
        solucion_riesgos_datos = c.datos;
        solucion_riesgos_control = c.control;
        Ciclo = CICLO;
        ciclo_listo_FPSR = CICLO + c.listo;
        // The branch names the flag register TAM_REGISTROS as its source, and the expected trace
        // line names it as 32.
        IF_ID = instr(OP_BC1T, 0, TAM_REGISTROS, 0);
        detectar_riesgos_RAW_FP();
        EXPECT_EQ(IDstall, c.parada) << c.datos << " " << c.control << " " << c.listo;
        EXPECT_EQ(RAW, c.parada);
        if (c.parada) {
            EXPECT_EQ(trazas, std::vector<std::string>{"RAW, IDstall, IFstall 32"});
        }
    }
}

// listo sets f2's pending ready cycle. parada is the expected IDstall, IFstall and WAW.
struct CasoWAW {
    const char *nombre;
    latch_t id;
    long listo;  // ready cycle of f2 relative to the current cycle
    int parada;
};

class RiesgoWAW : public ModeloPrueba, public ::testing::WithParamInterface<CasoWAW> {};

// With latencies LS 1, ADD 2 and MUL 4, an add.d that would write f2 two cycles out may pass a
// pending write at +1 but stalls on one at +2 or later. Single and paired operations are not
// checked at all.
TEST_P(RiesgoWAW, ParaSiElDestinoSeEscribiriaDespues) {
    const CasoWAW &c = GetParam();
    FP_LS_LAT = 1;
    FP_ADD_LAT = 2;
    FP_MUL_LAT = 4;
    Ciclo = CICLO;
    IF_ID = c.id;
    Rfp[2].ciclo_listo = CICLO + c.listo;
    detectar_riesgos_WAW_FP();
    EXPECT_EQ(IDstall, c.parada);
    EXPECT_EQ(IFstall, c.parada);
    EXPECT_EQ(WAW, c.parada);
    EXPECT_EQ(trazas.size(), static_cast<size_t>(c.parada));
    if (c.parada) {
        EXPECT_EQ(trazas[0], "WAW, IDstall, IFstall 2");
    }
    // Only the WAW counter may move. RAW and estructural stay 0.
    EXPECT_EQ(RAW + estructural, 0);
}

INSTANTIATE_TEST_SUITE_P(Casos, RiesgoWAW, ::testing::Values(
    CasoWAW{"add_d_antes", instr(OP_ADD_D, 2, 4, 6), 1, 0},
    CasoWAW{"add_d_mismo_ciclo", instr(OP_ADD_D, 2, 4, 6), 2, 1},
    CasoWAW{"sub_d_despues", instr(OP_SUB_D, 2, 4, 6), 4, 1},
    CasoWAW{"mul_d_antes", instr(OP_MUL_D, 2, 4, 6), 3, 0},
    CasoWAW{"div_d_mismo_ciclo", instr(OP_DIV_D, 2, 4, 6), 4, 1},
    CasoWAW{"l_d", instr(OP_L_D, 2, 1, 0), 1, 1},
    CasoWAW{"mov_s_ahora", instr(OP_MOV_S, 2, 4, 0), 0, 1},
    CasoWAW{"mov_d_antes", instr(OP_MOV_D, 2, 4, 0), -1, 0},
    CasoWAW{"add_s_tras_mul_s_no_se_mira", instr(OP_ADD_S, 2, 4, 6), 4, 0},
    CasoWAW{"mul_ps_no_se_mira", instr(OP_MUL_PS, 2, 4, 6), 9, 0},
    CasoWAW{"l_s_no_se_mira", instr(OP_L_S, 2, 1, 0), 9, 0},
    CasoWAW{"sin_escritura_pendiente", instr(OP_MOV_D, 2, 4, 0), -CICLO, 0}),
    [](const auto &info) { return std::string(info.param.nombre); });

// A compare writes the status register, and with no ready cycle set, neither the WAW check nor the
// write-back check may stall on it.
TEST_F(ModeloPrueba, WAWIgnoraElRegistroDeEstado) {
    IF_ID = instr(OP_C_EQ_D, TAM_REGISTROS, 4, 6);
    detectar_riesgos_WAW_FP();
    detectar_riesgos_WB_FP();
    EXPECT_EQ(IDstall, 0);
}

struct CasoWB {
    const char *nombre;
    latch_t id;
    long listo;  // ready cycle of f8 relative to the current cycle
    int parada;
};

class RiesgoWB : public ModeloPrueba, public ::testing::WithParamInterface<CasoWB> {};

// A latency 2, M latency 4: a mul.d that left ID two cycles before writes
// back in the same cycle as an add.d leaving ID now.
TEST_P(RiesgoWB, ParaSiDosLleganAWBEnElMismoCiclo) {
    const CasoWB &c = GetParam();
    FP_LS_LAT = 3;
    FP_ADD_LAT = 2;
    FP_MUL_LAT = 4;
    Ciclo = CICLO;
    IF_ID = c.id;
    // f8 is named by no case's instruction. The check compares write-back cycles, whatever the
    // register.
    Rfp[8].ciclo_listo = CICLO + c.listo;
    detectar_riesgos_WB_FP();
    EXPECT_EQ(IDstall, c.parada);
    EXPECT_EQ(IFstall, c.parada);
    EXPECT_EQ(estructural, c.parada);
    EXPECT_EQ(trazas.size(), static_cast<size_t>(c.parada));
    EXPECT_EQ(RAW + WAW, 0);
}

// An add.d at latency 2 collides with a write due at +2 but not at +3. Single and paired
// multiplies and divides are checked against latency 4, loads against LS latency 3, and moves
// against the current cycle. Compares, stores and integer instructions are never checked.
INSTANTIATE_TEST_SUITE_P(Casos, RiesgoWB, ::testing::Values(
    CasoWB{"add_d_tras_mul_d", instr(OP_ADD_D, 2, 4, 6), 2, 1},
    CasoWB{"add_d_un_ciclo_despues", instr(OP_ADD_D, 2, 4, 6), 3, 0},
    CasoWB{"sub_ps", instr(OP_SUB_PS, 2, 4, 6), 2, 1},
    CasoWB{"mul_s", instr(OP_MUL_S, 2, 4, 6), 4, 1},
    CasoWB{"div_ps_antes", instr(OP_DIV_PS, 2, 4, 6), 2, 0},
    CasoWB{"l_ps", instr(OP_L_PS, 2, 1, 0), 3, 1},
    CasoWB{"l_s", instr(OP_L_S, 2, 1, 0), 3, 1},
    CasoWB{"mov_s", instr(OP_MOV_S, 2, 4, 0), 0, 1},
    CasoWB{"comparacion_no_se_mira", instr(OP_C_LT_D, 32, 4, 6), 2, 0},
    CasoWB{"almacen_no_se_mira", instr(OP_S_D, 0, 1, 4), 3, 0},
    CasoWB{"entera_no_se_mira", instr(OP_DADD, 2, 4, 6), 0, 0}),
    [](const auto &info) { return std::string(info.param.nombre); });

// Each register whose ready cycle equals the add's write-back cycle, +2, gets its own trace line
// in register order. f7, at +1, gets none.
TEST_F(ModeloPrueba, WBTrazaCadaRegistroQueChoca) {
    FP_ADD_LAT = 2;
    Ciclo = CICLO;
    IF_ID = instr(OP_ADD_D, 2, 4, 6);
    Rfp[3].ciclo_listo = Rfp[30].ciclo_listo = CICLO + 2;
    Rfp[7].ciclo_listo = CICLO + 1;
    detectar_riesgos_WB_FP();
    EXPECT_EQ(trazas, (std::vector<std::string>{"estructural, IDstall, IFstall 3",
                                                "estructural, IDstall, IFstall 30"}));
}

}  // namespace
