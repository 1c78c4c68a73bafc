// Cells of the state reports; see celdas.h.
#include "celdas.h"

#include <algorithm>
#include <cstdio>

#include "textos.h"

// Busy is tested first, so a busy entry is ocupada even though its orden is also nonzero.
uso_entrada uso_de(const reorder_t &e) {
    return e.ocupado ? uso_entrada::ocupada : e.orden != 0 ? uso_entrada::antigua : uso_entrada::libre;
}

uso_entrada uso_de(const estacion_t &s) {
    return s.ocupado ? uso_entrada::ocupada : s.orden != 0 ? uso_entrada::antigua : uso_entrada::libre;
}

// The destination is chosen by the first matching class of op: stores, then jal/jalr, then other
// branches and jumps, then compares, then any op but nop and trap. So jal gets D_ENLACE, never
// D_DIRECCION, though c.salto is also set for it.
celdas_rob_t celdas_rob(const reorder_t &e) {
    celdas_rob_t c{};
    const int32_t op = e.op;
    c.salto = es_salto(op);
    if (es_almacen(op)) {
        c.destino = celdas_rob_t::D_BUFFER;
    } else if (op == OP_JAL || op == OP_JALR) {
        c.destino = celdas_rob_t::D_ENLACE;
        c.enlace_completo = e.completado != 0;
    } else if (c.salto) {
        // jr shows no target until it completes and leaves destino as D_NINGUNO; every other
        // branch shows its address at once.
        if (op != OP_JR || e.completado) c.destino = celdas_rob_t::D_DIRECCION;
    } else if (es_compara(op)) {
        c.destino = celdas_rob_t::D_FPSR;
    } else if (op != OP_NOP && op != OP_TRAP) {
        c.destino = celdas_rob_t::D_REGISTRO;
        c.letra = es_coma_flotante(op) ? 'F' : 'R';
    }
    // An entry that is not completed keeps the zeroed V_NINGUNO and tipo 0.
    if (!e.completado) return c;
    // Register jumps are tested before the general jump case, so they get V_ACIERTO rather than
    // V_SALTO.
    if (es_salto_registro(op)) c.valor = celdas_rob_t::V_ACIERTO;
    else if (c.salto) c.valor = celdas_rob_t::V_SALTO;
    else if (es_compara(op)) c.valor = celdas_rob_t::V_CIERTO;
    else if (op == OP_MOVN || op == OP_MOVZ) c.valor = celdas_rob_t::V_MOVIMIENTO;
    else if (c.destino == celdas_rob_t::D_REGISTRO) c.valor = celdas_rob_t::V_DATO;
    c.tipo = obtener_tipo(op);
    return c;
}

celdas_estacion_t celdas_estacion(const estacion_t &s) {
    celdas_estacion_t c{};
    if (s.est == EST_EJECUCION) {
        c.estado = celdas_estacion_t::E_PROGRESO;
        // An operator index outside 0..MAX_OPERADORES-1 leaves operador null instead of indexing
        // Op.
        c.operador = s.operador >= 0 && s.operador < MAX_OPERADORES ? &Op[s.operador] : nullptr;
    } else if (s.est == EST_FINALIZADA) {
        c.estado = celdas_estacion_t::E_FIN;
        // A fault wins over every branch class, but only when both the result type and the
        // exception code say so.
        if (s.tipo_result == RES_EXCEPCION && s.excepcion)
            c.resultado = celdas_estacion_t::R_EXCEPCION;
        else if (es_salto_condicional(s.op))
            c.resultado = celdas_estacion_t::R_CONDICION;
        else if (s.op == OP_J || s.op == OP_JAL)
            c.resultado = celdas_estacion_t::R_SALTO_FIJO;
        else if (es_salto_registro(s.op))
            c.resultado = celdas_estacion_t::R_DESTINO;
        else
            c.resultado = celdas_estacion_t::R_VALOR;
    }
    return c;
}

std::string escapa_html(const char *texto) {
    std::string r;
    const auto *p = reinterpret_cast<const unsigned char *>(texto);
    char ref[16];
    while (*p) {
        unsigned c = *p;
        switch (c) {
        case '<': r += "&lt;"; p++; continue;
        case '>': r += "&gt;"; p++; continue;
        case '&': r += "&amp;"; p++; continue;
        case '"': r += "&quot;"; p++; continue;
        case '\'': r += "&#39;"; p++; continue;
        case '`': r += "&#96;"; p++; continue;
        case '\\': r += "&#92;"; p++; continue;
        case '$': r += "&#36;"; p++; continue;
        default: break;
        }
        if (c < 0x80) {
            // ASCII control bytes and DEL become a space.
            r += static_cast<char>(c >= 0x20 && c != 0x7f ? c : ' ');
            p++;
            continue;
        }
        // UTF-8 sequence: its code point as a reference, U+FFFD if invalid.
        int largo = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        if (c >= 0xf5) largo = 0;
        uint32_t cp = largo == 4 ? c & 0x07 : largo == 3 ? c & 0x0f : c & 0x1f;
        int i = 1;
        // Decoding stops at the first byte that is not a continuation, so a cut-short sequence
        // leaves i below largo. For example, é is C3 A9: (0x03<<6)|0x29 = 0xE9, which gives
        // "&#233;".
        for (; i < largo && (p[i] & 0xc0) == 0x80; i++) cp = (cp << 6) | (p[i] & 0x3f);
        bool valido = largo > 0 && i == largo && !(largo == 3 && cp < 0x800) &&
                      !(largo == 4 && (cp < 0x10000 || cp > 0x10ffff)) &&
                      !(cp >= 0xd800 && cp <= 0xdfff);
        std::snprintf(ref, sizeof ref, "&#%u;", valido ? cp : 0xfffdu);
        r += ref;
        // On invalid input only the bytes already read are skipped. For E2 'A', i is 1, so one
        // U+FFFD is written and 'A' is then handled on its own.
        p += valido ? largo : std::max(i, 1);
    }
    return r;
}

std::string marca_diferencia(const char *valor, const char *grabado) {
    std::string r = "<font color=\"red\"><b>";
    // valor is appended unchanged; only the recorded text goes through escapa_html.
    r += valor;
    r += "</b></font><br><small>(firma: ";
    r += escapa_html(grabado);
    r += ")</small>";
    return r;
}
