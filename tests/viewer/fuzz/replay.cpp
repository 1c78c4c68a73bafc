// Replays a fuzz corpus through a fuzz target without libFuzzer, so the
// normal build checks every committed input: replay DIR-or-FILE...
// As libFuzzer's -malloc_limit_mb does, an allocation larger than the
// fuzz budget (fuzz_common.h) stops the run (the sanitizer build has its
// own allocator and is left alone).
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <cstdlib>

#include "fuzz_common.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

static void overLimit(size_t n)
{
  if (n <= (qzfuzz::FUZZ_BUDGET_MB << 20)) return;
  std::fprintf(stderr, "replay: one allocation of %zu bytes, over the %llu MiB limit\n", n, qzfuzz::FUZZ_BUDGET_MB);
  std::abort();
}
extern "C" void *malloc(size_t n)
{
  overLimit(n);
  return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b)
{
  if (b && a > SIZE_MAX / b) return nullptr;
  overLimit(a * b);
  return __libc_calloc(a, b);
}
extern "C" void *realloc(void *p, size_t n)
{
  overLimit(n);
  return __libc_realloc(p, n);
}
#endif

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int replayFile(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  std::vector<char> d{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(d.data()), d.size());
  return 1;
}

int main(int argc, char **argv)
{
  LLVMFuzzerInitialize(&argc, &argv);
  int n = 0;
  for (int i = 1; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      std::fprintf(stderr, "replay: can't read %s\n", argv[i]);
      return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
      n += replayFile(argv[i]);
      continue;
    }
    DIR *d = opendir(argv[i]);
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') n += replayFile(std::string(argv[i]) + "/" + e->d_name);
    closedir(d);
  }
  std::printf("replayed %d inputs\n", n);
  return n > 0 ? 0 : 1;
}
