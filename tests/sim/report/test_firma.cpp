// Signature records: recording and checking cells, the mark on the first
// difference, records that are missing, truncated, longer than the run or
// of another program; and -g then -t on whole runs of velmora.
#include "firma.h"
#include "informes.h"
#include "prediccion.h"
#include "prueba_terminacion.h"
#include "test_html_comun.h"

namespace {

// A cell as a writer shows it: the signatures hand back the recorded text
// of a differing cell, and the writer marks it.
std::string celda(const char *campo, const char *valor) {
    // firma_celda returns null while recording, when no record is open, or when the cell matches
    // the record. Otherwise it returns the recorded text, which marca_diferencia wraps around the
    // new value in red.
    const char *grabado = firma_celda(campo, valor);
    return grabado ? marca_diferencia(valor, grabado) : valor;
}

class Firma : public ConTerminacion {
protected:
    void SetUp() override {
        ConTerminacion::SetUp();
        ofrece_informes();
        configuracion_inicial();
        // The header is written as "programa" followed directly by this name, so the leading space
        // gives "programa uno.s". The same space shows up in the "( otro.s)" message further down.
        std::snprintf(nombre_fich, sizeof nombre_fich, " uno.s");
        // With fase_ejecucion at 0 signing is inactive, as EjecucionQueGrabaTrazaNoSeFirma shows,
        // so every test that records or checks needs 1.
        fase_ejecucion = 1;
        Ciclo = 1;
    }
    void TearDown() override {
        cierra_firma();
        ConTerminacion::TearDown();
    }
    // One page's worth of cells, as a state page hands them over.
    static std::vector<std::string> pagina(const char *r1 = "5") {
        std::vector<std::string> textos;
        // Each table opens a "== ciclo <Ciclo> <name>" line, so the table name and the current
        // cycle both take part in the comparison.
        firma_nueva_tabla("Rint");
        textos.push_back(celda("R1.valor", r1));
        // A tab, a backslash and a newline are all written escaped (\t, \\, \n), so each cell
        // stays on a single line of the record.
        textos.push_back(celda("R2.valor", "a\tb\\c\nd"));
        firma_nueva_tabla("ROB");
        textos.push_back(celda("ROB0.ocupado", "SI"));
        return textos;
    }
    // Runs `f`, expecting a stop with status 1; returns standard error.
    template <class F>
    static std::string parada(F f) {
        testing::internal::CaptureStderr();
        // The status stays -1 if `f` returns without stopping, so the EXPECT below fails.
        int estado = -1;
        try {
            f();
        } catch (const Terminacion &t) {
            estado = t.estado;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(estado, 1) << err;
        return err;
    }
    DirectorioTemporal dir;
};

TEST_F(Firma, RegistroEsUnaLineaLegiblePorCelda) {
    EXPECT_FALSE(firma_activa());
    EXPECT_EQ(firma_celda("R1.valor", "5"), nullptr);  // no record: untouched
    crea_firma("a.sign");
    EXPECT_TRUE(firma_activa());
    pagina();
    cierra_firma();
    EXPECT_EQ(lee_fichero("a.sign"),
              "velmora-firmas 1\n"
              "programa uno.s\n"
              "== ciclo 1 Rint\n"
              "R1.valor\t5\n"
              "R2.valor\ta\\tb\\\\c\\nd\n"
              "== ciclo 1 ROB\n"
              "ROB0.ocupado\tSI\n");
}

TEST_F(Firma, MismaEjecucionPasaLaComprobacion) {
    crea_firma("a.sign");
    pagina();
    cierra_firma();
    abre_firma("a.sign");
    // Matching cells come back as their plain values, unmarked, and error_firma stays 0.
    EXPECT_EQ(pagina(), (std::vector<std::string>{"5", "a\tb\\c\nd", "SI"}));
    EXPECT_EQ(error_firma, 0);
    cierra_firma();  // whole record consumed: no stop
}

TEST_F(Firma, PrimeraDiferenciaSeAvisaYSeMarca) {
    crea_firma("a.sign");
    pagina();
    cierra_firma();
    abre_firma("a.sign");
    // "6" differs from the recorded "5", so the first cell is marked with the recorded value and
    // error_firma is set.
    std::vector<std::string> t = pagina("6");
    EXPECT_EQ(error_firma, 1);
    EXPECT_EQ(t[0], "<font color=\"red\"><b>6</b></font><br><small>(firma: 5)</small>");
    EXPECT_EQ(t[2], "SI");  // only the first difference is marked
}

TEST_F(Firma, TablaDistintaMarcaLaCeldaSiguiente) {
    crea_firma("a.sign");
    pagina();
    cierra_firma();
    abre_firma("a.sign");
    // When the table name differs, the difference is raised at the table line. The next cell is
    // then marked with the whole recorded header line as its expected text.
    firma_nueva_tabla("Rfp");
    EXPECT_EQ(error_firma, 1);
    EXPECT_EQ(std::string(celda("F0.valor", "0.00")),
              "<font color=\"red\"><b>0.00</b></font><br><small>(firma: == ciclo 1 Rint)</small>");
}

TEST_F(Firma, TextoGrabadoSeEscapaEnLaMarca) {
    escribe_fichero("a.sign", "velmora-firmas 1\nprograma uno.s\n== ciclo 1 Rint\nR1.valor\t<b>`\n");
    abre_firma("a.sign");
    firma_nueva_tabla("Rint");
    // The recorded text is escaped for HTML, and the backtick becomes &#96;. Pages are embedded
    // between backticks in index.htm, so an unescaped backtick would end the page's text early.
    EXPECT_EQ(std::string(celda("R1.valor", "5")),
              "<font color=\"red\"><b>5</b></font><br><small>(firma: &lt;b&gt;&#96;)</small>");
}

TEST_F(Firma, FicherosAusentesOAjenosParanLaEjecucion) {
    std::string err = parada([] { abre_firma("no-existe.sign"); });
    EXPECT_EQ(err, "velmora: No se puede abrir el fichero de firmas 'no-existe.sign'\n");
    escribe_fichero("prueba.s", "        .text\n        nop\n");
    err = parada([] { abre_firma("prueba.s"); });
    // A file without the "velmora-firmas 1" first line is rejected when it is opened. An empty
    // file is also rejected, with the message left unchecked.
    EXPECT_EQ(err, "velmora: El fichero 'prueba.s' no es un fichero de firmas de velmora\n");
    escribe_fichero("vacio.sign", "");
    parada([] { abre_firma("vacio.sign"); });
    err = parada([] { crea_firma("no/existe/a.sign"); });
    EXPECT_EQ(err, "velmora: No se puede crear el fichero de firmas 'no/existe/a.sign'\n");
}

TEST_F(Firma, RegistroDeOtroProgramaSeRechaza) {
    escribe_fichero("a.sign", "velmora-firmas 1\nprograma otro.s\n== ciclo 1 Rint\n");
    abre_firma("a.sign");
    // The program name is only checked at the first table, not inside abre_firma.
    std::string err = parada([] { firma_nueva_tabla("Rint"); });
    EXPECT_EQ(err, "velmora: El fichero de firmas 'a.sign' es de otro programa ( otro.s)\n");
}

TEST_F(Firma, RegistroCortadoEsUnaDiferencia) {
    escribe_fichero("a.sign", "velmora-firmas 1\nprograma uno.s\n== ciclo 1 Rint\nR1.va");
    abre_firma("a.sign");
    testing::internal::CaptureStderr();
    std::vector<std::string> t = pagina();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error_firma, 1);
    // A line cut short is an ordinary difference, shown as it stands ("R1.va"), and it writes
    // nothing to standard error.
    EXPECT_NE(t[0].find("(firma: R1.va)"), std::string::npos);
    EXPECT_EQ(err, "");
    abre_firma("a.sign");
    firma_nueva_tabla("Rint");
    firma_celda("R1.valor", "5");
    testing::internal::CaptureStderr();
    firma_celda("R2.valor", "x");
    // After a first difference, reaching the end of the record prints no "termina antes" message.
    // Compare RegistroQueAcabaAntesQueLaEjecucion, where the cell before it matched.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // first difference already there
}

TEST_F(Firma, RegistroQueAcabaAntesQueLaEjecucion) {
    escribe_fichero("a.sign", "velmora-firmas 1\nprograma uno.s\n== ciclo 1 Rint\nR1.valor\t5\n");
    abre_firma("a.sign");
    firma_nueva_tabla("Rint");
    firma_celda("R1.valor", "5");
    testing::internal::CaptureStderr();
    std::string t = celda("R2.valor", "7");
    // The record runs out at R2 after R1 matched. The message names the current cycle, and the
    // cell is marked with "(fin del fichero de firmas)".
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velmora: El fichero de firmas 'a.sign' termina antes que la ejecución (ciclo 1)\n");
    EXPECT_EQ(error_firma, 1);
    EXPECT_NE(t.find("(firma: (fin del fichero de firmas))"), std::string::npos);
}

TEST_F(Firma, EjecucionQueAcabaAntesQueElRegistro) {
    crea_firma("a.sign");
    pagina();
    Ciclo = 2;
    pagina();
    cierra_firma();
    abre_firma("a.sign");
    Ciclo = 1;
    pagina();
    // The record still holds cycle 2 after the run's only cycle 1, so cierra_firma stops with
    // status 1.
    std::string err = parada([] { cierra_firma(); });
    EXPECT_EQ(err, "velmora: La ejecución termina antes que el fichero de firmas 'a.sign' (ciclo 1)\n");
}

TEST_F(Firma, EjecucionQueGrabaTrazaNoSeFirma) {
    crea_firma("a.sign");
    fase_ejecucion = 0;
    EXPECT_FALSE(firma_activa());
    pagina();
    fase_ejecucion = 1;
    cierra_firma();
    // Only the two header lines reach the file. The page's cells are not recorded while
    // fase_ejecucion is 0.
    EXPECT_EQ(lee_fichero("a.sign"), "velmora-firmas 1\nprograma uno.s\n");
}

// ---------------------------------------------------------------- whole runs

class FirmaEjecucion : public ::testing::Test {
protected:
    void SetUp() override { fs::copy_file(ruta_ejemplos() / "suma.s", "suma.s"); }
    DirectorioTemporal dir;
};

TEST_F(FirmaEjecucion, GrabarYComprobarLaMismaEjecucion) {
    resultado_t g = ejecuta_velmora("-g suma.sign -f suma.s");
    ASSERT_EQ(g.estado, 0) << g.errores;
    std::string f = lee_fichero("suma.sign");
    // Cells are recorded as the page text, so an empty cell appears as &nbsp;.
    EXPECT_EQ(f.rfind("velmora-firmas 1\nprograma suma.s\n== ciclo 1 Rfp\nF0.rob\t&nbsp;\n", 0), 0u);
    EXPECT_NE(f.find("\n== ciclo 5 ROB\n"), std::string::npos);
    EXPECT_NE(f.find("\nMD8192\t1\n"), std::string::npos);
    EXPECT_NE(f.find("\n== ciclo 2 BTB\n"), std::string::npos);
    resultado_t t = ejecuta_velmora("-t suma.sign -f suma.s");
    EXPECT_EQ(t.estado, 0) << t.errores;
    EXPECT_EQ(t.errores.find("ERROR"), std::string::npos);
    // -s: no state pages, so nothing to check.
    t = ejecuta_velmora("-s -t suma.sign -f suma.s");
    EXPECT_EQ(t.estado, 0) << t.errores;
}

TEST_F(FirmaEjecucion, ConfiguracionCambiadaParaLaComprobacion) {
    ASSERT_EQ(ejecuta_velmora("-g suma.sign -f suma.s").estado, 0);
    for (const char *opciones : {"-r 10", "-j -e 1:3:s:5"}) {
        SCOPED_TRACE(opciones);
        resultado_t t = ejecuta_velmora(std::string("-t suma.sign ") + opciones + " -f suma.s");
        EXPECT_EQ(t.estado, 1);
        size_t p = t.errores.find(
            "ERROR. Existen diferencias entre la ejecución actual y el fichero de firmas.\n"
            "Analice el fichero de estado 'estado");
        ASSERT_NE(p, std::string::npos) << t.errores;
        unsigned ciclo = 0;
        // The format skips to the first quote and then reads the three-digit cycle number of the
        // state page named in the message.
        ASSERT_EQ(std::sscanf(t.errores.c_str() + p, "%*[^']'estado%3u.html'\n", &ciclo), 1);
        if (std::string(opciones) == "-r 10") {
            EXPECT_EQ(ciclo, 1u);
            std::string e = lee_fichero("estado001.html");
            // With -r 10 the first difference is already in cycle 1, where the record still holds
            // a ROB10 line that the changed run does not show.
            EXPECT_NE(e.find("(firma: ROB10.ocupado NO)"), std::string::npos);
        } else {
            // The single file is closed, so the page can be looked at.
            std::string m = lee_fichero("index.htm");
            // 1000 + ciclo with its first digit dropped gives the three-digit name: cycle 7
            // becomes "1007", then "007".
            EXPECT_NE(m.find("'estado" + std::to_string(1000 + ciclo).substr(1) + ".html':`"),
                      std::string::npos);
            EXPECT_NE(m.find("`,};\nfunction get_iframedoc"), std::string::npos);
            // The whole single file was written out to its end even though the run stopped at the
            // difference.
            EXPECT_EQ(m.substr(m.size() - 8), "</html>\n");
        }
    }
}

TEST_F(FirmaEjecucion, RegistroDeOtroPrograma) {
    // The content is the same and only the name differs, so the rejection comes from the recorded
    // program name alone.
    fs::copy_file("suma.s", "otro.s");
    ASSERT_EQ(ejecuta_velmora("-g otro.sign -f otro.s").estado, 0);
    resultado_t t = ejecuta_velmora("-t otro.sign -f suma.s");
    EXPECT_EQ(t.estado, 1);
    EXPECT_NE(t.errores.find("es de otro programa ( otro.s)"), std::string::npos) << t.errores;
}

}  // namespace
