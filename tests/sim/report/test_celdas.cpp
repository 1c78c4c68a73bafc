// The cells both writers derive from one classification: when an entry
// held an instruction, and the HTML state page and the JSON export agreeing
// on it entry by entry (busy, greyed as old, or never used).
#include <map>
#include <regex>
#include <string>

#include "celdas.h"
#include "informes.h"
#include "prueba_terminacion.h"
#include "test_html_comun.h"
#include "test_json_ayuda.h"

namespace {

TEST(Celdas, CuandoUnaEntradaTuvoUnaInstruccion) {
    struct caso_t {
        const char *que;
        int32_t ocupado, orden;
        int64_t pc;
        int32_t op;
        uso_entrada esperado;
    };
    const caso_t casos[] = {
        {"busy", 1, 4, 0x1000, OP_DADD, uso_entrada::ocupada},
        {"freed after issue", 0, 4, 0x1000, OP_DADD, uso_entrada::antigua},
        {"never issued into", 0, 0, -1, OP_NOP, uso_entrada::libre},
        // Fields written by anything but issue (a value reset leaves pc 0,
        // a code may be left behind) do not make an instruction.
        {"reset by value", 0, 0, 0, OP_NOP, uso_entrada::libre},
        {"code without instruction", 0, 0, 0x1004, OP_DADD, uso_entrada::libre},
    };
    for (const caso_t &c : casos) {
        reorder_t e{};
        e.ocupado = c.ocupado;
        e.orden = c.orden;
        e.pc = c.pc;
        e.op = c.op;
        EXPECT_EQ(uso_de(e), c.esperado) << c.que;
        estacion_t s{};
        s.ocupado = c.ocupado;
        s.orden = c.orden;
        s.op = c.op;
        EXPECT_EQ(uso_de(s), c.esperado) << c.que;
    }
}

class Acuerdo : public ConTerminacion {
protected:
    void SetUp() override {
        ConTerminacion::SetUp();
        monta_programa();
        imprime_inicio_html();
        Ciclo = 1;
    }
    void TearDown() override {
        desmonta_programa();
        ConTerminacion::TearDown();
    }
    DirectorioTemporal dir;
};

// "busy", "old" or "never" for every reorder entry and station, as the HTML
// page shows them: the row class, and whether the row shows an instruction.
std::map<std::string, std::string> usos_html(const std::string &p) {
    std::map<std::string, std::string> r;
    const std::regex fila("<tr class=\"(normal|old)\"><td bgcolor=\"([^\"]*)\">([A-Z]*[0-9]+)</td>"
                          "<td>(SI|NO)</td><td>([^<]*|<font[^>]*>[^<]*</font>[^<]*)</td>");
    for (auto it = std::sregex_iterator(p.begin(), p.end(), fila); it != std::sregex_iterator(); ++it) {
        const std::smatch &m = *it;
        std::string id = m[3];
        if (std::isdigit(static_cast<unsigned char>(id[0]))) id = "ROB" + id;
        r[id] = m[1] == "old" ? "old" : m[4] == "SI" ? "busy" : m[5] == "&nbsp;" ? "never" : "normal?";
    }
    return r;
}

// The same from the export's first cycle: the busy cell's class (a cell
// left as cycle 0 wrote it has no record: never used).
std::map<std::string, std::string> usos_json(const prueba_json::ciclo_t &c) {
    std::map<std::string, std::string> r;
    auto uso = [&c](const std::string &id) {
        const prueba_json::registro_t *x = c.busca(id);
        if (!x) return std::string("never");
        if (x->valor.find("entry-busy") != std::string::npos) return std::string("busy");
        if (x->valor.find("entry-old") != std::string::npos) return std::string("old");
        return std::string("never");
    };
    for (int i = 0; i < TAM_REORDER; i++) r["ROB" + std::to_string(i)] = uso("rob-busy-" + std::to_string(i));
    const char *const nombres[] = {"INT", "ADD", "MUL"};
    const int32_t tam[] = {TAM_RS_ENTEROS, TAM_RS_SUMREST, TAM_RS_MULTDIV};
    for (int g = 0, k = 0; g < 3; g++)
        for (int i = 0; i < tam[g]; i++, k++)
            r[nombres[g] + std::to_string(i + 1)] = uso("rs-busy-" + std::to_string(k));
    for (int i = 0; i < TAM_BUFFER_CARGA; i++) r["LB" + std::to_string(i + 1)] = uso("tl-busy-" + std::to_string(i));
    for (int i = 0; i < TAM_BUFFER_ALMACEN; i++)
        r["SB" + std::to_string(i + 1)] = uso("te-busy-" + std::to_string(i));
    return r;
}

TEST_F(Acuerdo, AmbosEscritoresClasificanIgualCadaEntrada) {
    // Busy, freed after issue, and the states that once split the writers:
    // fields left by a value reset or a code written without an issue.
    RB[0].ocupado = 1;
    RB[0].orden = 5;
    RB[0].pc = 0x1000;
    RB[0].op = OP_DADDI;
    RB[1].orden = 3;
    RB[1].pc = 0x1004;
    RB[1].op = OP_DADD;
    RB[1].completado = 1;
    RB[2] = reorder_t{};
    RB[3].pc = 0x1008;
    RB[3].op = OP_TRAP;
    RB_inicio = 0;
    RB_fin = 1;
    RB_long = 1;
    RS[INICIO_RS_ENTEROS].ocupado = 1;
    RS[INICIO_RS_ENTEROS].orden = 5;
    RS[INICIO_RS_ENTEROS].op = OP_DADDI;
    RS[INICIO_RS_ENTEROS + 1].orden = 3;
    RS[INICIO_RS_ENTEROS + 1].op = OP_DADD;
    RS[INICIO_RS_ENTEROS + 2].op = OP_DADD;
    RS[INICIO_BUFFER_CARGA].op = OP_LD;

    imprime_estado_html();
    const std::map<std::string, std::string> html = usos_html(lee_fichero("estado001.html"));

    imprime_inicio_json();
    inicio_ciclo_json(1);
    imprime_estado_json();
    fin_ciclo_json(1);
    imprime_final_json();
    const prueba_json::documento_t d = prueba_json::lee_documento("data.js");
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.ciclos.size(), 2u);
    const std::map<std::string, std::string> json = usos_json(d.ciclos[1]);

    ASSERT_EQ(html.size(), json.size());
    for (const auto &[id, uso] : json) {
        ASSERT_TRUE(html.count(id)) << id;
        EXPECT_EQ(html.at(id), uso) << id;
    }
    EXPECT_EQ(json.at("ROB0"), "busy");
    EXPECT_EQ(json.at("ROB1"), "old");
    EXPECT_EQ(json.at("ROB2"), "never");
    EXPECT_EQ(json.at("ROB3"), "never");
    EXPECT_EQ(json.at("INT2"), "old");
    EXPECT_EQ(json.at("INT3"), "never");
    EXPECT_EQ(json.at("LB1"), "never");
}

}  // namespace
