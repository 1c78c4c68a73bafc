// The shared byte reader: loads a file whole and reads it through a cursor
// that never leaves the buffer (see filebytes.h).
#include "filebytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "../core/image.h"
#include "../ui/misc.h"

// Uncounting first keeps repeated calls from adding the same bytes twice; decodeHeld holds the sum
// of every counted.
void FileBytes::count()
{
  uncount();
  counted = data.size();
  decodeHeld += counted;
}

void FileBytes::uncount()
{
  // Clamped so that decodeHeld never wraps below zero.
  decodeHeld -= counted < decodeHeld ? counted : decodeHeld;
  counted = 0;
}

// The bytes offered to the next load() of offeredName (see offer()).
static std::string offeredName;
// File scope: one offer at a time, shared by every FileBytes.
static std::vector<unsigned char> offered;
static bool offerTaken;

void FileBytes::offer(const char *name, FileBytes &from)
{
  withdraw();
  offeredName = name;
  // withdraw has just emptied offered, so the swap moves the bytes without a copy and leaves from
  // empty.
  offered.swap(from.data);
  // The bytes move from from's count to the offer's, keeping decodeHeld unchanged overall.
  from.uncount();
  from.pos = 0;
  decodeHeld += offered.size();  // still held while on offer
  ::offerTaken = false;
}

bool FileBytes::offerTaken() { return ::offerTaken; }

bool FileBytes::withdraw(FileBytes *back)
{
  bool taken = ::offerTaken;
  // After a taken offer, offered is already empty, so only untaken bytes are subtracted.
  decodeHeld -= std::min<unsigned long long>(decodeHeld, offered.size());
  offeredName.clear();
  if (back && !taken) back->adopt(offered);
  offered.clear();
  // shrink_to_fit releases the memory rather than keeping its capacity.
  offered.shrink_to_fit();
  ::offerTaken = false;
  return taken;
}

void FileBytes::adopt(std::vector<unsigned char> &v)
{
  uncount();
  data.clear();
  data.swap(v);
  pos = 0;
  pastEnd = false;
  count();
}

int FileBytes::load(const char *fname)
{
  uncount();
  data.clear();
  data.shrink_to_fit();
  pos = 0;
  pastEnd = false;
  // Only an exact name match on an offer not yet taken; a second load of that name falls through
  // to opening the path.
  if (!offeredName.empty() && offeredName == fname && !::offerTaken) {
    // The bytes leave the offer's share of decodeHeld and are counted again as this reader's.
    decodeHeld -= std::min<unsigned long long>(decodeHeld, offered.size());
    data.swap(offered);
    ::offerTaken = true;
    count();
    return OK;
  }
  std::unique_ptr<FILE, int (*)(FILE *)> fp(qz_fopen(fname, "r"), std::fclose);
  if (!fp) return NOOPEN;
  // The length is found by seeking to the end.
  if (std::fseek(fp.get(), 0L, SEEK_END) != 0) return NOREAD;
  long filesize = std::ftell(fp.get());
  if (filesize < 0 || std::fseek(fp.get(), 0L, SEEK_SET) != 0) return NOREAD;
  // Checked from the length before anything is allocated (a sparse file
  // claims gigabytes on a few blocks of disk).
  if (!FitsBudget((unsigned long long)filesize)) return TOOBIG;
  try {
    data.resize((size_t)filesize);
  } catch (const std::exception &) {  // bad_alloc, or a length beyond any vector
    return NOMEM;
  }
  size_t got = std::fread(data.data(), 1, data.size(), fp.get());
  // A short read keeps nothing and reports NOREAD.
  if (got != data.size()) {
    data.clear();
    data.shrink_to_fit();
    return NOREAD;
  }
  count();
  return OK;
}

void FileBytes::assign(const unsigned char *bytes, size_t n)
{
  data.assign(bytes, bytes + n);
  pos = 0;
  pastEnd = false;
  count();
}

size_t FileBytes::read(void *dst, size_t n)
{
  size_t avail = left() < n ? left() : n;
  if (avail) std::memcpy(dst, data.data() + pos, avail);
  if (avail < n) {
    // The missing tail is zero-filled and flagged with pastEnd.
    std::memset(static_cast<unsigned char *>(dst) + avail, 0, n - avail);
    pastEnd = true;
  }
  pos += avail;
  return avail;
}

void FileBytes::skip(size_t n)
{
  if (n > left()) {
    pastEnd = true;
    pos = data.size();
  } else {
    pos += n;
  }
}

void FileBytes::seek(size_t off)
{
  if (off > data.size()) {
    pastEnd = true;
    pos = data.size();
  } else {
    pos = off;
  }
}

const char *StartReading(FileBytes &fb, const char *fname, PICDESC *pinfo, const char *openText)
{
  // Cleared before loading, so a failed start leaves no picture or comment pointer set.
  pinfo->pic = nullptr;
  pinfo->comment = nullptr;
  return fb.loadOrWhy(fname, openText);
}

const char *StartReading(FileBytes &fb, const char *fname, PICDESC *pinfo, const ReadingTexts &texts)
{
  pinfo->pic = nullptr;
  pinfo->comment = nullptr;
  switch (fb.load(fname)) {
    case FileBytes::OK: return nullptr;
    case FileBytes::NOOPEN: return texts.noOpen;
    case FileBytes::NOMEM:
      // A null noMem makes running out of memory fatal instead of a failure text.
      if (!texts.noMem) FatalError(texts.memFatal);
      return texts.noMem;
    case FileBytes::TOOBIG: return FileBytes::tooBigText;
    default: return texts.noRead;
  }
}
