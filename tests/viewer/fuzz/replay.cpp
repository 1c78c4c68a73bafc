// Replays a fuzz corpus through a fuzz target without libFuzzer, so the
// normal build checks every committed input: replay DIR-or-FILE...
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
