// Memory image and register access; see memoria.h.
//
// Storage is allocated once per image at its full capacity, so the linker
// and the stages never resize it; every access is bounds-checked against
// that capacity before it touches a byte.
#include "memoria.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "estado.h"
#include "fatal.h"
#include "programa.h"
#include "textos.h"

// Keeps each image's regions as fixed-capacity byte, type-code and instruction arrays and maps
// addresses onto them. inicializa_memoria sizes that storage from tam_region and sets names and
// alignments, while the region bounds stay zero until other code sets them. Every memory read or
// write turns its address into an offset through desplazamiento_en, and the address-only data
// accessors first pass region_de_datos, which also keeps the item inside the used [inicio, final)
// of the data or stack region. A failure ends the run through fuera_de_memoria. The register
// accessors check the index and then update the value, type and flag arrays together.
memoria_t *mmem = nullptr;

static const char *const NOMBRE_REGION[NUM_REGIONES] = {"reserved", "text", "data", "stack"};
// Indexed like NOMBRE_REGION: reserved on 4096, text on 4, data and stack on 8.
static const uint32_t ALINEAMIENTO_REGION[NUM_REGIONES] = {4096, 4, 8, 8};

void inicializa_memoria(memoria_t *m) {
    for (int r = 0; r < NUM_REGIONES; r++) {
        region_t &reg = m->region[r];
        reg.inicio = reg.final = 0;
        reg.alineamiento = ALINEAMIENTO_REGION[r];
        std::snprintf(reg.nombre, sizeof reg.nombre, "%s", NOMBRE_REGION[r]);
        // Swapping in a freshly sized vector_cero replaces any earlier storage, so a second call
        // on the same image releases the old arrays and starts again from calloc's zeros.
        vector_cero<uint8_t>(static_cast<size_t>(tam_region[r])).swap(m->datos[r]);
        vector_cero<int32_t>(static_cast<size_t>(tam_region[r])).swap(m->tipo[r]);
    }
    // One record per 4 code bytes: 0x8000 / 4 gives 8192 instruction records.
    vector_cero<instruccion_t>(static_cast<size_t>(tam_region[REGION_CODIGO] / 4)).swap(m->instruc);
}

void destruye_memoria(memoria_t *m) {
    for (int r = 0; r < NUM_REGIONES; r++) {
        // Swapping with an empty vector releases the storage itself; clear() alone would keep the
        // capacity allocated.
        vector_cero<uint8_t>().swap(m->datos[r]);
        vector_cero<int32_t>().swap(m->tipo[r]);
    }
    vector_cero<instruccion_t>().swap(m->instruc);
}

[[noreturn]] static void fuera_de_memoria(const char *operacion, int64_t dir, const char *fuente,
                                          int linea) {
    std::fprintf(stderr, "ERROR (%s:%d): %s en la dirección 0x%" PRIx64
                         " fuera de la memoria del programa\n",
                 fuente, linea, operacion, static_cast<uint64_t>(dir));
    termina(1);
}

// Offset of [dir, dir + tam) inside region r's storage, or -1.
static int64_t desplazamiento_en(const memoria_t *m, int r, int64_t dir, int64_t tam) {
    // The region number comes from the caller, so indices outside 0..3 are rejected before the
    // arrays are indexed.
    if (r < 0 || r >= NUM_REGIONES) return -1;
    int64_t off = dir - m->region[r].inicio;
    int64_t capacidad = static_cast<int64_t>(m->datos[r].size());
    // Comparing off with capacidad - tam keeps the sum off + tam from being formed. With the data
    // capacity 0x6000 and tam 4, off 0x5ffc passes and 0x5ffd fails. Only the capacity is checked
    // here, not the region's used end.
    if (off < 0 || tam < 0 || off > capacidad - tam) return -1;
    return off;
}

void mem_escribe_region_instruc(memoria_t *m, int region, int64_t dir, const instruccion_t *instr) {
    // Only region 1 has instruction records, so any other region fails at once. The offset must
    // also be word-aligned relative to inicio.
    int64_t off = region == REGION_CODIGO ? desplazamiento_en(m, region, dir, 4) : -1;
    if (off < 0 || off % 4 != 0)
        fuera_de_memoria("Escritura de instrucción", dir, "memoria", __LINE__);
    m->instruc[static_cast<size_t>(off / 4)] = *instr;
}

