// The -J export with the machine state set up directly: structures, cycle
// 0, the change filter, the state cells, the cycle window and the stops.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "estado.h"
#include "ensamblador.h"
#include "etapas.h"
#include "firma.h"
#include "ht.h"
#include "informes.h"
#include "main.h"
#include "memoria.h"
#include "presentacion-json.h"
#include "programa.h"
#include "prueba_terminacion.h"
#include "simbolos.h"
#include "test_json_ayuda.h"

namespace {

using prueba_json::documento_t;
using prueba_json::lee_documento;

// Builds an instruction from a zero-initialised record, so fields not set here stay 0. The
// immediate text goes through guarda_desplazamiento, and later tests expect instr(OP_LD, 4, 0, 0,
// "dato") to show as "ld r4,dato(r0)".
instruccion_t instr(int32_t codop, int32_t d, int32_t s1, int32_t s2, const char *inm = "") {
    instruccion_t i{};
    i.codop = codop;
    i.Rdestino = d;
    i.Rfuente1 = s1;
    i.Rfuente2 = s2;
    i.desplazamiento = guarda_desplazamiento(inm);
    return i;
}

// "{"text":..,"class":..}" as the reader prints a value with a class.
std::string con_clase(const std::string &texto, const std::string &clase) {
    // Both texts are pasted in without escaping, so callers pass text that is already escaped as
    // it appears inside the document (for example \\\" for a quote).
    return "{\"text\":\"" + texto + "\",\"class\":\"" + clase + "\"}";
}

// Each test starts from freshly initialised configuration, structures, memory and symbols, and
// reads back "data.js" by its relative path. ConTerminacion supplies the Terminacion catching that
// the stop tests use.
class Json : public ConTerminacion {
protected:
    prueba_json::EnCarpetaTemporal carpeta;
    memoria_t memoria;

