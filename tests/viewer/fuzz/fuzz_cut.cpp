// Fuzz target: a clipboard record as any X client or file could leave it.
// The first 5 bytes choose the paste rectangle and the answer to the paste
// question; the rest is the record. It goes through the clipboard file
// (written raw, read back by the reader), the validation, and the pixel
// work of pasting into a small 8-bit and a small 24-bit picture.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "fuzz_common.h"
#include "ui/cut.h"

namespace {
std::string clipPath;
int notices;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  qzfuzz::setUp();
  char tmpl[] = "/tmp/fuzzcutXXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  setenv("HOME", tmpl, 1);
  clipPath = ClipFileName();
  // A notice must have a text and a button, like the pop-up wants.
  noticeHook = [](const char *text, const char *button) {
    if (!text || !*text || !button || !button[0] || !button[1]) std::abort();
    notices++;
  };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 5) return 0;
  int x = (int8_t)data[0] % 9, y = (int8_t)data[1] % 9, w = data[2] % 24 + 1, h = data[3] % 24 + 1;
  int answer = data[4] % 3;  // 0 promote / okay, 1 keep 8-bit, 2 cancel
  data += 5, size -= 5;

  // The file reader: whatever is on disk, nothing past its bytes.
  int fd = open(clipPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, data, size) != (ssize_t)size) std::abort();
  close(fd);
  std::vector<unsigned char> rec;
  int before = notices;
  bool read = ReadClipFile(rec);
  if (read != (notices == before)) std::abort();
  if (read && (rec.size() > size || std::memcmp(rec.data(), data, rec.size()) != 0)) std::abort();
  if (!read && access(clipPath.c_str(), F_OK) == 0) std::abort();  // a bad file goes
  // The record as the property would hand it: exactly the input.
  rec.assign(data, data + size);

  ClipInfo ci;
  if (!ClipRecordInfo(rec.data(), rec.size(), &ci)) return 0;
  if (ci.w < 1 || ci.h < 1 || (size_t)ci.w * ci.h > size) std::abort();

  // 8-bit picture of 7 x 5 with 3 colours.
  unsigned char r[256] = {0, 255, 10}, g[256] = {0, 255, 200}, b[256] = {0, 255, 30};
  int numcols = 3;
  std::vector<unsigned char> p8(7 * 5, 1);
  int q = ClipPasteQuestion(rec.data(), ci, PIC8, r, g, b, numcols);
  PasteTarget t8{p8.data(), PIC8, 7, 5, r, g, b, &numcols};
  bool to24 = false;
  if (q == PASTEQ_NONE || (q == PASTEQ_COLORS && answer == 1)) {
    if (!ClipPastePixels(rec.data(), ci, t8, x, y, w, h)) std::abort();
    if (numcols < 3 || numcols > 256) std::abort();
  } else if (answer == 0) {
    to24 = true;
  }
  // The promoted picture, or a 24-bit one of 6 x 4.
  int pw = to24 ? 7 : 6, ph = to24 ? 5 : 4;
  std::vector<unsigned char> p24((size_t)pw * ph * 3);
  const unsigned char *maps[3] = {r, g, b};
  for (size_t i = 0; i < p24.size(); i++) p24[i] = to24 ? maps[i % 3][p8[i / 3]] : (unsigned char)i;
  PasteTarget t24{p24.data(), PIC24, pw, ph, nullptr, nullptr, nullptr, nullptr};
  if (!ClipPastePixels(rec.data(), ci, t24, x, y, w, h)) std::abort();
  return 0;
}
