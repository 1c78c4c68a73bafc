// Integer datapath: ALU and comparator codes, forwarding choices and their
// flags, data and control stalls, the fatal stop.
#include <climits>

#include "modelo_prueba.h"

namespace {

struct CasoALU {
    int codop;
    int64_t a, b, esperado;
};

class ALU : public ModeloPrueba, public ::testing::WithParamInterface<CasoALU> {};

// Each row calls operacion_ALU directly with no pipeline state. Several rows share their operands,
// so the streamed codop tells which row failed.
TEST_P(ALU, CalculaElResultado) {
    const CasoALU &c = GetParam();
    EXPECT_EQ(operacion_ALU(c.codop, c.a, c.b), c.esperado) << "codop " << c.codop;
}

// Loads, stores, branches and jumps add their operands, so BEQZ with 40 and -8 gives 32. DADD and
// DSUB wrap at the 64-bit limits, and DDIV truncates toward zero, so -7/2 is -3. LUI ignores its
// first operand and shifts the second left by 16. DSLL and DSRA use the count modulo 32, so 1
// shifted by 33 gives 2. DSRLV is logical: -16 shifted by 60 uses count 28 and leaves 36 one bits.
// JR and JALR return the first operand. NOP, TRAP and SYSCALL return 0.
INSTANTIATE_TEST_SUITE_P(Codigos, ALU, ::testing::Values(
    // additions: loads, stores, dadd, branch and jump targets
    CasoALU{OP_LB, 100, -4, 96}, CasoALU{OP_LBU, 1, 2, 3}, CasoALU{OP_LH, 1, 2, 3},
    CasoALU{OP_LHU, 1, 2, 3}, CasoALU{OP_LW, 1, 2, 3}, CasoALU{OP_LWU, 1, 2, 3},
    CasoALU{OP_SB, 1, 2, 3}, CasoALU{OP_SH, 1, 2, 3}, CasoALU{OP_SW, 1, 2, 3},
    CasoALU{OP_LD, 8, 8, 16}, CasoALU{OP_SD, 8, -8, 0},
    CasoALU{OP_DADD, 7, 5, 12}, CasoALU{OP_DADDI, -7, 5, -2},
    CasoALU{OP_DADD, LLONG_MAX, 1, LLONG_MIN},  // wraps
    CasoALU{OP_BEQZ, 40, -8, 32}, CasoALU{OP_BNEZ, 40, 4, 44}, CasoALU{OP_BEQ, 40, 4, 44},
    CasoALU{OP_BNE, 40, 4, 44}, CasoALU{OP_BC1T, 40, 4, 44}, CasoALU{OP_BC1F, 40, 4, 44},
    CasoALU{OP_J, 40, 12, 52}, CasoALU{OP_JAL, 40, 12, 52},
    CasoALU{OP_AND, 0b1100, 0b1010, 0b1000}, CasoALU{OP_ANDI, -1, 0xff, 0xff},
    CasoALU{OP_OR, 0b1100, 0b1010, 0b1110}, CasoALU{OP_ORI, 0, 5, 5},
    CasoALU{OP_XOR, 0b1100, 0b1010, 0b0110}, CasoALU{OP_XORI, -1, 0, -1},
    CasoALU{OP_SEQ, 3, 3, 1}, CasoALU{OP_SEQI, 3, 4, 0},
    CasoALU{OP_SGE, 3, 3, 1}, CasoALU{OP_SGEI, -4, 3, 0},
    CasoALU{OP_SGT, 3, 3, 0}, CasoALU{OP_SGTI, 4, -3, 1},
    CasoALU{OP_SLE, 3, 3, 1}, CasoALU{OP_SLEI, 4, 3, 0},
    CasoALU{OP_SLT, -1, 0, 1}, CasoALU{OP_SLTI, 0, 0, 0},
    CasoALU{OP_SNE, 3, 4, 1}, CasoALU{OP_SNEI, 3, 3, 0},
    CasoALU{OP_DSUB, 3, 5, -2}, CasoALU{OP_DSUBI, LLONG_MIN, 1, LLONG_MAX},
    CasoALU{OP_DMUL, -6, 7, -42}, CasoALU{OP_DMUL, LLONG_MIN, -1, LLONG_MIN},
    CasoALU{OP_DDIV, -7, 2, -3}, CasoALU{OP_DDIV, 7, -2, -3},
    CasoALU{OP_DDIV, 7, 0, 0},                  // division by zero yields 0
    CasoALU{OP_DDIV, LLONG_MIN, -1, LLONG_MIN}, // the overflowing quotient wraps
    CasoALU{OP_LUI, 99, 1, 65536}, CasoALU{OP_LUI, 0, -1, -65536},
    CasoALU{OP_DSLLV, 1, 4, 16}, CasoALU{OP_DSLL, 1, 33, 2},  // count mod 32
    CasoALU{OP_DSLL, 3, -1, int64_t{3} << 31},
    CasoALU{OP_DSRAV, -16, 2, -4}, CasoALU{OP_DSRA, -16, 34, -4},
    CasoALU{OP_DSRLV, -16, 60, 0xfffffffffLL}, CasoALU{OP_DSRL, 16, 2, 4},
    CasoALU{OP_NOP, 5, 6, 0}, CasoALU{OP_TRAP, 5, 6, 0}, CasoALU{OP_SYSCALL, 5, 6, 0},
    CasoALU{OP_JR, 120, 7, 120}, CasoALU{OP_JALR, 120, 7, 120}));

// Case for the conditional moves. b is the condition operand and esperado is the value
// operacion_ALU must return. destino is the Rdestino the test reads back from ID_EX, because a
// move that does not happen is expected to cancel its write there.
struct CasoMov {
    int codop;
    int64_t b;
    int64_t esperado;
    int destino;  // Rdestino of ID_EX afterwards
};

class Movimiento : public ModeloPrueba, public ::testing::WithParamInterface<CasoMov> {};

// ID_EX must hold an instruction with destination 1 before the call, since the cancellation is
// only visible in ID_EX.Rdestino. The value 42 is the one a move must copy. For example, MOVZ with
// b = 0 returns 42 and keeps destination 1, while MOVZ with b = 5 returns 0 and sets the
// destination to 0.
TEST_P(Movimiento, CopiaOCancelaLaEscritura) {
    const CasoMov &c = GetParam();
    ID_EX = instr(c.codop, 1, 2, 3);
    EXPECT_EQ(operacion_ALU(c.codop, 42, c.b), c.esperado);
    EXPECT_EQ(ID_EX.Rdestino, c.destino);
}

INSTANTIATE_TEST_SUITE_P(MovzMovn, Movimiento, ::testing::Values(
    CasoMov{OP_MOVZ, 0, 42, 1}, CasoMov{OP_MOVZ, 5, 0, 0},
    CasoMov{OP_MOVN, -5, 42, 1}, CasoMov{OP_MOVN, 0, 0, 0}));

// Under the fixture, an unknown code must throw Fallo with this exact text and status 1.
// ADD_FAILURE reports a code that returns normally. OP_ADD_D is in the list, so a floating-point
// code is also rejected by this integer ALU.
TEST_F(ModeloPrueba, ALUConCodigoDesconocidoParaElModelo) {
    for (int codop : {2, 79, 81, 112, int{OP_ADD_D}, 255, -1}) {
        try {
            operacion_ALU(codop, 1, 1);
            ADD_FAILURE() << "codop " << codop << " did not stop";
        } catch (const Fallo &f) {
            EXPECT_EQ(f.texto, "Error: mips_int; función:operacion_ALU; línea:188\n"
                               "Operación " + std::to_string(codop) + " no implementada\n");
            EXPECT_EQ(f.estado, 1);
        }
    }
}

// This is a plain TEST, without the fixture, so the default fatal stop runs. EXPECT_EXIT runs the
// call in a child process, expects exit status 1, and matches the whole standard error text,
// anchored with ^ and $.
TEST(FalloModelo, PorDefectoEscribeYTerminaConEstado1) {
    EXPECT_EXIT(operacion_ALU(79, 0, 0), ::testing::ExitedWithCode(1),
                "^Error: mips_int; función:operacion_ALU; línea:188\nOperación 79 no implementada\n$");
}

struct CasoComp {
    int codop;
    int64_t a, b;
    int saltado;
};

class Comparador : public ModeloPrueba, public ::testing::WithParamInterface<CasoComp> {};

// saltado is compared with the return value of operacion_COMP, where 1 means the jump is taken.
TEST_P(Comparador, DecideElSalto) {
    const CasoComp &c = GetParam();
    EXPECT_EQ(operacion_COMP(c.codop, c.a, c.b), c.saltado) << "codop " << c.codop;
}

// BEQZ and BC1F jump only when a is 0, and BNEZ and BC1T only when a is nonzero; all four ignore
// b. BEQ and BNE compare a with b. The four unconditional jumps always give 1. DADD, MOVZ and the
// unknown code 999 give 0 instead of stopping, unlike operacion_ALU.
INSTANTIATE_TEST_SUITE_P(Codigos, Comparador, ::testing::Values(
    CasoComp{OP_BEQZ, 0, 9, 1}, CasoComp{OP_BEQZ, 1, 0, 0},
    CasoComp{OP_BC1F, 0, 0, 1}, CasoComp{OP_BC1F, 1, 0, 0},
    CasoComp{OP_BNEZ, -1, 0, 1}, CasoComp{OP_BNEZ, 0, 5, 0},
    CasoComp{OP_BC1T, 1, 0, 1}, CasoComp{OP_BC1T, 0, 0, 0},
    CasoComp{OP_BEQ, 4, 4, 1}, CasoComp{OP_BEQ, 4, 5, 0},
    CasoComp{OP_BNE, 4, 5, 1}, CasoComp{OP_BNE, 4, 4, 0},
    CasoComp{OP_J, 0, 0, 1}, CasoComp{OP_JR, 0, 0, 1}, CasoComp{OP_JAL, 0, 0, 1},
    CasoComp{OP_JALR, 0, 0, 1},
    CasoComp{OP_DADD, 0, 0, 0}, CasoComp{OP_MOVZ, 0, 0, 0}, CasoComp{999, 0, 0, 0}));

// ---- Forwarding into the ALU ------------------------------------------------

constexpr int64_t VPC = 1000, VREG = 1, VMEM = 2, VWB = 3, VIMM = 4;

// ex, mem and wb are loaded into ID_EX, EX_MEM and MEM_WB. sup and inf are the values the upper
// and lower ALU multiplexers must return. The four ints are the expected MEM and WB forwarding
// flags for each input.
struct CasoMux {
    const char *nombre;
    int politica;
    latch_t ex, mem, wb;
    int64_t sup, inf;  // expected inputs
    int mem_s, wb_s, mem_i, wb_i;  // expected flags
};

class MuxALU : public ModeloPrueba, public ::testing::WithParamInterface<CasoMux> {};

// The four flags are preset to 1, so every case that expects 0 proves the multiplexers clear them
// on each call. Every source gets its own distinct value, so the returned number shows which
// source was chosen.
TEST_P(MuxALU, EligeLaEntradaYMarcaElCamino) {
    const CasoMux &c = GetParam();
    solucion_riesgos_datos = c.politica;
    ID_EX = c.ex;
    EX_MEM = c.mem;
    MEM_WB = c.wb;
    WBaEXalu_s = MEMaEXalu_s = WBaEXalu_i = MEMaEXalu_i = 1;  // stale from the last cycle
    EXPECT_EQ(mux_ALUsup(VPC, VREG, VMEM, VWB), c.sup);
    EXPECT_EQ(mux_ALUinf(VREG, VIMM, VMEM, VWB), c.inf);
    EXPECT_EQ(MEMaEXalu_s, c.mem_s);
    EXPECT_EQ(WBaEXalu_s, c.wb_s);
    EXPECT_EQ(MEMaEXalu_i, c.mem_i);
    EXPECT_EQ(WBaEXalu_i, c.wb_i);
}

const latch_t dsub_r4_r1_r5 = instr(OP_DSUB, 4, 1, 5);
const latch_t dadd_r1 = instr(OP_DADD, 1, 2, 3);
const latch_t lw_r1 = instr(OP_LW, 1, 2, 0, 8);
// A value-initialised latch stands for an empty stage that produces no register.
const latch_t nada{};

// Only policy 1 forwards; policies 0 and 2 always read the register value. When both MEM and WB
// write r1, MEM wins. BEQ and JAL feed the PC to the upper input and the immediate to the lower
// one. JR gets 0 on the lower input. SW and DADDI take the immediate even while the other register
// is being produced. Register 0, a MOVZ in MEM whose destination is 0, and a producer of r6 are
// never forwarded.
INSTANTIATE_TEST_SUITE_P(Casos, MuxALU, ::testing::Values(
    CasoMux{"sin_cortocircuito", 0, dsub_r4_r1_r5, dadd_r1, dadd_r1, VREG, VREG, 0, 0, 0, 0},
    CasoMux{"ninguno", 2, dsub_r4_r1_r5, dadd_r1, nada, VREG, VREG, 0, 0, 0, 0},
    CasoMux{"desde_MEM", 1, dsub_r4_r1_r5, dadd_r1, nada, VMEM, VREG, 1, 0, 0, 0},
    CasoMux{"desde_WB", 1, dsub_r4_r1_r5, nada, lw_r1, VWB, VREG, 0, 1, 0, 0},
    CasoMux{"MEM_antes_que_WB", 1, dsub_r4_r1_r5, dadd_r1, lw_r1, VMEM, VREG, 1, 0, 0, 0},
    CasoMux{"segunda_fuente_a_la_inferior", 1, instr(OP_DSUB, 4, 5, 1), dadd_r1, nada,
            VREG, VMEM, 0, 0, 1, 0},
    CasoMux{"ambas_fuentes", 1, instr(OP_DADD, 4, 1, 1), dadd_r1, lw_r1, VMEM, VMEM,
            1, 0, 1, 0},
    CasoMux{"inferior_desde_WB", 1, instr(OP_AND, 4, 5, 1), nada, dadd_r1, VREG, VWB,
            0, 0, 0, 1},
    CasoMux{"inmediato", 1, instr(OP_DADDI, 4, 1, 0, VIMM), nada, dadd_r1, VWB, VIMM,
            0, 1, 0, 0},
    CasoMux{"beq_usa_pc", 1, instr(OP_BEQ, 0, 1, 1, VIMM), dadd_r1, dadd_r1, VPC, VIMM,
            0, 0, 0, 0},
    CasoMux{"jal_usa_pc", 1, instr(OP_JAL, 31, 0, 0, VIMM), nada, nada, VPC, VIMM, 0, 0, 0, 0},
    CasoMux{"jr_registro_y_cero", 1, instr(OP_JR, 0, 1, 0), dadd_r1, nada, VMEM, 0, 1, 0, 0, 0},
    CasoMux{"sw_base_y_dato", 1, instr(OP_SW, 0, 2, 1, VIMM), dadd_r1, nada, VREG, VIMM,
            0, 0, 0, 0},
    CasoMux{"registro_0_no_se_adelanta", 1, instr(OP_DADD, 4, 0, 0), instr(OP_DADD, 0, 2, 3),
            instr(OP_DADD, 0, 2, 3), VREG, VREG, 0, 0, 0, 0},
    CasoMux{"movz_cancelado_en_MEM", 1, dsub_r4_r1_r5, instr(OP_MOVZ, 0, 2, 3), nada,
            VREG, VREG, 0, 0, 0, 0},
    CasoMux{"productor_de_otro_registro", 1, dsub_r4_r1_r5, instr(OP_DADD, 6, 2, 3), nada,
            VREG, VREG, 0, 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.nombre); });

// Comparator and store-data multiplexers: the register without forwarding
// (their flags cleared), the newest value with it (the path's flag set).
struct CasoCorto {
    // Used as the generated test name.
    const char *nombre;
    latch_t id, ex, mem, wb, fpwb;
    // A wrapper that fixes the MEM, WB and FP_WB values, so a case only passes in the register
    // value.
    int64_t (*mux)(int64_t reg);
    int64_t con_cortocircuito;
    // The flag expected to be set under policy 1. nullptr means no path applies, and then the
    // multiplexer must return the register value under every policy.
    int *senal;
};

// This value differs from VMEM and VWB, so taking the floating-point writeback path is visible in
// the result.
constexpr int64_t VFPWB = 5;
const latch_t beq_r1_r2 = instr(OP_BEQ, 0, 1, 2), beq_r2_r1 = instr(OP_BEQ, 0, 2, 1);
const latch_t dadd_r2 = instr(OP_DADD, 2, 3, 4), sd_r2 = instr(OP_SD, 0, 3, 2);

// Only the upper comparator input receives a value from FP_WB. The ID-stage comparator wrappers
// receive a value from MEM only.
int64_t comp_sup(int64_t r) { return mux_COMPsup(r, VMEM, VWB, VFPWB); }
int64_t comp_inf(int64_t r) { return mux_COMPinf(r, VMEM, VWB); }
int64_t ex_mem(int64_t r) { return mux_EXmem(r, VWB); }
int64_t mem_mem(int64_t r) { return mux_MEMmem(r, VWB); }
int64_t id_sup(int64_t r) { return mux_COMPidsup(r, VMEM); }
int64_t id_inf(int64_t r) { return mux_COMPidinf(r, VMEM); }

class MuxCorto : public ModeloPrueba, public ::testing::WithParamInterface<CasoCorto> {};

// For each policy, all nine flags are cleared and then the expected one is preset to 1. Under
// policies 0 and 2 the test therefore checks that the multiplexer clears it again. Under policy 1
// the result must be con_cortocircuito and the flag must stay 1. Cases with no flag must always
// return 77.
TEST_P(MuxCorto, SoloConCortocircuitoTomaElValorMasReciente) {
    const CasoCorto &c = GetParam();
    for (int politica : {0, 1, 2}) {
        solucion_riesgos_datos = politica;
        IF_ID = c.id;
        ID_EX = c.ex;
        EX_MEM = c.mem;
        MEM_WB = c.wb;
        FP_WB = c.fpwb;
        for (int *s : {&MEMaEXcomp_s, &WBaEXcomp_s, &FP_WBaEXcomp, &MEMaEXcomp_i, &WBaEXcomp_i,
                       &WBaEXmem, &WBaMEM, &MEMaIDcomp_s, &MEMaIDcomp_i})
            *s = 0;
        if (c.senal) *c.senal = 1;
        const bool corto = politica == 1 && c.senal;
        EXPECT_EQ(c.mux(77), corto ? c.con_cortocircuito : 77) << politica;
        if (c.senal) {
            EXPECT_EQ(*c.senal, corto ? 1 : 0) << politica;
        }
    }
}

// BC1T reads index TAM_REGISTROS, which the C.EQ.D in FP_WB writes, so that condition comes from
// FP_WB. A load in MEM is not forwarded to the EX comparator. Store data in EX or MEM is taken
// from WB. The ID-stage comparator takes only from MEM: a producer in WB leaves it on the register
// value.
INSTANTIATE_TEST_SUITE_P(Casos, MuxCorto, ::testing::Values(
    CasoCorto{"comp_sup_de_MEM", nada, beq_r1_r2, dadd_r1, dadd_r2, nada, comp_sup, VMEM, &MEMaEXcomp_s},
    CasoCorto{"comp_sup_de_WB", nada, beq_r2_r1, dadd_r1, dadd_r2, nada, comp_sup, VWB, &WBaEXcomp_s},
    CasoCorto{"comp_sup_MEM_antes_que_WB", nada, beq_r1_r2, dadd_r1, dadd_r1, nada, comp_sup, VMEM,
            &MEMaEXcomp_s},
    CasoCorto{"comp_sup_condicion_de_FP_WB", nada, instr(OP_BC1T, 0, TAM_REGISTROS, 0), nada, nada,
            instr(OP_C_EQ_D, TAM_REGISTROS, 2, 4), comp_sup, VFPWB, &FP_WBaEXcomp},
    CasoCorto{"comp_inf_de_MEM", nada, beq_r2_r1, dadd_r1, dadd_r2, nada, comp_inf, VMEM, &MEMaEXcomp_i},
    CasoCorto{"comp_inf_de_WB", nada, beq_r1_r2, dadd_r1, dadd_r2, nada, comp_inf, VWB, &WBaEXcomp_i},
    CasoCorto{"comp_carga_en_MEM_no_se_adelanta", nada, beq_r1_r2, lw_r1, nada, nada, comp_sup, 0,
            nullptr},
    CasoCorto{"dato_de_almacen_en_EX_de_WB", nada, sd_r2, nada, dadd_r2, nada, ex_mem, VWB, &WBaEXmem},
    CasoCorto{"dato_de_almacen_en_MEM_de_WB", nada, nada, sd_r2, dadd_r2, nada, mem_mem, VWB, &WBaMEM},
    CasoCorto{"dato_sin_almacen_en_MEM", nada, nada, dadd_r1, dadd_r2, nada, mem_mem, 0, nullptr},
    CasoCorto{"comp_ID_sup_de_MEM", beq_r1_r2, nada, dadd_r1, dadd_r2, nada, id_sup, VMEM, &MEMaIDcomp_s},
    CasoCorto{"comp_ID_inf_de_MEM", beq_r2_r1, nada, dadd_r1, nada, nada, id_inf, VMEM, &MEMaIDcomp_i},
    CasoCorto{"comp_ID_no_toma_de_WB", beq_r2_r1, nada, nada, dadd_r2, nada, id_sup, 0, nullptr}),
    [](const auto &info) { return std::string(info.param.nombre); });

// ---- Hazards ----------------------------------------------------------------

struct CasoControl {
    // politica goes to solucion_riesgos_control. parada is the IFstall expected after detection.
    int politica, codop, parada;
};

class RiesgoControl : public ModeloPrueba, public ::testing::WithParamInterface<CasoControl> {};

// A control hazard must stall only IF; IDstall stays 0 in every row.
TEST_P(RiesgoControl, ParaIFConSaltosBajoPoliticaDeParada) {
    const CasoControl &c = GetParam();
    solucion_riesgos_control = c.politica;
    IF_ID = instr(c.codop, 0, 1, 2);
    detectar_riesgos_control();
    EXPECT_EQ(IFstall, c.parada);
    EXPECT_EQ(IDstall, 0);
}

// Policies 0, 1 and 2 stall IF for the branches and jumps listed. ALU operations, MOVN and SYSCALL
// never stall. Policies 3, 5, 8 and the out-of-range -1 do not stall even on a branch.
INSTANTIATE_TEST_SUITE_P(Politicas, RiesgoControl, ::testing::Values(
    CasoControl{0, OP_BEQZ, 1}, CasoControl{1, OP_BC1F, 1}, CasoControl{2, OP_J, 1},
    CasoControl{2, OP_JALR, 1}, CasoControl{0, OP_DADD, 0}, CasoControl{0, OP_MOVN, 0},
    CasoControl{0, OP_SYSCALL, 0}, CasoControl{3, OP_BEQ, 0}, CasoControl{5, OP_J, 0},
    CasoControl{8, OP_BNE, 0}, CasoControl{-1, OP_BEQ, 0}));

// id is the consumer placed in IF_ID; ex, mem and wb hold possible producers. parada is expected
// in both IDstall and IFstall.
struct CasoDatos {
    const char *nombre;
    int politica;
    latch_t id, ex, mem, wb;
    int parada;
};

class RiesgoDatos : public ModeloPrueba, public ::testing::WithParamInterface<CasoDatos> {};

// Without forwarding, a producer in EX or MEM stalls the consumer, but one in WB does not. With
// forwarding, only a load in EX (LW or LWU) stalls, and not when the store only needs the value as
// its data. DADDI does not read its rt register, and stores write no register.
TEST_P(RiesgoDatos, ParaIDeIF) {
    const CasoDatos &c = GetParam();
    solucion_riesgos_datos = c.politica;
    IF_ID = c.id;
    ID_EX = c.ex;
    EX_MEM = c.mem;
    MEM_WB = c.wb;
    detectar_riesgos_datos();
    EXPECT_EQ(IDstall, c.parada);
    EXPECT_EQ(IFstall, c.parada);
}

// dadd r1, r2, r3 followed directly by dsub r4, r1, r5, as it moves on.
INSTANTIATE_TEST_SUITE_P(Casos, RiesgoDatos, ::testing::Values(
    CasoDatos{"productor_en_EX", 0, dsub_r4_r1_r5, dadd_r1, nada, nada, 1},
    CasoDatos{"productor_en_MEM", 0, dsub_r4_r1_r5, nada, dadd_r1, nada, 1},
    CasoDatos{"productor_en_WB", 0, dsub_r4_r1_r5, nada, nada, dadd_r1, 0},
    CasoDatos{"segunda_fuente_en_EX", 0, instr(OP_DSUB, 4, 5, 1), dadd_r1, nada, nada, 1},
    CasoDatos{"segunda_fuente_en_MEM", 0, instr(OP_SW, 0, 5, 1), nada, dadd_r1, nada, 1},
    CasoDatos{"inmediato_no_lee_rt", 0, instr(OP_DADDI, 4, 5, 1), dadd_r1, nada, nada, 0},
    CasoDatos{"registro_0", 0, instr(OP_DADD, 4, 0, 0), instr(OP_DADD, 0, 2, 3), nada, nada, 0},
    CasoDatos{"almacen_no_escribe", 0, dsub_r4_r1_r5, instr(OP_SD, 0, 1, 2), nada, nada, 0},
    CasoDatos{"cortocircuito", 1, dsub_r4_r1_r5, dadd_r1, dadd_r1, nada, 0},
    CasoDatos{"carga_en_EX_con_cortocircuito", 1, dsub_r4_r1_r5, lw_r1, nada, nada, 1},
    CasoDatos{"lwu_en_EX_con_cortocircuito", 1, instr(OP_DSUB, 4, 5, 1), instr(OP_LWU, 1, 2, 0),
              nada, nada, 1},
    CasoDatos{"carga_en_MEM_con_cortocircuito", 1, dsub_r4_r1_r5, nada, lw_r1, nada, 0},
    CasoDatos{"sin_tratamiento", 2, dsub_r4_r1_r5, lw_r1, dadd_r1, nada, 0},
    CasoDatos{"dato_de_almacen_tras_carga", 1, instr(OP_SD, 0, 5, 1), lw_r1, nada, nada, 0},
    CasoDatos{"base_de_almacen_tras_carga", 1, instr(OP_SD, 0, 1, 5), lw_r1, nada, nada, 1}),
    [](const auto &info) { return std::string(info.param.nombre); });

// A branch decided in ID (control latency 1) compares at the start of the
// cycle: with forwarding it waits for a producer in EX and for a load in
// MEM, and takes an ALU result in MEM through MEMaIDcomp.
TEST_F(ModeloPrueba, SaltoDecididoEnIDEsperaLoQueNoLlegaATiempo) {
    // control goes to solucion_riesgos_control. parada is the expected value of both stall
    // signals.
    struct Caso {
        int control;
        latch_t ex, mem;
        int parada;
    };
    // Values 2, 5 and 8 show the ID-decided behaviour: a DADD in EX or a LW in MEM stalls, while a
    // DADD in MEM does not. With 0 and 4, the same producers cause no stall.
    const Caso casos[] = {
        {2, dadd_r1, nada, 1}, {5, nada, lw_r1, 1}, {8, nada, dadd_r1, 0},
        {2, nada, nada, 0},    {0, dadd_r1, nada, 0}, {4, nada, lw_r1, 0},
    };
    for (const Caso &c : casos) {
        // The stall signals are reset before each row, so a 1 left by the previous row cannot pass
        // for this row's stall.
        IDstall = IFstall = 0;
        solucion_riesgos_datos = 1;
        solucion_riesgos_control = c.control;
        IF_ID = instr(OP_BEQ, 0, 1, 2);
        ID_EX = c.ex;
        EX_MEM = c.mem;
        // WB is emptied, so only the EX and MEM latches decide the result.
        MEM_WB = nada;
        detectar_riesgos_datos();
        EXPECT_EQ(IDstall, c.parada) << c.control;
        EXPECT_EQ(IFstall, c.parada) << c.control;
    }
}

}  // namespace
