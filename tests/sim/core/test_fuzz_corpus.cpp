// Replays the fuzz targets' seed corpora through the built program, with
// the arguments the fuzz harness gives each input, and keeps the smallest
// input of every fault the fuzzing found. In the sanitizer build every
// input runs under AddressSanitizer and UBSan.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fuzz/arnes.h"
#include "../fuzz/proceso.h"

namespace {

using prueba::DirectorioTemporal;

std::string carpeta_corpus(const std::string &nombre) {
    return std::string(RAIZ_FUENTES) + "/tests/sim/fuzz/corpus/" + nombre;
}

std::vector<std::filesystem::path> entradas(const std::string &nombre) {
    std::vector<std::filesystem::path> v;
    for (const auto &e : std::filesystem::directory_iterator(carpeta_corpus(nombre)))
        if (e.is_regular_file()) v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
}

std::string lee(const std::filesystem::path &ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A run target input: assembled and run with the machine its first line
// chooses.
arnes::proceso_t programa(const std::string &texto) {
    DirectorioTemporal dir;
    std::ofstream(dir / "entrada.s", std::ios::binary) << texto;
    return arnes::ejecuta_proceso(dir.ruta(), arnes::argumentos_programa(texto, "entrada.s"));
}

// An option target input: the argument vector, with the fixed program.
arnes::proceso_t opciones(const std::string &texto) {
    DirectorioTemporal dir;
    std::ofstream(dir / "fijo.s") << arnes::PROGRAMA_FIJO;
    return arnes::ejecuta_proceso(dir.ruta(),
                                  arnes::argumentos_opciones(texto, "fijo.s", "firma.sign"));
}

// Every input of a corpus ends as velmora ends: a complete run or a
// reported error, never a signal or a sanitizer report.
void reproduce_corpus(const std::string &nombre, arnes::proceso_t (*ejecuta)(const std::string &)) {
    const auto v = entradas(nombre);
    ASSERT_GE(v.size(), 9u);
    for (const auto &ruta : v) {
        SCOPED_TRACE(ruta.filename().string());
        const arnes::proceso_t r = ejecuta(lee(ruta));
        EXPECT_TRUE(r.estado == 0 || r.estado == 1) << r.estado << "\n" << r.errores;
        EXPECT_FALSE(arnes::informe_sanitizer(r.errores)) << r.errores;
    }
}

TEST(CorpusFuzz, ProgramasSeReproducenSinFallos) { reproduce_corpus("ejecucion", programa); }

TEST(CorpusFuzz, OpcionesSeReproducenSinFallos) { reproduce_corpus("opciones", opciones); }

TEST(CorpusFuzz, ArgumentosDelArnes) {
    // The first line chooses only the machine; the file comes last.
    EXPECT_EQ(arnes::argumentos_programa(";!-v 2:2:2 -M -g x -p p\n j a\n", "e.s"),
              (std::vector<std::string>{"-s", "-n", "-v", "2:2:2", "-M", "-p", "p", "-f", "e.s"}));
    EXPECT_EQ(arnes::argumentos_programa("; -r 1\n", "e.s"),
              (std::vector<std::string>{"-s", "-n", "-f", "e.s"}));
    // A report option turns the reports on.
    EXPECT_EQ(arnes::argumentos_programa(";!-J -r 3", "e.s"),
              (std::vector<std::string>{"-n", "-J", "-r", "3", "-f", "e.s"}));
    // Files and signatures never leave the folder.
    EXPECT_EQ(arnes::argumentos_opciones("-f\n/etc/passwd\n-g\n/x\n-s\n", "f.s", "g"),
              (std::vector<std::string>{"-f", "f.s", "-g", "g", "-s"}));
}

TEST(CorpusFuzz, EjemploCompletoYFallosConSuMensaje) {
    const arnes::proceso_t r = programa(lee(carpeta_corpus("ejecucion/suma.s")));
    EXPECT_EQ(r.estado, 0) << r.errores;
    EXPECT_EQ(prueba::salida_del_programa(r.salida), "Suma: 36\nsyscall 10: Programa terminado\n");
    const arnes::proceso_t o = opciones("-f\nx\n-r\n0\n");
    EXPECT_EQ(o.estado, 1);
    EXPECT_NE(o.errores.find("Tamaño del reorder buffer inválido"), std::string::npos);
}

// ---------------------------------------------------------------- faults found

TEST(CorpusFuzz, OperadoresExcesivosMuestraElTotalSinDesbordar) {
    // 2147483647 integer operators and one of each other class: the total
    // needs 64 bits, and the message used to show it wrapped negative.
    const arnes::proceso_t r = opciones("-e\n2147483647:1:c:1\n-f\nx\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.errores,
              "ERROR: Número de operadores excesiv. Actualice la constante MAX_OPERADORES "
              "(mínimo 2147483651)\n");
}

}  // namespace
