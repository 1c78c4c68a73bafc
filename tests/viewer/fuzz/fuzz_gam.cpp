// Fuzz target: the colour editor's text inputs and its pipeline. The first
// byte chooses a picture size (up to 16 x 16) and whether it is 8- or
// 24-bit; the input's text goes once through Str2Graf (whole) and once as
// settings lines (split at line feeds) through the settings reader; the
// state read is loaded and the pipeline run on a picture made of the
// input's bytes, with HistEq and Norm on it. Checked: a graph text taken is
// written back as one that reads the same; every state loaded keeps its
// controls in range; GammifyPic24 returns null only for the identity.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "fuzz_common.h"
#include "ops/gam.h"

namespace {
void check(bool ok)
{
  if (!ok) std::abort();
}

void checkGraf(const GRAF &g)
{
  check(g.nhandles >= GRAF_MINHANDS && g.nhandles <= GRAF_MAXHANDS);
  check(g.handles[0].x == 0 && g.handles[g.nhandles - 1].x == 255);
  for (int i = 1; i < g.nhandles; i++) check(g.handles[i].x > g.handles[i - 1].x);
  for (int i = 0; i < g.nhandles; i++) check(g.handles[i].y >= 0 && g.handles[i].y <= 255);
}

bool identity(const GRAF &g)
{
  for (int i = 0; i < 256; i++)
    if (g.func[i] != i) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1) return 0;
  int w = data[0] % 16 + 1, h = (data[0] >> 4) % 16 + 1;
  bool eight = data[0] & 0x80;
  data++, size--;
  std::string text(reinterpret_cast<const char *>(data), size);
  InitGam();

  // The graph text, whole.
  GRAF g{};
  InitGraf(&g);
  if (Str2Graf(&g, text.c_str()) == 0) {
    checkGraf(g);
    char back[GRAF_STRLEN];
    Graf2Str(&g, back);
    GRAF g2{};
    InitGraf(&g2);
    check(Str2Graf(&g2, back) == 0);
    char again[GRAF_STRLEN];
    Graf2Str(&g2, again);
    check(std::strcmp(back, again) == 0);
    check(std::memcmp(g.func, g2.func, 256) == 0);
  }

  // The same bytes as settings lines.
  size_t at = 0;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    GamReadSettingLine(text.substr(at, nl - at).c_str());
    at = nl + 1;
  }
  for (int p = 4; p >= 0; p--) {
    SetGamState(p ? &presets[p - 1] : &defstate);
    for (const HMAP &m : hmap) {
      check(m.src_st >= 0 && m.src_st < 360 && m.src_en >= 0 && m.src_en < 360);
      check(m.dst_st >= 0 && m.dst_st < 360 && m.dst_en >= 0 && m.dst_en < 360);
    }
    for (int i = 0; i < 360; i++) check(hremap[i] >= 0 && hremap[i] < 360);
    check(satval >= -100 && satval <= 100 && whtSat >= 0 && whtSat <= 100 && whtHue >= 0 && whtHue < 360);
    for (const GRAF *c : {&intGraf, &rGraf, &gGraf, &bGraf}) checkGraf(*c);
  }
  // The last loaded state, on a picture of the input's bytes.
  std::vector<unsigned char> px((size_t)w * (size_t)h * 3);
  for (size_t i = 0; i < px.size(); i++) px[i] = size ? data[i % size] : 0;
  gamEnable = 1;
  unsigned char *out = GammifyPic24(px.data(), w, h);
  bool same = !hsvnonlinear && identity(rGraf) && identity(gGraf) && identity(bGraf);
  check(!out == same);
  std::free(out);
  for (int c = 0; c < 256; c++) {
    rcmap[c] = px[(size_t)c % px.size()], gcmap[c] = (unsigned char)c, bcmap[c] = (unsigned char)(255 - c);
    Gammify1(c);
  }
  pic = cpic = px.data();
  epic = nullptr;
  picType = eight ? PIC8 : PIC24;
  pWIDE = eight ? w * 3 : w, pHIGH = h;
  numcols = 256;
  DoHistEq();
  checkGraf(intGraf);
  DoNorm();
  checkGraf(intGraf);
  pic = cpic = nullptr;
  return 0;
}
