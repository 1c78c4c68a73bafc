// Whole programs through velmora: the example programs' output, the
// memory-order and conditional-move cases, exceptions ending the run in
// order, and the values that must never stop the simulator.
#include <algorithm>
#include <random>

#include "maquina_prueba.h"

using namespace prueba;

namespace {

// Runs whole assembly programs through velmora and checks what they print, using the prueba
// helpers to launch the simulator and to cut the program's own output and named statistics out of
// its report. Programs are built as text from small pieces: imprime, TERMINA and
// programa_aleatorio. Each test compares the printed output, stderr, console log, exit status or a
// statistic with fixed expectations. Many tests repeat a run under several option strings, so the
// printed result must not depend on the machine's configuration. FIN is the text that ends the
// program output of any run that finishes normally.
const std::string FIN = "syscall 10: Programa terminado\n";

// Prints r<n> with print int, then a blank.
std::string imprime(int n) {
    // Loads 1 into r2 and copies r<n> into r4 before the syscall, so the value is printed. A
    // second syscall with 11 in r2 and 32 in r4 adds the blank; this is why every expected
    // sequence ends in a trailing space, for example "99 ".
    return "        daddi r2, r0, 1\n        dadd r4, r" + std::to_string(n) +
           ", r0\n        syscall\n        daddi r2, r0, 11\n        daddi r4, r0, 32\n"
           "        syscall\n";
}

// Puts 10 in r2 and calls syscall, which ends the program with the FIN message. A test appends it
// so the run stops after its own prints.
const std::string TERMINA = "        daddi r2, r0, 10\n        syscall\n";

// Runs `fuente` with load bypassing and with load forwarding: the program
// prints `esperado` (then the end message) with both.
void imprime_con_ambas_politicas(const std::string &fuente, const std::string &esperado) {
    // Each policy gets its own run of the same source, and the option string is streamed into the
    // failure message so it shows which policy failed.
    for (const char *dep : {"-d b", "-d f"})
        EXPECT_EQ(salida_del_programa(ejecuta_velmora(fuente, dep).salida), esperado + FIN) << dep;
}

// One example program: its file name, the text fed to its standard input, and what it must print
// before FIN.
struct caso_ejemplo_t {
    const char *fichero;
    const char *entrada;
    const char *salida;
};

class ProgramaEjemplo : public ::testing::TestWithParam<caso_ejemplo_t> {};

TEST_P(ProgramaEjemplo, ImprimeLoEsperadoYTerminaNormalmente) {
    const caso_ejemplo_t &c = GetParam();
    for (const char *dep : {"-d b", "-d f"}) {
        // The source argument is empty and the program comes from the example file, so the file
        // path is what gets assembled.
        resultado_t r = ejecuta_velmora("", dep, c.entrada, ejemplo(c.fichero));
        EXPECT_EQ(r.estado, 0) << r.errores;
        EXPECT_EQ(salida_del_programa(r.salida), std::string(c.salida) + FIN) << c.fichero << " " << dep;
        EXPECT_EQ(r.errores, "");
        // A positive count shows the simulator actually committed instructions and did not just
        // print a cached answer.
        EXPECT_GT(estadistica(r.salida, "Instrucciones confirmadas"), 0);
    }
}

// The same source with Windows line ends is the same program: the whole run
// (configuration, memory map, statistics) prints the same.
TEST_P(ProgramaEjemplo, ConFinesDeLineaDeWindowsEsElMismoPrograma) {
    const caso_ejemplo_t &c = GetParam();
    // Reads the example's text so it can be rewritten with CRLF line ends and passed as inline
    // source.
    const std::string fuente = lee_fichero(ejemplo(c.fichero));
    std::string crlf;
    for (char ch : fuente) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    // Fails if the source has no newline at all, since then the CRLF copy would be identical and
    // the test would prove nothing.
    ASSERT_NE(crlf, fuente);
    // Both runs use the default machine and the same input, so any difference in output, errors or
    // console can only come from the line ends.
    resultado_t unix_ = ejecuta_velmora(fuente, "", c.entrada);
    resultado_t windows = ejecuta_velmora(crlf, "", c.entrada);
    EXPECT_EQ(windows.estado, 0) << windows.errores;
    EXPECT_EQ(windows.salida, unix_.salida);
    EXPECT_EQ(windows.errores, unix_.errores);
    EXPECT_EQ(windows.consola, unix_.consola);
}

INSTANTIATE_TEST_SUITE_P(
    Programa, ProgramaEjemplo,
    ::testing::Values(caso_ejemplo_t{"suma.s", "", "Suma: 36\n"},
                      caso_ejemplo_t{"bucle_enteros.s", "", "5050 3628800"},
                      caso_ejemplo_t{"copia_memoria.s", "", "Hola mundo 100"},
                      caso_ejemplo_t{"bucle_double.s", "", "30.000000 7.500000"},
                      caso_ejemplo_t{"pares_simples.s", "",
                                     "4.000000 6.000000 3.000000 8.000000 menor"},
                      caso_ejemplo_t{"llamada_funcion.s", "", "30 49"},
                      caso_ejemplo_t{"entrada_salida.s", "21 hola x\n", "42 hola x"},
                      caso_ejemplo_t{"dependencias_memoria.s", "", "99 6 -1 255"},
                      caso_ejemplo_t{"movimientos_condicionales.s", "", "5 7 9"}),
    [](const auto &info) {
        std::string n = info.param.fichero;
        // Names each test instance after the file without its extension: "suma.s" becomes "suma".
        return n.substr(0, n.find('.'));
    });

TEST(Programa, EjemplosConOtrasMaquinas) {
    // Wider, segmented, with a tiny reorder buffer and with every predictor
    // kind: the printed results never change.
    const char *maquinas[] = {"-v 4:2:4 -M", "-r 1", "-r 2 -v 2:1:1", "-e 2:1:s:2 -a 2:3:s:1 -l 1:3:c:1:1",
                              "-p 2h", "-p pnt", "-p p", "-p c", "-H 2", "-L 2:h:4:2", "-G 2:s:2",
                              "-v 3:1:2 -d f"};
    // Each option string runs three examples that stress calls, memory dependences and
    // floating-point pairs. The printed results must match the default-machine answers exactly.
    for (const char *m : maquinas) {
        EXPECT_EQ(salida_del_programa(ejecuta_velmora("", m, "", ejemplo("llamada_funcion.s")).salida),
                  "30 49" + FIN) << m;
        EXPECT_EQ(salida_del_programa(ejecuta_velmora("", m, "", ejemplo("dependencias_memoria.s")).salida),
                  "99 6 -1 255" + FIN) << m;
        EXPECT_EQ(salida_del_programa(ejecuta_velmora("", m, "", ejemplo("pares_simples.s")).salida),
                  "4.000000 6.000000 3.000000 8.000000 menor" + FIN) << m;
    }
}

// The perfect predictors run a program twice: piped input is read by both.
TEST(Programa, PrediccionPerfectaLeeLaMismaEntradaDosVeces) {
    for (const char *m : {"-p p", "-p c"})
        EXPECT_EQ(salida_del_programa(ejecuta_velmora("", m, "21 hola x\n", ejemplo("entrada_salida.s")).salida),
                  "42 hola x" + FIN) << m;
}

// Unlike the test above, this one runs the real binary through a shell with printf piped into it.
// The perfect predictor must still read the input from an actual pipe twice. Stdout and stderr go
// to files in a temporary directory, and the exit status must be 0.
TEST(Programa, PrediccionPerfectaConEntradaPorTuberia) {
    DirectorioTemporal dir;
    const std::string orden = "cd '" + dir.ruta() + "' && printf '21 hola x\\n' | '" +
                              programa_velmora() + "' -s -n -p p -f '" +
                              ejemplo("entrada_salida.s") + "' >salida.txt 2>errores.txt";
    EXPECT_EQ(WEXITSTATUS(std::system(orden.c_str())), 0);
    EXPECT_EQ(salida_del_programa(lee_fichero(dir / "salida.txt")), "42 hola x" + FIN);
    EXPECT_EQ(lee_fichero(dir / "errores.txt"), "");
}

// The console log records every syscall as its kind plus the value read or written. A blank
// printed with print char appears as two spaces, and the log ends with the FIN message and a
// newline.
TEST(Programa, ConsolaRegistraCadaLlamada) {
    resultado_t r = ejecuta_velmora("", "", "21 hola x\n", ejemplo("entrada_salida.s"));
    EXPECT_EQ(r.consola,
              "(read int) 21\n(print int) 42\n(print char)  \n(read str) hola\n"
              "(print str) hola\n(print char)  \n(read char) 120\n(print char) x\n" + FIN + "\n");
}

// ---------------------------------------------------------------- memory order

TEST(Programa, CargaNoSeAdelantaAAlmacenSinDireccion) {
    // The store's base arrives late; the load of the same address, issued
    // after it, must not read memory first.
    const std::string fuente = R"(
        .data
x:      .dword 1
        .text
_start: la      r1, x
        daddi   r1, r1, 8
        daddi   r1, r1, -8
        daddi   r1, r1, 8
        daddi   r1, r1, -8
        daddi   r5, r0, 99
        sd      r5, 0(r1)
        ld      r6, x(r0)
)" + imprime(6) + TERMINA;
    // Four daddi steps that cancel out keep r1 busy, so the store's address is unknown when the
    // later ld of x issues. Only the stored 99 may be printed, never the initial 1.
    imprime_con_ambas_politicas(fuente, "99 ");
}