    // The base SetUp runs first and the memory is initialised before any region or content is
    // written into it.
    void SetUp() override {
        ConTerminacion::SetUp();
        ofrece_informes();
        configuracion_inicial();
        inicializa_estructuras();
        // The leading space is part of the name; the info test shows it kept in the "file" field.
        std::snprintf(nombre_fich, sizeof nombre_fich, " prueba.s");
        inicializa_memoria(&memoria);
        pon_region(REGION_CODIGO, 0x1000, 0x100c);
        // The three instructions sit 4 bytes apart: dadd at 0x1000, ld at 0x1004 and trap at
        // 0x1008, filling the code region up to 0x100c.
        const instruccion_t codigo[] = {instr(OP_DADD, 3, 1, 2), instr(OP_LD, 4, 0, 0, "dato"),
                                        instr(OP_TRAP, 0, 0, 0)};
        for (int i = 0; i < 3; i++)
            mem_escribe_region_instruc(&memoria, REGION_CODIGO, 0x1000 + 4 * i, &codigo[i]);
        // Data bytes 0x2000 to 0x2018 give three 8-byte rows, 0x2000, 0x2008 and 0x2010, which
        // Ciclo0ConValoresIniciales reads back as mdata rows 0, 1 and 2.
        pon_region(REGION_DATOS, 0x2000, 0x2018);
        mem_escribe_region_datos(&memoria, REGION_DATOS, 0x2000, 1, TIPO_DWORD);
        // Row 0x2008 mixes sizes: the word -7 at offset 0 (size 4), the byte 65 at offset 4
        // (0x200c) and the half 300 at offset 6 (0x200e), matching the three items expected in
        // mdata-data-1.
        mem_escribe_region_datos(&memoria, REGION_DATOS, 0x2008, -7, TIPO_WORD);
        mem_escribe_region_datos(&memoria, REGION_DATOS, 0x200c, 65, TIPO_BYTE);
        mem_escribe_region_datos(&memoria, REGION_DATOS, 0x200e, 300, TIPO_HALF);
        valor_t v;
        v.fp_d = 2.5;
        // The double 2.5 is stored through the int_d view of the same valor_t, so its bit pattern
        // is what gets written.
        mem_escribe_region_datos(&memoria, REGION_DATOS, 0x2010, v.int_d, TIPO_DOUBLE);
        pon_region(REGION_PILA, DIR_INICIO_PILA, DIR_FIN_PILA);
        // Sets the global memory pointer to the fixture's memory; TearDown clears it before the
        // memory is destroyed.
        mmem = &memoria;
        // "vector" marks row 0x2000 and "dato" row 0x2008, while 0x2010 has no label; the label
        // tests depend on exactly this split.
        etiqueta("vector", 0x2000);
        etiqueta("dato", 0x2008);
    }
    // Resets error_firma and f_etiquetas because some tests set them, then frees the symbols and
    // the memory, with the base TearDown last.
    void TearDown() override {
        mmem = nullptr;
        ts_libera_simbolos(&programa.ts);
        destruye_memoria(&memoria);
        error_firma = 0;
        f_etiquetas = 0;
        ConTerminacion::TearDown();
    }
    // Setting inicio equal to final leaves the region empty, which
    // SinDatosNoHayTablaDeDatosPeroSiDePila uses to drop the data table.
    void pon_region(int r, int64_t inicio, int64_t final) {
        memoria.region[r].inicio = inicio;
        memoria.region[r].final = final;
    }
    // Each new symbol is pushed on the front of programa.ts, so the list holds labels in reverse
    // order of the calls.
    void etiqueta(const char *nombre, int64_t dir) {
        simbolo_t *s = nuevo_simbolo(nombre, dir, 0);
        s->region = REGION_DATOS;
        s->sig = programa.ts;
        programa.ts = s;
    }
    // One simulated cycle as the driver reports it.
    template <typename F>
    void ciclo(uint32_t n, F cambios) {
        // Ciclo is set before inicio_ciclo_json so that anything printed in the cycle sees the new
        // number. Only cells whose text or class changed since their last printing become records.
        Ciclo = n;
        inicio_ciclo_json(n);
        cambios();
        imprime_estado_json();
        fin_ciclo_json(n);
    }
    documento_t termina_documento() {
        // Closes the document and parses it back. It checks that there is no parse error and no
        // repeated id, then returns the parsed document.
        imprime_final_json();
        documento_t d = lee_documento("data.js");
        EXPECT_EQ(d.error, "");
        EXPECT_TRUE(d.repeticion.empty()) << d.repeticion.front();
        return d;
    }
    // Returns just the value text of the cell's record, or "(sin registro)" when the cycle has no
    // record for that id, so a missing record fails the comparison with a readable message.
    static std::string valor(const prueba_json::ciclo_t &c, const std::string &id) {
        const prueba_json::registro_t *r = c.busca(id);
        return r ? r->valor : "(sin registro)";
    }
    // Like valor, but returns the whole record text, including id, prev and class.
    static std::string registro(const prueba_json::ciclo_t &c, const std::string &id) {
        const prueba_json::registro_t *r = c.busca(id);
        return r ? r->completo : "(sin registro)";
    }
};

// The file name holds a quote and a backslash, and the info line must show them escaped as \" and
// \\.
TEST_F(Json, EstructurasEnOrdenConSusCampos) {
    std::snprintf(nombre_fich, sizeof nombre_fich, " a\"b\\c.s");  // needs escaping
    imprime_inicio_json();
    documento_t d = termina_documento();
    EXPECT_EQ(d.info, "{\"file\":\" a\\\"b\\\\c.s\",\"author\":\"Zorbel\"}");
    const std::string esperadas[] = {
        R"J({"id":"config","label":"Configuración","type":"table","layout":"vertical","size":6,"fields":[{"id":"label","label":"Atributo"},{"id":"value","label":"Valor"}]})J",
        R"J({"id":"oper","label":"Operadores","type":"table","layout":"vertical","size":6,"fields":[{"id":"label","label":"Operador"},{"id":"number","label":"Número"},{"id":"latency","label":"Latencia"},{"id":"type","label":"Tipo"},{"id":"size","label":"Estaciones"}]})J",
        R"J({"id":"rob","label":"ROB","type":"table","layout":"vertical","size":20,"fields":[{"id":"id","label":"Cod"},{"id":"busy","label":"Ocupado"},{"id":"instruc","label":"Instrucción"},{"id":"completed","label":"Completado"},{"id":"dest","label":"Destino"},{"id":"value","label":"Valor"},{"id":"pred","label":"Pred."},{"id":"excep","label":"Exc."},{"id":"pc","label":"PC"}]})J",
        R"J({"id":"rs","label":"RS","type":"table","layout":"vertical","size":10,"fields":[{"id":"id","label":"Cod"},{"id":"busy","label":"Ocupado"},{"id":"op","label":"Op"},{"id":"qj","label":"Q1"},{"id":"vj","label":"V1"},{"id":"qk","label":"Q2"},{"id":"vk","label":"V2"},{"id":"rob","label":"rob"},{"id":"result","label":"Resultado"},{"id":"state","label":"Estado"}]})J",
        R"J({"id":"tl","label":"Buffer Lectura","type":"table","layout":"vertical","size":3,"fields":[{"id":"id","label":"Cod"},{"id":"busy","label":"Ocupado"},{"id":"op","label":"Op"},{"id":"qj","label":"Q1"},{"id":"vj","label":"V1"},{"id":"desp","label":"Desp(etiq)"},{"id":"addr","label":"Direc."},{"id":"rob","label":"rob"},{"id":"result","label":"Resultado"},{"id":"state","label":"Estado"}]})J",
        R"J({"id":"te","label":"Buffer Escritura","type":"table","layout":"vertical","size":3,"fields":[{"id":"id","label":"Cod"},{"id":"busy","label":"Ocupado"},{"id":"op","label":"Op"},{"id":"qj","label":"Q1"},{"id":"vj","label":"V1"},{"id":"desp","label":"Desp(etiq)"},{"id":"addr","label":"Direc."},{"id":"qk","label":"Q2"},{"id":"vk","label":"V2"},{"id":"confirm","label":"Confirm."},{"id":"state","label":"Estado"}]})J",
        R"J({"id":"rint","label":"Rint","type":"table","layout":"horizontal","size":32,"fields":[{"id":"id","label":"Reg"},{"id":"value","label":"Value"},{"id":"rob","label":"rob"}]})J",
        R"J({"id":"rfp","label":"Rfp","type":"table","layout":"horizontal","size":32,"fields":[{"id":"id","label":"Reg"},{"id":"value","label":"Value"},{"id":"rob","label":"rob"}]})J",
        R"J({"id":"mdata","label":"Mem. Datos (data)","type":"table","layout":"vertical","size":24,"fields":[{"id":"addr","label":"Dirección"},{"id":"data","label":"Datos","size":8}]})J",
        R"J({"id":"mstack","label":"Mem. Datos (stack)","type":"table","layout":"vertical","size":8,"fields":[{"id":"addr","label":"Dirección"},{"id":"data","label":"Datos","size":8}]})J",
        R"J({"id":"mi","label":"Mem. Instrucciones","type":"table","layout":"vertical","size":12,"fields":[{"id":"pc","label":"Dirección"},{"id":"instruc","label":"Instrucciones"}]})J",
        R"J({"id":"crono","label":"Cronograma","type":"crono","layout":"xy","size":0,"fields":[{"id":"pc","label":"PC"},{"id":"instruc","label":"Instrucción"}]})J",
    };
    // Checks the count before the loop, so indexing esperadas stays in range. The twelve
    // structures must appear in exactly this order.
    ASSERT_EQ(d.estructuras.size(), std::size(esperadas));
    for (size_t i = 0; i < d.estructuras.size(); i++) EXPECT_EQ(d.estructuras[i], esperadas[i]);
    // imprime_inicio_json on its own already writes cycle 0, holding the initial cells.
    ASSERT_EQ(d.ciclos.size(), 1u);
    EXPECT_EQ(d.ciclos[0].numero, 0);
}

TEST_F(Json, SinDatosNoHayTablaDeDatosPeroSiDePila) {
    pon_region(REGION_DATOS, 0x2000, 0x2000);
    imprime_inicio_json();
    documento_t d = termina_documento();
    std::string ids;
    // Each structure text is cut at its first comma, leaving only its "id" pair, so the searches
    // below only match structure ids.
    for (const std::string &e : d.estructuras) ids += e.substr(0, e.find(",")) + " ";
    EXPECT_EQ(ids.find("\"mdata\""), std::string::npos) << ids;
    EXPECT_NE(ids.find("\"mstack\""), std::string::npos) << ids;
    // With the data region empty there are no mdata cells at all, while the stack rows are still
    // written.
    EXPECT_EQ(d.ciclos[0].busca("mdata-addr-0"), nullptr);
    EXPECT_NE(d.ciclos[0].busca("mstack-addr-0"), nullptr);
}

TEST_F(Json, Ciclo0ConValoresIniciales) {
    // 0xfff8 is 65528 in decimal, so R29's value cell is expected to show "65528"; F2 as a float
    // 1.5 shows with two decimals as "1.50".
    Rint[29].valor.int_d = 0xfff8;
    Rint_tipo[29] = TIPO_DWORD;
    Rfp[2].valor.fp_s = 1.5f;
    Rfp_tipo[2] = TIPO_FLOAT;
    imprime_inicio_json();
    documento_t d = termina_documento();
    const prueba_json::ciclo_t &c = d.ciclos.at(0);
    struct Caso {
        const char *id;
        std::string valor;
    };
    // The values are JSON texts as written, so strings keep their quotes while numbers (like "1"
    // or "20") and arrays do not.
    const Caso casos[] = {
        {"config-label-0", "\"Número de vías Issue\""},
        {"config-value-0", "1"},
        {"config-label-3", "\"Tamaño ROB\""},
        {"config-value-3", "20"},
        {"config-value-4", "\"BTB de 1 bit\""},
        {"config-label-5", "\"Tamaño buffer predicción\""},
        {"config-value-5", "2"},
        {"oper-label-1", "\"Suma/Resta C.F.\""},
        {"oper-number-1", "1"},
        {"oper-latency-1", "4"},
        {"oper-type-1", "\"Convencional\""},
        {"oper-size-0", "\"5 RS\""},
        {"oper-size-3", "\"3 LB 3 SB\""},
        {"rob-id-19", "19"},
        {"rob-busy-19", "\"no\""},
        {"rint-id-29", "\"R29\""},
        {"rint-value-29", "\"65528\""},
        {"rint-value-0", "\"0\""},
        {"rfp-id-2", "\"F2\""},
        {"rfp-value-2", "\"1.50\""},
        {"rfp-value-3", "\"0.00\""},
        {"rs-id-0", "\"INT1\""},
        {"rs-id-9", "\"MUL2\""},
        {"rs-busy-9", "\"no\""},
        {"tl-id-2", "\"LB3\""},
        {"te-id-0", "\"SB1\""},
        {"te-busy-2", "\"no\""},
        {"mdata-data-0", R"([{"index":0,"text":"1","size":8}])"},
        {"mdata-data-1",
         R"([{"index":0,"text":"-7","size":4},{"index":4,"text":"65","size":1},{"index":6,"text":"300","size":2}])"},
        {"mdata-data-2", R"([{"index":0,"text":"2.50","size":8}])"},
        {"mdata-addr-2", "\"0x2010\""},
        {"mstack-data-0", "[]"},
        {"mi-pc-1", "\"0x1004\""},
        {"mi-instruc-1", con_clase("<font color=\\\"#804000\\\">ld</font> r4,dato(r0)", "instruc-1")},
    };
    // The id is streamed into each failure so that the case that failed can be identified.
    for (const Caso &k : casos) EXPECT_EQ(valor(c, k.id), k.valor) << k.id;
    // Address rows carry the colour group of the label they lie under.
    EXPECT_EQ(registro(c, "mdata-addr-1"), R"({"id":"mdata-addr-1","value":"0x2008","class":"datos-2"})");
    EXPECT_EQ(registro(c, "mstack-addr-0"), R"({"id":"mstack-addr-0","value":"0xfff8","class":"datos-0"})");
    // Free stations, registers without a producer: nothing to show.
    EXPECT_EQ(c.busca("rint-rob-0"), nullptr);
    EXPECT_EQ(c.busca("rs-op-0"), nullptr);
}

// A 127-character label fills the instruction's immediate text: the cell
// shows it whole.
TEST_F(Json, EtiquetaLargaEntera) {
    // The jump replaces the trap at 0x1008, so the long label shows up in mi-instruc-2.
    const std::string largo(TAM_DESPLAZAMIENTO - 1, 'e');
    const instruccion_t salto = instr(OP_J, 0, 0, 0, largo.c_str());
    mem_escribe_region_instruc(&memoria, REGION_CODIGO, 0x1008, &salto);
    imprime_inicio_json();
    documento_t d = termina_documento();
    EXPECT_EQ(valor(d.ciclos.at(0), "mi-instruc-2"),
              con_clase("<font color=\\\"#000080\\\">j</font> " + largo, "instruc-1"));
}

TEST_F(Json, EtiquetasConMenosW) {
    // With f_etiquetas set, data addresses that carry a label show its name instead; 0x2010 has
    // none and keeps its address.
    f_etiquetas = 1;
    imprime_inicio_json();
    documento_t d = termina_documento();
    EXPECT_EQ(valor(d.ciclos.at(0), "mdata-addr-0"), "\"vector\"");
    EXPECT_EQ(valor(d.ciclos.at(0), "mdata-addr-1"), "\"dato\"");
    EXPECT_EQ(valor(d.ciclos.at(0), "mdata-addr-2"), "\"0x2010\"");
}

// The change filter alone: each step is (text, class) for one cell and the
// record expected, if any.
TEST_F(Json, FiltroDeCambios) {
    // Each step runs as its own cycle, numbered 1 upwards after cycle 0, so step i lands in
    // d.ciclos[i + 1].
    struct Paso {
        const char *texto, *clase, *registro;
    };
    // A cell with no class is written as a plain string, one with a class as a {text, class}
    // object. "prev" is left out when the cell was never shown or its last value had neither text
    // nor class.
    const Paso pasos[] = {
        {"", "", nullptr},                                    // never shown, empty: nothing
        {"5", "", R"({"id":"c","value":"5"})"},               // first value, no prev
        {"5", "", nullptr},                                   // unchanged
        {"6", "", R"({"id":"c","prev":"5","value":"6"})"},
        {"6", "entry-busy", R"({"id":"c","prev":"6","value":{"text":"6","class":"entry-busy"}})"},
        {"6", "entry-busy", nullptr},
        {"", "", R"({"id":"c","prev":{"text":"6","class":"entry-busy"},"value":""})"},
        {"", "", nullptr},
        {"", "entry-old", R"({"id":"c","value":{"text":"","class":"entry-old"}})"},  // prev all empty
        {"7", "", R"({"id":"c","prev":{"text":"","class":"entry-old"},"value":"7"})"},
    };
    imprime_inicio_json();
    uint32_t n = 1;
    for (const Paso &p : pasos) {
        Ciclo = n;
        inicio_ciclo_json(n);
        // Calls imprime_elemento directly instead of imprime_estado_json, so "c" is the only cell
        // that can produce a record.
        imprime_elemento("c", p.texto, p.clase);
        fin_ciclo_json(n++);
    }
    documento_t d = termina_documento();
    // The extra cycle is cycle 0 from imprime_inicio_json, which holds no "c" cell.
    ASSERT_EQ(d.ciclos.size(), std::size(pasos) + 1);
    for (size_t i = 0; i < std::size(pasos); i++) {
        const prueba_json::ciclo_t &c = d.ciclos[i + 1];
        if (pasos[i].registro) {
            ASSERT_EQ(c.valores.size(), 1u) << "paso " << i;
            EXPECT_EQ(c.valores[0].completo, pasos[i].registro) << "paso " << i;
        } else {
            EXPECT_TRUE(c.valores.empty()) << "paso " << i << ": " << c.valores[0].completo;
        }
    }
}

TEST_F(Json, RegistroYEntradaDelRobALoLargoDeUnaInstruccion) {
    imprime_inicio_json();
    // The lambda only mutates global state; ciclo prints the state afterwards, so the records
    // compare this state with the one printed in cycle 0.
    ciclo(1, [] {  // dadd r3,r1,r2 issued into ROB 2 and INT1, r2 pending on ROB 1
        Rint[3].rob = 2;
        RB[2] = reorder_t{};
        RB[2].ocupado = 1;
        RB[2].op = OP_DADD;
        RB[2].dest = 3;
        RB[2].pc = 0x1000;
        RB[2].orden = 1;
        RS[0].ocupado = 1;
        RS[0].op = OP_DADD;
        RS[0].V1.int_d = 5;
        RS[0].Q2 = 1;
        RS[0].rob = 2;
        RS[0].orden = 1;
    });
    // With nothing changed, cycle 2 must produce no records at all.
    ciclo(2, [] {});
    // Freed entries are not cleared, so their cells are expected to keep their text and switch to
    // the entry-old class.
    ciclo(3, [] {  // committed: r3 = 9, ROB 2 and INT1 free but keep their contents
        Rint[3].rob = MARCA_NULA;
        Rint[3].valor.int_d = 9;
        Rint_tipo[3] = TIPO_DWORD;
        RB[2].ocupado = 0;
        RB[2].completado = 1;
        RB[2].valor.int_d = 9;
        RS[0].ocupado = 0;
    });
    documento_t d = termina_documento();
    ASSERT_EQ(d.ciclos.size(), 4u);
    const prueba_json::ciclo_t &c1 = d.ciclos[1], &c2 = d.ciclos[2], &c3 = d.ciclos[3];
    const std::string ocupada = "entry-busy", vieja = "entry-old";
    // No "prev" here because cycle 0 showed nothing for a register without a producer (see
    // rint-rob-0 in the cycle 0 test).
    EXPECT_EQ(registro(c1, "rint-rob-3"), R"({"id":"rint-rob-3","value":)" + con_clase("2", "register-busy") + "}");
    // The value is still "0", but its class changed to register-busy, and that alone is enough for
    // a record.
    EXPECT_EQ(registro(c1, "rint-value-3"),
              R"({"id":"rint-value-3","prev":"0","value":)" + con_clase("0", "register-busy") + "}");
    EXPECT_EQ(registro(c1, "rob-busy-2"), R"({"id":"rob-busy-2","prev":"no","value":)" + con_clase("sí", ocupada) + "}");
    EXPECT_EQ(valor(c1, "rob-instruc-2"),
              con_clase("<font color=\\\"#000080\\\">dadd</font> r3,r1,r2", "entry-busy instruc-1"));
    EXPECT_EQ(valor(c1, "rob-completed-2"), con_clase("NO", ocupada));
    EXPECT_EQ(valor(c1, "rob-dest-2"), con_clase("R3", ocupada));
    EXPECT_EQ(valor(c1, "rob-pc-2"), con_clase("0x1000", ocupada));
    EXPECT_EQ(valor(c1, "rs-op-0"), con_clase("dadd", ocupada));
    // Operand 1 is ready (V1 = 5), so its Q cell is empty. Operand 2 waits on ROB 1, so Q2 shows
    // "1" and V2 is empty.
    EXPECT_EQ(valor(c1, "rs-qj-0"), con_clase("", ocupada));
    EXPECT_EQ(valor(c1, "rs-vj-0"), con_clase("5", ocupada));
    EXPECT_EQ(valor(c1, "rs-qk-0"), con_clase("1", ocupada));
    EXPECT_EQ(valor(c1, "rs-vk-0"), con_clase("", ocupada));
    EXPECT_EQ(valor(c1, "rs-rob-0"), con_clase("2", ocupada));
    EXPECT_EQ(c1.busca("rob-busy-3"), nullptr);  // untouched entries stay silent
    EXPECT_TRUE(c2.valores.empty()) << c2.valores[0].completo;
    // Once the producer is cleared with MARCA_NULA, the rob cell becomes an empty plain string,
    // and prev keeps the last busy object.
    EXPECT_EQ(registro(c3, "rint-rob-3"),
              R"({"id":"rint-rob-3","prev":)" + con_clase("2", "register-busy") + R"(,"value":""})");
    EXPECT_EQ(registro(c3, "rint-value-3"),
              R"({"id":"rint-value-3","prev":)" + con_clase("0", "register-busy") + R"(,"value":"9"})");
    EXPECT_EQ(valor(c3, "rob-busy-2"), con_clase("no", vieja));
    EXPECT_EQ(valor(c3, "rob-completed-2"), con_clase("SÍ", vieja));
    EXPECT_EQ(valor(c3, "rob-value-2"), con_clase("9", vieja));
    EXPECT_EQ(valor(c3, "rs-busy-0"), con_clase("no", vieja));
    EXPECT_EQ(valor(c3, "rs-op-0"), con_clase("dadd", vieja));
}

TEST_F(Json, CeldasDeEstacionesBuffersYRob) {
    // f_etiquetas is on, so addresses 0x2000 and 0x2008 print as "vector" and "dato" in the cells
    // below.
    f_etiquetas = 1;
    imprime_inicio_json();
    ciclo(1, [] {
        // Marks the station busy and sets its operation, state and order, then returns it so each
        // case can add its own fields.
        auto estacion = [](int e, int32_t op, int32_t est, int32_t orden) -> estacion_t & {
            RS[e].ocupado = 1;
            RS[e].op = op;
            RS[e].est = est;
            RS[e].orden = orden;
            return RS[e];
        };
        estacion(1, OP_DADD, EST_EJECUCION, 1).operador = 0;
        // Operator 0, assigned to station 1 just above, is in cycle 1 of 3, which rs-state-1 is
        // expected to show as "1/3".
        Op[0].ciclo = 1;
        Op[0].Teval = 3;
        estacion(2, OP_BEQ, EST_FINALIZADA, 2).cond = 1;
        estacion_t &jr = estacion(3, OP_JR, EST_FINALIZADA, 3);
        jr.cond = 1;
        jr.result.int_d = 0x2008;
        estacion_t &compara_rs = estacion(6, OP_C_LT_S, EST_FINALIZADA, 8);
        compara_rs.V1.fp_s = 0.5f;
        compara_rs.result.int_d = 1;
        estacion_t &suma = estacion(5, OP_ADD_D, EST_ESPERA, 4);
        suma.V1.fp_d = 1.5;
        suma.Q2 = 4;
        estacion_t &carga = estacion(INICIO_BUFFER_CARGA, OP_LD, EST_DIRECCION, 5);
        carga.V1.int_d = 0x2000;
        carga.desp = 8;
        // The displacement text equals the number here, so tl-desp-0 shows just "8". In the store
        // below, -8 with text "%lo[x]" shows as "-8 (%lo[x])".
        std::snprintf(carga.desp_texto, sizeof carga.desp_texto, "8");
        carga.dir = 0x2008;
        carga.rob = 3;
        estacion_t &fallida = estacion(INICIO_BUFFER_CARGA + 1, OP_LW, EST_FINALIZADA, 7);
        fallida.tipo_result = RES_EXCEPCION;
        fallida.excepcion = EXC_DIR_DESALINEADA;
        estacion_t &almacen = estacion(INICIO_BUFFER_ALMACEN, OP_S_D, EST_ESPERA, 6);
        almacen.Q1 = 2;
        almacen.V2.fp_d = -0.5;
        almacen.conf = 1;
        almacen.desp = -8;
        // The doubled % is snprintf's escape, so desp_texto holds "%lo[x]".
        std::snprintf(almacen.desp_texto, sizeof almacen.desp_texto, "%%lo[x]");
        // ROB: a taken branch, a jalr with its target and a compare.
        auto entrada = [](int i, int32_t op) -> reorder_t & {
            RB[i].ocupado = 1;
            RB[i].op = op;
            RB[i].completado = 1;
            RB[i].orden = i + 1;
            RB[i].pc = 0x1000;
            return RB[i];
        };
        reorder_t &salto = entrada(0, OP_BEQ);
        salto.dir = 0x1008;
        salto.cond = 1;
        salto.pred = 0;
        reorder_t &jalr = entrada(1, OP_JALR);
        jalr.dest = 31;
        jalr.dir = 0x2000;
        jalr.cond = 0;
        reorder_t &compara = entrada(2, OP_C_LT_D);
        // A destination of TAM_REGISTROS is expected to print as "fpsr". INICIO_BUFFER_ALMACEN + 1
        // below prints as "SB2", the second store buffer.
        compara.dest = TAM_REGISTROS;
        compara.valor.int_d = 1;
        reorder_t &almacena = entrada(3, OP_SD);
        almacena.dest = INICIO_BUFFER_ALMACEN + 1;
        almacena.exc = EXC_DIR_DESALINEADA;
        reorder_t &mueve = entrada(4, OP_MOVN);
        mueve.dest = 5;
        mueve.valor.int_d = 7;
        // movn with cond 0 is expected to show its value together with the condition, as "7
        // (Falso)".
        mueve.cond = 0;
    });
    documento_t d = termina_documento();
    const prueba_json::ciclo_t &c = d.ciclos.at(1);
    const std::string o = "entry-busy";
    struct Caso {
        const char *id, *texto;
    };
    const Caso casos[] = {
        {"rs-state-1", "1/3"},   {"rs-result-1", ""},
        {"rs-result-2", "sí"},   {"rs-state-2", "end"},
        {"rs-result-3", "Fallo,dato"},
        {"rs-vj-6", "0.50"},     {"rs-result-6", "1"},
        {"rs-op-5", "add.d"},    {"rs-vj-5", "1.50"},  {"rs-qk-5", "4"},
        {"tl-vj-0", "8192"},    {"tl-desp-0", "8"}, {"tl-addr-0", "dato"},
        {"tl-rob-0", "#3"},      {"tl-state-0", ""},
        {"te-qj-0", "#2"},       {"te-vj-0", ""},      {"te-vk-0", "-0.50"},
        {"te-desp-0", "-8 (%lo[x])"}, {"te-addr-0", ""},   {"te-confirm-0", "sí"},
        {"rob-dest-0", "0x1008"},  {"rob-value-0", "Salta"}, {"rob-pred-0", "No salta"},
        {"rob-dest-1", "R31,vector"}, {"rob-value-1", "Acierto,vector"},
        {"rob-dest-2", "fpsr"},  {"rob-value-2", "Cierto"}, {"rob-pred-2", ""},
        {"rob-dest-3", "SB2"},   {"rob-excep-3", "4"},  {"rob-value-3", ""},
        {"tl-result-1", "Exc. 4"}, {"tl-state-1", "end"},
        {"rob-dest-4", "R5"},    {"rob-value-4", "7 (Falso)"},
    };
    // Every station and ROB entry here is busy, so each cell is compared as text with the
    // entry-busy class.
    for (const Caso &k : casos) EXPECT_EQ(valor(c, k.id), con_clase(k.texto, o)) << k.id;
}

// The driver with stand-in stages: 150 cycles, records for cycles 0 to 100,
// the chronogram cells of each cycle, and a closed document.
void busca_stand_in() {
    // Clears the fetch latch, then loads it with the PC and order from Control_2, registers the
    // instruction and marks its IF phase. Control_1 keeps the same PC but takes the next order, so
    // each cycle fetches 0x1000 again as a new instruction.
    IF_ISS_1 = IF_ISS_t{};
    IF_ISS_1.PC = Control_2.PC;
    IF_ISS_1.orden = Control_2.orden;
    presentacion.init_instruc(Control_2.PC, Control_2.orden);
    presentacion.muestra_fase("IF", Control_2.orden, 0);
    Control_1.PC = Control_2.PC;
    Control_1.orden = Control_2.orden + 1;
}
void confirma_stand_in() {
    // Setting terminando in cycle 150 is what ends the run; without it ejecutar_codigo would keep
    // cycling.
    if (Ciclo == 150) terminando = 1;
}
void nada() {}
void sin_vias(int32_t) {}

// The driver over the stand-in stages with `busca` as fetch, to cycle 150.
void corre_150_ciclos(void (*busca)()) {
    // Points presentation at JSON and the stage table at these functions, with the fetch function
    // in the last slot, then runs from 0x1000 with stdout and stderr captured to keep the run
    // quiet. Afterwards it puts back the real stages and the HTML presentation for later tests.
    presentacion = presentacion_json;
    etapas = etapas_t{nada, confirma_stand_in, sin_vias, nada, nada, busca};
    PC_inicial = 0x1000;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ejecutar_codigo();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    etapas = etapas_reales;
    presentacion = presentacion_html;
}

// The run reaches cycle 150, but the document holds only cycles 0 to 100, numbered in order.
TEST_F(Json, RunDe150CiclosGuardaDel0Al100) {
    corre_150_ciclos(busca_stand_in);
    EXPECT_EQ(Ciclo, 150u);
    documento_t d = lee_documento("data.js");
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.ciclos.size(), 101u);
    for (int n = 0; n <= 100; n++) EXPECT_EQ(d.ciclos[n].numero, n);
    const prueba_json::ciclo_t &c = d.ciclos[100];
    // Chronogram ids are crono-<cycle>-<order>, as in FaseResaltada. The instruction fetched in
    // cycle 100 has order 100 and shows "IF".
    EXPECT_EQ(registro(c, "crono-100-100"), R"({"id":"crono-100-100","value":"IF"})");
    // The PC is written as a decimal number: 4096 is 0x1000.
    EXPECT_EQ(valor(c, "crono-pc-100"), "4096");
    EXPECT_EQ(valor(d.ciclos[1], "crono-instruc-1"),
              con_clase("<font color=\\\"#000080\\\">dadd</font> r3,r1,r2", "instruc-1"));
}

