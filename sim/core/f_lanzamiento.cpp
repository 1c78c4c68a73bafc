// Issue stage: issues the instruction in IF_ISS_2 (or in the way's latch
// the driver hands over, fase_ISS_de) in program order. It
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
#include "explica.h"
#include "fatal.h"

namespace {

constexpr const char *UNIDAD = UNIDAD_LANZAMIENTO;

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
    // -x follows what each instruction waited for.
    if (f_explica) explica_operando(reg);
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
// field of an earlier occupant survives. Field by field: clearing the whole
// record would also write the 64 bytes of desp_texto, read only up to its
// first zero.
estacion_t &ocupa_estacion(int32_t e, const IF_ISS_t &l, int32_t r) {
    estacion_t &s = RS[static_cast<size_t>(e)];
    s.ocupado = 0;
    marca_estacion(e, 1);
    anota_tocada(e);
    s.op = l.instruccion.codop;
    s.Q1 = s.Q2 = MARCA_NULA;
    s.V1.int_d = s.V2.int_d = 0;
    s.dir = s.desp = 0;
    s.desp_texto[0] = '\0';
    s.conf = 0;
    s.est = EST_ESPERA;
    s.operador = 0;
    s.result.int_d = 0;
    s.cond = 0;
    s.rob = r;
    s.excepcion = EXC_NINGUNA;
    s.tipo_result = RES_VALOR;
    s.orden = l.orden;
    return s;
}
// Every field of a station is set above: a record that grows needs its new
// fields set there.
static_assert(sizeof(estacion_t) == 168);

void desplazamiento(estacion_t &s, const instruccion_t &i) {
    s.desp = i.inmediato;
    // Cut to what the station holds (a copy by hand: this runs for every
    // memory operation issued, and snprintf would cost more than the issue).
    const char *texto = texto_desplazamiento(i);
    const size_t largo = strnlen(texto, sizeof s.desp_texto - 1);
    std::memcpy(s.desp_texto, texto, largo);
    s.desp_texto[largo] = '\0';
}

// The immediate operand of an integer immediate form. `ori` written as such
// (and as the low half of li/la) ORs its 16 bits zero-extended; the
// one-instruction li keeps the sign so that small negatives load whole.
int64_t inmediato_entero(const instruccion_t &i) {
    if (i.codop == OP_ORI && i.formato == FORMATO_INMEDIATO)
        return static_cast<uint16_t>(i.inmediato);
    return i.inmediato;
}

// One row of the per-operation issue table: which station class, where
// each operand comes from, what the destination is, and which immediate
// field the station or the reorder entry keeps.
enum class estaciones { NINGUNA, ENTEROS, SUMREST, MULTDIV, CARGA, ALMACEN };
enum class operando {
    NINGUNO,       // tag 4096, value 0
    INT_RS, FP_RS,
    INT_RT, FP_RT,
    INMEDIATO,     // the instruction's immediate (ori: zero-extended)
    CERO,
    PREDICHO,      // the target predicted at fetch (jump-register)
    VALOR_FP_RT,   // the value of FP register rt, whatever its producer
};
enum class destino_t {
    NINGUNO,
    INT_RD, FP_RD,
    R31,           // the link register; its value pc + 4 is known at issue
    BUFFER,        // stores: the reorder entry names their buffer
};
enum class extra_t {
    NINGUNO,
    MEMORIA,       // desp and its text
    SALTO,         // desp, and the entry's dir = pc + 4 + imm
    SALTO_HECHO,   // j, jal: taken and complete at issue
    SALTO_REGISTRO,  // jr, jalr: desp; judged against the predicted target
};

struct fila_lanzamiento_t {
    estaciones clase;
    operando op1, op2;
    destino_t destino;
    extra_t extra;
};

constexpr fila_lanzamiento_t CARGA_INT{estaciones::CARGA, operando::INT_RS, operando::NINGUNO,
                                       destino_t::INT_RD, extra_t::MEMORIA};
constexpr fila_lanzamiento_t CARGA_FP{estaciones::CARGA, operando::INT_RS, operando::NINGUNO,
                                      destino_t::FP_RD, extra_t::MEMORIA};
constexpr fila_lanzamiento_t ALMACEN_INT{estaciones::ALMACEN, operando::INT_RS, operando::INT_RT,
                                         destino_t::BUFFER, extra_t::MEMORIA};
constexpr fila_lanzamiento_t ALMACEN_FP{estaciones::ALMACEN, operando::INT_RS, operando::FP_RT,
                                        destino_t::BUFFER, extra_t::MEMORIA};
constexpr fila_lanzamiento_t ENTERO_REG{estaciones::ENTEROS, operando::INT_RS, operando::INT_RT,
                                        destino_t::INT_RD, extra_t::NINGUNO};
constexpr fila_lanzamiento_t ENTERO_INM{estaciones::ENTEROS, operando::INT_RS, operando::INMEDIATO,
                                        destino_t::INT_RD, extra_t::NINGUNO};
constexpr fila_lanzamiento_t SALTO_1R{estaciones::ENTEROS, operando::INT_RS, operando::CERO,
                                      destino_t::NINGUNO, extra_t::SALTO};
constexpr fila_lanzamiento_t SALTO_2R{estaciones::ENTEROS, operando::INT_RS, operando::INT_RT,
                                      destino_t::NINGUNO, extra_t::SALTO};
constexpr fila_lanzamiento_t J{estaciones::NINGUNA, operando::NINGUNO, operando::NINGUNO,
                               destino_t::NINGUNO, extra_t::SALTO_HECHO};
constexpr fila_lanzamiento_t JAL{estaciones::NINGUNA, operando::NINGUNO, operando::NINGUNO,
                                 destino_t::R31, extra_t::SALTO_HECHO};
constexpr fila_lanzamiento_t JR{estaciones::ENTEROS, operando::INT_RS, operando::PREDICHO,
                                destino_t::NINGUNO, extra_t::SALTO_REGISTRO};
constexpr fila_lanzamiento_t JALR{estaciones::ENTEROS, operando::INT_RS, operando::PREDICHO,
                                  destino_t::R31, extra_t::SALTO_REGISTRO};
constexpr fila_lanzamiento_t FP_SUMA{estaciones::SUMREST, operando::FP_RS, operando::FP_RT,
                                     destino_t::FP_RD, extra_t::NINGUNO};
constexpr fila_lanzamiento_t FP_COMPARA{estaciones::SUMREST, operando::FP_RS, operando::FP_RT,
                                        destino_t::INT_RD, extra_t::NINGUNO};
constexpr fila_lanzamiento_t FP_MOV{estaciones::SUMREST, operando::FP_RS, operando::VALOR_FP_RT,
                                    destino_t::FP_RD, extra_t::NINGUNO};
constexpr fila_lanzamiento_t FP_MULT{estaciones::MULTDIV, operando::FP_RS, operando::FP_RT,
                                     destino_t::FP_RD, extra_t::NINGUNO};

// The row of an operation code, or nullptr for codes issue does not know.
const fila_lanzamiento_t *fila_de(int32_t codop) {
    switch (codop) {
    case OP_LB: case OP_LBU: case OP_LH: case OP_LHU: case OP_LW: case OP_LWU: case OP_LD:
        return &CARGA_INT;
    case OP_L_S: case OP_L_D: case OP_L_PS: return &CARGA_FP;
    case OP_SB: case OP_SH: case OP_SW: case OP_SD: return &ALMACEN_INT;
    case OP_S_S: case OP_S_D: case OP_S_PS: return &ALMACEN_FP;
    case OP_AND: case OP_OR: case OP_XOR: case OP_SEQ: case OP_SGE: case OP_SGT: case OP_SLE:
    case OP_SLT: case OP_SNE: case OP_DADD: case OP_DSUB: case OP_DMUL: case OP_DDIV:
    case OP_DSLLV: case OP_DSRAV: case OP_DSRLV: case OP_MOVN: case OP_MOVZ:
        return &ENTERO_REG;
    case OP_ANDI: case OP_ORI: case OP_XORI: case OP_SEQI: case OP_SGEI: case OP_SGTI:
    case OP_SLEI: case OP_SLTI: case OP_SNEI: case OP_DADDI: case OP_DSUBI: case OP_LUI:
    case OP_DSLL: case OP_DSRA: case OP_DSRL:
        return &ENTERO_INM;
    case OP_BEQZ: case OP_BNEZ: case OP_BC1T: case OP_BC1F: return &SALTO_1R;
    case OP_BEQ: case OP_BNE: return &SALTO_2R;
    case OP_J: return &J;
    case OP_JAL: return &JAL;
    case OP_JR: return &JR;
    case OP_JALR: return &JALR;
    case OP_ADD_S: case OP_SUB_S: case OP_ADD_D: case OP_SUB_D: case OP_ADD_PS: case OP_SUB_PS:
        return &FP_SUMA;
    case OP_C_GT_S: case OP_C_LT_S: case OP_C_EQ_S: case OP_C_NE_S: case OP_C_LE_S: case OP_C_GE_S:
    case OP_C_GT_D: case OP_C_LT_D: case OP_C_EQ_D: case OP_C_NE_D: case OP_C_LE_D: case OP_C_GE_D:
        return &FP_COMPARA;
    case OP_MOV_S: case OP_MOV_D: return &FP_MOV;
    case OP_MUL_S: case OP_DIV_S: case OP_MUL_D: case OP_DIV_D: case OP_MUL_PS: case OP_DIV_PS:
        return &FP_MULT;
    default: return nullptr;
    }
}

// Lowest free station of the row's class, -1 when all are busy.
int32_t estacion_de(estaciones c) {
    switch (c) {
    case estaciones::ENTEROS: return estacion_libre(INICIO_RS_ENTEROS, FIN_RS_ENTEROS);
    case estaciones::SUMREST: return estacion_libre(INICIO_RS_SUMREST, FIN_RS_SUMREST);
    case estaciones::MULTDIV: return estacion_libre(INICIO_RS_MULTDIV, FIN_RS_MULTDIV);
    case estaciones::CARGA: return estacion_libre(INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA);
    case estaciones::ALMACEN: return estacion_libre(INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN);
    default: return -1;
    }
}

void operando_de(operando o, const IF_ISS_t &l, int32_t &Q, valor_t &V) {
    const instruccion_t &i = l.instruccion;
    switch (o) {
    case operando::NINGUNO: inmediato(Q, V, 0); break;
    case operando::INT_RS: captura(registro_int(i.Rfuente1), Q, V); break;
    case operando::FP_RS: captura(registro_fp(i.Rfuente1), Q, V); break;
    case operando::INT_RT: captura(registro_int(i.Rfuente2), Q, V); break;
    case operando::FP_RT: captura(registro_fp(i.Rfuente2), Q, V); break;
    case operando::INMEDIATO: inmediato(Q, V, inmediato_entero(i)); break;
    case operando::CERO: inmediato(Q, V, 0); break;
    case operando::PREDICHO: inmediato(Q, V, l.dir_pred); break;
    case operando::VALOR_FP_RT: inmediato(Q, V, registro_fp(i.Rfuente2).valor.int_d); break;
    }
}

// The operation's row; stops on a code issue does not know. Asked before
// the reorder entry is touched, so that a stall for want of a station
// leaves the entry as it was.
const fila_lanzamiento_t &fila_conocida(int32_t codop, const char *unidad) {
    const fila_lanzamiento_t *f = fila_de(codop);
    if (!f) {
        std::fprintf(stderr, "ERROR (%s:%d): Operacion %d no implementada\n", unidad, __LINE__,
                     codop);
        termina(1);
    }
    return *f;
}

// Step 9 of an issue: fills station n (the row's free station, -1 for
// rows without one) and the reorder entry r by the operation's row.
void lanza_por_operacion(const IF_ISS_t &l, int32_t r, const fila_lanzamiento_t *f, int32_t n) {
    const instruccion_t &i = l.instruccion;
    reorder_t &e = RB[static_cast<size_t>(r)];
    if (f->clase != estaciones::NINGUNA) {
        estacion_t &s = ocupa_estacion(n, l, r);
        // Sources before the destination is renamed.
        operando_de(f->op1, l, s.Q1, s.V1);
        operando_de(f->op2, l, s.Q2, s.V2);
        anota_espera(n);
        anota_preparable(n);
        if (f->extra == extra_t::MEMORIA)
            desplazamiento(s, i);
        else if (f->extra != extra_t::NINGUNO)
            s.desp = i.inmediato;
    }
    switch (f->extra) {
    case extra_t::SALTO: e.dir = l.PC + 4 + i.inmediato; break;
    case extra_t::SALTO_HECHO:
        e.dir = l.PC + 4 + i.inmediato;
        e.cond = 1;
        e.completado = 1;
        break;
    case extra_t::SALTO_REGISTRO: e.pred = 0; break;
    default: break;
    }
    switch (f->destino) {
    case destino_t::NINGUNO: break;
    case destino_t::INT_RD:
        e.dest = i.Rdestino;
        renombra_int(i.Rdestino, r);
        break;
    case destino_t::FP_RD:
        e.dest = i.Rdestino;
        renombra_fp(i.Rdestino, r);
        break;
    case destino_t::R31:
        e.valor.int_d = l.PC + 4;
        e.dest = TAM_REGISTROS - 1;
        renombra_int(TAM_REGISTROS - 1, r);
        break;
    case destino_t::BUFFER: e.dest = n; break;
    }
}

}  // namespace

