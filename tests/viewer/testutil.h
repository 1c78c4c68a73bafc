// Helpers shared by the viewer tests: fixture paths, a PPM reader for the
// expected pictures, expansion of a loaded picture to RGB, temporary files,
// and a fatal-error hook that throws instead of ending the test process.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/image.h"
#include "ui/misc.h"

#ifndef QZ_FIXTURES
#error "QZ_FIXTURES must name the shared image fixtures folder"
#endif

namespace qztest {

// A test name made from a fixture's path.
inline std::string testName(const std::string &path)
{
  std::string n;
  for (char c : path) n += std::isalnum((unsigned char)c) ? c : '_';
  return n;
}

// The grey of a colour as the viewer defines it, (11 r + 16 g + 5 b) >> 5,
// written out here so the expected pictures do not come from the code
// under test; Grey.HandWorkedValues pins it to worked examples.
inline int greyOf(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) / 32; }

inline std::string fixture(const std::string &rel) { return std::string(QZ_FIXTURES) + "/" + rel; }

struct Fatal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// While alive, FatalError throws Fatal instead of ending the process.
struct ThrowOnFatal {
  ThrowOnFatal() { fatalHook = [](const char *t) { throw Fatal(t); }; }
  ~ThrowOnFatal() { fatalHook = nullptr; }
};

// X error handler for tests that count errors instead of dying of them:
// each error is named on stderr and counted in xErrors.
inline int xErrors;
inline int countXErrors(Display *d, XErrorEvent *e)
{
  char text[128];
  XGetErrorText(d, e->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, e->request_code);
  xErrors++;
  return 0;
}

struct RGB {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
};

inline std::vector<unsigned char> readFile(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string &path, const std::vector<unsigned char> &data)
{
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
}

inline void writeFile(const std::string &path, const std::string &data)
{
  writeFile(path, std::vector<unsigned char>(data.begin(), data.end()));
}

// Reads a binary P6 file with maxval 255 ('#' comments allowed in the header).
inline RGB readP6(const std::vector<unsigned char> &d)
{
  RGB out;
  size_t i = 0;
  auto number = [&]() {
    for (;;) {
      if (i >= d.size()) throw std::runtime_error("short P6 header");
      if (d[i] == '#') {
        while (i < d.size() && d[i] != '\n') i++;
      } else if (std::isspace(d[i])) {
        i++;
      } else {
        break;
      }
    }
    int v = 0;
    while (i < d.size() && std::isdigit(d[i])) v = v * 10 + (d[i++] - '0');
    return v;
  };
  if (d.size() < 2 || d[0] != 'P' || d[1] != '6') throw std::runtime_error("not a P6 file");
  i = 2;
  out.w = number();
  out.h = number();
  if (number() != 255) throw std::runtime_error("maxval is not 255");
  i++;  // the single blank after the maximum value
  if (i > d.size()) throw std::runtime_error("short P6 file");
  out.px.assign(d.begin() + (long)i, d.end());
  if (out.px.size() != (size_t)out.w * out.h * 3) throw std::runtime_error("P6 data size mismatch");
  return out;
}

inline std::string readText(const std::string &path)
{
  std::vector<unsigned char> d = readFile(path);
  return {d.begin(), d.end()};
}

// The pixels of a P6 text (as readP6 takes it) and its size; empty, with
// a size of 0 x 0, when the text is not one.
inline std::vector<unsigned char> p6Pixels(const std::string &text, int *w, int *h)
{
  RGB r;
  try {
    r = readP6(std::vector<unsigned char>(text.begin(), text.end()));
  } catch (const std::exception &) {
  }
  *w = r.w, *h = r.h;
  return r.px;
}

inline RGB expand(const PICDESC &pd)
{
  RGB out;
  out.w = pd.w;
  out.h = pd.h;
  size_t n = (size_t)pd.w * pd.h;
  if (pd.type == PIC24) {
    out.px.assign(pd.pic, pd.pic + n * 3);
  } else {
    out.px.resize(n * 3);
    for (size_t i = 0; i < n; i++) {
      out.px[3 * i] = pd.r[pd.pic[i]];
      out.px[3 * i + 1] = pd.g[pd.pic[i]];
      out.px[3 * i + 2] = pd.b[pd.pic[i]];
    }
  }
  return out;
}

// Largest per-channel difference; -1 when the sizes differ.
inline int maxDiff(const RGB &a, const RGB &b)
{
  if (a.w != b.w || a.h != b.h || a.px.size() != b.px.size()) return -1;
  int m = 0;
  for (size_t i = 0; i < a.px.size(); i++) m = std::max(m, std::abs(a.px[i] - b.px[i]));
  return m;
}

