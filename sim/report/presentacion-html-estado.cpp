// HTML report, per-cycle state and predictor pages (slots 4 and 6) and the
// data-memory table the index and final pages show too. Every state cell
// goes through td (and so through the signatures); what a reorder-buffer
// or station cell holds comes from celdas, worded here.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "celdas.h"
#include "html-marco.h"
#include "memoria.h"
#include "presentacion-html.h"
#include "programa.h"
#include "simbolos.h"

using namespace marco_html;

// ================================================================ texts

char *itobin(int32_t v, char *texto, int32_t bits) {
    // Shows the low bits of v, most significant first, with bits clamped to 0..31. texto needs n+1
    // bytes. Example: v = 5, bits = 4 gives "0101".
    int32_t n = std::clamp(bits, 0, 31);
    for (int32_t i = 0; i < n; i++) texto[i] = (v >> (n - 1 - i)) & 1 ? '1' : '0';
    texto[n] = '\0';
    return texto;
}

// Room the counter text needs.
constexpr size_t TAM_TEXTO_CONTADOR = 64;

char *imprime_estado_predictor_n_html(char *texto, int32_t contador, int32_t bits) {
    // The counter's upper half predicts taken. With bits = 2 the threshold is 2: counters 0 and 1
    // print orange "NO Salta", 2 and 3 print green "Salta".
    int64_t umbral = int64_t{1} << std::clamp(bits - 1, 0, 30);
    if (contador < umbral)
        std::snprintf(texto, TAM_TEXTO_CONTADOR, "<font color=\"orange\">(%d) NO Salta</font>",
                      contador);
    else
        std::snprintf(texto, TAM_TEXTO_CONTADOR, "<font color=\"green\">(%d) Salta</font>",
                      contador);
    return texto;
}

// ================================================================ state page

static void imprime_registros(bool fp) {
    const char *letra = fp ? "F" : "R";
    // Each register file gets one table with three rows: register names (integer ones also show
    // nombre_int_reg), the producing ROB tag, and the value.
    nueva_tabla(fp ? "Rfp" : "Rint");
    FILE *f = f_salida;
    std::fputs(TABLA, f);
    std::fputs("<tr bgcolor=\"#ccddff\"><td bgcolor=\"white\">&nbsp;</td>", f);
    for (int i = 0; i < TAM_REGISTROS; i++) {
        if (fp) std::fprintf(f, "<td>F%d</td>", i);
        else std::fprintf(f, "<td>R%d<br>(%s)</td>", i, nombre_int_reg[i]);
    }
    std::fputs("</tr>\n<tr><td bgcolor=\"#ddeeff\">rob</td>", f);
    char texto[64];
    for (int i = 0; i < TAM_REGISTROS; i++) {
        int32_t rob = fp ? Rfp[i].rob : Rint[i].rob;
        // A register waiting on a ROB entry has both its rob and valor cells shaded orange; the
        // others are grey.
        bool pendiente = rob != MARCA_NULA;
        td(pendiente ? " bgcolor=\"#ffddaa\"" : " bgcolor=\"#eeeeee\"", letra, i, ".rob",
           etiqueta_rob(texto, sizeof texto, rob));
    }
    std::fputs("</tr>\n<tr><td bgcolor=\"#ddeeff\">valor</td>", f);
    for (int i = 0; i < TAM_REGISTROS; i++) {
        int32_t rob = fp ? Rfp[i].rob : Rint[i].rob;
        int32_t tipo = 0;
        valor_t v;
        if (fp) {
            v.int_d = lee_fp_reg(i, &tipo, nullptr);
            valor2str(texto, sizeof texto, v, tipo ? tipo : TIPO_DOUBLE);  // never written: 0.00
        } else {
            // Integer registers are always printed as a 64-bit decimal, whatever type lee_int_reg
            // reports.
            std::snprintf(texto, sizeof texto, "%" PRId64, lee_int_reg(i, &tipo, nullptr));
        }
        td(rob != MARCA_NULA ? " bgcolor=\"#ffddaa\"" : " bgcolor=\"#eeeeee\"", letra, i,
           ".valor", texto);
    }
    std::fputs("</tr>\n</table>\n", f);
}

// An entry that is free but held an instruction keeps it, shown greyed.
static const char *clase_fila(uso_entrada uso) { return uso == uso_entrada::antigua ? "old" : "normal"; }