// The issue proper, out of line: most calls of a wide machine stop in
// lanza_instruccion, and should not pay for saving what this part needs.
void toma_entrada(const IF_ISS_t &l, int32_t codop, const char *unidad) {
    const int32_t r = RB_fin;
    reorder_t &e = RB[static_cast<size_t>(r)];
    auto copia_prediccion = [&l](reorder_t &d) {
        d.pred = l.prediccion;
        d.exc = l.excepcion;
        d.info_pred = l.info_pred;
        d.dir_pred = l.dir_pred;
    };
    // An entry that is not taken keeps what the reports show of its last
    // occupant; only the fetch snapshot is copied into it. Whether it is
    // taken is known before it is touched: the row and its free station.
    const fila_lanzamiento_t *f = nullptr;
    int32_t n = -1;
    if (codop != OP_NOP && codop != OP_TRAP) {
        f = &fila_conocida(codop, unidad);
        n = estacion_de(f->clase);
    }
    if (codop == OP_NOP || (f && f->clase != estaciones::NINGUNA && n < 0)) {
        copia_prediccion(e);
        if (codop == OP_NOP) Control_1.parar = 0;
        return;
    }
    e = reorder_t{};
    e.dest = MARCA_NULA;
    copia_prediccion(e);

    if (codop == OP_TRAP) {
        e.completado = 1;
        e.cond = 0;
        if (e.exc == 0 || e.exc > 32) e.exc = l.instruccion.inmediato + 32;
        Control_1.detener = 1;
    } else {
        lanza_por_operacion(l, r, f, n);
    }
    e.ocupado = 1;
    e.op = codop;
    e.orden = l.orden;
    e.pc = l.PC;
    RB_long += 1;
    Control_1.parar = 0;
    RB_fin = (r + 1) % TAM_REORDER;
}

void fase_ISS() { fase_ISS_de(IF_ISS_2); }
