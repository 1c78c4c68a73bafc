// Turns the benchmarks' fatal stop into an exception for the duration of
// a test, so a refusal can be checked without ending the test process.
#pragma once

#include <stdexcept>

#include "cmdline.h"

struct FatalStop : std::runtime_error {
  int status;
  explicit FatalStop(int s) : std::runtime_error("fatal stop"), status(s) {}
};

class FatalHook {
 public:
  FatalHook() : saved_(bench_exit) {
    bench_exit = [](int status) { throw FatalStop(status); };
  }
  ~FatalHook() { bench_exit = saved_; }
  FatalHook(const FatalHook&) = delete;
  FatalHook& operator=(const FatalHook&) = delete;

 private:
  void (*saved_)(int);
};
