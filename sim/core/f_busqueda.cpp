// Fetch stage: one slot per call, at the address the driver put in
// Control_2.PC. The slot goes to IF_ISS_1 and the next fetch address to
// Control_1.PC. Invariants: fetch never stops on a bad address (the slot
// becomes a trap carrying the exception to commit); after a flush or an
// issue stall Control_1.PC is left alone; the history registers record the
// predicted direction of every fetched branch, kept to their widths.

#include "estado.h"
#include "etapas.h"
#include "memoria.h"
#include "prediccion.h"

// Unit the memory module names in its own messages (with the call's line).
static const char *const FUENTE_LECTURA = "f_busqueda";

static bool en_region_codigo(int64_t a) {
    return mmem && a >= mmem->region[REGION_CODIGO].inicio && a < mmem->region[REGION_CODIGO].final;
}

// A bad address only changes the operation code: issue turns operation 1
// into a trap that carries the latch's exception.
static void lee_instruccion(int64_t a) {
    if (!en_region_codigo(a)) {
        IF_ISS_1.instruccion.codop = OP_TRAP;
        IF_ISS_1.excepcion = EXC_FUERA_CODIGO;
    } else if (a % 4 != 0) {
        IF_ISS_1.instruccion.codop = OP_TRAP;
        IF_ISS_1.excepcion = EXC_PC_DESALINEADO;
    } else {
        // Every fetched slot reads: the image's instruction directly when it
        // is there, else through the memory unit, which reports the fault.
        const size_t k = static_cast<size_t>(a - mmem->region[REGION_CODIGO].inicio) / 4;
        if (k < mmem->instruc.size())
            IF_ISS_1.instruccion = mmem->instruc[k];
        else
            IF_ISS_1.instruccion = _lee_mem_instruc(mmem, a, FUENTE_LECTURA, __LINE__);
        IF_ISS_1.excepcion = EXC_NINGUNA;
    }
}

static void anota_salto(int32_t tomado) {
    branch_mask_local = desplaza_historia(branch_mask_local, tomado, n_bits_branch_mask_local);
    branch_mask_global = desplaza_historia(branch_mask_global, tomado, n_bits_branch_mask_global);
    estat.saltos_buscados++;
}

static void predice(int64_t a, int32_t n) {
    int32_t tomado;
    int64_t destino;
    info_pred_t info;
    const int respuesta = obtener_prediccion(a, n, &tomado, &destino, &info);
    if (respuesta && tomado) {
        // Whatever the instruction: a trap the BTB learned is followed too.
        IF_ISS_1.prediccion = 1;
        IF_ISS_1.dir_pred = destino;
        IF_ISS_1.info_pred = info;
        Control_1.PC = destino;
        anota_salto(1);
        return;
    }
    IF_ISS_1.prediccion = 0;
    Control_1.PC = a + 4;
    const int32_t op = IF_ISS_1.instruccion.codop;
    if (es_salto(op)) {
        IF_ISS_1.dir_pred = destino;
        IF_ISS_1.info_pred = info;
        anota_salto(0);
    }
}

// "IF", or "if" while issue holds the group; red when the slot faults.
// The texts are constants: a wide machine fetches many faulting slots
// past the end of the code every cycle, and formatting them cost more
// than the fetch itself.
static void muestra_busqueda(int32_t n) {
    if (fases_calladas) return;
    const bool falla = IF_ISS_1.excepcion != EXC_NINGUNA;
    const char *etapa = IFstall ? (falla ? "<span style='color: red'>if</span>" : "if")
                                : (falla ? "<span style='color: red'>IF</span>" : "IF");
    fase_vista(etapa, n, 0);
}

void fase_IF() {
    if (Control_2.parar) return;  // the program is finishing

    const int64_t a = Control_2.PC;
    const int32_t n = Control_2.orden;
    IF_ISS_1.PC = a;
    IF_ISS_1.orden = n;
    Control_1.orden = n + 1;

    if (Control_1.detener) {  // a trap waits to commit: nothing is read
        instruccion_vista(a, n);
        fase_vista("if", n, 0);
        return;
    }

    lee_instruccion(a);

    // After a flush Control_1.PC already holds the redirect address; during
    // a stall the group is fetched again next cycle.
    if (Control_1.anular || IFstall) {
        instruccion_vista(a, n);
        if (Control_1.anular)
            fase_vista("X", n, 0);
        else
            muestra_busqueda(n);
        return;
    }

    predice(a, n);
    instruccion_vista(a, n);
    muestra_busqueda(n);
}

// During an issue stall the driver drops every fetched slot but the latch's
// last state, and the group is fetched again next cycle. When nothing is
// drawn this leaves the latch and the control signals as the slot-by-slot
// fetch of the group (`vias` slots from `base`) would, reading only the
// last slot and, when that one is outside the code, the last readable slot
// before it (a faulting slot changes only the operation code).
void busca_grupo_detenido(int64_t base, int32_t vias) {
    const int64_t ultima = base + 4 * int64_t{vias - 1};
    Control_2.PC = ultima;
    if (Control_2.parar) {
        Control_2.orden = Control_1.orden;
        return;
    }
    const int32_t n = Control_2.orden + vias - 1;
    IF_ISS_1.PC = ultima;
    IF_ISS_1.orden = n;
    Control_1.orden = Control_2.orden = n + 1;
    if (Control_1.detener) return;
    int64_t a = ultima;
    while (a >= base && !(en_region_codigo(a) && a % 4 == 0)) a -= 4;
    if (a >= base) lee_instruccion(a);
    if (a != ultima) lee_instruccion(ultima);
}
