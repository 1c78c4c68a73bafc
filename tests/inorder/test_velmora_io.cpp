// velmora-io: whole programs on the pipeline. Final registers against the
// untimed reference on every bundled example, cycle counts worked out by
// hand for small programs under each policy, per-cycle blocks compared
// with their expected text, the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fatal.h"
#include "modelo.h"
#include "referencia.h"
#include "simulador.h"

// Inside the model's namespace: its names before velmora's.
namespace inorder {
namespace {

const std::string EJEMPLOS = VELMORA_IO_EJEMPLOS;
const char *const NOMBRES_EJEMPLOS[] = {
    "bucle_double", "bucle_enteros", "copia_memoria", "dependencias_memoria", "entrada_salida",
    "llamada_funcion", "movimientos_condicionales", "pares_simples", "suma"};

struct config_t {
    int datos = 1, control = 0;
    int ls = 2, add = 4, mul = 7, cmp = 2;
};

void configura(const config_t &c, int modo) {
    configuracion_inicial_io();
    salida = modo;
    solucion_riesgos_datos = c.datos;
    solucion_riesgos_control = c.control;
    FP_LS_LAT = c.ls;
    FP_ADD_LAT = c.add;
    FP_MUL_LAT = c.mul;
    FP_CMP_LAT = c.cmp;
}

// Standard input of a run: the same words for every run of a test.
// (CTest runs tests side by side in one folder: each process its own file,
// removed once open.)
void entrada(const std::string &texto) {
    const std::string ruta = "entrada_velmora_io_" + std::to_string(getpid()) + ".txt";
    std::ofstream(ruta) << texto;
    ASSERT_NE(std::freopen(ruta.c_str(), "r", stdin), nullptr);
    std::remove(ruta.c_str());
}

std::string fuente(const std::string &nombre, const std::string &texto) {
    const std::string ruta = nombre + "_" + std::to_string(getpid()) + ".s";
    std::ofstream(ruta) << texto;
    return ruta;
}

struct resultado_t {
    std::string salida;  // standard output of the cycles
    long ciclos = 0;
    long instrucciones = 0;
    std::array<int64_t, 33> R{};
    std::array<uint64_t, 32> F{};
    bool terminado = false;  // ended by the program's exit
};

resultado_t corre(const std::string &ruta, const config_t &c, int modo = 3) {
    configura(c, modo);
    construye_programa_io({ruta});
    ::testing::internal::CaptureStdout();
    while (ciclo_io()) {
    }
    resultado_t r;
    r.salida = ::testing::internal::GetCapturedStdout();
    r.ciclos = estat.ciclos;
    r.instrucciones = estat.instrucciones;
    for (int i = 0; i <= 32; ++i) r.R[i] = Rint[i];
    for (int i = 0; i < 32; ++i) r.F[i] = Rfp[i].valor;
    r.terminado = r.salida.find("syscall 10: Programa terminado") != std::string::npos;
    libera_programa_io();
    return r;
}

estado_referencia_t referencia(const std::string &ruta, const config_t &c, int huecos) {
    configura(c, 3);
    construye_programa_io({ruta});
    ::testing::internal::CaptureStdout();
    estado_referencia_t e = ejecuta_referencia(huecos);
    ::testing::internal::GetCapturedStdout();
    libera_programa_io();
    return e;
}

void compara_con_referencia(const std::string &ruta, const config_t &c, const char *entrada_txt) {
    const int huecos = c.control >= 6 ? 3 - c.control % 3 : 0;
    entrada(entrada_txt);
    const estado_referencia_t e = referencia(ruta, c, huecos);
    entrada(entrada_txt);
    const resultado_t r = corre(ruta, c);
    const std::string donde = ruta + " datos " + std::to_string(c.datos) + " control " +
                              std::to_string(c.control) + " latencias " + std::to_string(c.ls) +
                              ":" + std::to_string(c.add) + ":" + std::to_string(c.mul) + ":" +
                              std::to_string(c.cmp);
    ASSERT_TRUE(e.terminado) << donde;
    EXPECT_TRUE(r.terminado) << donde;
    EXPECT_EQ(r.instrucciones, e.instrucciones) << donde;
    for (int i = 0; i <= 32; ++i) EXPECT_EQ(r.R[i], e.R[i]) << donde << " r" << i;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(r.F[i], e.F[i]) << donde << " f" << i;
}

// A test name from two parts, kept for the whole run.
const char *strdup_nombre(const char *a, const char *b) {
    static std::vector<std::string> nombres;
    nombres.reserve(64);
    nombres.push_back(std::string(a) + b);
    return nombres.back().c_str();
}

class VelmoraIO : public ::testing::Test {
protected:
    void SetUp() override { nombre_programa = "velmora-io"; }
};


// ---- Small programs worked out by hand --------------------------------------

// A dependent pair.
const char *const PAR =
    "        .text\n"
    "_start: dadd    r1, r2, r3\n"
    "        dsub    r4, r1, r5\n"
    "        daddi   r2, r0, 10\n"
    "        syscall\n";

// A load and its user right behind it.
const char *const CARGA =
    "        .data\n"
    "x:      .dword 7\n"
    "        .text\n"
    "_start: ld      r1, x(r0)\n"
    "        dadd    r4, r1, r1\n"
    "        daddi   r2, r0, 10\n"
    "        syscall\n";

// A branch whose register was written long before; r3, r4, r5 are set
// only by the instructions behind it (the delay slots, or the fall-through).
const char *const TOMADO =
    "        .text\n"
    "_start: daddi   r1, r0, 1\n"
    "        nop\n"
    "        nop\n"
    "        bnez    r1, fin\n"
    "        daddi   r3, r0, 5\n"
    "        daddi   r4, r0, 6\n"
    "        daddi   r5, r0, 7\n"
    "fin:    daddi   r2, r0, 10\n"
    "        syscall\n";

// A double-precision multiply-add chain, its result stored.
const char *const MULTIPLICA_SUMA =
    "        .data\n"
    "a:      .double 1.5\n"
    "b:      .double 2.0\n"
    "r:      .double 0.0\n"
    "        .text\n"
    "_start: l.d     f2, a(r0)\n"
    "        l.d     f4, b(r0)\n"
    "        mul.d   f6, f2, f4\n"
    "        add.d   f8, f6, f2\n"
    "        s.d     f8, r(r0)\n"
    "        daddi   r2, r0, 10\n"
    "        syscall\n";

std::string no_tomado() {
    std::string t = TOMADO;
    t.replace(t.find("bnez"), 4, "beqz");
    return t;
}

struct CasoCiclos {
    const char *nombre;
    std::string programa;
    int datos, control;
    long ciclos;
};

class Ciclos : public VelmoraIO, public ::testing::WithParamInterface<CasoCiclos> {};

// Counts worked out stage by stage (the program's exit waits in ID until
// everything older has left EX and MEM, then takes EX, MEM and WB).
//  - pair: with forwarding the pair costs nothing (10 cycles); with stalls
//    dsub waits two cycles in ID (12); without handling 10;
//  - load-use: one stall with forwarding (11), two with stalls (12);
//  - branch decided after L cycles (3, 2, 1): taken, 12 + L under every
//    policy (delay slots run instead of the lost cycles); not taken, 15 + L
//    with stalls and 15 with prediction or delay slots;
//  - multiply-add (LS 2, A 4, M 7): with forwarding mul.d waits for f4 one
//    cycle, add.d for f6 until mul.d's last stage (cycle 12), s.d until
//    one cycle before add.d's (15): 22; with stalls each waits for the
//    write-back itself: 26.
TEST_P(Ciclos, ComoSeCalculanAMano) {
    const CasoCiclos &c = GetParam();
    config_t conf;
    conf.datos = c.datos;
    conf.control = c.control;
    const std::string ruta = fuente(c.nombre, c.programa);
    const resultado_t r = corre(ruta, conf);
    EXPECT_EQ(r.ciclos, c.ciclos);
    EXPECT_TRUE(r.terminado);
    // And the right values, delay slots included.
    const estado_referencia_t e = referencia(ruta, conf, c.control >= 6 ? 3 - c.control % 3 : 0);
    if (c.datos != 2) {
        for (int i = 0; i <= 32; ++i) EXPECT_EQ(r.R[i], e.R[i]) << "r" << i;
    }
}

std::vector<CasoCiclos> casos_ciclos() {
    std::vector<CasoCiclos> v = {
        {"par_parada", PAR, 0, 0, 12},
        {"par_cortocircuito", PAR, 1, 0, 10},
        {"par_ninguno", PAR, 2, 0, 10},
        {"carga_parada", CARGA, 0, 0, 12},
        {"carga_cortocircuito", CARGA, 1, 0, 11},
        {"carga_ninguno", CARGA, 2, 0, 10},
        {"multiplica_suma_parada", MULTIPLICA_SUMA, 0, 0, 26},
        {"multiplica_suma_cortocircuito", MULTIPLICA_SUMA, 1, 0, 22},
    };
    const char *nombres[] = {"p3", "p2", "p1", "pnt3", "pnt2", "pnt1", "sr3", "sr2", "sr1"};
    for (int control = 0; control < 9; ++control) {
        const long L = 3 - control % 3;
        v.push_back({strdup_nombre("tomado_", nombres[control]), TOMADO, 1, control, 12 + L});
        v.push_back({strdup_nombre("no_tomado_", nombres[control]), no_tomado(), 1, control,
                     control < 3 ? 15 + L : 15});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Programas, Ciclos, ::testing::ValuesIn(casos_ciclos()),
                         [](const auto &info) { return std::string(info.param.nombre); });

// ---- Per-cycle blocks --------------------------------------------------------

struct fila_t {
    long pc;
    const char *etapas[5];
    const char *senales;
};

std::string bloques(long primero, const std::vector<fila_t> &filas) {
    std::string t;
    char linea[256];
    long ciclo = primero;
    for (const fila_t &f : filas) {
        if (f.pc < 0) {  // a line of the program's output
            t += f.senales;
            continue;
        }
        std::snprintf(linea, sizeof linea, "\n\n*** Ciclo: %ld ***\n\nPC: %5ld\n\n", ciclo++, f.pc);
        t += linea;
        t += "IF              ID              EX              MEM             WB\n";
        std::snprintf(linea, sizeof linea, "%-16s%-16s%-16s%-16s%-16s \n", f.etapas[0], f.etapas[1],
                      f.etapas[2], f.etapas[3], f.etapas[4]);
        t += linea;
        t += std::string("Señales: ") + f.senales + "\n";
    }
    return t;
}

TEST_F(VelmoraIO, BloquesDelParConCortocircuito) {
    config_t c;
    const resultado_t r = corre(fuente("par_bloques", PAR), c, 2);
    const char *dadd = "dadd r1,r2,r3", *dsub = "dsub r4,r1,r5", *li = "daddi r2,r0,10",
               *sys = "syscall";
    EXPECT_EQ(r.salida, bloques(1, {
        {4096, {dadd, "", "", "", ""}, ""},
        {4100, {dsub, dadd, "", "", ""}, ""},
        {4104, {li, dsub, dadd, "", ""}, ""},
        {4108, {sys, li, dsub, dadd, ""}, "MEMaEXalu_s "},
        {4112, {"", sys, li, dsub, dadd}, "IFstall IDstall "},
        {4112, {"", sys, "", li, dsub}, "IFstall IDstall "},
        {-1, {}, "syscall 10: Programa terminado\n"},
        {4112, {"", sys, "", "", li}, ""},
        {4112, {"", "", sys, "", ""}, ""},
        {4112, {"", "", "", sys, ""}, ""},
        {4112, {"", "", "", "", sys}, ""},
    }));
}

TEST_F(VelmoraIO, BloquesDeLaCargaConParadas) {
    config_t c;
    c.datos = 0;
    const resultado_t r = corre(fuente("carga_bloques", CARGA), c, 2);
    const char *ld = "ld r1,%disp[x](r0)", *dadd = "dadd r4,r1,r1", *li = "daddi r2,r0,10",
               *sys = "syscall";
    EXPECT_EQ(r.salida, bloques(1, {
        {4096, {ld, "", "", "", ""}, ""},
        {4100, {dadd, ld, "", "", ""}, ""},
        {4104, {li, dadd, ld, "", ""}, "IFstall IDstall "},
        {4104, {li, dadd, "", ld, ""}, "IFstall IDstall "},
        {4104, {li, dadd, "", "", ld}, ""},
        {4108, {sys, li, dadd, "", ""}, ""},
        {4112, {"", sys, li, dadd, ""}, "IFstall IDstall "},
        {4112, {"", sys, "", li, dadd}, "IFstall IDstall "},
        {-1, {}, "syscall 10: Programa terminado\n"},
        {4112, {"", sys, "", "", li}, ""},
        {4112, {"", "", sys, "", ""}, ""},
        {4112, {"", "", "", sys, ""}, ""},
        {4112, {"", "", "", "", sys}, ""},
    }));
    EXPECT_EQ(r.R[4], 14);
}

// Predict-not-taken deciding in EX: the two instructions fetched behind
// the taken branch are cancelled.
TEST_F(VelmoraIO, BloquesDelSaltoTomadoConPrediccionDeNoTomado) {
    config_t c;
    c.control = 4;
    const resultado_t r = corre(fuente("tomado_bloques", TOMADO), c, 2);
    const char *li1 = "daddi r1,r0,1", *nop = "nop", *bnez = "bnez r1,12",
               *li3 = "daddi r3,r0,5", *li4 = "daddi r4,r0,6", *li2 = "daddi r2,r0,10",
               *sys = "syscall";
    const std::string esperado = bloques(1, {
        {4096, {li1, "", "", "", ""}, ""},
        {4100, {nop, li1, "", "", ""}, ""},
        {4104, {nop, nop, li1, "", ""}, ""},
        {4108, {bnez, nop, nop, li1, ""}, ""},
        {4112, {li3, bnez, nop, nop, li1}, ""},
        {4116, {li4, li3, bnez, nop, nop}, "IFnop IDnop "},
        {4124, {li2, "", "", bnez, nop}, ""},
        {4128, {sys, li2, "", "", bnez}, ""},
    });
    EXPECT_EQ(r.salida.substr(0, esperado.size()), esperado);
    EXPECT_EQ(r.ciclos, 14);
    EXPECT_EQ(r.R[3], 0);
    EXPECT_EQ(r.R[4], 0);
}


// ---- Cases the units alone would get wrong --------------------------------------

struct CasoLimite {
    const char *nombre;
    const char *programa;
    config_t latencias;
};

class Limite : public VelmoraIO, public ::testing::WithParamInterface<CasoLimite> {};

// Each program ends like the untimed run under every hazard policy that
// keeps program order, and never stops the model.
TEST_P(Limite, ComoLaEjecucionSinTiempos) {
    const CasoLimite &c = GetParam();
    const std::string ruta = fuente(c.nombre, c.programa);
    for (int datos : {0, 1})
        for (int control : {0, 3, 5}) {
            config_t conf = c.latencias;
            conf.datos = datos;
            conf.control = control;
            compara_con_referencia(ruta, conf, "");
        }
}

const char *const FIN = "        daddi   r2, r0, 10\n        syscall\n";

const std::string PROG_ESCRITURA_FP = std::string(
    "        .data\n"
    "v:      .double 1.0\n"
    "        .text\n"
    "_start: l.d     f4, v(r0)\n"
    "        nop\n        nop\n        nop\n        nop\n"
    "        s.d     f4, v(r0)\n"       // LS 3: write-back in the same cycle as...
    "        add.d   f2, f4, f4\n"      // ...this add of latency 2
    "        c.eq.d  f2, f4\n"
    "        bc1f    fin\n"
    "        daddi   r7, r0, 1\n"
    "fin:    ") + FIN;

const std::string PROG_WAW_SIMPLE = std::string(
    "        .data\n"
    "x:      .float 2.0\n"
    "        .text\n"
    "_start: l.s     f2, x(r0)\n"
    "        nop\n        nop\n        nop\n"
    "        mul.s   f4, f2, f2\n"       // finishes after...
    "        sub.s   f4, f2, f2\n"       // ...the younger write of f4
    "        s.s     f4, x(r0)\n"
    "        lw      r6, x(r0)\n") + FIN;

const std::string PROG_ORDEN_MEMORIA = std::string(
    "        .data\n"
    "x:      .dword 0\n"
    "y:      .double 3.0\n"
    "        .text\n"
    "_start: l.d     f2, y(r0)\n"
    "        nop\n        nop\n        nop\n        nop\n        nop\n        nop\n"
    "        s.d     f2, x(r0)\n"       // reaches memory in LS stage 5...
    "        ld      r5, x(r0)\n"       // ...after this load's MEM
    "        sd      r0, y(r0)\n"
    "        l.d     f6, y(r0)\n") + FIN;

const std::string PROG_ALMACEN_LS1 = std::string(
    "        .data\n"
    "x:      .double 1.25\n"
    "        .text\n"
    "_start: l.d     f4, x(r0)\n"
    "        nop\n        nop\n"
    "        add.d   f2, f4, f4\n"
    "        s.d     f2, x(r0)\n"       // a one-stage LS writes memory in stage 1
    "        ld      r6, x(r0)\n") + FIN;

const std::string PROG_CONDICION = std::string(
    "        .data\n"
    "a:      .double 1.0\n"
    "b:      .double 2.0\n"
    "        .text\n"
    "_start: l.d     f2, a(r0)\n"
    "        l.d     f4, b(r0)\n"
    "        c.lt.d  f2, f4\n"
    "        bc1t    si\n"              // right behind its compare
    "        daddi   r8, r0, 1\n"
    "si:     c.lt.d  f4, f2\n"
    "        bc1f    no\n"
    "        daddi   r9, r0, 1\n"
    "no:     ") + FIN;

const std::string PROG_SALTOS_ENTEROS = std::string(
    "        .data\n"
    "n:      .dword 3\n"
    "        .text\n"
    "_start: ld      r1, n(r0)\n"
    "        beqz    r1, fuera\n"       // right behind the load
    "bucle:  daddi   r1, r1, -1\n"
    "        dadd    r3, r3, r1\n"
    "        bnez    r1, bucle\n"       // right behind its producer
    "        sd      r3, n(r0)\n"
    "        jal     sub\n"
    "        dadd    r10, r31, r0\n"
    "fuera:  ") + FIN + std::string(
    "sub:    ld      r4, n(r0)\n"
    "        sd      r4, n(r0)\n"        // a store's datum right behind its load
    "        dadd    r5, r4, r4\n"
    "        jr      r31\n");

INSTANTIATE_TEST_SUITE_P(Casos, Limite, ::testing::Values(
    CasoLimite{"escritura_fp_simultanea", PROG_ESCRITURA_FP.c_str(), {0, 0, 3, 2, 7, 1}},
    CasoLimite{"waw_simple", PROG_WAW_SIMPLE.c_str(), {0, 0, 2, 2, 7, 2}},
    CasoLimite{"orden_de_memoria", PROG_ORDEN_MEMORIA.c_str(), {0, 0, 5, 4, 7, 2}},
    CasoLimite{"almacen_ls_una_etapa", PROG_ALMACEN_LS1.c_str(), {0, 0, 1, 3, 7, 2}},
    CasoLimite{"condicion_fp", PROG_CONDICION.c_str(), {0, 0, 2, 4, 7, 3}},
    CasoLimite{"saltos_enteros", PROG_SALTOS_ENTEROS.c_str(), {}}),
    [](const auto &info) { return std::string(info.param.nombre); });


// A fault ends the run when the faulting instruction reaches WB, with
// velmora's message; nothing younger has changed the machine.
TEST_F(VelmoraIO, FallosTerminanLaEjecucionConSuMensaje) {
    struct Caso {
        const char *nombre, *codigo, *mensaje;
    };
    const Caso casos[] = {
        {"fallo_ld", "        ld      r1, 3(r28)\n",
         "Acceso deslineado a memoria de datos. PC=4096 (ld r1,3(r28))"},
        {"fallo_sd", "        sd      r1, 16(r0)\n",
         "Acceso a memoria de datos ilegal. PC=4096 (sd r1,16(r0))"},
        {"fallo_ld_fp", "        l.d     f2, 8(r0)\n",
         "Acceso a memoria de datos ilegal. PC=4096 (l.d f2,8(r0))"},
        {"fallo_s_fp", "        s.s     f2, 2(r28)\n",
         "Acceso deslineado a memoria de datos. PC=4096 (s.s f2,2(r28))"},
        {"fallo_jr", "        jr      r0\n", "Acceso a memoria de instrucciones ilegal. PC=0 ()"},
    };
    for (const Caso &c : casos) {
        const std::string programa = std::string("        .data\nx:      .dword 1, 2\n        .text\n") +
                                     c.codigo + "        daddi   r9, r0, 9\n" + FIN;
        ::testing::internal::CaptureStderr();
        const resultado_t r = corre(fuente(c.nombre, programa), config_t{});
        const std::string error = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find(c.mensaje), std::string::npos) << error;
        EXPECT_FALSE(r.terminado) << c.nombre;
        EXPECT_EQ(r.R[9], 0) << c.nombre;
    }
}

// ---- Command line ------------------------------------------------------------------

std::vector<char *> argumentos(std::vector<std::string> &a) {
    std::vector<char *> v;
    for (std::string &s : a) v.push_back(s.data());
    return v;
}

void fallo_de_opciones(std::vector<std::string> a, const std::string &mensaje) {
    auto v = argumentos(a);
    EXPECT_EXIT(velmora_io_main(static_cast<int>(v.size()), v.data()), ::testing::ExitedWithCode(1),
                mensaje + "\n\\./velmora-io \\[OPCIONES\\] \\{-f <fichero\\.s>\\}\\+");
}

TEST_F(VelmoraIO, OpcionesErroneasMuestranElUsoYTerminanCon1) {
    const std::string f = fuente("opciones", PAR);
    fallo_de_opciones({"./velmora-io"}, "^");
    fallo_de_opciones({"./velmora-io", "-x", "-f", f}, "^");
    fallo_de_opciones({"./velmora-io", "-d"}, "^");
    fallo_de_opciones({"./velmora-io", "-d", "x", "-f", f}, "^");
    fallo_de_opciones({"./velmora-io", "-b", "pnt4", "-f", f}, "^");
    fallo_de_opciones({"./velmora-io", "-s"}, "^");  // no input file
    fallo_de_opciones({"./velmora-io", "-f", "no_existe.s"},
                      "\\./velmora-io: Fichero de entrada 'no_existe\\.s' no encontrado\\.\n");
    fallo_de_opciones({"./velmora-io", "-l", "1:2:3", "-f", f},
                      "\\./velmora-io: Formato erroneo en el parámetro 'l'\n");
    fallo_de_opciones({"./velmora-io", "-l", "1:2:3:4x", "-f", f},
                      "\\./velmora-io: Formato erroneo en el parámetro 'l'\n");
    fallo_de_opciones({"./velmora-io", "-l", "1:33:3:4", "-f", f},
                      "\\./velmora-io: Latencia de operador de coma flotante inválida\n");
    fallo_de_opciones({"./velmora-io", "-l", "1:2:-1:4", "-f", f},
                      "\\./velmora-io: Latencia de operador de coma flotante inválida\n");
}

TEST_F(VelmoraIO, OpcionesLlenanLaConfiguracion) {
    const std::string f = fuente("opciones", PAR);
    std::vector<std::string> a = {"velmora-io", "-d", "p", "-b", "sr2", "-l", "0:3:0:5",
                                  "-s", "-f", f, "-d", "n"};
    auto v = argumentos(a);
    configuracion_inicial_io();
    procesa_argumentos_io(static_cast<int>(v.size()), v.data());
    EXPECT_EQ(solucion_riesgos_datos, 2);  // the last -d holds
    EXPECT_EQ(solucion_riesgos_control, 7);
    EXPECT_EQ(FP_LS_LAT, LAT_LS_DEFECTO);
    EXPECT_EQ(FP_ADD_LAT, 3);
    EXPECT_EQ(FP_MUL_LAT, LAT_MUL_DEFECTO);
    EXPECT_EQ(FP_CMP_LAT, 5);
    EXPECT_EQ(salida, 3);
    EXPECT_EQ(ficheros_io, std::vector<std::string>{f});
}

TEST_F(VelmoraIO, OpcionCMuestraLaConfiguracionYTerminaCon0) {
    std::vector<std::string> a = {"velmora-io", "-b", "pnt1", "-c", "-x"};
    auto v = argumentos(a);
    EXPECT_EXIT(velmora_io_main(static_cast<int>(v.size()), v.data()), ::testing::ExitedWithCode(0),
                "");
}

// ---- Every example, every policy that keeps program order --------------------

class Ejemplo : public VelmoraIO, public ::testing::WithParamInterface<const char *> {};

TEST_P(Ejemplo, RegistrosFinalesComoLaEjecucionSinTiempos) {
    const std::string ruta = EJEMPLOS + "/" + GetParam() + ".s";
    for (int datos : {0, 1})
        for (int control = 0; control < 6; ++control)
            for (config_t lat : {config_t{}, config_t{0, 0, 1, 1, 1, 1}, config_t{0, 0, 3, 5, 9, 4}}) {
                lat.datos = datos;
                lat.control = control;
                compara_con_referencia(ruta, lat, "21 hola x\n");
            }
}

// No handling of data hazards may give wrong results, delayed branches
// run the examples' next instructions too: neither may crash or hang.
TEST_P(Ejemplo, SinTratamientoYConSaltoRetardadoTerminaSinFallar) {
    const std::string ruta = EJEMPLOS + "/" + GetParam() + ".s";
    for (int control : {0, 4, 6, 7, 8}) {
        entrada("21 hola x\n");
        config_t c;
        c.datos = control >= 6 ? 1 : 2;
        c.control = control;
        const resultado_t r = corre(ruta, c);
        EXPECT_GT(r.ciclos, 0);
        EXPECT_LE(r.ciclos, CICLOS_MAXIMOS_IO);
    }
}

INSTANTIATE_TEST_SUITE_P(Ejemplos, Ejemplo, ::testing::ValuesIn(NOMBRES_EJEMPLOS),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
}  // namespace inorder
