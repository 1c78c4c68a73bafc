// State and predictor pages with machine state set by hand around a small
// assembled program: register tables, reorder-buffer and station texts
// per operation class, greyed old entries, data memory layout by type,
// predictor tables per family, escaping of user texts, and pages that
// cannot be created.
#include "presentacion-html.h"
#include "prueba_terminacion.h"
#include "test_html_comun.h"

namespace {

// Fixture for the state and predictor pages. The member dir is built before SetUp runs, so the
// program, the index page and every page a test writes go into the scratch directory. That
// directory is removed only after TearDown has returned.
class Estado : public ConTerminacion {
protected:
    // The order matters: ConTerminacion first, then the hand-built program, then the index page.
    // The index page is written while Ciclo is still the 0 that monta_programa sets, and it
    // empties the chronogram store. Only then is the cycle fixed at 7, so every page below is
    // named with 007.
    void SetUp() override {
        ConTerminacion::SetUp();
        monta_programa();
        imprime_inicio_html();
        Ciclo = 7;
    }
    // Frees the symbols and memory that monta_programa built, before the base TearDown. The
    // scratch directory goes later, in dir's destructor.
    void TearDown() override {
        desmonta_programa();
        ConTerminacion::TearDown();
    }
    // The file name is tied to cycle 7. A test that changed Ciclo before calling this would write
    // one page and read a different file.
    static std::string pagina_estado() {
        imprime_estado_html();
        return lee_fichero("estado007.html");
    }
    static std::string pagina_predictor() {
        imprime_predictor_html();
        return lee_fichero("predictor007.html");
    }
    // The table row of a station or entry, by its first cell.
    static std::string fila(const std::string &p, const std::string &primera) {
        size_t c = p.find(primera);
        if (c == std::string::npos) return "";
        size_t a = p.rfind("<tr", c), b = p.find("</tr>", c);
        return p.substr(a, b - a);
    }
    DirectorioTemporal dir;
};

// The register tables each begin with a white blank corner cell, which is why the test counts two.
// After the first corner, 32 plain cells give 33 columns with the label column.
TEST_F(Estado, TablasDeRegistrosTienenTreintaYTresColumnas) {
    // A register waiting on reorder entry 4 shows "#&nbsp;4" in orange. Set values show in grey,
    // and the double 1.5 prints with two decimals as 1.50.
    Rint[3].rob = 4;
    Rint[5].valor.int_d = -12;
    Rfp[2].valor.fp_d = 1.5;
    Rfp_tipo[2] = TIPO_DOUBLE;
    std::string p = pagina_estado();
    std::string fp = entre(p, "<td bgcolor=\"white\">&nbsp;</td>", "</tr>");
    EXPECT_EQ(cuenta(fp, "<td>"), 32u);  // plus the label column: 33
    EXPECT_NE(p.find("<td>R31<br>(ra)</td></tr>"), std::string::npos);
    EXPECT_NE(p.find("<td>F31</td></tr>"), std::string::npos);
    EXPECT_EQ(cuenta(p, "<td bgcolor=\"white\">&nbsp;</td>"), 2u);
    EXPECT_NE(p.find("<td bgcolor=\"#ffddaa\">#&nbsp;4</td>"), std::string::npos);
    EXPECT_NE(p.find("<td bgcolor=\"#eeeeee\">-12</td>"), std::string::npos);
    EXPECT_NE(p.find("<td bgcolor=\"#eeeeee\">1.50</td>"), std::string::npos);
    // Two spaces follow "Estado:" because monta_programa stores the file name with a leading
    // space.
    EXPECT_NE(p.find("<html><head><title>Estado:  prueba.s. Ciclo 7</title>\n"
                     "<style type='text/css'>\n.old td {color:#aaa; font-style: italic;}\n</style>"),
              std::string::npos);
    EXPECT_NE(p.find("<p>Estado al final del ciclo\n"), std::string::npos);
}

// INT1 is free (ocupado stays 0) but still names daddi. Its row gets class "old", which the page
// style greys, and it keeps its operands and reorder number. INT2 is busy and waits on entry 2 for
// its first operand, so Q1 shows "#&nbsp;2" and V1 is blank.
TEST_F(Estado, EstacionLiberadaConservaSuInstruccionEnGris) {
    estacion_t &libre = RS[INICIO_RS_ENTEROS];
    libre.op = OP_DADDI;
    libre.orden = 3;
    libre.V1.int_d = 7;
    libre.V2.int_d = 5;
    libre.rob = 2;
    estacion_t &ocupada = RS[INICIO_RS_ENTEROS + 1];
    ocupada.ocupado = 1;
    ocupada.op = OP_DADD;
    ocupada.orden = 4;
    ocupada.Q1 = 2;
    ocupada.V2.int_d = 9;
    ocupada.rob = 3;
    ocupada.est = EST_EJECUCION;
    ocupada.operador = INICIO_OP_ENTEROS;
    // Operator cycle 1 of Teval 3 yields the "1/3" in INT2's last cell.
    Op[INICIO_OP_ENTEROS].ciclo = 1;
    Op[INICIO_OP_ENTEROS].Teval = 3;
    std::string p = pagina_estado();
    EXPECT_EQ(fila(p, ">INT1<"),
              "<tr class=\"old\"><td bgcolor=\"#ddeeff\">INT1</td><td>NO</td><td>daddi</td>"
              "<td>&nbsp;</td><td>7</td><td>&nbsp;</td><td>5</td><td>#&nbsp;2</td>"
              "<td>&nbsp;</td><td>&nbsp;</td>");
    EXPECT_EQ(fila(p, ">INT2<"),
              "<tr class=\"normal\"><td bgcolor=\"#ffddaa\">INT2</td><td>SI</td><td>dadd</td>"
              "<td>#&nbsp;2</td><td>&nbsp;</td><td>&nbsp;</td><td>9</td><td>#&nbsp;3</td>"
              "<td>&nbsp;</td><td>1/3</td>");
    // INT3 was never touched. With no operation it stays "normal", with NO and eight blank cells.
    EXPECT_EQ(fila(p, ">INT3<"),
              "<tr class=\"normal\"><td bgcolor=\"#ddeeff\">INT3</td><td>NO</td>" +
                  [] {
                      std::string s;
                      for (int i = 0; i < 8; i++) s += "<td>&nbsp;</td>";
                      return s;
                  }());
}

// Every finished station shows its result followed by "end". The form depends on the operation: an
// integer for dadd, SI for a conditional branch with cond 1, Acierto or Fallo plus the target for
// jr and jalr as cond is 0 or 1, and two decimals for a single float.
TEST_F(Estado, ResultadoDeEstacionTerminadaPorOperacion) {
    struct caso_t {
        int32_t estacion, op, cond;
        valor_t resultado;
        const char *texto;
    };
    valor_t ent{}, dir{}, real{};
    ent.int_d = 42;
    dir.int_d = 0x1008;
    real.fp_s = 2.5f;
    const caso_t casos[] = {
        {INICIO_RS_ENTEROS, OP_DADD, 0, ent, "<td>42</td><td>end</td>"},
        {INICIO_RS_ENTEROS + 1, OP_BNEZ, 1, ent, "<td>SI</td><td>end</td>"},
        {INICIO_RS_ENTEROS + 2, OP_JR, 0, dir, "<td>Acierto,0x1008</td><td>end</td>"},
        {INICIO_RS_ENTEROS + 3, OP_JALR, 1, dir, "<td>Fallo,0x1008</td><td>end</td>"},
        {INICIO_RS_SUMREST, OP_ADD_S, 0, real, "<td>2.50</td><td>end</td>"},
    };
    for (const caso_t &c : casos) {
        estacion_t &s = RS[c.estacion];
        s.ocupado = 1;
        s.op = c.op;
        s.orden = 1;
        s.est = EST_FINALIZADA;
        s.tipo_result = RES_VALOR;
        s.cond = c.cond;
        s.result = c.resultado;
    }
    std::string p = pagina_estado();
    for (const caso_t &c : casos) {
        char cod[16];
        // The station code from imprime_codigo, wrapped in > and <, picks the row.
        imprime_codigo(cod, sizeof cod, c.estacion);
        std::string f = fila(p, std::string(">") + cod + "<");
        // Only the tail is compared, the last two cells, because the earlier cells are covered by
        // other tests.
        EXPECT_EQ(f.substr(f.size() - std::strlen(c.texto)), c.texto) << cod;
    }
}

// Twelve entries, one per case, in RB[0] to RB[11]. Every entry has PC 0x1004, so each row shows
// the program's dadd there, whatever op the entry holds. The destination and value texts follow
// the operation class. A store names its buffer (SB1), a branch its address, jal both R31 and the
// address, and an incomplete jr nothing. A compare writing 32 shows fpsr with Cierto, and movz
// shows its value with (Falso).
TEST_F(Estado, TextosDelReorderPorClaseDeOperacion) {
    struct caso_t {
        int32_t op, completado, cond, pred;
        int64_t dest, dir, valor;
        const char *destino, *valor_texto, *pred_texto;
    };
    const caso_t casos[] = {
        {OP_SD, 0, 0, 0, INICIO_BUFFER_ALMACEN, 0, 0, "SB1", "&nbsp;", "&nbsp;"},
        {OP_BNEZ, 1, 1, 0, 0, 0x1000, 0, "0x1000", "Salta", "No salta"},
        {OP_BEQ, 0, 0, 1, 0, 0x1004, 0, "0x1004", "&nbsp;", "Salta"},
        {OP_JAL, 1, 1, 1, 31, 0x1008, 0x1010, "R31,0x1008", "Salta", "Salta"},
        {OP_JALR, 0, 0, 0, 31, 0, 0, "R31", "&nbsp;", "No salta"},
        {OP_JR, 0, 0, 0, 0, 0x1008, 0, "&nbsp;", "&nbsp;", "No salta"},
        {OP_JR, 1, 1, 0, 0, 0x1008, 0, "0x1008", "Fallo", "No salta"},
        {OP_C_LT_D, 1, 0, 0, 32, 0, 1, "fpsr", "Cierto", "&nbsp;"},
        {OP_MOVZ, 1, 0, 0, 4, 0, 5, "R4", "5 (Falso)", "&nbsp;"},
        {OP_DADD, 1, 0, 0, 6, 0, -3, "R6", "-3", "&nbsp;"},
        {OP_ADD_D, 0, 0, 0, 2, 0, 0, "F2", "&nbsp;", "&nbsp;"},
        {OP_TRAP, 1, 0, 0, 0, 0, 0, "&nbsp;", "&nbsp;", "&nbsp;"},
    };
    int32_t i = 0;
    for (const caso_t &c : casos) {
        reorder_t &e = RB[i++];
        e.ocupado = 1;
        e.op = c.op;
        e.completado = c.completado;
        e.cond = c.cond;
        e.pred = c.pred;
        e.dest = c.dest;
        e.dir = c.dir;
        e.valor.int_d = c.valor;
        e.pc = 0x1004;
        // This runs after the increment, so the orders are 1 to 12 while the indexes are 0 to 11.
        e.orden = i;
    }
    // With RB_inicio at 1, entry 1 is the head, coloured #ffddaa as checked below. Only entry 2
    // has an exception, shown as 4.
    RB_inicio = 1;
    RB[2].exc = 4;
    std::string p = pagina_estado();
    i = 0;
    for (const caso_t &c : casos) {
        SCOPED_TRACE(i);
        // The leading quote ties the match to the end of the index cell's attribute. Without it,
        // searching for index 1 would also hit "11".
        std::string f = fila(p, "\">" + std::to_string(i) + "</td><td>SI</td>");
        std::string esperado = std::string("<td>") + c.destino + "</td><td>" + c.valor_texto +
                               "</td><td>" + c.pred_texto + "</td><td>" + (i == 2 ? "4" : "&nbsp;") +
                               "</td><td>0x1004</td>";
        EXPECT_NE(f.find(esperado), std::string::npos) << f;
        EXPECT_NE(f.find("dadd</font> r2,r1,r1"), std::string::npos);
        i++;
    }
    EXPECT_NE(p.find("<tr class=\"normal\"><td bgcolor=\"#ffddaa\">1</td>"), std::string::npos);
    EXPECT_NE(p.find("<td>Cod</td><td>Ocup.</td><td>Instrucci&oacute;n</td><td>Complet.</td>"
                     "<td>Destino</td><td>Valor</td><td>Pred.</td><td>Exc.</td><td>PC</td>"),
              std::string::npos);
}

// The load buffer row ends with result and state right after rob. Here that is 1.50 and end. V1
// 0x2000 prints in decimal as 8192, and the displacement appears with its label as "12 (real)".
// The store row waits on entry 1 in Q2, shows conf 0 as NO and leaves the waiting state blank.
TEST_F(Estado, BuffersDeCargaYAlmacen) {
    estacion_t &l = RS[INICIO_BUFFER_CARGA];
    l.ocupado = 1;
    l.op = OP_L_S;
    l.orden = 2;
    l.V1.int_d = 0x2000;
    l.desp = 12;
    std::snprintf(l.desp_texto, sizeof l.desp_texto, "real");
    l.dir = 0x200c;
    l.est = EST_FINALIZADA;
    l.result.fp_s = 1.5f;
    l.rob = 1;
    estacion_t &s = RS[INICIO_BUFFER_ALMACEN];
    s.ocupado = 1;
    s.op = OP_SD;
    s.orden = 3;
    s.desp = 8;
    std::snprintf(s.desp_texto, sizeof s.desp_texto, "8");
    s.est = EST_ESPERA;
    s.Q2 = 1;
    s.conf = 0;
    s.rob = 2;
    std::string p = pagina_estado();
    EXPECT_NE(p.find("<td>Cod</td><td>Ocup.</td><td>Op</td><td>Q1</td><td>V1</td><td>Desp(etiq)</td>"
                     "<td>Direc.</td><td>rob</td><td>Q2</td><td>V2</td><td>Confirm.</td><td>Estado</td>"),
              std::string::npos);
    EXPECT_EQ(fila(p, ">LB1<"),
              "<tr class=\"normal\"><td bgcolor=\"#ffddaa\">LB1</td><td>SI</td><td>l.s</td>"
              "<td>&nbsp;</td><td>8192</td><td>12 (real)</td><td>0x200c</td><td>#&nbsp;1</td>"
              "<td>1.50</td><td>end</td>");
    EXPECT_EQ(fila(p, ">SB1<"),
              "<tr class=\"normal\"><td bgcolor=\"#ffddaa\">SB1</td><td>SI</td><td>sd</td>"
              "<td>&nbsp;</td><td>0</td><td>8</td><td>&nbsp;</td><td>#&nbsp;2</td>"
              "<td>#&nbsp;1</td><td>&nbsp;</td><td>NO</td><td>&nbsp;</td>");
}

// The data laid out by monta_programa. The half word spans two byte columns, and a word or float
// spans four. The double word at 0x2010 and the double at 0x2018 are eight bytes each, so each
// covers two four-byte rows.
TEST_F(Estado, CeldasDeMemoriaDeDatosPorTipo) {
    std::string p = pagina_estado();
    std::string md = entre(p, "<td>Dir</td><td>+0</td><td>+1</td><td>+2</td><td>+3</td></tr>\n",
                           "</table>");
    // Bytes with their characters (escaped), a half word over two columns,
    // a word over four; a double word and a double over two rows.
    EXPECT_NE(md.find("<td>41 A</td><td>60 &#96;</td><td>3C &lt;</td>"), std::string::npos) << md;
    EXPECT_NE(md.find("<td colspan=\"2\">-3</td>"), std::string::npos);
    EXPECT_NE(md.find("<td colspan=\"4\">70000</td>"), std::string::npos);
    EXPECT_NE(md.find("<td colspan=\"4\">1.50</td>"), std::string::npos);
    EXPECT_NE(md.find("<td colspan=\"4\" rowspan=\"2\">123456789</td>"), std::string::npos);
    EXPECT_NE(md.find("<td colspan=\"4\" rowspan=\"2\">2.25</td>"), std::string::npos);
    // A row covered by the item above holds only its address.
    EXPECT_NE(md.find("</td></tr>\n<tr bgcolor=\"#eeeeee\"><td bgcolor=\"#ddeeff\"><font color=\""),
              std::string::npos);
    EXPECT_NE(md.find("0x2000&nbsp;bytes</font>"), std::string::npos);
    // An address takes the colour of the label that covers it. 0x2001 lies inside "bytes" and
    // shares 0x2000's colour, while "media" at 0x2004 gets another. The code address 0x1000 gets
    // black.
    EXPECT_STRNE(color_etiqueta_memdatos(0x2000), color_etiqueta_memdatos(0x2004));
    EXPECT_STREQ(color_etiqueta_memdatos(0x2001), color_etiqueta_memdatos(0x2000));
    EXPECT_STREQ(color_etiqueta_memdatos(0x1000), "black");
    // The backtick at 0x2001 must appear only as &#96;.
    EXPECT_EQ(md.find('`'), std::string::npos);
}

TEST_F(Estado, RegionDeDatosVaciaNoTieneTabla) {
    // Making final equal inicio empties both regions. Then no memory table or "Dir" header is
    // written at all.
    for (int r : {REGION_DATOS, REGION_PILA}) mmem->region[r].final = mmem->region[r].inicio;
    std::string p = pagina_estado();
    EXPECT_EQ(p.find("<td>Dir</td>"), std::string::npos);
}

// The program name reaches the title escaped. A valid UTF-8 sequence becomes a numeric entity of
// its code point, a stray byte becomes &#65533;, and &, quotes and backslash become entities.
TEST_F(Estado, TextosDelUsuarioNoInyectanMarcado) {
    std::snprintf(nombre_fich, sizeof nombre_fich, " <b>x`${a}.s");
    std::string p = pagina_estado();
    EXPECT_EQ(p.find("<b>x"), std::string::npos);
    EXPECT_NE(p.find("Estado:  &lt;b&gt;x&#96;&#36;{a}.s. Ciclo 7"), std::string::npos);
    EXPECT_EQ(escapa_html("a\xc3\xa1\xff<"), "a&#225;&#65533;&lt;");
    EXPECT_EQ(escapa_html("\xe2\x82\xac&\"'\\"), "&#8364;&amp;&quot;&#39;&#92;");
}

// texto_direccion prints hex until f_etiquetas is set. After that, an address holding a symbol
// prints the symbol, as _start at 0x1000 does, and other addresses still print hex. The reorder
// entry's PC cell follows the same rule.
TEST_F(Estado, EtiquetasNombresDeOpcionYDirecciones) {
    char t[64];
    EXPECT_STREQ(texto_direccion(t, sizeof t, 0x1000), "0x1000");
    f_etiquetas = 1;
    EXPECT_STREQ(texto_direccion(t, sizeof t, 0x1000), "_start");
    EXPECT_STREQ(texto_direccion(t, sizeof t, 0x1004), "0x1004");
    RB[0] = {1, OP_DADDI, 0, 1, {}, 0, 0, 0, {}, 0, 0, 0x1000, 1};
    EXPECT_NE(pagina_estado().find("<td>_start</td></tr>"), std::string::npos);
}

TEST_F(Estado, PaginaQueNoSePuedeCrearParaLaEjecucion) {
    // A directory already holding the page's name makes the file impossible to create. The run
    // then stops with status 1, caught here as Terminacion, after printing the message checked
    // below.
    fs::create_directory("estado007.html");
    testing::internal::CaptureStderr();
    try {
        imprime_estado_html();
        FAIL() << "no stop";
    } catch (const Terminacion &t) {
        EXPECT_EQ(t.estado, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error creando estado007.html\n");
}

// ---------------------------------------------------------------- predictor page

TEST_F(Estado, TablaDelPredictorDeContadores) {
    // Entry 1 of the counter predictor: state 2 prints green as taken, next to the instruction at
    // its PC, the target and last access 9. Only entries in use get a grey row, and this family
    // has no global section.
    tipo_predictor = PRED_2BIT_SAT;
    BTB[1].pc = 0x1004;
    BTB[1].estado = 2;
    BTB[1].destino = 0x1000;
    BTB[1].orden = 9;
    std::string p = pagina_predictor();
    EXPECT_NE(p.find("<html><head><title>Predictor:  prueba.s. Ciclo 7</title></head>\n"),
              std::string::npos);
    EXPECT_NE(p.find("<!a href=\"predictor007.html\">BTB<!/a>\n"), std::string::npos);
    EXPECT_NE(p.find("<p>BTB\n"), std::string::npos);
    EXPECT_NE(p.find("<td>PC (instr.)</td><td>Estado</td><td>Dir. Destino</td><td>(Ultimo acceso)</td>"),
              std::string::npos);
    EXPECT_NE(p.find("<td bgcolor=\"#ddeeff\">0x1004 (<font color=\"#000080\">dadd</font> r2,r1,r1)</td>"
                     "<td><font color=\"green\">(2) Salta</font></td><td>0x1000</td><td>9</td>"),
              std::string::npos);
    EXPECT_EQ(cuenta(p, "<tr bgcolor=\"#eeeeee\">"), 1u);  // entries in use only
    EXPECT_EQ(p.find("Predictor global"), std::string::npos);
}

// The hybrid page has one state column per local history value: two mask bits give four columns.
// Three global mask bits give eight global entries, so the test counts 4 + 8. The global history 5
// prints in three bits as 101(5). With two-bit counters, 1 is not taken and 3 is taken, and
// selector 2 reads Local.
TEST_F(Estado, TablasDelPredictorHibrido) {
    tipo_predictor = PRED_HIBRIDO;
    n_bits_branch_mask_local = 2;
    n_bits_pred_local = 2;
    n_bits_branch_mask_global = 3;
    n_bits_pred_global = 2;
    n_bits_pred_hybrid = 2;
    branch_mask_global = 5;
    Global[5] = 3;
    BTB[0].pc = 0x1000;
    BTB[0].v_estado[1] = 1;
    BTB[0].selector = 2;
    std::string p = pagina_predictor();
    EXPECT_NE(p.find("<td>PC (instr.)</td><td>V. Estado [0]</td><td>V. Estado [1]</td>"
                     "<td>V. Estado [2]</td><td>V. Estado [3]</td><td>Selector</td>"
                     "<td>Dir. Destino</td><td>(Ultimo acceso)</td>"),
              std::string::npos);
    EXPECT_NE(p.find("<td><font color=\"orange\">(1) NO Salta</font></td>"), std::string::npos);
    EXPECT_NE(p.find("<td><font color=\"green\">(2) Local</font></td>"), std::string::npos);
    EXPECT_NE(p.find("<p>Predictor global\n<p>BHR global: 101(5)\n"), std::string::npos);
    EXPECT_EQ(cuenta(p, "<td>V. Estado ["), 4u + 8u);
    EXPECT_NE(p.find("<font color=\"green\">(3) Salta</font>"), std::string::npos);
}

// Branches fetched and committed in this cycle are recorded when their IF and C marks are shown.
// Changing RB[3].orden to 99 afterwards does not alter the committed line. The PC prints in
// decimal (0x1004 is 4100), and the instruction text comes from the program at that PC. The four
// info_pred values appear as BHR global, BHR local, Pred global and Pred local. So {2,1,0,1} gives
// BHR global=2, BHR local=1, Pred global=0 and Pred local=1.
TEST_F(Estado, SaltosBuscadosYConfirmadosEnEsteCiclo) {
    init_instruc_html(0x1004, 5);
    M_IF_ISS_1[0].instruccion.codop = OP_BNEZ;
    M_IF_ISS_1[0].orden = 5;
    M_IF_ISS_1[0].PC = 0x1004;
    M_IF_ISS_1[0].prediccion = 1;
    M_IF_ISS_1[0].info_pred = {2, 1, 0, 1};
    muestra_fase_html("IF", 5, 0);
    RB_cab = 3;
    RB[3].orden = 2;
    RB[3].op = OP_BEQ;
    RB[3].pc = 0x1004;
    RB[3].pred = 0;
    RB[3].cond = 1;
    RB[3].info_pred = {1, 0, 1, 0};
    muestra_fase_html("C", 2, 0);
    RB[3].orden = 99;  // reused by issue later in the cycle
    std::string p = pagina_predictor();
    const std::string inst = "<font color=\"#000080\">dadd</font> r2,r1,r1";
    EXPECT_NE(p.find("<p>IF: PC= 4100; Instr=" + inst +
                     "; Prediccion=1; BHR local=1; BHR global=2\n<p>    Pred local=1; Pred global=0\n"),
              std::string::npos);
    EXPECT_NE(p.find("<p>&rarr;C: PC=4100; Instr=" + inst +
                     ", Prediccion=0; Condicion=1; BHR local=0; BHR global=1\n"
                     "<p>    Pred local=0; Pred global=1\n"),
              std::string::npos);
}

// A counter reads taken from half its range upward: with 1 bit, 1 is taken, and with 3 bits, 3 is
// not taken but 4 is. itobin writes the low `bits` bits, most significant first. So 5 in 4 bits is
// 0101, 6 in 1 bit is 0, and 0 bits give an empty string.
TEST(TextosPredictor, ContadoresYBits) {
    struct caso_t {
        int32_t contador, bits;
        const char *texto;
    };
    for (caso_t c : {caso_t{0, 1, "<font color=\"orange\">(0) NO Salta</font>"},
                     caso_t{1, 1, "<font color=\"green\">(1) Salta</font>"},
                     caso_t{3, 3, "<font color=\"orange\">(3) NO Salta</font>"},
                     caso_t{4, 3, "<font color=\"green\">(4) Salta</font>"}}) {
        char t[64];
        EXPECT_STREQ(imprime_estado_predictor_n_html(t, c.contador, c.bits), c.texto);
    }
    char b[40];
    EXPECT_STREQ(itobin(5, b, 4), "0101");
    EXPECT_STREQ(itobin(6, b, 1), "0");
    EXPECT_STREQ(itobin(6, b, 0), "");
}

}  // namespace
