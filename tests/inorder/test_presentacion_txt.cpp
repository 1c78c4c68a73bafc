// Text report: exact texts and layouts of each block.
#include <bit>

#include "modelo_prueba.h"
#include "presentacion-txt.h"

namespace {

// Wraps one print function with googletest's stdout capture and returns everything it printed, so
// tests can compare whole texts.
std::string salida_de(void (*imprime)()) {
    ::testing::internal::CaptureStdout();
    imprime();
    return ::testing::internal::GetCapturedStdout();
}

// Builds the padding the report uses for empty or right-aligned fields.
std::string blancos(int n) { return std::string(n, ' '); }

// ---- Configuration ------------------------------------------------------------

TEST_F(ModeloPrueba, InicioCompleto) {
    // Each setting is chosen so its line has a single expected text. The four latencies are echoed
    // after tabs. The register count and memory sizes come from the fixture and appear as fixed
    // numbers.
    salida = 3;
    solucion_riesgos_datos = 1;
    solucion_riesgos_control = 4;
    FP_LS_LAT = 2;
    FP_ADD_LAT = 3;
    FP_CMP_LAT = 1;
    FP_MUL_LAT = 5;
    EXPECT_EQ(salida_de(imprime_inicio_txt),
              "\n*** CONFIGURACIÓN ***\n\n"
              "Salida texto: Resultados finales\n"
              "Riesgos de datos: Cortocircuito\n"
              "Riesgos de control: Predict-not-taken (Lat=2)\n"
              "\n"
              "Num Registros= 32\n"
              "Memoria Instrucciones (KB)= 4096\n"
              "Memoria Datos (KB)= 16384\n"
              "Latencia operadores\n"
              "\tF_LS= 2\n"
              "\tF_ADD= 3\n"
              "\tF_CMP= 1\n"
              "\tF_MUL= 5\n"
              "\n");
}

// Out-of-range settings print no line at all, so the header is followed by the blank line and then
// "Num Registros". rfind with position 0 checks that the text starts with this.
TEST_F(ModeloPrueba, InicioSinLineasParaValoresFueraDeRango) {
    salida = 4;
    solucion_riesgos_datos = -1;
    solucion_riesgos_control = 9;
    const std::string texto = salida_de(imprime_inicio_txt);
    EXPECT_EQ(texto.rfind("\n*** CONFIGURACIÓN ***\n\n\nNum Registros= 32\n", 0), 0u) << texto;
}

struct CasoLinea {
    // Points at the global setting that the case changes before printing.
    int *ajuste;
    int valor;
    const char *linea;
};

class LineaInicio : public ModeloPrueba, public ::testing::WithParamInterface<CasoLinea> {};

// Only the one line must appear somewhere. The newline before and after it in the expected text
// forces a match of the whole line.
TEST_P(LineaInicio, NombraElAjuste) {
    *GetParam().ajuste = GetParam().valor;
    EXPECT_NE(salida_de(imprime_inicio_txt).find(GetParam().linea), std::string::npos);
}

// Control values come in groups of three: 0-2 are stall cycles, 3-5 predict-not-taken, 6-8 delayed
// branch. Within each group the number goes from 3 down to 1, so 4 prints Lat=2 and 8 prints DS=1.
INSTANTIATE_TEST_SUITE_P(Ajustes, LineaInicio, ::testing::Values(
    CasoLinea{&salida, 0, "\nSalida html\n"},
    CasoLinea{&salida, 1, "\nSalida html: Resultados finales\n"},
    CasoLinea{&salida, 2, "\nSalida texto: Tiempo ejecucion\n"},
    CasoLinea{&salida, 3, "\nSalida texto: Resultados finales\n"},
    CasoLinea{&solucion_riesgos_datos, 0, "\nRiesgos de datos: Ciclos de parada\n"},
    CasoLinea{&solucion_riesgos_datos, 1, "\nRiesgos de datos: Cortocircuito\n"},
    CasoLinea{&solucion_riesgos_datos, 2, "\nRiesgos de datos: Ninguno\n"},
    CasoLinea{&solucion_riesgos_control, 0, "\nRiesgos de control: Ciclos de parada (Lat=3)\n"},
    CasoLinea{&solucion_riesgos_control, 1, "\nRiesgos de control: Ciclos de parada (Lat=2)\n"},
    CasoLinea{&solucion_riesgos_control, 2, "\nRiesgos de control: Ciclos de parada (Lat=1)\n"},
    CasoLinea{&solucion_riesgos_control, 3, "\nRiesgos de control: Predict-not-taken (Lat=3)\n"},
    CasoLinea{&solucion_riesgos_control, 4, "\nRiesgos de control: Predict-not-taken (Lat=2)\n"},
    CasoLinea{&solucion_riesgos_control, 5, "\nRiesgos de control: Predict-not-taken (Lat=1)\n"},
    CasoLinea{&solucion_riesgos_control, 6, "\nRiesgos de control: Salto retardado (DS=3)\n"},
    CasoLinea{&solucion_riesgos_control, 7, "\nRiesgos de control: Salto retardado (DS=2)\n"},
    CasoLinea{&solucion_riesgos_control, 8, "\nRiesgos de control: Salto retardado (DS=1)\n"}));

// ---- Stages and signals ----------------------------------------------------------

TEST_F(ModeloPrueba, EtapasSinSenales) {
    // Each stage column is 16 characters wide. The text shown is looked up by the stage's
    // instruction address, and address 24 has no entry, so the WB column is all blanks. With no
    // signal set, "Señales: " ends the line.
    Ciclo = 7;
    PC = 40;
    IF_ID.dir_instruccion = 36;
    ID_EX.dir_instruccion = 32;
    EX_MEM.dir_instruccion = 28;
    MEM_WB.dir_instruccion = 24;
    textos_instruccion = {{40, "dadd r1,r2,r3"}, {36, "lw r4,0(r5)"}, {32, "nop"},
                          {28, "sd r1,8(r2)"}};  // 24 has no text
    EXPECT_EQ(salida_de(imprime_etapas_txt),
              "\n"
              "\n*** Ciclo: 7 ***\n\n"
              "PC:    40\n\n"
              "IF              ID              EX              MEM             WB\n"
              "dadd r1,r2,r3   lw r4,0(r5)     nop             sd r1,8(r2)     " +
                  blancos(16) + " \n"
              "Señales: \n");
}

struct CasoSenal {
    int *senal;
    const char *nombre;
};

class Senal : public ModeloPrueba, public ::testing::WithParamInterface<CasoSenal> {};

// The check starts at the last "Señales: ", so the stage lines do not matter. Each printed name is
// followed by one space.
TEST_P(Senal, SeImprimeConSuNombre) {
    *GetParam().senal = 1;
    const std::string texto = salida_de(imprime_etapas_txt);
    const std::string linea = texto.substr(texto.rfind("Señales: "));
    EXPECT_EQ(linea, "Señales: " + std::string(GetParam().nombre) + " \n");
}

INSTANTIATE_TEST_SUITE_P(Senales, Senal, ::testing::Values(
    CasoSenal{&IFstall, "IFstall"}, CasoSenal{&IDstall, "IDstall"}, CasoSenal{&IFnop, "IFnop"},
    CasoSenal{&IDnop, "IDnop"}, CasoSenal{&EXnop, "EXnop"},
    CasoSenal{&MEMaEXalu_s, "MEMaEXalu_s"}, CasoSenal{&MEMaEXalu_i, "MEMaEXalu_i"},
    CasoSenal{&MEMaEXcomp_i, "MEMaEXcomp_i"}, CasoSenal{&MEMaEXcomp_s, "MEMaEXcomp_s"},
    CasoSenal{&WBaEXalu_s, "WBaEXalu_s"}, CasoSenal{&WBaEXalu_i, "WBaEXalu_i"},
    CasoSenal{&WBaEXcomp_s, "WBaEXcomp_s"}, CasoSenal{&WBaEXcomp_i, "WBaEXcomp_i"},
    CasoSenal{&WBaMEM, "WBaMEM"}, CasoSenal{&MEMaIDcomp_s, "MEMaIDcomp_s"},
    CasoSenal{&MEMaIDcomp_i, "MEMaIDcomp_i"}),
    [](const auto &info) { return std::string(info.param.nombre); });

// The printed order is fixed by the report, not by the order of setting: MEMaEXalu_s comes before
// WBaEXalu_s. FP_WBaEXcomp, WBaEXmem, RAW and FP_WBaA1_s are set but never printed.
TEST_F(ModeloPrueba, SenalesEnSuOrdenYSoloLasDelInforme) {
    for (int *s : {&IFstall, &IDstall, &IFnop, &IDnop, &EXnop, &WBaEXalu_s, &MEMaEXalu_s,
                   &WBaEXalu_i, &MEMaEXalu_i, &MEMaEXcomp_s, &WBaEXcomp_s, &FP_WBaEXcomp,
                   &MEMaEXcomp_i, &WBaEXcomp_i, &WBaEXmem, &WBaMEM, &MEMaIDcomp_s, &MEMaIDcomp_i,
                   &RAW, &FP_WBaA1_s})
        *s = 1;
    const std::string texto = salida_de(imprime_etapas_txt);
    EXPECT_EQ(texto.substr(texto.rfind("Señales: ")),
              "Señales: IFstall IDstall IFnop IDnop EXnop MEMaEXalu_s MEMaEXalu_i MEMaEXcomp_i "
              "MEMaEXcomp_s WBaEXalu_s WBaEXalu_i WBaEXcomp_s WBaEXcomp_i WBaMEM MEMaIDcomp_s "
              "MEMaIDcomp_i \n");
}

// The real multiplexers set the flags here. DSUB r4,r1,r5 reads r1 from the DADD in MEM on the
// upper input. Nothing produces r5, so only MEMaEXalu_s appears.
TEST_F(ModeloPrueba, CortocircuitoDeMEMEnElInforme) {
    solucion_riesgos_datos = 1;
    ID_EX = instr(OP_DSUB, 4, 1, 5);
    EX_MEM = instr(OP_DADD, 1, 2, 3);
    mux_ALUsup(0, 1, 2, 3);
    mux_ALUinf(1, 0, 2, 3);
    const std::string texto = salida_de(imprime_etapas_txt);
    EXPECT_EQ(texto.substr(texto.rfind("Señales: ")), "Señales: MEMaEXalu_s \n");
}

// ---- Registers ------------------------------------------------------------------

const char *const REGS_ENTEROS =
    "*** REGISTROS ***\n\n"
    "Regs[ 0]:     0  Regs[ 1]:    -3  Regs[ 2]:     0  Regs[ 3]:     0  \n"
    "Regs[ 4]:     0  Regs[ 5]:     0  Regs[ 6]:     0  Regs[ 7]:     0  \n"
    "Regs[ 8]:     0  Regs[ 9]:     0  Regs[10]:     0  Regs[11]:     0  \n"
    "Regs[12]:     0  Regs[13]:     0  Regs[14]:     0  Regs[15]:     0  \n"
    "Regs[16]:     0  Regs[17]:     0  Regs[18]:     0  Regs[19]:     0  \n"
    "Regs[20]:     0  Regs[21]:     0  Regs[22]:     0  Regs[23]:     0  \n"
    "Regs[24]:     0  Regs[25]:     0  Regs[26]:     0  Regs[27]:     0  \n"
    "Regs[28]:     0  Regs[29]:     0  Regs[30]:     0  Regs[31]: 1234567  \n"
    "\n";

// Integer registers print four per row in a field of width 5, and 1234567 widens its field instead
// of being cut. REG_FPSR is written to show it stays hidden while hay_double is 0. An extra blank
// line ends the block.
TEST_F(ModeloPrueba, RegistrosEnteros) {
    Rint[1] = -3;
    Rint[31] = 1234567;
    Rint[REG_FPSR] = 1;  // not shown without floating point
    EXPECT_EQ(salida_de(imprime_reg_txt), std::string(REGS_ENTEROS) + "\n");
}

// FP registers are stored as raw bits through bit_cast and printed with one decimal, so -2.75 is
// shown as -2.8. The FPSR line shows REG_FPSR.
TEST_F(ModeloPrueba, RegistrosConComaFlotante) {
    hay_double = 1;
    Rint[1] = -3;
    Rint[31] = 1234567;
    Rint[REG_FPSR] = 1;
    Rfp[0].valor = std::bit_cast<uint64_t>(1.5);
    Rfp[5].valor = std::bit_cast<uint64_t>(-2.75);
    Rfp[31].valor = std::bit_cast<uint64_t>(100.0);
    EXPECT_EQ(salida_de(imprime_reg_txt),
              std::string(REGS_ENTEROS) +
                  "Rfp[ 0]:    1.5  Rfp[ 1]:    0.0  Rfp[ 2]:    0.0  Rfp[ 3]:    0.0  \n"
                  "Rfp[ 4]:    0.0  Rfp[ 5]:   -2.8  Rfp[ 6]:    0.0  Rfp[ 7]:    0.0  \n"
                  "Rfp[ 8]:    0.0  Rfp[ 9]:    0.0  Rfp[10]:    0.0  Rfp[11]:    0.0  \n"
                  "Rfp[12]:    0.0  Rfp[13]:    0.0  Rfp[14]:    0.0  Rfp[15]:    0.0  \n"
                  "Rfp[16]:    0.0  Rfp[17]:    0.0  Rfp[18]:    0.0  Rfp[19]:    0.0  \n"
                  "Rfp[20]:    0.0  Rfp[21]:    0.0  Rfp[22]:    0.0  Rfp[23]:    0.0  \n"
                  "Rfp[24]:    0.0  Rfp[25]:    0.0  Rfp[26]:    0.0  Rfp[27]:    0.0  \n"
                  "Rfp[28]:    0.0  Rfp[29]:    0.0  Rfp[30]:    0.0  Rfp[31]:  100.0  \n"
                  "FPSR:      1  \n"
                  "\n");
}

// ---- Data memory ----------------------------------------------------------------

const std::string CABECERA_MEM = "*** MEMORIA DATOS ***\n\n";

// Rows cover 4 bytes each, from 0 to 20. A byte prints its value and character, with '.' for 0.
// Half, word, double and float values are right-aligned. A label from etiquetas replaces the blank
// name. The double at 8 fills rows 8 and 12, so row 12 is empty. The float is stored through its
// 32-bit pattern.
TEST_F(ModeloPrueba, MemoriaConDatosDeCadaAncho) {
    escribe_mem_datos(0, 'A', TIPO_BYTE);
    escribe_mem_datos(1, 0, TIPO_BYTE);  // the string's end: no control byte in the text
    escribe_mem_datos(2, -2, TIPO_HALF);
    escribe_mem_datos(4, 70000, TIPO_WORD);
    escribe_mem_datos(8, std::bit_cast<int64_t>(2.5), TIPO_DOUBLE);
    escribe_mem_datos(16, std::bit_cast<uint32_t>(1.5f), TIPO_FLOAT);
    etiquetas = {{0, "datos"}, {8, "x"}};
    SegDatos = {0, 20};
    EXPECT_EQ(salida_de(imprime_memdatos_txt),
              CABECERA_MEM +
                  "    datos: |  65(A)||   0(.)||" + blancos(11) + "-2|\n" +
                  blancos(9) + ": |" + blancos(20) + "70000|\n" +
                  "        x: |" + blancos(22) + "2.5|\n" +  // the double spans 8 to 15
                  blancos(9) + ": \n" +
                  blancos(9) + ": |" + blancos(22) + "1.5|\n" +
                  "\n");
}

// Each doubleword fills two rows, the second one empty. In these rows, 2^32 prints in hexadecimal
// as 100000000, while 2^32-1 and -1 print in decimal.
TEST_F(ModeloPrueba, MemoriaDobleEnteroEnDecimalOHexadecimal) {
    escribe_mem_datos(0, int64_t{1} << 32, TIPO_DWORD);
    escribe_mem_datos(8, (int64_t{1} << 32) - 1, TIPO_DWORD);
    escribe_mem_datos(16, -1, TIPO_DWORD);
    SegDatos = {0, 24};
    EXPECT_EQ(salida_de(imprime_memdatos_txt),
              CABECERA_MEM +
                  blancos(9) + ": |" + blancos(16) + "100000000|\n" +
                  blancos(9) + ": \n" +
                  blancos(9) + ": |" + blancos(15) + "4294967295|\n" +
                  blancos(9) + ": \n" +
                  blancos(9) + ": |" + blancos(23) + "-1|\n" +
                  blancos(9) + ": \n" +
                  "\n");
}

// A marked address gets '*' at the start of its field. Byte 7 has no printable character and shows
// '.'. The unwritten byte 1 adds nothing between the byte and the half.
TEST_F(ModeloPrueba, MemoriaMarcadaConAsterisco) {
    escribe_mem_datos(0, 7, TIPO_BYTE);
    escribe_mem_datos(2, 300, TIPO_HALF);
    escribe_mem_datos(4, 9, TIPO_WORD);
    marcas = {{0, true}, {2, true}, {4, true}};
    SegDatos = {0, 8};
    EXPECT_EQ(salida_de(imprime_memdatos_txt),
              CABECERA_MEM +
                  blancos(9) + ": |*  7(.)||*" + blancos(9) + "300|\n" +  // byte 1 holds nothing
                  blancos(9) + ": |*" + blancos(23) + "9|\n" +
                  "\n");
}

// Types are written straight into MD_tipo. Each unknown type prints "xxx" and a line break, while
// untyped bytes print nothing.
TEST_F(ModeloPrueba, MemoriaConTiposSinDatoODesconocidos) {
    MD_tipo[1] = 9;  // unknown: a marker line, one byte
    MD_tipo[2] = 200;
    SegDatos = {0, 4};  // byte 0 and 3 hold nothing
    EXPECT_EQ(salida_de(imprime_memdatos_txt),
              CABECERA_MEM + blancos(9) + ": xxx\nxxx\n\n\n");
}

// Only rows inside the memory table are printed. A segment past the end shows only the row for its
// last 4 valid bytes, and a wholly negative segment prints no rows.
TEST_F(ModeloPrueba, MemoriaFueraDeLaTablaNoSeLee) {
    SegDatos = {TAM_MEMORIA_DATOS - 4, TAM_MEMORIA_DATOS + 1000};
    EXPECT_EQ(salida_de(imprime_memdatos_txt), CABECERA_MEM + blancos(9) + ": \n\n");
    SegDatos = {-1000, -10};
    EXPECT_EQ(salida_de(imprime_memdatos_txt), CABECERA_MEM + "\n");
}

// ---- Statistics -----------------------------------------------------------------

TEST_F(ModeloPrueba, Estadisticas) {
    // The stats give CPI = 10 / 4 = 2.50 and Op. CF/Ciclo = 2 / 10 = 0.20. The last line has no
    // space after '='.
    estat = {10, 4, 3, 1, 2, 0};
    EXPECT_EQ(salida_de(imprime_final_txt),
              "*** ESTADÍSTICAS ***\n\n"
              "Ciclos= 10\n"
              "Instrucciones= 4\n"
              "Ins. Enteras= 3\n"
              "Ins. Multiciclo= 1\n"
              "CPI= 2.50\n"
              "Op. CF= 2\n"
              "Op. CF/Ciclo=0.20\n"
              "\n");
}

// With the fixture's zero counts, both ratios must print 0.00.
TEST_F(ModeloPrueba, EstadisticasSinInstruccionesNiCiclos) {
    const std::string texto = salida_de(imprime_final_txt);
    EXPECT_NE(texto.find("CPI= 0.00\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Op. CF/Ciclo=0.00\n"), std::string::npos) << texto;
}

}  // namespace