// The stages' per-slot calls are skipped only past the last written cycle
// (cycle 100): before it every fetch is noted or drawn. The flag is off
// again once the run ends.
std::vector<bool> calladas;
// Records fases_calladas as it is when each fetch is called, once per cycle, then fetches as
// usual.
void busca_anotando_calladas() {
    calladas.push_back(fases_calladas);
    busca_stand_in();
}

TEST_F(Json, FasesCalladasSoloTrasElUltimoCicloEscrito) {
    calladas.clear();
    corre_150_ciclos(busca_anotando_calladas);
    ASSERT_EQ(calladas.size(), 150u);
    // calladas[c - 1] belongs to cycle c: false for cycles 1 to 100 and true for the 50 cycles
    // from 101 to 150.
    for (size_t c = 1; c <= 150; c++) EXPECT_EQ(calladas[c - 1], c > 100) << "ciclo " << c;
    EXPECT_FALSE(fases_calladas);
}

// The perfect predictors run the program twice: the second document starts
// again from a new table of previous cells.
TEST_F(Json, SegundaEjecucionEmpiezaDeCero) {
    imprime_inicio_json();
    ciclo(1, [] { Rint[5].rob = 3; });
    // Closes the first document before the structures are reset and a second document is started
    // in the same data.js.
    imprime_final_json();
    inicializa_estructuras();
    imprime_inicio_json();
    // The same change as in the first run must still produce a full record with no "prev", which
    // it would not if the previous cells of the first run were kept.
    ciclo(1, [] { Rint[5].rob = 3; });
    documento_t d = termina_documento();
    ASSERT_EQ(d.ciclos.size(), 2u);
    EXPECT_EQ(valor(d.ciclos[0], "rob-busy-0"), "\"no\"");
    EXPECT_EQ(registro(d.ciclos[1], "rint-rob-5"),
              R"({"id":"rint-rob-5","value":)" + con_clase("3", "register-busy") + "}");
}

