// Picture model: the process-wide picture and display state of the viewer,
// the record helpers loaders share, and the ownership rules of the picture
// chain (a derived picture is freed only when it is its own block).
#include "image.h"
#include "host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "../ui/misc.h"

// 16384 x 16384: far above any screen, and 805 MB at 24 bits.
unsigned long picSizeLimit = 1UL << 28;

// Holds the loaders' limits (pixel count, decode budget and time) and the checks against them. It
// also has the PICDESC helpers: reset, free, failure report and comment appending. FreeEpic and
// KillOldPics free the picture chain; each frees a block only when it is not shared with the step
// below.
unsigned long long decodeBudget = 1ULL << 30;
int readTimeLimit = 120;

const char *ReadTimeText()
{
  // A static buffer: each call rewrites it, so the text stays valid only until the next call.
  static char text[64];
  std::snprintf(text, sizeof text, "Reading took longer than %d seconds; stopped.", readTimeLimit);
  return text;
}
unsigned long long decodeHeld;

bool FitsBudget(unsigned long long n)
{
  // decodeHeld is tested first so that the subtraction cannot wrap. With 10 bytes left, n 10 fits
  // and n 11 does not.
  return decodeHeld <= decodeBudget && n <= decodeBudget - decodeHeld;
}

bool CommentFits(unsigned long long held, unsigned long long more)
{
  // A comment may hold at most a quarter of the budget, and the growth must also fit what the
  // whole budget has left.
  return held <= decodeBudget / 4 && more <= decodeBudget / 4 - held && FitsBudget(more);
}

const char *CheckPicSize(long w, long h, int bpp)
{
  if (w <= 0 || h <= 0) return "Image size is zero or negative.";
  // Divide rather than multiply so a hostile header cannot overflow.
  if ((unsigned long)w > picSizeLimit / (unsigned long)h)
    return "Image is too large to load.";
  // A bpp of 0 or less is counted as 1 byte per pixel.
  unsigned long long bytes = (unsigned long long)w * (unsigned long long)h * (unsigned)(bpp > 0 ? bpp : 1);
  if (bytes > SIZE_MAX / 2 || !FitsBudget(bytes)) return "Image is too large to load.";
  return nullptr;
}

void InitPicDesc(PICDESC *pd)
{
  // Zero would mean F_GIF and F_FULLCOLOR, so the two identifiers are set to their "none" values
  // afterwards.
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

int LoadFailed(PICDESC *pd, const char *fname, const char *text)
{
  FreePicDesc(pd);
  SetISTR(1, "%s:  %s", BaseName(fname), text);
  return 0;
}

bool AppendComment(PICDESC *pd, const void *text, size_t len, char sep)
{
  auto &end = pd->commentEnd;
  // The cached length is trusted only while it belongs to the current comment block; otherwise it
  // is rebuilt with strlen.
  if (!pd->comment || end.at != pd->comment) {
    end.len = pd->comment ? std::strlen(pd->comment) : 0;
    end.room = pd->comment ? end.len + 1 : 0;
    end.at = pd->comment;
    end.cut = false;
  }
  if (end.cut) return true;
  size_t old = end.len;
  bool joined = sep && pd->comment;
  // Guards the size sum below against overflow.
  if (len > SIZE_MAX / 4 - old) return false;
  size_t need = old + (joined ? 1 : 0) + len + 1;
  if (!CommentFits(old, need - old)) {
    // A piece refused while there is no comment does not cut, so a smaller later piece can still
    // start the comment.
    end.cut = pd->comment != nullptr;  // cut: nothing more is added
    return true;
  }
  char *c = pd->comment;
  if (need > end.room) {
    // Room doubles: for example, room 10 and need 12 give 20.
    size_t room = std::max(need, end.room * 2);
    c = static_cast<char *>(std::realloc(pd->comment, room));
    if (!c) return false;
    end.room = room;
  }
  if (joined) c[old++] = sep;
  const auto *t = static_cast<const unsigned char *>(text);
  for (size_t i = 0; i < len; i++) c[old++] = t[i] ? (char)t[i] : ' ';
  c[old] = '\0';
  pd->comment = c;
  end.at = c;
  end.len = old;
  return true;
}

bool GreyPicture::make(const unsigned char *pic24, int w, int h)
{
  size_t n = (size_t)w * (size_t)h;
  try {
    pix.resize(n);
  } catch (const std::exception &) {
    return false;
  }
  // MONO(255, 255, 255) = (255 × 32) >> 5 = 255, so white stays white.
  for (size_t i = 0; i < n; i++) pix[i] = (unsigned char)MONO(pic24[3 * i], pic24[3 * i + 1], pic24[3 * i + 2]);
  for (int i = 0; i < 256; i++) map[i] = (unsigned char)i;
  return true;
}

void FreeEpic()
{
  // Each block is compared with the one below it, so a shared block is freed only once.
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
  StateChanged(SC_COMMENT);
}
