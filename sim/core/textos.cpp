// Shared texts; see textos.h.
#include "textos.h"

#include <cinttypes>
#include <cstdio>

#include "memoria.h"
#include "programa.h"
#include "simbolos.h"

// The HTML color of the mnemonic for each operator class. Any other class is grey.
static const char *color_clase(clase_operador c) {
    switch (c) {
    case ENTEROS: return "#000080";
    case SUMREST: return "#006000";
    case MULTDIV: return "#800000";
    case DIRECCIONES: return "#804000";
    default: return "#404040";
    }
}

// Immediate as written in the source, or its value.
static const char *texto_inmediato(const instruccion_t &i, char *tmp, size_t n) {
    // The displacement's source text is used when it is non-empty. Otherwise the immediate is
    // written in decimal into `tmp`, so the returned pointer may be `tmp` and must not outlive it.
    if (const char *t = texto_desplazamiento(i); t[0]) return t;
    std::snprintf(tmp, n, "%d", i.inmediato);
    return tmp;
}

char *texto_instruccion(char *buf, size_t n, const instruccion_t &i, int color) {
    const operacion_t *o = busca_operacion(i.codop);
    if (!o) {
        std::snprintf(buf, n, "??? (%d)", i.codop);
        return buf;
    }
    // trap 223 is how the assembler writes syscall.
    const char *nombre = i.codop == OP_TRAP && i.formato == 0 ? "syscall" : o->mnemonico;
    // syscall takes no operands, so it drops the trap's literal.
    forma_operandos forma = i.codop == OP_TRAP && i.formato == 0 ? F_NINGUNO : o->forma;
    char mnem[64];
    // The colored mnemonic is a font tag around the name, limited to 64 bytes by snprintf.
    if (color)
        std::snprintf(mnem, sizeof mnem, "<font color=\"%s\">%s</font>", color_clase(o->clase),
                      nombre);
    else
        std::snprintf(mnem, sizeof mnem, "%s", nombre);
    char tmp[32];
    const char *inm = texto_inmediato(i, tmp, sizeof tmp);
    const int d = i.Rdestino, s1 = i.Rfuente1, s2 = i.Rfuente2;
    switch (forma) {
    case F_NINGUNO: std::snprintf(buf, n, "%s", mnem); break;
    case F_LITERAL: std::snprintf(buf, n, "%s %s", mnem, inm); break;
    case F_CARGA: std::snprintf(buf, n, "%s r%d,%s(r%d)", mnem, d, inm, s1); break;
    // In a store the register written to memory is Rfuente2 and the base register is Rfuente1, so
    // the operands read "rs2,imm(rs1)".
    case F_ALMACEN: std::snprintf(buf, n, "%s r%d,%s(r%d)", mnem, s2, inm, s1); break;
    case F_CARGA_FP: std::snprintf(buf, n, "%s f%d,%s(r%d)", mnem, d, inm, s1); break;
    case F_ALMACEN_FP: std::snprintf(buf, n, "%s f%d,%s(r%d)", mnem, s2, inm, s1); break;
    case F_R_R_R: std::snprintf(buf, n, "%s r%d,r%d,r%d", mnem, d, s1, s2); break;
    case F_R_R_INM: std::snprintf(buf, n, "%s r%d,r%d,%s", mnem, d, s1, inm); break;
    case F_R_INM: std::snprintf(buf, n, "%s r%d,%s", mnem, d, inm); break;
    // Branches that test one register print the source register and then the target. The
    // two-register form below prints both sources first.
    case F_R_DESTINO: std::snprintf(buf, n, "%s r%d,%s", mnem, s1, inm); break;
    case F_R_R_DESTINO: std::snprintf(buf, n, "%s r%d,r%d,%s", mnem, s1, s2, inm); break;
    case F_DESTINO_FP:
    // Floating-point branches and plain jumps show only the target.
    case F_DESTINO: std::snprintf(buf, n, "%s %s", mnem, inm); break;
    case F_R: std::snprintf(buf, n, "%s r%d", mnem, s1); break;
    case F_F_F_F: std::snprintf(buf, n, "%s f%d,f%d,f%d", mnem, d, s1, s2); break;
    case F_COMPARA: std::snprintf(buf, n, "%s f%d,f%d", mnem, s1, s2); break;
    case F_F_F: std::snprintf(buf, n, "%s f%d,f%d", mnem, d, s1); break;
    }
    return buf;
}

char *imprime_instruccion_color(char *buf, size_t n, int64_t dir, int color) {
    // The result is an empty string when no memory is loaded, when the address is outside the code
    // region, or when it is not a multiple of 4.
    if (n) buf[0] = '\0';
    if (!mmem || dir_a_region(mmem, dir) != REGION_CODIGO || dir % 4 != 0) return buf;
    instruccion_t i = lee_mem_instruc(mmem, dir);
    return texto_instruccion(buf, n, i, color);
}

char *imprime_operacion(char *buf, size_t n, int32_t codop) {
    std::snprintf(buf, n, "%s", nombre_operacion(codop));
    return buf;
}

char *imprime_codigo(char *buf, size_t n, int32_t e) {
    struct rango_t {
        const char *nombre;
        int32_t inicio, fin;
    };
    const rango_t rangos[] = {
        {"INT", INICIO_RS_ENTEROS, FIN_RS_ENTEROS},
        {"ADD", INICIO_RS_SUMREST, FIN_RS_SUMREST},
        {"MUL", INICIO_RS_MULTDIV, FIN_RS_MULTDIV},
        {"LB", INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA},
        {"SB", INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN},
    };
    // The ranges are inclusive and the number is 1-based. For example, INICIO_RS_SUMREST + 2
    // prints "ADD3". An entry in no range prints "-".
    for (const rango_t &r : rangos)
        if (e >= r.inicio && e <= r.fin) {
            std::snprintf(buf, n, "%s%d", r.nombre, e - r.inicio + 1);
            return buf;
        }
    std::snprintf(buf, n, "-");
    return buf;
}

