// Assembler: source snippets to instruction records, data, labels,
// references and presets; every error with its exact line and status.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "ayuda.h"
#include "estado.h"
#include "memoria.h"

namespace {

// Fixture for single-file assembly. The sources and objects stay in vectors, so every pointer
// ensambla returns stays valid until the test ends, even after later files are assembled.
class Ensamblador : public ConTerminacion {
protected:
    // Assembles `texto`; the object lives until the test ends.
    objeto_t *ensambla(const std::string &texto) {
        fuentes_.push_back(std::make_unique<Fuente>(texto));
        objetos_.push_back(std::make_unique<Objeto>(fuentes_.back()->ruta()));
        ensamblador(objetos_.back()->get());
        return objetos_.back()->get();
    }

    // Assembles `texto`, which must stop; returns the expected line for
    // `linea` and `mensaje` beside what was printed.
    void espera_error(const std::string &texto, long linea, const std::string &mensaje) {
        // The expected text uses the path of the source added last, which is the one that stopped.
        Fallo f = captura_fallo([&] { ensambla(texto); });
        EXPECT_EQ(f.estado, 1) << texto;
        EXPECT_EQ(f.salida, linea_error(fuentes_.back()->ruta(), linea, mensaje)) << texto;
    }

    std::vector<std::unique_ptr<Fuente>> fuentes_;
    std::vector<std::unique_ptr<Objeto>> objetos_;
};

// Expected fields of one instruction record. texto is compared with the record's desplazamiento
// text.
struct Registro {
    int32_t codop, formato, Rdestino, Rfuente1, Rfuente2, inmediato;
    const char *texto;
};

struct CasoCodigo {
    const char *fuente;  // after ".text\n"
    std::vector<Registro> registros;
};

// Records are expected in address order from 0. A register form given a literal becomes the
// immediate opcode (dadd becomes daddi, and becomes andi). Stores put the base in Rfuente1 and the
// stored register in Rfuente2. Branch and jump immediates count from the next instruction: beq at
// 8 to 16 gives 16 - 12 = 4. An undefined label such as fin is taken as 0, giving 0 - 8 = -8 at
// address 4.
const CasoCodigo casos_codigo[] = {
    {"dadd r1, r2, r3", {{OP_DADD, 0, 1, 2, 3, 0, ""}}},
    {"dadd r1, r2, 5", {{OP_DADDI, 1, 1, 2, 0, 5, "5"}}},
    {"daddi r1, r2, 5", {{OP_DADDI, 1, 1, 2, 0, 5, "5"}}},
    {"dsllv $t0, $a0, $t1\ndsll r8, r4, 3", {{OP_DSLLV, 0, 8, 4, 9, 0, ""}, {OP_DSLL, 1, 8, 4, 0, 3, "3"}}},
    {"and r1, r2, -1", {{OP_ANDI, 1, 1, 2, 0, -1, "-1"}}},
    {"lw r1, 8(r2)", {{OP_LW, 1, 1, 2, 0, 8, "8"}}},
    {"lw r1, x(r2)", {{OP_LW, 1, 1, 2, 0, 0, "%disp[x]"}}},
    {"ld r1, %lo(x)(r2)", {{OP_LD, 1, 1, 2, 0, 0, "%lo[x]"}}},
    {"sw r1, -8(r2)", {{OP_SW, 1, 0, 2, 1, -8, "-8"}}},
    {"sb r3, %disp(v)($sp)", {{OP_SB, 1, 0, 29, 3, 0, "%disp[v]"}}},
    {"l.d f2, 16(r1)", {{OP_L_D, 1, 2, 1, 0, 16, "16"}}},
    {"s.s $f4, 0(r1)", {{OP_S_S, 1, 0, 1, 4, 0, "0"}}},
    {"ori r3, x", {{OP_ORI, 1, 3, 0, 0, 0, "%lo[x]"}}},
    {"lui r3, x", {{OP_LUI, 1, 3, 0, 0, 0, "%hi[x]"}}},
    {"ori r3, %hi(x)", {{OP_ORI, 1, 3, 0, 0, 0, "%hi[x]"}}},
    {"lui r3, 0x12", {{OP_LUI, 1, 3, 0, 0, 0x12, "18"}}},
    {"syscall", {{OP_TRAP, 0, 0, 0, 0, 223, ""}}},
    {"trap 223", {{OP_TRAP, 1, 0, 0, 0, 223, "223"}}},
    {"nop", {{OP_NOP, 0, 0, 0, 0, 0, ""}}},
    {"ret", {{OP_JR, 2, 0, 31, 0, 0, ""}}},
    {"jr r5\njalr $ra", {{OP_JR, 2, 0, 5, 0, 0, ""}, {OP_JALR, 2, 0, 31, 0, 0, ""}}},
    {"c.lt.d f2, f4", {{OP_C_LT_D, 0, TAM_REGISTROS, 2, 4, 0, ""}}},
    {"add.ps f0, f2, f4", {{OP_ADD_PS, 0, 0, 2, 4, 0, ""}}},
    {"mov.d f6, f8", {{OP_MOV_D, 0, 6, 8, 0, 0, ""}}},
    {"nop\nnop\nbeq r1, r2, 16", {{0, 0, 0, 0, 0, 0, ""}, {0, 0, 0, 0, 0, 0, ""}, {OP_BEQ, 1, 0, 1, 2, 4, ""}}},
    {"bnez r1, 0", {{OP_BNEZ, 1, 0, 1, 0, -4, ""}}},
    {"nop\nbeqz r4, fin", {{0, 0, 0, 0, 0, 0, ""}, {OP_BEQZ, 1, 0, 4, 0, -8, ""}}},
    {"bc1t 4\nbc1f 0", {{OP_BC1T, 1, 0, TAM_REGISTROS, 0, 0, ""}, {OP_BC1F, 1, 0, TAM_REGISTROS, 0, -8, ""}}},
    {"J 8\njal 0\ncall f", {{OP_J, 2, 0, 0, 0, 4, ""}, {OP_JAL, 2, 0, 0, 0, -8, ""}, {OP_JAL, 2, 0, 0, 0, -12, ""}}},
    {"li r1, -5", {{OP_ORI, 0, 1, 0, 0, -5, "-5"}}},
    {"li r1, 32767", {{OP_ORI, 0, 1, 0, 0, 32767, "32767"}}},
    {"li r1, -32768", {{OP_ORI, 0, 1, 0, 0, -32768, "-32768"}}},
    {"li r1, 32768", {{OP_LUI, 1, 1, 0, 0, 0, "%hi[32768]"}, {OP_ORI, 1, 1, 1, 0, -32768, "%lo[32768]"}}},
    {"li r2, 0x12345678", {{OP_LUI, 1, 2, 0, 0, 0x1234, "%hi[305419896]"}, {OP_ORI, 1, 2, 2, 0, 0x5678, "%lo[305419896]"}}},
    {"li r2, -32769", {{OP_LUI, 1, 2, 0, 0, -1, "%hi[-32769]"}, {OP_ORI, 1, 2, 2, 0, 0x7fff, "%lo[-32769]"}}},
    {"li r2, -2147483648", {{OP_LUI, 1, 2, 0, 0, -32768, "%hi[-2147483648]"}, {OP_ORI, 1, 2, 2, 0, 0, "%lo[-2147483648]"}}},
    {"la r4, x", {{OP_LUI, 1, 4, 0, 0, 0, "%hi[x]"}, {OP_ORI, 1, 4, 4, 0, 0, "%lo[x]"}}},
    {"; only a comment\n\nnop ; and another", {{0, 0, 0, 0, 0, 0, ""}}},
};

// li is one ori when the value fits 16 signed bits. Otherwise it is lui and ori with the value's
// plain upper and lower halves: 0x12345678 gives 0x1234 and 0x5678, -32769 (0xffff7fff) gives -1
// and 0x7fff, and 32768 gives 0 and 0x8000, held as -32768.
TEST_F(Ensamblador, RegistrosDeInstrucciones) {
    for (const CasoCodigo &c : casos_codigo) {
        SCOPED_TRACE(c.fuente);
        objeto_t *o = ensambla(std::string(".text\n") + c.fuente);
        // The code region's end counts bytes, so it shows how many records the line expanded to:
        // li r1, 32768 gives two records and a final of 8.
        ASSERT_EQ(o->memoria.region[REGION_CODIGO].final, 4 * static_cast<int64_t>(c.registros.size()));
        for (size_t i = 0; i < c.registros.size(); i++) {
            const instruccion_t &r = o->memoria.instruc[i];
            const Registro &e = c.registros[i];
            EXPECT_EQ(r.codop, e.codop) << i;
            EXPECT_EQ(r.formato, e.formato) << i;
            EXPECT_EQ(r.Rdestino, e.Rdestino) << i;
            EXPECT_EQ(r.Rfuente1, e.Rfuente1) << i;
            EXPECT_EQ(r.Rfuente2, e.Rfuente2) << i;
            EXPECT_EQ(r.inmediato, e.inmediato) << i;
            EXPECT_STREQ(r.desplazamiento, e.texto) << i;
        }
    }
}

// Each instruction keeps its own immediate text, cut to 127 bytes, after
// the assembler has moved on to other instructions.
TEST_F(Ensamblador, TextoDelInmediatoPropioYCortado) {
    // A 127-character label is accepted, but texts built from it pass 127 bytes and are cut there
    // with no closing bracket: "%hi[" plus 123 letters, and "%disp[" plus 121. The plain "8"
    // between them shows that each record kept its own text.
    const std::string etiqueta(127, 'e');
    objeto_t *o = ensambla(".text\n" + etiqueta + ":\nla r4, " + etiqueta + "\nld r1, 8(r2)\nlw r3, " +
                           etiqueta + "(r0)\n");
    const instruccion_t *i = o->memoria.instruc.data();
    EXPECT_EQ(std::string(i[0].desplazamiento), "%hi[" + etiqueta.substr(0, 123));
    EXPECT_EQ(std::string(i[1].desplazamiento), "%lo[" + etiqueta.substr(0, 123));
    EXPECT_STREQ(i[2].desplazamiento, "8");
    EXPECT_EQ(std::string(i[3].desplazamiento), "%disp[" + etiqueta.substr(0, 121));
}

// The reference list runs newest first, so the last instruction's reference heads it. la adds two
// references, %hi at its first record (16) and %lo at its second (20). flag is 1 for %hi, %lo and
// displacement references and 0 for jump targets.
TEST_F(Ensamblador, ReferenciasConSuTipo) {
    objeto_t *o = ensambla(".text\nlw r1, x(r2)\nori r3, y\nlui r3, z\nbeq r1, r2, w\nla r5, v\n"
                           "daddi r1, r1, %hi(u)\nj t");
    struct {
        const char *nombre;
        int64_t dir;
        int tipo, flag;
        long linea;
    } esperadas[] = {{"t", 28, REF_SALTO, 0, 8},  {"u", 24, REF_HI, 1, 7}, {"v", 20, REF_LO, 1, 6},
                     {"v", 16, REF_HI, 1, 6},     {"w", 12, REF_SALTO, 0, 5}, {"z", 8, REF_HI, 1, 4},
                     {"y", 4, REF_LO, 1, 3},      {"x", 0, REF_DESP, 1, 2}};
    const referencia_t *r = o->referencias;
    for (auto &e : esperadas) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->nombre, e.nombre);
        EXPECT_EQ(r->region, REGION_CODIGO);
        EXPECT_EQ(r->direccion, e.dir) << e.nombre;
        EXPECT_EQ(r->tipo, e.tipo) << e.nombre;
        EXPECT_EQ(r->flag, e.flag) << e.nombre;
        r = r->sig;
    }
    EXPECT_EQ(r, nullptr);
}

