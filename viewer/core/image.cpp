// Picture model: the process-wide picture and display state of the viewer,
// the record helpers loaders share, and the ownership rules of the picture
// chain (a derived picture is freed only when it is its own block).
#include "image.h"
#include "host.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../ui/misc.h"

// 16384 x 16384: far above any screen, and 805 MB at 24 bits.
unsigned long picSizeLimit = 1UL << 28;

const char *CheckPicSize(long w, long h, int bpp)
{
  if (w <= 0 || h <= 0) return "Image size is zero or negative.";
  // Divide rather than multiply so a hostile header cannot overflow.
  if ((unsigned long)w > picSizeLimit / (unsigned long)h)
    return "Image is too large to load.";
  if ((unsigned long long)w * (unsigned long long)h * (unsigned)bpp > SIZE_MAX / 2)
    return "Image is too large to load.";
  return nullptr;
}

void InitPicDesc(PICDESC *pd)
{
  std::memset(pd, 0, sizeof *pd);
  pd->saveFormat = F_NONE;
  pd->colType = F_NOCOLTYPE;
}

void FreePicDesc(PICDESC *pd)
{
  std::free(pd->pic);
  pd->pic = nullptr;
  std::free(pd->comment);
  pd->comment = nullptr;
}

void FreeEpic()
{
  if (egampic && egampic != epic) std::free(egampic);
  if (epic && epic != cpic) std::free(epic);
  epic = egampic = nullptr;
}

void KillOldPics()
{
  FreeEpic();
  if (cpic && cpic != pic) std::free(cpic);
  std::free(pic);
  pic = cpic = nullptr;
  if (theImage) qzDestroyImage(theImage);
  theImage = nullptr;
  std::free(picComments);
  picComments = nullptr;
}
