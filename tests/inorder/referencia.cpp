// Untimed reference interpreter; see referencia.h. The arithmetic is the
// units' (tested on their own); what it checks is the pipeline's timing:
// every value an instruction reads is the one program order gives it.
#include "referencia.h"

#include "estado.h"
#include "memoria.h"
#undef lee_mem_datos
#include "mips_fp.h"
#include "mips_int.h"
#include "mips_syscall.h"

namespace {

// Gives the access width of each integer load and store. Every other opcode gets TIPO_DWORD.
int tipo_de(int c) {
    switch (c) {
    case OP_LB: case OP_LBU: case OP_SB: return TIPO_BYTE;
    case OP_LH: case OP_LHU: case OP_SH: return TIPO_HALF;
    case OP_LW: case OP_LWU: case OP_SW: return TIPO_WORD;
    default: return TIPO_DWORD;
    }
}

}  // namespace

// Takes the starting registers from the machine's files, then fetches and runs instructions from
// PC_inicial one at a time in program order, with its own delayed-branch bookkeeping. It ends at a
// non-syscall trap, at the exit syscall, or after maximo instructions.
estado_referencia_t ejecuta_referencia(int huecos, long maximo) {
    estado_referencia_t e;
    // Index 32 holds the FP condition flag, copied along with the integer registers.
    for (int i = 0; i <= 32; ++i) e.R[i] = ::Rint[i].valor.int_d;
    for (int i = 0; i < 32; ++i) e.F[i] = static_cast<uint64_t>(::Rfp[i].valor.int_d);
    // r0 is forced to 0 here and again after every instruction, because the reference R can alias
    // e.R[0] when rd is 0.
    e.R[0] = 0;
    int64_t pc = PC_inicial;
    int restantes = -1;  // delay slots still to run before `destino`
    int64_t destino = 0;
    while (e.instrucciones < maximo) {
        const instruccion_t i = _lee_mem_instruc(mmem, pc, "referencia", __LINE__);
        const int c = i.codop;
        const int rd = i.Rdestino, rs = i.Rfuente1, rt = i.Rfuente2;
        int64_t imm = i.inmediato;
        // An ORI immediate is zero-extended, so an imm of -1 becomes 65535.
        if (c == OP_ORI && i.formato == FORMATO_INMEDIATO) imm = static_cast<uint16_t>(i.inmediato);
        ++e.instrucciones;
        int64_t siguiente = pc + 4;
        bool tomado = false;
        int64_t objetivo = 0;
        // R names the destination register for every integer result below.
        int64_t &R = e.R[rd];
        if (c == OP_NOP) {
        } else if (c == OP_TRAP) {
            // A trap other than the syscall ends the run with terminado left false.
            if (imm != TRAP_SYSCALL) break;
            // For a syscall, both register files are copied into the machine's, process_syscall
            // runs, and the results are copied back. Copying back starts at 1 so the syscall
            // cannot change r0.
            for (int k = 0; k <= 32; ++k) ::Rint[k].valor.int_d = e.R[k];
            for (int k = 0; k < 32; ++k) ::Rfp[k].valor.int_d = static_cast<int64_t>(e.F[k]);
            const int fin = process_syscall();
            for (int k = 1; k <= 32; ++k) e.R[k] = ::Rint[k].valor.int_d;
            for (int k = 0; k < 32; ++k) e.F[k] = static_cast<uint64_t>(::Rfp[k].valor.int_d);
            if (fin) {
                e.terminado = true;
                break;
            }
        } else if (inorder::es_carga_entera(c)) {
            // The load is read signed at its width, and the unsigned forms then mask it, so LBU of
            // byte 0xff gives 255 rather than -1.
            int64_t v = _lee_mem_datos(mmem, e.R[rs] + imm, tipo_de(c), "referencia", __LINE__);
            if (c == OP_LBU) v &= 0xff;
            if (c == OP_LHU) v &= 0xffff;
            if (c == OP_LWU) v &= 0xffffffff;
            R = v;
        } else if (inorder::es_forma_almacen_entero(c)) {
            escribe_mem_datos(mmem, e.R[rs] + imm, e.R[rt], tipo_de(c));
        } else if (es_salto_condicional(c)) {
            // A conditional branch target is relative to pc + 4, like J and JAL below.
            tomado = inorder::operacion_COMP(c, e.R[rs], e.R[rt]);
            objetivo = pc + 4 + imm;
        } else if (c == OP_J || c == OP_JAL) {
            tomado = true;
            objetivo = pc + 4 + imm;
            if (c == OP_JAL) e.R[31] = pc + 4;
        } else if (c == OP_JR || c == OP_JALR) {
            tomado = true;
            objetivo = e.R[rs];
            if (c == OP_JALR) e.R[31] = pc + 4;
        } else if (c == OP_MOVN || c == OP_MOVZ) {
            // Comparing the two booleans picks the case: MOVN copies when rt is nonzero, MOVZ when
            // it is zero.
            if ((e.R[rt] != 0) == (c == OP_MOVN)) R = e.R[rs];
        } else if (c == OP_L_S || c == OP_L_PS) {
            const int64_t d = e.R[rs] + imm;
            // A single is held as its 32-bit pattern in the low half. L_PS adds the word at d + 4
            // as the high half.
            uint64_t v = static_cast<uint32_t>(_lee_mem_datos(mmem, d, TIPO_FLOAT, "referencia", __LINE__));
            if (c == OP_L_PS)
                v |= static_cast<uint64_t>(static_cast<uint32_t>(
                         _lee_mem_datos(mmem, d + 4, TIPO_FLOAT, "referencia", __LINE__)))
                     << 32;
            e.F[rd] = v;
        } else if (c == OP_L_D) {
            e.F[rd] = static_cast<uint64_t>(_lee_mem_datos(mmem, e.R[rs] + imm, TIPO_DOUBLE, "referencia", __LINE__));
        } else if (c == OP_S_S) {
            escribe_mem_datos(mmem, e.R[rs] + imm, static_cast<int64_t>(e.F[rt] & 0xffffffff), TIPO_FLOAT);
        } else if (c == OP_S_D) {
            escribe_mem_datos(mmem, e.R[rs] + imm, static_cast<int64_t>(e.F[rt]), TIPO_DOUBLE);
        } else if (c == OP_S_PS) {
            const int64_t d = e.R[rs] + imm;
            escribe_mem_datos(mmem, d, static_cast<int64_t>(e.F[rt] & 0xffffffff), TIPO_FLOAT);
            escribe_mem_datos(mmem, d + 4, static_cast<int64_t>(e.F[rt] >> 32), TIPO_FLOAT);
        } else if ((c >= OP_C_GT_S && c <= OP_C_GE_S) || (c >= OP_C_GT_D && c <= OP_C_GE_D)) {
            e.R[32] = inorder::comparacion_ALU_FP(c, e.F[rs], e.F[rt]);
        } else if (es_coma_flotante(c)) {
            e.F[rd] = inorder::operacion_ALU_FP(c, e.F[rs], e.F[rt]);
        } else if (i.formato == FORMATO_REGISTRO && c != OP_ORI) {
            R = inorder::operacion_ALU(c, e.R[rs], e.R[rt]);
        } else {
            R = inorder::operacion_ALU(c, e.R[rs], imm);
        }
        e.R[0] = 0;
        // The countdown runs before the new branch is looked at. With huecos = 1, a branch at 100
        // taken to 200 sets restantes to 1 and falls through to 104. After 104 runs, restantes
        // drops to 0 and the next pc is 200.
        if (restantes > 0 && --restantes == 0) siguiente = destino;
        if (tomado) {
            // With no delay slots, the target replaces pc + 4 at once.
            if (huecos == 0) {
                siguiente = objetivo;
            } else {
                restantes = huecos;
                destino = objetivo;
            }
        }
        pc = siguiente;
    }
    return e;
}
