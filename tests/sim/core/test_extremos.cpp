// Every example program on the extreme machines: the largest one (4096
// reorder entries, 16 ways, -M, 16 BTB entries), the smallest (one reorder
// entry, one station per class), every predictor kind with the widest
// counters accepted, both memory policies, and reports on for a few. Each
// run ends normally, with nothing on its error stream (no sanitizer
// report in the sanitizer build), and prints what the default machine
// prints. tests/sim/fuzz/extremos.sh runs the full matrix.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../fuzz/proceso.h"

namespace {

const std::string MAYOR = "-r 4096 -v 16:16:16 -M -b 16";
const std::string MENOR = "-r 1 -v 1:1:1 -e 1:1:c:1 -a 1:1:c:1 -m 1:1:c:1 -l 1:1:c:1:1 -b 0";

// The eleven kinds, the history ones with 31-bit counters and 4 history bits.
const std::vector<std::string> PREDICTORES = {
    "-L 31:s:16:4 -G 31:h:4 -H 31", "-G 31:s:4", "-G 31:h:4", "-L 31:s:16:4", "-L 31:h:16:4",
    "-p 1", "-p 2h", "-p 2s", "-p p", "-p c", "-p pnt"};

const std::vector<std::string> EJEMPLOS = {
    "bucle_double.s",   "bucle_enteros.s",   "copia_memoria.s",
    "dependencias_memoria.s", "entrada_salida.s", "llamada_funcion.s",
    "movimientos_condicionales.s", "pares_simples.s", "suma.s"};

std::string ejemplo(const std::string &nombre) {
    return std::string(RAIZ_FUENTES) + "/examples/" + nombre;
}

std::vector<std::string> palabras(const std::string &texto) {
    std::istringstream s(texto);
    std::vector<std::string> v;
    for (std::string p; s >> p;) v.push_back(p);
    return v;
}

struct ejecucion_t {
    int estado;
    std::string impreso;  // what the program printed
    std::string errores;
};

// Runs `fichero` with `opciones` in the folder `dir`; a second run in the
// same folder overwrites the pages of the first.
ejecucion_t ejecuta(const std::string &opciones, const std::string &fichero,
                    const std::string &dir) {
    std::vector<std::string> args = palabras(opciones);
    args.push_back("-f");
    args.push_back(ejemplo(fichero));
    const arnes::proceso_t p = arnes::ejecuta_proceso(dir, args);
    return {p.estado, prueba::salida_del_programa(p.salida), p.errores};
}

ejecucion_t ejecuta(const std::string &opciones, const std::string &fichero) {
    prueba::DirectorioTemporal dir;
    return ejecuta(opciones, fichero, dir.ruta());
}

class Extremos : public ::testing::TestWithParam<std::string> {};

TEST_P(Extremos, ResultadosComoEnLaMaquinaPorOmision) {
    const std::string &fichero = GetParam();
    const ejecucion_t referencia = ejecuta("-s -n", fichero);
    ASSERT_EQ(referencia.estado, 0);
    ASSERT_NE(referencia.impreso, "<sin ejecución>");

    std::vector<std::string> maquinas = {MAYOR + " -d f", MAYOR + " -d b", MENOR + " -d f",
                                         MENOR + " -d b"};
    for (size_t i = 0; i < PREDICTORES.size(); i++)
        maquinas.push_back(PREDICTORES[i] + (i % 2 ? " -d f" : " -d b"));
    // The widest predictors on the extreme machines too, a few per program.
    const size_t k = fichero.size() % PREDICTORES.size();
    maquinas.push_back(MAYOR + " " + PREDICTORES[k]);
    maquinas.push_back(MENOR + " " + PREDICTORES[(k + 5) % PREDICTORES.size()] + " -d f");

    for (const std::string &m : maquinas) {
        const ejecucion_t r = ejecuta("-s -n " + m, fichero);
        EXPECT_EQ(r.estado, 0) << m;
        EXPECT_EQ(r.impreso, referencia.impreso) << m;
        EXPECT_EQ(r.errores, "") << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Ejemplos, Extremos, ::testing::ValuesIn(EJEMPLOS),
                         [](const auto &info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

TEST(ExtremosConInformes, PaginasYDatosEnLasMaquinasExtremas) {
    // Reports on: HTML pages, one merged page and the JSON data file (on
    // the largest machine only in the full matrix: it takes seconds). The
    // only message is the warning that pages stop at cycle 99, once per
    // execution.
    const std::string aviso = "\nATENCION: Numero de ciclos (100) excesivo\n          No se "
                              "generan más ciclos para visualizar\n\n";
    struct caso_t {
        std::string opciones, programa, fichero;
    };
    const caso_t casos[] = {
        {MAYOR + " -p c -d f", "movimientos_condicionales.s", "estado037.html"},
        {MENOR + " -j -w -p pnt", "llamada_funcion.s", "index.htm"},
        {"-v 4:4:4 -M -J -L 31:s:16:4 -G 31:h:4 -H 31 -d f", "pares_simples.s", "data.js"},
        {MENOR + " -J -p p", "llamada_funcion.s", "data.js"}};
    for (const caso_t &c : casos) {
        const std::string referencia = ejecuta("-s -n", c.programa).impreso;
        prueba::DirectorioTemporal dir;
        const ejecucion_t r = ejecuta(c.opciones, c.programa, dir.ruta());
        EXPECT_EQ(r.estado, 0) << c.opciones;
        EXPECT_EQ(r.impreso, referencia) << c.opciones;
        EXPECT_TRUE(r.errores.empty() || r.errores == aviso || r.errores == aviso + aviso)
            << c.opciones << "\n" << r.errores;
        EXPECT_TRUE(std::ifstream(dir / c.fichero).good()) << c.opciones;
    }
}

}  // namespace
