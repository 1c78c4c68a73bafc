// Symbol table: labels, references and symbols of each object, and the
// program's symbol list; see simbolos.h. Lookups while linking go through
// hash indexes built per call, so linking stays linear in the number of
// labels and references.
#include "simbolos.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fatal.h"

namespace {

// Formats the message into 512 bytes, truncating anything longer, then prints "file:line. Error:
// message" on stderr and ends the run with status 1. The format attribute has the compiler check
// arguments from the third on against the format string.
[[noreturn]] __attribute__((format(printf, 3, 4))) void error_simbolo(const objeto_t *o,
                                                                       int64_t linea,
                                                                       const char *formato, ...) {
    char mensaje[512];
    va_list args;
    va_start(args, formato);
    std::vsnprintf(mensaje, sizeof mensaje, formato, args);
    va_end(args);
    std::fprintf(stderr, "%s:%" PRId64 ". Error: %s\n", o->nombre, linea, mensaje);
    termina(1);
}

// Unlinks the head and deletes it until the list is empty, leaving *lista null. It works for any
// node type with a `sig` link.
template <typename T> void libera_lista(T **lista) {
    while (T *n = *lista) {
        *lista = n->sig;
        delete n;
    }
}

// emplace keeps the first node seen for a name. The lists are newest first, so when a name
// repeats, the label inserted last wins.
std::unordered_map<std::string, const etiqueta_t *> indice_etiquetas(const objeto_t *o) {
    std::unordered_map<std::string, const etiqueta_t *> indice;
    for (const etiqueta_t *e = o->etiquetas; e; e = e->sig) indice.emplace(e->nombre, e);
    return indice;
}

// While linking, the region starts are already absolute, so adding the object-relative offset
// gives the final address.
int64_t direccion_absoluta(const memoria_t *m, const etiqueta_t *e) {
    return m->region[e->region].inicio + e->direccion;
}

// Keeps the low 16 bits and reads them as signed. For example, 0x1234ABCD keeps 0xABCD, which
// becomes -21555.
int16_t bajos_16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xffff)); }

// Writes the value the reference asks for into its instruction.
void resuelve(const objeto_t *o, memoria_t *m, const referencia_t *r, int64_t valor) {
    // Instructions are 4 bytes each, so for example address 12 is instruc[3]. A negative,
    // out-of-range or non-code address is an internal error.
    const size_t indice = static_cast<size_t>(r->direccion / 4);
    if (r->region != REGION_CODIGO || r->direccion < 0 || indice >= m->instruc.size())
        error_interno("simbolos", __LINE__, "Referencia fuera de la región de código");
    instruccion_t &ins = m->instruc[indice];
    switch (r->tipo) {
    case REF_LO: ins.inmediato = bajos_16(valor); break;
    // For example, 0x00401234 >> 16 gives 0x0040, so the immediate is 64.
    case REF_HI: ins.inmediato = bajos_16(valor >> 16); break;
    case REF_SALTO:
        // The displacement is measured from the instruction after the reference: code start +
        // offset + 4. For example, with code at 0x1000, a reference at offset 8 jumping to 0x1000
        // stores 0x1000 - 0x100C = -12. Only the low 16 bits are kept.
        ins.inmediato = bajos_16(valor - (m->region[REGION_CODIGO].inicio + r->direccion + 4));
        break;
    case REF_DESP:
        // Sign-extended when used: a larger address would point elsewhere.
        if (valor < INT16_MIN || valor > INT16_MAX)
            error_simbolo(o, r->linea,
                          "La dirección de '%s' (0x%" PRIx64 ") no cabe en un desplazamiento de 16 bits",
                          r->nombre.c_str(), valor);
        ins.inmediato = static_cast<int16_t>(valor);
        break;
    default: error_interno("simbolos", __LINE__, "Tipo de referencia desconocido");
    }
}

// Gives the strict ordering stable_sort needs. When exactly one symbol is a boundary symbol,
// returning fb puts the user label first. The check global > global puts globals before locals.
bool precede(const simbolo_t *a, const simbolo_t *b) {
    if (a->valor != b->valor) return a->valor < b->valor;
    const bool fa = a->region == REGION_FRONTERA, fb = b->region == REGION_FRONTERA;
    if (fa != fb) return fb;
    if (a->global != b->global) return a->global > b->global;
    return a->nombre < b->nombre;
}

}  // namespace

