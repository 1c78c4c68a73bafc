// Shared by the reader fuzz targets: hands the input to a loader as a file
// (an in-memory one, so no disk is touched), frees what it returns, and
// checks the loader convention on the way out.
#pragma once

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "core/image.h"
#include "formats/pages.h"
#include "ui/misc.h"

namespace qzfuzz {

// The decoding budget of a fuzz run, in MiB: run the targets with
// -malloc_limit_mb at this value (no single allocation may pass it) and
// -rss_limit_mb a little above twice it (the sanitizers' own memory).
constexpr unsigned long long FUZZ_BUDGET_MB = 128;

inline void setUp()
{
  // Small pictures keep each run fast; larger ones only cost time.
  picSizeLimit = 1UL << 22;
  decodeBudget = FUZZ_BUDGET_MB << 20;
  // A fatal stop is a finding: nothing in a reader should reach it here.
  fatalHook = [](const char *text) {
    std::fprintf(stderr, "FatalError: %s\n", text);
    std::abort();
  };
}

// Stops on any file left in dir: a loader must remove its temporary files.
inline void checkEmpty(const char *dir)
{
  DIR *d = opendir(dir);
  if (!d) std::abort();
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') std::abort();
  closedir(d);
}

// Points the readers' temporary files (tmpdir) at a new private folder
// made from tmpl, which checkEmpty can then watch.
inline void privateTmpdir(char *tmpl)
{
  if (!mkdtemp(tmpl)) std::abort();
  tmpdir = tmpl;
}

// A document's page files are the viewer's to keep; a fuzz run keeps none,
// and a failed load must have made none.
inline int dropPages(int ok, PICDESC *p)
{
  if (ok) KillPageFiles(p->pageBase, p->pageCount);
  else if (p->pageCount) std::abort();
  return ok;
}

inline int runLoader(int (*loader)(const char *, PICDESC *), const uint8_t *data, size_t size)
{
  static int fd = -1;
  static char path[64];
  if (fd < 0) {
    fd = memfd_create("qzfuzz", 0);
    if (fd < 0) std::abort();
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  }
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size) std::abort();

  PICDESC pd;
  InitPicDesc(&pd);
  int ok = loader(path, &pd);
  if (ok) {
    if (!pd.pic || pd.w < 1 || pd.h < 1 || (pd.type != PIC8 && pd.type != PIC24)) std::abort();
    // Touch every pixel so a short buffer shows up under the sanitizers.
    size_t n = (size_t)pd.w * (size_t)pd.h * (pd.type == PIC24 ? 3 : 1);
    volatile unsigned sum = 0;
    for (size_t i = 0; i < n; i++) sum = sum + pd.pic[i];
    if (pd.comment) (void)std::strlen(pd.comment);
  } else if (pd.pic || pd.comment) {
    std::abort();  // a failing loader must leave nothing behind
  }
  if (!std::memchr(pd.fullInfo, 0, sizeof pd.fullInfo)) std::abort();
  FreePicDesc(&pd);
  return 0;
}

}  // namespace qzfuzz
