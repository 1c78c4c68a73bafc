// What the scanner and the grammar share: the line counter, the input
// stream and the error routine. The token codes and the semantic value
// come from the grammar's generated header.
#pragma once

#include <cstdint>
#include <cstdio>

// Maximum characters of an identifier, label or string value.
constexpr int MAX_TEXTO = 127;

// Current source line, 1-based; the scanner counts newlines.
extern int64_t linenumber;

extern FILE *yyin;
int yylex();
void yyrestart(FILE *fichero);
int yylex_destroy();

// "file:line. Error: message" on standard error, then status 1.
[[noreturn]] void yyerror(const char *mensaje);
// Same, with one printf argument (text or number) in the message.
[[noreturn]] void error_ensamblador(const char *formato, ...)
    __attribute__((format(printf, 1, 2)));
