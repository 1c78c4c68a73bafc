// Streaming JSON writer; see jwrite.h. Nothing is buffered here except the
// number text, which is bounded: a conversion that would not fit records
// JWRITE_BUF_FULL instead of writing past it.
#include "jwrite.h"

#include <cmath>
#include <cstring>

// The single writer state that every function here reads and changes. Having static storage, it
// starts zeroed, so `output` is null until the first jwOpen and the put functions write nothing
// before then.
jWriteControl g_jWriteControl;

// With no stream set (before jwOpen, or after jwOpen was given a null stream), the character is
// dropped rather than written.
static void jwPutch(char c) {
    if (g_jWriteControl.output) std::fputc(c, g_jWriteControl.output);
}

static void jwPutraw(const char *str) {
    if (g_jWriteControl.output && str) std::fputs(str, g_jWriteControl.output);
}

// Length of the valid UTF-8 sequence at `s`, or 0 when the bytes there do
// not form one (overlong forms, surrogates and values past U+10FFFF
// included).
static int longitud_utf8(const unsigned char *s) {
    // Only these lead bytes can start a valid sequence. 0xC0 and 0xC1 could only begin overlong
    // two-byte forms, and a lead of 0xF5 or above would decode past U+10FFFF. Any other byte, a
    // lone continuation byte included, returns 0.
    unsigned char c = s[0];
    int n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Each continuation byte adds six bits. Example E2 80 A8: cp starts as 2, becomes 2<<6|0 =
    // 0x80, then 0x80<<6|0x28 = 0x2028, with n = 3.
    for (int i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;  // also stops at the terminator
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // The smallest code point each length may carry, indexed by n; a smaller one is overlong.
    // Example E0 80 80 decodes to 0, below 0x800, so it returns 0.
    static const uint32_t minimo[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimo[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// A quoted string. Quotes, backslashes and control characters are escaped;
// so are U+2028/U+2029, which end a line in older JavaScript, since the
// document is loaded as a script. A byte that is not valid UTF-8 becomes
// U+FFFD: a JSON text must be UTF-8.
static void jwPutstr(const char *str) {
    jwPutch('"');
    // A null string is written as the empty string "".
    const unsigned char *s = reinterpret_cast<const unsigned char *>(str ? str : "");
    while (*s) {
        unsigned char c = *s;
        if (c < 0x80) {
            switch (c) {
            case '"': jwPutraw("\\\""); break;
            case '\\': jwPutraw("\\\\"); break;
            case '\b': jwPutraw("\\b"); break;
            case '\f': jwPutraw("\\f"); break;
            case '\n': jwPutraw("\\n"); break;
            case '\r': jwPutraw("\\r"); break;
            case '\t': jwPutraw("\\t"); break;
            default:
                if (c < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", c);
                    jwPutraw(u);
                } else {
                    jwPutch(static_cast<char>(c));
                }
            }
            s++;
            continue;
        }
        int n = longitud_utf8(s);
        // Only the one bad byte is replaced before scanning resumes. The continuation bytes that
        // follow it fail as leads too, so each of them also becomes U+FFFD.
        if (n == 0) {
            jwPutraw("\\ufffd");
            s++;
        } else if (n == 3 && s[0] == 0xE2 && s[1] == 0x80 && (s[2] == 0xA8 || s[2] == 0xA9)) {
            jwPutraw(s[2] == 0xA8 ? "\\u2028" : "\\u2029");
            s += 3;
        } else {
            // A valid sequence is copied byte for byte, not escaped.
            for (int i = 0; i < n; i++) jwPutch(static_cast<char>(s[i]));
            s += n;
        }
    }
    jwPutch('"');
}

// Indentation is four spaces per level, taken as stackpos+1 so that root members sit one level in.
// Inside one nested node (stackpos 1) that is eight spaces.
static void jwPretty() {
    if (!g_jWriteControl.isPretty) return;
    jwPutch('\n');
    for (int i = 0; i < g_jWriteControl.stackpos + 1; i++) jwPutraw("    ");
}

static void jwPush(int nodeType) {
    // The deepest allowed stackpos is JWRITE_STACK_DEPTH-1: the root plus 31 nested nodes. The
    // caller has already written the opening bracket when this refuses.
    if (g_jWriteControl.stackpos + 1 >= JWRITE_STACK_DEPTH) {
        g_jWriteControl.error = JWRITE_STACK_FULL;
        return;
    }
    jwNodeStack &n = g_jWriteControl.nodeStack[++g_jWriteControl.stackpos];
    n.nodeType = nodeType;
    n.elementNo = 0;
}

static int jwPop() {
    // The type of the node being closed is returned even at the root. There the stack is left as
    // is and STACK_EMPTY is recorded, so jwEnd still writes the root's closing bracket and then
    // returns that error.
    int tipo = g_jWriteControl.nodeStack[g_jWriteControl.stackpos].nodeType;
    if (g_jWriteControl.stackpos == 0)
        g_jWriteControl.error = JWRITE_STACK_EMPTY;
    else
        g_jWriteControl.stackpos--;
    return tipo;
}

// Common start of an element of the innermost node: comma, count, break.
// False when an earlier error stops the call.
static bool comienza_elemento(int tipo_esperado, int error_si_no) {
    if (g_jWriteControl.error != JWRITE_OK) return false;
    // callNo is incremented before any mismatch is recorded, so after an error jwErrorPos gives
    // the number of the adding call that caused it, counting from 1 at jwOpen. jwEnd and jwClose
    // do not count.
    g_jWriteControl.callNo++;
    jwNodeStack &n = g_jWriteControl.nodeStack[g_jWriteControl.stackpos];
    if (n.nodeType == tipo_esperado) {
        // A comma goes before every element except a node's first; elementNo also tells jwEnd
        // whether the node is empty.
        if (n.elementNo > 0) jwPutch(',');
        n.elementNo++;
    } else {
        g_jWriteControl.error = error_si_no;  // still written, then sticky
    }
    // The break comes after the comma, so in pretty mode each comma ends the previous line.
    jwPretty();
    return true;
}

static bool _jwObj(const char *key) {
    if (!comienza_elemento(JW_OBJECT, JWRITE_NOT_OBJECT)) return false;
    // The key goes through jwPutstr, so it is quoted and escaped like any string value.
    jwPutstr(key);
    jwPutch(':');
    if (g_jWriteControl.isPretty) jwPutch(' ');
    return true;
}

static bool _jwArr() { return comienza_elemento(JW_ARRAY, JWRITE_NOT_ARRAY); }

// Every field is reset, so an error or open nesting from an earlier document does not carry over.
// Any rootType other than JW_OBJECT opens with '[' and is closed with ']'.
void jwOpen(FILE *output, int rootType, int isPretty) {
    g_jWriteControl.output = output;
    g_jWriteControl.error = JWRITE_OK;
    g_jWriteControl.callNo = 1;
    g_jWriteControl.stackpos = 0;
    g_jWriteControl.nodeStack[0] = {rootType, 0};
    g_jWriteControl.isPretty = isPretty;
    jwPutch(rootType == JW_OBJECT ? '{' : '[');
}

int jwClose() {
    // After an error, or with nodes still open, nothing more is written and the document stays
    // unterminated. The stream is neither flushed nor closed here.
    if (g_jWriteControl.error != JWRITE_OK) return g_jWriteControl.error;
    if (g_jWriteControl.stackpos != 0) {
        g_jWriteControl.error = JWRITE_NEST_ERROR;
        return g_jWriteControl.error;
    }
    if (g_jWriteControl.isPretty) jwPutch('\n');
    jwPutch(g_jWriteControl.nodeStack[0].nodeType == JW_OBJECT ? '}' : ']');
    return g_jWriteControl.error;
}

int jwEnd() {
    if (g_jWriteControl.error != JWRITE_OK) return g_jWriteControl.error;
    // The count is read before the pop. An empty node therefore closes on the same line as {} or
    // [], while a non-empty one puts its closer on a new line. That line is indented for the
    // parent level, the same as the line that opened the node.
    int elementos = g_jWriteControl.nodeStack[g_jWriteControl.stackpos].elementNo;
    int tipo = jwPop();
    if (elementos > 0) jwPretty();
    jwPutch(tipo == JW_OBJECT ? '}' : ']');
    return g_jWriteControl.error;
}

int jwErrorPos() { return g_jWriteControl.callNo; }

const char *jwErrorToString(int err) {
    switch (err) {
    case JWRITE_OK: return "OK";
    case JWRITE_BUF_FULL: return "output buffer full";
    case JWRITE_NOT_ARRAY: return "tried to write Array value into Object";
    case JWRITE_NOT_OBJECT: return "tried to write Object key/value into Array";
    case JWRITE_STACK_FULL: return "array/object nesting > JWRITE_STACK_DEPTH";
    case JWRITE_STACK_EMPTY: return "stack underflow error (too many 'end's)";
    case JWRITE_NEST_ERROR: return "nesting error, not all objects closed when jwClose() called";
    default: return "Unknown error";
    }
}

// ---------------------------------------------------------------- values

static void pon_int(int32_t value) { jwPutraw(modp_itoa10(value, g_jWriteControl.tmpbuf)); }

// JSON has no NaN or infinity: such a value is written as null.
static void pon_double(double value) {
    if (!std::isfinite(value)) {
        jwPutraw("null");
        return;
    }
    // Six decimals at most, with trailing zeros dropped by modp_dtoa2, so 2.5 is written as 2.5
    // rather than 2.500000.
    jwPutraw(modp_dtoa2(value, g_jWriteControl.tmpbuf, 6));
}

void jwObj_string(const char *key, const char *value) {
    if (_jwObj(key)) jwPutstr(value);
}
void jwObj_int(const char *key, int32_t value) {
    if (_jwObj(key)) pon_int(value);
}
void jwObj_double(const char *key, double value) {
    if (_jwObj(key)) pon_double(value);
}
void jwObj_bool(const char *key, int oneOrZero) {
    if (_jwObj(key)) jwPutraw(oneOrZero ? "true" : "false");
}
void jwObj_null(const char *key) {
    if (_jwObj(key)) jwPutraw("null");
}
void jwObj_raw(const char *key, const char *rawtext) {
    if (_jwObj(key)) jwPutraw(rawtext);
}
void jwObj_object(const char *key) {
    // For object and array openers, the bracket is written before the push. If the push fails on
    // depth, the bracket stays and the error sticks. Each successful opener needs one jwEnd.
    if (!_jwObj(key)) return;
    jwPutch('{');
    jwPush(JW_OBJECT);
}
void jwObj_array(const char *key) {
    if (!_jwObj(key)) return;
    jwPutch('[');
    jwPush(JW_ARRAY);
}

void jwArr_string(const char *value) {
    if (_jwArr()) jwPutstr(value);
}
void jwArr_int(int32_t value) {
    if (_jwArr()) pon_int(value);
}
void jwArr_double(double value) {
    if (_jwArr()) pon_double(value);
}
void jwArr_bool(int oneOrZero) {
    if (_jwArr()) jwPutraw(oneOrZero ? "true" : "false");
}
void jwArr_null() {
    if (_jwArr()) jwPutraw("null");
}
void jwArr_raw(const char *rawtext) {
    if (_jwArr()) jwPutraw(rawtext);
}
void jwArr_object() {
    if (!_jwArr()) return;
    jwPutch('{');
    jwPush(JW_OBJECT);
}
void jwArr_array() {
    if (!_jwArr()) return;
    jwPutch('[');
    jwPush(JW_ARRAY);
}

// ---------------------------------------------------------------- numbers

static void invierte(char *inicio, char *fin) {
    // fin points one past the last character; the pointers close in from both ends, swapping pairs
    // to reverse the text in place.
    while (inicio < --fin) {
        char c = *inicio;
        *inicio++ = *fin;
        *fin = c;
    }
}

char *modp_itoa10(int32_t value, char *str) {
    char *w = str;
    // The magnitude in unsigned arithmetic: -2147483648 has no positive int32.
    uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Digits come out least significant first and are reversed at the end. Example -120: v = 120
    // yields "021", the sign makes "021-", and reversal gives "-120".
    do *w++ = static_cast<char>('0' + v % 10);
    while (v /= 10);
    if (value < 0) *w++ = '-';
    *w = '\0';
    invierte(str, w);
    return str;
}

char *modp_dtoa2(double value, char *str, int prec) {
    static const double pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                   100000000, 1000000000};
    // Above the largest int32 the value goes to %e text, before int64 truncation and the uint32
    // fraction arithmetic are reached. Infinity takes this path too.
    constexpr double thres_max = 2147483647.0;
    if (std::isnan(value)) {
        std::strcpy(str, "nan");
        return str;
    }
    if (prec < 0) prec = 0;
    if (prec > 9) prec = 9;
    const bool neg = value < 0;
    if (neg) value = -value;
    // Checked before the integer part is taken: it would not fit.
    if (value > thres_max) {
        // The sign removed above is put back for snprintf, e.g. 3e9 gives "3.000000e+09". A
        // negative snprintf result or a text that would not fit in 32 bytes leaves an empty string
        // and records BUF_FULL.
        int n = std::snprintf(str, 32, "%e", neg ? -value : value);
        if (n < 0 || n >= 32) {
            str[0] = '\0';
            g_jWriteControl.error = JWRITE_BUF_FULL;
        }
        return str;
    }
    int64_t whole = static_cast<int64_t>(value);
    // The fraction is scaled to prec digits. diff is what lies beyond them and decides the
    // rounding.
    double tmp = (value - static_cast<double>(whole)) * pow10[prec];
    uint32_t frac = static_cast<uint32_t>(tmp);
    double diff = tmp - frac;
    char *w = str;
    if (prec == 0) {
        diff = value - static_cast<double>(whole);
        // With no decimals the whole part rounds half to even: 2.5 stays 2, 3.5 becomes 4.
        if (diff > 0.5 || (diff == 0.5 && (whole & 1))) ++whole;
    } else {
        // Above one half rounds up. Exactly one half rounds up when frac is odd or zero.
        if (diff > 0.5 || (diff == 0.5 && (frac == 0 || (frac & 1)))) {
            ++frac;
            // A carry out of the fraction goes to the whole part, in the
            // half case too: 0.9999995 must not come out as 0.1000000.
            if (frac >= pow10[prec]) {
                frac = 0;
                ++whole;
            }
        }
    }
    // A zero fraction writes no point at all, so 3.0 gives "3". Example 0.0625 with prec 6: frac
    // 62500 loses two trailing zeros to become 625 and count becomes 4. Digits 5, 2, 6 leave count
    // 1, one padding '0' follows, then '.', then whole 0. Reversed, this gives "0.0625".
    if (prec > 0 && frac) {
        int count = prec;
        while (frac % 10 == 0) {
            --count;
            frac /= 10;
        }
        do {
            --count;
            *w++ = static_cast<char>('0' + frac % 10);
        } while (frac /= 10);
        while (count-- > 0) *w++ = '0';
        *w++ = '.';
    }
    do *w++ = static_cast<char>('0' + whole % 10);
    while (whole /= 10);
    // The text is built backwards (fraction, point, whole digits, sign), so a single reversal puts
    // everything in order.
    if (neg) *w++ = '-';
    *w = '\0';
    invierte(str, w);
    return str;
}
