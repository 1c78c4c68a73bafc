// End to end: every example program run with -J gives a "data.js" that a
// standard parser reads, whose change log is consistent, and whose replay
// up to cycle n shows the register files and reorder buffer exactly as the
// HTML state page of cycle n of the same run.
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "test_json_ayuda.h"

namespace {

namespace fs = std::filesystem;

const fs::path VELMORA = fs::absolute("../../../sim/velmora");
const fs::path EJEMPLOS = fs::path(RAIZ_FUENTES) / "examples";

// Replays data.js up to each cycle that has a state page and compares the
// cells both reports show: per register its value and tag, per reorder
// entry busy, instruction, completed, destination, value, exception and PC.
// The texts of the two reports differ only in their fixed words and mark-up.
const char *const COMPARADOR = R"PY(
import json, re, sys, os
doc = json.load(open(sys.argv[1], encoding="utf-8"))
carpeta = sys.argv[2]
celdas, fallos, comparados = {}, [], 0
texto = lambda v: v["text"] if isinstance(v, dict) else (v if v is not None else "")
palabras = {"sí": "SI", "no": "NO", "SÍ": "SI"}
def html(t):
    t = t.replace("&nbsp;", " ").strip()
    return t
def tablas(pagina):
    return [[re.findall(r"<td[^>]*>(.*?)</td>", f) for f in re.findall(r"<tr[^>]*>(.*?)</tr>", t)]
            for t in pagina.split('<table border="1"')[1:]]
for c in doc["cycles"]:
    for v in c["values"]:
        celdas[v["id"]] = v.get("value")
    n = c["cycle"]
    ruta = os.path.join(carpeta, "estado%03d.html" % n)
    if n == 0 or not os.path.exists(ruta):
        continue
    t = tablas(open(ruta, encoding="utf-8").read())
    def compara(id, esperado):
        global comparados
        comparados += 1
        j = texto(celdas.get(id))
        j = palabras.get(j, j)
        if j != html(esperado) and len(fallos) < 20:
            fallos.append("ciclo %d %s: json %r html %r" % (n, id, j, html(esperado)))
    for k, nombre in ((0, "rfp"), (1, "rint")):
        for i in range(32):
            compara("%s-rob-%d" % (nombre, i), t[k][1][i + 1].replace("#&nbsp;", ""))
            compara("%s-value-%d" % (nombre, i), t[k][2][i + 1])
    for i, fila in enumerate(t[2][1:]):
        compara("rob-busy-%d" % i, fila[1])
        compara("rob-instruc-%d" % i, fila[2])
        if not html(fila[2]):
            continue  # an entry without instruction: the pages may show its reset fields
        for campo, col in (("completed", 3), ("dest", 4), ("excep", 7), ("pc", 8)):
            compara("rob-%s-%d" % (campo, i), fila[col])
        if not re.match("Acierto|Fallo", fila[5]):  # the JSON adds the target
            compara("rob-value-%d" % i, fila[5])
print("comparados %d" % comparados)
for f in fallos:
    print(f)
)PY";