// Prepends without checking for an existing name.
void ts_inserta_etiqueta(objeto_t *o, const char *nombre, int64_t dir, int region, int64_t linea) {
    o->etiquetas = new etiqueta_t{nombre, dir, region, linea, o->etiquetas};
}

void ts_inserta_referencia(objeto_t *o, const char *nombre, int region, int64_t dir, int tipo,
                           int flag, int64_t linea) {
    o->referencias = new referencia_t{nombre, region, dir, tipo, flag, linea, o->referencias};
}

// A linear scan makes a repeated .globl a no-op. The new symbol starts as global, with value 0 and
// the boundary region, until ts_resuelve_simbolos fills in its label's address and region.
void ts_inserta_simbolo(objeto_t *o, const char *nombre, int64_t linea) {
    for (const simbolo_t *s = o->simbolos; s; s = s->sig)
        if (s->nombre == nombre) return;
    o->simbolos = new simbolo_t{nombre, 0, 1, REGION_FRONTERA, linea, o->simbolos};
}

simbolo_t *nuevo_simbolo(const char *nombre, int64_t valor, int global) {
    return new simbolo_t{nombre, valor, global, REGION_FRONTERA, 0, nullptr};
}

void ts_resuelve_referencias_locales(objeto_t *o, memoria_t *m) {
    const auto etiquetas = indice_etiquetas(o);
    // `enlace` points at the link that reaches the current node, so a resolved reference is
    // unlinked in place. References naming no local label stay, in their order, for
    // ts_resuelve_referencias_globales.
    referencia_t **enlace = &o->referencias;
    while (referencia_t *r = *enlace) {
        auto e = etiquetas.find(r->nombre);
        if (e == etiquetas.end()) {
            enlace = &r->sig;
            continue;
        }
        resuelve(o, m, r, direccion_absoluta(m, e->second));
        *enlace = r->sig;
        delete r;
    }
}

void ts_resuelve_simbolos(objeto_t *o, memoria_t *m) {
    const auto etiquetas = indice_etiquetas(o);
    for (simbolo_t *s = o->simbolos; s; s = s->sig) {
        auto e = etiquetas.find(s->nombre);
        if (e == etiquetas.end())
            error_simbolo(o, s->linea, "Etiqueta global '%s' sin definir", s->nombre.c_str());
        s->valor = direccion_absoluta(m, e->second);
        // The symbol takes its label's region, so it stops being REGION_FRONTERA and sorts as a
        // user label.
        s->region = e->second->region;
    }
}

void ts_inserta_simbolos_locales(objeto_t *o, memoria_t *m) {
    // .globl names are already symbols, so collecting them first keeps an exported label from
    // being added a second time as a local.
    std::unordered_set<std::string> globales;
    for (const simbolo_t *s = o->simbolos; s; s = s->sig) globales.insert(s->nombre);
    for (const etiqueta_t *e = o->etiquetas; e; e = e->sig)
        if (!globales.count(e->nombre))
            o->simbolos = new simbolo_t{e->nombre, direccion_absoluta(m, e), 0, e->region,
                                        e->linea, o->simbolos};
}

// The first loop both finds the tail and checks each incoming global against the globals already
// in `ts`. A local may share a global's name. `o` serves only the message.
void ts_mueve_simbolos(objeto_t *o, simbolo_t **ts, simbolo_t **simbolos) {
    std::unordered_set<std::string> globales;
    for (const simbolo_t *s = *ts; s; s = s->sig)
        if (s->global) globales.insert(s->nombre);
    simbolo_t *ultimo = nullptr;
    for (simbolo_t *s = *simbolos; s; s = s->sig) {
        if (s->global && globales.count(s->nombre))
            error_simbolo(o, s->linea, "Símbolo global '%s' definido más de una vez",
                          s->nombre.c_str());
        ultimo = s;
    }
    // An empty object list leaves `ts` unchanged.
    if (!ultimo) return;
    // Splices the whole object list in front of `ts` and empties *simbolos, so those nodes are now
    // owned and released through `ts`.
    ultimo->sig = *ts;
    *ts = *simbolos;
    *simbolos = nullptr;
}

