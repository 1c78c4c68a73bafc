// Chronogram: the window arithmetic of the store (scroll at the 71st
// instruction, shift at cycle primer_ciclo + 50), the page frame and its
// step bar, the row rules and the machine-readable markers; and the
// markers of a small program run by velmora, against marks worked out by
// hand from the cycle rules.
#include <map>
#include <regex>
#include <vector>

#include "informes.h"
#include "presentacion-html.h"
#include "prueba_terminacion.h"
#include "test_html_comun.h"

namespace {

class Crono : public ConTerminacion {
protected:
    void SetUp() override {
        ConTerminacion::SetUp();
        ofrece_informes();
        configuracion_inicial();
        inicializa_estructuras();
        reinicia_crono();
        Ciclo = 1;
        final = 0;
    }
    // Instruction `orden` shows `texto` in cycle `ciclo`.
    static void marca(uint32_t ciclo, int32_t orden, const char *texto, int32_t rojo = 0) {
        Ciclo = ciclo;
        muestra_fase_html(texto, orden, rojo);
    }
    DirectorioTemporal dir;
};

TEST_F(Crono, InstruccionBuscadaOcupaLaFilaDeSuNumero) {
    init_instruc_html(0x1000, 1);
    init_instruc_html(0x1004, 2);
    marca(1, 1, "IF");
    marca(2, 2, "IF");
    marca(2, 1, "I", 1);
    EXPECT_EQ(crono[1].PC, 0x1004);
    EXPECT_STREQ(crono[0].celda[0].data(), "IF");
    EXPECT_STREQ(crono[0].celda[1].data(), "<font color='red'>I</font>");
    EXPECT_STREQ(crono[1].celda[1].data(), "IF");
    EXPECT_EQ(maxima_columna_visible, 45);  // never below 45 columns shown
}

// Row 1's first mark decides how far the columns move when the window
// moves down.
TEST_F(Crono, InstruccionSetentaYUnoDesplazaLaVentana) {
    struct caso_t {
        int primera_marca;  // column of row 1's first mark; -1: none
        int desplazamiento;
    };
    for (caso_t c : {caso_t{3, 3}, caso_t{0, 0}, caso_t{-1, 1}}) {
        SCOPED_TRACE(c.primera_marca);
        reinicia_crono();
        for (int32_t n = 1; n <= 70; n++) init_instruc_html(0x1000 + 4 * (n - 1), n);
        marca(1, 1, "IF");
        if (c.primera_marca >= 0) {
            marca(1 + c.primera_marca, 2, "IF");
            marca(5 + c.primera_marca, 2, "E1");
        }
        marca(20, 70, "IF");
        const int32_t max_antes = maxima_columna_visible;
        init_instruc_html(0x1000 + 4 * 70, 71);
        EXPECT_EQ(primera_instruccion, 2);
        EXPECT_EQ(primer_ciclo, 1u + c.desplazamiento);
        EXPECT_EQ(maxima_columna_visible, max_antes - c.desplazamiento);
        EXPECT_EQ(crono[0].PC, 0x1004);     // the old row 1
        EXPECT_EQ(crono[69].PC, 0x1000 + 4 * 70);
        if (c.primera_marca >= 0) {
            EXPECT_STREQ(crono[0].celda[0].data(), "IF");
            EXPECT_STREQ(crono[0].celda[4].data(), "E1");
        }
        EXPECT_STREQ(crono[68].celda[19 - c.desplazamiento].data(), "IF");
        for (const auto &celda : crono[69].celda) EXPECT_STREQ(celda.data(), "");
    }
}

TEST_F(Crono, CicloCincuentaYUnoDesplazaLasColumnas) {
    init_instruc_html(0x1000, 1);
    for (uint32_t c = 1; c <= 50; c++) marca(c, 1, c == 1 ? "IF" : "-");
    EXPECT_EQ(primer_ciclo, 1u);
    marca(51, 1, "C");
    EXPECT_EQ(primer_ciclo, 2u);
    EXPECT_STREQ(crono[0].celda[0].data(), "-");   // cycle 2
    EXPECT_STREQ(crono[0].celda[49].data(), "C");  // cycle 51
    imprime_crono_html();
    std::string p = lee_fichero("crono051.html");
    EXPECT_NE(p.find("  <!-- T-Ciclo-H 1 2 -->\n"), std::string::npos);
    EXPECT_NE(p.find("<a href=\"crono002.html\">2</a>"), std::string::npos);
    EXPECT_NE(p.find("  <!-- T-Ciclo-H 50 51 -->\n"), std::string::npos);
    EXPECT_EQ(cuenta(p, "T-Ciclo-H"), 50u);
}

// Cycles without any mark leave the window behind: the next mark still
// lands in the last column instead of outside the store.
TEST_F(Crono, CiclosSinMarcasNoPierdenLaMarcaSiguiente) {
    init_instruc_html(0x1000, 1);
    marca(1, 1, "IF");
    marca(60, 1, "C");
    EXPECT_EQ(primer_ciclo, 11u);
    EXPECT_STREQ(crono[0].celda[49].data(), "C");
}

TEST_F(Crono, BarraDePasoDeCadaCiclo) {
    struct caso_t {
        uint32_t ciclo;
        int32_t fin;
        const char *barra;
    };
    const caso_t casos[] = {
        {3, 0,
         "[-10]&nbsp;\n[-5]&nbsp;\n<a href=\"crono002.html\">[-1]</a>&nbsp;\n"
         "<a href=\"crono004.html\">[+1]</a>\n<a href=\"crono008.html\">[+5]</a>\n"
         "<a href=\"crono013.html\">[+10]</a>\n"},
        {1, 0, "[-10]&nbsp;\n[-5]&nbsp;\n[-1]\n<a href=\"crono002.html\">[+1]</a>\n"},
        // No page is written past cycle 99: no link to one.
        {95, 0,
         "<a href=\"crono094.html\">[-1]</a>&nbsp;\n<a href=\"crono096.html\">[+1]</a>\n"
         "[+5]&nbsp;\n[+10]&nbsp;\n"},
        {11, 1,
         "<a href=\"crono001.html\">[-10]</a>&nbsp;\n<a href=\"crono006.html\">[-5]</a>&nbsp;\n"
         "<a href=\"crono010.html\">[-1]</a>&nbsp;\n[+1]&nbsp;\n[+5]&nbsp;\n[+10]&nbsp;\n"},
    };
    for (const caso_t &c : casos) {
        Ciclo = c.ciclo;
        final = c.fin;
        imprime_crono_html();
        char nombre[32];
        std::snprintf(nombre, sizeof nombre, "crono%03u.html", c.ciclo);
        std::string p = lee_fichero(nombre);
        EXPECT_NE(p.find(c.barra), std::string::npos) << nombre;
    }
    primer_ciclo = 60;  // columns 60 to 104
    Ciclo = 95;
    imprime_crono_html();
    std::string p = lee_fichero("crono095.html");
    EXPECT_NE(p.find("<th class=\"sticky\"><a href=\"crono099.html\">99</a></th>\n"
                     "  <!-- T-Ciclo-H 40 99 -->\n<th class=\"sticky\">100</th>\n"),
              std::string::npos);
    p = lee_fichero("crono003.html");
    EXPECT_NE(p.find("<html><head><title>Cronograma: . Ciclo 3</title>\n"), std::string::npos);
    EXPECT_NE(p.find("<body bgcolor=\"white\">\n<a href=\"index.html\">INICIO</a>&nbsp;\n"
                     "<a href=\"final.html\">FINAL</a>&nbsp;\n[-10]"),
              std::string::npos);
    EXPECT_NE(p.find("<a href=\"estado003.html\">Estado</a>\n<!a href=\"crono003.html\">Crono<!/a>\n"
                     "<a href=\"predictor003.html\">BTB</a>\n&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n"
                     "<tt><b>Programa: </b></tt>\n<b>Ciclo: 3</b>\n<br>\n"),
              std::string::npos);
    EXPECT_NE(p.find("<address>Zorbel</address>\n</body></html>\n"), std::string::npos);
}

TEST_F(Crono, FilasDesdeLaPrimeraMarcadaConMarcadores) {
    for (int32_t n = 1; n <= 3; n++) init_instruc_html(0x1000 + 4 * (n - 1), n);
    // Instruction 1 has no mark: its row is skipped.
    marca(2, 2, "IF");
    marca(3, 3, "IF");
    marca(4, 3, "C", 1);
    Ciclo = 4;
    imprime_crono_html();
    std::string p = lee_fichero("crono004.html");
    EXPECT_EQ(cuenta(p, "  <!-- T-Linea -->\n"), 1u + 69u);  // header and rows 1..69
    EXPECT_EQ(cuenta(p, "  <!-- T-Fin-Linea -->\n"), 70u);
    EXPECT_EQ(cuenta(p, "T-Ciclo-H"), 45u);
    EXPECT_EQ(cuenta(p, "T-Ciclo-D"), 69u * 45u);
    EXPECT_NE(p.find("  <!-- T-Cronograma -->\n<table"), std::string::npos);
    EXPECT_NE(p.find("</table>\n  <!-- T-Fin-Cronograma -->\n"), std::string::npos);
    EXPECT_NE(p.find("  <!-- T-PC 0x1004 -->\n"), std::string::npos);
    EXPECT_EQ(p.find("  <!-- T-PC 0x1000 -->\n"), std::string::npos);
    // Row 1 is odd, row 2 even.
    EXPECT_NE(p.find("<tr bgcolor=\"#dddddd\">\n<td class=\"address\" bgcolor=\"#ccddff\">0x1004</td>"),
              std::string::npos);
    EXPECT_NE(p.find("<tr bgcolor=\"#eeeeee\">\n<td class=\"address\" bgcolor=\"#ddeeff\">0x1008</td>"),
              std::string::npos);
    EXPECT_NE(p.find("<td>IF</td>\n  <!-- T-Ciclo-D 2 IF -->\n<td>&nbsp;</td>\n  <!-- T-Ciclo-D 3 BLANCO -->"), std::string::npos);
    EXPECT_NE(p.find("<td><font color='red'>C</font></td>\n  <!-- T-Ciclo-D 4 <font color='red'>C</font> -->"),
              std::string::npos);
    EXPECT_NE(p.find("class=\"sticky\""), std::string::npos);
}

TEST_F(Crono, PaginaIndiceVaciaElAlmacen) {
    init_instruc_html(0x1000, 1);
    marca(60, 1, "C");
    Ciclo = 0;
    imprime_inicio_html();
    EXPECT_EQ(primera_instruccion, 1);
    EXPECT_EQ(primer_ciclo, 1u);
    EXPECT_EQ(maxima_columna_visible, 45);
    EXPECT_EQ(crono[0].PC, -1);
    EXPECT_STREQ(crono[0].celda[49].data(), "");
}

// ---------------------------------------------------------------- a run

// Marks of every instruction, row by row, read from a chronogram page.
std::map<std::string, std::vector<std::string>> marcas_de(const std::string &pagina) {
    std::map<std::string, std::vector<std::string>> filas;
    std::regex pc("  <!-- T-PC (\\S+) -->"), d("  <!-- T-Ciclo-D (\\d+) (.*) -->");
    std::string actual;
    std::istringstream s(pagina);
    for (std::string linea; std::getline(s, linea);) {
        std::smatch m;
        if (std::regex_match(linea, m, pc)) actual = m[1];
        else if (std::regex_match(linea, m, d) && m[2] != "BLANCO" && !actual.empty())
            filas[actual].push_back(m[1].str() + ":" + m[2].str());
    }
    return filas;
}

// Default machine: one way, integer latency 1. Worked out from the cycle
// order EX_1, COM, WB, ISS, EX_2, IF: daddi starts in cycle 3, its result
// travels in 4 and commits in 5; dadd waits for it, starts in 5; the trap
// stops fetch from cycle 4 ("if") until it commits in 8 and flushes ("X").
TEST(CronoEjecucion, MarcasDeUnProgramaPequenoSiguenLasReglasDeCiclo) {
    DirectorioTemporal dir;
    escribe_fichero("tres.s",
                    "        .text\n"
                    "        .globl _start\n"
                    "_start:\n"
                    "        daddi r1, r0, 5\n"
                    "        dadd  r2, r1, r1\n"
                    "        trap  0\n");
    resultado_t r = ejecuta_velmora("-f tres.s");
    ASSERT_EQ(r.estado, 0) << r.errores;
    ASSERT_TRUE(fs::exists("crono008.html"));
    EXPECT_FALSE(fs::exists("crono009.html"));
    const std::string rojo_i = "<font color='red'>I</font>", rojo_c = "<font color='red'>C</font>";
    std::map<std::string, std::vector<std::string>> esperado{
        {"0x1000", {"1:IF", "2:I", "3:E1", "4:WB", "5:C"}},
        {"0x1004", {"2:IF", "3:I", "5:E1", "6:WB", "7:C"}},
        {"0x1008", {"3:IF", "4:" + rojo_i, "8:" + rojo_c}},
        {"0x100c", {"4:if", "5:if", "6:if", "7:if", "8:X"}},
    };
    EXPECT_EQ(marcas_de(lee_fichero("crono008.html")), esperado);
    // The same marks grow cycle by cycle: cycle 4 shows the first four.
    std::map<std::string, std::vector<std::string>> ciclo4{
        {"0x1000", {"1:IF", "2:I", "3:E1", "4:WB"}},
        {"0x1004", {"2:IF", "3:I"}},
        {"0x1008", {"3:IF", "4:" + rojo_i}},
        {"0x100c", {"4:if"}},
    };
    EXPECT_EQ(marcas_de(lee_fichero("crono004.html")), ciclo4);
}

}  // namespace