static void imprime_reorder() {
    nueva_tabla("ROB");
    FILE *f = f_salida;
    std::fputs(TABLA, f);
    fila_cabecera({"Cod", "Ocup.", "Instrucci&oacute;n", "Complet.", "Destino", "Valor", "Pred.",
                   "Exc.", "PC"});
    char inst[TAM_TEXTO_INSTRUCCION], destino[512], v[256], pred[16], exc[16], pc[256], dir[256];
    // Rows run through INICIO_REORDER..FIN_REORDER inclusive. The row at RB_inicio has its code
    // cell shaded orange.
    for (int32_t i = INICIO_REORDER; i <= FIN_REORDER; i++) {
        const reorder_t &e = RB[i];
        const uso_entrada uso = uso_de(e);
        const bool usada = uso != uso_entrada::libre;
        std::fprintf(f, "<tr class=\"%s\"><td bgcolor=\"%s\">%d</td>", clase_fila(uso),
                     i == RB_inicio ? "#ffddaa" : "#ddeeff", i);
        // Branches rename the destination and value cells to .dir and .cond, so each cell's name
        // matches the field it shows.
        const char *nombre_destino = ".dest", *nombre_valor = ".valor";
        // Every text is cleared on each row, so a free entry shows blank cells apart from Ocup.
        inst[0] = destino[0] = v[0] = pred[0] = exc[0] = pc[0] = '\0';
        // usada is also true for entries that are free but still hold an old instruction, so their
        // contents are shown, greyed by clase_fila.
        if (usada) {
            const celdas_rob_t c = celdas_rob(e);
            imprime_instruccion_color(inst, sizeof inst, e.pc, 1);
            texto_direccion_html(pc, sizeof pc, e.pc);
            if (e.exc) std::snprintf(exc, sizeof exc, "%d", e.exc);
            if (c.salto) {
                nombre_destino = ".dir";
                nombre_valor = ".cond";
                // dir is filled only here, for branches, and the D_ENLACE and D_DIRECCION cases
                // below read it.
                texto_direccion_html(dir, sizeof dir, e.dir);
                std::snprintf(pred, sizeof pred, "%s", e.pred ? "Salta" : "No salta");
            }
            // celdas_rob chooses the destination's form. A store shows its buffer code, a register
            // shows its letter and number (e.g. F4), a link shows the register plus the target
            // when complete, and the rest show a bare address or fpsr.
            switch (c.destino) {
            case celdas_rob_t::D_NINGUNO: break;
            case celdas_rob_t::D_BUFFER:
                imprime_codigo(destino, sizeof destino, static_cast<int32_t>(e.dest));
                break;
            case celdas_rob_t::D_REGISTRO:
                std::snprintf(destino, sizeof destino, "%c%" PRId64, c.letra, e.dest);
                break;
            case celdas_rob_t::D_ENLACE:
                if (c.enlace_completo)
                    std::snprintf(destino, sizeof destino, "R%" PRId64 ",%s", e.dest, dir);
                else
                    std::snprintf(destino, sizeof destino, "R%" PRId64, e.dest);
                break;
            case celdas_rob_t::D_DIRECCION: std::snprintf(destino, sizeof destino, "%s", dir); break;
            case celdas_rob_t::D_FPSR: std::snprintf(destino, sizeof destino, "fpsr"); break;
            }
            // The same cond flag is shown as the branch outcome under V_SALTO and as a
            // misprediction (Fallo) under V_ACIERTO.
            switch (c.valor) {
            case celdas_rob_t::V_NINGUNO: break;
            case celdas_rob_t::V_SALTO: std::snprintf(v, sizeof v, "%s", e.cond ? "Salta" : "No salta"); break;
            case celdas_rob_t::V_ACIERTO: std::snprintf(v, sizeof v, "%s", e.cond ? "Fallo" : "Acierto"); break;
            case celdas_rob_t::V_CIERTO:
                std::snprintf(v, sizeof v, "%s", e.valor.int_d ? "Cierto" : "Falso");
                break;
            case celdas_rob_t::V_MOVIMIENTO:
                std::snprintf(v, sizeof v, "%" PRId64 " (%s)", e.valor.int_d,
                              e.cond ? "Cierto" : "Falso");
                break;
            case celdas_rob_t::V_DATO: valor2str(v, sizeof v, e.valor, c.tipo); break;
            }
        }
        td("", "ROB", i, ".ocupado", e.ocupado ? "SI" : "NO");
        td("", "ROB", i, ".inst", inst);
        td("", "ROB", i, ".completado", usada ? (e.completado ? "SI" : "NO") : "");
        td("", "ROB", i, nombre_destino, destino);
        td("", "ROB", i, nombre_valor, v);
        td("", "ROB", i, ".pred", pred);
        td("", "ROB", i, ".exc", exc);
        td("", "ROB", i, ".pc", pc);
        std::fputs("</tr>\n", f);
    }
    std::fputs("</table>\n", f);
}

