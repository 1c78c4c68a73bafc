// Linker and loader: layout in command-line order, boundary symbols,
// local and global resolution into the instructions, the copy into the
// program image, the loader's registers and entry, and the link errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"
#include "estado.h"
#include "main.h"
#include "memoria.h"

namespace {

// Fixture for tests that build a whole program. p_ is the program record every helper works on,
// and fuentes_ keeps each source's file for the whole test, so ruta(i) can name it in expected
// messages and in the memory map.
class Enlazador : public ConTerminacion {
protected:
    // Frees the program record at the end of every test, whether construye finished or stopped
    // through a fatal error that captura_fallo caught.
    void TearDown() override {
        libera_programa(&p_);
        ConTerminacion::TearDown();
    }

    // Assembles and links the sources in order (the driver's sequence).
    void construye(const std::vector<std::string> &textos) {
        // Sizes the program for one object per source, then opens each object on its own source
        // file in the order given, which is the order the linker lays them out.
        inicializa_programa(&p_, static_cast<int>(textos.size()));
        for (size_t i = 0; i < textos.size(); i++) {
            fuentes_.push_back(std::make_unique<Fuente>(textos[i]));
            inicializa_objeto(&p_.objetos[i], fuentes_.back()->ruta().c_str());
        }
        // Every object is assembled before memory is set up and the linker runs, because the
        // layout puts each object's code and data after the previous object's. The loader comes
        // last because it reads the linked symbols _data and _estack.
        for (int i = 0; i < p_.n_objetos; i++) ensamblador(&p_.objetos[i]);
        inicializa_memoria(&p_.memoria);
        enlazador(&p_);
        cargador(&p_);
    }

    // Maps an absolute code address to its record in the linked image, at 4 bytes per record from
    // the code region's start: with code at 0x1000, address 0x1010 gives (0x1010 - 0x1000) / 4 =
    // 4, the fifth record.
    const instruccion_t &instruccion(int64_t dir) {
        return p_.memoria.instruc[(dir - p_.memoria.region[REGION_CODIGO].inicio) / 4];
    }

    // A missing name is a non-fatal expectation failure that returns -1, so the comparison after
    // it fails too but the test goes on.
    int64_t simbolo(const char *nombre) {
        int64_t dir = -1;
        EXPECT_TRUE(ts_busca_direccion(p_.ts, nombre, &dir)) << nombre;
        return dir;
    }

    std::string ruta(size_t i) const { return fuentes_[i]->ruta(); }

