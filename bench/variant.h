// The build-time kernel switch: each of the three builds of a program
// compiles its main unit with BENCH_KERNEL set to plain, sse or none.
#pragma once

#include "scalar.h"

#ifndef BENCH_KERNEL
#error "BENCH_KERNEL must be plain, sse or none"
#endif

inline constexpr Kernel kBuildKernel = Kernel::BENCH_KERNEL;
