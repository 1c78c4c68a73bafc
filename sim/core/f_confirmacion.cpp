// Commit stage: retires the head of the reorder buffer in program order.
// It writes the architectural registers, lets committed stores go to
// memory, checks branches against their fetch-time prediction, raises the
// program's exceptions and runs system calls. On a misprediction, a trap
// or a conditional move that did not move, everything younger is flushed
// (cancelar_instrucciones) and fetch is redirected; committed stores always
// survive a flush. Once `terminando` is set nothing more commits.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cinttypes>
#include <cstdio>

#include "etapas.h"
#include "etapas_comun.h"
#include "fatal.h"
#include "mips_syscall.h"
#include "prediccion.h"
#include "textos.h"

namespace {

constexpr const char *UNIDAD = "f_confirmacion";

bool hay_almacen_confirmado() {
    for (int32_t i = INICIO_BUFFER_ALMACEN; i <= FIN_BUFFER_ALMACEN; i++) {
        const estacion_t &a = RS[static_cast<size_t>(i)];
        if (a.ocupado && a.conf) return true;
    }
    return false;
}

bool dentro_de_estaciones(int64_t e) { return e >= 0 && e < TAM_ESTACIONES; }

// The head's store buffer; an entry that does not name one is corrupt.
estacion_t &buffer_de(const reorder_t &e) {
    if (!dentro_de_estaciones(e.dest)) error_interno(UNIDAD, __LINE__, "Buffer de almacenamiento inexistente");
    return RS[static_cast<size_t>(e.dest)];
}

reg_t &destino(std::array<reg_t, TAM_REGISTROS + 1> &f, int64_t d) {
    if (d < 0 || d > TAM_REGISTROS) error_interno(UNIDAD, __LINE__, "Registro entero inexistente");
    return f[static_cast<size_t>(d)];
}

reg_t &destino(std::array<reg_t, TAM_REGISTROS> &f, int64_t d) {
    if (d < 0 || d >= TAM_REGISTROS) error_interno(UNIDAD, __LINE__, "Registro de coma flotante inexistente");
    return f[static_cast<size_t>(d)];
}

// The register stops waiting for the head once the head has written it.
void libera(reg_t &r) {
    if (r.rob == RB_cab) r.rob = MARCA_NULA;
}

// Integer result: register 0 is never written.
[[gnu::always_inline]] inline void escribe_entero(const reorder_t &e, bool con_tipo) {
    reg_t &r = destino(Rint, e.dest);
    if (e.dest != 0) {
        r.valor = e.valor;
        if (con_tipo) Rint_tipo[static_cast<size_t>(e.dest)] = TIPO_DWORD;
    }
    libera(r);
}

void escribe_fp(const reorder_t &e, int32_t tipo) {
    reg_t &r = destino(Rfp, e.dest);
    r.valor = e.valor;
    libera(r);
    Rfp_tipo[static_cast<size_t>(e.dest)] = tipo;
}

void retira() {
    reorder_t &e = RB[static_cast<size_t>(RB_inicio)];
    e.ocupado = 0;
    e.exc = 0;
    RB_long -= 1;
    // The next entry of the ring, without a division.
    if (++RB_inicio == TAM_REORDER) RB_inicio = 0;
}

// Histories as they would be had fetch predicted this branch right.
void repara_historias(const reorder_t &e) {
    branch_mask_local = desplaza_historia(e.info_pred.mask_local, e.cond, n_bits_branch_mask_local);
    branch_mask_global = desplaza_historia(e.info_pred.mask_global, e.cond, n_bits_branch_mask_global);
}

// Every flush behind the head also gives back the perfect predictors'
// trace lines the discarded instructions consumed, and ends a suspension.
void vacia_tras_cabeza(const reorder_t &e) {
    reanuda_prediccion_perfecta(e.orden);
    cancelar_instrucciones();
}

// Exception of the head: prints its message (or stops on an unknown code);
// false when there is none.
bool excepcion(reorder_t &e, const char *texto) {
    const char *formato = nullptr;
    switch (e.exc) {
    case EXC_NINGUNA:
        fase_vista("C", e.orden, 0);
        return false;
    case 255:
        SIG_SYSCALL = 1;
        e.op = OP_TRAP;
        fase_vista("C", e.orden, 1);
        return false;
    case EXC_FUERA_CODIGO: formato = "Ciclo %u: Acceso a memoria de instrucciones ilegal. PC=%" PRId64 " (%s)\n"; break;
    case 32: formato = "Ciclo %u: El programa está terminando normalmente. PC=%" PRId64 " (%s)\n"; break;
    case EXC_DIR_ILEGAL: formato = "Ciclo %u: Acceso a memoria de datos ilegal. PC=%" PRId64 " (%s)\n"; break;
    case EXC_DIR_DESALINEADA: formato = "Ciclo %u: Acceso deslineado a memoria de datos. PC=%" PRId64 " (%s)\n"; break;
    default:
        std::fprintf(stderr, "Ciclo %u: Excepción no manejada. PC=%" PRId64 " (%s)\n", Ciclo,
                     e.pc, texto);
        termina(1);
    }
    std::fprintf(stderr, formato, Ciclo, e.pc, texto);
    terminando = 1;
    // A faulting store never reaches memory.
    if ((e.exc == EXC_DIR_ILEGAL || e.exc == EXC_DIR_DESALINEADA) && es_almacen(e.op))
        marca_estacion(static_cast<int32_t>(&buffer_de(e) - RS.data()), 0);
    e.op = OP_TRAP;
    fase_vista("C", e.orden, 1);
    return true;
}

// The head's exception code is set: its message (with the instruction's
// text, which only these messages quote) or the system call's mark. Kept
// apart so that an ordinary commit does not pay for the text's buffer.
[[gnu::noinline]] void excepcion_de_cabeza(reorder_t &e) {
    char texto[TAM_TEXTO_INSTRUCCION];
    texto[0] = '\0';
    if (e.exc != 255) imprime_instruccion_color(texto, sizeof texto, e.pc, 0);
    excepcion(e, texto);
}

}  // namespace