// Expected value and type code of one byte at an offset in the object's data.
struct Byte {
    int64_t dir;
    int valor;
    int tipo;
};

// final is the data region's end after the case. etiquetas gives the offset each label must have.
struct CasoDatos {
    const char *fuente;  // after ".data\n"
    int64_t final;
    std::vector<Byte> bytes;
    std::vector<std::pair<const char *, int64_t>> etiquetas;
};

// Items align to their size: after a byte, x: .half goes to 2, and the padding byte at 1 keeps
// value 0 and type 0. A label alone on its line takes the offset before the next item is aligned
// (a at 1, b at 4). .space is not aligned (c at 1). A label pending at a section switch keeps its
// data offset. #010 reads as octal 8.
const CasoDatos casos_datos[] = {
    {".byte 7\nx: .half 1, 2", 6, {{0, 7, 2}, {1, 0, 0}, {2, 1, 3}, {3, 0, 3}, {4, 2, 3}}, {{"x", 2}}},
    {".byte -128, 255, -1", 3, {{0, 128, 2}, {1, 255, 2}, {2, 255, 2}}, {}},
    {".half -1\n.word 4294967295", 8, {{0, 255, 3}, {1, 255, 3}, {4, 255, 4}, {7, 255, 4}}, {}},
    {".byte 1\n.dword 0x0102030405060708", 16, {{8, 8, 5}, {15, 1, 5}}, {}},
    {".asciiz \"ab\"\n.byte 9", 4, {{0, 97, 2}, {1, 98, 2}, {2, 0, 2}, {3, 9, 2}}, {}},
    {".byte 1\na:\nb: .word 5", 8, {{4, 5, 4}}, {{"a", 1}, {"b", 4}}},
    {".byte 1\nc: .space 3\nd: .asciiz \"\"", 5, {{4, 0, 2}}, {{"c", 1}, {"d", 4}}},
    {".word 1\nfin:\n", 4, {}, {{"fin", 4}}},
    {".byte 1\npend:\n.text\nnop\ncod: nop", 1, {}, {{"pend", 1}, {"cod", 4}}},
    {".text\n.data\ne: .byte 3", 1, {{0, 3, 2}}, {{"e", 0}}},
    {"#.byte #0x10\n.byte #-1, #010", 3, {{0, 16, 2}, {1, 255, 2}, {2, 8, 2}}, {}},
};

