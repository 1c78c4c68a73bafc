// Issue stage: operand capture and renaming, the per-operation rows, the
// stall signal, traps and `detener`, the marks, and the issue timing seen
// through the driver.
#include "maquina_prueba.h"

using namespace prueba;

namespace {

// Adds read-only views of the global stations RS and reorder buffer RB that take the int32_t index
// constants directly.
class Lanzamiento : public Maquina {
protected:
    static const estacion_t &rs(int32_t i) { return RS[static_cast<size_t>(i)]; }
    static const reorder_t &rb(int32_t i) { return RB[static_cast<size_t>(i)]; }
};

// One dadd takes its two sources from two places: r2 straight from the register file, r3 from the
// value of the finished reorder entry it is renamed to; once that entry is unfinished the operand
// gets its tag instead.
TEST_F(Lanzamiento, CapturaDelBancoDelReorderOEtiqueta) {
    Rint[2].valor.int_d = 20;            // present in the register file
    Rint[3].rob = 7;                     // produced by a completed entry
    RB[7].completado = 1;
    RB[7].valor.int_d = 30;
    // Allocation happens at RB_fin, so the new instruction takes entry 8 and entry 7 keeps the
    // state set above.
    RB_inicio = RB_fin = 8;              // keep entry 7 out of the new one's way
    RB_long = 1;
    ASSERT_TRUE(lanza(ins(OP_DADD, 1, 2, 3), 0x1000, 5));
    const estacion_t &s = rs(INICIO_RS_ENTEROS);
    // A null tag means the V field already holds the operand.
    EXPECT_EQ(s.Q1, MARCA_NULA);
    EXPECT_EQ(s.V1.int_d, 20);
    EXPECT_EQ(s.Q2, MARCA_NULA);
    EXPECT_EQ(s.V2.int_d, 30);

    RB[7].completado = 0;                // now still running: its tag
    ASSERT_TRUE(lanza(ins(OP_DADD, 4, 2, 3), 0x1004, 6));
    // Q2 = 7 makes the station wait for entry 7's result rather than read the stale value 30.
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).Q2, 7);
}

// The first dadd reads r1's value 11 and takes entry 0; the second reads r1 as tag 0 and only then
// renames r1 to entry 1. Renaming first would make it wait on itself.
TEST_F(Lanzamiento, FuenteSeCapturaAntesDeRenombrarElDestino) {
    // dadd r1, r1, r2 twice: the second reads the first's tag, not its own.
    Rint[1].valor.int_d = 11;
    ASSERT_TRUE(lanza(ins(OP_DADD, 1, 1, 2), 0x1000, 1));
    EXPECT_EQ(rs(INICIO_RS_ENTEROS).V1.int_d, 11);
    EXPECT_EQ(rs(INICIO_RS_ENTEROS).Q1, MARCA_NULA);
    EXPECT_EQ(Rint[1].rob, 0);
    ASSERT_TRUE(lanza(ins(OP_DADD, 1, 1, 2), 0x1004, 2));
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).Q1, 0);
    EXPECT_EQ(Rint[1].rob, 1);
    EXPECT_EQ(rb(1).dest, 1);
}

// A write to r0 leaves it unrenamed, so a later read of r0 gets the value 0 with no tag.
TEST_F(Lanzamiento, RegistroCeroNoSeRenombra) {
    ASSERT_TRUE(lanza(ins(OP_DADDI, 0, 1, 0, 5, FORMATO_INMEDIATO), 0x1000, 1));
    EXPECT_EQ(Rint[0].rob, MARCA_NULA);
    ASSERT_TRUE(lanza(ins(OP_DADD, 3, 0, 0), 0x1004, 2));
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).Q1, MARCA_NULA);
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).V1.int_d, 0);
}

