// Fuzz target: the display-image chain with no display. The input gives a
// small random picture (8- or 24-bit) and a sequence of operations: crop,
// uncrop, autocrop, rotate, flip, resize in the three display modes and
// 8/24-bit switches and solid pads. After every step the chain's invariants
// must hold. Resize drops smooth mode, so the smooth and dithered display
// pictures are also generated directly, with as many colours as the input
// asks for.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "app/mainunit.h"
#include "fuzz_common.h"

namespace {

void check()
{
  if (!pic) return;
  bool ok = cpic && pWIDE >= 1 && pHIGH >= 1 && cWIDE >= 1 && cHIGH >= 1 && cXOFF >= 0 && cYOFF >= 0 &&
            cXOFF + cWIDE <= pWIDE && cYOFF + cHIGH <= pHIGH && eWIDE >= 1 && eHIGH >= 1;
  if (cpic == pic && (cXOFF || cYOFF || cWIDE != pWIDE || cHIGH != pHIGH)) ok = false;
  if (egampic && egampic != epic && picType != PIC24) ok = false;
  if (!ok) {
    std::fprintf(stderr, "chain broken: p %dx%d c %d,%d %dx%d e %dx%d\n", pWIDE, pHIGH, cXOFF, cYOFF, cWIDE, cHIGH,
                 eWIDE, eHIGH);
    std::abort();
  }
  if (epic) {
    // Every byte of the display picture is readable (ASan checks the size).
    size_t n = (size_t)eWIDE * eHIGH * (picType == PIC24 ? 3 : 1);
    volatile unsigned char s = 0;
    for (size_t i = 0; i < n; i += 7) s = (unsigned char)(s + epic[i]);
    (void)s;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 4) return 0;
  int w = data[0] % 24 + 1, h = data[1] % 24 + 1, type = data[2] & 1;
  ncols = data[3] % 2 ? 255 : 0;
  data += 4, size -= 4;
  maxWIDE = 64, maxHIGH = 48;
  PICDESC pd;
  InitPicDesc(&pd);
  size_t n = (size_t)w * h * (type ? 3 : 1);
  pd.pic = static_cast<unsigned char *>(std::malloc(n));
  for (size_t i = 0; i < n; i++) pd.pic[i] = size ? data[i % size] : 0;
  for (int i = 0; i < 256; i++) pd.r[i] = (unsigned char)i, pd.g[i] = (unsigned char)(i * 3), pd.b[i] = (unsigned char)~i;
  pd.w = w, pd.h = h, pd.type = type;
  pd.comment = strdup("c");
  picType = type;
  InstallLoadedPic(&pd);
  // Colours as the allocation would give them on a server: all of them.
  numcols = 256;
  for (int i = 0; i < 256; i++) rdisp[i] = rMap[i], gdisp[i] = gMap[i], bdisp[i] = bMap[i], cols[i] = (unsigned)i;
  epicMode = EM_RAW;
  eWIDE = w, eHIGH = h;
  InstallNewPic();
  check();
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    const uint8_t *s = data + i;
    switch (s[0] % 11) {
      case 0: DoCrop((int8_t)s[1], (int8_t)s[2], s[3] % 30, s[3] / 8); break;
      case 1: UnCrop(); break;
      case 2: AutoCrop(); break;
      case 3: Rotate(s[1] & 1); break;
      case 4: Flip(s[1] & 1); break;
      case 5: epicMode = s[1] % 3; Resize(s[2] % 80, s[3] % 80); break;
      case 6: Change824Mode(s[1] & 1); numcols = picType == PIC8 ? 256 : 0; break;
      case 7: crop1(s[1] % 30, s[2] % 30, s[3] % 20 + 1, s[3] % 13 + 1, s[1] % 3); break;
      case 8: GenerateEpic(s[1] % 70, s[2] % 70); break;
      case 9: {
        // Solid pad of any opacity and blend (4: none of the blends).
        char text[32], name[64];
        std::snprintf(text, sizeof text, "%d,%d,%d", s[1], s[2], s[3]);
        if (!DoPad(0, text, s[1] % 40 + 1, s[2] % 40 + 1, s[3] % 101, s[3] % 5)) break;
        PICDESC p2;
        LoadPad(&p2, name, sizeof name);
        picType = p2.type;
        InstallLoadedPic(&p2);
        eWIDE = pWIDE, eHIGH = pHIGH;
        InstallNewPic();
        break;
      }
      case 10:
        epicMode = s[1] % 3;
        if (picType == PIC8) numcols = s[1] / 3 % 2 ? 256 : s[1] % 17 + 1;
        GenerateEpic(s[2] % 90, s[3] % 90);
        break;
    }
    check();
  }
  KillOldPics();
  picType = PIC8;
  return 0;
}
