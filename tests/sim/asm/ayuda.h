// Test support for the assembler and linker: source snippets written to
// temporary files, objects assembled from them, and the exact error line
// and status of a failed run.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "ensamblador.h"
#include "programa.h"
#include "prueba_terminacion.h"
#include "simbolos.h"

// A source file that exists while the value lives.
class Fuente {
public:
    explicit Fuente(const std::string &texto, const std::string &sufijo = ".s") {
        static int contador = 0;
        ruta_ = ::testing::TempDir() + "asm_" + std::to_string(getpid()) + "_" +
                std::to_string(contador++) + sufijo;
        FILE *f = std::fopen(ruta_.c_str(), "wb");
        EXPECT_NE(f, nullptr) << ruta_;
        if (!f) return;
        std::fwrite(texto.data(), 1, texto.size(), f);
        std::fclose(f);
    }
    ~Fuente() { std::remove(ruta_.c_str()); }
    Fuente(const Fuente &) = delete;
    Fuente &operator=(const Fuente &) = delete;
    const std::string &ruta() const { return ruta_; }

private:
    std::string ruta_;
};

// An object record released at the end of the test whatever happened.
struct Objeto {
    std::unique_ptr<objeto_t> o{new objeto_t{}};
    explicit Objeto(const std::string &ruta) { inicializa_objeto(o.get(), ruta.c_str()); }
    ~Objeto() { destruye_objeto(o.get()); }
    objeto_t *operator->() { return o.get(); }
    objeto_t *get() { return o.get(); }
};

// How a run that should stop ended.
struct Fallo {
    int estado = -1;      // -1: it did not stop
    std::string salida;   // standard error
};

// Runs `f`, which should end through `termina`, capturing standard error.
template <typename F> Fallo captura_fallo(F f) {
    Fallo r;
    ::testing::internal::CaptureStderr();
    try {
        f();
    } catch (const Terminacion &t) {
        r.estado = t.estado;
    }
    r.salida = ::testing::internal::GetCapturedStderr();
    return r;
}

inline std::string linea_error(const std::string &ruta, long linea, const std::string &mensaje) {
    return ruta + ":" + std::to_string(linea) + ". Error: " + mensaje + "\n";
}

// Finds a label of an assembled object by name.
inline const etiqueta_t *busca_etiqueta(const objeto_t *o, const std::string &nombre) {
    for (const etiqueta_t *e = o->etiquetas; e; e = e->sig)
        if (e->nombre == nombre) return e;
    return nullptr;
}