// jalr both reads and writes r31: the source is captured first, so Q1 is the earlier dadd's tag 0,
// and only then is r31 renamed to the jalr's entry 1.
TEST_F(Lanzamiento, JalrEsperaAlProductorAnteriorDeR31) {
    ASSERT_TRUE(lanza(ins(OP_DADD, 31, 1, 2), 0x1000, 1));
    ASSERT_TRUE(lanza(ins(OP_JALR, 0, 31, 0, 0, FORMATO_SALTO), 0x1004, 2, 0x1800));
    const estacion_t &s = rs(INICIO_RS_ENTEROS + 1);
    EXPECT_EQ(s.Q1, 0);                  // the dadd, not itself
    // The fourth argument of lanza is the predicted target, passed through as the second operand.
    EXPECT_EQ(s.V2.int_d, 0x1800);       // the predicted target
    EXPECT_EQ(Rint[31].rob, 1);
    // The link value is pc + 8: 0x1004 + 8 = 0x1008, written into the entry at issue though the
    // entry is not yet complete.
    EXPECT_EQ(rb(1).valor.int_d, 0x1008);
    EXPECT_EQ(rb(1).dest, 31);
    EXPECT_EQ(rb(1).pred, 0);
    EXPECT_EQ(rb(1).completado, 0);
}

// A nop counts as issued but takes no reorder entry and no station, and leaves no mark.
TEST_F(Lanzamiento, NopNoConsumeNadaNiSeMuestra) {
    ASSERT_TRUE(lanza(ins(OP_NOP), 0x1000, 1));
    EXPECT_EQ(RB_long, 0);
    EXPECT_EQ(RB_fin, 0);
    for (int32_t i = 0; i < TAM_ESTACIONES; i++) EXPECT_EQ(rs(i).ocupado, 0);
    EXPECT_TRUE(marcas.empty());
}

// Drives the stage directly with a latch flagged as cancelled: nothing is allocated or renamed,
// and a single "X" mark carries the instruction's order 4.
TEST_F(Lanzamiento, RanuraAnuladaSeDescarta) {
    IF_ISS_2 = IF_ISS_t{};
    IF_ISS_2.instruccion = ins(OP_DADD, 1, 2, 3);
    IF_ISS_2.orden = 4;
    IF_ISS_2.anulada = 1;
    fase_ISS();
    EXPECT_EQ(RB_long, 0);
    EXPECT_EQ(Rint[1].rob, MARCA_NULA);
    ASSERT_EQ(marcas.size(), 1u);
    EXPECT_EQ(marcas[0].texto, "X");
    EXPECT_EQ(marcas[0].orden, 4);
}

// Case 0 sets the flush flag of the older latch, case 1 marks the instruction as already issued;
// both must clear the stall flag set beforehand and do nothing else.
TEST_F(Lanzamiento, LatchAnteriorAlVaciadoOYaLanzadaNoHacenNada) {
    for (int caso = 0; caso < 2; caso++) {
        Control_2.anular = caso == 0;
        IF_ISS_2 = IF_ISS_t{};
        IF_ISS_2.instruccion = ins(OP_DADD, 1, 2, 3);
        IF_ISS_2.lanzada = caso == 1;
        Control_1.parar = 1;
        fase_ISS();
        EXPECT_EQ(Control_1.parar, 0);
        EXPECT_EQ(RB_long, 0);
        EXPECT_TRUE(marcas.empty());
    }
}

// Case 0: the previous way stalled; case 1: detener is set. Either way the instruction waits: the
// stall flag ends at 1, nothing is allocated, and the mark is lowercase "i".
TEST_F(Lanzamiento, ViaAnteriorParadaODetenerEsperan) {
    for (int caso = 0; caso < 2; caso++) {
        marcas.clear();
        IF_ISS_2 = IF_ISS_t{};
        IF_ISS_2.instruccion = ins(OP_DADD, 1, 2, 3);
        IF_ISS_2.orden = 9;
        Control_1.parar = caso == 0;
        Control_1.detener = caso == 1;
        fase_ISS();
        EXPECT_EQ(Control_1.parar, 1);
        EXPECT_EQ(RB_long, 0);
        ASSERT_EQ(marcas.size(), 1u);
        EXPECT_EQ(marcas[0].texto, "i");
    }
}

// With every multiply/divide station busy, mul.d cannot issue: lanza returns false and no entry,
// tail move or renaming of f2 happens, yet one "I" mark is still recorded for the attempt.
TEST_F(Lanzamiento, SinEstacionLibreNadaCambia) {
    for (int32_t i = INICIO_RS_MULTDIV; i <= FIN_RS_MULTDIV; i++) RS[static_cast<size_t>(i)].ocupado = 1;
    EXPECT_FALSE(lanza(ins(OP_MUL_D, 2, 4, 6), 0x1000, 1));
    EXPECT_EQ(RB_long, 0);
    EXPECT_EQ(RB_fin, 0);
    EXPECT_EQ(Rfp[2].rob, MARCA_NULA);
    EXPECT_EQ(rb(0).ocupado, 0);
    ASSERT_EQ(marcas.size(), 1u);
    EXPECT_EQ(marcas[0].texto, "I");
}

