// Scanner: tokens and values of source fragments, longest match and rule
// priority, and the errors the scanner itself reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"
#include "grammar.h"
#include "lexico.h"

namespace {

// Turns one scanned token into a comparable text, reading the matching yylval member only for
// tokens that carry a value, so a test can check both the token and its value in one string.
std::string describe(int token) {
    switch (token) {
    case TK_FIN_LINEA: return "FIN_LINEA";
    case TK_ENTERO: return "ENTERO(" + std::to_string(yylval.entero) + ")";
    case TK_REAL: {
        char t[64];
        // %g drops trailing zeros, so 0.5 shows as REAL(0.5) and 1e5 as REAL(100000), which are
        // the forms the expectations in casos use.
        std::snprintf(t, sizeof t, "REAL(%g)", yylval.real);
        return t;
    }
    case TK_IDENTIFICADOR: return std::string("ID(") + yylval.texto + ")";
    case TK_CADENA: return std::string("CADENA(") + yylval.texto + ")";
    case TK_ETIQUETA: return std::string("ETIQUETA(") + yylval.texto + ")";
    case TK_REG_ENTERO: return "R" + std::to_string(yylval.entero);
    case TK_REG_FP: return "F" + std::to_string(yylval.entero);
    case TK_OP_HI: return "%hi";
    case TK_OP_LO: return "%lo";
    case TK_OP_DISP: return "%disp";
    case TK_DIR_DATA: return ".data";
    case TK_DIR_ASCIIZ: return ".asciiz";
    case TK_DIR_BTB: return ".btb";
    case TK_CARACTER_INVALIDO: return "INVALIDO";
    }
    // Mnemonic classes: their value is the operation code in yylval.entero, so "dadd" shows as
    // ARIT_REG(70).
    const std::pair<int, const char *> clases[] = {
        {TK_OP_CARGA, "CARGA"}, {TK_OP_ALMACEN, "ALMACEN"}, {TK_OP_ARIT_REG, "ARIT_REG"},
        {TK_OP_ARIT_INM, "ARIT_INM"}, {TK_OP_J, "J"}, {TK_OP_COMP_FP, "COMP_FP"},
        {TK_OP_CARGA_FP, "CARGA_FP"}, {TK_OP_SYSCALL, "SYSCALL"}, {TK_OP_NOP, "NOP"},
        {TK_OP_TRAP, "TRAP"}, {TK_OP_MFC1, "MFC1"}, {TK_OP_RET, "RET"}, {TK_OP_LI, "LI"},
        {TK_OP_LA, "LA"}, {TK_OP_SALTO_2R, "SALTO_2R"}, {TK_OP_MOV_FP, "MOV_FP"}};
    for (auto &[codigo, nombre] : clases)
        if (codigo == token) return std::string(nombre) + "(" + std::to_string(yylval.entero) + ")";
    // Codes 1 to 255 are single characters the scanner returns as themselves: '(' shows as '(' and
    // the byte 0xc3 shows as that byte quoted.
    if (token > 0 && token < 256) return std::string("'") + static_cast<char>(token) + "'";
    return "?" + std::to_string(token);
}

// Scans the whole text and joins the token descriptions with blanks; an empty text gives an empty
// string, because the first yylex call returns 0.
std::string tokens(const std::string &texto) {
    Fuente f(texto);
    FILE *fichero = std::fopen(f.ruta().c_str(), "r");
    // yyrestart points the scanner at the new file, so leftover buffered input from an earlier
    // case never leaks into this one.
    yyrestart(fichero);
    std::string r;
    while (int t = yylex()) r += (r.empty() ? "" : " ") + describe(t);
    // yylex_destroy frees the scanner's buffers and resets its state before the file is closed, so
    // the next call starts clean.
    yylex_destroy();
    std::fclose(fichero);
    return r;
}

struct CasoTokens {
    const char *fuente;
    const char *tokens;
};

// Each entry pairs a source fragment with its expected token descriptions. A sign joins a decimal
// literal (-5 gives ENTERO(-5)), but it stays a separate '-' before a hex literal or a literal
// starting with 0.
const CasoTokens casos[] = {
    {"-5", "ENTERO(-5)"},
    {"+7", "ENTERO(7)"},
    {"-0x10", "'-' ENTERO(16)"},
    {"-0", "'-' ENTERO(0)"},
    {"010", "ENTERO(8)"},
    {"08", "ENTERO(0)"},
    {"0X10", "ENTERO(0) ID(X10)"},
    {"0x1f 0xFFFFFFFFFFFFFFFF", "ENTERO(31) ENTERO(-1)"},
    {"#5 #-5 #017 #0x1F", "ENTERO(5) ENTERO(-5) ENTERO(15) ENTERO(31)"},
    {"1.", "ENTERO(1) '.'"},
    {".5 1e5 -2.5e-3 3E+2", "REAL(0.5) REAL(100000) REAL(-0.0025) REAL(300)"},
    {"$f3 f3 f31", "F3 F3 F31"},
    {"F3 R3", "ID(F3) ID(R3)"},
    {"$5 r0 r31", "R5 R0 R31"},
    {"$s8 $v2 $k2", "'$' ID(s8) '$' ID(v2) '$' ID(k2)"},
    {"$t10", "R9 ENTERO(0)"},
    {"$zero $at $v0 $v1 $a0 $a3 $t0 $t7 $s0 $s7 $t8 $t9 $k0 $k1 $gp $sp $fp $ra",
     "R0 R1 R2 R3 R4 R7 R8 R15 R16 R23 R24 R25 R26 R27 R28 R29 R30 R31"},
    {"%hi %lo %disp", "%hi %lo %disp"},
    {"loop:", "ETIQUETA(loop)"},
    {"loop :", "ID(loop) ':'"},
    {"_x9: r1:", "ETIQUETA(_x9) ETIQUETA(r1)"},
    {"dadd daddu dadd1 daddi", "ARIT_REG(70) ID(daddu) ID(dadd1) ARIT_INM(71)"},
    {"ADD", "ID(ADD)"},
    {"J j jal call", "J(108) J(108) J(110) J(110)"},
    {"J: Jx", "ETIQUETA(J) ID(Jx)"},
    {"L.d", "CARGA_FP(141)"},
    {"c.lt.d l.ps mov.s", "COMP_FP(149) CARGA_FP(180) MOV_FP(182)"},
    {"lw lwu sd beq", "CARGA(14) CARGA(15) ALMACEN(65) SALTO_2R(102)"},
    {"syscall nop trap mfc1 ret li la", "SYSCALL(120) NOP(0) TRAP(1) MFC1(184) RET(0) LI(0) LA(0)"},
    {"\"a b:\tc9\"", "CADENA(a b:\tc9)"},
    {"\"a,b\"", "'\"' ID(a) ',' ID(b) '\"'"},
    {".data .asciiz .btb", ".data .asciiz .btb"},
    {"a ; comment, \"x\" r99\nb", "ID(a) FIN_LINEA ID(b)"},
    {"( ) , \xc3", "'(' ')' ',' '\xc3'"},
    // A carriage return ends the line only just before a line feed.
    {"a\r\nb ; x\r\nc", "ID(a) FIN_LINEA ID(b) FIN_LINEA ID(c)"},
    {"a\rb\r\r\n", "ID(a) '\r' ID(b) '\r' FIN_LINEA"},
    {"\"a\r\"", "'\"' ID(a) '\r' '\"'"},
};

TEST(Scanner, TokensYValores) {
    for (const CasoTokens &c : casos) EXPECT_EQ(tokens(c.fuente), c.tokens) << c.fuente;
}

// Every mnemonic in the operation table must scan as exactly one non-identifier token carrying its
// code. The one exception is a trap entry with form F_NINGUNO, which is expected to carry
// OP_SYSCALL. The second yylex returning 0 shows that the whole mnemonic was consumed.
TEST(Scanner, CadaMnemonicoLlevaSuCodigo) {
    for (const operacion_t &o : tabla_operaciones) {
        Fuente f(o.mnemonico);
        FILE *fichero = std::fopen(f.ruta().c_str(), "r");
        yyrestart(fichero);
        const int t = yylex();
        EXPECT_NE(t, TK_IDENTIFICADOR) << o.mnemonico;
        EXPECT_EQ(yylval.entero, o.codop == OP_TRAP && o.forma == F_NINGUNO ? OP_SYSCALL : o.codop)
            << o.mnemonico;
        EXPECT_EQ(yylex(), 0) << o.mnemonico;
        yylex_destroy();
        std::fclose(fichero);
    }
}

TEST(Scanner, ByteNuloNoTerminaLaEntrada) {
    // The length 3 keeps the embedded NUL in the string. The scanner reports that byte as invalid
    // and then carries on to b.
    EXPECT_EQ(tokens(std::string("a\0b", 3)), "ID(a) INVALIDO ID(b)");
}

TEST(Scanner, CuentaLineas) {
    // linenumber is global scanner state, so it is reset first. Three line ends, one of them after
    // a comment, move it from 1 to 4, and CR LF pairs count the same.
    linenumber = 1;
    EXPECT_EQ(tokens("a\n\n;x\nb"), "ID(a) FIN_LINEA FIN_LINEA FIN_LINEA ID(b)");
    EXPECT_EQ(linenumber, 4);
    linenumber = 1;
    EXPECT_EQ(tokens("a\r\n\r\n;x\r\nb"), "ID(a) FIN_LINEA FIN_LINEA FIN_LINEA ID(b)");
    EXPECT_EQ(linenumber, 4);
}

struct CasoError {
    const char *fuente;
    const char *mensaje;
};

class ScannerError : public ConTerminacion {};

TEST_F(ScannerError, ErroresDelScanner) {
    const std::string largo(128, 'a');
    const CasoError casos_error[] = {
        {"r32", "El rango de registros enteros es R0-R31"},
        {"$99999999999999999999999", "El rango de registros enteros es R0-R31"},
        {"f32", "El rango de registros de coma flotante es F0-F31"},
        {"$f40", "El rango de registros de coma flotante es F0-F31"},
        {"dadd.x", "Directiva de ensamblador desconocida"},
        {".Data", "Directiva de ensamblador desconocida"},
        {"99999999999999999999", "Literal entero fuera de rango"},
        {"0x10000000000000000", "Literal entero fuera de rango"},
    };
    for (const CasoError &c : casos_error) {
        linenumber = 1;
        Fallo f = captura_fallo([&] { tokens(std::string("\n") + c.fuente); });
        // The failing scan leaves tokens() before its own yylex_destroy runs, so the scanner is
        // released here instead.
        yylex_destroy();
        EXPECT_EQ(f.estado, 1) << c.fuente;
        EXPECT_EQ(f.salida, std::string(":2. Error: ") + c.mensaje + "\n") << c.fuente;
    }
    // 128 characters is one over the limit, tried as an identifier, a label and a string.
    for (const std::string &texto : {largo, largo + ":", "\"" + largo + "\""}) {
        Fallo f = captura_fallo([&] { tokens(texto); });
        yylex_destroy();
        EXPECT_EQ(f.estado, 1);
        EXPECT_NE(f.salida.find("Texto demasiado largo (máximo 127 caracteres)"), std::string::npos);
    }
    // 127 characters are still accepted: "ID(" plus the 127 characters plus ")" is 127 + 4
    // characters long.
    EXPECT_EQ(tokens(std::string(127, 'b')).size(), 127u + 4);
}

}  // namespace
