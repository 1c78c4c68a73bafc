// The pages in a real browser: headless Chromium loads the index page, a
// chronogram and a state page of a run, and the single file of the same
// run, whose frame must show the index and follow a click on a link. One
// browser run: a probe page holds them in frames and writes what it finds
// into its own DOM, which --dump-dom prints.
#include <regex>

#include "test_html_comun.h"

namespace {

// Tested with fs::exists before anything else, so a machine without a browser at this path skips
// the test instead of failing it.
constexpr const char *CHROMIUM = "/usr/bin/chromium";

// Waits 300 ms after load so that all four frames have their documents, writes one "key=value"
// line per check, clicks a link in the single file's inner frame and waits 300 ms more to read the
// title. "fin" is written only after every read and the click have run without throwing.
const char *const SONDA = R"(<html><body><pre id="r">espera</pre>
<iframe id="indice" src="index.html"></iframe>
<iframe id="crono" src="crono005.html"></iframe>
<iframe id="estado" src="estado010.html"></iframe>
<iframe id="merge" src="index.htm"></iframe>
<script>
function linea(t) { document.getElementById('r').textContent += '\n' + t; }
function doc(id) { return document.getElementById(id).contentDocument; }
function comentarios(d, texto) {
  var w = d.createTreeWalker(d.body, NodeFilter.SHOW_COMMENT), n = 0;
  while (w.nextNode()) if (w.currentNode.nodeValue.indexOf(texto) >= 0) n++;
  return n;
}
window.onload = function() {
  setTimeout(function() {
    linea('indice.tablas=' + doc('indice').querySelectorAll('table').length);
    linea('indice.titulo=' + doc('indice').title);
    var c = doc('crono');
    linea('crono.filas=' + c.querySelectorAll('table tr').length);
    linea('crono.columnas=' + c.querySelectorAll('table tr')[0].children.length);
    linea('crono.marcas=' + comentarios(c, 'T-Ciclo-D'));
    var e = doc('estado');
    linea('estado.tablas=' + e.querySelectorAll('table').length);
    linea('estado.registros=' + e.querySelectorAll('table table')[0].rows[0].cells.length);
    var m = document.getElementById('merge').contentWindow;
    var marco = m.document.getElementById('pagina').contentDocument;
    linea('merge.titulo=' + m.document.title);
    linea('merge.tablas=' + marco.querySelectorAll('table').length);
    marco.querySelector('a[href="crono001.html"]').click();
    setTimeout(function() {
      linea('merge.tras_click=' + m.document.title);
      linea('fin');
    }, 300);
  }, 300);
};
</script></body></html>
)";

TEST(Navegador, PaginasSeAbrenEnChromium) {
    if (!fs::exists(CHROMIUM)) GTEST_SKIP() << "chromium is not installed (" << CHROMIUM << ")";
    DirectorioTemporal dir;
    fs::copy_file(ruta_ejemplos() / "suma.s", "suma.s");
    // The first run writes the separate pages. The second run, in the same folder, writes
    // index.htm, which the probe loads in its fourth frame.
    resultado_t r = ejecuta_velmora("-f suma.s");
    ASSERT_EQ(r.estado, 0) << r.errores;
    r = ejecuta_velmora("-n -j -f suma.s");
    ASSERT_EQ(r.estado, 0) << r.errores;
    escribe_fichero("sonda.html", SONDA);
    // A profile folder inside the temporary directory keeps the browser from using or changing the
    // user's own profile.
    fs::create_directory("perfil");
    std::string orden = std::string(CHROMIUM) +
                        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                        " --disable-background-networking --disable-component-update --disable-sync"
                        " --user-data-dir=" + (dir.ruta() / "perfil").string() +
                        " --allow-file-access-from-files --virtual-time-budget=10000"
                        " --dump-dom file://" + (dir.ruta() / "sonda.html").string() +
                        " > dom.txt 2> chromium.txt";
    ASSERT_EQ(std::system(orden.c_str()), 0) << lee_fichero("chromium.txt");
    std::string dom = lee_fichero("dom.txt");
    std::string res = entre(dom, "<pre id=\"r\">", "</pre>");
    // With no "fin", some read in the script threw, so the start of the DOM is printed to show how
    // far it got.
    ASSERT_NE(res.find("fin"), std::string::npos) << dom.substr(0, 2000);
    // Each line starts with the newline that linea() adds, so the regex matches only whole keys. A
    // missing key gives "?", which makes the stoi checks below throw.
    auto valor = [&res](const std::string &clave) {
        std::smatch m;
        std::regex e("\n" + clave + "=([^\n]*)");
        return std::regex_search(res, m, e) ? m[1].str() : std::string("?");
    };
    EXPECT_GE(std::stoi(valor("indice.tablas")), 5);  // configuration, memories
    // The file's title has two spaces after the colon, but document.title collapses runs of
    // whitespace, so the probe sees only one.
    EXPECT_EQ(valor("indice.titulo"), "velmora: suma.s. Ciclo 0");
    EXPECT_EQ(valor("crono.filas"), "71");            // header and 70 rows
    EXPECT_EQ(valor("crono.columnas"), "47");         // PC, instruction, 45 cycles
    // One T-Ciclo-D comment is expected per cell: 70 rows × 45 cycle columns = 3150.
    EXPECT_EQ(valor("crono.marcas"), std::to_string(70 * 45));
    EXPECT_GE(std::stoi(valor("estado.tablas")), 12);
    EXPECT_EQ(valor("estado.registros"), "33");
    EXPECT_EQ(valor("merge.titulo"), "velmora: suma.s. Ciclo 0");
    EXPECT_GE(std::stoi(valor("merge.tablas")), 5);
    // The click loaded crono001.html into the same frame, so the single file's title changed to
    // that page's.
    EXPECT_EQ(valor("merge.tras_click"), "Cronograma: suma.s. Ciclo 1");
}

}  // namespace
