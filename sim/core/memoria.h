// Memory image of an object or of the linked program, and the accessors of
// the architectural registers.
//
// Four regions: 0 reserved, 1 code, 2 data, 3 stack. Each region has a
// fixed storage of tam_region[r] bytes, indexed by (address - inicio); a
// type code is kept per data byte and region 1 keeps one instruction record
// per 4 bytes. No access ever touches storage outside those arrays: a bad
// address ends the run with a message naming the caller.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "instruccion.h"

constexpr int NUM_REGIONES = 4;
enum : int {
    REGION_RESERVADA = 0,
    REGION_CODIGO = 1,
    REGION_DATOS = 2,
    REGION_PILA = 3,
};

// Fixed layout of a linked program.
constexpr int64_t DIR_INICIO_CODIGO = 0x1000;
constexpr int64_t DIR_INICIO_PILA = 0xfff8;
constexpr int64_t DIR_FIN_PILA = 0x10000;

// Capacity in bytes of each region. Code and data together, each aligned
// to 0x1000, always end below the stack: 0x1000 + 0x8000 + 0x6000 < 0xfff8.
inline constexpr std::array<int64_t, NUM_REGIONES> tam_region{0x1000, 0x8000, 0x6000, 0x8};

struct region_t {
    int64_t inicio;        // first address
    int64_t final;         // one past the last used byte
    uint32_t alineamiento; // placement alignment used by the linker
    char nombre[16];       // "reserved", "text", "data", "stack"
};

// Storage that starts as zero bytes straight from calloc: an image is
// mostly never touched (a program uses little of its regions), and writing
// the zeros by hand would touch every page of every object and of the
// program at start. Only for types whose value-initialised form is all
// zero bytes.
template <class T>
struct asignador_cero {
    using value_type = T;
    static_assert(std::is_trivial_v<T>, "value-initialised means all zero bytes");
    asignador_cero() = default;
    template <class U>
    asignador_cero(const asignador_cero<U> &) {}
    T *allocate(size_t n) {
        void *p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) { std::free(p); }
    // A value-initialised element is already there.
    template <class U>
    void construct(U *) {}
    template <class U, class... A>
    void construct(U *p, A &&...a) {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    bool operator==(const asignador_cero<U> &) const { return true; }
};
template <class T>
using vector_cero = std::vector<T, asignador_cero<T>>;

struct memoria_t {
    std::array<region_t, NUM_REGIONES> region;
    std::array<vector_cero<uint8_t>, NUM_REGIONES> datos;  // tam_region[r] bytes
    std::array<vector_cero<int32_t>, NUM_REGIONES> tipo;   // one type code per byte
    vector_cero<instruccion_t> instruc;                    // region 1: tam_region[1] / 4
};

// The linked program's image, used by the stages and reports.
extern memoria_t *mmem;

void inicializa_memoria(memoria_t *m);
void destruye_memoria(memoria_t *m);

// Writes at an address of the given region (object-relative for objects).
void mem_escribe_region_instruc(memoria_t *m, int region, int64_t dir, const instruccion_t *instr);
void mem_escribe_region_datos(memoria_t *m, int region, int64_t dir, int64_t valor, int32_t tipo);

// `dir` rounded up to a multiple of `alineamiento` (a power of two).
int64_t mem_direccion_alineada(int64_t dir, int64_t alineamiento);

// Reads by address. Bytes, halves and words come back sign-extended; a
// float comes back as its bit pattern in the low half, the high half zero.
// The type code only gives the width: reading a word out of a dword is
// allowed. An address outside the image ends the run naming the caller.
instruccion_t _lee_mem_instruc(const memoria_t *m, int64_t dir, const char *fuente, int linea);
int64_t _lee_mem_datos(const memoria_t *m, int64_t dir, int32_t tipo, const char *fuente, int linea);
#define lee_mem_instruc(m, dir) _lee_mem_instruc((m), (dir), __FILE__, __LINE__)
#define lee_mem_datos(m, dir, tipo) _lee_mem_datos((m), (dir), (tipo), __FILE__, __LINE__)

// Type code stored at a data address (0 when never written), or -1 outside
// the data and stack regions.
int32_t mem_tipo_dato(const memoria_t *m, int64_t dir);

// Writes an item of the type's width at a data or stack address.
void escribe_mem_datos(memoria_t *m, int64_t dir, int64_t valor, int32_t tipo);

// Region whose [inicio, final) holds the address, or -1.
int dir_a_region(const memoria_t *m, int64_t dir);

// Size in bytes of an item of the type code (0 for codes outside 2..8).
int tam_dato(int32_t tipo);

struct programa_t;
// Prints the linked program's regions and bounds.
void imprime_mapa_memoria(const programa_t *programa);

// Architectural registers. The flag is 1 for values written while running
// (system calls), 0 for presets; reads return it as `dirty`.
void escribe_int_reg(int reg, int64_t valor, int32_t tipo, int flag);
void escribe_fp_reg(int reg, int64_t valor, int32_t tipo, int flag);
int64_t lee_int_reg(int reg, int32_t *tipo, int32_t *dirty);
int64_t lee_fp_reg(int reg, int32_t *tipo, int32_t *dirty);

// Symbolic names of the integer registers (index 32: the FP condition flag).
extern const std::array<const char *, TAM_REGISTROS + 1> nombre_int_reg;
