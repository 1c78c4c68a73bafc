// Test support; see modelo_prueba.h. The machine itself is the program's
// (maquina.cpp); here only the data memory, texts and traces, kept in maps
// the tests can fill and read.
#include "modelo_prueba.h"

#include <algorithm>

// Global containers that tests fill before a call and inspect after it. reinicia_modelo empties
// all five.
std::vector<std::string> trazas;
std::map<long, uint8_t> memoria_datos;
std::map<long, bool> marcas;
std::map<long, std::string> etiquetas;
std::map<long, std::string> textos_instruccion;

namespace inorder {

// ---- Traces, memory, texts -------------------------------------------------

void write_log_1(const char *texto) { trazas.emplace_back(texto); }

void write_log_2(const char *texto, int registro) {
    trazas.push_back(std::string(texto) + " " + std::to_string(registro));
}

// Type code 1 is one byte wide, and every other code takes its width from tamano_tipo.
static int tamano(int tipo) { return tipo == 1 ? 1 : tamano_tipo(tipo); }

// Bytes are assembled little-endian: the loop shifts in the highest address first, so the byte at
// direccion ends up least significant and an absent byte reads as 0. For a two-byte type with 0x34
// at 10 and 0x12 at 11, the read gives 0x1234.
int64_t lee_mem_datos(long direccion, int tipo, int *marca) {
    const int n = tamano(tipo);
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        auto b = memoria_datos.find(direccion + i);
        v = v << 8 | (b == memoria_datos.end() ? 0 : b->second);
    }
    const bool entero = tipo >= 1 && tipo <= TIPO_DWORD;
    // Integer types narrower than 8 bytes are sign-extended from their top bit, so a one-byte 0xff
    // reads as -1. Float types are returned unextended.
    if (entero && n < 8 && (v >> (8 * n - 1) & 1)) v |= ~uint64_t{0} << (8 * n);
    *marca = marcas.count(direccion) ? 1 : 0;
    return static_cast<int64_t>(v);
}

void escribe_mem_datos(long direccion, int64_t valor, int tipo) {
    const uint64_t v = static_cast<uint64_t>(valor);
    for (int i = 0; i < tamano(tipo); ++i) {
        // The map stores every byte, even outside TAM_MEMORIA_DATOS. Only in-range addresses also
        // record their type in MD_tipo and go through marca_tipo_escrito.
        memoria_datos[direccion + i] = static_cast<uint8_t>(v >> (8 * i));
        const long d = direccion + i;
        if (d < 0 || d >= TAM_MEMORIA_DATOS) continue;
        MD_tipo[d] = static_cast<uint8_t>(tipo);
        marca_tipo_escrito(d);
    }
}

// An unknown address gives an empty string. The pointer points into the map entry, so it is valid
// only while that entry is unchanged.
const char *te_etiqueta(long direccion) {
    auto e = etiquetas.find(direccion);
    return e == etiquetas.end() ? "" : e->second.c_str();
}

const char *te_instruccion(long direccion) {
    auto t = textos_instruccion.find(direccion);
    return t == textos_instruccion.end() ? "" : t->second.c_str();
}

}  // namespace inorder

// ---- Reset -------------------------------------------------------------------

void reinicia_modelo() {
    // The machine is reset before the test maps are emptied.
    reinicia_maquina();
    trazas.clear();
    memoria_datos.clear();
    marcas.clear();
    etiquetas.clear();
    textos_instruccion.clear();
}

// The format comes from busca_operacion, and an unknown opcode falls back to register format.
latch_t instr(int codop, int rd, int rs, int rt, int64_t inmediato) {
    latch_t l;
    l.codop = static_cast<uint8_t>(codop);
    const operacion_t *o = busca_operacion(codop);
    l.formato = o ? o->formato : FORMATO_REGISTRO;
    l.Rdestino = static_cast<uint8_t>(rd);
    l.Rfuente1 = static_cast<uint8_t>(rs);
    l.Rfuente2 = static_cast<uint8_t>(rt);
    l.inmediato = inmediato;
    return l;
}

// Throwing lets a fatal stop unwind into the test, where the Fallo can be caught and its text and
// status checked.
static void lanza_fallo(const char *texto, int estado) { throw Fallo{texto, estado}; }

void ModeloPrueba::SetUp() {
    reinicia_modelo();
    pon_manejador_fallo(lanza_fallo);
}

// The handler is cleared so that it does not outlive the fixture whose tests catch its exceptions.
void ModeloPrueba::TearDown() { pon_manejador_fallo(nullptr); }