int prediccion_correcta() {
    const reorder_t &e = RB[static_cast<size_t>(RB_inicio)];
    return e.pred == e.cond;
}

namespace {

bool es_buffer_almacen(int32_t i) { return i >= INICIO_BUFFER_ALMACEN && i <= FIN_BUFFER_ALMACEN; }
bool confirmado(const estacion_t &s) { return s.ocupado && s.conf; }

// Discards reorder entry i (not the head) and reports it.
void descarta_entrada(int32_t i, int32_t cab) {
    reorder_t &e = RB[static_cast<size_t>(i)];
    if (e.ocupado && i != cab) fase_vista("x", e.orden, 0);
    e.ocupado = 0;
    e.exc = 0;
}

// Discards every reorder entry. Without marks to draw only the busy ones
// (the ring from the head) are visited in index order, and the free entry
// at the tail, the only free one an issue that stalled may have written an
// exception code into; with marks (and for tests that wrote the buffer by
// hand) every entry is.
void descarta_reorder(int32_t cab, bool todo) {
    if (todo) {
        for (int32_t i = INICIO_REORDER; i <= FIN_REORDER; i++) descarta_entrada(i, cab);
        return;
    }
    // Nothing is drawn: the busy entries are only freed.
    auto libera = [](int32_t desde, int32_t hasta) {
        for (int32_t i = desde; i < hasta; i++) {
            reorder_t &e = RB[static_cast<size_t>(i)];
            e.ocupado = 0;
            e.exc = 0;
        }
    };
    const int32_t fin = RB_inicio + RB_long;
    const int32_t vuelta = fin > TAM_REORDER ? fin - TAM_REORDER : 0;
    libera(0, vuelta);
    libera(RB_inicio, fin - vuelta);
    RB[static_cast<size_t>(RB_fin)].exc = 0;
    assert(std::all_of(RB.begin(), RB.begin() + TAM_REORDER,
                       [](const reorder_t &e) { return e.ocupado == 0 && e.exc == 0; }));
}

// Discards station i unless it is a committed store.
void descarta_estacion(int32_t i) {
    estacion_t &s = RS[static_cast<size_t>(i)];
    if (s.ocupado && s.est == EST_FINALIZADA && !es_buffer_almacen(i)) fase_vista("X", s.orden, 0);
    if (!confirmado(s)) {
        marca_estacion(i, 0);
        s.est = EST_ESPERA;
    }
}

// Discards the stations. Only those in `tocadas` can differ from a clean
// free one; visited in index order, they report what a scan of the table
// would. Tests that wrote the table by hand get the scan.
void descarta_estaciones(bool todo) {
    if (todo) {
        for (int32_t i = 0; i < TAM_ESTACIONES; i++) descarta_estacion(i);
        tocadas.fill(0);
        for (int32_t i = 0; i < TAM_ESTACIONES; i++)
            if (RS[static_cast<size_t>(i)].ocupado) anota_tocada(i);
        return;
    }
    // Nothing is drawn: the touched stations are only freed, but for the
    // committed stores, which stay busy (and touched).
    assert(tocadas_coherentes());
    const int32_t palabras = (TAM_ESTACIONES + 63) / 64;
    for (int32_t p = 0; p < palabras; p++) {
        uint64_t &w = tocadas[static_cast<size_t>(p)];
        for (uint64_t resto = w; resto != 0; resto &= resto - 1) {
            const int32_t i = 64 * p + std::countr_zero(resto);
            estacion_t &s = RS[static_cast<size_t>(i)];
            if (confirmado(s)) continue;
            marca_estacion(i, 0);
            s.est = EST_ESPERA;
            w &= ~(uint64_t{1} << (i % 64));
        }
    }
    assert(tocadas_coherentes());
}

}  // namespace