// The reports grey out a freed entry with what it last held: an issue that
// does not take the entry (a stall, an empty slot) leaves that in place and
// only copies the fetch snapshot into it.
TEST_F(Lanzamiento, EntradaNoTomadaConservaSuUltimoOcupante) {
    // Entry 0 is made to look like a dadd that used it and was freed, so its fields can be told
    // apart from the new instruction's.
    RB[0].op = OP_DADD;
    RB[0].pc = 0x1040;
    RB[0].orden = 7;
    RB[0].dest = 5;
    RB[0].completado = 1;
    for (int32_t i = INICIO_RS_MULTDIV; i <= FIN_RS_MULTDIV; i++) RS[static_cast<size_t>(i)].ocupado = 1;
    IF_ISS_2 = IF_ISS_t{};
    IF_ISS_2.instruccion = ins(OP_MUL_D, 2, 4, 6);
    IF_ISS_2.PC = 0x1000;
    IF_ISS_2.orden = 9;
    IF_ISS_2.prediccion = 1;
    IF_ISS_2.dir_pred = 0x1200;
    // The stall comes from the full multiply/divide stations, as in the previous test.
    fase_ISS();
    const reorder_t &e = RB[0];
    EXPECT_EQ(e.ocupado, 0);
    EXPECT_EQ(e.op, OP_DADD);
    EXPECT_EQ(e.pc, 0x1040);
    EXPECT_EQ(e.orden, 7);
    EXPECT_EQ(e.dest, 5);
    EXPECT_EQ(e.completado, 1);
    // Only pred and dir_pred change, copied from the fetch latch (1 and 0x1200).
    EXPECT_EQ(e.pred, 1);
    EXPECT_EQ(e.dir_pred, 0x1200);
    // A nop also leaves entry 0 untaken: pc stays 0x1040 while pred takes the nop's snapshot, 0.
    ASSERT_TRUE(lanza(ins(OP_NOP), 0x1004, 10));
    EXPECT_EQ(RB[0].pc, 0x1040);
    EXPECT_EQ(RB[0].pred, 0);
}

// The search starts at the lowest index of the class, so with the first integer station busy the
// dadd lands in the next one, tagged with entry 0, waiting, with its order 1.
TEST_F(Lanzamiento, EstacionLibreDeIndiceMasBajo) {
    RS[static_cast<size_t>(INICIO_RS_ENTEROS)].ocupado = 1;
    ASSERT_TRUE(lanza(ins(OP_DADD, 1, 2, 3), 0x1000, 1));
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).ocupado, 1);
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).rob, 0);
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).est, EST_ESPERA);
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).orden, 1);
}

// With no fetch exception the code is 32 plus the immediate: 0 gives 32, 5 gives 37, 223 gives
// 255. A fetch exception replaces it (1 outside code, 3 for a misaligned pc). In every case the
// trap sets detener rather than parar, is complete at issue, and its "I" mark is highlighted.
TEST_F(Lanzamiento, TrapsYExcepcionesDeBusqueda) {
    struct caso_t {
        int16_t imm;
        int32_t exc_busqueda;
        int32_t exc;
    };
    const caso_t casos[] = {{223, 0, 255}, {0, 0, 32}, {5, 0, 37}, {0, EXC_FUERA_CODIGO, 1},
                            {0, EXC_PC_DESALINEADO, 3}};
    for (const caso_t &c : casos) {
        // Reset each time, since the previous trap left detener set and entry 0 taken.
        inicializa_estructuras();
        marcas.clear();
        IF_ISS_2 = IF_ISS_t{};
        IF_ISS_2.instruccion = ins(OP_TRAP, 0, 0, 0, c.imm, FORMATO_INMEDIATO);
        IF_ISS_2.PC = 0x1010;
        IF_ISS_2.orden = 3;
        IF_ISS_2.excepcion = c.exc_busqueda;
        fase_ISS();
        EXPECT_EQ(Control_1.parar, 0);
        EXPECT_EQ(Control_1.detener, 1);
        EXPECT_EQ(rb(0).exc, c.exc) << c.imm;
        EXPECT_EQ(rb(0).completado, 1);
        EXPECT_EQ(rb(0).cond, 0);
        EXPECT_EQ(rb(0).pc, 0x1010);
        ASSERT_EQ(marcas.size(), 1u);
        EXPECT_EQ(marcas[0].texto, "I");
        EXPECT_EQ(marcas[0].resaltado, 1);
    }
}

