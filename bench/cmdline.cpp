// Unit cmdline: argument conversion and checks, and the fatal stop.
#include "cmdline.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* bench_program = "bench";
// The default only ends the process; bench_fatal calls this first so that a replacement can act in
// its place.
void (*bench_exit)(int status) = [](int status) { std::exit(status); };

void bench_fatal(const char* format, ...) {
  std::fprintf(stderr, "%s: ", bench_program);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  bench_exit(1);
  std::exit(1);  // in case a replaced handler returns
}

// Decimal conversion without validation ("12x" is 12, "x" is 0), but
// without atoi's undefined overflow.
static int to_int(const char* text) {
  // strtol saturates at LONG_MAX or LONG_MIN, which may lie beyond int, so the clamps below turn
  // e.g. "99999999999" into INT_MAX.
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

BenchArgs parse_bench_args(int argc, char** argv, BenchArgs defaults,
                           Kernel kernel) {
  // With argc 0 or a null argv[0], messages keep the name "bench".
  if (argc > 0 && argv[0] != nullptr) {
    const char* slash = std::strrchr(argv[0], '/');
    // Only the part after the last slash is kept: "./out/matrix" becomes "matrix".
    bench_program = slash != nullptr ? slash + 1 : argv[0];
  }
  BenchArgs args = defaults;
  if (argc == 2 || argc == 3)
    args.reps = to_int(argv[1]);
  if (argc == 3)
    args.size = to_int(argv[2]);

  // Zero passes and gives a run with no repetitions; the count is checked before the size, so a
  // bad count is reported first.
  if (args.reps < 0)
    bench_fatal("negative repetition count %d\n", args.reps);
  if (args.size < 0 || args.size > kMaxVectorSize)
    bench_fatal("size %d out of range (0 to %d)\n", args.size, kMaxVectorSize);
  // Size 0 passes this check, since 0 % 4 is 0.
  if (kernel == Kernel::sse && args.size % 4 != 0)
    bench_fatal("size %d is not a multiple of 4, as the SIMD kernel needs\n",
                args.size);
  return args;
}

void print_bench_args(const BenchArgs& args) {
  std::fprintf(stderr, "Rep = %d / size = %d\n", args.reps, args.size);
}
