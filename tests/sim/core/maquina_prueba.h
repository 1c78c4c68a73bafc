// Test support for the back-end stages: a machine reset to the default
// configuration with a small data memory, a report stand-in that records
// every stage mark with its cycle, and a runner that assembles a program
// text and runs it through the real driver and stages.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "estado.h"
#include "etapas.h"
#include "etapas_comun.h"
#include "informes.h"
#include "main.h"
#include "memoria.h"
#include "programa.h"
#include "prueba_terminacion.h"

namespace prueba {

struct marca_t {
    uint32_t ciclo;
    std::string texto;
    int32_t orden;
    int32_t resaltado;
};

inline std::vector<marca_t> marcas;
inline std::map<int32_t, int64_t> pc_de_orden;

inline void p_nada() {}
inline void p_ciclo(uint32_t) {}
inline void p_instruc(int64_t pc, int32_t orden) { pc_de_orden[orden] = pc; }
inline void p_fase(const char *texto, int32_t orden, int32_t resaltado) {
    marcas.push_back({Ciclo, texto, orden, resaltado});
}
inline void p_datos(int, int64_t, int64_t, int) {}

inline const presentacion_t grabadora = {p_nada, p_nada,   p_ciclo, p_ciclo, p_nada,
                                         p_nada, p_nada,   p_instruc, p_fase, p_datos, nullptr};

// Marks of one instruction, "ciclo:texto" joined by blanks.
inline std::string cronograma(int32_t orden) {
    std::string s;
    for (const marca_t &m : marcas)
        if (m.orden == orden) s += (s.empty() ? "" : " ") + std::to_string(m.ciclo) + ":" + m.texto;
    return s;
}

// First cycle in which the instruction was marked with `texto`, 0 if never.
inline uint32_t ciclo_de(int32_t orden, const std::string &texto) {
    for (const marca_t &m : marcas)
        if (m.orden == orden && m.texto == texto) return m.ciclo;
    return 0;
}

inline bool marcada(int32_t orden, const std::string &texto) {
    for (const marca_t &m : marcas)
        if (m.orden == orden && m.texto == texto) return true;
    return false;
}

inline instruccion_t ins(int32_t codop, int32_t rd = 0, int32_t rs = 0, int32_t rt = 0,
                         int16_t imm = 0, int32_t formato = FORMATO_REGISTRO) {
    instruccion_t i{};
    i.codop = codop;
    i.Rdestino = rd;
    i.Rfuente1 = rs;
    i.Rfuente2 = rt;
    i.inmediato = imm;
    i.formato = formato;
    return i;
}

constexpr int64_t DATOS = 0x2000;      // data region of the test memory
constexpr int64_t FIN_DATOS = 0x2100;

// The machine in its default configuration, a data region [DATOS,
// FIN_DATOS) and the stack, a recording report and the throwing exit.
class Maquina : public ConTerminacion {
protected:
    memoria_t memoria;

    void SetUp() override {
        ConTerminacion::SetUp();
        ofrece_informes();
        configuracion_inicial();
        SetUpConfiguracion();
        inicializa_estructuras();
        inicializa_memoria(&memoria);
        memoria.region[REGION_CODIGO].inicio = 0x1000;
        memoria.region[REGION_CODIGO].final = 0x1100;
        memoria.region[REGION_DATOS].inicio = DATOS;
        memoria.region[REGION_DATOS].final = FIN_DATOS;
        memoria.region[REGION_PILA].inicio = DIR_INICIO_PILA;
        memoria.region[REGION_PILA].final = DIR_FIN_PILA;
        mmem = &memoria;
        presentacion = grabadora;
        etapas = etapas_reales;
        marcas.clear();
        pc_de_orden.clear();
        Ciclo = 1;
    }
    // Configuration changes a test fixture makes before the reset.
    virtual void SetUpConfiguracion() {}
    void TearDown() override {
        mmem = nullptr;
        destruye_memoria(&memoria);
        presentacion = presentacion_html;
        ConTerminacion::TearDown();
    }

    // Issues `i` as the slot of address `pc` and number `orden`; true when
    // the slot issued (parar clear).
    bool lanza(const instruccion_t &i, int64_t pc, int32_t orden, int64_t dir_pred = 0) {
        IF_ISS_2 = IF_ISS_t{};
        IF_ISS_2.instruccion = i;
        IF_ISS_2.PC = pc;
        IF_ISS_2.orden = orden;
        IF_ISS_2.dir_pred = dir_pred;
        Control_1.parar = 0;
        fase_ISS();
        return !Control_1.parar;
    }