// A temporary directory removed with everything in it at the end of a test.
struct TempDir {
  std::string path;
  TempDir()
  {
    char tmpl[] = "/tmp/qztestXXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    path = tmpl;
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const std::string &name) const { return path + "/" + name; }
};

// A copy of a program, mode 0755 in a 0755 folder of its own under /tmp,
// for a child that drops to another uid: the build tree may sit under a
// 0700 home (root's, on a clean machine) that no other uid can enter.
struct ReachableProgram {
  TempDir dir;
  std::string path;
  explicit ReachableProgram(const std::string &program)
  {
    path = dir.file(program.substr(program.rfind('/') + 1));
    std::ifstream in(program, std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    out << in.rdbuf();
    out.close();
    if (!in || !out || chmod(dir.path.c_str(), 0755) != 0 || chmod(path.c_str(), 0755) != 0)
      throw std::runtime_error("cannot copy " + program + " to " + path);
  }
};

// The names in a folder, without "." entries.
inline std::vector<std::string> listDir(const std::string &dir)
{
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// What readers left in the temporary folder dir: its files, and the files
// of the folders in it (a document's private page folder) as
// "folder/name".
inline std::vector<std::string> tempFiles(const std::string &dir)
{
  std::vector<std::string> out;
  for (const std::string &n : listDir(dir)) {
    std::vector<std::string> inside = listDir(dir + "/" + n);
    DIR *d = opendir((dir + "/" + n).c_str());
    if (!d) {
      out.push_back(n);
      continue;
    }
    closedir(d);
    for (const std::string &i : inside) out.push_back(n + "/" + i);
  }
  return out;
}

// A loaded picture that frees itself.
struct Loaded : PICDESC {
  Loaded() { InitPicDesc(this); }
  ~Loaded() { FreePicDesc(this); }
  Loaded(const Loaded &) = delete;
  Loaded &operator=(const Loaded &) = delete;
};

// Bytes written to a temporary file NAME and read with load(path, &pd,
// extra...), for readers tried on files built in the test.
template <class Load, class... Extra>
int loadBytes(Load load, const std::string &bytes, PICDESC &pd, Extra... extra)
{
  TempDir td;
  std::string path = td.file("bytes");
  writeFile(path, bytes);
  return load(path.c_str(), &pd, extra...);
}

// Big-endian 32-bit words: the one at byte at of a file, and the four
// bytes of v.
inline uint32_t be32(const std::vector<unsigned char> &f, size_t at)
{
  return (uint32_t)f[at] << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
}
inline std::string be32(uint32_t v) { return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; }

// Runs a shell command and returns its standard output.
inline std::string run(const std::string &command, int *status = nullptr)
{
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

// What a piece of work cost, run in a child of its own (so a reader that
// allocates more than it may fails this test, not the test program).
struct Cost {
  int status = -1;           // the child's exit status; -1 when it was killed
  long maxRssKB = 0;         // its peak resident memory
  double seconds = 0;        // wall time
  long long written = 0;     // bytes it and its children wrote (write calls)
};
inline long long wcharOfSelf()
{
  std::ifstream io("/proc/self/io");
  std::string key;
  long long v;
  while (io >> key >> v)
    if (key == "wchar:") return v;
  return 0;
}
// Runs work() in a forked child; its return value is the exit status.
template <class Work>
Cost measureChild(Work work)
{
  Cost c;
  std::fflush(nullptr);
  long long before = wcharOfSelf();
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    int rv = work();
    std::fflush(nullptr);
    _exit(rv);
  }
  int st = 0;
  struct rusage ru {};
  wait4(pid, &st, 0, &ru);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  c.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  c.maxRssKB = ru.ru_maxrss;
  c.seconds = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
  c.written = wcharOfSelf() - before;
  return c;
}

// The peak memory of a child that does nothing: what measureChild's
// figures start from (a forked child counts the pages it shares).
inline long idleChildKB()
{
  static long kb = measureChild([] { return 0; }).maxRssKB;
  return kb;
}

#ifdef QZ_BINARY
// Runs the qz program with args; its exit status, standard error in *err.
inline int runQzCmd(const std::string &args, std::string *err = nullptr)
{
  TempDir td;
  std::string errFile = td.file("err");
  int st = std::system((std::string(QZ_BINARY) + " " + args + " 2>'" + errFile + "'").c_str());
  std::vector<unsigned char> e = readFile(errFile);
  if (err) err->assign(e.begin(), e.end());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

#endif

}  // namespace qztest
