// Memory image: reads and writes per type code, bounds, register access.
#include <cstring>
#include <string>

#include "estado.h"
#include "main.h"
#include "memoria.h"
#include "prueba_terminacion.h"

namespace {

// Sets small code and data regions and the full stack around a fresh image; termination support
// comes from ConTerminacion, and TearDown frees the image before the base teardown.
class Memoria : public ConTerminacion {
protected:
    memoria_t m;
    void SetUp() override {
        ConTerminacion::SetUp();
        inicializa_memoria(&m);
        // Regions are half-open, so code covers 0x1000 to 0x100f and data 0x2000 to 0x203f.
        m.region[REGION_CODIGO].inicio = 0x1000;
        m.region[REGION_CODIGO].final = 0x1010;
        m.region[REGION_DATOS].inicio = 0x2000;
        m.region[REGION_DATOS].final = 0x2040;
        m.region[REGION_PILA].inicio = DIR_INICIO_PILA;
        m.region[REGION_PILA].final = DIR_FIN_PILA;
    }
    void TearDown() override {
        destruye_memoria(&m);
        ConTerminacion::TearDown();
    }
};

// Each value is written at 0x2008 and read back; narrower types sign-extend from their width, so
// byte 0xff reads -1, 0x17f keeps only its low byte 0x7f and reads 127, and half 0x8000 reads
// -32768. The type tag covers every byte of the value, first and last.
TEST_F(Memoria, LecturasConSignoPorTipo) {
    struct Caso {
        int32_t tipo;
        int64_t escrito, leido;
    };
    const Caso casos[] = {
        {TIPO_BYTE, 0xff, -1},
        {TIPO_BYTE, 0x17f, 127},
        {TIPO_HALF, 0x8000, -32768},
        {TIPO_WORD, 0xfffffffe, -2},
        {TIPO_WORD, 0x7fffffff, 0x7fffffff},
        {TIPO_DWORD, INT64_MIN, INT64_MIN},
        {TIPO_DOUBLE, 0x400921fb54442d18, 0x400921fb54442d18},
        {TIPO_PS, 0x3f80000040000000, 0x3f80000040000000},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tipo);
        escribe_mem_datos(&m, 0x2008, c.escrito, c.tipo);
        EXPECT_EQ(lee_mem_datos(&m, 0x2008, c.tipo), c.leido);
        EXPECT_EQ(mem_tipo_dato(&m, 0x2008), c.tipo);
        EXPECT_EQ(mem_tipo_dato(&m, 0x2008 + tam_dato(c.tipo) - 1), c.tipo);
    }
}

// A float is stored as its 32-bit pattern: a float read returns that pattern zero-extended, while
// a word read sign-extends, so the two differ because -1.5f has the top bit set.
TEST_F(Memoria, FloatComoPatronEnLaMitadBaja) {
    float f = -1.5f;
    uint32_t patron;
    std::memcpy(&patron, &f, 4);
    escribe_mem_datos(&m, 0x2010, patron, TIPO_FLOAT);
    EXPECT_EQ(lee_mem_datos(&m, 0x2010, TIPO_FLOAT), int64_t{patron});
    // A word read of the same bytes is sign-extended.
    EXPECT_EQ(lee_mem_datos(&m, 0x2010, TIPO_WORD), static_cast<int32_t>(patron));
}

// Little-endian: the byte at 0x2000 is 0x08 and the word at 0x2004 is the upper half 0x01020304.
// Rewriting one byte retags only that byte; its neighbours stay DWORD, an unwritten data byte has
// tag 0 and a code address gives -1.
TEST_F(Memoria, EscrituraPorRegionYTipoPorByte) {
    mem_escribe_region_datos(&m, REGION_DATOS, 0x2000, 0x0102030405060708, TIPO_DWORD);
    EXPECT_EQ(lee_mem_datos(&m, 0x2000, TIPO_BYTE), 8);  // little-endian
    EXPECT_EQ(lee_mem_datos(&m, 0x2004, TIPO_WORD), 0x01020304);
    mem_escribe_region_datos(&m, REGION_DATOS, 0x2003, 0x7f, TIPO_BYTE);
    EXPECT_EQ(mem_tipo_dato(&m, 0x2003), TIPO_BYTE);
    EXPECT_EQ(mem_tipo_dato(&m, 0x2002), TIPO_DWORD);
    EXPECT_EQ(mem_tipo_dato(&m, 0x2020), 0);
    EXPECT_EQ(mem_tipo_dato(&m, 0x1000), -1);
}

// A written instruction reads back with its fields and displacement text; an unwritten code slot
// reads as a nop.
TEST_F(Memoria, Instrucciones) {
    instruccion_t i{};
    i.codop = OP_DADD;
    i.Rdestino = 3;
    i.desplazamiento = "%lo[x]";
    mem_escribe_region_instruc(&m, REGION_CODIGO, 0x1008, &i);
    instruccion_t l = lee_mem_instruc(&m, 0x1008);
    EXPECT_EQ(l.codop, OP_DADD);
    EXPECT_EQ(l.Rdestino, 3);
    EXPECT_STREQ(l.desplazamiento, "%lo[x]");
    EXPECT_EQ(lee_mem_instruc(&m, 0x1000).codop, OP_NOP);
    // A slot nothing was written to has no immediate text.
    EXPECT_STREQ(texto_desplazamiento(lee_mem_instruc(&m, 0x1000)), "");
}

