// Picture model shared by every image unit: the picture-description record a
// loader fills, the identifiers that travel with it, and the helpers loaders
// share (the process-wide picture state is the main unit's: host.h). Invariants of the chain pic -> cpic -> epic ->
// egampic: each is either the same block as the one before it or its own heap
// block, all in the layout picType; a routine frees one only when it differs
// from the one below it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstddef>
#include <cstdio>
#include <vector>

// Pixel layouts (picType and PICDESC.type).
enum { PIC8 = 0, PIC24 = 1 };

// Save-format identifiers, in the order of the save dialog's list.
enum {
  F_GIF = 0, F_JPEG, F_PS, F_PBMRAW, F_PBMASCII, F_XBM, F_XPM, F_BMP,
  F_SUNRAS, F_IRIS, F_TARGA, F_FITS, F_PM,
  // 13 is the save dialog's "Filename List"; newer writers follow it.
  F_PNG = F_PM + 2, F_WEBP,
  F_END,  // one past the last identifier: a new one goes before it
  F_NONE = -1
};

// Colour types offered by the save dialog.
enum { F_FULLCOLOR = 0, F_GREYSCALE, F_BWDITHER, F_REDUCED, F_NOCOLTYPE = -1 };

// File-type codes of ReadFileType (main unit). 13 is a compressed file and -1
// a file that cannot be opened; 0 is an unrecognised file.
enum {
  RFT_ERROR = -1, RFT_UNKNOWN = 0, RFT_GIF, RFT_PM, RFT_PBM, RFT_XBM,
  RFT_SUNRAS, RFT_BMP, RFT_UTAHRLE, RFT_IRIS, RFT_PCX, RFT_JFIF, RFT_TIFF,
  RFT_PDSVICAR, RFT_COMPRESS, RFT_PS, RFT_IFF, RFT_TARGA, RFT_XPM, RFT_XWD,
  RFT_FITS, RFT_PNG, RFT_WEBP, RFT_PDF,
  RFT_END  // one past the last code: a new one goes before it (and gets its row in formats/registry)
};
static_assert(RFT_COMPRESS == 13);

// Display modes of epic and of the colour map.
enum { EM_RAW = 0, EM_DITH = 1, EM_SMOOTH = 2 };
enum { CM_NORMAL = 0, CM_PERFECT, CM_OWNCMAP, CM_STDCMAP };

constexpr int PAGEBASELEN = 1024;

// Version text the writers put in their creator lines.
constexpr const char *QZ_VERSION = "1.0";

struct PICDESC {
  unsigned char *pic;  // owned by the receiver once the loader succeeds
  int w, h;
  int type;
  unsigned char r[256], g[256], b[256];
  int normW, normH;
  int saveFormat;
  int colType;
  char fullInfo[128];
  char shortInfo[128];
  char *comment;  // malloc'ed; ownership passes with pic
  int pageCount;
  char pageBase[PAGEBASELEN];
  // AppendComment's note of comment's length and room, valid while at is
  // comment: appends stay linear however many pieces a file holds.
  struct {
    const char *at;
    size_t len, room;
    bool cut;
  } commentEnd;
};

// Grey value of a colour, used throughout the viewer.
inline int MONO(int r, int g, int b) { return (r * 11 + g * 16 + b * 5) >> 5; }

// Largest picture, in pixels, a loader accepts. A header may claim any size;
// past this limit the loader fails instead of trying to allocate the buffer.
extern unsigned long picSizeLimit;
// The memory budget of decoding, in bytes: what a reader may hold at once,
// the file's bytes and the buffers its header asks for. 1 GiB; written by
// qz's -membudget and --memory-budget options and its memoryBudget
// resource (in MiB there), and by tests.
extern unsigned long long decodeBudget;
// Bytes of files the readers hold in memory now (FileBytes buffers); they
// count against the budget.
extern unsigned long long decodeHeld;
// Whether n more bytes fit in what the budget leaves.
bool FitsBudget(unsigned long long n);
// Whether a comment of held bytes may grow by more: a comment takes at
// most a quarter of the budget, so the picture keeps its room. Readers
// drop (cut) what does not fit.
bool CommentFits(unsigned long long held, unsigned long long more);

// The time a reader may take, in seconds: 120 in the viewer and
// --convert, the thumbnails' budget in the browser and --update-icons.
// ReadPicFile arms readDeadline (ui/misc.h) with it.
extern int readTimeLimit;
// The text a reader stopped by its time limit fails with.
const char *ReadTimeText();

// Checks a loader's picture size before allocating: nullptr when w x h
// pixels of bpp bytes (every byte a pixel costs while decoding) fit both
// limits, else the message the loader reports.
const char *CheckPicSize(long w, long h, int bpp);

// Resets a record to its empty state (pic and comment null, no pages).
void InitPicDesc(PICDESC *pd);
// Frees the record's pixels and comment.
void FreePicDesc(PICDESC *pd);

// Ends a failed load: frees the record's pixels and comment, puts
// "<base name of fname>:  <text>" on info line 1 and returns 0, the value the
// loader returns.
int LoadFailed(PICDESC *pd, const char *fname, const char *text);
// Appends len bytes of text to the record's comment, after sep when sep is
// not 0 and there is a comment already; NUL bytes become blanks so the text
// is never cut short. Time linear in len (the comment grows by doubling).
// A piece that would take the comment past its share of the budget
// (CommentFits) is dropped, and so is every later one: the comment is cut.
// Returns false (comment unchanged) when out of memory.
bool AppendComment(PICDESC *pd, const void *text, size_t len, char sep);

// A 24-bit picture as 8-bit greys MONO(r, g, b) with the identity map, for
// the writers that save it in the greyscale style. make() is false when
// memory runs out.
struct GreyPicture {
  std::vector<unsigned char> pix;
  unsigned char map[256];
  bool make(const unsigned char *pic24, int w, int h);
};

// Frees epic (unless it is cpic) and egampic (unless it is epic).
void FreeEpic();
// Frees the whole chain and the comment of the current picture.
void KillOldPics();

// The picture units' own headers: a unit that works on the current picture
// includes image.h and gets them all.
#include "display.h"
#include "geometry.h"
#include "ximage.h"
#include "pad.h"
