// The page set of whole runs of velmora: the default report of a bundled
// example, the limit of 99 visualised cycles, the single-file mode, user
// file names in the pages, and the index and final pages.
#include <algorithm>
#include <regex>

#include "presentacion-html.h"
#include "prueba_terminacion.h"
#include "test_html_comun.h"

namespace {

// The last cycle of a run, from the statistics of its final page.
uint32_t ultimo_ciclo(const std::string &final_html) {
    // Matches the first grey centred row of the statistics table. Its first cell is the cycle
    // count. The result is 0 when that row is absent, which fails the range checks of the callers.
    std::smatch m;
    std::regex ciclos("<tr bgcolor=\"#eeeeee\" align=\"center\"><td>(\\d+)</td>");
    return std::regex_search(final_html, m, ciclos) ? static_cast<uint32_t>(std::stoul(m[1])) : 0;
}

std::string pagina(const char *patron, uint32_t ciclo) {
    // A name built from "crono%03u.html" fits easily: cycle 5 gives "crono005.html". Cycles of
    // 1000 and above take four digits.
    char nombre[32];
    std::snprintf(nombre, sizeof nombre, patron, ciclo);
    return nombre;
}

class Paginas : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(ruta_ejemplos() / "suma.s", "suma.s");
    }
    DirectorioTemporal dir;
};

TEST_F(Paginas, InformePorOmisionDeUnEjemploIncluido) {
    resultado_t r = ejecuta_velmora("-f suma.s");
    ASSERT_EQ(r.estado, 0) << r.errores;
    ASSERT_TRUE(fs::exists("index.html"));
    ASSERT_TRUE(fs::exists("final.html"));
    const uint32_t n = ultimo_ciclo(lee_fichero("final.html"));
    ASSERT_GT(n, 10u);
    ASSERT_LE(n, 99u);
    // A run of n cycles must have all three page kinds for each cycle from 1 to n, and none for
    // n+1.
    for (uint32_t c = 1; c <= n; c++)
        for (const char *patron : {"crono%03u.html", "estado%03u.html", "predictor%03u.html"})
            EXPECT_TRUE(fs::exists(pagina(patron, c))) << pagina(patron, c);
    EXPECT_FALSE(fs::exists(pagina("crono%03u.html", n + 1)));
    // index.htm is written only in single-file mode.
    EXPECT_FALSE(fs::exists("index.htm"));

    std::string c3 = lee_fichero("crono003.html");
    // On cycle 3 the −10 and −5 steps would land before cycle 1, so they are plain text. The −1
    // step links crono002.html.
    EXPECT_NE(c3.find("[-10]&nbsp;\n[-5]&nbsp;\n<a href=\"crono002.html\">[-1]</a>&nbsp;\n"),
              std::string::npos);
    std::string ultimo = lee_fichero(pagina("estado%03u.html", n));
    // On the last cycle every forward step lies past the run, so all three are plain text.
    EXPECT_NE(ultimo.find("[+1]&nbsp;\n[+5]&nbsp;\n[+10]&nbsp;\n"), std::string::npos);

    // Every state page: 33 columns per register table; a freed station
    // still showing its instruction in grey somewhere in the run.
    bool hay_old = false;
    for (uint32_t c = 1; c <= n; c++) {
        std::string e = lee_fichero(pagina("estado%03u.html", c));
        // Takes the cells after the blank white corner cell up to the end of its row. With that
        // corner, the 32 register cells make the 33 columns.
        std::string fp = entre(e, "<td bgcolor=\"white\">&nbsp;</td>", "</tr>");
        ASSERT_EQ(cuenta(fp, "<td>"), 32u) << c;
        // A row of class "old" with an INT station name is a freed station that still shows its
        // instruction.
        hay_old |= std::regex_search(e, std::regex("<tr class=\"old\"><td bgcolor=\"#ddeeff\">INT\\d"));
    }
    EXPECT_TRUE(hay_old);
}