int ejecuta(const std::string &orden) {
    int r = std::system(orden.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

std::vector<fs::path> ejemplos() {
    std::vector<fs::path> v;
    if (fs::is_directory(EJEMPLOS))
        for (const fs::directory_entry &e : fs::directory_iterator(EJEMPLOS))
            if (e.path().extension() == ".s") v.push_back(fs::canonical(e.path()));
    std::sort(v.begin(), v.end());
    return v;
}

class JsonEjemplos : public ::testing::TestWithParam<fs::path> {};

TEST_P(JsonEjemplos, DataJsValidoYRepeticionIgualAlHtml) {
    if (!fs::exists(VELMORA)) GTEST_SKIP() << "falta " << VELMORA;
    const fs::path &programa = GetParam();
    prueba_json::EnCarpetaTemporal carpeta;
    {
        std::ofstream f("comparador.py");
        f << COMPARADOR;
    }
    for (const char *modo : {"json", "html"}) {
        fs::create_directory(modo);
        const std::string orden = std::string("cd ") + modo + " && '" + VELMORA.string() + "' " +
                                  (modo[0] == 'j' ? "-J " : "") + "-f '" + programa.string() +
                                  "' </dev/null >salida.txt 2>errores.txt";
        ASSERT_EQ(ejecuta(orden), 0) << orden;
    }
    prueba_json::documento_t d = prueba_json::lee_documento("json/data.js");
    ASSERT_EQ(d.error, "");
    EXPECT_TRUE(d.repeticion.empty()) << d.repeticion.front();
    ASSERT_GE(d.ciclos.size(), 2u);
    ASSERT_LE(d.ciclos.size(), 101u);
    for (size_t n = 0; n < d.ciclos.size(); n++) EXPECT_EQ(d.ciclos[n].numero, int(n));
    // Every cell belongs to a described table.
    std::vector<std::string> tablas;
    for (const std::string &e : d.estructuras) {
        const size_t a = e.find(":\"") + 2;
        tablas.push_back(e.substr(a, e.find('"', a) - a));
    }
    for (const prueba_json::ciclo_t &c : d.ciclos)
        for (const prueba_json::registro_t &r : c.valores) {
            const std::string tabla = r.id.substr(0, r.id.find('-'));
            EXPECT_NE(std::find(tablas.begin(), tablas.end(), tabla), tablas.end()) << r.id;
        }

    FILE *p = popen("python3 comparador.py json/data.js html", "r");
    ASSERT_NE(p, nullptr);
    std::string salida;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) salida += buf;
    EXPECT_EQ(pclose(p), 0) << salida;
    EXPECT_EQ(salida.find("\nciclo"), std::string::npos) << salida;
    EXPECT_EQ(salida.rfind("comparados 0", 0), std::string::npos) << salida;
}

// A signature record of a -J run checks the same run, and stops another
// one at its first differing cycle with the document still readable.
TEST(JsonFirmas, GrabadaYComprobada) {
    if (!fs::exists(VELMORA)) GTEST_SKIP() << "falta " << VELMORA;
    prueba_json::EnCarpetaTemporal carpeta;
    const std::string velmora = "'" + VELMORA.string() + "' -J ";
    const std::string programa = " -f '" + fs::canonical(EJEMPLOS / "suma.s").string() + "'";
    ASSERT_EQ(ejecuta(velmora + "-g f.sign" + programa + " >/dev/null 2>&1"), 0);
    EXPECT_EQ(ejecuta(velmora + "-t f.sign" + programa + " >/dev/null 2>errores.txt"), 0);
    EXPECT_EQ(ejecuta(velmora + "-t f.sign -r 2" + programa + " >/dev/null 2>errores.txt"), 1);
    std::ifstream f("errores.txt");
    std::string errores((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string aviso =
        "ERROR. Existen diferencias entre la ejecución actual y el fichero de firmas.\n"
        "Analice el estado en el ciclo ";
    const size_t i = errores.find(aviso);
    ASSERT_NE(i, std::string::npos) << errores;
    const int ciclo = std::atoi(errores.c_str() + i + aviso.size());
    prueba_json::documento_t d = prueba_json::lee_documento("data.js");
    ASSERT_EQ(d.error, "");
    ASSERT_FALSE(d.ciclos.empty());
    EXPECT_EQ(d.ciclos.back().numero, ciclo);
}

// With two source files each file's instructions carry its own colour
// group, counted from 1 in command-line order.
TEST(JsonFicheros, GrupoDeColorPorFichero) {
    if (!fs::exists(VELMORA)) GTEST_SKIP() << "falta " << VELMORA;
    prueba_json::EnCarpetaTemporal carpeta;
    std::ofstream("a.s") << "        .text\n        .globl _start\n_start:\n"
                            "        daddi r4, r0, 3\n        jal doble\n"
                            "        daddi r2, r0, 10\n        syscall\n";
    std::ofstream("b.s") << "        .text\n        .globl doble\ndoble:\n"
                            "        dadd r2, r4, r4\n        jr r31\n";
    ASSERT_EQ(ejecuta("'" + VELMORA.string() + "' -J -f a.s -f b.s >/dev/null 2>&1"), 0);
    prueba_json::documento_t d = prueba_json::lee_documento("data.js");
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.info, R"({"file":" a.s b.s","author":"Zorbel"})");
    std::string grupos;
    for (int i = 0; i < 6; i++) {
        const prueba_json::registro_t *r = d.ciclos.at(0).busca("mi-instruc-" + std::to_string(i));
        ASSERT_NE(r, nullptr) << i;
        grupos += r->valor.substr(r->valor.rfind("instruc-")) + " ";
    }
    EXPECT_EQ(grupos, "instruc-1\"} instruc-1\"} instruc-1\"} instruc-1\"} instruc-2\"} instruc-2\"} ");
}

INSTANTIATE_TEST_SUITE_P(Programas, JsonEjemplos, ::testing::ValuesIn(ejemplos()),
                         [](const ::testing::TestParamInfo<fs::path> &i) {
                             std::string n = i.param.stem().string();
                             for (char &c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
