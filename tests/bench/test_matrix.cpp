// Matrix fill, print, product and cosine pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fatal_hook.h"
#include "matrix.h"

namespace {

// Holds 144 floats, while the largest test uses n = 8, which needs only 64.
constexpr int kCap = 12;  // room for the largest test matrix plus a margin
constexpr float kUntouched = -7.5f;

// Aligned to 16 bytes, the width of one SSE register holding four floats, so the SSE kernels can
// be handed `v` directly.
struct alignas(16) Mat {
  float v[kCap * kCap];
};

// Small integer entries keep every product and sum exact, so any correct
// summation order gives the naive result exactly.
void fill_small(Mat& m, int n, int seed) {
  // Entries lie between -5 and 5; for example k = 0 with seed 1 gives (0 + 3) % 11 - 5 = -2.
  for (int k = 0; k < n * n; ++k)
    m.v[k] = float((k * 7 + seed * 3) % 11 - 5);
}

// Sums in double; with the small integers from `fill_small` every partial sum is exact, so the
// result is too.
void naive_product(const Mat& a, const Mat& b, int n, Mat& out) {
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      double sum = 0;
      for (int k = 0; k < n; ++k)
        sum += double(a.v[r * n + k]) * double(b.v[k * n + c]);
      out.v[r * n + c] = float(sum);
    }
}

using MatMultFn = void (*)(const float*, const float*, int, float*);

TEST(BenchMatrix, MatMultMatchesNaiveProduct) {
  struct Case {
    const char* kernel;
    MatMultFn mult;
    int n;
  };
  // Plain is also tried on n = 1 and n = 5, which are not multiples of 4; SSE only on multiples of
  // 4.
  const Case cases[] = {
      {"plain", MatMultWith<Kernel::plain>, 1},
      {"plain", MatMultWith<Kernel::plain>, 5},
      {"plain", MatMultWith<Kernel::plain>, 8},
      {"sse", MatMultWith<Kernel::sse>, 4},
      {"sse", MatMultWith<Kernel::sse>, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kernel) + " n=" + std::to_string(c.n));
    Mat a, b, out, expected;
    fill_small(a, c.n, 1);
    fill_small(b, c.n, 2);
    // Every cell starts as the sentinel, so any write beyond the first n*n elements shows up.
    for (float& x : out.v)
      x = kUntouched;
    naive_product(a, b, c.n, expected);
    c.mult(a.v, b.v, c.n, out.v);
    for (int k = 0; k < c.n * c.n; ++k)
      EXPECT_EQ(out.v[k], expected.v[k]) << "element " << k;
    for (int k = c.n * c.n; k < kCap * kCap; ++k)
      ASSERT_EQ(out.v[k], kUntouched) << "wrote past n*n at " << k;
  }
}

TEST(BenchMatrix, MatMultAgreesWithDotOfRowAndColumn) {
  // Non-integer data: each element is exactly the kernel's dot product of
  // a row of a with the column of b.
  const int n = 8;
  Mat a, b, out;
  std::srand(5);
  init_matrix(a.v, n);
  init_matrix(b.v, n);
  MatMultWith<Kernel::sse>(a.v, b.v, n, out.v);
  // Column i of b is copied into a contiguous, aligned buffer, and out.v[j*n+i] (row j, column i)
  // must equal the dot product of row j of a with it.
  alignas(16) float column[n];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      column[j] = b.v[j * n + i];
    for (int j = 0; j < n; ++j)
      EXPECT_EQ(out.v[j * n + i], ScalarSSE(a.v + j * n, column, n));
  }
}

TEST(BenchMatrix, BaselineMatMultComputesNothing) {
  const int n = 8;
  Mat a, b, out;
  fill_small(a, n, 1);
  fill_small(b, n, 2);
  // Copies kept to show that the inputs are not modified.
  const Mat a0 = a, b0 = b;
  for (float& x : out.v)
    x = kUntouched;
  MatMultWith<Kernel::none>(a.v, b.v, n, out.v);
  for (float x : out.v)
    ASSERT_EQ(x, kUntouched);
  for (int k = 0; k < n * n; ++k) {
    ASSERT_EQ(a.v[k], a0.v[k]);
    ASSERT_EQ(b.v[k], b0.v[k]);
  }
}

TEST(BenchMatrix, MatMultRefusesSizesBeyondItsScratch) {
  FatalHook hook;
  testing::internal::CaptureStderr();
  // The oversize request is 2049, one above the limit, and the hook turns the stop into a throw.
  EXPECT_THROW(MatMultWith<Kernel::plain>(matrix_in, matrix_in2,
                                          kMaxMatrixSize + 1, matrix_out),
               FatalStop);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "matrix size 2049 exceeds 2048"),
            std::string::npos);
}

TEST(BenchMatrix, MatComputeRepeatsNOver16Times) {
  struct Case {
    int n;
    int passes;
  };
  // The pass count is n/16 in integer division: 15 gives 0, 31 gives 1, 48 gives 3.
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{15, 0}, Case{16, 1},
                 Case{31, 1}, Case{32, 2}, Case{48, 3}}) {
    SCOPED_TRACE("n=" + std::to_string(c.n));
    std::vector<float> m(c.n * c.n + 1), expected;
    // One element more than n*n; the values run from -1 to 2 in steps of 0.25.
    for (size_t k = 0; k < m.size(); ++k)
      m[k] = float(k % 13) * 0.25f - 1.0f;
    // The extra slot holds the sentinel, and because it is copied into `expected`, the vector
    // comparison also checks that `MatCompute` leaves it alone.
    m.back() = kUntouched;
    expected = m;
    for (int p = 0; p < c.passes; ++p)
      for (int k = 0; k < c.n * c.n; ++k)
        expected[k] = float(std::cos(double(expected[k])));
    MatCompute(m.data(), c.n);
    EXPECT_EQ(m, expected);
  }
}

TEST(BenchMatrix, InitMatrixFillsNSquaredLikeAVector) {
  const int n = 5;
  Mat m, v;
  m.v[n * n] = kUntouched;
  // The same seed before each fill makes both calls see the same sequence.
  std::srand(11);
  init_matrix(m.v, n);
  std::srand(11);
  init_vector(v.v, n * n);
  for (int k = 0; k < n * n; ++k)
    EXPECT_EQ(m.v[k], v.v[k]);
  EXPECT_EQ(m.v[n * n], kUntouched);
}

TEST(BenchMatrix, PrintMatrixWritesRowsWithOneDecimal) {
  const float m[4] = {1.0f, -2.25f, 0.04f, 1234.5f};
  char* text = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  ASSERT_NE(stream, nullptr);
  print_matrix(stream, m, 2);
  std::fclose(stream);
  // Each element is printed with one decimal and a trailing space, and each row ends with a
  // newline: -2.25 prints as "-2.2" and 0.04 as "0.0".
  EXPECT_EQ(std::string(text, size), "1.0 -2.2 \n0.0 1234.5 \n");
  // The buffer from `open_memstream` belongs to the caller and is released with `free` once the
  // stream is closed.
  std::free(text);
}

}  // namespace
