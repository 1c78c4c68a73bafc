// String-keyed hash table: text keys to a text value and an optional extra
// text. Each chain is sorted by key (strcmp order) without duplicates; the
// table owns private copies of every text. Entries are never removed one
// by one; ht_destroy releases the whole table.
#pragma once

#include <cstdint>

struct ht_pair {
    char *key;
    char *value;
    char *extra;  // nullptr when absent
    ht_pair *next;
};

struct ht_table {
    int32_t size;
    ht_pair **table;
};

// nullptr when size is not positive or memory runs out.
ht_table *ht_create(int32_t size);
int32_t ht_hash(const ht_table *t, const char *key);
ht_pair *ht_newpair(const char *key, const char *value, const char *extra);
// Out of memory here ends the run: the table has no way to report it and a
// silently lost entry would make the reports lie.
void ht_set(ht_table *t, const char *key, const char *value, const char *extra);
ht_pair *ht_get(const ht_table *t, const char *key);
void ht_destroy(ht_table *t);

// Last reported value of every displayed cell, for the reports.
extern ht_table *estado_previo;