// Stores the low tam bytes of valor, least significant first, and tags each one with tipo. The
// caller must already have validated off. Writing 0x1234 as a half puts 0x34 at off and 0x12 at
// off + 1.
static void escribe_bytes(memoria_t *m, int r, int64_t off, int64_t valor, int32_t tipo) {
    int tam = tam_dato(tipo);
    uint64_t v = static_cast<uint64_t>(valor);
    for (int i = 0; i < tam; i++) {  // little-endian, as the host reads it back
        m->datos[r][static_cast<size_t>(off + i)] = static_cast<uint8_t>(v >> (8 * i));
        m->tipo[r][static_cast<size_t>(off + i)] = tipo;
    }
}

void mem_escribe_region_datos(memoria_t *m, int region, int64_t dir, int64_t valor, int32_t tipo) {
    int tam = tam_dato(tipo);
    // A type code of width 0 is reported as an out-of-memory write, so a zero-width item never
    // passes the range check.
    int64_t off = tam > 0 ? desplazamiento_en(m, region, dir, tam) : -1;
    if (off < 0) fuera_de_memoria("Escritura de datos", dir, "memoria", __LINE__);
    escribe_bytes(m, region, off, valor, tipo);
}

int64_t mem_direccion_alineada(int64_t dir, int64_t alineamiento) {
    // Alignment 0 or 1 leaves the address unchanged. For 0x1003 and 8, resto is 3 and the result
    // is 0x1008.
    if (alineamiento <= 1) return dir;
    int64_t resto = dir % alineamiento;
    return resto == 0 ? dir : dir + (alineamiento - resto);
}

instruccion_t _lee_mem_instruc(const memoria_t *m, int64_t dir, const char *fuente, int linea) {
    int64_t off = desplazamiento_en(m, REGION_CODIGO, dir, 4);
    if (off < 0 || off % 4 != 0) fuera_de_memoria("Lectura de instrucción", dir, fuente, linea);
    return m->instruc[static_cast<size_t>(off / 4)];
}

int dir_a_region(const memoria_t *m, int64_t dir) {
    for (int r = 0; r < NUM_REGIONES; r++)
        if (dir >= m->region[r].inicio && dir < m->region[r].final) return r;
    return -1;
}

// Data accesses go to regions 2 and 3 only, within their used bounds.
static int region_de_datos(const memoria_t *m, int64_t dir, int tam) {
    int r = dir_a_region(m, dir);
    if (r != REGION_DATOS && r != REGION_PILA) return -1;
    // The whole item must end at or before final. With final 0x9010, a word at 0x900e fails
    // because 0x900e > 0x900c, even though the storage capacity would allow it.
    if (dir > m->region[r].final - tam) return -1;
    return r;
}

int64_t _lee_mem_datos(const memoria_t *m, int64_t dir, int32_t tipo, const char *fuente, int linea) {
    int tam = tam_dato(tipo);
    int r = tam > 0 ? region_de_datos(m, dir, tam) : -1;
    int64_t off = r >= 0 ? desplazamiento_en(m, r, dir, tam) : -1;
    if (off < 0) fuera_de_memoria("Lectura de datos", dir, fuente, linea);
    uint64_t v = 0;
    // Bytes are gathered from the highest down, so the byte at off ends up least significant.
    // Bytes 0xfe 0xff read as a half give 0xfffe.
    for (int i = tam - 1; i >= 0; i--) v = (v << 8) | m->datos[r][static_cast<size_t>(off + i)];
    switch (tipo) {
    // Narrowing to a signed type sign-extends: 0xfffe as a half returns -2, and byte 0x80 returns
    // -128.
    case TIPO_BYTE: return static_cast<int8_t>(v);
    case TIPO_HALF: return static_cast<int16_t>(v);
    case TIPO_WORD: return static_cast<int32_t>(v);
    default: return static_cast<int64_t>(v);  // floats: pattern in the low half
    }
}