TEST_F(Ensamblador, DatosAlineadosYEtiquetasPendientes) {
    for (const CasoDatos &c : casos_datos) {
        SCOPED_TRACE(c.fuente);
        std::string fuente = std::string(".data\n") + c.fuente;
        // A case text starting with '#' loses that first character, so its first line reads .byte
        // #0x10 and only the operands carry the prefix.
        if (fuente.rfind(".data\n#", 0) == 0) fuente = ".data\n" + fuente.substr(7);
        objeto_t *o = ensambla(fuente);
        EXPECT_EQ(o->memoria.region[REGION_DATOS].inicio, 0);
        EXPECT_EQ(o->memoria.region[REGION_DATOS].final, c.final);
        for (const Byte &b : c.bytes) {
            // Offsets are object-local, because before linking each object's data starts at 0.
            EXPECT_EQ(o->memoria.datos[REGION_DATOS][b.dir], b.valor) << b.dir;
            EXPECT_EQ(o->memoria.tipo[REGION_DATOS][b.dir], b.tipo) << b.dir;
        }
        for (auto &[nombre, dir] : c.etiquetas) {
            const etiqueta_t *e = busca_etiqueta(o, nombre);
            ASSERT_NE(e, nullptr) << nombre;
            EXPECT_EQ(e->direccion, dir) << nombre;
        }
    }
}

