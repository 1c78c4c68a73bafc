// Unit scalar: dot-product kernels and the vector fill. This unit is
// built with -ffp-contract=off so that Scalar rounds each multiply and
// add to single precision and stays a single dependent chain (no
// reassociation, so the compiler cannot vectorise it).
#include "scalar.h"

#include <cstdlib>
#include <immintrin.h>

alignas(16) float vector_in[kMaxVectorSize];
alignas(16) float vector_in2[kMaxVectorSize];

void init_vector(float* values, int n) {
  const float start = static_cast<float>(std::rand() / 2147483648.0);
  const float step = static_cast<float>(std::rand() / 2147483648.0);
  float value = start;
  for (int i = 0; i < n; ++i) {
    values[i] = value;
    value += step;
  }
}

float Scalar(const float* a, const float* b, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i)
    sum = a[i] * b[i] + sum;
  return sum;
}

float ScalarSSE(const float* a, const float* b, int n) {
  __m128 acc = _mm_setzero_ps();
  for (int i = 0; i < n; i += 4)
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(a + i), _mm_load_ps(b + i)));
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, acc);
  float total = 0.0f;
  for (float lane : lanes)
    total += lane;
  return total;
}