enum clase_estacion { ESTACION_ENTERA, ESTACION_FP, BUFFER_CARGA, BUFFER_ALMACEN };

// Operand as two cells: its producer's tag, or the value present.
struct operando_t {
    // q holds the producer tag text and v the present value. At most one of them is non-empty.
    char q[32];
    char v[128];
};

// An operand still waiting shows only its tag, e.g. q = 3 gives "#&nbsp;3". Otherwise the value is
// formatted by tipo, with 0 meaning a raw 64-bit integer.
static void texto_operando(operando_t &o, int32_t q, valor_t v, int32_t tipo) {
    o.q[0] = o.v[0] = '\0';
    if (q != MARCA_NULA) std::snprintf(o.q, sizeof o.q, "#&nbsp;%d", q);
    else if (tipo) valor2str(o.v, sizeof o.v, v, tipo);
    else std::snprintf(o.v, sizeof o.v, "%" PRId64, v.int_d);
}

static void imprime_estacion(int32_t i, clase_estacion clase) {
    const estacion_t &s = RS[i];
    const uso_entrada uso = uso_de(s);
    const bool usada = uso != uso_entrada::libre;
    FILE *f = f_salida;
    // The texts start empty, so an unused station shows only its code and Ocup. cells.
    char cod[16], op[32] = "", rob[32] = "", resultado[512] = "", estado[32] = "", desp[256] = "",
                  dir[256] = "";
    operando_t o1{}, o2{};
    const char *nombre_resultado = ".result";
    imprime_codigo(cod, sizeof cod, i);
    std::fprintf(f, "<tr class=\"%s\">", clase_fila(uso));
    td(s.ocupado ? " bgcolor=\"#ffddaa\"" : " bgcolor=\"#ddeeff\"", "RS", i, ".cod", cod);
    td("", "RS", i, ".ocupado", s.ocupado ? "SI" : "NO");
    if (usada) {
        imprime_operacion(op, sizeof op, s.op);
        // Integer operands and memory bases as integers; FP by data type.
        texto_operando(o1, s.Q1, s.V1, clase == ESTACION_FP ? tipo_operandos(s.op) : 0);
        // The second operand of FP stations is typed by the operation's operands, and a store's by
        // its data type (the value stored). Integer stations and loads show it as an integer.
        int32_t tipo2 = clase == ESTACION_FP        ? tipo_operandos(s.op)
                        : clase == BUFFER_ALMACEN ? obtener_tipo(s.op)
                                                  : 0;
        texto_operando(o2, s.Q2, s.V2, tipo2);
        etiqueta_rob(rob, sizeof rob, s.rob);
        if (s.rob == MARCA_NULA) rob[0] = '\0';
        // When the source text of the displacement (such as a label) differs from its number, both
        // are shown, e.g. "16 (etiq)". The text is HTML-escaped.
        if (s.desp_texto[0] && std::strcmp(s.desp_texto, std::to_string(s.desp).c_str()) != 0)
            std::snprintf(desp, sizeof desp, "%" PRId64 " (%s)", s.desp,
                          escapa_html(s.desp_texto).c_str());
        else
            std::snprintf(desp, sizeof desp, "%" PRId64, s.desp);
        // The address is shown except while an occupied station is still waiting.
        if (s.est != EST_ESPERA || !s.ocupado) texto_direccion_html(dir, sizeof dir, s.dir);
        const celdas_estacion_t c = celdas_estacion(s);
        // In progress with an operator, the state reads cycle/Teval, e.g. 2/4. A finished station
        // shows "end".
        if (c.estado == celdas_estacion_t::E_PROGRESO && c.operador)
            std::snprintf(estado, sizeof estado, "%u/%u", c.operador->ciclo, c.operador->Teval);
        else if (c.estado == celdas_estacion_t::E_FIN)
            std::snprintf(estado, sizeof estado, "end");
        char destino[256];
        switch (c.resultado) {
        case celdas_estacion_t::R_NINGUNO: break;
        case celdas_estacion_t::R_EXCEPCION:
            std::snprintf(resultado, sizeof resultado, "Exc.&nbsp;%d", s.excepcion);
            break;
        case celdas_estacion_t::R_CONDICION:
        case celdas_estacion_t::R_SALTO_FIJO:
            nombre_resultado = ".cond";
            std::snprintf(resultado, sizeof resultado, "%s", s.cond ? "SI" : "NO");
            break;
        case celdas_estacion_t::R_DESTINO:
            nombre_resultado = ".dir.cond";
            std::snprintf(resultado, sizeof resultado, "%s,%s", s.cond ? "Fallo" : "Acierto",
                          texto_direccion_html(destino, sizeof destino, s.result.int_d));
            break;
        case celdas_estacion_t::R_VALOR:
            valor2str(resultado, sizeof resultado, s.result, obtener_tipo(s.op));
            break;
        }
    }
    td("", "RS", i, ".op", op);
    td("", "RS", i, ".Q1", o1.q);
    td("", "RS", i, ".V1", o1.v);
    // Column order depends on the class. Loads and stores show desp and dir in place of Q2/V2, and
    // stores put Q2, V2 and conf after rob instead of a result. The headers in imprime_estaciones
    // must stay in step with this order.
    if (clase == BUFFER_CARGA || clase == BUFFER_ALMACEN) {
        td("", "RS", i, ".desp", desp);
        td("", "RS", i, ".dir", dir);
    } else {
        td("", "RS", i, ".Q2", o2.q);
        td("", "RS", i, ".V2", o2.v);
    }
    td("", "RS", i, ".rob", rob);
    if (clase == BUFFER_ALMACEN) {
        td("", "RS", i, ".Q2", o2.q);
        td("", "RS", i, ".V2", o2.v);
        td("", "RS", i, ".conf", usada ? (s.conf ? "SI" : "NO") : "");
    } else {
        td("", "RS", i, nombre_resultado, resultado);
    }
    td("", "RS", i, ".est", estado);
    std::fputs("</tr>\n", f);
}

