// Unit matrix: fill, print, product and cosine pass of the `matrix`
// program. The product's scratch column lives on the stack, one per call,
// sized for the largest matrix.
#include "matrix.h"

#include <array>
#include <cmath>

#include "cmdline.h"

alignas(16) float matrix_in[kMaxMatrixSize * kMaxMatrixSize];
alignas(16) float matrix_in2[kMaxMatrixSize * kMaxMatrixSize];
alignas(16) float matrix_out[kMaxMatrixSize * kMaxMatrixSize];

void init_matrix(float* values, int n) { init_vector(values, n * n); }

void print_matrix(std::FILE* stream, const float* values, int n) {
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      std::fprintf(stream, "%.1f ", static_cast<double>(values[row * n + col]));
      std::fflush(stream);
    }
    std::fprintf(stream, "\n");
    std::fflush(stream);
  }
}

template <Kernel K>
void MatMultWith(const float* a, const float* b, int n, float* out) {
  if (n > kMaxMatrixSize)
    bench_fatal("matrix size %d exceeds %d\n", n, kMaxMatrixSize);
  alignas(16) std::array<float, kMaxMatrixSize> column;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      column[j] = b[j * n + i];
    if constexpr (K == Kernel::none) {
      // Nothing reads the copy here, yet the baseline must still pay for
      // it; only the row loop's work is left out.
      keep_memory(column.data());
      for (int j = 0; j < n; ++j) {
      }
    } else {
      for (int j = 0; j < n; ++j) {
        const float* row = a + j * n;
        out[j * n + i] = K == Kernel::sse ? ScalarSSE(row, column.data(), n)
                                          : Scalar(row, column.data(), n);
      }
    }
  }
}

template void MatMultWith<Kernel::plain>(const float*, const float*, int,
                                         float*);
template void MatMultWith<Kernel::sse>(const float*, const float*, int,
                                       float*);
template void MatMultWith<Kernel::none>(const float*, const float*, int,
                                        float*);

void MatCompute(float* m, int n) {
  for (int pass = 0; pass < n / 16; ++pass)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        m[j * n + k] = static_cast<float>(std::cos(static_cast<double>(m[j * n + k])));
}
