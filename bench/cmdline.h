// Unit cmdline: the command line both benchmark programs share, and the
// one fatal stop of the benchmarks. Arguments are the repetition count and
// the size; a size the arrays cannot hold is refused before any work.
#pragma once

#include "scalar.h"

struct BenchArgs {
  int reps;
  int size;
};

// Name used in fatal messages; set from argv[0] by parse_bench_args.
extern const char* bench_program;

// Called by bench_fatal with the exit status; tests replace it with one
// that throws.
extern void (*bench_exit)(int status);

// Prints "<program>: " and the formatted message on standard error, then
// ends with status 1.
[[noreturn]] void bench_fatal(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// No argument, or more than two: the defaults. One: the repetition count.
// Two: the repetition count and the size. Numbers convert as strtol does,
// saturated to int. Refuses negative counts, sizes outside 0..
// kMaxVectorSize and, for the SIMD kernel, sizes not a multiple of 4.
BenchArgs parse_bench_args(int argc, char** argv, BenchArgs defaults,
                           Kernel kernel);

// Prints "Rep = %d / size = %d\n" on standard error.
void print_bench_args(const BenchArgs& args);