TEST_F(Paginas, PaginasIndiceYFinal) {
    resultado_t r = ejecuta_velmora("-f suma.s");
    ASSERT_EQ(r.estado, 0) << r.errores;
    std::string ini = lee_fichero("index.html");
    // rfind with position 0 tests that the page starts with this text.
    EXPECT_EQ(ini.rfind("<html><head><title>velmora:  suma.s. Ciclo 0</title>\n", 0), 0u);
    EXPECT_NE(ini.find("<a href=\"estado001.html\">Estado</a>\n&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n"
                       "<a href=\"crono001.html\">Cronograma</a>\n"),
              std::string::npos);
    EXPECT_NE(ini.find("<td bgcolor=\"#ddeeff\">Num v&iacuteas Issue</td>"
                       "<td bgcolor=\"#eeeeee\" align=\"center\">1</td>"),
              std::string::npos);
    EXPECT_NE(ini.find("<td bgcolor=\"#ddeeff\">Reorder&nbsp;Buffer</td>"
                       "<td bgcolor=\"#eeeeee\" align=\"center\">20</td>"),
              std::string::npos);
    EXPECT_NE(ini.find("<td bgcolor=\"#ddeeff\">Multiplicaci&oacute;n/Divisi&oacute;n</td>"
                       "<td bgcolor=\"#eeeeee\" align=\"center\">1</td>"
                       "<td bgcolor=\"#eeeeee\" align=\"center\">7</td>"),
              std::string::npos);
    EXPECT_NE(ini.find("<td>Memoria&nbsp;de&nbsp;datos</td><td>Memoria&nbsp;de&nbsp;instrucciones</td>"),
              std::string::npos);
    EXPECT_NE(ini.find("<span class=\"address\">0x1000</span>&nbsp;&nbsp;&nbsp;&nbsp;</td>"
                       "<td bgcolor=\"#eeeeee\"><font color=\"#000080\">lui</font>"),
              std::string::npos);
    // 21 instructions (each la is two), one row each.
    EXPECT_EQ(cuenta(ini, "<span class=\"address\">"), 21u);

    std::string fin = lee_fichero("final.html");
    EXPECT_NE(fin.find("<td>Ciclos</td><td>Instrucciones</td><td>CPI / IPC</td><td>Op. CF</td>"
                       "<td>Op. CF/ciclo</td><td>Saltos buscados</td><td>Saltos en BTB</td>"
                       "<td>Saltos ejecutados (C)</td><td>Saltos acertados</td>"),
              std::string::npos);
    EXPECT_NE(fin.find("<td colspan=\"11\" align=\"center\">Ocupacion de recursos </td>"),
              std::string::npos);
    // Resource occupation cells are written as a count followed by a percentage in parentheses.
    EXPECT_TRUE(std::regex_search(fin, std::regex("<td>\\d+ \\(\\d+%\\)</td><td>\\d+ \\(\\d+%\\)</td>")));
    EXPECT_NE(fin.find("<address>Zorbel</address>\n</body></html>\n"), std::string::npos);
}

TEST(PaginasLargas, NingunaPaginaTrasElCicloNoventaYNueve) {
    DirectorioTemporal dir;
    // The loop runs 60 times, with at least two instructions per pass, so the run lasts well past
    // cycle 99.
    escribe_fichero("largo.s",
                    "        .text\n        .globl _start\n_start:\n"
                    "        daddi r1, r0, 60\n"
                    "bucle:  daddi r1, r1, -1\n"
                    "        bnez  r1, bucle\n"
                    "        trap  0\n");
    resultado_t r = ejecuta_velmora("-f largo.s");
    ASSERT_EQ(r.estado, 0) << r.errores;
    // Pages stop at cycle 99 even though the run goes on: crono099 and predictor099 exist, but no
    // cycle-100 page does.
    EXPECT_GT(ultimo_ciclo(lee_fichero("final.html")), 99u);
    EXPECT_TRUE(fs::exists("crono099.html"));
    EXPECT_TRUE(fs::exists("predictor099.html"));
    EXPECT_FALSE(fs::exists("estado100.html"));
    EXPECT_FALSE(fs::exists("crono100.html"));
}

