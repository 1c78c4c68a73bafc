// Dot-product kernels and the vector fill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "scalar.h"

namespace {

constexpr float kTwo24 = 16777216.0f;  // 2^24: adding 1 to it is lost

struct alignas(16) Vec {
  float v[kMaxVectorSize] = {};
};

// Double-precision dot product and the classic bound n*u/(1-n*u) on the
// rounding error of any summation order, relative to sum |a_i b_i|.
void expect_near_reference(float got, const Vec& a, const Vec& b, int n) {
  double exact = 0, magnitude = 0;
  for (int i = 0; i < n; ++i) {
    exact += double(a.v[i]) * double(b.v[i]);
    magnitude += std::fabs(double(a.v[i]) * double(b.v[i]));
  }
  const double u = std::ldexp(1.0, -24);
  const double gamma = (n + 1) * u / (1 - (n + 1) * u);
  EXPECT_NEAR(got, exact, gamma * magnitude + 1e-30) << "n = " << n;
}

TEST(BenchScalar, KernelsMatchDoubleReference) {
  Vec a, b;
  for (int n : {0, 4, 8, 64, 1000, 2048}) {
    std::srand(7 + n);
    init_vector(a.v, n);
    init_vector(b.v, n);
    expect_near_reference(Scalar(a.v, b.v, n), a, b, n);
    if (n % 4 == 0)
      expect_near_reference(ScalarSSE(a.v, b.v, n), a, b, n);
  }
  // Mixed signs, where cancellation makes the bound matter.
  std::srand(3);
  for (int i = 0; i < kMaxVectorSize; ++i) {
    a.v[i] = float(std::rand()) / float(RAND_MAX) * 2 - 1;
    b.v[i] = float(std::rand()) / float(RAND_MAX) * 2 - 1;
  }
  expect_near_reference(Scalar(a.v, b.v, kMaxVectorSize), a, b,
                        kMaxVectorSize);
  expect_near_reference(ScalarSSE(a.v, b.v, kMaxVectorSize), a, b,
                        kMaxVectorSize);
}

TEST(BenchScalar, ScalarRoundsEveryStepInIndexOrder) {
  Vec a, b;
  // 2^24 + 1 + 1: each 1 is lost in single precision.
  a.v[0] = kTwo24, a.v[1] = 1, a.v[2] = 1;
  b.v[0] = b.v[1] = b.v[2] = 1;
  EXPECT_EQ(Scalar(a.v, b.v, 3), kTwo24);

  // The product (1+2^-12)^2 = 1 + 2^-11 + 2^-24 must be rounded before the
  // add: a fused multiply-add would leave 2^-24 instead of 0.
  const float e = 1 + std::ldexp(1.0f, -12);
  a.v[0] = -(1 + std::ldexp(1.0f, -11)), b.v[0] = 1;
  a.v[1] = e, b.v[1] = e;
  EXPECT_EQ(Scalar(a.v, b.v, 2), 0.0f);
}

TEST(BenchScalar, ScalarSSESumsLanesInOrder) {
  Vec a, b;
  for (float& x : b.v)
    x = 1;
  // One element per lane: lanes 0,1,2,3 in order give 0; pairwise
  // ((0+1)+(2+3)) would give 1 and reversed order 2.
  const float lanes[4] = {kTwo24, 1, 1, -kTwo24};
  for (int i = 0; i < 4; ++i)
    a.v[i] = lanes[i];
  EXPECT_EQ(ScalarSSE(a.v, b.v, 4), 0.0f);

  // Two blocks add lane-wise first: lane 0 = 1+1, lane 1 = 2^24-2^24, so
  // the result is 2, where the plain index-order chain loses both ones.
  const float two_blocks[8] = {1, kTwo24, 0, 0, 1, -kTwo24, 0, 0};
  for (int i = 0; i < 8; ++i)
    a.v[i] = two_blocks[i];
  EXPECT_EQ(ScalarSSE(a.v, b.v, 8), 2.0f);
  EXPECT_EQ(Scalar(a.v, b.v, 8), 0.0f);
}

TEST(BenchScalar, InitVectorRunsFromTwoRandNumbers) {
  std::srand(42);
  const int first = std::rand(), second = std::rand(), third = std::rand();
  const float start = float(first / 2147483648.0);
  const float step = float(second / 2147483648.0);

  std::srand(42);
  Vec v;
  v.v[6] = -5;
  init_vector(v.v, 6);
  float expected = start;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v.v[i], expected) << "element " << i;
    expected += step;
  }
  EXPECT_EQ(v.v[6], -5) << "wrote past n";
  EXPECT_EQ(std::rand(), third) << "must draw exactly two numbers";

  // An empty vector still draws its two numbers.
  std::srand(42);
  init_vector(v.v, 0);
  EXPECT_EQ(std::rand(), third);
}

}  // namespace
