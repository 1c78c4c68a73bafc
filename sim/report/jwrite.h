// Streaming JSON writer: the caller opens a root object or array on a
// stream and adds keys and values in order; the writer puts in the commas,
// colons, quotes and (pretty mode) line breaks and indentation, and keeps
// track of the nesting. One global writer state: one document at a time.
//
// Invariants: every character goes straight to the stream; the first error
// is sticky (later adding calls write nothing, jwEnd/jwClose return it);
// strings and keys are escaped so the document is valid JSON whatever text
// the caller passes (the jw*_raw texts are written as given).
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int JWRITE_STACK_DEPTH = 32;

// Node types (root type of jwOpen).
enum : int {
    JW_OBJECT = 1,
    JW_ARRAY = 2,
};

// Output modes.
enum : int {
    JW_COMPACT = 0,
    JW_PRETTY = 1,
};

// Error codes; texts from jwErrorToString.
enum : int {
    JWRITE_OK = 0,
    JWRITE_BUF_FULL = 1,
    JWRITE_NOT_ARRAY = 2,
    JWRITE_NOT_OBJECT = 3,
    JWRITE_STACK_FULL = 4,
    JWRITE_STACK_EMPTY = 5,
    JWRITE_NEST_ERROR = 6,
};

struct jwNodeStack {
    int nodeType;   // JW_OBJECT or JW_ARRAY
    int elementNo;  // members or elements written so far
};

struct jWriteControl {
    FILE *output;
    char tmpbuf[32];  // number text
    int error;
    int callNo;
    jwNodeStack nodeStack[JWRITE_STACK_DEPTH];  // entry 0 is the root
    int stackpos;
    int isPretty;
};

extern jWriteControl g_jWriteControl;

void jwOpen(FILE *output, int rootType, int isPretty);
int jwClose();
int jwEnd();
int jwErrorPos();
const char *jwErrorToString(int err);

// Object members: key first.
void jwObj_string(const char *key, const char *value);
void jwObj_int(const char *key, int32_t value);
void jwObj_double(const char *key, double value);
void jwObj_bool(const char *key, int oneOrZero);
void jwObj_null(const char *key);
void jwObj_raw(const char *key, const char *rawtext);
void jwObj_object(const char *key);
void jwObj_array(const char *key);

// Array elements.
void jwArr_string(const char *value);
void jwArr_int(int32_t value);
void jwArr_double(double value);
void jwArr_bool(int oneOrZero);
void jwArr_null();
void jwArr_raw(const char *rawtext);
void jwArr_object();
void jwArr_array();

// Number texts; `str` must hold 32 bytes.
char *modp_itoa10(int32_t value, char *str);
char *modp_dtoa2(double value, char *str, int prec);