static void imprime_estaciones(const char *tabla, int32_t inicio, int32_t fin,
                               clase_estacion clase) {
    // An empty range writes no table at all, not even the header.
    if (fin < inicio) return;
    nueva_tabla(tabla);
    std::fputs(TABLA, f_salida);
    if (clase == BUFFER_CARGA)
        fila_cabecera({"Cod", "Ocup.", "Op", "Q1", "V1", "Desp(etiq)", "Direc.", "rob",
                       "Resultado", "Estado"});
    else if (clase == BUFFER_ALMACEN)
        fila_cabecera({"Cod", "Ocup.", "Op", "Q1", "V1", "Desp(etiq)", "Direc.", "rob", "Q2", "V2",
                       "Confirm.", "Estado"});
    else
        fila_cabecera({"Cod", "Ocup.", "Op", "Q1", "V1", "Q2", "V2", "rob", "Resultado", "Estado"});
    for (int32_t i = inicio; i <= fin; i++) imprime_estacion(i, clase);
    std::fputs("</table>\n", f_salida);
}

// ---------------------------------------------------------------- data memory

// One data item: its text and how many bytes it covers.
static int texto_dato(char *buf, size_t n, const memoria_t *m, int64_t dir, int64_t fin) {
    // Returns the bytes the item covers, which is how far the caller advances. An untyped byte
    // (size 0), or an item that would run past the region end, gives a blank one-byte cell.
    int32_t tipo = mem_tipo_dato(m, dir);
    int tam = tam_dato(tipo);
    if (tam == 0 || dir + tam > fin) {
        buf[0] = '\0';
        return 1;
    }
    int64_t x = lee_mem_datos(m, dir, tipo);
    switch (tipo) {
    case TIPO_BYTE: {
        char c = static_cast<char>(x);
        // Printable bytes also show their character, escaped: 0x41 gives "41 A". Spaces and
        // control bytes show only hex.
        if (c > ' ' && c < 0x7f) {
            char uno[2] = {c, '\0'};
            std::snprintf(buf, n, "%hhX %s", static_cast<unsigned char>(x), escapa_html(uno).c_str());
        } else {
            std::snprintf(buf, n, "%hhX", static_cast<unsigned char>(x));
        }
        break;
    }
    case TIPO_HALF: std::snprintf(buf, n, "%hd", static_cast<short>(x)); break;
    case TIPO_WORD: std::snprintf(buf, n, "%d", static_cast<int>(x)); break;
    case TIPO_DWORD: std::snprintf(buf, n, "%" PRId64, x); break;
    // Other types, floating point among them, are formatted by valor2str from the raw bits.
    default: {
        valor_t v;
        v.int_d = x;
        valor2str(buf, n, v, tipo);
    }
    }
    return tam;
}

