// Plain-text report of the in-order model; see presentacion-txt.h.
//
// Every text goes through printf with its fixed format so the layout is
// stable byte for byte. Values that cannot be shown as they are (a
// control character in a byte cell, a ratio over zero) get a printable
// stand-in rather than breaking the layout.
#include "presentacion-txt.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "mips_fp.h"
#include "mips_int.h"

namespace inorder {

// Text of a table entry, or nullptr when the value has none.
template <std::size_t N>
static const char *texto_de(const std::array<const char *, N> &tabla, int valor) {
    // Out-of-range values, negative ones included, yield nullptr. For example, salida = 4 gives no
    // output line.
    return valor >= 0 && static_cast<std::size_t>(valor) < N ? tabla[valor] : nullptr;
}

// A missing text prints nothing, so an unknown configuration code silently drops its line.
static void imprime_si_hay(const char *texto) {
    if (texto) std::printf("%s", texto);
}

// Each table is indexed by its configuration code. The entry order must follow the codes in
// modelo.h: salida 0..3, data 0..2 and control 0..8.
void imprime_inicio_txt() {
    static constexpr std::array<const char *, 4> salidas = {
        "Salida html\n",
        "Salida html: Resultados finales\n",
        "Salida texto: Tiempo ejecucion\n",
        "Salida texto: Resultados finales\n",
    };
    static constexpr std::array<const char *, 3> riesgos_datos = {
        "Riesgos de datos: Ciclos de parada\n",
        "Riesgos de datos: Cortocircuito\n",
        "Riesgos de datos: Ninguno\n",
    };
    static constexpr std::array<const char *, 9> riesgos_control = {
        "Riesgos de control: Ciclos de parada (Lat=3)\n",
        "Riesgos de control: Ciclos de parada (Lat=2)\n",
        "Riesgos de control: Ciclos de parada (Lat=1)\n",
        "Riesgos de control: Predict-not-taken (Lat=3)\n",
        "Riesgos de control: Predict-not-taken (Lat=2)\n",
        "Riesgos de control: Predict-not-taken (Lat=1)\n",
        "Riesgos de control: Salto retardado (DS=3)\n",
        "Riesgos de control: Salto retardado (DS=2)\n",
        "Riesgos de control: Salto retardado (DS=1)\n",
    };
    std::printf("\n*** CONFIGURACIÓN ***\n\n");
    imprime_si_hay(texto_de(salidas, salida));
    imprime_si_hay(texto_de(riesgos_datos, solucion_riesgos_datos));
    imprime_si_hay(texto_de(riesgos_control, solucion_riesgos_control));
    std::printf("\n");
    std::printf("Num Registros= %d\n", TAM_REGISTROS);
    std::printf("Memoria Instrucciones (KB)= %d\n", TAM_MEMORIA_INSTRUCCIONES_KB);
    std::printf("Memoria Datos (KB)= %d\n", TAM_MEMORIA_DATOS_KB);
    std::printf("Latencia operadores\n");
    std::printf("\tF_LS= %d\n", FP_LS_LAT);
    std::printf("\tF_ADD= %d\n", FP_ADD_LAT);
    std::printf("\tF_CMP= %d\n", FP_CMP_LAT);
    std::printf("\tF_MUL= %d\n", FP_MUL_LAT);
    std::printf("\n");
}

// A null text becomes "", so %-16s always gets a valid string and its column still pads to 16.
static const char *instruccion_en(long direccion) {
    const char *texto = te_instruccion(direccion);
    return texto ? texto : "";
}

// Holds a pointer rather than a value, so the static table reads each signal's current state every
// cycle.
struct senal_t {
    const char *nombre;
    const int *valor;
};

// The signals of the stage block, in the order they are printed.
static const std::array<senal_t, 16> senales = {{
    {"IFstall", &IFstall},
    {"IDstall", &IDstall},
    {"IFnop", &IFnop},
    {"IDnop", &IDnop},
    {"EXnop", &EXnop},
    {"MEMaEXalu_s", &MEMaEXalu_s},
    {"MEMaEXalu_i", &MEMaEXalu_i},
    {"MEMaEXcomp_i", &MEMaEXcomp_i},
    {"MEMaEXcomp_s", &MEMaEXcomp_s},
    {"WBaEXalu_s", &WBaEXalu_s},
    {"WBaEXalu_i", &WBaEXalu_i},
    {"WBaEXcomp_s", &WBaEXcomp_s},
    {"WBaEXcomp_i", &WBaEXcomp_i},
    {"WBaMEM", &WBaMEM},
    {"MEMaIDcomp_s", &MEMaIDcomp_s},
    {"MEMaIDcomp_i", &MEMaIDcomp_i},
}};

// The IF column shows the instruction at PC; the other columns show the address stored in each
// latch. Only signals listed in senales, and only those that are nonzero, are named.
void imprime_etapas_txt() {
    std::printf("\n");
    std::printf("\n*** Ciclo: %ld ***\n\n", Ciclo);
    std::printf("PC: %5ld\n\n", PC);
    std::printf("IF              ID              EX              MEM             WB\n");
    std::printf("%-16s", instruccion_en(PC));
    std::printf("%-16s", instruccion_en(IF_ID.dir_instruccion));
    std::printf("%-16s", instruccion_en(ID_EX.dir_instruccion));
    std::printf("%-16s", instruccion_en(EX_MEM.dir_instruccion));
    std::printf("%-16s \n", instruccion_en(MEM_WB.dir_instruccion));
    std::printf("Señales: ");
    for (const senal_t &s : senales)
        if (*s.valor) std::printf("%s ", s.nombre);
    std::printf("\n");
}

void imprime_reg_txt() {
    std::printf("*** REGISTROS ***\n\n");
    for (int i = 0; i < TAM_REGISTROS; ++i) {
        // Four registers per row: a newline follows each index where i % 4 == 3, i.e. 3, 7 and so
        // on.
        std::printf("Regs[%2d]: %5ld  ", i, static_cast<long>(Rint[i]));
        if (i % 4 == 3) std::printf("\n");
    }
    std::printf("\n");
    // Floating-point registers and FPSR appear only when the program uses floating point. Rfp
    // holds raw bits, which bit_cast reads as a double.
    if (hay_double) {
        for (int i = 0; i < TAM_REGISTROS; ++i) {
            std::printf("Rfp[%2d]: %6.1lf  ", i, std::bit_cast<double>(Rfp[i].valor));
            if (i % 4 == 3) std::printf("\n");
        }
        // FPSR is the status word stored right after the 32 integer registers.
        std::printf("FPSR: %6ld  ", static_cast<long>(Rint[REG_FPSR]));
        std::printf("\n");
    }
    std::printf("\n");
}

// ---- Data memory -------------------------------------------------------

struct celda_t {
    int tam;              // bytes the item takes
    const char *normal;   // cell around the item's text
    const char *marcada;  // the same, flagged by the reader's marker
};

// Each marked format is one column narrower than its plain one, to make room for the '*'. This
// keeps both cells the same width, for example 9 columns for a byte.
static constexpr celda_t CELDA_BYTE = {1, "|%7s|", "|*%6s|"};
static constexpr celda_t CELDA_HALF = {2, "|%13s|", "|*%12s|"};
static constexpr celda_t CELDA_ANCHA = {4, "|%25s|", "|*%24s|"};

// Only printable ASCII, 0x20 through 0x7e, is shown as is. For example, byte 10 prints as "10(.)".
static char caracter_visible(long v) {
    return v >= 0x20 && v < 0x7f ? static_cast<char>(v) : '.';
}

// Reads the low 32 bits as a single, the way singles travel in 64-bit patterns.
static float simple(int64_t v) {
    return std::bit_cast<float>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Prints the item of type `tipo` at `dir` and returns the bytes it takes.
static int imprime_dato(long dir, int tipo) {
    // Codes above TIPO_DOUBLE are not printable items. Each one prints "xxx" and takes one byte.
    if (tipo > TIPO_DOUBLE) {
        std::printf("xxx\n");
        return 1;
    }
    // No item was written here, so nothing is printed and the row is one cell shorter.
    if (tipo < 1) return 1;  // no item written here
    int marca = 0;
    const int64_t v = lee_mem_datos(dir, tipo, &marca);
    char texto[400];  // the widest double in "%5.1lf" takes 312
    // Starts from the wide cell with a size of 4. Dword, paired-single and double set the size to
    // 8 in this copy and keep the wide formats.
    celda_t celda = CELDA_ANCHA;
    switch (tipo) {
    case 1: case TIPO_BYTE:
        std::snprintf(texto, sizeof texto, "%d(%c)", static_cast<int>(v), caracter_visible(v));
        celda = CELDA_BYTE;
        break;
    case TIPO_HALF:
        std::snprintf(texto, sizeof texto, "%d", static_cast<int>(v));
        celda = CELDA_HALF;
        break;
    case TIPO_WORD:
        std::snprintf(texto, sizeof texto, "%d", static_cast<int>(v));
        break;
    case TIPO_DWORD:
        // Dwords of 2^32 or more print in hex without a prefix, so 4294967296 shows as 100000000.
        // Smaller and negative values print in decimal.
        if (v >= (int64_t{1} << 32))
            std::snprintf(texto, sizeof texto, "%lx", static_cast<unsigned long>(v));
        else
            std::snprintf(texto, sizeof texto, "%ld", static_cast<long>(v));
        celda.tam = 8;
        break;
    case TIPO_FLOAT:
        std::snprintf(texto, sizeof texto, "%5.1f", simple(v));
        break;
    case TIPO_PS:
        // Low half first. The shift moves the high half down, and simple keeps only those 32 bits.
        std::snprintf(texto, sizeof texto, "%5.1f %5.1f", simple(v), simple(v >> 32));
        celda.tam = 8;
        break;
    case TIPO_DOUBLE:
        std::snprintf(texto, sizeof texto, "%5.1lf", std::bit_cast<double>(v));
        celda.tam = 8;
        break;
    }
    std::printf(marca ? celda.marcada : celda.normal, texto);
    // The size tells the caller how many following bytes belong to this item and must be skipped.
    return celda.tam;
}

void imprime_memdatos_txt() {
    std::printf("*** MEMORIA DATOS ***\n\n");
    // Clamping keeps every MD_tipo index inside the array.
    const long inicio = SegDatos.inicio < 0 ? 0 : SegDatos.inicio;
    const long final = SegDatos.final > TAM_MEMORIA_DATOS ? TAM_MEMORIA_DATOS : SegDatos.final;
    // Bytes inside an item print nothing, but labels and newlines still follow the address. Trace
    // for a dword at 8: dir 8 prints the label and the item, and siguiente becomes 16. dir 11 ends
    // the row, dir 12 prints only its label, and dir 15 ends that row too. A start that is not
    // 4-aligned leaves its first row without a label.
    long siguiente = inicio;  // where the next item starts
    for (long dir = inicio; dir < final; ++dir) {
        if (dir % 4 == 0) {
            const char *etiqueta = te_etiqueta(dir);
            std::printf("%9s: ", etiqueta ? etiqueta : "");
        }
        if (dir == siguiente) siguiente = dir + imprime_dato(dir, MD_tipo[dir]);
        if (dir % 4 == 3) std::printf("\n");
    }
    std::printf("\n");
}

// ---- Statistics --------------------------------------------------------

static float cociente(long a, long b) {
    return b == 0 ? 0.0f : static_cast<float>(a) / static_cast<float>(b);
}

void imprime_final_txt() {
    std::printf("*** ESTADÍSTICAS ***\n\n");
    std::printf("Ciclos= %ld\n", estat.ciclos);
    std::printf("Instrucciones= %ld\n", estat.instrucciones);
    std::printf("Ins. Enteras= %ld\n", estat.ins_enteras);
    std::printf("Ins. Multiciclo= %ld\n", estat.ins_multiciclo);
    std::printf("CPI= %1.2f\n", cociente(estat.ciclos, estat.instrucciones));
    std::printf("Op. CF= %ld\n", estat.op_cf);
    std::printf("Op. CF/Ciclo=%1.2f\n", cociente(estat.op_cf, estat.ciclos));
    std::printf("\n");
}

}  // namespace inorder