// Integer literals are accepted by .float and .double. leer rebuilds the value from little-endian
// bytes so it can be compared with the bit pattern of the same number.
TEST_F(Ensamblador, RealesEnSimpleYDoble) {
    objeto_t *o = ensambla(".data\n.float 3, 0.5\n.double 1, -2.5e1");
    auto leer = [&](int64_t dir, int tam) {
        uint64_t v = 0;
        for (int i = tam - 1; i >= 0; i--) v = (v << 8) | o->memoria.datos[REGION_DATOS][dir + i];
        return v;
    };
    EXPECT_EQ(leer(0, 4), std::bit_cast<uint32_t>(3.0f));
    EXPECT_EQ(leer(4, 4), std::bit_cast<uint32_t>(0.5f));
    EXPECT_EQ(leer(8, 8), std::bit_cast<uint64_t>(1.0));
    EXPECT_EQ(leer(16, 8), std::bit_cast<uint64_t>(-25.0));
    EXPECT_EQ(o->memoria.tipo[REGION_DATOS][0], TIPO_FLOAT);
    EXPECT_EQ(o->memoria.tipo[REGION_DATOS][8], TIPO_DOUBLE);
}

// .ireg fills registers from r1 on, leaving r0, with dword tags, and .fpreg fills from f0 on as
// doubles. .btb values fill entries in the order pc, state, target and carry over between
// directives: 4100 starts entry 1, and the next .btb gives it state 1 and target 4300.
TEST_F(Ensamblador, PresetsDeRegistrosYBTB) {
    ensambla(".ireg 5, -1\n.text\n.fpreg 2.0, 1.5\n.btb 4096, 3, 4200, 4100\n.btb 1, 4300");
    int32_t tipo = 0;
    EXPECT_EQ(lee_int_reg(1, &tipo, nullptr), 5);
    EXPECT_EQ(tipo, TIPO_DWORD);
    EXPECT_EQ(lee_int_reg(2, nullptr, nullptr), -1);
    EXPECT_EQ(std::bit_cast<double>(lee_fp_reg(0, &tipo, nullptr)), 2.0);
    EXPECT_EQ(tipo, TIPO_DOUBLE);
    EXPECT_EQ(std::bit_cast<double>(lee_fp_reg(1, nullptr, nullptr)), 1.5);
    EXPECT_EQ(BTB[0].pc, 4096);
    EXPECT_EQ(BTB[0].estado, 3);
    EXPECT_EQ(BTB[0].destino, 4200);
    EXPECT_EQ(BTB[0].orden, 1);
    EXPECT_EQ(BTB[1].pc, 4100);
    EXPECT_EQ(BTB[1].estado, 1);
    EXPECT_EQ(BTB[1].destino, 4300);
    // Every file starts again at r1 and at the first BTB entry.
    ensambla(".ireg 7\n.btb 8");
    EXPECT_EQ(lee_int_reg(1, nullptr, nullptr), 7);
    EXPECT_EQ(BTB[0].pc, 8);
}