TEST(Programa, CargaRecibeLaAnchuraQueLeeriaDeMemoria) {
    const std::string fuente = R"(
        .data
z:      .dword 0
        .text
_start: daddi   r9, r0, 511
        sb      r9, z(r0)
        lb      r10, z(r0)
        lbu     r11, z(r0)
        lw      r12, z(r0)
        daddi   r13, r0, -2
        sw      r13, z(r0)
        lwu     r14, z(r0)
        lh      r15, z(r0)
)" + imprime(10) + imprime(11) + imprime(12) + imprime(14) + imprime(15) + TERMINA;
    // sb keeps only the low byte of 511, which is 0xFF. So lb gives -1, lbu gives 255, and lw of
    // the whole word gives 255. After sw of -2, lwu gives 2^32-2 = 4294967294 and lh gives -2.
    // Forwarding must deliver these same widths and signs.
    imprime_con_ambas_politicas(fuente, "-1 255 255 4294967294 -2 ");
}

TEST(Programa, ReenvioDelAlmacenMasReciente) {
    const std::string fuente = R"(
        .data
y:      .dword 0
        .text
_start: daddi   r7, r0, 5
        sd      r7, y(r0)
        daddi   r7, r0, 6
        sd      r7, y(r0)
        ld      r8, y(r0)
)" + imprime(8) + TERMINA;
    // Two stores to y are in flight. The load must take 6 from the younger one, not 5 from the
    // older.
    imprime_con_ambas_politicas(fuente, "6 ");
}

