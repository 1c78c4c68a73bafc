// String-keyed hash table; see ht.h.
#include "ht.h"

#include <cstdlib>
#include <cstring>

#include "fatal.h"

ht_table *estado_previo = nullptr;

ht_table *ht_create(int32_t size) {
    if (size <= 0) return nullptr;
    ht_table *t = static_cast<ht_table *>(std::malloc(sizeof(ht_table)));
    if (!t) return nullptr;
    t->table = static_cast<ht_pair **>(std::calloc(static_cast<size_t>(size), sizeof(ht_pair *)));
    if (!t->table) {
        std::free(t);
        return nullptr;
    }
    t->size = size;
    return t;
}

// Reads the key as a base-256 number, with bytes above 127 counted as negative, and reduces it
// modulo the size; e.g. "AB" with size 10 gives 65*256+66 = 16706, bucket 6.
int32_t ht_hash(const ht_table *t, const char *key) {
    uint64_t h = 0;
    for (const char *p = key; *p && h != UINT64_MAX; p++)
        h = h * 256 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*p)));
    return static_cast<int32_t>(h % static_cast<uint64_t>(t->size));
}

// Returns nullptr when allocation fails, and each caller checks for it.
static char *copia(const char *s) {
    size_t n = std::strlen(s) + 1;
    char *c = static_cast<char *>(std::malloc(n));
    if (c) std::memcpy(c, s, n);
    return c;
}

static void libera_pair(ht_pair *p) {
    std::free(p->key);
    std::free(p->value);
    std::free(p->extra);
    std::free(p);
}

ht_pair *ht_newpair(const char *key, const char *value, const char *extra) {
    ht_pair *p = static_cast<ht_pair *>(std::calloc(1, sizeof(ht_pair)));
    if (!p) return nullptr;
    p->key = copia(key);
    p->value = copia(value);
    p->extra = extra ? copia(extra) : nullptr;
    // calloc zeroed every field, so libera_pair can free a half-built pair whose failed copies are
    // still null.
    if (!p->key || !p->value || (extra && !p->extra)) {
        libera_pair(p);
        return nullptr;
    }
    return p;
}

[[noreturn]] static void sin_memoria() {
    error_interno("ht", __LINE__, "Memoria agotada en la tabla de estados");
}

void ht_set(ht_table *t, const char *key, const char *value, const char *extra) {
    // Keeps a pointer to the link itself, so inserting at the chain's head or in its middle is the
    // same store.
    ht_pair **enlace = &t->table[ht_hash(t, key)];
    while (*enlace && std::strcmp((*enlace)->key, key) < 0) enlace = &(*enlace)->next;
    ht_pair *p = *enlace;
    if (p && std::strcmp(p->key, key) == 0) {
        // Both copies are made before the old texts are freed, so the pair is never left pointing
        // at freed memory.
        char *nuevo = copia(value);
        // On update an empty extra is stored as absent (nullptr).
        char *nuevo_extra = extra && *extra ? copia(extra) : nullptr;
        if (!nuevo || (extra && *extra && !nuevo_extra)) sin_memoria();
        std::free(p->value);
        std::free(p->extra);
        p->value = nuevo;
        p->extra = nuevo_extra;
        return;
    }
    ht_pair *n = ht_newpair(key, value, extra);
    if (!n) sin_memoria();
    // Goes before the first larger key, keeping the chain sorted.
    n->next = p;
    *enlace = n;
}

ht_pair *ht_get(const ht_table *t, const char *key) {
    ht_pair *p = t->table[ht_hash(t, key)];
    while (p && std::strcmp(p->key, key) < 0) p = p->next;
    return p && std::strcmp(p->key, key) == 0 ? p : nullptr;
}

void ht_destroy(ht_table *t) {
    if (!t) return;
    for (int32_t i = 0; i < t->size; i++) {
        ht_pair *p = t->table[i];
        while (p) {
            ht_pair *sig = p->next;
            libera_pair(p);
            p = sig;
        }
    }
    std::free(t->table);
    std::free(t);
}
