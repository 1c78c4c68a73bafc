// String-keyed table: hash arithmetic, sorted chains, extra-text rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ht.h"

namespace {

struct Tabla {
    ht_table *t;
    explicit Tabla(int32_t n) : t(ht_create(n)) {}
    ~Tabla() { ht_destroy(t); }
};

// Keys of one chain, in order.
std::string cadena(const ht_table *t, int32_t cubo) {
    std::string s;
    for (ht_pair *p = t->table[cubo]; p; p = p->next) s += std::string(p->key) + ",";
    return s;
}

TEST(TablaHash, CreacionInvalida) {
    EXPECT_EQ(ht_create(0), nullptr);
    EXPECT_EQ(ht_create(-3), nullptr);
}

TEST(TablaHash, Cubos) {
    Tabla t(128);
    EXPECT_EQ(ht_hash(t.t, "abc"), 99);
    EXPECT_EQ(ht_hash(t.t, "RS1.op"), 112);
    EXPECT_EQ(ht_hash(t.t, "RS2.op"), 112);
    EXPECT_EQ(ht_hash(t.t, ""), 0);
    // Bytes above 0x7f count as negative: h = 0 * 256 + (-1) wraps to all
    // ones, which also stops the loop.
    EXPECT_EQ(ht_hash(t.t, "\xff"), static_cast<int32_t>(UINT64_MAX % 128));
    // Only the last eight bytes count.
    EXPECT_EQ(ht_hash(t.t, "xxxxxxxxxABCDEFGH"), ht_hash(t.t, "ABCDEFGH"));
}

TEST(TablaHash, CadenaOrdenadaEnCualquierOrden) {
    for (bool inverso : {false, true}) {
        Tabla t(128);
        ht_set(t.t, inverso ? "RS2.op" : "RS1.op", "a", nullptr);
        ht_set(t.t, inverso ? "RS1.op" : "RS2.op", "b", nullptr);
        EXPECT_EQ(cadena(t.t, 112), "RS1.op,RS2.op,");
        ASSERT_NE(ht_get(t.t, "RS1.op"), nullptr);
        ASSERT_NE(ht_get(t.t, "RS2.op"), nullptr);
        EXPECT_STREQ(ht_get(t.t, inverso ? "RS2.op" : "RS1.op")->value, "a");
        // Smaller than every key of the chain: stops at the head.
        EXPECT_EQ(ht_get(t.t, "RS0.op"), nullptr);
        EXPECT_EQ(ht_get(t.t, "RS3.op"), nullptr);
    }
}

TEST(TablaHash, InsercionEnMedioYSinDuplicados) {
    Tabla t(1);
    for (const char *k : {"d", "b", "a", "c", "b"}) ht_set(t.t, k, k, nullptr);
    EXPECT_EQ(cadena(t.t, 0), "a,b,c,d,");
}

TEST(TablaHash, ReglasDelTextoExtra) {
    Tabla t(16);
    ht_set(t.t, "k", "v1", "");
    ASSERT_NE(ht_get(t.t, "k")->extra, nullptr);  // new entry: empty extra kept
    EXPECT_STREQ(ht_get(t.t, "k")->extra, "");
    ht_set(t.t, "k", "v2", "clase");
    EXPECT_STREQ(ht_get(t.t, "k")->extra, "clase");
    EXPECT_STREQ(ht_get(t.t, "k")->value, "v2");
    ht_set(t.t, "k", "v3", "");
    EXPECT_EQ(ht_get(t.t, "k")->extra, nullptr);  // replaced: empty means absent
    ht_set(t.t, "k", "v4", "x");
    ht_set(t.t, "k", "v5", nullptr);
    EXPECT_EQ(ht_get(t.t, "k")->extra, nullptr);
    ht_set(t.t, "n", "v", nullptr);
    EXPECT_EQ(ht_get(t.t, "n")->extra, nullptr);
}

TEST(TablaHash, CopiasPropias) {
    Tabla t(8);
    char clave[] = "clave", valor[] = "valor";
    ht_set(t.t, clave, valor, nullptr);
    std::strcpy(valor, "otro!");
    clave[0] = 'X';
    ASSERT_NE(ht_get(t.t, "clave"), nullptr);
    EXPECT_STREQ(ht_get(t.t, "clave")->value, "valor");
    ht_pair *p = ht_newpair("a", "b", nullptr);
    EXPECT_EQ(p->next, nullptr);
    EXPECT_EQ(p->extra, nullptr);
    free(p->key);
    free(p->value);
    free(p);
}

}  // namespace