// Half of the 20000 lines are comments and half label a byte, so the data is 10000 bytes and label
// d(2k) sits at offset k: d19998 is at 9999.
TEST_F(Ensamblador, ProgramaDeVeinteMilLineas) {
    std::string fuente = ".data\n";
    for (int i = 0; i < 20000; i++)
        fuente += i % 2 ? "; comment line\n" : "d" + std::to_string(i) + ": .byte 1\n";
    fuente += ".text\n";
    for (int i = 0; i < 100; i++) fuente += "dadd r1, r1, r2\n";
    objeto_t *o = ensambla(fuente);
    EXPECT_EQ(o->memoria.region[REGION_DATOS].final, 10000);
    EXPECT_EQ(o->memoria.region[REGION_CODIGO].final, 400);
    EXPECT_EQ(busca_etiqueta(o, "d19998")->direccion, 9999);
}

// Exactly tam_region[REGION_CODIGO] / 4 nops fit. The next one stops at its own source line, 8194
// = 1 for .text + 8192 nops + 1, so that capacity is 8192 records.
TEST_F(Ensamblador, CodigoHastaLaCapacidad) {
    std::string fuente = ".text\n";
    for (int i = 0; i < tam_region[REGION_CODIGO] / 4; i++) fuente += "nop\n";
    EXPECT_EQ(ensambla(fuente)->memoria.region[REGION_CODIGO].final, tam_region[REGION_CODIGO]);
    espera_error(fuente + "nop\n", 8194, "Excedido el tamaño de la memoria: text");
}

// A number written as an operand is either the value the instruction runs
// with or an error on its own line: each kind at and just past both ends.
struct CasoRango {
    const char *linea;    // placed between two nops of the code section
    // Being int16_t, the zero-extended 65535 that ori accepts compares here as -1.
    int16_t inmediato;    // what the record holds when accepted
    const char *mensaje;  // nullptr: accepted
};

// Each message states the range checked, which depends on how the field is used: signed for
// arithmetic, unsigned for ori, 0 to 31 for shifts, and a byte distance for branches.
constexpr const char *INMEDIATO = "Literal fuera del rango del inmediato (-32768 a 32767)";
constexpr const char *SIN_SIGNO = "Literal fuera del rango del inmediato (0 a 65535)";
constexpr const char *DESPLAZAMIENTO = "Literal fuera del rango del desplazamiento (-32768 a 32767)";
constexpr const char *BITS = "Literal fuera del rango del número de bits a desplazar (0 a 31)";
constexpr const char *SALTO = "Destino del salto fuera del alcance de su desplazamiento (-32768 a 32767 bytes)";

