// The perfect predictors after flushes that discard instructions on the
// right path (a movn or movz that does not move, a system call, a trap):
// every committed branch predicted right with -p p on random programs, and
// the cycle counts of two small -p c cases checked by hand.
#include <random>
#include <sstream>

#include "maquina_prueba.h"

using namespace prueba;

namespace {

// A random program: a loop whose body mixes arithmetic, loads and stores,
// conditional moves that do not move (their flush discards what was
// fetched behind them), forward branches both ways right behind them,
// system calls, and an inner loop. r1 counts the outer loop, r9 holds 1,
// r15 the data's address, r2 and r4 are the system call's.
std::string programa_aleatorio(uint32_t semilla) {
    std::mt19937 g(semilla);
    auto uno_de = [&g](int n) { return static_cast<int>(g() % static_cast<uint32_t>(n)); };
    auto reg = [&]() { return "r" + std::to_string(std::vector<int>{3, 5, 6, 7, 8, 10, 11, 12}[uno_de(8)]); };
    std::ostringstream p;
    p << "        .data\nv:      .dword 3, -1, 4, 0, 5, -9, 2, 6\n        .text\n"
         "        .globl _start\n_start:\n        daddi r9, r0, 1\n        daddi r15, r0, v\n"
      << "        daddi r1, r0, " << 3 + uno_de(6) << "\n";
    int etiqueta = 0;
    p << "bucle:\n";
    const int n = 4 + uno_de(10);
    for (int k = 0; k < n; k++) {
        switch (uno_de(9)) {
        case 0: p << "        dadd " << reg() << ", " << reg() << ", " << reg() << "\n"; break;
        case 1: p << "        daddi " << reg() << ", " << reg() << ", " << uno_de(7) - 3 << "\n"; break;
        case 2: p << "        ld " << reg() << ", " << 8 * uno_de(8) << "(r15)\n"; break;
        case 3: p << "        sd " << reg() << ", " << 8 * uno_de(8) << "(r15)\n"; break;
        case 4:  // does not move: r0 is zero
            p << "        movn " << reg() << ", " << reg() << ", r0\n";
            break;
        case 5:  // does not move: r9 is not zero
            p << "        movz " << reg() << ", " << reg() << ", r9\n";
            break;
        case 6: {  // a forward branch, taken or not by the data
            const int e = etiqueta++;
            p << "        " << (uno_de(2) ? "beqz " : "bnez ") << reg() << ", s" << e << "\n"
              << "        daddi " << reg() << ", " << reg() << ", 1\ns" << e << ":\n";
            break;
        }
        case 7:  // print an integer
            p << "        daddi r2, r0, 1\n        dadd r4, " << reg() << ", r0\n        syscall\n";
            break;
        case 8: {  // a short inner loop
            const int e = etiqueta++;
            p << "        daddi r13, r0, " << 1 + uno_de(3) << "\ni" << e << ":\n"
              << "        movz r14, r13, r9\n        daddi r13, r13, -1\n        bnez r13, i" << e << "\n";
            break;
        }
        }
    }
    p << "        daddi r1, r1, -1\n        bnez r1, bucle\n        daddi r2, r0, 10\n        syscall\n";
    return p.str();
}

TEST(TrazaPerfecta, CadaSaltoConfirmadoAcertadoEnProgramasAleatorios) {
    for (uint32_t semilla = 1; semilla <= 25; semilla++) {
        const std::string fuente = programa_aleatorio(semilla);
        for (const char *maquina : {"", "-v 2:2:2", "-v 4:4:4 -M"}) {
            const resultado_t r = ejecuta_velmora(fuente, std::string("-p p ") + maquina);
            ASSERT_EQ(r.estado, 0) << r.errores << fuente;
            const long ejecutados = estadistica(r.salida, "Saltos ejecutados");
            EXPECT_GT(ejecutados, 0) << fuente;
            EXPECT_EQ(estadistica(r.salida, "Saltos acertados"), ejecutados)
                << "semilla " << semilla << " " << maquina << "\n" << fuente;
        }
    }
}

TEST(TrazaPerfecta, EjemplosConTodosLosSaltosAcertados) {
    for (const char *f : {"suma.s", "bucle_enteros.s", "copia_memoria.s", "bucle_double.s",
                          "pares_simples.s", "llamada_funcion.s", "entrada_salida.s",
                          "dependencias_memoria.s", "movimientos_condicionales.s"})
        for (const char *maquina : {"", "-v 2:2:2", "-v 4:4:4 -M"}) {
            const resultado_t r =
                ejecuta_velmora("", std::string("-p p ") + maquina, "21 hola x\n", ejemplo(f));
            ASSERT_EQ(r.estado, 0) << f << r.errores;
            EXPECT_EQ(estadistica(r.salida, "Saltos acertados"),
                      estadistica(r.salida, "Saltos ejecutados"))
                << f << " " << maquina;
        }
}

// -p c, one way. The loop runs three times; each movn does not move, so
// its commit flushes what was fetched behind it.
//  - cycle 7: movn #1 flushes; bnez #1 (not yet in the BTB) had suspended
//    the trace: its line is given back, it is fetched again in 9, suspends
//    again, is fetched as not taken and its commit in 14 repairs (the BTB
//    learns it).
//  - cycle 17: bnez #2, in the BTB, takes its line (taken); movn #2 flushes
//    in 19 and gives it back, so bnez #2 fetched again in 21 is predicted
//    taken and right; bnez #3 (fetched in 24, line: not taken) is given
//    back by the flush of movn #3 in 27 and fetched again right in 29.
//  - the system call commits in 36. Without the lines given back, bnez #2
//    took bnez #3's line: one more mispredicted branch and 40 cycles.
TEST(TrazaPerfecta, BtbConPredictorPerfectoTrasUnMovnQueNoMueve) {
    const std::string bucle = R"(
        .text
        .globl _start
_start: daddi   r1, r0, 3
bucle:  movn    r3, r1, r0
        daddi   r1, r1, -1
        bnez    r1, bucle
        daddi   r2, r0, 10
        syscall
)";
    resultado_t r = ejecuta_velmora(bucle, "-p c");
    ASSERT_EQ(r.estado, 0) << r.errores;
    EXPECT_EQ(estadistica(r.salida, "Ciclos"), 36);
    EXPECT_EQ(estadistica(r.salida, "Saltos ejecutados"), 3);
    EXPECT_EQ(estadistica(r.salida, "Saltos acertados"), 2);

