// Program matrix: repeated fill, product and cosine pass of two matrices.
// Its three builds differ only in the kernel MatMult calls.
#include "cmdline.h"
#include "matrix.h"
#include "variant.h"

void MatMult(const float* a, const float* b, int n, float* out) {
  MatMultWith<kBuildKernel>(a, b, n, out);
}

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv, {1, kMaxMatrixSize},
                                          kBuildKernel);
  print_bench_args(args);
  const int n = args.size;
  for (int rep = 0; rep < args.reps; ++rep) {
    init_matrix(matrix_in, n);
    init_matrix(matrix_in2, n);
    MatMult(matrix_in, matrix_in2, n, matrix_out);
    MatCompute(matrix_out, n);
  }
  return 0;
}
