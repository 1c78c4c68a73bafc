// HTML report under -x: the page "perdidas.html", written once after the
// last cycle. Where the commit slots went as one stacked bar (inline SVG,
// no script: each piece names its cause in a <title>) and a table, the
// branches by mispredictions, and the final state. It only reads what the
// core's explica unit counted.
#include <cstdio>
#include <string>

#include "celdas.h"
#include "explica.h"
#include "ficheros.h"
#include "html-marco.h"
#include "presentacion-html.h"
#include "programa.h"
#include "simbolos.h"

using namespace marco_html;

namespace {

// Width in pixels of the stacked bar. Each piece gets a share proportional to its slots: for
// example, 200 of 1000 slots gives 160 pixels.
constexpr int ANCHO_BARRA = 800;

// Returns 0 when b is zero or negative, so a run without slots or executions prints 0.00% instead
// of dividing by zero. For example, 25 of 200 gives 12.5.
double porcentaje(int64_t a, int64_t b) {
    return b > 0 ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0;
}

// One cause of commit slots. The bar and the table both read the same pieces, so their colours,
// texts and order match.
struct pieza_t {
    const char *clave;
    const char *texto;
    const char *color;
    int64_t huecos;
    const ganancia_t *ganancia;  // null: no gain column, or the retired slots
};

// Causes are taken in index order, skipping those for which causa_con_fila is false. A piece has
// no gain when con_ganancias is off, and the retired slots never have one.
std::vector<pieza_t> piezas() {
    std::vector<pieza_t> v;
    for (size_t c = 0; c < NUM_CAUSAS; c++)
        if (causa_con_fila(c))
            v.push_back({textos_causa[c].clave, textos_causa[c].texto, textos_causa[c].color, huecos_causa[c],
                         con_ganancias && c != CAUSA_RETIRADAS ? &ganancias[c] : nullptr});
    return v;
}

void barra(const std::vector<pieza_t> &v, int64_t total) {
    FILE *f = f_salida;
    std::fprintf(f, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"40\">\n",
                 ANCHO_BARRA);
    // Running left edge: each rect starts where the previous one ended, so the pieces tile the bar
    // from 0 without gaps or overlaps.
    double x = 0;
    for (const pieza_t &p : v) {
        // With total zero every piece is zero wide, though its title is still written.
        const double ancho = total > 0 ? ANCHO_BARRA * static_cast<double>(p.huecos) / static_cast<double>(total) : 0;
        std::fprintf(f,
                     "<rect x=\"%.2f\" y=\"0\" width=\"%.2f\" height=\"40\" fill=\"%s\">"
                     "<title>%s: %lld (%.2f%%)</title></rect>\n",
                     x, ancho, p.color, p.texto, static_cast<long long>(p.huecos),
                     porcentaje(p.huecos, total));
        x += ancho;
    }
    std::fputs("</svg>\n", f);
}

// Writes one row per piece and then a Total row. The gain columns appear only with con_ganancias,
// and pieces without a gain get blank cells so every row keeps the same number of columns as the
// header.
void tabla_causas(const std::vector<pieza_t> &v, int64_t total) {
    FILE *f = f_salida;
    std::fputs(TABLA, f);
    if (con_ganancias)
        fila_cabecera({"&nbsp;", "Clave", "Causa", "Huecos", "%", "CPI", "Gana", "M&aacute;quina ideal"});
    else
        fila_cabecera({"&nbsp;", "Clave", "Causa", "Huecos", "%", "CPI"});
    // Sums only the listed pieces, so the Total row compares the slots shown with all slots rather
    // than assuming they add up to total.
    int64_t suma = 0;
    for (const pieza_t &p : v) {
        suma += p.huecos;
        std::fprintf(f,
                     "<tr bgcolor=\"#eeeeee\"><td bgcolor=\"%s\">&nbsp;&nbsp;&nbsp;</td><td><code>%s</code></td>"
                     "<td>%s</td><td align=\"right\">%lld</td><td align=\"right\">%.2f%%</td>"
                     "<td align=\"right\">%s</td>",
                     p.color, p.clave, p.texto, static_cast<long long>(p.huecos), porcentaje(p.huecos, total),
                     texto_cpi(p.huecos).c_str());
        if (con_ganancias)
            std::fprintf(f, "<td align=\"right\">%s</td><td>%s</td>",
                         p.ganancia ? texto_ganancia(*p.ganancia).c_str() : "&nbsp;",
                         p.ganancia ? escapa_html(nota_ganancia(*p.ganancia).c_str()).c_str() : "&nbsp;");
        std::fputs("</tr>\n", f);
    }
    std::fprintf(f,
                 "<tr bgcolor=\"#ddeeff\"><td>&nbsp;</td><td>&nbsp;</td><td>Total</td><td align=\"right\">%lld</td>"
                 "<td align=\"right\">%.2f%%</td><td align=\"right\">%s</td>%s</tr>\n</table>\n",
                 static_cast<long long>(suma), porcentaje(suma, total), texto_cpi(suma).c_str(),
                 con_ganancias ? "<td>&nbsp;</td><td>&nbsp;</td>" : "");
    if (con_ganancias)
        std::fprintf(f, "<p>%s<br>%s\n", escapa_html(TEXTO_SUMAN).c_str(), escapa_html(TEXTO_GANA).c_str());
}

// Rows come in the order saltos_por_fallos returns. Acierto is (ejecuciones - fallos) /
// ejecuciones: 40 executions with 4 failures gives 90.0%.
void tabla_saltos() {
    FILE *f = f_salida;
    std::fprintf(f, "<h3>Saltos por instrucci&oacute;n (%s)</h3>\n", texto_predictor(tipo_predictor));
    // Without any recorded branch a sentence replaces the table, so no header-only table is
    // written.
    if (saltos_estaticos.empty()) {
        std::fputs("<p>Ning&uacute;n salto confirmado\n", f);
        return;
    }
    std::fputs(TABLA, f);
    fila_cabecera({"Direcci&oacute;n", "Instrucci&oacute;n", "Destino", "Ejecuciones", "Tomados", "Fallos",
                   "Acierto"});
    for (const auto &[pc, s] : saltos_por_fallos()) {
        std::fprintf(f,
                     "<tr bgcolor=\"#eeeeee\"><td bgcolor=\"#ddeeff\">0x%08llx</td><td>%s</td><td>%s</td>"
                     "<td align=\"right\">%lld</td><td align=\"right\">%.1f%%</td>"
                     "<td align=\"right\">%lld</td><td align=\"right\">%.1f%%</td></tr>\n",
                     static_cast<unsigned long long>(pc), escapa_html(texto_de_instruccion(pc).c_str()).c_str(),
                     escapa_html(destino_de_salto(s).c_str()).c_str(),
                     static_cast<long long>(s.ejecuciones), porcentaje(s.tomados, s.ejecuciones),
                     static_cast<long long>(s.fallos), porcentaje(s.ejecuciones - s.fallos, s.ejecuciones));
    }
    std::fputs("</table>\n", f);
}

// The header row and the value row are built together in one pass, so each register name sits
// above its value. For example, letra 'R' and number 3 give R3.
void registros(const char *titulo, char letra, bool fp) {
    FILE *f = f_salida;
    std::fprintf(f, "<p>%s\n", titulo);
    std::string cabecera, valores;
    for (const registro_no_nulo_t &r : registros_no_nulos(fp)) {
        cabecera += "<td bgcolor=\"#ddeeff\">" + std::string(1, letra) + std::to_string(r.numero) + "</td>";
        valores += "<td bgcolor=\"#eeeeee\">" + r.texto + "</td>";
    }
    // An empty header means no non-zero register, and the table is skipped.
    if (cabecera.empty()) {
        std::fputs("<br>todos a cero\n", f);
        return;
    }
    std::fprintf(f, "%s<tr>%s</tr>\n<tr>%s</tr>\n</table>\n", TABLA, cabecera.c_str(), valores.c_str());
}

void estado_final() {
    FILE *f = f_salida;
    std::fputs("<h3>Estado final</h3>\n", f);
    registros("Registros enteros distintos de cero", 'R', false);
    registros("Registros de coma flotante distintos de cero", 'F', true);
    std::fputs("<p>Memoria de datos modificada\n", f);
    const std::vector<dato_cambiado_t> cambios = datos_cambiados();
    // No modified data leaves a single word instead of an empty table.
    if (cambios.empty()) {
        std::fputs("<br>nada\n", f);
        return;
    }
    std::fputs(TABLA, f);
    fila_cabecera({"Direcci&oacute;n", "Etiqueta", "Valor"});
    for (const dato_cambiado_t &d : cambios)
        std::fprintf(f,
                     "<tr><td bgcolor=\"#ddeeff\">0x%08llx</td><td bgcolor=\"#eeeeee\">"
                     "<font color=\"%s\">%s</font></td><td bgcolor=\"#eeeeee\">%s</td></tr>\n",
                     static_cast<unsigned long long>(d.dir), color_etiqueta_memdatos(d.dir),
                     escapa_html(etiqueta_de_dato(d.dir).c_str()).c_str(), texto_final(d.valor, d.tipo).c_str());
    std::fputs("</table>\n", f);
}

}  // namespace