// 0xffff is out of range for a sign-extended immediate although it fits 16 bits, while ori takes
// it and stores -1. trap 65759 is refused even though its low half is 223. Branch targets count
// from 8, the branch at 4 plus 4, so the limits are 32775 - 8 = 32767 and -32760 - 8 = -32768.
const CasoRango casos_rango[] = {
    // Sign-extended immediates: arithmetic, comparisons, andi and xori, lui, trap.
    {"daddi r1, r0, -32768", -32768, nullptr},
    {"daddi r1, r0, 32767", 32767, nullptr},
    {"daddi r1, r0, 32768", 0, INMEDIATO},
    {"daddi r1, r0, -32769", 0, INMEDIATO},
    {"daddi r1, r0, 70000", 0, INMEDIATO},
    {"daddi r1, r0, 0xffff", 0, INMEDIATO},
    {"dadd r1, r2, 32768", 0, INMEDIATO},
    {"dsubi r1, r2, -32769", 0, INMEDIATO},
    {"slti r1, r2, -32768", -32768, nullptr},
    {"sgei r1, r2, 32768", 0, INMEDIATO},
    {"sne r1, r2, -32769", 0, INMEDIATO},
    {"andi r1, r2, -1", -1, nullptr},
    {"andi r1, r2, 65535", 0, INMEDIATO},
    {"xor r1, r2, 32768", 0, INMEDIATO},
    {"lui r1, -32768", -32768, nullptr},
    {"lui r1, 32767", 32767, nullptr},
    {"lui r1, 32768", 0, INMEDIATO},
    {"lui r1, -32769", 0, INMEDIATO},
    {"trap 32767", 32767, nullptr},
    {"trap -32768", -32768, nullptr},
    {"trap 32768", 0, INMEDIATO},
    {"trap 65759", 0, INMEDIATO},  // 223 in its low 16 bits
    {"trap -32769", 0, INMEDIATO},
    // ori zero-extends, also as the immediate form of or.
    {"ori r1, 0", 0, nullptr},
    {"ori r1, 65535", -1, nullptr},
    {"ori r1, 0xffff", -1, nullptr},
    {"ori r1, 65536", 0, SIN_SIGNO},
    {"ori r1, -1", 0, SIN_SIGNO},
    {"or r1, r2, 65535", -1, nullptr},
    {"or r1, r2, -1", 0, SIN_SIGNO},
    // Memory displacements.
    {"lw r1, 32767(r2)", 32767, nullptr},
    {"lw r1, -32768(r2)", -32768, nullptr},
    {"lw r1, 32768(r2)", 0, DESPLAZAMIENTO},
    {"ld r1, -32769(r2)", 0, DESPLAZAMIENTO},
    {"sb r1, 32768(r0)", 0, DESPLAZAMIENTO},
    {"sd r1, -32769(r0)", 0, DESPLAZAMIENTO},
    {"l.s f1, 32767(r0)", 32767, nullptr},
    {"l.d f1, 40000(r0)", 0, DESPLAZAMIENTO},
    {"s.d f1, -32769(r0)", 0, DESPLAZAMIENTO},
    {"s.ps f1, 32768(r0)", 0, DESPLAZAMIENTO},
    // Shift amounts: the operation takes them mod 32.
    {"dsll r1, r2, 0", 0, nullptr},
    {"dsll r1, r2, 31", 31, nullptr},
    {"dsll r1, r2, 32", 0, BITS},
    {"dsll r1, r2, -1", 0, BITS},
    {"dsra r1, r2, 31", 31, nullptr},
    {"dsra r1, r2, 32", 0, BITS},
    {"dsrl r1, r2, 0", 0, nullptr},
    {"dsrl r1, r2, -1", 0, BITS},
    {"dsllv r1, r2, 31", 31, nullptr},
    {"dsllv r1, r2, 32", 0, BITS},
    {"dsrav r1, r2, -1", 0, BITS},
    {"dsrlv r1, r2, 32", 0, BITS},
    // Literal branch targets, from the instruction at address 4.
    {"beq r1, r2, 32775", 32767, nullptr},
    {"beq r1, r2, 32776", 0, SALTO},
    {"beqz r1, -32760", -32768, nullptr},
    {"bnez r1, -32761", 0, SALTO},
    {"bc1t 0x10000", 0, SALTO},
    {"j 0x20000", 0, SALTO},
    {"jal -32761", 0, SALTO},
    // Label operands are the linker's: no check here.
    {"daddi r1, r0, %hi(x)", 0, nullptr},
    {"dsll r1, r2, %lo(x)", 0, nullptr},
};

TEST_F(Ensamblador, LiteralesFueraDeRangoEnInstrucciones) {
    for (const CasoRango &c : casos_rango) {
        SCOPED_TRACE(c.linea);
        const std::string fuente = std::string(".text\nnop\n") + c.linea + "\nnop\n";
        if (c.mensaje) {
            espera_error(fuente, 3, c.mensaje);
            continue;
        }
        objeto_t *o = ensambla(fuente);
        EXPECT_EQ(o->memoria.instruc[1].inmediato, c.inmediato);
    }
}

// An accepted item lands after the first byte at its own alignment: 1 for a byte, 2 for a half, 4
// for a word, 8 for a dword. Both signed and unsigned spellings fit, so .byte -128 and 255 are
// taken while -129 and 256 are not.
struct CasoRangoDatos {
    const char *linea;  // placed after ".byte 0" and before ".byte 0" in the data section
    int64_t dir;        // where the item lands when accepted
    int tipo;
    uint64_t bytes;     // its bytes, little-endian
    const char *mensaje;
};