// A one-entry buffer: the second dadd finds it full, so r4 stays unrenamed and no second station
// is taken.
TEST_F(Lanzamiento, ReorderLlenoPara) {
    TAM_REORDER = 1;
    inicializa_estructuras();
    ASSERT_TRUE(lanza(ins(OP_DADD, 1, 2, 3), 0x1000, 1));
    EXPECT_FALSE(lanza(ins(OP_DADD, 4, 2, 3), 0x1004, 2));
    EXPECT_EQ(RB_long, 1);
    EXPECT_EQ(Rint[4].rob, MARCA_NULA);
    EXPECT_EQ(rs(INICIO_RS_ENTEROS + 1).ocupado, 0);
}

// One row per kind of operation: where it goes and what it renames.
struct fila_t {
    // Label added to every failure of the row.
    const char *nombre;
    // The instruction issued at pc 0x1000 with order 1.
    instruccion_t i;
    int32_t estacion;       // first station of its class, -1 for none
    bool fp_destino;        // renames an FP register (else integer, if any)
    int64_t dest;           // reorder entry's dest (-2: the station's index)
    int64_t V2;             // operand 2 when it is a value
    int64_t dir;            // reorder entry's dir, -1 when not set
    // Whether the entry is complete at issue, which holds here only for j and jal, the rows
    // without a station.
    int32_t completado;
};

// Expected operands follow from the registers set in FilasPorOperacion, Rint[r] = 10r and Rfp[r] =
// 100r, so r7 gives 70 and f7 gives 700. The immediate of andi and of ori in register format stays
// -1 or -5, while ori in immediate format gets 0xffff.
std::vector<fila_t> filas() {
    // Targets are pc + 4 + immediate: beqz 12 gives pc + 16, bne -4 gives pc, bc1t 8 gives pc +
    // 12, j and jal 32 give pc + 36.
    const int64_t pc = 0x1000;
    return {
        {"lw", ins(OP_LW, 5, 6, 0, -8, 1), INICIO_BUFFER_CARGA, false, 5, 0, -1, 0},
        {"l_d", ins(OP_L_D, 5, 6, 0, 16, 1), INICIO_BUFFER_CARGA, true, 5, 0, -1, 0},
        {"sw", ins(OP_SW, 0, 6, 7, 8, 1), INICIO_BUFFER_ALMACEN, false, -2, 70, -1, 0},
        {"andi", ins(OP_ANDI, 5, 6, 0, -1, 1), INICIO_RS_ENTEROS, false, 5, -1, -1, 0},
        {"ori_inmediato", ins(OP_ORI, 5, 0, 0, -1, FORMATO_INMEDIATO), INICIO_RS_ENTEROS, false, 5,
         0xffff, -1, 0},
        {"ori_li", ins(OP_ORI, 5, 0, 0, -5, FORMATO_REGISTRO), INICIO_RS_ENTEROS, false, 5, -5, -1, 0},
        {"lui", ins(OP_LUI, 5, 0, 0, 3, 1), INICIO_RS_ENTEROS, false, 5, 3, -1, 0},
        {"beqz", ins(OP_BEQZ, 0, 6, 0, 12, 1), INICIO_RS_ENTEROS, false, MARCA_NULA, 0, pc + 16, 0},
        {"bne", ins(OP_BNE, 0, 6, 7, -4, 1), INICIO_RS_ENTEROS, false, MARCA_NULA, 70, pc, 0},
        {"bc1t", ins(OP_BC1T, 0, TAM_REGISTROS, 0, 8, 1), INICIO_RS_ENTEROS, false, MARCA_NULA, 0,
         pc + 12, 0},
        {"j", ins(OP_J, 0, 0, 0, 32, 2), -1, false, MARCA_NULA, 0, pc + 36, 1},
        {"jal", ins(OP_JAL, 0, 0, 0, 32, 2), -1, false, 31, 0, pc + 36, 1},
        {"jr", ins(OP_JR, 0, 31, 0, 0, 2), INICIO_RS_ENTEROS, false, MARCA_NULA, 0, -1, 0},
        {"add_s", ins(OP_ADD_S, 5, 6, 7), INICIO_RS_SUMREST, true, 5, 700, -1, 0},
        {"c_lt_d", ins(OP_C_LT_D, TAM_REGISTROS, 6, 7), INICIO_RS_SUMREST, false, TAM_REGISTROS,
         700, -1, 0},
        {"mov_d", ins(OP_MOV_D, 5, 6), INICIO_RS_SUMREST, true, 5, 0, -1, 0},
        {"div_ps", ins(OP_DIV_PS, 5, 6, 7), INICIO_RS_MULTDIV, true, 5, 700, -1, 0},
        {"s_d", ins(OP_S_D, 0, 6, 7, 0, 1), INICIO_BUFFER_ALMACEN, false, -2, 700, -1, 0},
    };
}