void ts_libera_etiquetas(etiqueta_t **etiquetas) { libera_lista(etiquetas); }
void ts_libera_referencias(referencia_t **referencias) { libera_lista(referencias); }
void ts_libera_simbolos(simbolo_t **simbolos) { libera_lista(simbolos); }

void ts_ordena_simbolos(simbolo_t **ts) {
    std::vector<simbolo_t *> v;
    for (simbolo_t *s = *ts; s; s = s->sig) v.push_back(s);
    // The sort is stable, so symbols that compare equal keep their previous relative order.
    std::stable_sort(v.begin(), v.end(), precede);
    // Relinks the nodes in sorted order without allocating, and ends the list with a null link.
    simbolo_t **enlace = ts;
    for (simbolo_t *s : v) {
        *enlace = s;
        enlace = &s->sig;
    }
    *enlace = nullptr;
}

void ts_resuelve_referencias_globales(simbolo_t *ts, objeto_t *o, memoria_t *m) {
    std::unordered_map<std::string, const simbolo_t *> globales;
    std::unordered_set<std::string> locales;
    for (const simbolo_t *s = ts; s; s = s->sig) {
        if (s->global)
            globales.emplace(s->nombre, s);
        else
            locales.insert(s->nombre);
    }
    // Every reference that names a global is still resolved. Among unresolved ones the lowest line
    // is kept; with a newest-first list, <= makes a tie go to the one inserted earliest.
    const referencia_t *sin_resolver = nullptr;  // the first in the file is reported
    for (const referencia_t *r = o->referencias; r; r = r->sig) {
        auto s = globales.find(r->nombre);
        if (s != globales.end())
            resuelve(o, m, r, s->second->valor);
        else if (!sin_resolver || r->linea <= sin_resolver->linea)
            sin_resolver = r;
    }
    if (sin_resolver) {
        const char *nombre = sin_resolver->nombre.c_str();
        // A name known here only as a local symbol gets the message pointing at the missing
        // .globl, rather than "undefined".
        if (locales.count(nombre))
            error_simbolo(o, sin_resolver->linea,
                          "La etiqueta '%s' no es global (falta .globl en su fichero)", nombre);
        error_simbolo(o, sin_resolver->linea, "Etiqueta '%s' sin definir", nombre);
    }
    // Every reference has now been written or reported, so the list is released.
    ts_libera_referencias(&o->referencias);
}

// The first global match returns at once. Otherwise the first local match in list order is
// returned, or nullptr.
simbolo_t *ts_busca_simbolo(simbolo_t *ts, const char *nombre) {
    simbolo_t *local = nullptr;
    for (simbolo_t *s = ts; s; s = s->sig) {
        if (s->nombre != nombre) continue;
        if (s->global) return s;
        if (!local) local = s;
    }
    return local;
}

const char *ts_simbolo_direccion(const simbolo_t *ts, int64_t dir) {
    // A linear scan in list order. After ts_ordena_simbolos the first symbol found at an address
    // is the one that sorts first there.
    for (const simbolo_t *s = ts; s; s = s->sig)
        if (s->valor == dir) return s->nombre.c_str();
    return nullptr;
}

bool ts_busca_direccion(const simbolo_t *ts, const char *nombre, int64_t *dir) {
    // The search only reads the list.
    const simbolo_t *s = ts_busca_simbolo(const_cast<simbolo_t *>(ts), nombre);
    if (s && dir) *dir = s->valor;
    return s != nullptr;
}

void ts_libera_objeto(objeto_t *o) {
    ts_libera_etiquetas(&o->etiquetas);
    ts_libera_referencias(&o->referencias);
    ts_libera_simbolos(&o->simbolos);
}

void libera_programa(programa_t *p) {
    // Releases each object's lists, then the array and the program list. The count and pointers
    // are reset, so a second call finds nothing to release.
    for (int i = 0; i < p->n_objetos; i++) ts_libera_objeto(&p->objetos[i]);
    delete[] p->objetos;
    p->objetos = nullptr;
    p->n_objetos = 0;
    ts_libera_simbolos(&p->ts);
}