TEST_F(Memoria, Regiones) {
    EXPECT_EQ(dir_a_region(&m, 0x1000), REGION_CODIGO);
    EXPECT_EQ(dir_a_region(&m, 0x1010), -1);
    EXPECT_EQ(dir_a_region(&m, 0x203f), REGION_DATOS);
    EXPECT_EQ(dir_a_region(&m, 0x2040), -1);
    EXPECT_EQ(dir_a_region(&m, 0xfff8), REGION_PILA);
    // The stack reaches 0xffff and 0x10000 is outside, as are negative addresses.
    EXPECT_EQ(dir_a_region(&m, 0xffff), REGION_PILA);
    EXPECT_EQ(dir_a_region(&m, 0x10000), -1);
    EXPECT_EQ(dir_a_region(&m, -8), -1);
    EXPECT_STREQ(m.region[REGION_DATOS].nombre, "data");
    EXPECT_STREQ(m.region[REGION_PILA].nombre, "stack");
    // A dword at 0xfff8 fills the stack's last eight bytes exactly.
    escribe_mem_datos(&m, 0xfff8, -7, TIPO_DWORD);
    EXPECT_EQ(lee_mem_datos(&m, 0xfff8, TIPO_DWORD), -7);
}

// Rounds up to the next multiple of the alignment: 1 to 8 gives 8, 9 to 4 gives 12, 0x1001 to 4096
// gives 0x2000, and an aligned address stays put.
TEST_F(Memoria, Alineacion) {
    const int64_t casos[][3] = {{0, 8, 0}, {1, 8, 8}, {9, 4, 12}, {0x1001, 4096, 0x2000},
                                {0x2000, 4096, 0x2000}, {6, 2, 6}};
    for (auto &c : casos) EXPECT_EQ(mem_direccion_alineada(c[0], c[1]), c[2]);
}

TEST_F(Memoria, AccesosFueraDeLaMemoriaTerminanLimpios) {
    // A dword straddling the end of the data region, reads outside every
    // region and writes past the storage: a message naming the caller.
    auto r = termina_con([&] { lee_mem_datos(&m, 0x203c, TIPO_DWORD); });
    // termina_con gives the exit status and stderr; the message names this file as the caller and
    // the address in hex.
    EXPECT_EQ(r.first, 1);
    EXPECT_NE(r.second.find("ERROR ("), std::string::npos);
    EXPECT_NE(r.second.find("test_memoria.cpp:"), std::string::npos) << r.second;
    EXPECT_NE(r.second.find("0x203c"), std::string::npos);
    EXPECT_EQ(termina_con([&] { lee_mem_datos(&m, 0x1000, TIPO_BYTE); }).first, 1);
    // Instruction reads must be word aligned, so 0x1002 fails.
    EXPECT_EQ(termina_con([&] { lee_mem_instruc(&m, 0x1002); }).first, 1);
    EXPECT_EQ(termina_con([&] { lee_mem_instruc(&m, 0x1000 + tam_region[1]); }).first, 1);
    EXPECT_EQ(termina_con([&] { escribe_mem_datos(&m, 0xfffc, 1, TIPO_DWORD); }).first, 1);
    EXPECT_EQ(termina_con([&] { mem_escribe_region_datos(&m, REGION_DATOS, 0x2000 + tam_region[2] - 4, 1, TIPO_DWORD); }).first, 1);
    // Type code 9 is refused on write.
    EXPECT_EQ(termina_con([&] { mem_escribe_region_datos(&m, REGION_DATOS, 0x2000, 1, 9); }).first, 1);
    instruccion_t i{};
    // Instructions can only be written into the code region.
    EXPECT_EQ(termina_con([&] { mem_escribe_region_instruc(&m, REGION_DATOS, 0x2000, &i); }).first, 1);
}

TEST_F(Memoria, Registros) {
    inicializa_estructuras();
    // A write to r0 is discarded, so it still reads 0.
    escribe_int_reg(0, 5, TIPO_DWORD, 0);
    int32_t tipo = -1, sucio = -1;
    EXPECT_EQ(lee_int_reg(0, &tipo, &sucio), 0);
    escribe_int_reg(28, 0x2000, TIPO_DWORD, 0);
    EXPECT_EQ(lee_int_reg(28, &tipo, &sucio), 0x2000);
    EXPECT_EQ(tipo, TIPO_DWORD);
    EXPECT_EQ(sucio, 0);
    // The FP register holds the bit pattern, so 0x4000000000000000 reads as the double 2.0.
    escribe_fp_reg(0, 0x4000000000000000, TIPO_DOUBLE, 1);
    EXPECT_EQ(Rfp[0].valor.fp_d, 2.0);
    EXPECT_EQ(lee_fp_reg(0, &tipo, &sucio), 0x4000000000000000);
    EXPECT_EQ(tipo, TIPO_DOUBLE);
    EXPECT_EQ(sucio, 1);
    EXPECT_STREQ(nombre_int_reg[29], "sp");
    EXPECT_STREQ(nombre_int_reg[31], "ra");
    // Register numbers 33 and 32 are out of range and end the run.
    EXPECT_EQ(termina_con([] { escribe_int_reg(33, 0, TIPO_DWORD, 0); }).first, 1);
    EXPECT_EQ(termina_con([] { lee_fp_reg(32, nullptr, nullptr); }).first, 1);
}

}  // namespace
