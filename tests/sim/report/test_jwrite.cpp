// The JSON writer: layout in both modes, sticky errors and their texts,
// string escaping and the number conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jwrite.h"

namespace {

// Collects what the writer sends to its stream.
class Salida {
public:
    // open_memstream gives a stream whose growing buffer and size are stored in buf_ and tam_.
    // Those two are only brought up to date by a flush or a close.
    Salida() { f_ = open_memstream(&buf_, &tam_); }
    ~Salida() {
        // The stream is closed before the buffer is freed, since closing can still update buf_.
        if (f_) std::fclose(f_);
        std::free(buf_);
    }
    FILE *f() { return f_; }
    std::string texto() {
        // Flushes first so that buf_ and tam_ cover everything written so far.
        std::fflush(f_);
        return std::string(buf_, tam_);
    }

private:
    char *buf_ = nullptr;
    size_t tam_ = 0;
    FILE *f_;
};

TEST(JWrite, DisposicionLegibleYCompacta) {
    // Writes the same tree in both modes. Pretty mode indents by four spaces per level and puts ":
    // " after keys, while an empty object stays "{}" either way.
    auto escribe = [](FILE *f, int modo) {
        jwOpen(f, JW_OBJECT, modo);
        jwObj_object("vacio");
        jwEnd();
        jwObj_object("b");
        jwObj_int("c", 1);
        jwObj_array("d");
        jwArr_string("x");
        jwArr_bool(1);
        jwArr_null();
        // jwArr_raw writes its text unchanged, so "7" appears as a bare number.
        jwArr_raw("7");
        jwArr_double(2.5);
        jwEnd();
        jwEnd();
        jwObj_bool("e", 0);
        jwObj_null("f");
        return jwClose();
    };
    Salida legible, compacta;
    EXPECT_EQ(escribe(legible.f(), JW_PRETTY), JWRITE_OK);
    EXPECT_EQ(legible.texto(),
              "{\n"
              "    \"vacio\": {},\n"
              "    \"b\": {\n"
              "        \"c\": 1,\n"
              "        \"d\": [\n"
              "            \"x\",\n"
              "            true,\n"
              "            null,\n"
              "            7,\n"
              "            2.5\n"
              "        ]\n"
              "    },\n"
              "    \"e\": false,\n"
              "    \"f\": null\n"
              "}");
    EXPECT_EQ(escribe(compacta.f(), JW_COMPACT), JWRITE_OK);
    EXPECT_EQ(compacta.texto(), "{\"vacio\":{},\"b\":{\"c\":1,\"d\":[\"x\",true,null,7,2.5]},"
                                "\"e\":false,\"f\":null}");
}

TEST(JWrite, RaizArrayVacia) {
    Salida s;
    jwOpen(s.f(), JW_ARRAY, JW_COMPACT);
    EXPECT_EQ(jwClose(), JWRITE_OK);
    EXPECT_EQ(s.texto(), "[]");
}

// Once an error is set it sticks: later calls write nothing more and return that same error.
TEST(JWrite, ClaveEnUnArrayEsElError3YLuegoNadaMas) {
    Salida s;
    jwOpen(s.f(), JW_ARRAY, JW_COMPACT);
    jwArr_int(1);
    jwObj_int("k", 2);  // still written, then the error sticks
    jwArr_int(3);
    jwObj_string("otra", "x");
    EXPECT_EQ(jwEnd(), JWRITE_NOT_OBJECT);
    EXPECT_EQ(jwClose(), JWRITE_NOT_OBJECT);
    EXPECT_EQ(jwErrorPos(), 3);
    EXPECT_STREQ(jwErrorToString(JWRITE_NOT_OBJECT), "tried to write Object key/value into Array");
    // Only "[1" and the misplaced pair reach the stream; the 3 and "otra" are dropped.
    EXPECT_EQ(s.texto(), "[1\"k\":2");
}

TEST(JWrite, TextosDeError) {
    const char *textos[] = {"OK",
                            "output buffer full",
                            "tried to write Array value into Object",
                            "tried to write Object key/value into Array",
                            "array/object nesting > JWRITE_STACK_DEPTH",
                            "stack underflow error (too many 'end's)",
                            "nesting error, not all objects closed when jwClose() called"};
    // Codes 0 to 6 have their own texts; any other code, negative ones included, gives "Unknown
    // error".
    for (int i = 0; i <= 6; i++) EXPECT_STREQ(jwErrorToString(i), textos[i]) << i;
    EXPECT_STREQ(jwErrorToString(7), "Unknown error");
    EXPECT_STREQ(jwErrorToString(-1), "Unknown error");
}

TEST(JWrite, ValorSinClaveEnUnObjetoEsElError2) {
    Salida s;
    jwOpen(s.f(), JW_OBJECT, JW_COMPACT);
    jwArr_int(1);
    EXPECT_EQ(jwClose(), JWRITE_NOT_ARRAY);
}

// The root plus JWRITE_STACK_DEPTH - 1 nested arrays brings stackpos to 31. One more is refused
// without moving stackpos, and the error shows at the next jwEnd.
TEST(JWrite, AnidamientoHasta31YLuegoError4) {
    Salida s;
    jwOpen(s.f(), JW_ARRAY, JW_COMPACT);
    for (int i = 0; i < JWRITE_STACK_DEPTH - 1; i++) jwArr_array();
    EXPECT_EQ(g_jWriteControl.error, JWRITE_OK);
    EXPECT_EQ(g_jWriteControl.stackpos, 31);
    jwArr_array();
    EXPECT_EQ(g_jWriteControl.stackpos, 31);
    EXPECT_EQ(jwEnd(), JWRITE_STACK_FULL);
}

TEST(JWrite, CerrarConUnObjetoAbiertoEsElError6SinEscribir) {
    Salida s;
    jwOpen(s.f(), JW_OBJECT, JW_PRETTY);
    jwObj_object("a");
    const std::string antes = s.texto();
    // The nesting check happens before any closing text is written, so the output is left exactly
    // as it was.
    EXPECT_EQ(jwClose(), JWRITE_NEST_ERROR);
    EXPECT_EQ(s.texto(), antes);
}

TEST(JWrite, DemasiadosEndEsElError5) {
    Salida s;
    jwOpen(s.f(), JW_OBJECT, JW_COMPACT);
    // An end at root level underflows: stackpos stays 0, and the error is returned again by
    // jwClose.
    EXPECT_EQ(jwEnd(), JWRITE_STACK_EMPTY);
    EXPECT_EQ(g_jWriteControl.stackpos, 0);
    EXPECT_EQ(jwClose(), JWRITE_STACK_EMPTY);
}

TEST(JWrite, EnteroTruncadoA32Bits) {
    Salida s;
    jwOpen(s.f(), JW_OBJECT, JW_COMPACT);
    const int64_t grande = 4294967301;  // 2^32 + 5
    // Only the low 32 bits survive the cast, so the value written is 5.
    jwObj_int("n", static_cast<int32_t>(grande));
    jwClose();
    EXPECT_EQ(s.texto(), "{\"n\":5}");
}

// Texts with quotes, backslashes, control characters or bytes that are not
// UTF-8 (a file name, a label) still give valid JSON; plain UTF-8 passes.
TEST(JWrite, CadenasEscapadas) {
    struct Caso {
        const char *texto, *json;
    };
    const Caso casos[] = {
        {"Configuración", "\"Configuración\""},
        {"a\"b", "\"a\\\"b\""},
        {"c:\\dir", "\"c:\\\\dir\""},
        {"l1\nl2\tx\r\b\f", "\"l1\\nl2\\tx\\r\\b\\f\""},
        {"\x01\x1f", "\"\\u0001\\u001f\""},
        {"<font color=\"red\">WB</font>", "\"<font color=\\\"red\\\">WB</font>\""},
        {"a\xff" "b", "\"a\\ufffdb\""},          // stray byte
        {"\xc3", "\"\\ufffd\""},                  // cut sequence
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},       // overlong '/'
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // surrogate
        {"\xe2\x80\xa8", "\"\\u2028\""},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        {"", "\"\""},
    };
    for (const Caso &c : casos) {
        Salida s;
        jwOpen(s.f(), JW_ARRAY, JW_COMPACT);
        jwArr_string(c.texto);
        jwClose();
        EXPECT_EQ(s.texto(), std::string("[") + c.json + "]") << c.texto;
    }
    Salida s;
    jwOpen(s.f(), JW_OBJECT, JW_COMPACT);
    // The key is escaped like any value, and a null string value is written as "".
    jwObj_string("k\"", nullptr);
    jwClose();
    EXPECT_EQ(s.texto(), "{\"k\\\"\":\"\"}");
}