TEST(Programa, CargaSolapadaEsperaAlAlmacen) {
    // sd writes bytes 0..7 of v; lw of bytes 4..7 must see them.
    const std::string fuente = R"(
        .data
v:      .dword 0
        .text
_start: daddi   r1, r0, -1
        mul.d   f2, f2, f2      ; the store commits late
        mul.d   f2, f2, f2
        sd      r1, v(r0)
        daddi   r2, r0, 4
        lw      r3, v(r2)
)" + imprime(3) + TERMINA;
    // The word at v+4 is the upper half of the 64-bit -1, which is all ones. Sign-extended it
    // prints -1, while the initial 0 would mean the load ran ahead of the store.
    imprime_con_ambas_politicas(fuente, "-1 ");
}

TEST(Programa, SimpleReenviadaComoPalabraBaja) {
    const std::string fuente = R"(
        .data
f:      .float 2.5
g:      .float 0.0
        .text
_start: l.s     f1, f(r0)
        s.s     f1, g(r0)
        l.s     f12, g(r0)
        daddi   r2, r0, 2
        syscall
)" + TERMINA;
    // The single-precision value is stored and reloaded into f12, then printed by the syscall. The
    // expected "2.500000" means the forwarded 32 bits landed as the low word.
    imprime_con_ambas_politicas(fuente, "2.500000");
}

