// -x checked against the machine itself: for each cause with a machine
// parameter of its own, run a program on a base machine and on one where
// only that parameter is better; the slots the change saves must appear in
// that cause's row: |Δcause − Δtotal| ≤ 20 % of Δtotal + 2 slots, at
// commit widths 1 and 4. The whole table is printed; the README copies it.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "explica_prueba.h"

using namespace prueba;

namespace {

// Programs written for the purpose: each leans on one resource.
struct programa_t {
    const char *nombre;
    const char *fuente;
};
const programa_t PROGRAMAS[] = {
    {"bucle_corto",  // the 3-instruction loop
     "        .text\n_start: daddi r1, r0, 50\nbucle:  daddi r2, r2, 3\n        daddi r1, r1, -1\n"
     "        bnez  r1, bucle\n        trap  0\n"},
    {"cadena_cargas",  // three dependent loads per iteration
     "        .data\nlista:  .dword 8, 16, 24, 32, 40, 0\n        .text\n_start: daddi r3, r0, 20\n"
     "        dadd  r2, r0, r0\nbucle:  ld    r2, lista(r2)\n        ld    r2, lista(r2)\n"
     "        ld    r2, lista(r2)\n        daddi r3, r3, -1\n        bnez  r3, bucle\n        trap  0\n"},
    {"carga_division",  // a load feeding div.d, and a second div.d behind it
     "        .data\na:      .double 8.0\n        .text\n_start: daddi r3, r0, 10\n"
     "bucle:  l.d   f2, a(r0)\n        div.d f4, f2, f2\n        div.d f6, f4, f2\n"
     "        daddi r3, r3, -1\n        bnez  r3, bucle\n        trap  0\n"},
    {"cadena_sumas",  // an add/subtract chain carried across iterations
     "        .data\na:      .double 1.5\n        .text\n_start: l.d   f2, a(r0)\n"
     "        daddi r3, r0, 20\nbucle:  add.d f4, f4, f2\n        add.d f4, f4, f2\n"
     "        sub.d f4, f4, f2\n        daddi r3, r3, -1\n        bnez  r3, bucle\n        trap  0\n"},
    {"seis_divisiones",  // six independent div.d
     "        .data\na:      .double 8.0\n        .text\n_start: l.d   f2, a(r0)\n"
     "        div.d f4, f2, f2\n        div.d f6, f2, f2\n        div.d f8, f2, f2\n"
     "        div.d f10, f2, f2\n        div.d f12, f2, f2\n        div.d f14, f2, f2\n        trap  0\n"},
    {"independientes",  // a multiply, an add and integer work, all independent
     "        .data\na:      .double 2.0\n        .text\n_start: l.d   f2, a(r0)\n"
     "        daddi r3, r0, 20\nbucle:  mul.d f4, f2, f2\n        daddi r5, r5, 1\n"
     "        daddi r6, r6, 1\n        daddi r7, r7, 1\n        add.d f8, f2, f2\n"
     "        daddi r3, r3, -1\n        bnez  r3, bucle\n        trap  0\n"},
};
const char *const EJEMPLOS[] = {"bucle_double.s", "bucle_enteros.s", "copia_memoria.s",
                                "dependencias_memoria.s", "entrada_salida.s", "llamada_funcion.s",
                                "movimientos_condicionales.s", "pares_simples.s", "suma.s"};
const char *const ENTRADA = "5\n7\nhola\n3.5\n-2\n12\n";

// A cause, the base machine and the better one. Latencies are changed on
// pipelined units with stations to spare (on a conventional unit a shorter
// latency also shortens the queue behind it, which is operador's), and
// with the perfect predictor, so that nothing but the parameter moves.
struct cambio_t {
    const char *clave;
    const char *base, *mejor;
};
const cambio_t CAMBIOS[] = {
    {"prediccion", "-p pnt", "-p p"},
    {"carga", "-p p -l 1:4:s:8:8", "-p p -l 1:2:s:8:8"},
    {"sumrest", "-p p -a 1:4:s:8", "-p p -a 1:2:s:8"},
    {"multdiv", "-p p -m 1:7:s:8", "-p p -m 1:3:s:8"},
    {"operador", "-p p -m 1:7:c:8", "-p p -m 1:7:s:8"},
    {"rob_lleno", "-p p -r 2", "-p p -r 20"},
};
const char *const ANCHOS[] = {"-v 1:1:1", "-v 4:4:4"};

// Where the rule cannot meet the bound by the nature of an out-of-order
// core (the README says why): "*" stands for every program.
struct exencion_t {
    const char *programa, *clave, *ancho, *motivo;
};
const exencion_t EXENCIONES[] = {
    {"*", "rob_lleno", "*", "solapamiento: lo que el ROB retiene espera también a sus operandos"},
    {"copia_memoria.s", "prediccion", "-v 4:4:4", "solapamiento: el rellenado oculta la cola del operador entero"},
    {"suma.s", "prediccion", "-v 4:4:4", "solapamiento: el rellenado oculta la cola del operador entero"},
    {"copia_memoria.s", "carga", "-v 4:4:4", "solapamiento: bucle limitado por el operador entero"},
    {"suma.s", "carga", "-v 4:4:4", "solapamiento: bucle limitado por el operador entero"},
    {"bucle_double.s", "sumrest", "-v 4:4:4", "solapamiento: la cadena de add.d oculta la de mul.d"},
    {"pares_simples.s", "sumrest", "-v 4:4:4", "solapamiento: otra cadena ocupa el lugar de la suma"},
    {"independientes", "multdiv", "-v 4:4:4", "solapamiento: el bucle lo limita el operador entero"},
    {"independientes", "operador", "-v 4:4:4", "solapamiento: el bucle lo limita el operador entero"},
    {"carga_division", "operador", "*", "solapamiento: un divisor convencional lleno expone la latencia"},
};

const char *exento(const std::string &programa, const std::string &clave, const std::string &ancho) {
    for (const exencion_t &e : EXENCIONES)
        if ((std::string(e.programa) == "*" || programa == e.programa) && clave == e.clave &&
            (std::string(e.ancho) == "*" || ancho == e.ancho))
            return e.motivo;
    return nullptr;
}

std::vector<std::string> palabras(const std::string &t) {
    std::istringstream s(t);
    std::vector<std::string> v;
    for (std::string p; s >> p;) v.push_back(p);
    return v;
}

size_t indice_de(const std::string &clave) {
    for (size_t c = 0; c < NUM_CAUSAS; c++)
        if (clave == textos_causa[c].clave) return c;
    ADD_FAILURE() << "sin causa " << clave;
    return 0;
}

class Contrafactico : public ConTerminacion {};

TEST_F(Contrafactico, CadaCausaEsLoQueGanaSuParametro) {
    struct fuente_t {
        std::string nombre, texto, fichero;
    };
    std::vector<fuente_t> fuentes;
    for (const programa_t &p : PROGRAMAS) fuentes.push_back({p.nombre, p.fuente, ""});
    for (const char *e : EJEMPLOS)
        fuentes.push_back({e, "", std::string(RAIZ_FUENTES) + "/examples/" + e});
    std::printf("%-28s %-9s %-40s %8s %8s  %s\n", "programa", "ancho", "cambio", "Δtotal", "Δcausa",
                "veredicto");
    int comprobados = 0;
    for (const cambio_t &c : CAMBIOS)
        for (const char *ancho : ANCHOS)
            for (const fuente_t &f : fuentes) {
                std::vector<std::string> base = palabras(std::string(c.base) + " " + ancho);
                std::vector<std::string> mejor = palabras(std::string(c.mejor) + " " + ancho);
                const ejecucion_t a = ejecuta_explicada(f.texto, base, f.fichero, ENTRADA);
                const ejecucion_t b = ejecuta_explicada(f.texto, mejor, f.fichero, ENTRADA);
                const size_t k = indice_de(c.clave);
                // Both runs retire the same instructions: the total's change
                // is the lost slots' change.
                ASSERT_EQ(a.huecos[CAUSA_RETIRADAS], b.huecos[CAUSA_RETIRADAS]) << f.nombre;
                const int64_t dt = a.total - b.total, dc = a.huecos[k] - b.huecos[k];
                const bool cumple = std::llabs(dc - dt) <= 0.2 * std::llabs(dt) + 2;
                const char *motivo = exento(f.nombre, c.clave, ancho);
                const std::string cambio = std::string(c.clave) + ": " + c.base + " → " + c.mejor;
                std::printf("%-28s %-9s %-40s %8lld %8lld  %s%s\n", f.nombre.c_str(), ancho + 3,
                            cambio.c_str() + std::string(c.clave).size() + 2, static_cast<long long>(dt),
                            static_cast<long long>(dc), cumple ? "cumple" : motivo ? "exento: " : "NO CUMPLE",
                            cumple || !motivo ? "" : motivo);
                if (!motivo) {
                    EXPECT_TRUE(cumple) << f.nombre << " " << ancho << " " << c.clave << ": Δtotal " << dt
                                        << ", Δcausa " << dc;
                    comprobados++;
                }
            }
    EXPECT_GT(comprobados, 100);
}

}  // namespace