void cancelar_instrucciones() {
    const int32_t cab = RB_inicio;
    // Each pass over a table marks what it discards and frees it at once:
    // the marks read only the entry they are about, so the order of the
    // marks is that of separate passes. Outside the driver's loop (tests)
    // the tables may have been written by hand: every entry is visited and
    // the counters recounted.
    const bool todo = !fases_calladas;
    descarta_reorder(cab, todo);
    descarta_estaciones(todo);
    // Every waiting and every finished station was freed.
    vacia_preparables();
    vacia_finalizadas();
    // Committed stores survive, and so do the memory operators writing
    // them (the discarding of the stations left those busy, and only
    // those). Inside the driver's loop the busy operators are counted: the
    // pass stops at the last one.
    int32_t ocupados = NUM_OPERADORES;
    if (!todo) {
        assert(ocupacion_coherente());
        ocupados = 0;
        for (int u = UTIL_OP_ENTEROS; u <= UTIL_OP_DIRECCIONES; u++) ocupados += en_uso[static_cast<size_t>(u)];
    }
    for (int i = 0; i < NUM_OPERADORES && ocupados > 0; i++) {
        const operador_t &o = Op[static_cast<size_t>(i)];
        if (!o.ocupado) continue;
        ocupados--;
        if (!es_buffer_almacen(o.estacion)) fase_vista("X", RS[static_cast<size_t>(o.estacion)].orden, 0);
        if (o.tipo != MEMDATOS || !confirmado(RS[static_cast<size_t>(o.estacion)])) marca_operador(i, 0);
    }
    if (todo) recuenta_ocupacion();
    assert(ocupacion_coherente());

#pragma GCC unroll 8
    for (reg_t &r : Rint) r.rob = MARCA_NULA;
#pragma GCC unroll 8
    for (reg_t &r : Rfp) r.rob = MARCA_NULA;

    const reorder_t &cabeza = RB[static_cast<size_t>(cab)];
    Control_1.PC = cabeza.cond ? cabeza.dir : cabeza.pc + 4;
    Control_1.anular = 1;
    Control_1.detener = 0;

    RB_inicio = RB_fin = RB_long = 0;
}

