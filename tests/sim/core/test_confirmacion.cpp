// Commit stage: readiness, register writes by result kind, stores,
// branches against their prediction, history repair, exceptions, system
// calls, the flush that keeps committed stores, and the end of the program.
#include "maquina_prueba.h"

using namespace prueba;

namespace {

// Fixture for the commit stage. entrada builds reorder-buffer entries by hand, and captura_com
// runs one fase_COM while capturing what it writes to stderr, so tests can compare messages
// exactly.
class Confirmacion : public Maquina {
protected:
    // Puts an instruction at the head of the reorder buffer (entry RB_fin).
    reorder_t &entrada(int32_t op, int64_t dest, int64_t valor, int32_t orden, int32_t completado = 1) {
        // The entry goes where RB_fin points, and then RB_fin wraps modulo TAM_REORDER. In a
        // freshly initialised buffer the first call fills RB[0] and the second fills RB[1], so
        // RB[0] is the oldest and commits first.
        const int32_t r = RB_fin;
        reorder_t &e = RB[static_cast<size_t>(r)];
        // Resetting the whole entry keeps fields such as exc, cond, pred or dir from leaking out
        // of an earlier case in the same loop.
        e = reorder_t{};
        e.ocupado = 1;
        e.op = op;
        e.dest = dest;
        e.valor.int_d = valor;
        e.orden = orden;
        e.completado = completado;
        // The PC comes from the order number: orden 1 gives 0x1000 (printed as PC=4096) and orden
        // 2 gives 0x1004. The expected messages and flush targets rely on this.
        e.pc = 0x1000 + 4 * (orden - 1);
        RB_fin = (r + 1) % TAM_REORDER;
        RB_long++;
        return e;
    }
    static std::string captura_com() {
        ::testing::internal::CaptureStderr();
        fase_COM();
        return ::testing::internal::GetCapturedStderr();
    }
};

// Three cases commit nothing: an empty buffer, a head that is not completed, and a completed head
// while terminando is set. No marks are produced.
TEST_F(Confirmacion, NoListaONadaQueConfirmar) {
    fase_COM();
    EXPECT_EQ(RB_cab, 0);
    entrada(OP_DADD, 1, 5, 1, 0);
    fase_COM();
    EXPECT_EQ(RB_long, 1);
    RB[0].completado = 1;
    terminando = 1;
    fase_COM();
    EXPECT_EQ(RB_long, 1);
    EXPECT_TRUE(marcas.empty());
}

TEST_F(Confirmacion, ResultadoEnteroEscribeYLiberaSoloSuEtiqueta) {
    entrada(OP_DADD, 1, 5, 1);
    entrada(OP_DADD, 2, 6, 2);
    // The tag points at entry 0, so committing it frees the register. Entry 1's register holds tag
    // 7 instead, so its value is written but the tag stays.
    Rint[1].rob = 0;
    Rint[2].rob = 7;  // a younger writer renamed it again
    fase_COM();
    fase_COM();
    EXPECT_EQ(Rint[1].valor.int_d, 5);
    EXPECT_EQ(Rint[1].rob, MARCA_NULA);
    EXPECT_EQ(Rint_tipo[1], TIPO_DWORD);
    EXPECT_EQ(Rint[2].valor.int_d, 6);
    EXPECT_EQ(Rint[2].rob, 7);
    EXPECT_EQ(RB_long, 0);
    // RB_inicio has moved past both committed entries.
    EXPECT_EQ(RB_inicio, 2);
    EXPECT_EQ(estat.instrucciones, 2);
    ASSERT_EQ(marcas.size(), 2u);
    // A normal commit leaves an unhighlighted "C" mark.
    EXPECT_EQ(marcas[0].texto, "C");
    EXPECT_EQ(marcas[0].resaltado, 0);
}

TEST_F(Confirmacion, RegistroCeroNuncaSeEscribe) {
    entrada(OP_DADDI, 0, 5, 1);
    fase_COM();
    EXPECT_EQ(Rint[0].valor.int_d, 0);
    EXPECT_EQ(Rint_tipo[0], 0);
}

TEST_F(Confirmacion, TiposYOperacionesDeComaFlotante) {
    struct caso_t {
        int32_t op;
        bool entero;
        int32_t tipo;
        int64_t op_cf;
    };
    // Each case gives the operation, whether the destination is in the integer file, the expected
    // type tag and the expected op_cf count. For example, MUL_PS adds 2, ADD_S adds 1, and loads
    // and moves add 0.
    const caso_t casos[] = {
        {OP_L_S, false, TIPO_FLOAT, 0},   {OP_MOV_S, false, TIPO_FLOAT, 0}, {OP_L_D, false, TIPO_DOUBLE, 0},
        {OP_MOV_D, false, TIPO_DOUBLE, 0}, {OP_L_PS, false, TIPO_PS, 0},    {OP_ADD_S, false, TIPO_FLOAT, 1},
        {OP_DIV_D, false, TIPO_DOUBLE, 1}, {OP_MUL_PS, false, TIPO_PS, 2},  {OP_C_LT_D, true, 3, 1},
        {OP_LBU, true, TIPO_DWORD, 0},
    };
    for (const caso_t &c : casos) {
        // Reset per case, since estat.op_cf and the tables carry over otherwise.
        inicializa_estructuras();
        // The compare writes its flag at Rint index TAM_REGISTROS, one past the general registers.
        const int64_t dest = c.op == OP_C_LT_D ? TAM_REGISTROS : 3;
        // Preset to 3 so that the expected type 3 shows that commit writes the value but keeps
        // this type.
        Rint_tipo[TAM_REGISTROS] = 3;  // the flag's type is left alone
        entrada(c.op, dest, 1, 1);
        if (c.entero)
            Rint[static_cast<size_t>(dest)].rob = 0;
        else
            Rfp[static_cast<size_t>(dest)].rob = 0;
        fase_COM();
        const reg_t &r = c.entero ? Rint[static_cast<size_t>(dest)] : Rfp[static_cast<size_t>(dest)];
        EXPECT_EQ(r.valor.int_d, 1) << c.op;
        EXPECT_EQ(r.rob, MARCA_NULA) << c.op;
        EXPECT_EQ(c.entero ? Rint_tipo[static_cast<size_t>(dest)] : Rfp_tipo[static_cast<size_t>(dest)],
                  c.tipo) << c.op;
        EXPECT_EQ(estat.op_cf, c.op_cf) << c.op;
    }
}

TEST_F(Confirmacion, MovimientoCondicional) {
    // Moves: the value is written. No move: the register keeps its value
    // and its tag is released; younger instructions are flushed.
    entrada(OP_MOVN, 4, 9, 1).cond = 1;
    Rint[4].rob = 0;
    fase_COM();
    EXPECT_EQ(Rint[4].valor.int_d, 9);
    EXPECT_EQ(Rint[4].rob, MARCA_NULA);

    inicializa_estructuras();
    Rint[4].valor.int_d = 3;
    // MOVZ with cond 0 does not move: the register keeps 3, but its tag is still released.
    reorder_t &e = entrada(OP_MOVZ, 4, 9, 1);
    e.cond = 0;
    entrada(OP_DADD, 5, 0, 2, 0);
    Rint[4].rob = 0;
    Rint[5].rob = 1;
    // A station for the younger DADD, which the flush must free.
    pon_estacion(INICIO_RS_ENTEROS, OP_DADD, 0, 0, 2, 1);
    fase_COM();
    EXPECT_EQ(Rint[4].valor.int_d, 3);
    EXPECT_EQ(Rint[4].rob, MARCA_NULA);
    EXPECT_EQ(Rint[5].rob, MARCA_NULA);
    EXPECT_EQ(RB_long, 0);
    EXPECT_EQ(RS[static_cast<size_t>(INICIO_RS_ENTEROS)].ocupado, 0);
    EXPECT_EQ(Control_1.anular, 1);
    // The fetch restarts after the MOVZ: 0x1000 + 4 = 0x1004.
    EXPECT_EQ(Control_1.PC, 0x1004);
    EXPECT_TRUE(marcada(2, "x"));
    // Only the MOVZ counts; the flushed DADD does not.
    EXPECT_EQ(estat.instrucciones, 1);

    // Alone in the buffer there is nothing to flush.
    inicializa_estructuras();
    marcas.clear();
    entrada(OP_MOVZ, 4, 9, 1).cond = 0;
    fase_COM();
    EXPECT_EQ(RB_long, 0);
    EXPECT_EQ(Control_1.anular, 0);
}

TEST_F(Confirmacion, AlmacenListoConSuDireccionYConfirmadoAntesDeEscribir) {
    estacion_t &a = pon_estacion(INICIO_BUFFER_ALMACEN, OP_SD, DATOS, 5, 1);
    // The ROB entry's dest is the store-buffer index. Commit readiness for the store follows that
    // station's est, so completado is left at 0 here.
    entrada(OP_SD, INICIO_BUFFER_ALMACEN, 0, 1, 0);
    fase_COM();
    EXPECT_EQ(RB_long, 1);               // address not computed yet
    a.est = EST_DIRECCION;
    fase_COM();
    EXPECT_EQ(RB_long, 0);
    // conf marks the store as committed, so a later write to memory can proceed.
    EXPECT_EQ(a.conf, 1);
    EXPECT_EQ(a.ocupado, 1);             // it stays until written
}

// pred is the predicted direction, cond the actual one, dir the target, and acierto whether commit
// should count a hit.
struct caso_salto_t {
    int32_t op, pred, cond;
    int64_t dir;
    bool acierto;
};

TEST_F(Confirmacion, SaltosContraSuPrediccion) {
    // Conditional branches hit when pred equals cond. J and JALR, taken against a not-taken
    // prediction, miss. JR, not taken as predicted, hits.
    const caso_salto_t casos[] = {
        {OP_BEQZ, 1, 1, 0x1040, true}, {OP_BNE, 0, 0, 0x1040, true}, {OP_BEQ, 0, 1, 0x1040, false},
        {OP_BNEZ, 1, 0, 0x1040, false}, {OP_J, 0, 1, 0x1080, false},  {OP_JR, 0, 0, 0x1080, true},
        {OP_JALR, 0, 1, 0x1080, false},
    };
    for (const caso_salto_t &c : casos) {
        inicializa_estructuras();
        marcas.clear();
        // History widths of 2 local and 3 global bits, with masks zeroed so that any repair shows
        // up.
        n_bits_branch_mask_local = 2;
        n_bits_branch_mask_global = 3;
        branch_mask_local = branch_mask_global = 0;
        reorder_t &e = entrada(c.op, c.op == OP_JALR ? 31 : MARCA_NULA, 0x1004, 1);
        e.pred = c.pred;
        e.cond = c.cond;
        e.dir = c.dir;
        // The saved histories are global 0b101 and local 0b11. On a miss each is shifted left with
        // cond appended and masked. With cond 1, global becomes 0b1011 & 0b111 = 0b011 and local
        // becomes 0b111 & 0b11 = 0b11.
        e.info_pred = info_pred_t{0b101, 0b11, 0, 0};
        entrada(OP_DADD, 1, 0, 2, 0);
        fase_COM();
        EXPECT_EQ(estat.saltos_ejecutados, 1) << c.op;
        EXPECT_EQ(estat.saltos_acertados, c.acierto ? 1 : 0) << c.op;
        if (c.acierto) {
            EXPECT_EQ(RB_long, 1) << c.op;
            EXPECT_EQ(Control_1.anular, 0);
            // On a hit the global mask is not rebuilt and stays 0.
            EXPECT_EQ(branch_mask_global, 0);
        } else {
            EXPECT_EQ(RB_long, 0) << c.op;
            EXPECT_TRUE(marcada(2, "x"));
            EXPECT_EQ(Control_1.anular, 1);
            // A taken miss goes to dir; a not-taken miss falls through to 0x1004.
            EXPECT_EQ(Control_1.PC, c.cond ? c.dir : 0x1004) << c.op;
            EXPECT_EQ(branch_mask_local, ((0b11 << 1) | c.cond) & 0b11) << c.op;
            EXPECT_EQ(branch_mask_global, ((0b101 << 1) | c.cond) & 0b111) << c.op;
        }
        if (c.op == OP_JALR) {
            // JALR's value 0x1004 is written to r31 whether or not the prediction was right.
            EXPECT_EQ(Rint[31].valor.int_d, 0x1004);
        }
    }
}

TEST_F(Confirmacion, PrediccionCorrecta) {
    entrada(OP_BEQ, MARCA_NULA, 0, 1).pred = 1;
    RB[0].cond = 1;
    // prediccion_correcta compares the head entry's pred with its cond.
    EXPECT_EQ(prediccion_correcta(), 1);
    RB[0].cond = 0;
    EXPECT_EQ(prediccion_correcta(), 0);
}

struct caso_excepcion_t {
    int32_t exc;
    const char *mensaje;
};

TEST_F(Confirmacion, ExcepcionesTerminanElPrograma) {
    // Code 32 is the normal end; the other codes print their own faults. Each message shows Ciclo
    // 1 and the head's PC of 4096.
    const caso_excepcion_t casos[] = {
        {EXC_FUERA_CODIGO, "Ciclo 1: Acceso a memoria de instrucciones ilegal. PC=4096 (nop)\n"},
        {32, "Ciclo 1: El programa está terminando normalmente. PC=4096 (nop)\n"},
        {EXC_DIR_ILEGAL, "Ciclo 1: Acceso a memoria de datos ilegal. PC=4096 (nop)\n"},
        {EXC_DIR_DESALINEADA, "Ciclo 1: Acceso deslineado a memoria de datos. PC=4096 (nop)\n"},
    };
    for (const caso_excepcion_t &c : casos) {
        inicializa_estructuras();
        marcas.clear();
        Ciclo = 1;
        // The faulting load does not write r3, and the younger completed DADD is flushed.
        entrada(OP_LW, 3, 0, 1).exc = c.exc;
        entrada(OP_DADD, 1, 0, 2, 1);
        EXPECT_EQ(captura_com(), c.mensaje);
        EXPECT_EQ(terminando, 1);
        EXPECT_EQ(RB_long, 0);
        EXPECT_EQ(Rint[3].valor.int_d, 0);
        ASSERT_FALSE(marcas.empty());
        EXPECT_EQ(marcas[0].texto, "C");
        // A commit that ends the program is highlighted.
        EXPECT_EQ(marcas[0].resaltado, 1);
        // Nothing commits after it.
        fase_COM();
        // The second fase_COM finds an empty buffer, so only the faulting instruction is counted.
        EXPECT_EQ(estat.instrucciones, 1);
    }
}

// A store with an exception prints its message and frees its buffer without writing.
TEST_F(Confirmacion, AlmacenConExcepcionNuncaEscribe) {
    estacion_t &a = pon_estacion(INICIO_BUFFER_ALMACEN, OP_SW, DATOS + 2, 5, 1);
    a.est = EST_DIRECCION;
    a.excepcion = EXC_DIR_DESALINEADA;
    entrada(OP_SW, INICIO_BUFFER_ALMACEN, 0, 1, 0);
    const std::string err = captura_com();
    EXPECT_NE(err.find("Acceso deslineado"), std::string::npos);
    EXPECT_EQ(a.ocupado, 0);
    EXPECT_EQ(terminando, 1);
}

TEST_F(Confirmacion, ExcepcionNoManejadaParaConEstadoUno) {
    // Codes 3 and 37 are not handled, so commit throws Terminacion with estado 1.
    for (int32_t exc : {3, 37}) {
        inicializa_estructuras();
        Ciclo = 1;
        entrada(OP_TRAP, MARCA_NULA, 0, 1).exc = exc;
        ::testing::internal::CaptureStderr();
        try {
            fase_COM();
            // Reached only if fase_COM returned instead of throwing.
            ADD_FAILURE();
        } catch (const Terminacion &t) {
            EXPECT_EQ(t.estado, 1);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Ciclo 1: Excepción no manejada. PC=4096 (nop)\n");
    }
}

TEST_F(Confirmacion, OperacionDesconocidaTermina) {
    // 79 is used as an operation number that commit has no case for.
    entrada(79, 1, 0, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(fase_COM(), Terminacion);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // rfind at position 0 checks that the message starts with this prefix.
    EXPECT_EQ(err.rfind("ERROR (f_confirmacion:", 0), 0u);
    EXPECT_NE(err.find("): Operacion 79 no implementada\n"), std::string::npos);
}

TEST_F(Confirmacion, LlamadaEsperaALosAlmacenesConfirmados) {
    // The call runs inside a scratch working directory; the previous directory is restored at the
    // end.
    DirectorioTemporal d;
    char actual[4096];
    const std::string anterior = getcwd(actual, sizeof actual);
    ASSERT_EQ(chdir(d.ruta().c_str()), 0);
    estacion_t &a = pon_estacion(INICIO_BUFFER_ALMACEN, OP_SD, DATOS, 5, 1);
    a.est = EST_EJECUCION;
    a.conf = 1;
    // The trap's entry carries code 255, which commit handles as a system call rather than an end
    // of program.
    entrada(OP_TRAP, MARCA_NULA, 0, 2).exc = 255;
    entrada(OP_DADD, 1, 0, 3, 0);
    Rint[2].valor.int_d = 1;
    Rint[4].valor.int_d = 77;
    fase_COM();
    // A committed store is still busy, so the call waits and both entries stay in the buffer.
    EXPECT_EQ(RB_long, 2);
    // Clearing ocupado stands for the store's write having finished.
    a.ocupado = 0;  // written
    ::testing::internal::CaptureStdout();
    fase_COM();
    // With r2 = 1 and r4 = 77 the call prints "77" to stdout.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "77");
    EXPECT_EQ(terminando, 0);
    EXPECT_EQ(SIG_SYSCALL, 0);
    EXPECT_EQ(RB_long, 0);
    // Execution resumes at the trap's PC plus 4: 0x1004 + 4 = 0x1008.
    EXPECT_EQ(Control_1.PC, 0x1008);  // resumes after the call
    EXPECT_TRUE(marcada(3, "x"));
    ASSERT_TRUE(marcada(2, "C"));
    EXPECT_EQ(marcas[0].resaltado, 1);
    EXPECT_EQ(chdir(anterior.c_str()), 0);
}

// A direct call to cancelar_instrucciones with a taken BEQ at the head.
TEST_F(Confirmacion, VaciadoConservaLosAlmacenesConfirmados) {
    entrada(OP_BEQ, MARCA_NULA, 0, 1).cond = 1;
    RB[0].dir = 0x1100;
    entrada(OP_DADD, 1, 0, 2, 0);
    // The committed store and the memory operator serving it must survive the flush.
    estacion_t &confirmado = pon_estacion(INICIO_BUFFER_ALMACEN, OP_SD, DATOS, 5, 0);
    confirmado.conf = 1;
    confirmado.est = EST_EJECUCION;
    Op[static_cast<size_t>(INICIO_OP_MEMDATOS)] =
        operador_t{1, MEMDATOS, INICIO_BUFFER_ALMACEN, 0, 1, TEVAL_MEMDATOS};
    estacion_t &pendiente = pon_estacion(INICIO_BUFFER_ALMACEN + 1, OP_SD, DATOS, 5, 3);
    estacion_t &terminada = pon_estacion(INICIO_RS_ENTEROS, OP_DADD, 0, 0, 2, 1);
    terminada.est = EST_FINALIZADA;
    estacion_t &en_curso = pon_estacion(INICIO_RS_SUMREST, OP_ADD_D, 0, 0, 4, 2);
    en_curso.est = EST_EJECUCION;
    Op[static_cast<size_t>(INICIO_OP_SUMREST)] = operador_t{1, SUMREST, INICIO_RS_SUMREST, 2, 1, 4};
    Rfp[3].rob = 2;
    Rint[TAM_REGISTROS].rob = 1;
    Control_1.detener = 1;
    RB_cab = RB_inicio;
    // The flush frees uncommitted stations and operators, clears rename tags, and redirects fetch
    // to the branch target.
    cancelar_instrucciones();
    EXPECT_EQ(confirmado.ocupado, 1);
    EXPECT_EQ(Op[static_cast<size_t>(INICIO_OP_MEMDATOS)].ocupado, 1);
    EXPECT_EQ(pendiente.ocupado, 0);
    EXPECT_EQ(terminada.ocupado, 0);
    EXPECT_EQ(en_curso.ocupado, 0);
    EXPECT_EQ(Op[static_cast<size_t>(INICIO_OP_SUMREST)].ocupado, 0);
    EXPECT_EQ(Rfp[3].rob, MARCA_NULA);
    EXPECT_EQ(Rint[TAM_REGISTROS].rob, MARCA_NULA);
    EXPECT_EQ(Control_1.PC, 0x1100);
    EXPECT_EQ(Control_1.anular, 1);
    EXPECT_EQ(Control_1.detener, 0);
    EXPECT_EQ(RB_long, 0);
    EXPECT_EQ(RB_inicio, 0);
    EXPECT_EQ(RB_fin, 0);
    EXPECT_EQ(RB[1].ocupado, 0);
    std::vector<std::string> t;
    for (const marca_t &m : marcas) t.push_back(std::to_string(m.orden) + m.texto);
    // The flushed ROB entry (orden 2) is marked "x". The freed stations of orden 2 and 4 are
    // marked "X", and the pending store of orden 3 gets no mark.
    EXPECT_EQ(t, (std::vector<std::string>{"2x", "2X", "4X"}));
}

// The flush of a cycle that draws nothing visits only the busy ring of the
// reorder buffer and the stations issue touched; it must leave every table
// as the scan of every entry does (the flush outside the driver's loop).
TEST_F(Confirmacion, VaciadoSinMarcasIgualAlDeTodasLasEntradas) {
    // A ring that wraps: entries 18, 19, 0, 1 of 20, the head at 18.
    RB_inicio = RB_fin = 18;
    // With RB_inicio at 18 the four entries fill 18, 19, 0 and 1, and RB_fin ends at 2.
    entrada(OP_BNE, MARCA_NULA, 0, 1).cond = 0;
    entrada(OP_DADD, 1, 0, 2, 0);
    entrada(OP_SD, INICIO_BUFFER_ALMACEN + 1, 0, 3, 0);
    entrada(OP_ADD_D, 3, 0, 4, 0);
    // RB[2] is the free slot at the tail.
    RB[2].exc = EXC_FUERA_CODIGO;  // a stalled issue's fetch snapshot at the tail
    // RB[7] is free and outside the busy ring.
    RB[7].dir = 0x1234;            // what a free entry's last occupant left
    estacion_t &confirmado = pon_estacion(INICIO_BUFFER_ALMACEN, OP_SD, DATOS, 5, 0);
    confirmado.conf = 1;
    confirmado.est = EST_EJECUCION;
    Op[static_cast<size_t>(INICIO_OP_MEMDATOS)] =
        operador_t{1, MEMDATOS, INICIO_BUFFER_ALMACEN, 0, 1, TEVAL_MEMDATOS};
    pon_estacion(INICIO_BUFFER_ALMACEN + 1, OP_SD, DATOS, 5, 3, 0);
    pon_estacion(INICIO_RS_ENTEROS, OP_DADD, 0, 0, 2, 19).est = EST_FINALIZADA;
    estacion_t &en_curso = pon_estacion(INICIO_RS_SUMREST, OP_ADD_D, 0, 0, 4, 1);
    en_curso.est = EST_EJECUCION;
    Op[static_cast<size_t>(INICIO_OP_SUMREST)] = operador_t{1, SUMREST, INICIO_RS_SUMREST, 1, 1, 4};
    estacion_t &espera = pon_estacion(INICIO_RS_ENTEROS + 2, OP_DADD, 0, 0, 5, 1);
    // This station waits on ROB entry 19.
    espera.Q1 = 19;
    // A free store buffer whose write ended keeps its state until a flush.
    RS[static_cast<size_t>(INICIO_BUFFER_ALMACEN + 2)].est = EST_EJECUCION;
    // The bookkeeping is rebuilt after direct edits to the tables.
    rehace_contabilidad();
    RB_cab = RB_inicio;

    // Snapshots let both flushes start from the same state.
    const auto RS0 = RS;
    const auto RB0 = RB;
    const auto Op0 = Op;
    const auto inicio0 = RB_inicio, fin0 = RB_fin, largo0 = RB_long;
    struct tablas_t {
        std::vector<int32_t> estaciones, entradas, operadores;
        std::array<int32_t, NUM_UTIL> uso;
    };
    // Restores the snapshots, flushes with marks on or off, and collects every table plus the
    // coherence checks.
    auto vacia = [&](bool sin_marcas) {
        RS = RS0;
        RB = RB0;
        Op = Op0;
        RB_inicio = inicio0;
        RB_fin = fin0;
        RB_long = largo0;
        rehace_contabilidad();
        fases_calladas = sin_marcas;
        cancelar_instrucciones();
        // Reset so that later code draws marks again.
        fases_calladas = false;
        tablas_t t;
        for (int32_t i = 0; i < TAM_ESTACIONES; i++) {
            const estacion_t &e = RS[static_cast<size_t>(i)];
            t.estaciones.insert(t.estaciones.end(), {e.ocupado, e.est, e.conf});
        }
        for (int32_t i = 0; i < TAM_REORDER; i++) {
            const reorder_t &e = RB[static_cast<size_t>(i)];
            t.entradas.insert(t.entradas.end(), {e.ocupado, e.exc, static_cast<int32_t>(e.dir)});
        }
        for (int32_t i = 0; i < NUM_OPERADORES; i++) t.operadores.push_back(Op[static_cast<size_t>(i)].ocupado);
        t.uso = en_uso;
        EXPECT_TRUE(preparables_coherentes(ENTEROS));
        EXPECT_TRUE(finalizadas_coherentes());
        EXPECT_TRUE(tocadas_coherentes());
        return t;
    };
    const tablas_t todas = vacia(false);
    const tablas_t sin_marcas = vacia(true);
    EXPECT_EQ(sin_marcas.estaciones, todas.estaciones);
    EXPECT_EQ(sin_marcas.entradas, todas.entradas);
    EXPECT_EQ(sin_marcas.operadores, todas.operadores);
    EXPECT_EQ(sin_marcas.uso, todas.uso);
    // By hand: only the committed store and its operator stay busy, and the
    // tail's exception code is gone.
    EXPECT_EQ(en_uso[UTIL_BUFFER_ALMACEN], 1);
    EXPECT_EQ(en_uso[UTIL_RS_ENTEROS] + en_uso[UTIL_RS_SUMREST] + en_uso[UTIL_OP_SUMREST], 0);
    EXPECT_EQ(en_uso[UTIL_OP_MEMDATOS], 1);
    // The free store buffer's leftover EST_EJECUCION is reset to EST_ESPERA.
    EXPECT_EQ(RS[static_cast<size_t>(INICIO_BUFFER_ALMACEN + 2)].est, EST_ESPERA);
    EXPECT_EQ(RB[2].exc, 0);
    // Free entries outside the ring keep their leftovers.
    EXPECT_EQ(RB[7].dir, 0x1234);
    EXPECT_EQ(RB_long, 0);
}

// ---------------------------------------------------------------- through the driver

class ConfirmacionEnMarcha : public MaquinaEnMarcha {};

// Program run through the driver, checked against the cycle of each mark.
TEST_F(ConfirmacionEnMarcha, AlmacenConfirmadoSobreviveAlVaciado) {
    // sd commits, then the mispredicted beqz right behind it flushes while
    // the store is still writing memory.
    ejecuta({ins(OP_DADDI, 2, 0, 0, static_cast<int16_t>(DATOS), 1), ins(OP_DADDI, 1, 0, 0, 5, 1),
             ins(OP_SD, 0, 2, 1, 0, 1), ins(OP_BEQZ, 0, 0, 0, 4, 1), ins(OP_DADDI, 3, 0, 0, 1, 1),
             ins(OP_TRAP, 0, 0, 0, 0, 1)});
    const uint32_t confirmado = ciclo_de(3, "C");
    ASSERT_NE(confirmado, 0u);
    // The store commits before its L2 stage.
    EXPECT_LT(confirmado, ciclo_de(3, "L2"));
    // The branch commits no later than the store's L1, so the flush overlaps the write.
    EXPECT_LE(ciclo_de(4, "C"), ciclo_de(3, "L1"));
    // The committed store still reaches memory despite the flush.
    EXPECT_EQ(_lee_mem_datos(mmem, DATOS, TIPO_DWORD, "prueba", __LINE__), 5);
    EXPECT_EQ(Rint[3].valor.int_d, 0);  // skipped by the taken branch
    EXPECT_NE(errores.find("terminando normalmente"), std::string::npos);
    EXPECT_EQ(estat.saltos_ejecutados, 1);
    EXPECT_EQ(estat.saltos_acertados, 0);
}

TEST_F(ConfirmacionEnMarcha, FinDelProgramaUnaVez) {
    // The DADDI after the trap must never commit.
    ejecuta({ins(OP_TRAP, 0, 0, 0, 0, 1), ins(OP_DADDI, 3, 0, 0, 1, 1)});
    // The normal-end message appears exactly once, at cycle 3.
    EXPECT_EQ(errores, "Ciclo 3: El programa está terminando normalmente. PC=4096 (trap 0)\n");
    EXPECT_EQ(estat.instrucciones, 1);
    EXPECT_EQ(Ciclo, 3u);
}

}  // namespace