// ---------------------------------------------------------------- values

TEST(Programa, DivisionEnteraYDesbordamientoSinParar) {
    // A zero divisor gives 0; the most negative number divided (or
    // multiplied) by -1 wraps to itself; shift amounts in a register are
    // taken mod 32 (a literal one above 31 does not assemble).
    const std::string fuente = R"(
        .text
_start: daddi   r1, r0, 7
        ddiv    r16, r1, r0
        daddi   r3, r0, 1
        dsll    r3, r3, 31
        dsll    r3, r3, 31
        dsll    r3, r3, 1
        daddi   r17, r0, -1
        ddiv    r5, r3, r17
        dmul    r6, r3, r17
        dadd    r7, r3, r3
        dsub    r8, r3, r1
        daddi   r9, r0, -7
        daddi   r10, r0, 2
        ddiv    r11, r9, r10
        daddi   r18, r0, 40
        daddi   r19, r0, 60
        dsllv   r12, r10, r18
        dsrlv   r13, r17, r19
        dsrav   r14, r17, r19
)" + imprime(16) + imprime(3) + imprime(5) + imprime(6) + imprime(7) + imprime(8) + imprime(11) +
                              imprime(12) + imprime(13) + imprime(14) + TERMINA;
    // Traced: r16 = 7/0 = 0. r3 = 1 shifted 31+31+1 = 2^63, the most negative number. It divided
    // by -1, multiplied by -1, or added to itself (wrapping to 0) stays as shown. r3-7 wraps to
    // 9223372036854775801. -7/2 truncates to -3. Shift 2 by 40 mod 32 = 8 gives 512. -1 shifted
    // right logically by 60 mod 32 = 28 gives 2^36-1 = 68719476735, and arithmetically it stays
    // -1.
    EXPECT_EQ(salida_del_programa(ejecuta_velmora(fuente).salida),
              "0 -9223372036854775808 -9223372036854775808 -9223372036854775808 0 "
              "9223372036854775801 -3 512 68719476735 -1 " + FIN);
}

TEST(Programa, OriInmediatoSinSignoYLiConSigno) {
    const std::string fuente = R"(
        .text
_start: li      r16, -5
        li      r17, 0x12348000
        li      r18, -100000
        ori     r19, 0x8000
        li      r20, 32767
        li      r21, 0x8000
)" + imprime(16) + imprime(17) + imprime(18) + imprime(19) + imprime(20) + imprime(21) + TERMINA;
    // li sign-extends, so -5 and -100000 survive. 0x12348000 gives 305430528, and 0x8000 gives
    // 32768 rather than a negative value. ori zero-extends its immediate, so r19 becomes 32768.
    EXPECT_EQ(salida_del_programa(ejecuta_velmora(fuente).salida),
              "-5 305430528 -100000 32768 32767 32768 " + FIN);
}

// The example's expected "5 7 9" shows a movz whose condition fails leaves its destination
// unchanged for the instructions that read it afterwards.
TEST(Programa, MovzFalsoNoDaSuValorALosPosteriores) {
    resultado_t r = ejecuta_velmora("", "", "", ejemplo("movimientos_condicionales.s"));
    EXPECT_EQ(salida_del_programa(r.salida), "5 7 9" + FIN);
}

// sb overwrites the first byte of "a" with 98 just before syscall 4 prints the string at t.
// Printing "b" shows the call read memory only after the store had written it.
TEST(Programa, LlamadaTrasAlmacenVeLaMemoriaEscrita) {
    resultado_t r = ejecuta_velmora(R"(
        .data
t:      .asciiz "a"
        .text
_start: daddi   r1, r0, 98
        sb      r1, t(r0)
        daddi   r2, r0, 4
        la      r4, t
        syscall
)" + TERMINA);
    EXPECT_EQ(salida_del_programa(r.salida), "b" + FIN);
}