TEST_F(Json, FaseResaltada) {
    imprime_inicio_json();
    Ciclo = 4;
    inicio_ciclo_json(4);
    // A third argument of 1 gives the cell the exception-phase class. With 0, the phase text, HTML
    // included, is written as a plain escaped string.
    muestra_fase_json("C", 7, 1);
    muestra_fase_json("<font color=\"red\">WB</font>", 8, 0);
    fin_ciclo_json(4);
    documento_t d = termina_documento();
    EXPECT_EQ(valor(d.ciclos.at(1), "crono-4-7"), con_clase("C", "exception-phase"));
    EXPECT_EQ(valor(d.ciclos.at(1), "crono-4-8"), "\"<font color=\\\"red\\\">WB</font>\"");
}

TEST_F(Json, DiferenciaDeFirmasParaConElDocumentoCerrado) {
    imprime_inicio_json();
    ciclo(1, [] {});
    Ciclo = 2;
    inicio_ciclo_json(2);
    // A nonzero error_firma makes imprime_estado_json stop the run with status 1 and report the
    // current cycle on stderr.
    error_firma = 1;
    ::testing::internal::CaptureStderr();
    try {
        imprime_estado_json();
        ADD_FAILURE() << "no se detuvo";
    } catch (const Terminacion &t) {
        EXPECT_EQ(t.estado, 1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR. Existen diferencias entre la ejecución actual y el fichero de firmas.\n"
              "Analice el estado en el ciclo 2\n");
    // The document is closed anyway and includes the interrupted cycle 2, so there are three
    // cycles: 0, 1 and 2.
    documento_t d = lee_documento("data.js");
    EXPECT_EQ(d.error, "");
    ASSERT_EQ(d.ciclos.size(), 3u);
    EXPECT_EQ(d.ciclos[2].numero, 2);
}

// Any stop of the run in the middle of a cycle (here an internal error of
// a stage) still leaves a closed document behind.
TEST_F(Json, ParadaDeUnaEtapaDejaElDocumentoCerrado) {
    imprime_inicio_json();
    ciclo(1, [] {});
    Ciclo = 2;
    inicio_ciclo_json(2);
    // termina_con runs the call and returns the stop status as .first; the stop happens between
    // inicio_ciclo_json and fin_ciclo_json of cycle 2.
    EXPECT_EQ(termina_con([] { error_interno("f_ejecucion", 1, "Operador no implementado"); }).first, 1);
    documento_t d = lee_documento("data.js");
    EXPECT_EQ(d.error, "");
    ASSERT_EQ(d.ciclos.size(), 3u);
}

TEST_F(Json, DataJsQueNoSePuedeCrear) {
    // A directory named data.js makes opening the file fail, which must stop the run with status
    // 1.
    std::filesystem::create_directory("data.js");
    ::testing::internal::CaptureStderr();
    try {
        imprime_inicio_json();
        ADD_FAILURE() << "no se detuvo";
    } catch (const Terminacion &t) {
        EXPECT_EQ(t.estado, 1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error creando data.js\n");
}

// A document that cannot be written whole (here: a full device) is an
// error of the run, not a silent loss.
TEST_F(Json, DataJsQueNoSePuedeEscribir) {
    // Writes to /dev/full fail, so the error is only expected once the document is closed; the
    // test is skipped on systems without that device.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "sin /dev/full";
    std::filesystem::create_symlink("/dev/full", "data.js");
    ::testing::internal::CaptureStderr();
    try {
        imprime_inicio_json();
        imprime_final_json();
        ADD_FAILURE() << "no se detuvo";
    } catch (const Terminacion &t) {
        EXPECT_EQ(t.estado, 1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error escribiendo data.js\n");
}

}  // namespace