// -i 120:125: the six pages of each kind and no other; the index links the
// window's first cycle; the step bars stop at the window's ends; the
// chronogram already shows the instructions fetched before the window.
TEST(PaginasLargas, VentanaDeCiclos) {
    DirectorioTemporal dir;
    fs::copy_file(ruta_ejemplos() / "bucle_enteros.s", "b.s");
    resultado_t r = ejecuta_velmora("-i 120:125 -f b.s");
    ASSERT_EQ(r.estado, 0) << r.errores;
    // Standard error must hold exactly this warning and nothing else.
    EXPECT_EQ(r.errores,
              "\nATENCION: Numero de ciclos (126) excesivo\n          No se generan más ciclos "
              "para visualizar\n\n");
    std::vector<std::string> paginas;
    // Collects every .html name except index.html and final.html. Sorted, the names order by kind
    // and then by cycle (crono120…125, estado120…125, predictor120…125), the same order as the
    // expected list built below.
    for (const auto &e : fs::directory_iterator(".")) {
        const std::string n = e.path().filename().string();
        if (n.find(".html") != std::string::npos && n != "index.html" && n != "final.html")
            paginas.push_back(n);
    }
    std::sort(paginas.begin(), paginas.end());
    std::vector<std::string> esperadas;
    for (const char *patron : {"crono%03u.html", "estado%03u.html", "predictor%03u.html"})
        for (uint32_t c = 120; c <= 125; c++) esperadas.push_back(pagina(patron, c));
    EXPECT_EQ(paginas, esperadas);
    const std::string indice = lee_fichero("index.html");
    EXPECT_NE(indice.find("<a href=\"estado120.html\">Estado</a>"), std::string::npos);
    EXPECT_NE(indice.find("<a href=\"crono120.html\">Cronograma</a>"), std::string::npos);
    const std::string primero = lee_fichero("crono120.html");
    // In the window's first page the backward steps lead outside the window, so all are plain
    // text. Only +1 links crono121.html.
    EXPECT_NE(primero.find("[-10]&nbsp;\n[-5]&nbsp;\n[-1]\n<a href=\"crono121.html\">[+1]</a>\n"),
              std::string::npos);
    const std::string ultimo = lee_fichero("estado125.html");
    // In the window's last page −1 links estado124.html, but +1 leads past the window and is plain
    // text.
    EXPECT_NE(ultimo.find("<a href=\"estado124.html\">[-1]</a>&nbsp;\n[+1]&nbsp;\n"),
              std::string::npos);
    // Columns before the window are shown, without links.
    EXPECT_NE(primero.find("<th class=\"sticky\">119</th>"), std::string::npos);
    EXPECT_NE(primero.find("<th class=\"sticky\"><a href=\"crono120.html\">120</a></th>"),
              std::string::npos);
    // More than ten instruction rows fetched before cycle 120 already appear on the first page.
    EXPECT_GT(cuenta(primero, "  <!-- T-Instr  "), 10u);

    // With -J: cycle 0, then the window and one cycle more; every
    // instruction marked in the window's first cycle has its row.
    resultado_t j = ejecuta_velmora("-J -i 120:125 -f b.s");
    ASSERT_EQ(j.estado, 0) << j.errores;
    const std::string datos = lee_fichero("data.js");
    std::vector<std::string> ciclos;
    std::regex ciclo("\"cycle\": (\\d+)");
    for (auto i = std::sregex_iterator(datos.begin(), datos.end(), ciclo); i != std::sregex_iterator(); ++i)
        ciclos.push_back((*i)[1]);
    // Cycle 0 comes first, then the six cycles of the window, and then cycle 126 after it.
    EXPECT_EQ(ciclos, (std::vector<std::string>{"0", "120", "121", "122", "123", "124", "125", "126"}));
    std::regex marca("\"crono-120-(\\d+)\"");
    size_t marcas = 0;
    // Each cell id crono-120-N must have a matching crono-pc-N, that is, a row for instruction N.
    for (auto i = std::sregex_iterator(datos.begin(), datos.end(), marca); i != std::sregex_iterator(); ++i, ++marcas)
        EXPECT_NE(datos.find("\"crono-pc-" + (*i)[1].str() + "\""), std::string::npos) << (*i)[1];
    EXPECT_GT(marcas, 0u);
}