TEST(JWrite, DoublesNoFinitosComoNull) {
    Salida s;
    jwOpen(s.f(), JW_ARRAY, JW_COMPACT);
    // Values that are not finite cannot be written as JSON numbers, so they come out as null.
    jwArr_double(NAN);
    jwArr_double(INFINITY);
    jwArr_double(-0.25);
    jwClose();
    EXPECT_EQ(s.texto(), "[null,null,-0.25]");
}

TEST(JWrite, Itoa10) {
    struct Caso {
        int32_t v;
        const char *texto;
    };
    const Caso casos[] = {{0, "0"}, {7, "7"}, {-15, "-15"}, {2147483647, "2147483647"},
                          {INT32_MIN, "-2147483648"}};
    char buf[32];
    for (const Caso &c : casos) EXPECT_STREQ(modp_itoa10(c.v, buf), c.texto);
}

TEST(JWrite, Dtoa2) {
    struct Caso {
        double v;
        int prec;
        const char *texto;
    };
    // Magnitudes such as 1e10 switch to exponent form, and trailing zeros are dropped (3.0 gives
    // "3"). A negative precision is taken as 0 (123.456 gives "123"), and 0.0000004 rounds to "0"
    // at 6 digits.
    const Caso casos[] = {
        {2.5, 6, "2.5"},
        {3.0, 6, "3"},
        {0.1, 6, "0.1"},
        {1e10, 6, "1.000000e+10"},
        {-1e10, 6, "-1.000000e+10"},
        {-0.25, 6, "-0.25"},
        {NAN, 6, "nan"},
        {0.0, 6, "0"},
        {1.05, 6, "1.05"},
        {0.0000004, 6, "0"},
        {0.0000006, 6, "0.000001"},
        {0.9999996, 6, "1"},      // the fraction's carry goes to the whole part
        {0.95, 1, "1"},           // half case: 9.5 rounds to 10, carried too
        {2.5, 0, "2"},            // halves go to the odd whole only
        {3.5, 0, "4"},
        {2.6, 0, "3"},
        {1.23456789, 12, "1.23456789"},  // precision capped at 9
        {2147483647.0, 6, "2147483647"},
        {123.456, -3, "123"},
    };
    char buf[32];
    for (const Caso &c : casos)
        EXPECT_STREQ(modp_dtoa2(c.v, buf, c.prec), c.texto) << c.v << " prec " << c.prec;
}

}  // namespace
