// Fuzz target: a study folder made of the input, merged by --reunir. The
// bytes up to the first NUL are estudio.txt, each later NUL-separated part
// a row file (00000.csv, 00001.csv, ...); a first byte '#' chooses the
// cycles chart instead of IPC. reune must end with a result or a message,
// within its bounds, whatever the files say.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "estudio.h"

// One private folder for the whole run of the fuzzer, emptied per input.
static void vacia(const std::string &dir);

static const std::string &carpeta() {
    static const std::string c = [] {
        const char *t = std::getenv("TMPDIR");
        std::string plantilla = std::string(t && *t ? t : "/tmp") + "/fuzz-reunir.XXXXXX";
        if (!mkdtemp(plantilla.data())) std::abort();
        mkdir((plantilla + "/filas").c_str(), 0700);
        return plantilla;
    }();
    static const bool limpia = [] {
        std::atexit([] {
            vacia(c);
            rmdir((c + "/filas").c_str());
            rmdir(c.c_str());
        });
        return true;
    }();
    (void)limpia;
    return c;
}

static void vacia(const std::string &dir) {
    for (int k = 0; k < 64; k++) unlink((dir + "/filas/" + nombre_fila(k)).c_str());
    for (const char *n : {"estudio.txt", "resultados.csv", "resultados.svg", "huecos.svg", "index.html"})
        unlink((dir + "/" + n).c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tam) {
    const std::string &dir = carpeta();
    vacia(dir);
    std::string texto(reinterpret_cast<const char *>(datos), tam);
    const std::string metrica = !texto.empty() && texto[0] == '#' ? "ciclos" : "ipc";
    size_t inicio = 0;
    for (int parte = 0; parte <= 64; parte++) {
        size_t fin = texto.find('\0', inicio);
        const std::string trozo = texto.substr(inicio, fin == std::string::npos ? fin : fin - inicio);
        const std::string nombre = parte == 0 ? "estudio.txt" : "filas/" + nombre_fila(parte - 1);
        if (FILE *f = std::fopen((dir + "/" + nombre).c_str(), "wb")) {
            std::fwrite(trozo.data(), 1, trozo.size(), f);
            std::fclose(f);
        }
        if (fin == std::string::npos) break;
        inicio = fin + 1;
    }
    reune(dir, "fuzz_reunir", metrica);
    return 0;
}