TEST_F(Lanzamiento, FilasPorOperacion) {
    for (const fila_t &f : filas()) {
        inicializa_estructuras();
        for (int r = 0; r < TAM_REGISTROS; r++) {
            // r0 stays 0 so the rows that read it get 0.
            Rint[static_cast<size_t>(r)].valor.int_d = r == 0 ? 0 : 10 * r;
            Rfp[static_cast<size_t>(r)].valor.int_d = 100 * r;
        }
        ASSERT_TRUE(lanza(f.i, 0x1000, 1)) << f.nombre;
        const reorder_t &e = rb(0);
        EXPECT_EQ(e.ocupado, 1) << f.nombre;
        EXPECT_EQ(e.op, f.i.codop) << f.nombre;
        EXPECT_EQ(e.completado, f.completado) << f.nombre;
        // -2 stands for the station index, which stores keep as their entry's dest.
        EXPECT_EQ(e.dest, f.dest == -2 ? f.estacion : f.dest) << f.nombre;
        if (f.dir >= 0) {
            EXPECT_EQ(e.dir, f.dir) << f.nombre;
        }
        int ocupadas = 0;
        for (int32_t i = 0; i < TAM_ESTACIONES; i++) ocupadas += rs(i).ocupado;
        // j and jal take no station at all; every other row takes exactly one.
        EXPECT_EQ(ocupadas, f.estacion < 0 ? 0 : 1) << f.nombre;
        if (f.estacion >= 0) {
            const estacion_t &s = rs(f.estacion);
            EXPECT_EQ(s.ocupado, 1) << f.nombre;
            EXPECT_EQ(s.V2.int_d, f.V2) << f.nombre;
            EXPECT_EQ(s.Q1, MARCA_NULA) << f.nombre;
            EXPECT_EQ(s.Q2, MARCA_NULA) << f.nombre;
        }
        // Branches (null dest) and stores (-2) rename no register.
        const bool escribe = f.dest != MARCA_NULA && f.dest != -2;
        if (escribe) {
            const reg_t &r = f.fp_destino ? Rfp[static_cast<size_t>(f.dest)] : Rint[static_cast<size_t>(f.dest)];
            EXPECT_EQ(r.rob, 0) << f.nombre;
        }
    }
}

// A load with a long displacement text keeps the numeric displacement -16 and the base r29's
// value, and its station's copy of the text has length 63.
TEST_F(Lanzamiento, DesplazamientoDeCargasYAlmacenes) {
    instruccion_t i = ins(OP_LD, 5, 29, 0, -16, FORMATO_INMEDIATO);
    const std::string largo(TAM_DESPLAZAMIENTO - 1, 'a');
    i.desplazamiento = largo.c_str();
    Rint[29].valor.int_d = 0x2040;
    ASSERT_TRUE(lanza(i, 0x1000, 1));
    const estacion_t &s = rs(INICIO_BUFFER_CARGA);
    EXPECT_EQ(s.desp, -16);
    EXPECT_EQ(s.V1.int_d, 0x2040);
    EXPECT_EQ(std::strlen(s.desp_texto), 63u);
}

