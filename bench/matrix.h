// Unit matrix: the matrices of the `matrix` program, their fill and print,
// the product and the cosine pass. Matrices are n x n row-major, packed
// from the start of 2048 x 2048 static arrays aligned to 16 bytes.
#pragma once

#include <cstdio>

#include "scalar.h"

inline constexpr int kMaxMatrixSize = kMaxVectorSize;

extern float matrix_in[kMaxMatrixSize * kMaxMatrixSize];
extern float matrix_in2[kMaxMatrixSize * kMaxMatrixSize];
extern float matrix_out[kMaxMatrixSize * kMaxMatrixSize];

// Fills n*n floats the way init_vector fills a vector.
void init_matrix(float* values, int n);

void print_matrix(std::FILE* stream, const float* values, int n);

// out = a x b, each element a dot product of a row of `a` with a column of
// `b` copied to an aligned scratch vector. Kernel::none copies the columns
// and computes nothing. n must not exceed kMaxMatrixSize; Kernel::sse also
// needs n a multiple of 4.
template <Kernel K>
void MatMultWith(const float* a, const float* b, int n, float* out);

extern template void MatMultWith<Kernel::plain>(const float*, const float*,
                                                int, float*);
extern template void MatMultWith<Kernel::sse>(const float*, const float*,
                                              int, float*);
extern template void MatMultWith<Kernel::none>(const float*, const float*,
                                               int, float*);

// The product with the kernel this build was made for (defined by the
// program's main unit).
void MatMult(const float* a, const float* b, int n, float* out);

// n/16 passes of m[k] = cos(m[k]) over the n*n elements.
void MatCompute(float* m, int n);
