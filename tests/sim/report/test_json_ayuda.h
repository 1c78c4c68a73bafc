// Test support for the JSON report: runs tests in a temporary folder and
// reads "data.js" back through Python's json module, which both proves the
// document parses with a standard parser and hands the test its parts as
// one compact JSON text per line.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace prueba_json {

// Lines written by the reader:
//   error <message>                the document does not parse
//   info <json>
//   structure <json>               one per table description, in order
//   cycle <n>
//   value <id> <json of value> <json of record>   (tab separated)
// plus "replay <message>" when a record's "prev" differs from what the
// records before it left in that cell, or a state cell that held a text
// changes without "prev".
inline const char *const LECTOR = R"PY(
import json, sys
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        doc = json.load(f)
except Exception as e:
    print("error\t%s" % e)
    sys.exit(0)
d = lambda x: json.dumps(x, ensure_ascii=False, separators=(",", ":"))
ESTADO = ("rint", "rfp", "rob", "rs", "tl", "te")
print("info\t" + d(doc["info"]))
for s in doc["structures"]:
    print("structure\t" + d(s))
celdas = {}
for c in doc["cycles"]:
    print("cycle\t%d" % c["cycle"])
    for v in c["values"]:
        print("value\t%s\t%s\t%s" % (v["id"], d(v.get("value")), d(v)))
        antes = celdas.get(v["id"])
        if "prev" in v and antes != v["prev"]:
            print("replay\t%s: prev %s, replayed %s" % (v["id"], d(v["prev"]), d(antes)))
        # A state cell without "prev" was empty before.
        if "prev" not in v and v["id"].split("-")[0] in ESTADO and antes not in (None, ""):
            print("replay\t%s: no prev, replayed %s" % (v["id"], d(antes)))
        celdas[v["id"]] = v.get("value")
)PY";

struct registro_t {
    std::string id, valor, completo;
};

struct ciclo_t {
    int numero;
    std::vector<registro_t> valores;
    // The record of a cell in this cycle, or nullptr.
    const registro_t *busca(const std::string &id) const {
        for (const registro_t &r : valores)
            if (r.id == id) return &r;
        return nullptr;
    }
};

struct documento_t {
    std::string error;  // empty when the document parsed
    std::string info;
    std::vector<std::string> estructuras;
    std::vector<ciclo_t> ciclos;
    std::vector<std::string> repeticion;  // replay inconsistencies
};

inline std::vector<std::string> campos(const std::string &linea) {
    std::vector<std::string> c;
    std::stringstream s(linea);
    std::string parte;
    while (std::getline(s, parte, '\t')) c.push_back(parte);
    return c;
}

inline documento_t lee_documento(const std::string &ruta) {
    const std::string lector = std::filesystem::temp_directory_path() /
                               ("lector_json_" + std::to_string(getpid()) + ".py");
    {
        std::ofstream f(lector);
        f << LECTOR;
    }
    documento_t doc;
    FILE *p = popen(("python3 " + lector + " '" + ruta + "'").c_str(), "r");
    if (!p) {
        doc.error = "python3 no disponible";
        return doc;
    }
    std::string linea;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        linea += buf;
        if (linea.empty() || linea.back() != '\n') continue;
        linea.pop_back();
        std::vector<std::string> c = campos(linea);
        linea.clear();
        if (c.empty()) continue;
        if (c[0] == "error") doc.error = c.size() > 1 ? c[1] : "?";
        else if (c[0] == "info") doc.info = c.at(1);
        else if (c[0] == "structure") doc.estructuras.push_back(c.at(1));
        else if (c[0] == "cycle") doc.ciclos.push_back({std::stoi(c.at(1)), {}});
        else if (c[0] == "value" && !doc.ciclos.empty())
            doc.ciclos.back().valores.push_back({c.at(1), c.at(2), c.at(3)});
        else if (c[0] == "replay") doc.repeticion.push_back(c.at(1));
    }
    if (pclose(p) != 0 && doc.error.empty()) doc.error = "el lector falló";
    std::filesystem::remove(lector);
    return doc;
}

// Runs each test in a fresh temporary folder, removed afterwards.
class EnCarpetaTemporal {
public:
    EnCarpetaTemporal() {
        previa_ = std::filesystem::current_path();
        char plantilla[] = "/tmp/prueba_json_XXXXXX";
        if (!mkdtemp(plantilla)) throw std::runtime_error("mkdtemp");
        carpeta_ = plantilla;
        std::filesystem::current_path(carpeta_);
    }
    ~EnCarpetaTemporal() {
        std::filesystem::current_path(previa_);
        std::error_code e;
        std::filesystem::remove_all(carpeta_, e);
    }
    const std::filesystem::path &carpeta() const { return carpeta_; }

private:
    std::filesystem::path previa_, carpeta_;
};

}  // namespace prueba_json