static void imprime_region_datos(const memoria_t *m, int r) {
    const region_t &reg = m->region[r];
    nueva_tabla(r == REGION_DATOS ? "MD" : "MD pila");
    FILE *f = f_salida;
    std::fputs(TABLA, f);
    fila_cabecera({"Dir", "+0", "+1", "+2", "+3"});
    char texto[256], dir[64];
    int64_t resto = 0;          // bytes of an item begun in an earlier row
    bool bajo_item = false;     // the whole row belongs to a two-row item
    // Each row covers four bytes. Its address is shown in hex with at least four digits, followed
    // by the symbol there, if any.
    for (int64_t a = reg.inicio; a < reg.final; a += 4) {
        const char *etiqueta = ts_simbolo_direccion(programa.ts, a);
        std::snprintf(dir, sizeof dir, "0x%04" PRIx64, static_cast<uint64_t>(a));
        std::fprintf(f, "<tr bgcolor=\"#eeeeee\"><td bgcolor=\"#ddeeff\"><font color=\"%s\">%s%s%s</font></td>",
                     color_etiqueta_memdatos(a), dir, etiqueta ? "&nbsp;" : "",
                     etiqueta ? escapa_html(etiqueta).c_str() : "");
        int col = 0;
        // The row below an 8-byte item is already covered by the rowspan, so it emits no cells.
        if (bajo_item) {
            col = 4;
            bajo_item = false;
        }
        // An item begun in the row above fills blank spanned cells first. Example: a word at +2
        // takes two columns and leaves resto 2, so the next row opens with a colspan-2 blank.
        while (resto > 0 && col < 4) {
            int64_t n = std::min<int64_t>(resto, 4 - col);
            std::fprintf(f, "<td colspan=\"%d\">&nbsp;</td>", static_cast<int>(n));
            col += static_cast<int>(n);
            resto -= n;
        }
        while (col < 4) {
            int64_t d = a + col;
            int tam = texto_dato(texto, sizeof texto, m, d, reg.final);
            const char *t = texto_celda("MD", d, "", texto);
            // Only an 8-byte item at column 0 gets the 4x2 block. Placed elsewhere, it takes the
            // rest of its row, and the remainder carries into the next rows as resto.
            if (col == 0 && tam == 8) {
                std::fprintf(f, "<td colspan=\"4\" rowspan=\"2\">%s</td>", t);
                bajo_item = true;
                col = 4;
            } else {
                int n = std::min(tam, 4 - col);
                if (n > 1) std::fprintf(f, "<td colspan=\"%d\">%s</td>", n, t);
                else std::fprintf(f, "<td>%s</td>", t);
                resto = tam - n;
                col += n;
            }
        }
        std::fputs("</tr>\n", f);
    }
    std::fputs("</table>\n", f);
}

void imprime_DMem_html() {
    // Without a memory nothing is written. Data and stack regions are shown in that order, each
    // only when not empty.
    if (!mmem) return;
    for (int r = REGION_DATOS; r <= REGION_PILA; r++)
        if (mmem->region[r].final != mmem->region[r].inicio) imprime_region_datos(mmem, r);
}