// -x: the losses page, linked from the index; its bar is inline SVG with
// no script, one piece per row of the table, and the rows add up to the
// run's commit slots. Without -x there is neither page nor link.
TEST_F(Paginas, PaginaDePerdidasSoloConX) {
    resultado_t sin = ejecuta_velmora("-f suma.s");
    ASSERT_EQ(sin.estado, 0) << sin.errores;
    // Without -x neither the page nor its link in the index exists.
    EXPECT_FALSE(fs::exists("perdidas.html"));
    EXPECT_EQ(lee_fichero("index.html").find("perdidas.html"), std::string::npos);

    resultado_t con = ejecuta_velmora("-x -v 2:1:2 -f suma.s");
    ASSERT_EQ(con.estado, 0) << con.errores;
    EXPECT_NE(lee_fichero("index.html").find("<a href=\"perdidas.html\">P&eacute;rdidas</a>"),
              std::string::npos);
    const std::string p = lee_fichero("perdidas.html");
    EXPECT_EQ(p.find("<script"), std::string::npos);
    EXPECT_EQ(cuenta(p, "<svg "), 1u);
    std::smatch m;
    // The page states the slot total as cycles × 2 commit ways. Both numbers are captured so the
    // product and the cycle count can be checked.
    ASSERT_TRUE(std::regex_search(p, m, std::regex("<p>(\\d+) ciclos x 2 v&iacute;as de confirmaci&oacute;n = (\\d+) huecos")));
    const long total = std::stol(m[2]);
    EXPECT_EQ(total, 2 * std::stol(m[1]));
    // The cycle count on the losses page must equal the one on the final page of the same run.
    EXPECT_EQ(static_cast<uint32_t>(std::stol(m[1])), ultimo_ciclo(lee_fichero("final.html")));
    // Each table row has its piece of the bar; the rows sum to the total.
    std::regex fila("<td>([^<]+)</td><td align=\"right\">(\\d+)</td>");
    long suma = 0;
    size_t filas = 0;
    // The text between the header cell "Causa" and the "Total" row leaves out the total row, so
    // suma adds up the causes only.
    const std::string causas = entre(p, "<td>Causa</td>", "<td>Total</td>");
    for (auto i = std::sregex_iterator(causas.begin(), causas.end(), fila); i != std::sregex_iterator(); ++i, ++filas) {
        suma += std::stol((*i)[2]);
        // Each cause's SVG piece carries a title "name: count (", which ties each rect to its row.
        EXPECT_NE(p.find("<title>" + (*i)[1].str() + ": " + (*i)[2].str() + " ("), std::string::npos) << (*i)[1];
    }
    EXPECT_GT(filas, 2u);
    // One rect per table row.
    EXPECT_EQ(cuenta(p, "<rect "), filas);
    EXPECT_EQ(suma, total);
    EXPECT_NE(p.find("<td>Total</td><td align=\"right\">" + std::to_string(total) + "</td>"), std::string::npos);
    // Each row names its cause's stable key, retired slots first.
    EXPECT_EQ(cuenta(p, "<td><code>"), filas);
    EXPECT_NE(p.find("<td><code>retiradas</code></td><td>Confirmadas (instrucción retirada)</td>"), std::string::npos);
}

