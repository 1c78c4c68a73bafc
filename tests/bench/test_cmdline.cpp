// Argument rules shared by both programs, checked in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline.h"
#include "fatal_hook.h"

namespace {

// Records one parse: whether the fatal stop fired, the arguments returned when it did not, and
// everything written to standard error while it ran.
struct Parsed {
  bool refused = false;
  BenchArgs args{};
  std::string stderr_text;
};

// The words are taken by value so `w.data()` yields writable `char*` pointers that stay valid
// while `argv` is in use; the defaults passed are 10 repetitions and size 2048.
Parsed parse(std::vector<std::string> words, Kernel kernel) {
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  // A null entry ends the vector, as it ends a real `argv`.
  argv.push_back(nullptr);
  // The hook must be in place before parsing so that a refusal throws `FatalStop` instead of
  // ending the test process; its destructor puts the old stop back when `parse` returns.
  FatalHook hook;
  Parsed run;
  testing::internal::CaptureStderr();
  try {
    run.args = parse_bench_args(int(words.size()), argv.data(), {10, 2048},
                                kernel);
  } catch (const FatalStop& stop) {
    // Every refusal must stop with status 1.
    EXPECT_EQ(stop.status, 1);
    run.refused = true;
  }
  // The capture is read after the try block so that a message printed just before the throw is
  // kept.
  run.stderr_text = testing::internal::GetCapturedStderr();
  return run;
}

TEST(BenchCmdline, AcceptedArguments) {
  struct Case {
    std::vector<std::string> words;
    Kernel kernel;
    int reps, size;
  };
  // Rows with three or four numbers keep both defaults, and an overflowing count saturates at
  // 2147483647, the largest `int`.
  const Case cases[] = {
      {{"/x/scalar-plain"}, Kernel::plain, 10, 2048},
      {{"p", "3"}, Kernel::plain, 3, 2048},
      {{"p", "3", "16"}, Kernel::sse, 3, 16},
      {{"p", "3", "16", "9"}, Kernel::sse, 10, 2048},  // three: defaults
      {{"p", "3", "16", "9", "9"}, Kernel::none, 10, 2048},
      {{"p", "0"}, Kernel::sse, 0, 2048},
      {{"p", "2", "0"}, Kernel::sse, 2, 0},
      {{"p", "2", "7"}, Kernel::plain, 2, 7},  // odd sizes only trouble SSE
      {{"p", "2", "7"}, Kernel::none, 2, 7},
      {{"p", "2", "2048"}, Kernel::sse, 2, 2048},
      {{"p", "abc", "8"}, Kernel::plain, 0, 8},  // plain decimal conversion
      {{"p", "12x", "+8"}, Kernel::plain, 12, 8},
      {{"p", "99999999999999999999"}, Kernel::plain, 2147483647, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const Parsed run = parse(c.words, c.kernel);
    // An assert here keeps a refused case from checking `args`; the captured message is shown on
    // failure.
    ASSERT_FALSE(run.refused) << run.stderr_text;
    EXPECT_EQ(run.args.reps, c.reps);
    EXPECT_EQ(run.args.size, c.size);
    EXPECT_EQ(run.stderr_text, "");
  }
}

TEST(BenchCmdline, RefusedArguments) {
  struct Case {
    std::vector<std::string> words;
    Kernel kernel;
    const char* message;
  };
  // Only the part after the last '/' of the program path is printed, so "/b/matrix-sse" becomes
  // "matrix-sse"; an overflowing size is first saturated, then refused by the range check.
  const Case cases[] = {
      {{"/b/matrix-sse", "1", "2049"}, Kernel::sse,
       "matrix-sse: size 2049 out of range (0 to 2048)\n"},
      {{"p", "1", "99999999999"}, Kernel::plain,
       "p: size 2147483647 out of range (0 to 2048)\n"},
      {{"p", "1", "-4"}, Kernel::none,
       "p: size -4 out of range (0 to 2048)\n"},
      {{"p", "1", "6"}, Kernel::sse,
       "p: size 6 is not a multiple of 4, as the SIMD kernel needs\n"},
      {{"p", "-1"}, Kernel::plain, "p: negative repetition count -1\n"},
      {{"p", "-1", "8"}, Kernel::sse, "p: negative repetition count -1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const Parsed run = parse(c.words, c.kernel);
    EXPECT_TRUE(run.refused);
    EXPECT_EQ(run.stderr_text, c.message);
  }
}

// The argument is the pair {reps, size}.
TEST(BenchCmdline, PrintsTheRunLine) {
  testing::internal::CaptureStderr();
  print_bench_args({3, 16});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Rep = 3 / size = 16\n");
}

}  // namespace