const char *texto_predictor(int32_t tipo) {
    switch (tipo) {
    case PRED_HIBRIDO: return "Híbrido (local y global con selector)";
    case PRED_GLOBAL_SAT: return "Global con saturación";
    case PRED_GLOBAL_HIST: return "Global con histéresis";
    case PRED_LOCAL_SAT: return "BTB con historia local y saturación";
    case PRED_LOCAL_HIST: return "BTB con historia local e histéresis";
    case PRED_1BIT: return "BTB de 1 bit";
    case PRED_2BIT_HIST: return "BTB de 2 bits con histéresis";
    case PRED_2BIT_SAT: return "BTB de 2 bits con saturación";
    case PRED_PERFECTO: return "Perfecto";
    case PRED_CLARIVIDENTE: return "BTB con predictor perfecto";
    case PRED_NOT_TAKEN: return "Predict-not-taken";
    default: return "Desconocido";
    }
}

char *imprime_tipo_predictor(char *buf, size_t n) {
    std::snprintf(buf, n, "%s", texto_predictor(tipo_predictor));
    return buf;
}

// Stores report their access width, and the listed floating-point operations their format. nop,
// trap, j and jr report 0. Any other known opcode is DWORD and an unknown one is 0.
int32_t obtener_tipo(int32_t codop) {
    switch (codop) {
    case OP_SB: return TIPO_BYTE;
    case OP_SH: return TIPO_HALF;
    case OP_SW: return TIPO_WORD;
    case OP_SD: return TIPO_DWORD;
    case OP_L_S: case OP_S_S: case OP_ADD_S: case OP_SUB_S: case OP_MUL_S: case OP_DIV_S:
    case OP_MOV_S:
        return TIPO_FLOAT;
    case OP_L_PS: case OP_S_PS: case OP_ADD_PS: case OP_SUB_PS: case OP_MUL_PS: case OP_DIV_PS:
        return TIPO_PS;
    case OP_L_D: case OP_S_D: case OP_ADD_D: case OP_SUB_D: case OP_MUL_D: case OP_DIV_D:
    case OP_MOV_D:
        return TIPO_DOUBLE;
    case OP_NOP: case OP_TRAP: case OP_J: case OP_JR:
        return 0;
    default:
        return busca_operacion(codop) ? TIPO_DWORD : 0;
    }
}

int32_t tipo_operandos(int32_t codop) {
    // The comparisons are tested as opcode ranges, which relies on each comparison family having
    // consecutive codes. Their operands are float or double; everything else falls back to
    // obtener_tipo.
    if (codop >= OP_C_GT_S && codop <= OP_C_GE_S) return TIPO_FLOAT;
    if (codop >= OP_C_GT_D && codop <= OP_C_GE_D) return TIPO_DOUBLE;
    return obtener_tipo(codop);
}

const char *texto_direccion(char *buf, size_t n, int64_t dir) {
    // A label is printed only with f_etiquetas and when a symbol sits at that address. Otherwise
    // the hex form has at least four digits, so for example 0x40 prints "0x0040".
    if (f_etiquetas)
        if (const char *etiqueta = ts_simbolo_direccion(programa.ts, dir)) return etiqueta;
    std::snprintf(buf, n, "0x%04" PRIx64, static_cast<uint64_t>(dir));
    return buf;
}

char *valor2str(char *buf, size_t n, valor_t v, int32_t tipo) {
    switch (tipo) {
    // All integer widths print the full 64-bit int_d.
    case TIPO_BYTE: case TIPO_HALF: case TIPO_WORD: case TIPO_DWORD:
        std::snprintf(buf, n, "%" PRId64, v.int_d);
        break;
    case TIPO_FLOAT: std::snprintf(buf, n, "%.2f", static_cast<double>(v.fp_s)); break;
    case TIPO_PS:
        std::snprintf(buf, n, "%.2f,%.2f", static_cast<double>(v.fp_ps[0]),
                      static_cast<double>(v.fp_ps[1]));
        break;
    case TIPO_DOUBLE: std::snprintf(buf, n, "%.2f", v.fp_d); break;
    default:
        // An unknown type gives an empty string instead of leaving the buffer untouched.
        if (n) buf[0] = '\0';
    }
    return buf;
}

// The block is the 1-based index of the object whose code range [inicio, final) holds the address.
// An address outside code gives 0, and code in no object's range gives 1.
int32_t bloque_instruccion(int64_t dir) {
    if (!mmem || dir_a_region(mmem, dir) != REGION_CODIGO) return 0;
    for (int32_t i = 0; i < programa.n_objetos; i++) {
        const region_t &r = programa.objetos[i].memoria.region[REGION_CODIGO];
        if (dir >= r.inicio && dir < r.final) return i + 1;
    }
    return 1;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), then pads with spaces to
// `ancho`. For example, "Máximo" is 7 bytes but 6 characters. Longer text is printed whole, not
// cut.
void imprime_columna(const char *texto, int ancho) {
    int caracteres = 0;
    for (const char *c = texto; *c; c++)
        if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) caracteres++;  // not a continuation byte
    std::fputs(texto, stdout);
    for (; caracteres < ancho; caracteres++) std::fputc(' ', stdout);
}