TEST_F(Paginas, UnSoloFicheroGuardaTodasLasPaginas) {
    resultado_t r = ejecuta_velmora("-j -f suma.s");
    ASSERT_EQ(r.estado, 0) << r.errores;
    std::vector<std::string> html;
    for (const auto &e : fs::directory_iterator("."))
        if (e.path().extension() == ".html") html.push_back(e.path().string());
    // In single-file mode no .html file may be left in the folder. The streamed message runs only
    // on failure, when the list is not empty.
    EXPECT_TRUE(html.empty()) << html.front();
    std::string m = lee_fichero("index.htm");
    EXPECT_EQ(m.rfind("<!DOCTYPE html", 0), 0u);
    EXPECT_NE(m.find("<title>HTML merge</title>"), std::string::npos);
    EXPECT_NE(m.find("var files={'index.html':`<html><head><title>velmora:"), std::string::npos);
    // Inside the literals "</" is written "<\\/" (the same text to the script).
    EXPECT_NE(m.find("`,'crono005.html':`<html><head><title>Cronograma:  suma.s. Ciclo 5<\\/title>"),
              std::string::npos);
    EXPECT_NE(m.find("'final.html':`<html><head><title>velmora:  suma.s."), std::string::npos);
    EXPECT_NE(m.find("<\\/body><\\/html>\n`};\nfunction get_iframedoc(iframe)"), std::string::npos);
    for (const char *f : {"function load_file(", "function check_anchor_click(", "function init_page("})
        EXPECT_NE(m.find(f), std::string::npos) << f;
    EXPECT_NE(m.find("<iframe id=\"pagina\""), std::string::npos);
    // The last eight characters must be the closing tag followed by a newline.
    EXPECT_EQ(m.substr(m.size() - 8), "</html>\n");
    // Same pages as the files of the default report: three per cycle.
    const size_t n = cuenta(m, "'crono");
    EXPECT_GT(n, 10u);
    EXPECT_EQ(cuenta(m, "'estado"), n);
    EXPECT_EQ(cuenta(m, "'predictor"), n);
    // Each key is followed by ":`". There are three per cycle plus index.html and final.html: for
    // example n = 30 gives 92 keys.
    EXPECT_EQ(cuenta(m, "':`"), 3 * n + 2);
    // Inside the object, page texts never end a literal or the script.
    std::string objeto = entre(m, "var files={", "};\nfunction get_iframedoc");
    // Only the opening and closing backtick of each of the 3n+2 literals may appear, so any
    // backtick inside a page text must have been escaped.
    EXPECT_EQ(cuenta(objeto, "`"), 2 * (3 * n + 2));
    EXPECT_EQ(objeto.find("</script"), std::string::npos);
    // Page texts must not open an HTML comment inside the script.
    EXPECT_EQ(objeto.find("<!--"), std::string::npos);
}

TEST_F(Paginas, NombresDeFicheroNoInyectanMarcado) {
    // The file name holds markup and a backtick. The single quotes in the command keep the shell
    // from reading either.
    fs::copy_file("suma.s", "<b>x`.s");
    resultado_t r = ejecuta_velmora("-f '<b>x`.s'");
    ASSERT_EQ(r.estado, 0) << r.errores;
    for (const char *p : {"index.html", "crono002.html", "estado002.html", "predictor002.html",
                          "final.html"}) {
        std::string t = lee_fichero(p);
        EXPECT_EQ(t.find("<b>x"), std::string::npos) << p;
        // The name must appear escaped, with the backtick as &#96;, in every page kind.
        EXPECT_NE(t.find("&lt;b&gt;x&#96;.s"), std::string::npos) << p;
    }
}

// ---------------------------------------------------------------- by hand

class PaginaFinal : public ConTerminacion {
protected:
    // The base SetUp runs first, then the program is mounted. Statistics and peak occupations are
    // zeroed so each test sets only the values it needs. dir, a member, exists before SetUp runs.
    void SetUp() override {
        ConTerminacion::SetUp();
        monta_programa();
        estat = {};
        max_util.fill(0);
    }
    // Undoes SetUp in reverse order: the program is unmounted before the base TearDown.
    void TearDown() override {
        desmonta_programa();
        ConTerminacion::TearDown();
    }
    DirectorioTemporal dir;
};