void imprime_estado_html() {
    // firmando is set only while the page is being written; it is cleared, and the page closed,
    // before comprueba_firma runs.
    firmando = true;
    // The .old style greys the rows that clase_fila marks for free entries that still hold an
    // instruction.
    abre_pagina_ciclo(PAGINA_ESTADO, "Estado",
                      "\n<style type='text/css'>\n.old td {color:#aaa; font-style: italic;}\n"
                      "</style>\n</head>\n");
    FILE *f = f_salida;
    std::fputs("<p>Estado al final del ciclo\n", f);
    // The outer layout has two columns: registers, ROB, stations and buffers on the left, and data
    // memory on the right.
    std::fputs("<table border=\"0\"><tr><td valign=\"top\">\n", f);
    imprime_registros(true);
    imprime_registros(false);
    std::fputs("<table bgcolor=\"white\"><tr><td valign=\"top\">\n", f);
    imprime_reorder();
    std::fputs("</td><td valign=\"top\">\n", f);
    imprime_estaciones("RS enteros", INICIO_RS_ENTEROS, FIN_RS_ENTEROS, ESTACION_ENTERA);
    imprime_estaciones("RS suma/resta", INICIO_RS_SUMREST, FIN_RS_SUMREST, ESTACION_FP);
    imprime_estaciones("RS mult/div", INICIO_RS_MULTDIV, FIN_RS_MULTDIV, ESTACION_FP);
    std::fputs("</td></tr></table>\n<table bgcolor=\"white\"><tr><td valign=\"top\">\n", f);
    imprime_estaciones("LB", INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA, BUFFER_CARGA);
    std::fputs("</td><td valign=\"top\">\n", f);
    imprime_estaciones("SB", INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN, BUFFER_ALMACEN);
    std::fputs("</td></tr></table>\n</td><td valign=\"top\">\n", f);
    imprime_DMem_html();
    std::fputs("</td></tr></table>\n", f);
    pie_pagina();
    cierra_pagina();
    firmando = false;
    comprueba_firma();
}

// ================================================================ predictor page

static bool historia_local() {
    return tipo_predictor == PRED_HIBRIDO || tipo_predictor == PRED_LOCAL_SAT ||
           tipo_predictor == PRED_LOCAL_HIST;
}

static bool historia_global() {
    return tipo_predictor == PRED_HIBRIDO || tipo_predictor == PRED_GLOBAL_SAT ||
           tipo_predictor == PRED_GLOBAL_HIST;
}

// Patterns are 2^bits, with bits clamped to 0..4, so 16 columns at most. Example: 2 bits gives 4.
static int32_t patrones(int32_t bits) { return int32_t{1} << std::clamp(bits, 0, 4); }

static void lineas_prediccion(const char *formato, int64_t pc, int32_t prediccion,
                              const int32_t *condicion, const info_pred_t &info) {
    char inst[TAM_TEXTO_INSTRUCCION];
    imprime_instruccion_color(inst, sizeof inst, pc, 1);
    // The format must take exactly the values passed here: six when a condition is given
    // (committed branches), five when it is not (fetched ones).
    if (condicion)
        std::fprintf(f_salida, formato, pc, inst, prediccion, *condicion, info.mask_local,
                     info.mask_global);
    else
        std::fprintf(f_salida, formato, pc, inst, prediccion, info.mask_local, info.mask_global);
    std::fprintf(f_salida, "<p>    Pred local=%d; Pred global=%d\n", info.pred_local,
                 info.pred_global);
}

// Branches fetched and committed in this cycle.
static void imprime_saltos_ciclo() {
    // The fetched and committed lists are shown only when they were recorded in the current cycle.
    if (ciclo_marcas != Ciclo) return;
    // For each fetched order, the issue latches are searched for a branch that matches it and is
    // not annulled; only the first match is printed.
    for (int32_t orden : buscadas)
        for (int w = 0; w < NUM_VIAS_ISSUE && w < MAX_VIAS; w++) {
            const IF_ISS_t &l = M_IF_ISS_1[w];
            if (l.orden != orden || l.anulada || !es_salto(l.instruccion.codop)) continue;
            lineas_prediccion("<p>IF: PC= %" PRId64 "; Instr=%s; Prediccion=%d; BHR local=%d; BHR global=%d\n",
                              l.PC, l.prediccion, nullptr, l.info_pred);
            break;
        }
    for (const reorder_t &e : confirmadas)
        if (es_salto(e.op))
            lineas_prediccion("<p>&rarr;C: PC=%" PRId64 "; Instr=%s, Prediccion=%d; Condicion=%d; BHR "
                              "local=%d; BHR global=%d\n",
                              e.pc, e.pred, &e.cond, e.info_pred);
}