    // A taken beqz never in the BTB, fetched behind the movn: it suspends
    // the trace in cycle 3, the movn's flush in 7 gives its line back, it
    // suspends again when fetched in 8 and its commit in 12 repairs; the
    // system call commits in 18.
    const std::string salto = R"(
        .text
        .globl _start
_start: daddi   r1, r0, 1
        movn    r3, r1, r0
        beqz    r0, salto
        daddi   r5, r0, 1
salto:  daddi   r2, r0, 10
        syscall
)";
    r = ejecuta_velmora(salto, "-p c");
    ASSERT_EQ(r.estado, 0) << r.errores;
    EXPECT_EQ(estadistica(r.salida, "Ciclos"), 18);
    EXPECT_EQ(estadistica(r.salida, "Saltos ejecutados"), 1);
    EXPECT_EQ(estadistica(r.salida, "Saltos acertados"), 0);
}

}  // namespace

namespace {

// The recording run predicts nothing, so it needs more cycles than the
// measured run: it must not stop at the measured run's cycle limit. The
// 3-instruction loop takes 402 cycles without prediction and 158 with the
// trace: with -C 300 every branch is still predicted right, and nothing
// says the trace was cut.
TEST(TrazaPerfecta, LaGrabacionNoSeCortaPorElLimiteDeLaEjecucionMedida) {
    const char *bucle =
        "        .text\n_start: daddi r1, r0, 50\nbucle:  daddi r2, r2, 3\n"
        "        daddi r1, r1, -1\n        bnez  r1, bucle\n        trap  0\n";
    // -p c: the first taken bnez is not in the BTB yet, the one miss.
    const std::pair<const char *, long> casos[] = {{"-p p -C 300", 50}, {"-p p -C 159", 50}, {"-p c -C 300", 49}};
    for (const auto &[opciones, acertados] : casos) {
        const resultado_t r = ejecuta_velmora(bucle, opciones);
        ASSERT_EQ(r.estado, 0) << r.errores;
        EXPECT_EQ(estadistica(r.salida, "Saltos ejecutados"), 50) << opciones;
        EXPECT_EQ(estadistica(r.salida, "Saltos acertados"), acertados) << opciones;
        EXPECT_EQ(r.errores.find("ATENCION"), std::string::npos) << opciones << r.errores;
    }
}

// A loop that never ends: the recording stops once it holds every branch
// the measured run can reach, so the measured run, stopped by -C, predicts
// each of them right; only the measured run's limit is reported.
TEST(TrazaPerfecta, UnBucleSinFinGrabaLoQueLaEjecucionMedidaAlcanza) {
    const char *sinfin = "        .text\n_start: daddi r1, r0, 1\nbucle:  daddi r2, r2, 1\n"
                         "        bnez  r1, bucle\n";
    for (const char *opciones : {"-p p -C 1000", "-p p -C 1000 -v 4:4:4 -M"}) {
        const resultado_t r = ejecuta_velmora(sinfin, opciones);
        ASSERT_EQ(r.estado, 0) << r.errores;
        const long ejecutados = estadistica(r.salida, "Saltos ejecutados");
        EXPECT_GT(ejecutados, 300) << opciones;
        EXPECT_EQ(estadistica(r.salida, "Saltos acertados"), ejecutados) << opciones;
        EXPECT_EQ(r.errores, "\nATENCION: Numero de ciclos (1000) excesivo\n          Ejecución detenida\n\n")
            << opciones;
    }
}

}  // namespace
