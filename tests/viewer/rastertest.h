// Helpers of the raster format tests: a fixture compared with its expected
// picture, a table of hostile files with the result each must give, pictures
// to write, and peers (netpbm, ImageMagick) that read written files back.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/mainunit.h"
#include "testutil.h"

namespace qztest {

using Loader = int (*)(const char *, PICDESC *);

// Loads path and compares it with path.expected.ppm: the largest channel
// difference, or -1 when the sizes differ. Info line 1 is left as the
// loader set it.
inline int loadAndCompare(Loader load, const std::string &path, PICDESC &pd)
{
  SetISTR(1, "%s", "");
  if (!load(path.c_str(), &pd)) {
    ADD_FAILURE() << path << ": " << GetISTR(1);
    return -1;
  }
  return maxDiff(expand(pd), readP6(readFile(path + ".expected.ppm")));
}

// The description a loader gives: layout, save format, colour type, and
// the short text "<w>x<h> <kind>.".
inline void expectDescription(const PICDESC &pd, int type, int saveFormat, int colType, const char *kind)
{
  EXPECT_EQ(pd.type, type);
  EXPECT_EQ(pd.saveFormat, saveFormat);
  EXPECT_EQ(pd.colType, colType);
  EXPECT_EQ(pd.normW, pd.w);
  EXPECT_EQ(pd.normH, pd.h);
  EXPECT_EQ(std::string(pd.shortInfo), std::to_string(pd.w) + "x" + std::to_string(pd.h) + " " + kind + ".");
}

// A hostile file and what its loader must do with it: fail, or load with
// (or without) a warning. info is info line 1 after the load without the
// file's base name and its separator.
struct Hostile {
  const char *file;  // in fixtures/hostile
  int ok;
  const char *info;
};

inline void checkHostile(Loader load, const Hostile &hc, const char *sep = ":  ")
{
  SCOPED_TRACE(hc.file);
  std::string path = fixture(std::string("hostile/") + hc.file);
  ThrowOnFatal fatal;
  Loaded pd;
  SetISTR(1, "%s", "");
  int ok = -1;
  try {
    ok = load(path.c_str(), &pd);
  } catch (const Fatal &f) {
    FAIL() << "FatalError: " << f.what();
  }
  EXPECT_EQ(ok, hc.ok);
  std::string want = hc.info[0] ? std::string(BaseName(path.c_str())) + sep + hc.info : "";
  EXPECT_EQ(GetISTR(1), want);
  if (!ok) {
    EXPECT_EQ(pd.pic, nullptr);
    EXPECT_EQ(pd.comment, nullptr);
  } else {
    ASSERT_NE(pd.pic, nullptr);
  }
}

// Pictures to write: a 24-bit gradient, and 8-bit pictures of nc colours
// whose 256-entry map repeats them.
struct Pic {
  int w = 0, h = 0, type = PIC24;
  std::vector<unsigned char> px;
  unsigned char r[256] = {}, g[256] = {}, b[256] = {};
  SavePic save(int style = F_FULLCOLOR, const char *comment = nullptr) const
  {
    return SavePic{px.data(), type, w, h, r, g, b, 256, style, comment};
  }
};

inline Pic gradient24(int w, int h)
{
  Pic p;
  p.w = w;
  p.h = h;
  p.type = PIC24;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      p.px.push_back((unsigned char)(x * 255 / (w > 1 ? w - 1 : 1)));
      p.px.push_back((unsigned char)(y * 255 / (h > 1 ? h - 1 : 1)));
      p.px.push_back((unsigned char)((x * 37 + y * 91) & 255));
    }
  return p;
}

inline Pic palette8(int w, int h, int nc)
{
  Pic p;
  p.w = w;
  p.h = h;
  p.type = PIC8;
  for (int i = 0; i < 256; i++) {
    int c = i % nc;
    p.r[i] = (unsigned char)(c * 97 % 256);
    p.g[i] = (unsigned char)(c * 53 % 256);
    p.b[i] = (unsigned char)(255 - c * 29 % 256);
  }
  for (int i = 0; i < w * h; i++) p.px.push_back((unsigned char)((i * 7 + i / w) % 256));
  return p;
}

// The picture a writer was handed, as RGB.
inline RGB expandSave(const SavePic &sp)
{
  RGB out;
  out.w = sp.w;
  out.h = sp.h;
  size_t n = (size_t)sp.w * sp.h;
  for (size_t i = 0; i < n; i++) {
    if (sp.ptype == PIC24) {
      out.px.insert(out.px.end(), sp.pic + 3 * i, sp.pic + 3 * i + 3);
    } else {
      unsigned char v = sp.pic[i];
      out.px.insert(out.px.end(), {sp.r[v], sp.g[v], sp.b[v]});
    }
  }
  return out;
}

// Writes sp through fmt to dir/name with the one safe output routine.
inline std::string writeWith(const TempDir &td, const char *fmtName, const std::string &name, const SavePic &sp)
{
  std::string out = td.file(name);
  const SaveFormat *fmt = FindSaveFormat(fmtName);
  EXPECT_NE(fmt, nullptr) << fmtName;
  if (fmt) {
    EXPECT_EQ(WritePicFile(out.c_str(), fmt, sp), 0) << GetISTR(1);
  }
  return out;
}

// Writes a 300 x 200 picture of noise (no encoder squeezes it below 4 KB)
// to out with the writer fmtName, in a child whose file size limit is 4 KB.
// true when the write failed there and info line 1 then read info (any
// text when info is null).
inline bool failsUnderSizeLimit(const std::string &out, const char *fmtName, const char *info = nullptr)
{
  pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    Pic p = gradient24(300, 200);
    uint32_t x = 2463534242u;  // xorshift
    for (unsigned char &v : p.px) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      v = (unsigned char)x;
    }
    int rv = WritePicFile(out.c_str(), FindSaveFormat(fmtName), p.save());
    _exit(rv == -1 && (!info || std::strcmp(GetISTR(1), info) == 0) ? 0 : 1);
  }
  int st = 0;
  return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The picture a peer decodes from file: "netpbm" runs decoder, "im" runs
// ImageMagick's convert.
inline RGB peerRead(const std::string &decoder, const std::string &file)
{
  std::string cmd = decoder == "im" ? "convert '" + file + "' -depth 8 ppm:- 2>/dev/null"
                                    : decoder + " '" + file + "' 2>/dev/null | pamdepth 255 2>/dev/null | ppmtoppm 2>/dev/null";
  std::string out = run(cmd);
  try {
    return readP6(std::vector<unsigned char>(out.begin(), out.end()));
  } catch (const std::exception &e) {
    ADD_FAILURE() << decoder << " could not read " << file << ": " << e.what();
    return {};
  }
}

}  // namespace qztest
