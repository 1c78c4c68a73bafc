// System calls: the call number is in integer register 2, the integer or
// address argument in register 4, a length in register 5, the FP argument
// in FP register 12; results go to register 2 or FP register 0. Every known
// call leaves its record line in CONSOLA and appends it to "_consola.txt",
// which is opened and closed per record so it survives an abrupt stop.
//
// Reads never leave a register undefined: at the end of input, or on input
// that is not a number, a read yields 0 (an empty word for strings), and
// the offending rest of the line is skipped so the next read starts afresh.
// A word longer than 127 characters is cut to its first 127; the rest of
// the word is discarded. The string calls touch only data memory: an
// address outside the data regions ends the program with a message.
#include "mips_syscall.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "estado.h"
#include "memoria.h"
#include "salida.h"

namespace {

constexpr int MAX_CADENA = 128;

// What the program prints: standard output, counted against the output
// budget.
template <class... T>
void imprime(const char *formato, T... valores) {
    const int n = std::printf(formato, valores...);
    if (n > 0) cuenta_salida(static_cast<uint64_t>(n));
}

// The record line of a call, kept in CONSOLA and appended to the log.
template <class... T>
void registra(const char *formato, T... valores) {
    std::snprintf(CONSOLA, sizeof CONSOLA, formato, valores...);
    if (ejecucion_muda) return;
    if (FILE *f = abre_salida("_consola.txt", "a")) {
        std::fputs(CONSOLA, f);
        std::fclose(f);
    }
}

bool es_dato(int64_t dir) {
    if (!mmem) return false;
    const int r = dir_a_region(mmem, dir);
    return r == REGION_DATOS || r == REGION_PILA;
}

// Ends the program: the string of call `numero` lies outside data memory.
int direccion_ilegal(int64_t numero, int64_t dir) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Ciclo %u: syscall %" PRId64 ": dirección de cadena fuera de la memoria de datos "
                 "(%" PRId64 "). Programa terminado\n",
                 Ciclo, numero, dir);
    return 1;
}

// After a failed numeric read: drops the rest of the line (not at the end
// of input, where there is nothing to drop).
void descarta_linea() {
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
}

template <class T>
T lee_numero(const char *formato) {
    T v{};
    if (std::scanf(formato, &v) != 1) {
        v = T{};
        if (!std::feof(stdin)) {
            std::clearerr(stdin);
            descarta_linea();
        }
    }
    return v;
}

int64_t patron_simple(float f) {
    valor_t v{};
    v.fp_s = f;
    return v.int_d;
}

int64_t patron_doble(double d) {
    valor_t v{};
    v.fp_d = d;
    return v.int_d;
}

int imprime_cadena(int64_t numero, int64_t a) {
    char texto[MAX_CADENA + 1];
    int n = 0;
    for (; n < MAX_CADENA; n++) {
        const int64_t dir = a + n;
        if (!es_dato(dir)) return direccion_ilegal(numero, dir);
        const char c = static_cast<char>(_lee_mem_datos(mmem, dir, TIPO_BYTE, "mips_syscall", __LINE__));
        if (c == '\0') break;
        texto[n] = c;
    }
    texto[n] = '\0';
    imprime("%s", texto);
    registra("(print str) %s\n", texto);
    return 0;
}

// One word of standard input, cut to MAX_CADENA - 1 characters; empty at
// the end of input.
void lee_palabra(char (&palabra)[MAX_CADENA]) {
    palabra[0] = '\0';
    if (std::scanf("%127s", palabra) != 1) {
        palabra[0] = '\0';
        return;
    }
    int c;
    while ((c = std::getchar()) != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' &&
           c != '\v' && c != '\f') {
    }
    if (c != EOF) std::ungetc(c, stdin);
}

int lee_cadena(int64_t numero, int64_t a, int64_t limite) {
    char palabra[MAX_CADENA];
    lee_palabra(palabra);
    // Characters written: up to the terminator or `limite` of them (at
    // least one), then one more zero byte.
    const int64_t longitud = static_cast<int64_t>(std::strlen(palabra)) + 1;
    const int64_t escritos = limite < 1 ? 1 : (limite < longitud ? limite : longitud);
    for (int64_t i = 0; i <= escritos; i++)
        if (!es_dato(a + i)) return direccion_ilegal(numero, a + i);
    for (int64_t i = 0; i < escritos; i++)
        escribe_mem_datos(mmem, a + i, static_cast<unsigned char>(palabra[i]), TIPO_BYTE);
    escribe_mem_datos(mmem, a + escritos, 0, TIPO_BYTE);
    registra("(read str) %s\n", palabra);
    return 0;
}

}  // namespace

int process_syscall() {
    const int64_t numero = Rint[2].valor.int_d;
    const int64_t a = Rint[4].valor.int_d;
    switch (numero) {
    case 1:
        imprime("%" PRId64, a);
        registra("(print int) %" PRId64 "\n", a);
        return 0;
    case 2: {
        const double f = Rfp[12].valor.fp_s;
        imprime("%f", f);
        registra("(print float) %f\n", f);
        return 0;
    }
    case 3: {
        const double d = Rfp[12].valor.fp_d;
        imprime("%lf", d);
        registra("(print double) %lf\n", d);
        return 0;
    }
    case 4: return imprime_cadena(numero, a);
    case 5: {
        const int64_t v = lee_numero<int64_t>("%" SCNd64);
        escribe_int_reg(2, v, TIPO_DWORD, 1);
        registra("(read int) %" PRId64 "\n", v);
        return 0;
    }
    case 6: {
        const float f = lee_numero<float>("%f");
        escribe_fp_reg(0, patron_simple(f), TIPO_FLOAT, 1);
        registra("(read float) %f\n", static_cast<double>(f));
        return 0;
    }
    case 7: {
        const double d = lee_numero<double>("%lf");
        escribe_fp_reg(0, patron_doble(d), TIPO_DOUBLE, 1);
        registra("(read double) %lf\n", d);
        return 0;
    }
    case 8: return lee_cadena(numero, a, Rint[5].valor.int_d);
    case 10:
        imprime("syscall 10: Programa terminado\n");
        registra("%s\n", "syscall 10: Programa terminado\n");
        return 1;
    case 11: {
        const char c = static_cast<char>(a & 0xff);
        imprime("%c", c);
        registra("(print char) %c\n", c);
        return 0;
    }
    case 12: {
        char c = '\0';
        if (std::scanf(" %c", &c) != 1) c = '\0';
        Rint[2].valor.int_d = static_cast<int8_t>(c);
        registra("(read char) %d\n", static_cast<int>(static_cast<int8_t>(c)));
        return 0;
    }
    default:
        imprime("\nsyscall %" PRId64 " no implementado: Programa terminado\n", numero);
        return 1;
    }
}