    // A busy station of class range [inicio..] with both operands present.
    estacion_t &pon_estacion(int32_t e, int32_t op, int64_t v1, int64_t v2, int32_t orden,
                             int32_t rob = 0) {
        estacion_t &s = RS[static_cast<size_t>(e)];
        s = estacion_t{};
        s.ocupado = 1;
        s.op = op;
        s.Q1 = s.Q2 = MARCA_NULA;
        s.V1.int_d = v1;
        s.V2.int_d = v2;
        s.orden = orden;
        s.rob = rob;
        s.tipo_result = RES_VALOR;
        return s;
    }
};

// ---------------------------------------------------------------- programs

struct resultado_t {
    int estado;
    std::string salida, errores, consola;
};

// A fresh temporary directory, removed with everything in it.
class DirectorioTemporal {
public:
    DirectorioTemporal() {
        char plantilla[] = "/tmp/velmora-prueba-XXXXXX";
        const char *r = mkdtemp(plantilla);
        if (!r) ADD_FAILURE() << "mkdtemp";
        ruta_ = r ? r : "/tmp";
    }
    ~DirectorioTemporal() {
        std::string orden = "rm -rf '" + ruta_ + "'";
        if (std::system(orden.c_str()) != 0) ADD_FAILURE() << orden;
    }
    std::string operator/(const std::string &nombre) const { return ruta_ + "/" + nombre; }
    const std::string &ruta() const { return ruta_; }

private:
    std::string ruta_;
};

inline std::string lee_fichero(const std::string &nombre) {
    std::ifstream f(nombre);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The velmora program of the build tree this test program belongs to.
inline std::string programa_velmora() {
    char ruta[4096];
    ssize_t n = readlink("/proc/self/exe", ruta, sizeof ruta - 1);
    if (n <= 0) return "velmora";
    ruta[n] = '\0';
    std::string s = ruta;
    s = s.substr(0, s.rfind("/tests/"));
    return s + "/sim/velmora";
}

// examples/ of the repository (its root is given by the build).
inline std::string ejemplo(const std::string &nombre) {
    return std::string(RAIZ_FUENTES) + "/examples/" + nombre;
}

// Runs velmora -s -n with `opciones` on the program text `fuente` (or on the
// file `fichero` when given) in a temporary directory, with `entrada` as
// standard input.
inline resultado_t ejecuta_velmora(const std::string &fuente, const std::string &opciones = "",
                                   const std::string &entrada = "", const std::string &fichero = "") {
    DirectorioTemporal dir;
    std::ofstream(dir / "programa.s") << fuente;
    std::ofstream(dir / "entrada.txt") << entrada;
    const std::string f = fichero.empty() ? "programa.s" : fichero;
    const std::string orden = "cd '" + dir.ruta() + "' && '" + programa_velmora() + "' -s -n " +
                              opciones + " -f '" + f + "' <entrada.txt >salida.txt 2>errores.txt";
    resultado_t r;
    r.estado = WEXITSTATUS(std::system(orden.c_str()));
    r.salida = lee_fichero(dir / "salida.txt");
    r.errores = lee_fichero(dir / "errores.txt");
    r.consola = lee_fichero(dir / "_consola.txt");
    return r;
}

// What the program printed between the start of the run and the statistics.
inline std::string salida_del_programa(const std::string &salida) {
    // The last run: the perfect predictors run the program twice.
    const std::string inicio = "*** EJECUCIÓN ***\n\n";
    size_t a = salida.rfind(inicio);
    size_t b = salida.rfind("\n*** ESTADÍSTICAS ***");
    if (a == std::string::npos || b == std::string::npos) return "<sin ejecución>";
    a += inicio.size();
    return salida.substr(a, b - a);
}

// A statistics line's number ("  Ciclos      82" gives 82), -1 if absent.
inline long estadistica(const std::string &salida, const std::string &nombre) {
    size_t p = salida.find("  " + nombre + " ");
    if (p == std::string::npos) return -1;
    return std::strtol(salida.c_str() + p + nombre.size() + 2, nullptr, 10);
}

// The machine of Maquina running hand-placed code from 0x1000 through the
// real driver and stages, in a temporary directory; the marks of every
// stage are recorded.
class MaquinaEnMarcha : public Maquina {
protected:
    std::string errores;

    void ejecuta(const std::vector<instruccion_t> &codigo) {
        int64_t dir = 0x1000;
        for (const instruccion_t &i : codigo) {
            mem_escribe_region_instruc(&memoria, REGION_CODIGO, dir, &i);
            dir += 4;
        }
        memoria.region[REGION_CODIGO].final = dir;
        PC_inicial = 0x1000;
        f_depuracion = 0;
        DirectorioTemporal d;
        char actual[4096];
        const std::string anterior = getcwd(actual, sizeof actual) ? actual : "/tmp";
        if (chdir(d.ruta().c_str()) != 0) ADD_FAILURE() << "chdir";
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        ejecutar_codigo();
        errores = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        if (chdir(anterior.c_str()) != 0) ADD_FAILURE() << "chdir";
    }
};

}  // namespace prueba
