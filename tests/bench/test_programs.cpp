// The six built programs, run on small sizes: the line they print, their
// exit status and their refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The process environment, handed unchanged to every spawned program so each runs with the same
// settings as the test.
extern char** environ;

namespace {

// One built binary. simd marks the variants that refuse a size that is not a multiple of 4, and
// is_matrix marks those skipped in cases that keep the default size.
struct Program {
  const char* name;
  const char* path;
  bool simd;
  bool is_matrix;
};

// The paths are macros given at build time, and every test loops over all six entries.
const Program kPrograms[] = {
    {"matrix-plain", MATRIX_PLAIN_PATH, false, true},
    {"matrix-sse", MATRIX_SSE_PATH, true, true},
    {"matrix-base", MATRIX_BASE_PATH, false, true},
    {"scalar-plain", SCALAR_PLAIN_PATH, false, false},
    {"scalar-sse", SCALAR_SSE_PATH, true, false},
    {"scalar-base", SCALAR_BASE_PATH, false, false},
};

// status stays -1 when posix_spawn fails, a value that none of the expectations accepts.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Reads the whole file and then deletes it, so repeated runs leave no temporary files behind.
std::string slurp_and_remove(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path.c_str());
  return text.str();
}

// Sends the child's stdout and stderr into two fresh temporary files through dup2 actions, waits
// for it to finish, then reads both files back by name. args is taken by value so that data()
// yields the writable char* that argv needs, with argv[0] set to the program path.
Outcome run(const Program& p, std::vector<std::string> args) {
  std::string out_path = ::testing::TempDir() + "bench_out_XXXXXX";
  std::string err_path = ::testing::TempDir() + "bench_err_XXXXXX";
  // mkstemp rewrites the XXXXXX suffix in place, which is why the paths are mutable strings.
  const int out_fd = mkstemp(out_path.data());
  const int err_fd = mkstemp(err_path.data());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  std::vector<char*> argv{const_cast<char*>(p.path)};
  for (std::string& a : args)
    argv.push_back(a.data());
  // posix_spawn needs argv to end with a null pointer.
  argv.push_back(nullptr);
  Outcome o;
  pid_t pid;
  if (posix_spawn(&pid, p.path, &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A normal exit gives its exit code, and a signal death gives 128 plus the signal, so a
    // program killed by signal 11 reports 139.
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The descriptors close only after the child has exited, and the output is read back by path,
  // not through them.
  close(out_fd);
  close(err_fd);
  o.out = slurp_and_remove(out_path);
  o.err = slurp_and_remove(err_path);
  return o;
}

// Each program prints its one line on stderr and nothing on stdout.
TEST(BenchPrograms, PrintTheirLineAndSucceed) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
    bool matrix_too;  // default sizes would make matrix run for seconds
  };
  // Missing arguments give Rep 10 and size 2048, a third argument makes both fall back to those
  // defaults, and a non-numeric "x" reads as 0.
  const Case cases[] = {
      {{}, "Rep = 10 / size = 2048\n", false},
      {{"3"}, "Rep = 3 / size = 2048\n", false},
      {{"1", "2", "3"}, "Rep = 10 / size = 2048\n", false},
      {{"0"}, "Rep = 0 / size = 2048\n", true},
      {{"2", "16"}, "Rep = 2 / size = 16\n", true},
      {{"1", "32"}, "Rep = 1 / size = 32\n", true},
      {{"3", "0"}, "Rep = 3 / size = 0\n", true},
      {{"x", "8"}, "Rep = 0 / size = 8\n", true},
  };
  for (const Program& p : kPrograms)
    for (const Case& c : cases) {
      // Matrix programs run only the cases with a small size or with zero repetitions.
      if (p.is_matrix && !c.matrix_too)
        continue;
      SCOPED_TRACE(std::string(p.name) + " " + testing::PrintToString(c.args));
      const Outcome o = run(p, c.args);
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.err, c.line);
      EXPECT_EQ(o.out, "");
    }
}

// Size 6 is not a multiple of 4, so SIMD variants exit 1 with their message while the others run
// normally.
TEST(BenchPrograms, OddSizesRunWithoutTheSimdKernel) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const Outcome o = run(p, {"2", "6"});
    if (p.simd) {
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.err, std::string(p.name) +
                           ": size 6 is not a multiple of 4, as the SIMD "
                           "kernel needs\n");
    } else {
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.err, "Rep = 2 / size = 6\n");
    }
  }
}

// Sizes above 2048, negative sizes and negative counts all give exit 1, a message prefixed by the
// program name, and no stdout.
TEST(BenchPrograms, RefuseWhatTheArraysCannotHold) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // after "<program>: "
  };
  const Case cases[] = {
      {{"1", "2052"}, "size 2052 out of range (0 to 2048)\n"},
      {{"1", "-8"}, "size -8 out of range (0 to 2048)\n"},
      {{"-2", "8"}, "negative repetition count -2\n"},
  };
  for (const Program& p : kPrograms)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + " " + testing::PrintToString(c.args));
      const Outcome o = run(p, c.args);
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.err, std::string(p.name) + ": " + c.message);
      EXPECT_EQ(o.out, "");
    }
}

}  // namespace