    programa_t p_{};
    std::vector<std::unique_ptr<Fuente>> fuentes_;
};

// la takes two records (0x1008 and 0x100c), which pushes beqz to 0x1010. Seven records end this
// file's code at 0x1000 + 7 * 4 = 0x101c.
const char *const primero =
    ".data\n"
    "va: .word 7\n"
    ".text\n"
    "_start: jal suma\n"        // 0x1000
    "lw r1, va(r0)\n"           // 0x1004
    "la r2, vb\n"               // 0x1008, 0x100c
    "beqz r1, _start\n"         // 0x1010
    "sw r1, %lo(_edata)(r0)\n"  // 0x1014
    "syscall\n";               // 0x1018
// The .byte at data offset 0 leaves vb at offset 8, the dword's alignment. With this file's data
// at 0x2008, vb lands at 0x2010 and the data ends at 0x2018.
const char *const segundo =
    ".data\n"
    ".byte 1\n"
    ".globl vb\n"
    "vb: .dword 2\n"
    ".text\n"
    ".globl suma\n"
    "suma: daddi r1, r1, 1\n"   // 0x101c
    "j suma\n"                  // 0x1020
    "jr r31\n";                 // 0x1024

TEST_F(Enlazador, DosFicherosEnOrdenConLlamadaGlobal) {
    construye({primero, segundo});
    const memoria_t &m = p_.memoria;
    const objeto_t &a = p_.objetos[0], &b = p_.objetos[1];
    // Code: 0x1000 on, the second file's after the first's; data: from the
    // next 0x1000 boundary, the second file's after the first's, aligned.
    EXPECT_EQ(a.memoria.region[REGION_CODIGO].inicio, 0x1000);
    EXPECT_EQ(a.memoria.region[REGION_CODIGO].final, 0x101c);
    EXPECT_EQ(b.memoria.region[REGION_CODIGO].inicio, 0x101c);
    EXPECT_EQ(b.memoria.region[REGION_CODIGO].final, 0x1028);
    EXPECT_EQ(a.memoria.region[REGION_DATOS].inicio, 0x2000);
    // The first file's data ends at 0x2004 after its one word, and the next object's data starts
    // at the following 8-byte boundary, 0x2008.
    EXPECT_EQ(b.memoria.region[REGION_DATOS].inicio, 0x2008);
    EXPECT_EQ(b.memoria.region[REGION_DATOS].final, 0x2018);
    // The program's regions in index order: region 0 from 0 to 0x1000, the joined code, the joined
    // data, and an 8-byte stack just below 0x10000.
    const int64_t esperadas[][2] = {{0, 0x1000}, {0x1000, 0x1028}, {0x2000, 0x2018}, {0xfff8, 0x10000}};
    for (int r = 0; r < NUM_REGIONES; r++) {
        EXPECT_EQ(m.region[r].inicio, esperadas[r][0]) << r;
        EXPECT_EQ(m.region[r].final, esperadas[r][1]) << r;
    }
    // Boundary symbols, labels of both files.
    EXPECT_EQ(simbolo("_text"), 0x1000);
    EXPECT_EQ(simbolo("_etext"), 0x1028);
    EXPECT_EQ(simbolo("_data"), 0x2000);
    EXPECT_EQ(simbolo("_edata"), 0x2018);
    EXPECT_EQ(simbolo("_stack"), 0xfff8);
    EXPECT_EQ(simbolo("_estack"), 0x10000);
    EXPECT_EQ(simbolo("suma"), 0x101c);
    EXPECT_EQ(simbolo("vb"), 0x2010);
    EXPECT_EQ(simbolo("va"), 0x2000);
    // Where a label and a boundary symbol share an address, the reverse lookup gives the label:
    // 0x1000 holds _start and _text, and 0x2000 holds va and _data. An address with no symbol
    // gives nullptr.
    EXPECT_STREQ(ts_simbolo_direccion(p_.ts, 0x1000), "_start");
    EXPECT_STREQ(ts_simbolo_direccion(p_.ts, 0x2000), "va");
    EXPECT_STREQ(ts_simbolo_direccion(p_.ts, 0x10000), "_estack");
    EXPECT_EQ(ts_simbolo_direccion(p_.ts, 0x1004), nullptr);
    // With a null output pointer the lookup still answers whether the name exists.
    EXPECT_FALSE(ts_busca_direccion(p_.ts, "nada", nullptr));
    // References resolved into the copied instructions.
    EXPECT_EQ(instruccion(0x1000).codop, OP_JAL);
    // Jump immediates count from the next instruction: jal at 0x1000 to suma at 0x101c gives
    // 0x101c - 0x1004 = 0x18.
    EXPECT_EQ(instruccion(0x1000).inmediato, 0x101c - 0x1004);
    // A label used as a displacement gets its absolute address, while the record's text keeps the
    // %disp form.
    EXPECT_EQ(instruccion(0x1004).inmediato, 0x2000);
    EXPECT_STREQ(instruccion(0x1004).desplazamiento, "%disp[va]");
    // la splits 0x2010 into its upper half, 0, for the lui and its lower half, 0x2010, for the
    // ori.
    EXPECT_EQ(instruccion(0x1008).inmediato, 0);       // %hi of 0x2010
    EXPECT_EQ(instruccion(0x100c).inmediato, 0x2010);  // %lo
    // A backward branch: 0x1000 - (0x1010 + 4) = -20.
    EXPECT_EQ(instruccion(0x1010).inmediato, 0x1000 - 0x1014);
    EXPECT_EQ(instruccion(0x1014).inmediato, 0x2018);
    // The second file's jump resolves from its relocated address: 0x101c - (0x1020 + 4) = -8.
    EXPECT_EQ(instruccion(0x1020).inmediato, -8);
    EXPECT_EQ(instruccion(0x1024).codop, OP_JR);
    // Data copied with its type codes.
    EXPECT_EQ(lee_mem_datos(&m, 0x2000, TIPO_WORD), 7);
    EXPECT_EQ(lee_mem_datos(&m, 0x2008, TIPO_BYTE), 1);
    EXPECT_EQ(lee_mem_datos(&m, 0x2010, TIPO_DWORD), 2);
    EXPECT_EQ(mem_tipo_dato(&m, 0x2010), TIPO_DWORD);
    // Loader.
    int32_t tipo = 0;
    // The loader points r28 at _data, tagged as a dword, and r29 at _estack, and it starts
    // execution at _start.
    EXPECT_EQ(lee_int_reg(28, &tipo, nullptr), 0x2000);
    EXPECT_EQ(tipo, TIPO_DWORD);
    EXPECT_EQ(lee_int_reg(29, nullptr, nullptr), 0x10000);
    EXPECT_EQ(PC_inicial, 0x1000);
    // The objects gave up their lists.
    for (int i = 0; i < 2; i++) {
        // Linking moves each object's label, reference and symbol lists into the program and
        // leaves the objects' pointers null.
        EXPECT_EQ(p_.objetos[i].etiquetas, nullptr);
        EXPECT_EQ(p_.objetos[i].referencias, nullptr);
        EXPECT_EQ(p_.objetos[i].simbolos, nullptr);
    }
    // The memory map names the regions and both objects.
    ::testing::internal::CaptureStdout();
    imprime_mapa_memoria(&p_);
    std::string mapa = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(mapa.find("0x00001000 0x00001028"), std::string::npos) << mapa;
    EXPECT_NE(mapa.find("0x00002000 0x00002018"), std::string::npos) << mapa;
    EXPECT_NE(mapa.find(ruta(1)), std::string::npos) << mapa;
    destruye_objetos_programa(&p_);
}

// With no _start, the entry is the start of the code. Here that is the second file's nop, because
// the first file holds only data.
TEST_F(Enlazador, SinStartSeEmpiezaEnElCodigo) {
    construye({".data\n.byte 1\n", ".text\nmain: nop\n"});
    EXPECT_EQ(PC_inicial, 0x1000);
    EXPECT_EQ(p_.memoria.region[REGION_CODIGO].final, 0x1004);
    EXPECT_EQ(p_.memoria.region[REGION_DATOS].inicio, 0x2000);
    EXPECT_EQ(lee_int_reg(28, nullptr, nullptr), 0x2000);
    EXPECT_EQ(lee_int_reg(29, nullptr, nullptr), 0x10000);
}

// File 1 has no code, so its code region is empty at 0x1004 and file 2's code begins at that same
// address. File 0 has no data, so file 1's word takes 0x2000 to 0x2004 and file 2's byte goes to
// 0x2008.
TEST_F(Enlazador, RegionVaciaNoOcupaSitio) {
    construye({".text\nnop\n", ".data\n.word 1\n", ".text\nx: nop\n.data\n.byte 2\n"});
    EXPECT_EQ(p_.objetos[1].memoria.region[REGION_CODIGO].inicio, 0x1004);
    EXPECT_EQ(p_.objetos[1].memoria.region[REGION_CODIGO].final, 0x1004);
    EXPECT_EQ(p_.objetos[2].memoria.region[REGION_CODIGO].inicio, 0x1004);
    EXPECT_EQ(simbolo("x"), 0x1004);
    EXPECT_EQ(p_.objetos[0].memoria.region[REGION_DATOS].final, 0x2000);
    // Each object's data starts at the data alignment (8).
    EXPECT_EQ(p_.objetos[2].memoria.region[REGION_DATOS].inicio, 0x2008);
    EXPECT_EQ(lee_mem_datos(&p_.memoria, 0x2008, TIPO_BYTE), 2);
}

// 8192 nops fill 0x8000 bytes, so code runs from 0x1000 to 0x9000. The data starts at 0x9000,
// already a 0x1000 boundary, and its 0x6000 bytes end at 0xf000. The stack stays at 0xfff8.
TEST_F(Enlazador, LaPilaNoDependeDelPrograma) {
    std::string grande = ".text\n";
    for (int i = 0; i < 8192; i++) grande += "nop\n";
    grande += ".data\n.space 24576\n";
    construye({grande});
    EXPECT_EQ(p_.memoria.region[REGION_DATOS].inicio, 0x9000);
    EXPECT_EQ(p_.memoria.region[REGION_DATOS].final, 0xf000);
    EXPECT_EQ(p_.memoria.region[REGION_PILA].inicio, 0xfff8);
    EXPECT_EQ(p_.memoria.region[REGION_PILA].final, 0x10000);
}

// Each file's local bucle resolves to its own address. The second file's j at 0x1008 targets
// 0x1008, giving 0x1008 - 0x100c = -4, not a jump to the first file's label.
TEST_F(Enlazador, EtiquetaLocalNoChocaConLaDeOtroFichero) {
    construye({".text\nbucle: j bucle\n", ".text\nnop\nbucle: j bucle\n"});
    EXPECT_EQ(instruccion(0x1000).inmediato, -4);
    EXPECT_EQ(instruccion(0x1008).inmediato, -4);
}

// The same record is rebuilt after its objects are destroyed. segundo now comes first and its
// three records end at 0x100c, so _start is 0x100c and call suma reaches 0x1000 with 0x1000 -
// 0x1010 = -16.
TEST_F(Enlazador, ConstruirDosVecesNoPierdeNada) {
    construye({primero, segundo});
    destruye_objetos_programa(&p_);
    // Clearing keeps ruta(i) pointing at the i-th source of the new build.
    fuentes_.clear();
    construye({segundo, ".text\n.globl _start\n_start: call suma\n"});
    EXPECT_EQ(PC_inicial, 0x100c);
    EXPECT_EQ(instruccion(0x100c).inmediato, 0x1000 - 0x1010);
}

// One link failure: the sources in order, the index of the file whose path the message carries,
// the source line in that file, and the message text.
struct CasoError {
    std::vector<std::string> fuentes;
    size_t fichero;  // whose name the message carries
    long linea;
    const char *mensaje;
};

TEST_F(Enlazador, ErroresDeEnlace) {
    const CasoError casos[] = {
        {{".text\nnop\nj nada\nj otra\nj nada\n"}, 0, 3, "Etiqueta 'nada' sin definir"},
        {{".text\nnop\n", ".text\nlw r1, x(r0)\n"}, 1, 2, "Etiqueta 'x' sin definir"},
        {{".text\nf: nop\n", ".text\njal f\n"}, 1, 2,
         "La etiqueta 'f' no es global (falta .globl en su fichero)"},
        {{".text\n.globl f\nnop\n"}, 0, 2, "Etiqueta global 'f' sin definir"},
        {{".text\n.globl f\nf: nop\n", ".data\n.globl f\nf: .byte 1\n"}, 1, 2,
         "Símbolo global 'f' definido más de una vez"},
        {{".data\n.globl _data\n_data: .byte 1\n"}, 0, 2,
         "Símbolo global '_data' definido más de una vez"},
        {{".data\n.space 24576\nfin:\n.text\nlw r1, fin(r0)\n"}, 0, 5,
         "La dirección de 'fin' (0x8000) no cabe en un desplazamiento de 16 bits"},
    };
    for (const CasoError &c : casos) {
        // Each case starts with no sources, so ruta(c.fichero) indexes this case's files.
        // construye initializes p_ again for the new set.
        fuentes_.clear();
        Fallo f = captura_fallo([&] { construye(c.fuentes); });
        EXPECT_EQ(f.estado, 1) << c.mensaje;
        EXPECT_EQ(f.salida, linea_error(ruta(c.fichero), c.linea, c.mensaje));
    }
}

// One 20000-byte data section fits the data region, but two together do not. This message carries
// only the program name and the section, with no file or line. Code behaves the same way: 5000
// nops are 20000 bytes per file.
TEST_F(Enlazador, CodigoODatosQueNoCabenJuntos) {
    const std::string datos = ".data\n.space 20000\n";
    Fallo f = captura_fallo([&] { construye({datos, datos}); });
    EXPECT_EQ(f.estado, 1);
    EXPECT_EQ(f.salida, std::string(nombre_programa) +
                            ": Error de enlace. Excedido el tamaño de la memoria: data\n");
    std::string codigo = ".text\n";
    for (int i = 0; i < 5000; i++) codigo += "nop\n";
    fuentes_.clear();
    f = captura_fallo([&] { construye({codigo, codigo}); });
    EXPECT_EQ(f.estado, 1);
    EXPECT_EQ(f.salida, std::string(nombre_programa) +
                            ": Error de enlace. Excedido el tamaño de la memoria: text\n");
}

// With no objects the symbol table is empty, so the loader stops on _data first and, once _data
// exists, on _estack. This message has no program name and no trailing newline.
TEST_F(Enlazador, CargadorSinSimbolosDeRegion) {
    inicializa_programa(&p_, 0);
    Fallo f = captura_fallo([&] { cargador(&p_); });
    EXPECT_EQ(f.estado, 1);
    EXPECT_EQ(f.salida, "Error interno. Símbolo '_data' sin definir.");
    p_.ts = nuevo_simbolo("_data", 0x2000, 1);
    f = captura_fallo([&] { cargador(&p_); });
    EXPECT_EQ(f.estado, 1);
    EXPECT_EQ(f.salida, "Error interno. Símbolo '_estack' sin definir.");
}

// A name of exactly TAM_NOMBRE_OBJETO characters is refused when the object is initialized.
TEST_F(Enlazador, NombreDeFicheroDemasiadoLargo) {
    inicializa_programa(&p_, 1);
    const std::string largo(TAM_NOMBRE_OBJETO, 'n');
    Fallo f = captura_fallo([&] { inicializa_objeto(&p_.objetos[0], largo.c_str()); });
    EXPECT_EQ(f.estado, 1);
    EXPECT_EQ(f.salida, std::string(nombre_programa) +
                            ": Nombre de fichero demasiado largo (máximo 4095 caracteres)\n");
}

}  // namespace