const CasoRangoDatos casos_rango_datos[] = {
    {".byte -128", 1, TIPO_BYTE, 0x80, nullptr},
    {".byte 255", 1, TIPO_BYTE, 0xff, nullptr},
    {".byte -129", 0, 0, 0, "Literal fuera del rango del tipo 'byte'"},
    {".byte 256", 0, 0, 0, "Literal fuera del rango del tipo 'byte'"},
    {".half -32768", 2, TIPO_HALF, 0x8000, nullptr},
    {".half 65535", 2, TIPO_HALF, 0xffff, nullptr},
    {".half -32769", 0, 0, 0, "Literal fuera del rango del tipo 'half'"},
    {".half 1, 65536", 0, 0, 0, "Literal fuera del rango del tipo 'half'"},
    {".word -2147483648", 4, TIPO_WORD, 0x80000000, nullptr},
    {".word 4294967295", 4, TIPO_WORD, 0xffffffff, nullptr},
    {".word -2147483649", 0, 0, 0, "Literal fuera del rango del tipo 'word'"},
    {".word 4294967296", 0, 0, 0, "Literal fuera del rango del tipo 'word'"},
    {".dword -9223372036854775808", 8, TIPO_DWORD, 0x8000000000000000, nullptr},
};

TEST_F(Ensamblador, LiteralesFueraDeRangoEnDatos) {
    for (const CasoRangoDatos &c : casos_rango_datos) {
        SCOPED_TRACE(c.linea);
        const std::string fuente = std::string(".data\n.byte 0\n") + c.linea + "\n.byte 0\n";
        if (c.mensaje) {
            espera_error(fuente, 3, c.mensaje);
            continue;
        }
        objeto_t *o = ensambla(fuente);
        uint64_t v = 0;
        // Reads the item's bytes from the highest offset down, shifting left each step, to rebuild
        // the little-endian value.
        for (int i = tamano_tipo(c.tipo) - 1; i >= 0; i--)
            v = (v << 8) | o->memoria.datos[REGION_DATOS][c.dir + i];
        EXPECT_EQ(v, c.bytes);
        EXPECT_EQ(o->memoria.tipo[REGION_DATOS][c.dir], c.tipo);
    }
}

// One assembly failure: the source, the line reported, and the exact message.
struct CasoError {
    const char *fuente;
    long linea;
    const char *mensaje;
};

