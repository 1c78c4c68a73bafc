// System calls: every call's output, register results and record line,
// the console log, reads at the end of input or with bad input, the string
// length limits and string addresses outside data memory.
#include "maquina_prueba.h"
#include "mips_syscall.h"

using namespace prueba;

namespace {

class Syscall : public Maquina {
protected:
    // Temporary directory that SetUp makes the working directory, so entrada.txt and the
    // _consola.txt record file are written inside it.
    DirectorioTemporal dir;
    // Working directory from before SetUp, restored in TearDown; if getcwd fails, for example on a
    // path longer than 4096 bytes, "/tmp" is restored instead.
    std::string anterior;
    // Standard output and standard error captured by the most recent llama call.
    std::string salida, errores;

    void SetUp() override {
        Maquina::SetUp();
        char actual[4096];
        anterior = getcwd(actual, sizeof actual) ? actual : "/tmp";
        // A fatal failure here stops the test before its body runs, so no input or record file is
        // written in the wrong directory.
        ASSERT_EQ(chdir(dir.ruta().c_str()), 0);
        // Each test starts with empty input, so a read that the test did not prepare meets end of
        // input instead of waiting on a terminal.
        entrada("");
    }
    void TearDown() override {
        // stdin is moved off entrada.txt before the old working directory is restored.
        if (!std::freopen("/dev/null", "r", stdin)) ADD_FAILURE() << "stdin";
        EXPECT_EQ(chdir(anterior.c_str()), 0);
        Maquina::TearDown();
    }
    static void entrada(const std::string &texto) {
        // The temporary stream is flushed and closed at the end of this statement, before freopen
        // opens the same file for reading.
        std::ofstream("entrada.txt") << texto;
        // Reopening stdin drops whatever an earlier input left buffered, so the next syscall read
        // starts at the first byte of texto.
        if (!std::freopen("entrada.txt", "r", stdin)) ADD_FAILURE() << "stdin";
    }
    // Calls `numero` with argument `a`; keeps what it printed.
    int llama(int64_t numero, int64_t a = 0) {
        // The call number goes in r2 and its argument in r4; a string read also takes its length
        // limit from r5, which callers set directly.
        Rint[2].valor.int_d = numero;
        Rint[4].valor.int_d = a;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Returns 0 when the program goes on and 1 when it ends: exit, an unknown number, or a
        // string address outside data memory.
        const int r = process_syscall();
        errores = ::testing::internal::GetCapturedStderr();
        salida = ::testing::internal::GetCapturedStdout();
        return r;
    }
    // Writes texto one byte at a time and then a 0 terminator; "ab" at FIN_DATOS-3 fills
    // FIN_DATOS-3, -2 and -1.
    static void cadena(int64_t dir, const std::string &texto) {
        for (size_t i = 0; i <= texto.size(); i++)
            escribe_mem_datos(mmem, dir + static_cast<int64_t>(i), i < texto.size() ? texto[i] : 0, TIPO_BYTE);
    }
    // Each zero byte is shown as the two characters \0, so expected strings can show terminators;
    // bytes 'a',0 read as "a\0".
    static std::string bytes(int64_t dir, int n) {
        std::string s;
        for (int i = 0; i < n; i++) {
            const char c = static_cast<char>(_lee_mem_datos(mmem, dir + i, TIPO_BYTE, "prueba", __LINE__));
            s += c ? std::string(1, c) : std::string("\\0");
        }
        return s;
    }
};

TEST_F(Syscall, Impresiones) {
    // Through the union, int_d carries the bit pattern of 1.5f into f12.
    valor_t f{};
    f.fp_s = 1.5f;
    struct caso_t {
        int64_t numero, a;
        int64_t f12;
        const char *salida, *registro;
    };
    valor_t d{};
    d.fp_d = 2.25;
    cadena(DATOS, "hola mundo");
    // For print char, only the low byte of 0x141 (0x41) is printed, giving "A".
    const caso_t casos[] = {
        {1, -42, 0, "-42", "(print int) -42\n"},
        {2, 0, f.int_d, "1.500000", "(print float) 1.500000\n"},
        {3, 0, d.int_d, "2.250000", "(print double) 2.250000\n"},
        {4, DATOS, 0, "hola mundo", "(print str) hola mundo\n"},
        {11, 0x141, 0, "A", "(print char) A\n"},
    };
    std::string log;
    for (const caso_t &c : casos) {
        // f12 is set on every case; the integer, string and char prints ignore it.
        Rfp[12].valor.int_d = c.f12;
        EXPECT_EQ(llama(c.numero, c.a), 0);
        EXPECT_EQ(salida, c.salida);
        EXPECT_STREQ(CONSOLA, c.registro);
        log += c.registro;
        // CONSOLA holds only the latest record line, while the file keeps every line in order.
        EXPECT_EQ(lee_fichero("_consola.txt"), log);
    }
}

TEST_F(Syscall, FloatDeUnRegistroDobleMuestraLaMitadBaja) {
    valor_t v{};
    v.fp_d = 1.0;  // low 32 bits are zero
    Rfp[12].valor = v;
    llama(2);
    EXPECT_EQ(salida, "0.000000");
    v.int_d = (int64_t{0x12345678} << 32) | 0x40400000;  // 3.0f in the low half
    Rfp[12].valor = v;
    llama(2);
    EXPECT_EQ(salida, "3.000000");
}

TEST_F(Syscall, FinDelPrograma) {
    // Exit returns 1; the record file ends with one more newline than standard output.
    EXPECT_EQ(llama(10), 1);
    EXPECT_EQ(salida, "syscall 10: Programa terminado\n");
    EXPECT_EQ(lee_fichero("_consola.txt"), "syscall 10: Programa terminado\n\n");
}

TEST_F(Syscall, LlamadaDesconocida) {
    // 0, 9, 13 and -1 are not handled: each ends the program and shows its own number in the
    // message.
    for (int64_t n : {int64_t{0}, int64_t{9}, int64_t{13}, int64_t{-1}}) {
        EXPECT_EQ(llama(n), 1);
        EXPECT_EQ(salida, "\nsyscall " + std::to_string(n) + " no implementado: Programa terminado\n");
    }
    // Unknown calls write nothing to the record file or to CONSOLA.
    EXPECT_EQ(lee_fichero("_consola.txt"), "");
    EXPECT_STREQ(CONSOLA, "");
}

TEST_F(Syscall, LecturasNumericas) {
    // Leading blanks are skipped; of "0.125 7" the double read takes only 0.125.
    entrada("  42\n-3.5\n0.125 7\n");
    EXPECT_EQ(llama(5), 0);
    EXPECT_EQ(Rint[2].valor.int_d, 42);
    EXPECT_EQ(Rint_tipo[2], TIPO_DWORD);
    EXPECT_STREQ(CONSOLA, "(read int) 42\n");
    EXPECT_EQ(llama(6), 0);
    EXPECT_FLOAT_EQ(Rfp[0].valor.fp_s, -3.5f);
    // A float read leaves the upper 32 bits of f0 zero.
    EXPECT_EQ(Rfp[0].valor.int_d >> 32, 0);
    EXPECT_EQ(Rfp_tipo[0], TIPO_FLOAT);
    EXPECT_STREQ(CONSOLA, "(read float) -3.500000\n");
    EXPECT_EQ(llama(7), 0);
    EXPECT_DOUBLE_EQ(Rfp[0].valor.fp_d, 0.125);
    EXPECT_EQ(Rfp_tipo[0], TIPO_DOUBLE);
    EXPECT_STREQ(CONSOLA, "(read double) 0.125000\n");
    // Reads write only their record line, never to standard output.
    EXPECT_EQ(salida, "");
}

TEST_F(Syscall, EntradaQueNoEsNumeroOFinDeEntradaDanCero) {
    // The bad rest of the line is dropped, so the next read goes on.
    entrada("abc 12\n34\n");
    // The 99 shows that a failed read stores 0 and does not keep the old value.
    Rint[2].valor.int_d = 99;
    llama(5);
    EXPECT_EQ(Rint[2].valor.int_d, 0);
    EXPECT_STREQ(CONSOLA, "(read int) 0\n");
    llama(5);
    EXPECT_EQ(Rint[2].valor.int_d, 34);
    // End of input: every read gives 0 (an empty word for strings).
    Rfp[0].valor.fp_d = 9;
    llama(5);
    EXPECT_EQ(Rint[2].valor.int_d, 0);
    llama(7);
    EXPECT_EQ(Rfp[0].valor.fp_d, 0.0);
    llama(12);
    EXPECT_EQ(Rint[2].valor.int_d, 0);
    cadena(DATOS, "xyz");
    Rint[5].valor.int_d = 10;
    llama(8, DATOS);
    // With nothing left to read, the empty word is stored as two zero bytes, so the 'z' at DATOS+2
    // survives.
    EXPECT_EQ(bytes(DATOS, 3), "\\0\\0z");
    EXPECT_STREQ(CONSOLA, "(read str) \n");
}

TEST_F(Syscall, LeerCaracterSaltaBlancos) {
    // The blank and the newline are skipped; the byte 0xE9 (233) comes back sign-extended as 233 -
    // 256 = -23.
    entrada(" x\n\xe9");
    EXPECT_EQ(llama(12), 0);
    EXPECT_EQ(Rint[2].valor.int_d, 120);
    EXPECT_STREQ(CONSOLA, "(read char) 120\n");
    llama(12);
    EXPECT_EQ(Rint[2].valor.int_d, -23);  // a signed 8-bit value
}

TEST_F(Syscall, LeerCadenaConLimite) {
    struct caso_t {
        const char *entrada;
        int64_t limite;
        const char *memoria;  // 8 bytes from DATOS
    };
    // At most `limite` characters are stored, and a limit of 0 or below still stores one; two zero
    // bytes follow a word shorter than the limit and one follows a word cut at the limit.
    const caso_t casos[] = {
        {"abcdef", 4, "abcd\\0..."},
        {"ab", 4, "ab\\0\\0...."},
        {"abcdef", 0, "a\\0......"},
        {"abc", -5, "a\\0......"},
        {"abc", 100, "abc\\0\\0..."},
    };
    for (const caso_t &c : casos) {
        // The dots show which bytes the read left untouched.
        cadena(DATOS, "........");
        entrada(c.entrada);
        Rint[5].valor.int_d = c.limite;
        EXPECT_EQ(llama(8, DATOS), 0);
        EXPECT_EQ(bytes(DATOS, 8), c.memoria) << c.entrada << " " << c.limite;
        EXPECT_EQ(mem_tipo_dato(mmem, DATOS), TIPO_BYTE);
        // The record line shows the whole input word, even when memory received fewer characters.
        EXPECT_EQ(std::string(CONSOLA), std::string("(read str) ") + c.entrada + "\n");
    }
}

TEST_F(Syscall, PalabraLargaSeCortaA127) {
    const std::string larga(200, 'q');
    entrada(larga + " siguiente\n");
    Rint[5].valor.int_d = 1000;
    llama(8, DATOS);
    EXPECT_EQ(bytes(DATOS, 129), std::string(127, 'q') + "\\0\\0");
    EXPECT_EQ(std::string(CONSOLA), "(read str) " + std::string(127, 'q') + "\n");
    llama(8, DATOS);  // the rest of the long word is gone
    // Only "siguiente" remains, because the other 73 'q's of the long word were discarded.
    EXPECT_EQ(bytes(DATOS, 9), "siguiente");
}

TEST_F(Syscall, ImprimirCadenaDeComoMucho128) {
    // 150 characters plus a terminator are stored, but the print stops after 128.
    cadena(DATOS, std::string(150, 'z'));
    llama(4, DATOS);
    EXPECT_EQ(salida, std::string(128, 'z'));
}

TEST_F(Syscall, CadenasFueraDeLosDatosTerminan) {
    struct caso_t {
        int64_t numero, dir;
    };
    // Outside every data region, or running past the end of one.
    cadena(FIN_DATOS - 3, "ab");
    // The 'c' overwrites the terminator that cadena put at FIN_DATOS-1, so the string runs to the
    // end of the data region without one.
    escribe_mem_datos(mmem, FIN_DATOS - 1, 'c', TIPO_BYTE);
    for (const caso_t &c : {caso_t{4, 0}, caso_t{4, 0x1000}, caso_t{4, FIN_DATOS - 3},
                            caso_t{8, 16}, caso_t{8, FIN_DATOS - 2}}) {
        entrada("palabra");
        Rint[5].valor.int_d = 100;
        // Every case ends the program and writes only to standard error.
        EXPECT_EQ(llama(c.numero, c.dir), 1) << c.numero << " " << c.dir;
        EXPECT_EQ(salida, "");
        EXPECT_NE(errores.find("syscall " + std::to_string(c.numero)), std::string::npos) << errores;
        EXPECT_NE(errores.find("Programa terminado"), std::string::npos);
    }
    // The failed read at FIN_DATOS-2 left the 'b' there unchanged.
    EXPECT_EQ(_lee_mem_datos(mmem, FIN_DATOS - 2, TIPO_BYTE, "prueba", __LINE__), 'b');
    EXPECT_EQ(lee_fichero("_consola.txt"), "");
}

}  // namespace
