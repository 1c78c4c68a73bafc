// The selection's lower floor (cut-core.cpp, in qz-lower, no windows): the
// selection's state, the P/C/E coordinate conversions, clipboard records
// (built, and checked as hostile input), the clipboard file and the pixel
// work of a paste. The picture units include this, never cut.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- coordinate spaces: P raw picture, C cropped picture, E window ----
void CoordP2C(int px, int py, int *cx, int *cy);
void CoordC2P(int cx, int cy, int *px, int *py);
void CoordE2C(int ex, int ey, int *cx, int *cy);
void CoordC2E(int cx, int cy, int *ex, int *ey);
void CoordP2E(int px, int py, int *ex, int *ey);
void CoordE2P(int ex, int ey, int *px, int *py);
// Clips x,y,w,h to the bounding rectangle, leaving at least 1 x 1.
void CropRect2Rect(int *x, int *y, int *w, int *h, int bx, int by, int bw, int bh);

// ---- the selection (state in cut-core.cpp, written only by this unit) ----
enum { SELTYPE_RECT = 0 };
void InitSelection();
int HaveSelection();
int GetSelType();
void GetSelRCoords(int *x, int *y, int *w, int *h);
// Sets the rectangle only: drawing, buttons and info line are
// EnableSelection's.
void SetSelRCoords(int x, int y, int w, int h);
void SetHaveSel(int on);

// ---- clipboard records (cut-core.cpp) ----
// Little-endian header of 14 bytes; type 0: a 256-entry RGB map then one
// index per pixel; type 1: RGB per pixel.
enum { CLIP_HDR = 14, CLIP_MAPLEN = 768, CLIP_PIC8 = 0, CLIP_PIC24 = 1 };
// The record of the area x,y,w,h (inside the picture) of an 8-bit picture
// with map r,g,b of ncolors colours, or of a 24-bit one (r,g,b unused).
// False when the record cannot describe it (a side above 65535 or a length
// above 2^32 - 1); throws std::bad_alloc when memory runs out.
bool BuildClipRecord(const unsigned char *pixels, int type, int pw, int ph, const unsigned char *r,
                     const unsigned char *g, const unsigned char *b, int ncolors, int x, int y, int w, int h,
                     std::vector<unsigned char> &out);
// Header of a record of n bytes: true when it is non-empty, of a known
// type, its length field is the length its type gives and that many bytes
// are present.
struct ClipInfo {
  int w, h, type, transparent, transIndex;
};
bool ClipRecordInfo(const unsigned char *rec, size_t n, ClipInfo *info);
extern const char *const clipFormatMsg;  // "... not in a recognized format!"

// The clipboard file: $HOME/.qzclip, or ./.qzclip without HOME.
std::string ClipFileName();
// Writes rec through a temporary file renamed into place; false on failure
// (the previous file stays) with the notice, or, when why is given, with
// the reason there and no notice.
bool WriteClipFile(const std::vector<unsigned char> &rec, std::string *why = nullptr);
// Reads the file into rec; on failure the notice, the file removed where
// it cannot be read, and false.
bool ReadClipFile(std::vector<unsigned char> &rec);

// ---- pasting a valid record into a picture (cut-core.cpp) ----
// What a paste of rec into a picture of this type and map needs answered
// first: nothing, 24-bit record into an 8-bit picture (Okay/Cancel), or
// more than 256 colours together (Promote/Keep 8-bit/Cancel).
enum { PASTEQ_NONE, PASTEQ_PROMOTE, PASTEQ_COLORS };
int ClipPasteQuestion(const unsigned char *rec, const ClipInfo &ci, int ptype, const unsigned char *r,
                      const unsigned char *g, const unsigned char *b, int ncolors);
// The picture a paste writes into: an 8-bit one's map may grow (numcols).
struct PasteTarget {
  unsigned char *pic;
  int type, w, h;
  unsigned char *r, *g, *b;
  int *numcols;
};
// Stretches the record to x,y,w,h (which may reach outside the picture:
// that part is dropped) and writes it in, skipping transparent pixels. A
// 24-bit record goes only into a 24-bit picture. False when memory ran out.
bool ClipPastePixels(const unsigned char *rec, const ClipInfo &ci, PasteTarget &t, int x, int y, int w, int h);
