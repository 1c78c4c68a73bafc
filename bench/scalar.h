// Unit scalar: the dot-product kernels shared by both benchmark programs,
// the vectors of the `scalar` program and their pseudo-random fill.
// Invariants: the vectors are static and 16-byte aligned; ScalarSSE needs
// 16-byte aligned pointers and n a multiple of 4.
#pragma once

// Which dot product a build calls in its hot loop.
enum class Kernel { plain, sse, none };

inline constexpr int kMaxVectorSize = 2048;

extern float vector_in[kMaxVectorSize];
extern float vector_in2[kMaxVectorSize];

// Fills n floats with start, start+step, ... where start and step are the
// next two numbers of rand() scaled to [0, 1).
void init_vector(float* values, int n);

// Single-precision dot product as one dependent chain, in index order.
float Scalar(const float* a, const float* b, int n);

// The same dot product four lanes at a time, lanes summed in order 0..3.
float ScalarSSE(const float* a, const float* b, int n);

// Keeps stores to `p` alive where nothing reads them again, so the
// baseline builds still pay for the work around the kernel.
inline void keep_memory(const void* p) {
  asm volatile("" : : "r"(p) : "memory");
}