TEST_F(PaginaFinal, CocientesEnPrecisionSimple) {
    estat.ciclos = 7;
    estat.instrucciones = 3;
    estat.op_cf = 2;
    estat.saltos_buscados = 3;
    estat.saltos_btb = 1;
    estat.saltos_ejecutados = 2;
    estat.saltos_acertados = 1;
    max_util[UTIL_RS_ENTEROS] = 2;
    max_util[UTIL_REORDER] = 3;
    imprime_final_html();
    std::string p = lee_fichero("final.html");
    // CPI 7/3 = 2.33 and IPC 3/7 = 0.43. Op. CF per cycle is 2/7 = 0.29. The BTB share is 1/3 =
    // 33.3%, executed branches are 2/3 = 66.7%, and correct branches are 1/2 = 50.0%.
    EXPECT_NE(p.find("<td>7</td><td>3</td><td>2.33 / 0.43</td><td>2</td><td>0.29</td><td>3 </td>"
                     "<td>1 (33.3%)</td><td>2 (66.7%)</td><td>1 (50.0%)</td>"),
              std::string::npos);
    // A peak of 2 integer stations printed as 40% means five stations, and the next resource shows
    // 0 (0%).
    EXPECT_NE(p.find("<td>2 (40%)</td><td>0 (0%)</td>"), std::string::npos);
    // A peak of 3 reorder entries printed as 15% means 20 entries, the same size the index page
    // shows.
    EXPECT_NE(p.find("<td>3 (15%)</td></tr>"), std::string::npos);
    EXPECT_EQ(p.rfind("<html><head><title>velmora:  prueba.s. Ciclo 0</title></head>\n", 0), 0u);
}

TEST_F(PaginaFinal, DivisoresCeroSeImprimenComoPrintf) {
    imprime_final_html();
    std::string p = lee_fichero("final.html");
    char esperado[128];
    float cero = 0.0f;
    // With all statistics zero each ratio is 0/0. The expected text is built with the same printf
    // format, so it matches however this platform prints NaN.
    std::snprintf(esperado, sizeof esperado, "<td>0 (%2.1f%%)</td>", 100.0f * cero / cero);
    EXPECT_NE(p.find(std::string("<td>0</td><td>0</td><td>") +
                     [&] {
                         char t[64];
                         std::snprintf(t, sizeof t, "%1.2f / %1.2f", cero / cero, cero / cero);
                         return std::string(t);
                     }()),
              std::string::npos);
    // The three branch percentages all divide by zero, so the NaN cell appears exactly three
    // times.
    EXPECT_EQ(cuenta(p, esperado), 3u);
    EXPECT_NE(p.find("nan"), std::string::npos);
}

}  // namespace

// -i past the end of the run: a warning naming the run's last cycle, no
// cycle page, and neither the index nor the final page links one.
TEST_F(Paginas, VentanaTrasElFinSinEnlacesRotos) {
    // Cycles 500 to 510 lie past the end of this run, so no page is written for any of them.
    resultado_t r = ejecuta_velmora("-i 500:510 -f suma.s");
    ASSERT_EQ(r.estado, 0) << r.errores;
    const uint32_t ultimo = ultimo_ciclo(lee_fichero("final.html"));
    EXPECT_LT(ultimo, 500u);
    EXPECT_NE(r.errores.find("ATENCION: La ejecución terminó en el ciclo " + std::to_string(ultimo) +
                             ", antes del ciclo 500\n"),
              std::string::npos)
        << r.errores;
    // No state page of any cycle may exist.
    for (const auto &e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().find("estado"), std::string::npos) << e.path();
    for (const char *pagina : {"index.html", "final.html"}) {
        const std::string p = lee_fichero(pagina);
        EXPECT_EQ(p.find("estado500.html"), std::string::npos) << pagina;
        EXPECT_EQ(p.find("crono500.html"), std::string::npos) << pagina;
        // Both pages still link the final page, and neither links the missing cycle 500.
        EXPECT_NE(p.find("<a href=\"final.html\">FINAL</a>"), std::string::npos) << pagina;
    }
    // A window inside the run keeps its links and says nothing.
    r = ejecuta_velmora("-i 20:30 -f suma.s");
    ASSERT_EQ(r.estado, 0) << r.errores;
    // When the window lies inside the run there is no end-of-run warning, and the index links the
    // window's first cycle.
    EXPECT_EQ(r.errores.find("ATENCION: La ejecución terminó"), std::string::npos) << r.errores;
    EXPECT_NE(lee_fichero("index.html").find("<a href=\"estado020.html\">Estado</a>"), std::string::npos);
}