// An instruction in a data section is refused for the section before its operands are checked,
// even with 70000 or a far jump. The data region holds 24576 bytes: .space 24572 then two words
// fails on the second, and .space 24573 then one word fails once aligned to 24576. A label clashes
// across sections. A bad later item still reports its directive's line.
const CasoError casos_error[] = {
    {".text\nADD r1, r2, r3", 2, "syntax error"},
    {".text\nadd r1, r2, r3", 2, "syntax error"},
    {".text\nloop : nop", 2, "syntax error"},
    {".text\ndadd $t1, $t2, $t10", 2, "syntax error"},
    {".text\nmfc1 r1, f1", 2, "syntax error"},
    {".text\nnop nop", 2, "syntax error"},
    {".text\nx: y: nop", 2, "syntax error"},
    {".text\nfin:", 2, "syntax error"},
    {".text\nlw r1, 8(r2) + 1", 2, "syntax error"},
    {".data\n.fpreg 1", 2, "syntax error"},
    {".text\ndadd.x r1, r2, r3", 2, "Directiva de ensamblador desconocida"},
    {".text\njr r32", 2, "El rango de registros enteros es R0-R31"},
    {".text\nadd.d f0, f2, f32", 2, "El rango de registros de coma flotante es F0-F31"},
    {".data\nnop", 2, "Se debe abrir una sección de código (v.g. .text) antes de insertar instrucciones"},
    {".data\nlw r1, x(r0)", 2, "Se debe abrir una sección de código (v.g. .text) antes de insertar instrucciones"},
    {".data\ndaddi r1, r0, 70000", 2, "Se debe abrir una sección de código (v.g. .text) antes de insertar instrucciones"},
    {".data\nj 0x20000", 2, "Se debe abrir una sección de código (v.g. .text) antes de insertar instrucciones"},
    {"nop", 1, "Se debe abrir una sección de código (v.g. .text) antes de insertar instrucciones"},
    {".text\n.word 1", 2, "No estás en una sección de datos (text)"},
    {".text\n.space 4", 2, "No estás en una sección de datos (text)"},
    {".word 1", 1, "Se debe abrir una sección de datos (v.g. .data) antes de insertar datos"},
    {"x: .word 1", 1, "Se debe abrir una sección (v.g. .data o .text) antes de definir etiquetas"},
    {".data\n.byte 256", 2, "Literal fuera del rango del tipo 'byte'"},
    {".data\n.half 1, 65536", 2, "Literal fuera del rango del tipo 'half'"},
    {".data\n.word 4294967296", 2, "Literal fuera del rango del tipo 'word'"},
    {".data\n.space -1", 2, "Tamaño negativo en la directiva .space"},
    {".data\n.space 24577", 2, "Excedido el tamaño de la memoria: data"},
    {".data\n.space 9223372036854775807", 2, "Excedido el tamaño de la memoria: data"},
    {".data\n.space 24572\n.word 1, 2", 3, "Excedido el tamaño de la memoria: data"},
    {".data\n.space 24573\n.word 1", 3, "Excedido el tamaño de la memoria: data"},
    {".data\n.space 24575\n.asciiz \"a\"", 3, "Excedido el tamaño de la memoria: data"},
    {".ireg 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32",
     1, "Excedido el numero de registros"},
    {"\n.btb 1, 2, 3, 4, 5, 6, 7", 2, "BTB ya inicializado"},
    {".text\nli r1, 0x80000000", 2, "El valor de 'li' no cabe en 32 bits con signo"},
    {".text\nli r1, -2147483649", 2, "El valor de 'li' no cabe en 32 bits con signo"},
    {".text\ndmul r1, r2, 5", 2, "La instrucción 'dmul' no admite un operando inmediato"},
    {".text\nmovz r1, r2, x", 2, "La instrucción 'movz' no admite un operando inmediato"},
    {".text\nx: nop\nx: nop", 3, "Etiqueta 'x' definida dos veces"},
    {".data\nx: .byte 1\n.text\nx: nop", 4, "Etiqueta 'x' definida dos veces"},
};

TEST_F(Ensamblador, ErroresConLineaYEstado) {
    for (const CasoError &c : casos_error) espera_error(c.fuente, c.linea, c.mensaje);
}

// 128 characters are refused as a name, while 127 pass intact into the reference's name.
TEST_F(Ensamblador, TextoLargoSeRechaza) {
    espera_error(".text\nj " + std::string(128, 'a'), 2, "Texto demasiado largo (máximo 127 caracteres)");
    objeto_t *o = ensambla(".text\nj " + std::string(127, 'a'));
    EXPECT_EQ(o->referencias->nombre, std::string(127, 'a'));
}

TEST_F(Ensamblador, ByteNuloEsErrorDeSintaxis) {
    espera_error(std::string(".text\nnop\n\0nop", 15), 3, "syntax error");
}

// A path that cannot be opened stops with status 1 and a message naming it.
TEST_F(Ensamblador, FicheroInexistente) {
    Objeto o(::testing::TempDir() + "no_existe.s");
    Fallo f = captura_fallo([&] { ensamblador(o.get()); });
    EXPECT_EQ(f.estado, 1);
    EXPECT_EQ(f.salida, "Error abriendo el fichero '" + ::testing::TempDir() + "no_existe.s'.\n");
}

// A directory can be opened but not read, so the failure comes from the scanner's own read, with
// status 2 instead of 1.
TEST_F(Ensamblador, FalloDeLecturaTerminaConEstado2) {
    Objeto o(::testing::TempDir());  // a directory opens, but cannot be read
    Fallo f = captura_fallo([&] { ensamblador(o.get()); });
    EXPECT_EQ(f.estado, 2);
    EXPECT_EQ(f.salida, "input in flex scanner failed\n");
}

// After a file stops on an error, the next file starts with none of its data or labels: x is gone,
// and y lands at offset 1 after the new byte.
TEST_F(Ensamblador, UnErrorNoDejaRastroEnElSiguienteFichero) {
    espera_error(".data\nx: .word 1\n.byte 300", 3, "Literal fuera del rango del tipo 'byte'");
    objeto_t *o = ensambla(".data\n.byte 4\ny:\n");
    EXPECT_EQ(o->memoria.region[REGION_DATOS].final, 1);
    EXPECT_EQ(busca_etiqueta(o, "x"), nullptr);
    EXPECT_EQ(busca_etiqueta(o, "y")->direccion, 1);
}

}  // namespace
