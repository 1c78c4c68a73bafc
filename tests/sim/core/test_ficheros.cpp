// The files velmora counts as its own, and the start of a run: it removes
// exactly those, without a shell, and leaves the student's files alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ficheros.h"
#include "maquina_prueba.h"

namespace {

using prueba::DirectorioTemporal;

struct CasoNombre {
    const char *nombre;
    bool propio;
};

TEST(Ficheros, NombresPropios) {
    const CasoNombre casos[] = {
        {"index.html", true},      {"final.html", true},       {"index.htm", true},
        {"data.js", true},         {"perdidas.html", true},    {"estado001.html", true},
        {"crono099.html", true},   {"predictor100.html", true}, {"estado1500.html", true},
        {"apuntes.html", false},   {"notas.htm", false},       {"estado01.html", false},
        {"estado001.htm", false},  {"crono001.html.bak", false}, {"miestado001.html", false},
        {"estadoabc.html", false}, {"Index.html", false},      {"data.json", false},
        {"crono.html", false},     {"predictor12x.html", false},
    };
    for (const CasoNombre &c : casos) EXPECT_EQ(es_fichero_propio(c.nombre), c.propio) << c.nombre;
}

bool existe(const std::string &ruta) {
    struct stat s;
    return stat(ruta.c_str(), &s) == 0;
}

// A run without -n in a folder with old pages and the student's own notes;
// PATH is empty, so a shell command could not remove anything.
TEST(Ficheros, UnaEjecucionBorraSoloLoSuyo) {
    DirectorioTemporal dir;
    const char *ajenos[] = {"apuntes.html", "notas.htm", "estado01.html", "copia de index.html"};
    const char *viejos[] = {"index.html", "final.html", "estado150.html", "crono150.html",
                            "predictor150.html", "index.htm", "data.js", "perdidas.html"};
    for (const char *n : ajenos) std::ofstream(dir / n) << "mio\n";
    for (const char *n : viejos) std::ofstream(dir / n) << "viejo\n";
    std::ofstream(dir / "p.s") << ".text\nnop\ntrap 0\n";
    const std::string orden = "cd '" + dir.ruta() + "' && PATH= '" + prueba::programa_velmora() +
                              "' -f p.s >salida.txt 2>&1";
    ASSERT_EQ(WEXITSTATUS(std::system(orden.c_str())), 0) << prueba::lee_fichero(dir / "salida.txt");
    for (const char *n : ajenos) EXPECT_EQ(prueba::lee_fichero(dir / n), "mio\n") << n;
    for (const char *n : {"estado150.html", "crono150.html", "predictor150.html", "index.htm",
                          "data.js", "perdidas.html"})
        EXPECT_FALSE(existe(dir / n)) << n;
    // The run wrote its own pages again.
    for (const char *n : {"index.html", "final.html", "estado001.html"})
        EXPECT_NE(prueba::lee_fichero(dir / n), "viejo\n") << n;
}

TEST(Ficheros, ConNNoBorraNada) {
    DirectorioTemporal dir;
    std::ofstream(dir / "estado150.html") << "viejo\n";
    std::ofstream(dir / "data.js") << "viejo\n";
    std::ofstream(dir / "p.s") << ".text\nnop\ntrap 0\n";
    const std::string orden = "cd '" + dir.ruta() + "' && '" + prueba::programa_velmora() +
                              "' -n -s -f p.s >salida.txt 2>&1";
    ASSERT_EQ(WEXITSTATUS(std::system(orden.c_str())), 0);
    EXPECT_EQ(prueba::lee_fichero(dir / "estado150.html"), "viejo\n");
    EXPECT_EQ(prueba::lee_fichero(dir / "data.js"), "viejo\n");
}

}  // namespace
