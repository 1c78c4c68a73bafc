// Issue stage: issues the instruction in IF_ISS_2 in program order. It
// takes a reorder-buffer entry and, when the operation needs execution, the
// lowest free station of its class; captures the operands that are present
// (register file or completed reorder entry) and the producer tags of the
// others; then renames the destination. Sources are always captured before
// the destination is renamed, and integer register 0 is never renamed.
//
// Control_1.parar tells the driver whether the slot stalled: it is set
// before anything is taken and cleared only once the issue is complete, so
// a stall leaves the machine untouched.
#include <cstdio>
#include <cstring>

#include "etapas.h"
#include "etapas_comun.h"
#include "fatal.h"

namespace {

constexpr const char *UNIDAD = "f_lanzamiento";

reg_t &registro_int(int32_t r) {
    if (r < 0 || r > TAM_REGISTROS) error_interno(UNIDAD, __LINE__, "Registro entero inexistente");
    return Rint[static_cast<size_t>(r)];
}

reg_t &registro_fp(int32_t r) {
    if (r < 0 || r >= TAM_REGISTROS) error_interno(UNIDAD, __LINE__, "Registro de coma flotante inexistente");
    return Rfp[static_cast<size_t>(r)];
}

// Operand of a register: its value when present, else its producer's tag.
void captura(const reg_t &reg, int32_t &Q, valor_t &V) {
    const int32_t t = reg.rob;
    if (t == MARCA_NULA) {
        V = reg.valor;
        Q = MARCA_NULA;
    } else if (RB[static_cast<size_t>(t)].completado) {
        V = RB[static_cast<size_t>(t)].valor;
        Q = MARCA_NULA;
    } else {
        V.int_d = 0;
        Q = t;
    }
}

void inmediato(int32_t &Q, valor_t &V, int64_t valor) {
    V.int_d = valor;
    Q = MARCA_NULA;
}

void renombra_int(int32_t d, int32_t r) {
    if (d != 0) registro_int(d).rob = r;
}

void renombra_fp(int32_t d, int32_t r) { registro_fp(d).rob = r; }

// Lowest free station of a class, or -1.
int32_t estacion_libre(int32_t inicio, int32_t fin) {
    for (int32_t i = inicio; i <= fin; i++)
        if (!RS[static_cast<size_t>(i)].ocupado) return i;
    return -1;
}

// Station filled with what every issue sets; the rest starts clean so no
// field of an earlier occupant survives.
estacion_t &ocupa_estacion(int32_t e, const IF_ISS_t &l, int32_t r) {
    estacion_t &s = RS[static_cast<size_t>(e)];
    s = estacion_t{};
    s.ocupado = 1;
    s.op = l.instruccion.codop;
    s.orden = l.orden;
    s.est = EST_ESPERA;
    s.rob = r;
    s.Q1 = s.Q2 = MARCA_NULA;
    s.tipo_result = RES_VALOR;
    return s;
}

void desplazamiento(estacion_t &s, const instruccion_t &i) {
    s.desp = i.inmediato;
    // Cut to what the station holds.
    std::snprintf(s.desp_texto, sizeof s.desp_texto, "%.*s", static_cast<int>(sizeof s.desp_texto - 1),
                  i.desplazamiento);
}

// The immediate operand of an integer immediate form. `ori` written as such
// (and as the low half of li/la) ORs its 16 bits zero-extended; the
// one-instruction li keeps the sign so that small negatives load whole.
int64_t inmediato_entero(const instruccion_t &i) {
    if (i.codop == OP_ORI && i.formato == FORMATO_INMEDIATO)
        return static_cast<uint16_t>(i.inmediato);
    return i.inmediato;
}

enum class clase_lanzamiento {
    CARGA, ALMACEN, ENTERO_REG, ENTERO_INM, SALTO_1R, SALTO_2R, J, JAL, JR,
    FP_SUMA, FP_COMPARA, FP_MOV, FP_MULT, DESCONOCIDA
};

clase_lanzamiento clasifica(int32_t codop) {
    switch (codop) {
    case OP_LB: case OP_LBU: case OP_LH: case OP_LHU: case OP_LW: case OP_LWU: case OP_LD:
    case OP_L_S: case OP_L_D: case OP_L_PS:
        return clase_lanzamiento::CARGA;
    case OP_SB: case OP_SH: case OP_SW: case OP_SD: case OP_S_S: case OP_S_D: case OP_S_PS:
        return clase_lanzamiento::ALMACEN;
    case OP_AND: case OP_OR: case OP_XOR: case OP_SEQ: case OP_SGE: case OP_SGT: case OP_SLE:
    case OP_SLT: case OP_SNE: case OP_DADD: case OP_DSUB: case OP_DMUL: case OP_DDIV:
    case OP_DSLLV: case OP_DSRAV: case OP_DSRLV: case OP_MOVN: case OP_MOVZ:
        return clase_lanzamiento::ENTERO_REG;
    case OP_ANDI: case OP_ORI: case OP_XORI: case OP_SEQI: case OP_SGEI: case OP_SGTI:
    case OP_SLEI: case OP_SLTI: case OP_SNEI: case OP_DADDI: case OP_DSUBI: case OP_LUI:
    case OP_DSLL: case OP_DSRA: case OP_DSRL:
        return clase_lanzamiento::ENTERO_INM;
    case OP_BEQZ: case OP_BNEZ: case OP_BC1T: case OP_BC1F: return clase_lanzamiento::SALTO_1R;
    case OP_BEQ: case OP_BNE: return clase_lanzamiento::SALTO_2R;
    case OP_J: return clase_lanzamiento::J;
    case OP_JAL: return clase_lanzamiento::JAL;
    case OP_JR: case OP_JALR: return clase_lanzamiento::JR;
    case OP_ADD_S: case OP_SUB_S: case OP_ADD_D: case OP_SUB_D: case OP_ADD_PS: case OP_SUB_PS:
        return clase_lanzamiento::FP_SUMA;
    case OP_C_GT_S: case OP_C_LT_S: case OP_C_EQ_S: case OP_C_NE_S: case OP_C_LE_S: case OP_C_GE_S:
    case OP_C_GT_D: case OP_C_LT_D: case OP_C_EQ_D: case OP_C_NE_D: case OP_C_LE_D: case OP_C_GE_D:
        return clase_lanzamiento::FP_COMPARA;
    case OP_MOV_S: case OP_MOV_D: return clase_lanzamiento::FP_MOV;
    case OP_MUL_S: case OP_DIV_S: case OP_MUL_D: case OP_DIV_D: case OP_MUL_PS: case OP_DIV_PS:
        return clase_lanzamiento::FP_MULT;
    default: return clase_lanzamiento::DESCONOCIDA;
    }
}

// Step 9 of an issue: fills the station and the reorder entry r by
// operation. Returns false when the class has no free station (stall).
bool lanza_por_operacion(const IF_ISS_t &l, int32_t r, const char *unidad) {
    const instruccion_t &i = l.instruccion;
    reorder_t &e = RB[static_cast<size_t>(r)];
    const int32_t rs = i.Rfuente1, rt = i.Rfuente2, rd = i.Rdestino;
    const int64_t imm = i.inmediato;

    // The class's station, or -1 when it needs none.
    auto estacion_de = [](clase_lanzamiento c) -> int32_t {
        switch (c) {
        case clase_lanzamiento::CARGA: return estacion_libre(INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA);
        case clase_lanzamiento::ALMACEN:
            return estacion_libre(INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN);
        case clase_lanzamiento::FP_SUMA: case clase_lanzamiento::FP_COMPARA:
        case clase_lanzamiento::FP_MOV:
            return estacion_libre(INICIO_RS_SUMREST, FIN_RS_SUMREST);
        case clase_lanzamiento::FP_MULT: return estacion_libre(INICIO_RS_MULTDIV, FIN_RS_MULTDIV);
        default: return estacion_libre(INICIO_RS_ENTEROS, FIN_RS_ENTEROS);
        }
    };

    const clase_lanzamiento c = clasifica(i.codop);
    switch (c) {
    case clase_lanzamiento::DESCONOCIDA:
        std::fprintf(stderr, "ERROR (%s:%d): Operacion %d no implementada\n", unidad, __LINE__,
                     i.codop);
        termina(1);
    case clase_lanzamiento::J:
        e.dir = l.PC + 4 + imm;
        e.cond = 1;
        e.completado = 1;
        return true;
    case clase_lanzamiento::JAL:
        e.dir = l.PC + 4 + imm;
        e.cond = 1;
        e.valor.int_d = l.PC + 4;
        e.completado = 1;
        e.dest = TAM_REGISTROS - 1;
        renombra_int(TAM_REGISTROS - 1, r);
        return true;
    default: break;
    }

    const int32_t n = estacion_de(c);
    if (n < 0) return false;
    estacion_t &s = ocupa_estacion(n, l, r);
    switch (c) {
    case clase_lanzamiento::CARGA:
        captura(registro_int(rs), s.Q1, s.V1);
        desplazamiento(s, i);
        e.dest = rd;
        if (es_coma_flotante(i.codop))
            renombra_fp(rd, r);
        else
            renombra_int(rd, r);
        break;
    case clase_lanzamiento::ALMACEN:
        captura(registro_int(rs), s.Q1, s.V1);
        captura(es_coma_flotante(i.codop) ? registro_fp(rt) : registro_int(rt), s.Q2, s.V2);
        desplazamiento(s, i);
        s.conf = 0;
        e.dest = n;
        break;
    case clase_lanzamiento::ENTERO_REG:
        captura(registro_int(rs), s.Q1, s.V1);
        captura(registro_int(rt), s.Q2, s.V2);
        e.dest = rd;
        renombra_int(rd, r);
        break;
    case clase_lanzamiento::ENTERO_INM:
        captura(registro_int(rs), s.Q1, s.V1);
        inmediato(s.Q2, s.V2, inmediato_entero(i));
        e.dest = rd;
        renombra_int(rd, r);
        break;
    case clase_lanzamiento::SALTO_1R:
        captura(registro_int(rs), s.Q1, s.V1);
        inmediato(s.Q2, s.V2, 0);
        s.desp = imm;
        e.dir = l.PC + 4 + imm;
        break;
    case clase_lanzamiento::SALTO_2R:
        captura(registro_int(rs), s.Q1, s.V1);
        captura(registro_int(rt), s.Q2, s.V2);
        s.desp = imm;
        e.dir = l.PC + 4 + imm;
        break;
    case clase_lanzamiento::JR:
        captura(registro_int(rs), s.Q1, s.V1);
        inmediato(s.Q2, s.V2, l.dir_pred);
        s.desp = imm;
        e.pred = 0;
        if (i.codop == OP_JALR) {
            e.valor.int_d = l.PC + 4;
            e.dest = TAM_REGISTROS - 1;
            renombra_int(TAM_REGISTROS - 1, r);
        }
        break;
    case clase_lanzamiento::FP_SUMA:
    case clase_lanzamiento::FP_MULT:
        captura(registro_fp(rs), s.Q1, s.V1);
        captura(registro_fp(rt), s.Q2, s.V2);
        e.dest = rd;
        renombra_fp(rd, r);
        break;
    case clase_lanzamiento::FP_COMPARA:
        captura(registro_fp(rs), s.Q1, s.V1);
        captura(registro_fp(rt), s.Q2, s.V2);
        e.dest = rd;
        renombra_int(rd, r);
        break;
    case clase_lanzamiento::FP_MOV:
        captura(registro_fp(rs), s.Q1, s.V1);
        inmediato(s.Q2, s.V2, registro_fp(rt).valor.int_d);
        e.dest = rd;
        renombra_fp(rd, r);
        break;
    default: break;
    }
    return true;
}

}  // namespace

