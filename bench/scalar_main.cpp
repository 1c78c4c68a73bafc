// Program scalar: repeated fill and dot product of two vectors. Its three
// builds differ only in the kernel called after the fill; the baseline
// only refills the vectors.
#include "cmdline.h"
#include "scalar.h"
#include "variant.h"

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv, {10, kMaxVectorSize},
                                          kBuildKernel);
  print_bench_args(args);
  const int n = args.size;
  for (int rep = 0; rep < args.reps; ++rep) {
    init_vector(vector_in, n);
    init_vector(vector_in2, n);
    // volatile: the result is never read, yet the call must stay.
    if constexpr (kBuildKernel == Kernel::plain) {
      [[maybe_unused]] volatile float result = Scalar(vector_in2, vector_in, n);
    } else if constexpr (kBuildKernel == Kernel::sse) {
      [[maybe_unused]] volatile float result = ScalarSSE(vector_in2, vector_in, n);
    }
  }
  return 0;
}