TEST(Programa, PredictorPerfectoConBTBSigueTrasUnaLlamada) {
    // The call suspends the trace (it is not in the BTB); its commit must
    // resume it, or every later answer comes from the wrong trace line.
    const std::string fuente = R"(
        .text
_start: daddi   r2, r0, 11
        daddi   r4, r0, 65
        syscall
        daddi   r1, r0, 20
bucle:  daddi   r1, r1, -1
        bnez    r1, bucle
)" + TERMINA;
    // Runs with the predictor selected by -p c, with the syscall placed before a 20-pass countdown
    // loop.
    resultado_t r = ejecuta_velmora(fuente, "-p c");
    EXPECT_EQ(salida_del_programa(r.salida), "A" + FIN);
    // The loop's bnez executes once per pass of r1 from 20 down to 1, which is 20 branches.
    EXPECT_EQ(estadistica(r.salida, "Saltos ejecutados"), 20);
    // Only the first, taken, fetch of the loop branch (not yet in the BTB)
    // is mispredicted.
    EXPECT_EQ(estadistica(r.salida, "Saltos acertados"), 19);
}

TEST(Programa, RetornoBienPredichoSigueAprendidoComoTomado) {
    // Ten calls: only the first jal, the first ret and the first and last
    // bnez are mispredicted; a right return must not teach "not taken".
    const std::string fuente = R"(
        .text
_start: daddi   r16, r0, 10
bucle:  jal     f
        daddi   r16, r16, -1
        bnez    r16, bucle
)" + TERMINA + R"(
f:      daddi   r5, r5, 1
        ret
)";
    // -b 4 is given with each of the three predictors. Each counts 30 branches: ten each of jal,
    // ret and bnez. With four misses that leaves 26 hits.
    for (const char *predictor : {"-p 1", "-p 2h", "-p 2s"}) {
        resultado_t r = ejecuta_velmora(fuente, std::string("-b 4 ") + predictor);
        EXPECT_EQ(estadistica(r.salida, "Saltos ejecutados"), 30) << predictor;
        EXPECT_EQ(estadistica(r.salida, "Saltos acertados"), 26) << predictor;
    }
}

// ---------------------------------------------------------------- any machine

