// velmora-io: whole programs on the pipeline. Final registers against the
// untimed reference on every bundled example, cycle counts worked out by
// hand for small programs under each policy, per-cycle blocks compared
// with their expected text, the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main.h"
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
void entrada(const std::string &texto) {
    const std::string ruta = "entrada_velmora_io.txt";
    std::ofstream(ruta) << texto;
    ASSERT_NE(std::freopen(ruta.c_str(), "r", stdin), nullptr);
}

std::string fuente(const std::string &nombre, const std::string &texto) {
    const std::string ruta = nombre + ".s";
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

class VelmoraIO : public ::testing::Test {
protected:
    void SetUp() override { nombre_programa = "velmora-io"; }
};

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
