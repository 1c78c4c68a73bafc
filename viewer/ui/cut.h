// Selection, cut and paste: the one rectangular selection on the picture
// (kept in picture coordinates, so crops and zooms leave it in place), its
// marching outline and mouse gestures, and Copy/Cut/Paste/Clear through a
// clipboard shared by every running viewer: the root property
// "QZ_CLIPBOARD", or the file ".qzclip" in $HOME (or ".").
//
// Two floors: cut-core.cpp (selection state, coordinate conversions,
// clipboard records, the clipboard file and the pixel work of a paste) is
// in qz-lower and touches no window; cut.cpp (drawing, gestures, commands,
// the root property) is a window unit.
#pragma once

#include <X11/Xlib.h>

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

// ---- window side (cut.cpp) ----
void EnableSelection(int on);
void DrawSelection(int advance);
void MoveGrowSelection(int dx, int dy, int dw, int dh);
void BlinkSelection(int n);
void FlashSelection(int n);
int DoSelection(XButtonEvent *ev);
int CutAllowed();
int PasteAllowed();
void DoImgCopy();
void DoImgCut();
void DoImgPaste();
void DoImgClear();
// Stores a record in the root property, or in the file when forced or when
// the server refuses it.
void SaveToClip(const std::vector<unsigned char> &rec);
// The stored record (property first, else the file); empty when there is
// none or it could not be read (the notice was shown).
std::vector<unsigned char> ReadClip();
// Set by the -clipfile option: the clipboard lives in the file only. The
// main unit writes it before the first event; ForceClipFile also deletes
// the property.
extern int forceClipFile;
void ForceClipFile();

// ---- clipboard records (cut-core.cpp) ----
// Little-endian header of 14 bytes; type 0: a 256-entry RGB map then one
// index per pixel; type 1: RGB per pixel.
enum { CLIP_HDR = 14, CLIP_MAPLEN = 768, CLIP_PIC8 = 0, CLIP_PIC24 = 1 };
// The record of the area x,y,w,h (inside the picture) of an 8-bit picture
// with map r,g,b of numcols colours, or of a 24-bit one (r,g,b unused).
// False when the record cannot describe it (a side above 65535 or a length
// above 2^32 - 1); throws std::bad_alloc when memory runs out.
bool BuildClipRecord(const unsigned char *pic, int type, int pw, int ph, const unsigned char *r,
                     const unsigned char *g, const unsigned char *b, int numcols, int x, int y, int w, int h,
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
// Writes rec through a temporary file renamed into place; the notice and
// false on failure (the previous file stays).
bool WriteClipFile(const std::vector<unsigned char> &rec);
// Reads the file into rec; on failure the notice, the file removed where
// it cannot be read, and false.
bool ReadClipFile(std::vector<unsigned char> &rec);

// ---- pasting a valid record into a picture (cut-core.cpp) ----
// What a paste of rec into a picture of this type and map needs answered
// first: nothing, 24-bit record into an 8-bit picture (Okay/Cancel), or
// more than 256 colours together (Promote/Keep 8-bit/Cancel).
enum { PASTEQ_NONE, PASTEQ_PROMOTE, PASTEQ_COLORS };
int ClipPasteQuestion(const unsigned char *rec, const ClipInfo &ci, int ptype, const unsigned char *r,
                      const unsigned char *g, const unsigned char *b, int numcols);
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