void lanza_instruccion(const char *unidad) {
    const IF_ISS_t &l = IF_ISS_2;
    const int32_t codop = l.instruccion.codop;
    PC_ISS = l.PC;
    if (Control_2.anular || l.lanzada) {
        Control_1.parar = 0;
        return;
    }
    if (Control_1.anular || l.anulada) {
        presentacion.muestra_fase("X", l.orden, 0);
        return;
    }
    if (Control_1.parar || Control_1.detener) {
        presentacion.muestra_fase("i", l.orden, 0);
        Control_1.parar = 1;
        return;
    }
    if (codop != OP_NOP) presentacion.muestra_fase("I", l.orden, codop == OP_TRAP);

    Control_1.parar = 1;
    if (RB_long == TAM_REORDER) return;

    const int32_t r = RB_fin;
    reorder_t &e = RB[static_cast<size_t>(r)];
    e = reorder_t{};
    e.dest = MARCA_NULA;
    e.pred = l.prediccion;
    e.exc = l.excepcion;
    e.info_pred = l.info_pred;
    e.dir_pred = l.dir_pred;

    if (codop == OP_NOP) {
        Control_1.parar = 0;
        return;
    }
    if (codop == OP_TRAP) {
        e.completado = 1;
        e.cond = 0;
        if (e.exc == 0 || e.exc > 32) e.exc = l.instruccion.inmediato + 32;
        Control_1.detener = 1;
    } else if (!lanza_por_operacion(l, r, unidad)) {
        return;
    }
    e.ocupado = 1;
    e.op = codop;
    e.orden = l.orden;
    e.pc = l.PC;
    RB_long += 1;
    Control_1.parar = 0;
    RB_fin = (r + 1) % TAM_REORDER;
}

void fase_ISS() {
    const int32_t codop = IF_ISS_2.instruccion.codop;
    if (codop >= OP_L_D && codop <= OP_DIV_D) {
        fase_ISS_alum();
        return;
    }
    lanza_instruccion(UNIDAD);
}