TEST_F(Lanzamiento, OperacionesDoblesPorLaSegundaUnidad) {
    // l.d, s.d, add.d, sub.d, mul.d and div.d follow the same rules.
    const int32_t codigos[] = {OP_L_D, OP_S_D, OP_ADD_D, OP_SUB_D, OP_MUL_D, OP_DIV_D};
    int32_t orden = 0;
    for (int32_t c : codigos) {
        orden++;
        ASSERT_TRUE(lanza(ins(c, 2, 4, 6, 0, 1), 0x1000 + 4 * orden, orden)) << c;
    }
    EXPECT_EQ(RB_long, 6);
    EXPECT_EQ(Rfp[2].rob, 5);
    EXPECT_EQ(rs(INICIO_RS_MULTDIV + 1).op, OP_DIV_D);
    EXPECT_EQ(rs(INICIO_RS_MULTDIV + 1).Q1, MARCA_NULA);
    EXPECT_EQ(rs(INICIO_RS_SUMREST + 1).Q1, MARCA_NULA);
    IF_ISS_2.instruccion = ins(OP_ADD_D, 8, 2, 2);
    // The extra add.d reads f2 twice, so its first operand waits on tag 5, the div.d, and it takes
    // entry 6 and the third add/subtract station.
    fase_ISS_alum();  // called directly: same rules
    EXPECT_EQ(RB_long, 7);
    EXPECT_EQ(rs(INICIO_RS_SUMREST + 2).Q1, 5);
}

// Codes with no table row end the run: lanza throws Terminacion with status 1, and stderr begins
// with the stage's error tag and names the code.
TEST_F(Lanzamiento, OperacionDesconocidaTermina) {
    for (int32_t codigo : {79, 120, 184}) {
        ::testing::internal::CaptureStderr();
        try {
            lanza(ins(codigo, 1, 2, 3), 0x1000, 1);
            // Reached only if lanza returned instead of throwing.
            ADD_FAILURE() << codigo;
        } catch (const Terminacion &t) {
            EXPECT_EQ(t.estado, 1);
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("ERROR (f_lanzamiento:", 0), 0u) << err;
        EXPECT_NE(err.find("): Operacion " + std::to_string(codigo) + " no implementada\n"),
                  std::string::npos) << err;
    }
}

// ---------------------------------------------------------------- through the driver

class LanzamientoEnMarcha : public MaquinaEnMarcha {};

// Two issue ways but a single integer station.
TEST_F(LanzamientoEnMarcha, UnaEstacionLibreYDosVias) {
    // The second dadd of the group waits for a station; the first is not
    // issued again (it is skipped as already issued).
    NUM_VIAS_ISSUE = 2;
    TAM_RS_ENTEROS = 1;
    inicializa_estructuras();
    ejecuta({ins(OP_DADD, 1, 2, 3), ins(OP_DADD, 4, 5, 6), ins(OP_TRAP, 0, 0, 0, 0, 1)});
    int issues1 = 0, issues2 = 0;
    for (const marca_t &m : marcas) {
        issues1 += m.orden == 1 && m.texto == "I";
        issues2 += m.orden == 2 && m.texto == "I";
    }
    EXPECT_EQ(issues1, 1);
    // The second is marked "I" at least twice because it retries each cycle until a station frees.
    EXPECT_GE(issues2, 2);
    EXPECT_EQ(ciclo_de(1, "I"), ciclo_de(2, "I"));
    // The second issues once the first frees the station (its write-back).
    EXPECT_EQ(ciclo_de(2, "E1"), ciclo_de(1, "WB") + 1);
    EXPECT_NE(errores.find("terminando normalmente"), std::string::npos);
}

TEST_F(LanzamientoEnMarcha, ReorderDeUnaEntrada) {
    TAM_REORDER = 1;
    inicializa_estructuras();
    // r1 = r0 + 4, then r2 = r1 + 5, so r2 must end at 9.
    ejecuta({ins(OP_DADDI, 1, 0, 0, 4, 1), ins(OP_DADDI, 2, 1, 0, 5, 1), ins(OP_TRAP, 0, 0, 0, 0, 1)});
    // The second waits until the first has committed.
    EXPECT_GT(ciclo_de(2, "E1"), ciclo_de(1, "C"));
    EXPECT_EQ(Rint[2].valor.int_d, 9);
}

}  // namespace