int32_t mem_tipo_dato(const memoria_t *m, int64_t dir) {
    // Width 1 accepts any byte inside the used range. A byte that was never written still holds
    // calloc's 0.
    int r = region_de_datos(m, dir, 1);
    int64_t off = r >= 0 ? desplazamiento_en(m, r, dir, 1) : -1;
    return off < 0 ? -1 : m->tipo[r][static_cast<size_t>(off)];
}

void escribe_mem_datos(memoria_t *m, int64_t dir, int64_t valor, int32_t tipo) {
    int tam = tam_dato(tipo);
    int r = tam > 0 ? region_de_datos(m, dir, tam) : -1;
    int64_t off = r >= 0 ? desplazamiento_en(m, r, dir, tam) : -1;
    // Unlike mem_escribe_region_datos, the region is chosen from the address and limited to its
    // used bounds, not to its full capacity.
    if (off < 0) fuera_de_memoria("Escritura de datos", dir, "memoria", __LINE__);
    escribe_bytes(m, r, off, valor, tipo);
}

int tam_dato(int32_t tipo) { return tamano_tipo(tipo); }

void imprime_mapa_memoria(const programa_t *p) {
    const memoria_t &m = p->memoria;
    std::printf("*** MAPA DE MEMORIA ***\n\n");
    std::printf("  ");
    imprime_columna("Región", 10);
    std::printf(" %-10s %-10s %10s\n", "Inicio", "Fin", "Bytes");
    for (int r = 0; r < NUM_REGIONES; r++) {
        const region_t &reg = m.region[r];
        std::printf("  %-10s 0x%08" PRIx64 " 0x%08" PRIx64 " %10" PRId64 "\n", reg.nombre,
                    static_cast<uint64_t>(reg.inicio), static_cast<uint64_t>(reg.final),
                    reg.final - reg.inicio);
    }
    std::printf("\n  Objetos:\n");
    for (int i = 0; i < p->n_objetos; i++) {
        const objeto_t &o = p->objetos[i];
        std::printf("  %s\n", o.nombre);
        // For each object only the code and data regions are listed, and empty ones are skipped.
        for (int r = REGION_CODIGO; r <= REGION_DATOS; r++) {
            const region_t &reg = o.memoria.region[r];
            if (reg.final == reg.inicio) continue;
            std::printf("    %-8s 0x%08" PRIx64 " 0x%08" PRIx64 " %10" PRId64 "\n", reg.nombre,
                        static_cast<uint64_t>(reg.inicio), static_cast<uint64_t>(reg.final),
                        reg.final - reg.inicio);
        }
    }
    std::printf("\n");
}

static void comprueba_registro(int reg, int limite) {
    if (reg < 0 || reg >= limite) error_interno("memoria", __LINE__, "Registro inexistente");
}

void escribe_int_reg(int reg, int64_t valor, int32_t tipo, int flag) {
    // The integer bound admits index TAM_REGISTROS, the extra entry named fcc in nombre_int_reg.
    // The FP file has no such extra entry.
    comprueba_registro(reg, TAM_REGISTROS + 1);
    if (reg == 0) return;  // r0 always reads zero
    Rint[reg].valor.int_d = valor;
    Rint_tipo[reg] = tipo;
    Rint_dirty[reg] = flag;
}

void escribe_fp_reg(int reg, int64_t valor, int32_t tipo, int flag) {
    comprueba_registro(reg, TAM_REGISTROS);
    Rfp[reg].valor.int_d = valor;
    Rfp_tipo[reg] = tipo;
    Rfp_dirty[reg] = flag;
}

int64_t lee_int_reg(int reg, int32_t *tipo, int32_t *dirty) {
    comprueba_registro(reg, TAM_REGISTROS + 1);
    // Either out-pointer may be null, and then that field is simply not reported.
    if (tipo) *tipo = Rint_tipo[reg];
    if (dirty) *dirty = Rint_dirty[reg];
    return Rint[reg].valor.int_d;
}

int64_t lee_fp_reg(int reg, int32_t *tipo, int32_t *dirty) {
    comprueba_registro(reg, TAM_REGISTROS);
    if (tipo) *tipo = Rfp_tipo[reg];
    if (dirty) *dirty = Rfp_dirty[reg];
    return Rfp[reg].valor.int_d;
}

const std::array<const char *, TAM_REGISTROS + 1> nombre_int_reg{
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
    "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
    "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra", "fcc",
};
