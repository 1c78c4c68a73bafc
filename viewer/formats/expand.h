// Compressed files expanded in memory (expand.cpp), for the loader, the
// browser's thumbnails and the pad dialog: gzip through zlib; compress,
// pack and LZH through "gzip -dc" read from a pipe. The result is one
// FileBytes buffer counted against the decoding budget; expansion stops at
// the budget, at the readers' time limit, or as soon as the first
// PROBE_BYTES bytes match no format.
// No temporary file is written, and the child is killed and reaped on
// every way out.
#pragma once

#include "../core/image.h"
#include "filebytes.h"

// The expanded picture of a compressed file, ready for a reader.
class Expanded {
 public:
  // Outcome of open().
  enum { OK = 0, FAILED, TOOBIG, UNKNOWN, SLOW };
  Expanded() = default;
  Expanded(const Expanded &) = delete;
  Expanded &operator=(const Expanded &) = delete;
  ~Expanded();

  // Expands fname; ftype is then the type of the expanded bytes (probed
  // with innerName's suffix). FAILED when the file cannot be read or its
  // data are damaged, TOOBIG past the budget, UNKNOWN when the first bytes
  // match no format, SLOW past the readers' time limit (readTimeLimit).
  int open(const char *fname, const char *innerName);
  int ftype = RFT_UNKNOWN;
  // The name to hand the reader: its FileBytes::load takes the expanded
  // bytes without reading anything. A reader that opens the file by its
  // path itself (Ghostscript) gets an in-memory file after spill().
  const char *name() const { return path_; }
  // Whether a reader took the bytes.
  bool taken() const;
  // Writes the bytes (not taken) into the in-memory file behind name().
  bool spill();
  // Reads the picture with read (ReadPicFile): a reader that read nothing
  // through FileBytes (it opens the path itself) is tried again on the
  // in-memory file.
  int read(int (*readPic)(const char *, int, PICDESC *, int), PICDESC *pinfo, int quick)
  {
    // A TIFF's other pages are made later from its source, which must
    // outlive this read: it is read from the in-memory file.
    if (ftype == RFT_TIFF) spill();
    int ok = readPic(name(), ftype, pinfo, quick);
    if (!ok && !taken() && spill()) ok = readPic(name(), ftype, pinfo, quick);
    return ok;
  }
  // The reason of a failed open() for an info line.
  static const char *why(int rv);

 private:
  FileBytes bytes_;
  int fd_ = -1;
  char path_[40] = "";
};
