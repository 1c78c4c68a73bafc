// Shared texts: instruction forms, station names, value texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "informes.h"
#include "main.h"
#include "textos.h"

namespace {

// Builds an instruction holding only the fields its text uses; `texto` is the immediate or label
// text that is printed, and with an empty `texto` bnez prints its number, -8.
instruccion_t instr(int32_t codop, int32_t formato, int32_t d, int32_t s1, int32_t s2, int16_t inm,
                    const char *texto = "") {
    instruccion_t i{};
    i.codop = codop;
    i.formato = formato;
    i.Rdestino = d;
    i.Rfuente1 = s1;
    i.Rfuente2 = s2;
    i.inmediato = inm;
    // Only the pointer is kept, so `texto` has to outlive the returned instruction.
    i.desplazamiento = texto;
    return i;
}

TEST(Textos, FormasDeInstruccion) {
    struct Caso {
        instruccion_t i;
        const char *texto;
    };
    // sd names its data register from Rfuente2 and its base from Rfuente1; c.lt.d prints only its
    // two sources; OP_TRAP prints as syscall in format 0 and as trap with its text in format 1.
    const Caso casos[] = {
        {instr(OP_DADD, 0, 1, 2, 3, 0), "dadd r1,r2,r3"},
        {instr(OP_DADDI, 1, 1, 2, 0, -5, "-5"), "daddi r1,r2,-5"},
        {instr(OP_LD, 1, 4, 29, 0, 8, "8"), "ld r4,8(r29)"},
        {instr(OP_SD, 1, 0, 29, 4, 0, "%lo[x]"), "sd r4,%lo[x](r29)"},
        {instr(OP_L_D, 1, 2, 3, 0, 0, "0"), "l.d f2,0(r3)"},
        {instr(OP_BEQ, 1, 0, 1, 2, 4, "bucle"), "beq r1,r2,bucle"},
        {instr(OP_BNEZ, 1, 0, 7, 0, -8), "bnez r7,-8"},
        {instr(OP_C_LT_D, 0, TAM_REGISTROS, 2, 4, 0), "c.lt.d f2,f4"},
        {instr(OP_ADD_PS, 0, 0, 2, 4, 0), "add.ps f0,f2,f4"},
        {instr(OP_MOV_D, 0, 6, 8, 0, 0), "mov.d f6,f8"},
        {instr(OP_TRAP, 0, 0, 0, 0, 223), "syscall"},
        {instr(OP_TRAP, 1, 0, 0, 0, 5, "5"), "trap 5"},
        {instr(OP_JR, 2, 0, 31, 0, 0), "jr r31"},
        {instr(OP_JAL, 2, 0, 0, 0, 0, "f"), "jal f"},
        {instr(OP_NOP, 0, 0, 0, 0, 0), "nop"},
        {instr(OP_LUI, 1, 1, 0, 0, 1, "%hi[v]"), "lui r1,%hi[v]"},
    };
    for (const Caso &c : casos) {
        char buf[TAM_TEXTO_INSTRUCCION];
        // With a last argument of 0 the text is plain; with 1 the mnemonic is wrapped in a font
        // tag.
        EXPECT_STREQ(texto_instruccion(buf, sizeof buf, c.i, 0), c.texto);
    }
    char buf[TAM_TEXTO_INSTRUCCION];
    texto_instruccion(buf, sizeof buf, instr(OP_DADD, 0, 1, 2, 3, 0), 1);
    EXPECT_EQ(std::string(buf), "<font color=\"#000080\">dadd</font> r1,r2,r3");
    // A long label text is cut, never overflowing the buffer.
    std::string largo(127, 'x');
    char corto[24];
    // The 127-character label goes into 24 bytes: 23 characters and a terminator.
    texto_instruccion(corto, sizeof corto, instr(OP_J, 2, 0, 0, 0, 0, largo.c_str()), 0);
    EXPECT_EQ(std::strlen(corto), sizeof corto - 1);
}

TEST(Textos, CodigosDeEstacion) {
    // These calls run before any station name is asked for; the names come from the structures
    // they set up.
    ofrece_informes();
    configuracion_inicial();
    inicializa_estructuras();
    const char *nombres[] = {"INT1", "INT5", "ADD1", "ADD3", "MUL1", "MUL2", "LB1", "LB3", "SB1", "SB3"};
    // Indices 0–4 are INT1–INT5, 5–7 ADD1–ADD3, 8–9 MUL1–MUL2, 10–12 LB1–LB3 and 13–15 SB1–SB3;
    // index 16 gives "-".
    const int32_t indices[] = {0, 4, 5, 7, 8, 9, 10, 12, 13, 15};
    char buf[16];
    for (int k = 0; k < 10; k++) EXPECT_STREQ(imprime_codigo(buf, sizeof buf, indices[k]), nombres[k]);
    EXPECT_STREQ(imprime_codigo(buf, sizeof buf, 16), "-");
}

TEST(Textos, ValoresPorTipo) {
    // Integers print in full, while float, double and both halves of a pair print with two
    // decimals, the halves joined by a comma; an unknown type such as 0 gives an empty text.
    char buf[64];
    valor_t v{};
    v.int_d = -42;
    EXPECT_STREQ(valor2str(buf, sizeof buf, v, TIPO_DWORD), "-42");
    v.fp_d = 2.5;
    EXPECT_STREQ(valor2str(buf, sizeof buf, v, TIPO_DOUBLE), "2.50");
    v.fp_ps[0] = 1.0f;
    v.fp_ps[1] = -0.5f;
    // A float shows fp_ps[0], the first half of the pair.
    EXPECT_STREQ(valor2str(buf, sizeof buf, v, TIPO_FLOAT), "1.00");
    EXPECT_STREQ(valor2str(buf, sizeof buf, v, TIPO_PS), "1.00,-0.50");
    EXPECT_STREQ(valor2str(buf, sizeof buf, v, 0), "");
    // A single-precision compare yields TIPO_DWORD, and nop yields 0.
    EXPECT_EQ(obtener_tipo(OP_ADD_S), TIPO_FLOAT);
    EXPECT_EQ(obtener_tipo(OP_L_PS), TIPO_PS);
    EXPECT_EQ(obtener_tipo(OP_MUL_D), TIPO_DOUBLE);
    EXPECT_EQ(obtener_tipo(OP_LBU), TIPO_DWORD);
    EXPECT_EQ(obtener_tipo(OP_SH), TIPO_HALF);
    EXPECT_EQ(obtener_tipo(OP_C_EQ_S), TIPO_DWORD);
    EXPECT_EQ(obtener_tipo(OP_NOP), 0);
}

}  // namespace