void fase_COM() {
    RB_cab = RB_inicio;
    reorder_t &e = RB[static_cast<size_t>(RB_cab)];
    if (terminando || !e.ocupado) return;

    if (es_almacen(e.op)) {
        const estacion_t &a = buffer_de(e);
        if (a.est != EST_DIRECCION) return;
        e.exc = a.excepcion;
    } else if (!e.completado) {
        return;
    }
    if (e.op == OP_TRAP && e.exc == 255 && hay_almacen_confirmado()) return;

    estat.instrucciones += 1;
    // The text appears only in an exception's message: formatting it for
    // every instruction would cost more than the rest of the commit.
    if (e.exc == EXC_NINGUNA)
        fase_vista("C", e.orden, 0);
    else
        excepcion_de_cabeza(e);

    switch (e.op) {
    case OP_TRAP:
        if (hay_almacen_confirmado()) {
            retira();
            return;
        }
        actualizar_prediccion(RB_cab, e.pc, e.orden, 1, e.pc + 4);
        vacia_tras_cabeza(e);
        if (SIG_SYSCALL) {
            SIG_SYSCALL = 0;
            terminando = process_syscall();
        }
        return;
    case OP_LB: case OP_LBU: case OP_LH: case OP_LHU: case OP_LW: case OP_LWU: case OP_LD:
    case OP_AND: case OP_ANDI: case OP_OR: case OP_ORI: case OP_XOR: case OP_XORI:
    case OP_SEQ: case OP_SEQI: case OP_SGE: case OP_SGEI: case OP_SGT: case OP_SGTI:
    case OP_SLE: case OP_SLEI: case OP_SLT: case OP_SLTI: case OP_SNE: case OP_SNEI:
    case OP_DADD: case OP_DADDI: case OP_DSUB: case OP_DSUBI: case OP_DMUL: case OP_DDIV:
    case OP_LUI: case OP_DSLLV: case OP_DSLL: case OP_DSRAV: case OP_DSRA: case OP_DSRLV:
    case OP_DSRL:
        escribe_entero(e, true);
        break;
    case OP_C_GT_S: case OP_C_LT_S: case OP_C_EQ_S: case OP_C_NE_S: case OP_C_LE_S: case OP_C_GE_S:
    case OP_C_GT_D: case OP_C_LT_D: case OP_C_EQ_D: case OP_C_NE_D: case OP_C_LE_D: case OP_C_GE_D:
        escribe_entero(e, false);
        estat.op_cf += 1;
        break;
    case OP_MOVN: case OP_MOVZ: {
        reg_t &r = destino(Rint, e.dest);
        if (e.cond == 1 && e.dest != 0) r.valor = e.valor;
        libera(r);
        // Younger readers of the destination were handed the value that was
        // not moved; they run again from the next instruction.
        if (e.cond != 1 && RB_long > 1) {
            vacia_tras_cabeza(e);
            return;
        }
        break;
    }
    case OP_L_S: case OP_MOV_S: escribe_fp(e, TIPO_FLOAT); break;
    case OP_L_D: case OP_MOV_D: escribe_fp(e, TIPO_DOUBLE); break;
    case OP_L_PS: escribe_fp(e, TIPO_PS); break;
    case OP_ADD_S: case OP_SUB_S: case OP_MUL_S: case OP_DIV_S:
        escribe_fp(e, TIPO_FLOAT);
        estat.op_cf += 1;
        break;
    case OP_ADD_D: case OP_SUB_D: case OP_MUL_D: case OP_DIV_D:
        escribe_fp(e, TIPO_DOUBLE);
        estat.op_cf += 1;
        break;
    case OP_ADD_PS: case OP_SUB_PS: case OP_MUL_PS: case OP_DIV_PS:
        escribe_fp(e, TIPO_PS);
        estat.op_cf += 2;
        break;
    case OP_SB: case OP_SH: case OP_SW: case OP_SD: case OP_S_S: case OP_S_D: case OP_S_PS:
        buffer_de(e).conf = 1;
        break;
    case OP_BEQZ: case OP_BNEZ: case OP_BEQ: case OP_BNE: case OP_BC1T: case OP_BC1F:
    case OP_J: case OP_JR: case OP_JAL: case OP_JALR:
        if (e.op == OP_JAL || e.op == OP_JALR) escribe_entero(e, true);
        // A jump-register's `cond` says its predicted target was wrong; as a
        // jump it is always taken, and that is what the predictor learns.
        if (e.exc == EXC_NINGUNA)
            actualizar_prediccion(RB_cab, e.pc, e.orden,
                                  e.op == OP_JR || e.op == OP_JALR ? 1 : e.cond, e.dir);
        estat.saltos_ejecutados += 1;
        if (prediccion_correcta()) {
            estat.saltos_acertados += 1;
            break;
        }
        repara_historias(e);
        vacia_tras_cabeza(e);
        return;
    case OP_NOP: break;
    default:
        std::fprintf(stderr, "ERROR (%s:%d): Operacion %d no implementada\n", UNIDAD, __LINE__, e.op);
        termina(1);
    }
    retira();
}
