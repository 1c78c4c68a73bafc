// The byte reader every format reader uses: the whole file in memory with a
// read cursor. Reading past the end yields 0 (or EOF from getc) and sets
// pastEnd, so a reader decodes a truncated file to its end and then decides
// whether that is a warning or a failure. No read ever leaves the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes held count against the decoding budget (decodeHeld, image.h)
// for as long as the reader keeps them.
struct FileBytes {
  // Outcome of load().
  enum { OK = 0, NOOPEN, NOREAD, NOMEM, TOOBIG };

  std::vector<unsigned char> data;
  size_t pos = 0;
  bool pastEnd = false;

  FileBytes() = default;
  FileBytes(const FileBytes &) = delete;
  FileBytes &operator=(const FileBytes &) = delete;
  ~FileBytes() { uncount(); }

  // Reads the whole of fname (through qz_fopen). NOOPEN when it cannot be
  // opened (errno set), NOREAD when its length cannot be read, TOOBIG when
  // it is larger than the decoding budget leaves, NOMEM when it does not
  // fit in memory.
  int load(const char *fname);
  // load() for a loader: nullptr, or the text it fails with (openText when
  // the file cannot be opened or read).
  const char *loadOrWhy(const char *fname, const char *openText)
  {
    int rv = load(fname);
    return rv == OK ? nullptr : rv == NOMEM ? "not enough memory to read file" : rv == TOOBIG ? tooBigText : openText;
  }
  static constexpr const char *tooBigText = "file is larger than the memory budget";
  // Takes bytes already in memory (tests, fuzz targets, decompressed data).
  void assign(const unsigned char *bytes, size_t n);
  // Takes the bytes of v (emptied), counted.
  void adopt(std::vector<unsigned char> &v);
  // Offers the bytes of from (emptied) to the next load() of name, which
  // takes them instead of reading the file (expanded compressed files:
  // the readers load them by the name they are given). One offer at a
  // time; withdraw() ends it, and returns whether it was taken (if not,
  // the bytes go back into *back when given, else they are dropped).
  static void offer(const char *name, FileBytes &from);
  static bool offerTaken();
  static bool withdraw(FileBytes *back = nullptr);

  size_t size() const { return data.size(); }
  size_t left() const { return pos < data.size() ? data.size() - pos : 0; }
  bool has(size_t n) const { return left() >= n; }
  bool atEnd() const { return pos >= data.size(); }
  // The unread bytes (valid for left() bytes).
  const unsigned char *here() const { return data.data() + (pos < data.size() ? pos : data.size()); }

  // One byte; 0 past the end.
  int u8()
  {
    if (pos < data.size()) return data[pos++];
    pastEnd = true;
    return 0;
  }
  // One byte as stdio's getc: EOF (-1) past the end.
  int getc()
  {
    if (pos < data.size()) return data[pos++];
    pastEnd = true;
    return -1;
  }
  // Steps back over the byte getc returned (not over EOF).
  void ungetc(int c)
  {
    if (c >= 0 && pos > 0) pos--;
  }
  unsigned u16le() { unsigned lo = (unsigned)u8(); return lo | (unsigned)u8() << 8; }
  unsigned u16be() { unsigned hi = (unsigned)u8(); return hi << 8 | (unsigned)u8(); }
  uint32_t u32le() { uint32_t lo = u16le(); return lo | (uint32_t)u16le() << 16; }
  uint32_t u32be() { uint32_t hi = u16be(); return hi << 16 | u16be(); }

  // Copies n bytes to dst, zero-filling what lies past the end. Returns the
  // number of bytes that were in the file.
  size_t read(void *dst, size_t n);
  // Moves the cursor; a position past the end sets pastEnd and stays at the end.
  void skip(size_t n);
  void seek(size_t off);

 private:
  size_t counted = 0;  // bytes added to decodeHeld
  void count();
  void uncount();
};

// The start of a reader: pinfo's picture and comment empty, and the whole
// of fname in fb; nullptr, or the text the reader fails with (openText
// when the file cannot be opened or read).
struct PICDESC;
const char *StartReading(FileBytes &fb, const char *fname, PICDESC *pinfo, const char *openText);
// The same for a reader with a text of its own for each way of failing.
// A null noMem makes running out of memory fatal (memFatal's text).
struct ReadingTexts {
  const char *noOpen, *noRead, *noMem;
  const char *memFatal = nullptr;
};
const char *StartReading(FileBytes &fb, const char *fname, PICDESC *pinfo, const ReadingTexts &texts);

// ---- probes: how the loader knows a format by its first bytes ----
// Each format unit exports one: magic holds the file's first n bytes (at
// most PROBE_BYTES), name is the name whose suffix counts (the user's
// name of a file expanded into a temporary one). The format registry
// (registry.cpp) tries them in its rows' order, first match wins.
constexpr size_t PROBE_BYTES = 32;
using FormatProbe = bool (*)(const unsigned char *magic, size_t n, const char *name);
// magic starts with the characters of s.
inline bool StartsWith(const unsigned char *magic, size_t n, const char *s)
{
  size_t l = 0;
  while (s[l]) l++;
  if (n < l) return false;
  for (size_t i = 0; i < l; i++)
    if (magic[i] != (unsigned char)s[i]) return false;
  return true;
}