// A random program of integer, memory (fixed and data-dependent
// addresses), FP double, branch, loop and call instructions that prints
// its registers and data at the end. What it prints is a property of the
// program alone, never of the machine that runs it.
std::string programa_aleatorio(unsigned semilla, int n) {
    // A fixed seed makes the same source for every call, so the reference run and each machine run
    // execute identical text.
    std::mt19937 g(semilla);
    auto entre = [&g](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
    // r picks integer registers r1 to r10 and f picks even FP registers f2 to f10. These are
    // exactly the registers printed at the end.
    auto r = [&] { return "r" + std::to_string(entre(1, 10)); };
    auto f = [&] { return "f" + std::to_string(2 * entre(1, 5)); };
    std::string p = "        .data\nd:      .dword ";
    // d holds 16 dwords, 128 bytes; every integer load and store below stays inside it. e holds 8
    // doubles.
    for (int i = 0; i < 16; i++) p += (i ? ", " : "") + std::to_string(entre(-1000, 1000));
    p += "\ne:      .double ";
    for (int i = 0; i < 8; i++) p += (i ? ", " : "") + std::to_string(entre(-100, 100)) + ".5";
    p += "\n        .text\n_start: la r20, d\n        la r23, e\n";
    for (int i = 1; i <= 10; i++) p += "        daddi r" + std::to_string(i) + ", r0, " + std::to_string(entre(-50, 50)) + "\n";
    for (int i = 2; i <= 10; i += 2) p += "        l.d f" + std::to_string(i) + ", " + std::to_string(8 * entre(0, 7)) + "(r23)\n";
    const char *alu[] = {"dadd", "dsub", "dmul", "ddiv", "and", "or", "xor", "slt", "seq", "dsllv", "dsrav", "dsrlv", "movn", "movz"};
    const char *inm[] = {"daddi", "andi", "xori", "slti", "dsll", "dsra", "dsrl"};
    const std::pair<const char *, int> cargas[] = {{"ld", 8}, {"lw", 4}, {"lwu", 4}, {"lh", 2}, {"lhu", 2}, {"lb", 1}, {"lbu", 1}};
    const std::pair<const char *, int> almacenes[] = {{"sd", 8}, {"sw", 4}, {"sh", 2}, {"sb", 1}};
    const char *fp[] = {"add.d", "sub.d", "mul.d", "div.d"};
    int etiqueta = 0;
    // Forward branch labels still to be placed, each with how many more generated instructions
    // must pass before the label is written.
    std::vector<std::pair<std::string, int>> pendientes;
    for (int k = 0; k < n; k++) {
        // Counts each pending label down once per instruction. A label reaching zero is emitted
        // before this instruction, so branches only jump forward, by one to four instructions, and
        // cannot loop.
        for (auto it = pendientes.begin(); it != pendientes.end();) {
            if (--it->second <= 0) {
                p += it->first + ":\n";
                it = pendientes.erase(it);
            } else {
                ++it;
            }
        }
        // c picks the kind. Of 100, ALU ops get 30, immediates 10, loads 12, stores 10, forward
        // branches 8, late-address accesses 10, FP 10, calls 4 and counted loops 6.
        const int c = entre(0, 99);
        const std::string rd = r(), rs = r(), rt = r();
        if (c < 30) {
            p += "        " + std::string(alu[entre(0, 13)]) + " " + rd + ", " + rs + ", " + rt + "\n";
        } else if (c < 40) {
            const int i = entre(0, 6);
            const int valor = i >= 4 ? entre(0, 31) : entre(-40, 40);  // a literal shift amount is 0 to 31
            p += "        " + std::string(inm[i]) + " " + rd + ", " + rs + ", " + std::to_string(valor) + "\n";
        } else if (c < 52) {
            const auto &[op, ancho] = cargas[entre(0, 6)];
            // The offset is a multiple of the access width below 128, so every access is aligned
            // and inside d. For lw that is 4*0 to 4*31 = 124.
            p += "        " + std::string(op) + " " + rd + ", " + std::to_string(ancho * entre(0, 128 / ancho - 1)) + "(r20)\n";
        } else if (c < 62) {
            const auto &[op, ancho] = almacenes[entre(0, 3)];
            p += "        " + std::string(op) + " " + rs + ", " + std::to_string(ancho * entre(0, 128 / ancho - 1)) + "(r20)\n";
        } else if (c < 70) {
            const std::string l = "L" + std::to_string(++etiqueta);
            p += "        " + std::string(entre(0, 1) ? "beqz " : "bnez ") + rs + ", " + l + "\n";
            pendientes.emplace_back(l, entre(1, 4));
        } else if (c < 80) {
            // An address known late (it comes from memory), then a load
            // that may read the same place.
            p += "        ld r21, " + std::to_string(8 * entre(0, 15)) + "(r20)\n        andi r21, r21, 120\n" +
                 "        dadd r21, r21, r20\n";
            p += entre(0, 1) ? "        sd " + rt + ", 0(r21)\n        ld " + rd + ", " + std::to_string(8 * entre(0, 15)) + "(r20)\n"
                             : "        lw " + rd + ", 4(r21)\n";
        } else if (c < 90) {
            const std::string l = "C" + std::to_string(++etiqueta), a = f(), b = f();
            switch (entre(0, 3)) {
            case 0: p += "        " + std::string(fp[entre(0, 3)]) + " " + f() + ", " + a + ", " + b + "\n"; break;
            case 1: p += "        s.d " + a + ", " + std::to_string(8 * entre(0, 7)) + "(r23)\n"; break;
            case 2: p += "        l.d " + a + ", " + std::to_string(8 * entre(0, 7)) + "(r23)\n"; break;
            default:
                // If the comparison is true, bc1t skips the add.d to the label right after it. The
                // label is placed directly, not through pendientes.
                p += "        c.lt.d " + a + ", " + b + "\n        bc1t " + l + "\n        add.d " + a + ", " + a + ", " + b + "\n" + l + ":\n";
            }
        } else if (c < 94) {
            p += entre(0, 1) ? "        jal fun\n" : "        la r22, fun\n        jalr r22\n";
        } else {
            const std::string l = "B" + std::to_string(++etiqueta);
            // r15 counts the loop down from 1 to 5 passes. r15 is outside r1 to r10, so the
            // counter never collides with a random operand.
            p += "        daddi r15, r0, " + std::to_string(entre(1, 5)) + "\n" + l + ":  dadd " + rd + ", " + rd + ", " + rs +
                 "\n        daddi r15, r15, -1\n        bnez r15, " + l + "\n";
        }
    }
    // Labels whose countdown had not finished are placed after the last random instruction, so
    // every branch has a target.
    for (const auto &pendiente : pendientes) p += pendiente.first + ":\n";
    for (int i = 1; i <= 10; i++) p += imprime(i);
    // Prints all 16 dwords of d, so stores that land in the wrong place show up in the output.
    for (int off = 0; off < 128; off += 8) p += "        ld r16, " + std::to_string(off) + "(r20)\n" + imprime(16);
    for (int i = 2; i <= 10; i += 2)
        p += "        mov.d f12, f" + std::to_string(i) + "\n        daddi r2, r0, 3\n        syscall\n";
    // fun sits after the end syscall, so it is reached only through jal or jalr. It changes only
    // r11, which is never printed.
    return p + TERMINA + "fun:    dadd r11, r11, r1\n        daddi r11, r11, 3\n        ret\n";
}

TEST(Programa, ResultadosIndependientesDeLaMaquina) {
    const char *maquinas[] = {"-d f", "-v 4:2:4 -M", "-r 1", "-r 3 -v 2:1:1 -p pnt", "-l 2:3:s:2:1 -e 2:2:c:2 -d f",
                              "-p c -v 3:1:2 -a 1:2:s:2"};
    for (unsigned semilla = 1; semilla <= 6; semilla++) {
        const std::string fuente = programa_aleatorio(semilla, 80);
        // The reference is the default machine. Its output must reach FIN with no errors before
        // the other machines are compared with it.
        const resultado_t referencia = ejecuta_velmora(fuente);
        const std::string impreso = salida_del_programa(referencia.salida);
        ASSERT_NE(impreso.find(FIN), std::string::npos) << fuente;
        EXPECT_EQ(referencia.errores, "");
        for (const char *m : maquinas) {
            const resultado_t r = ejecuta_velmora(fuente, m);
            EXPECT_EQ(salida_del_programa(r.salida), impreso) << m << "\n" << fuente;
            EXPECT_EQ(r.errores, "") << m;
        }
    }
}

// ---------------------------------------------------------------- end of run

struct caso_excepcion_t {
    const char *nombre;
    const char *cuerpo;
    const char *mensaje;  // what follows "Ciclo N: "
};

class ProgramaExcepcion : public ::testing::TestWithParam<caso_excepcion_t> {};

TEST_P(ProgramaExcepcion, TerminaEnOrdenConMensajeYEstadisticas) {
    const caso_excepcion_t &c = GetParam();
    // Every body runs after a data section holding d. It is followed by a print of r0 that must
    // never execute, because the exception ends the run first.
    const std::string fuente = std::string("        .data\nd:      .dword 7\n        .text\n_start:\n") +
                               c.cuerpo + imprime(0) + TERMINA;
    resultado_t r = ejecuta_velmora(fuente);
    EXPECT_EQ(r.estado, 0);
    // rfind with position 0 only matches at the start, so this asserts stderr begins with "Ciclo
    // ". The message is then compared from just after the first ": ".
    ASSERT_EQ(r.errores.rfind("Ciclo ", 0), 0u) << r.errores;
    const size_t dos_puntos = r.errores.find(": ");
    EXPECT_EQ(r.errores.substr(dos_puntos + 2), c.mensaje);
    // Nothing after the exception commits: the print never happens.
    EXPECT_EQ(salida_del_programa(r.salida), "");
    EXPECT_EQ(r.consola, "");
    // Statistics are still printed after an exception, and they count the cycles that ran.
    EXPECT_GT(estadistica(r.salida, "Ciclos"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Programa, ProgramaExcepcion,
    ::testing::Values(
        caso_excepcion_t{"lw_desalineado", "        daddi r1, r0, 2\n        lw r2, d(r1)\n",
                         "Acceso deslineado a memoria de datos. PC=4100 (lw r2,%disp[d](r1))\n"},
        caso_excepcion_t{"sw_desalineado", "        daddi r1, r0, 2\n        sw r1, d(r1)\n",
                         "Acceso deslineado a memoria de datos. PC=4100 (sw r1,%disp[d](r1))\n"},
        caso_excepcion_t{"ld_fuera_de_datos", "        ld r2, 0(r0)\n",
                         "Acceso a memoria de datos ilegal. PC=4096 (ld r2,0(r0))\n"},
        caso_excepcion_t{"sd_fuera_de_datos", "        daddi r1, r0, 64\n        sd r1, 0(r1)\n",
                         "Acceso a memoria de datos ilegal. PC=4100 (sd r1,0(r1))\n"},
        caso_excepcion_t{"salto_fuera_del_codigo", "        daddi r1, r0, 64\n        jr r1\n",
                         "Acceso a memoria de instrucciones ilegal. PC=64 ()\n"},
        caso_excepcion_t{"trap_0", "        trap 0\n",
                         "El programa está terminando normalmente. PC=4096 (trap 0)\n"}),
    [](const auto &info) { return std::string(info.param.nombre); });

TEST(Programa, AlmacenConExcepcionNoEscribeMemoria) {
    // The first sw to e is aligned; the second, to d+5, is misaligned. The run must stop with the
    // misalignment message and print nothing.
    resultado_t r = ejecuta_velmora(R"(
        .data
d:      .dword 7
e:      .dword 7
        .text
_start: daddi   r1, r0, 5
        sw      r1, e(r0)
        sw      r1, d(r1)
)" + imprime(0) + TERMINA);
    EXPECT_NE(r.errores.find("Acceso deslineado"), std::string::npos);
    EXPECT_EQ(salida_del_programa(r.salida), "");
}

TEST(Programa, LlamadasDesconocidasTerminan) {
    // Unknown syscall numbers end the run normally with the exit status 0. They put a "no
    // implementado" line in the program output instead of an error, and leave the console log
    // empty.
    for (int n : {0, 9, 13, -1}) {
        resultado_t r = ejecuta_velmora("        .text\n_start: daddi r2, r0, " + std::to_string(n) +
                                        "\n        syscall\n" + imprime(0) + TERMINA);
        EXPECT_EQ(salida_del_programa(r.salida),
                  "\nsyscall " + std::to_string(n) + " no implementado: Programa terminado\n");
        EXPECT_EQ(r.errores, "");
        EXPECT_EQ(r.consola, "");
        EXPECT_EQ(r.estado, 0);
    }
}

TEST(Programa, CadenaFueraDeLosDatosTermina) {
    // Prints a string at address 16, which lies outside the data. The run ends with an error
    // naming syscall 4, and the later print never happens.
    resultado_t r = ejecuta_velmora(R"(
        .text
_start: daddi   r2, r0, 4
        daddi   r4, r0, 16
        syscall
)" + imprime(0) + TERMINA);
    EXPECT_EQ(salida_del_programa(r.salida), "");
    EXPECT_NE(r.errores.find("syscall 4"), std::string::npos) << r.errores;
    EXPECT_EQ(r.estado, 0);
    EXPECT_GT(estadistica(r.salida, "Ciclos"), 0);
}

TEST(Programa, LecturasSinEntradaDanCero) {
    const std::string fuente = R"(
        .data
s:      .asciiz "zz"
        .text
_start: daddi   r2, r0, 5
        syscall
        dadd    r20, r2, r0
        daddi   r2, r0, 12
        syscall
        dadd    r21, r2, r0
        daddi   r2, r0, 8
        la      r4, s
        daddi   r5, r0, 10
        syscall
)" + imprime(20) + imprime(21) + "        daddi r2, r0, 4\n        la r4, s\n        syscall\n" + TERMINA;
    // With no input, and with input that is not a number, both reads save 0, and the string read
    // leaves s printed as empty. The expected output is only "0 0 ".
    for (const char *entrada : {"", "hola\n"}) {
        resultado_t r = ejecuta_velmora(fuente, "", entrada);
        EXPECT_EQ(salida_del_programa(r.salida), "0 0 " + FIN) << entrada;
    }
}

}  // namespace