static void imprime_btb() {
    nueva_tabla("BTB");
    FILE *f = f_salida;
    const bool local = historia_local();
    // A plain counter column appears only when neither local nor global history is used. Local
    // history adds one counter per pattern, and the hybrid adds its selector.
    const bool contador = !local && !historia_global();
    const int32_t n_patrones = patrones(n_bits_branch_mask_local);
    std::fputs(TABLA, f);
    std::fputs("<tr bgcolor=\"#ccddff\"><td>PC (instr.)</td>", f);
    if (contador) std::fputs("<td>Estado</td>", f);
    if (local)
        for (int32_t k = 0; k < n_patrones; k++) std::fprintf(f, "<td>V. Estado [%d]</td>", k);
    if (tipo_predictor == PRED_HIBRIDO) std::fputs("<td>Selector</td>", f);
    std::fputs("<td>Dir. Destino</td><td>(Ultimo acceso)</td></tr>\n", f);
    char dir[256], inst[TAM_TEXTO_INSTRUCCION], t[TAM_TEXTO_CONTADOR];
    for (int32_t i = 0; i < TAM_BUFFER_PREDIC && i < MAX_BUFFER_PREDIC; i++) {
        const btb_t &b = BTB[i];
        // A pc of -1 marks an empty entry, which is skipped. i remains the cell index, so names
        // follow the BTB slot rather than the row position.
        if (b.pc == -1) continue;
        std::fputs("<tr bgcolor=\"#eeeeee\">", f);
        texto_direccion_html(dir, sizeof dir, b.pc);
        imprime_instruccion_color(inst, sizeof inst, b.pc, 1);
        std::snprintf(valor, sizeof valor, "%s (%s)", dir, inst);
        td(" bgcolor=\"#ddeeff\"", "BTB", i, ".pc", valor);
        // The plain predictor's counter is always read as 2 bits.
        if (contador) td("", "BTB", i, ".estado", imprime_estado_predictor_n_html(t, b.estado, 2));
        if (local)
            for (int32_t k = 0; k < n_patrones; k++)
                td("", "BTB", i, ".v_estado",
                   imprime_estado_predictor_n_html(t, b.v_estado[k], n_bits_pred_local));
        if (tipo_predictor == PRED_HIBRIDO) {
            // A selector below half its range picks the global prediction. With 2 bits, values 0
            // and 1 show Global, 2 and 3 show Local.
            int64_t umbral = int64_t{1} << std::clamp(n_bits_pred_hybrid - 1, 0, 30);
            if (b.selector < umbral)
                std::snprintf(t, sizeof t, "<font color=\"orange\">(%d) Global</font>", b.selector);
            else
                std::snprintf(t, sizeof t, "<font color=\"green\">(%d) Local</font>", b.selector);
            td("", "BTB", i, ".selector", t);
        }
        td("", "BTB", i, ".destino", texto_direccion_html(dir, sizeof dir, b.destino));
        std::snprintf(valor, sizeof valor, "%u", static_cast<uint32_t>(b.orden));
        td("", "BTB", i, ".orden", valor);
        std::fputs("</tr>\n", f);
    }
    std::fputs("</table>\n", f);
}

static void imprime_global() {
    FILE *f = f_salida;
    const int32_t n_patrones = patrones(n_bits_branch_mask_global);
    char bits[40], t[TAM_TEXTO_CONTADOR];
    std::fputs("<p>Predictor global\n", f);
    // The history is shown in binary over its configured width and also in decimal. bits has room
    // for the 31-digit maximum of itobin.
    std::fprintf(f, "<p>BHR global: %s(%d)\n",
                 itobin(branch_mask_global, bits, n_bits_branch_mask_global), branch_mask_global);
    nueva_tabla("Global");
    std::fputs(TABLA, f);
    std::fputs("<tr bgcolor=\"#ccddff\">", f);
    for (int32_t k = 0; k < n_patrones; k++) std::fprintf(f, "<td>V. Estado [%d]</td>", k);
    std::fputs("</tr>\n<tr bgcolor=\"#eeeeee\">", f);
    for (int32_t k = 0; k < n_patrones; k++)
        td(k == branch_mask_global ? " bgcolor=\"#ffddaa\"" : "", "Global", k, "",
           imprime_estado_predictor_n_html(t, Global[k], n_bits_pred_global));
    std::fputs("</tr>\n</table>\n", f);
}

void imprime_predictor_html() {
    firmando = true;
    abre_pagina_ciclo(PAGINA_PREDICTOR, "Predictor", "</head>\n");
    imprime_saltos_ciclo();
    std::fputs("<p>BTB\n", f_salida);
    imprime_btb();
    // The global table appears only for predictors with global history.
    if (historia_global()) imprime_global();
    pie_pagina();
    cierra_pagina();
    firmando = false;
    comprueba_firma();
}