// f_salida is set by abre_pagina_fija and cleared by cierra_pagina, and every helper above writes
// to it. They must therefore run between those two calls, as they do here.
void imprime_perdidas_html() {
    abre_pagina_fija(PAGINA_PERDIDAS);
    FILE *f = f_salida;
    std::fprintf(f,
                 "<html><head><meta charset=\"utf-8\"><title>velmora: %s. P&eacute;rdidas</title>"
                 "</head>\n",
                 escapa_html(nombre_fich).c_str());
    enlaces_portada();
    // The heading presents this total as the cycle count times NUM_VIAS_COMMIT, and both the bar
    // widths and the percentages divide by it.
    const int64_t total = huecos_totales();
    std::fprintf(f,
                 "<h3>Huecos de confirmaci&oacute;n</h3>\n<p>%lld ciclos x %d v&iacute;as de "
                 "confirmaci&oacute;n = %lld huecos\n<p>\n",
                 static_cast<long long>(estat.ciclos), NUM_VIAS_COMMIT, static_cast<long long>(total));
    // Built once and passed to both the bar and the table, so the two list the same causes with
    // the same counts.
    const std::vector<pieza_t> v = piezas();
    barra(v, total);
    std::fputs("<p>\n", f);
    tabla_causas(v, total);
    tabla_saltos();
    estado_final();
    pie_pagina();
    cierra_pagina();
}
