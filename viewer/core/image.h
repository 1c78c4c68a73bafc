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
  F_PNG = F_PM + 2,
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
  RFT_FITS, RFT_PNG, RFT_WEBP, RFT_PDF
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
};

// Grey value of a colour, used throughout the viewer.
inline int MONO(int r, int g, int b) { return (r * 11 + g * 16 + b * 5) >> 5; }

// Largest picture, in pixels, a loader accepts. A header may claim any size;
// past this limit the loader fails instead of trying to allocate the buffer.
extern unsigned long picSizeLimit;

// Checks a loader's picture size before allocating: nullptr when w x h
// pixels of bpp bytes can be held, else the message the loader reports.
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
// is never cut short. Returns false (comment unchanged) when out of memory.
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

// ---- display image: the chain pic -> cpic -> epic -> theImage and the
// geometry operations on it. Each operation leaves the chain consistent
// (see above) and eWIDE, eHIGH at least 1.

// Installs a new pic: derived pictures, colours, display.
void InstallNewPic();
// The 8/24-bit menus and display mode after a type change.
void Set824Menus(int type);
// Only the menu marks and greyed items of that type (a picture just loaded
// keeps its display mode).
void Mark824Menus(int type);
// Redraws the picture window (or the root) from epic.
void DrawEpic();
// Dithers a picture (8-bit through its map, or 24-bit) to black and white,
// one byte per pixel holding blackVal or whiteVal; nullptr when the output
// cannot be allocated.
unsigned char *FSDither(const unsigned char *inpic, int intype, int w, int h,
                        const unsigned char *rmap, const unsigned char *gmap,
                        const unsigned char *bmap, int blackVal, int whiteVal);

void GenerateCpic();
void GenerateEpic(int w, int h);
void CreateXImage();
void Resize(int w, int h);
void DoCrop(int x, int y, int w, int h);
void Crop();
// Interactive zoom in / pan / zoom out at (x, y) in the picture window;
// button 1 to 3, with the modifier state of the press.
void DoZoom(int x, int y, unsigned int button, unsigned int state);
// Plane masks stepped through to animate rubber-band outlines.
extern unsigned long xorMasks[8];
void crop1(int x, int y, int w, int h, int keepSize);
void UnCrop();
// "UnCrop" offered exactly while the picture is cropped (cpic is not pic).
void SetUnCropButton();
// 1 when borders were cut.
int DoAutoCrop();
void AutoCrop();
void RotatePic(unsigned char *pic, int ptype, int *wp, int *hp, int dir);
void DoRotate(int dir);
void Rotate(int dir);
void FlipPic(unsigned char *pic, int w, int h, int dir);
void Flip(int dir);
void InvertPic24(unsigned char *pic, int w, int h);
unsigned char *QZGetSubImage(const unsigned char *pic, int ptype, int w, int h,
                             int x, int y, int sw, int sh);
void Change824Mode(int type);

// Pixels to X: images in the visual of the display (theDisp, theVisual,
// dispDEEP). Fatal errors end the program through FatalError.
XImage *Pic8ToXImage(const unsigned char *pic8, int w, int h, const unsigned long *pixels,
                     const unsigned char *r, const unsigned char *g, const unsigned char *b);
XImage *Pic24ToXImage(const unsigned char *pic24, int w, int h);
// Black-and-white dithering straight into the rows of a 1-bit image.
void floydDitherize1(XImage *xim, const unsigned char *pic, int ptype, int w, int h,
                     const unsigned char *r, const unsigned char *g, const unsigned char *b);
// The packing of an indexed ZPixmap image: nullptr when depth and bits per
// pixel can be packed, else the fatal text. PackXImageRow stores row y of
// pixel values in the image's byte and bit order.
const char *XImagePackingError(int depth, int bpp);
void PackXImageRow(XImage *xim, int y, const unsigned long *vals);
// A pixel value for r,g,b on a TrueColor or DirectColor visual with these
// masks (DirectColor: through directConv with mapEntries cells).
unsigned long TrueColorPixel(int r, int g, int b, unsigned long rmask, unsigned long gmask,
                             unsigned long bmask, int direct, int mapEntries);
// The size w x h takes on the display: itself when it fits maxWIDE x
// maxHIGH, else scaled down with its aspect kept (rounded, at least 1).
void FitDisplaySize(int w, int h, int *ew, int *eh);

// ---- reading a file for internal use, and padding ----
// Loads any file into pinfo (expanding a compressed one); 1 on success,
// else 0 with the reason in a pop-up.
int ReadImageFile1(const char *name, PICDESC *pinfo);
// Pads the current picture onto a w x h background: mode 0 a solid colour
// (text "r,g,b", "r g b", "0xRRGGBB" or a colour name), 1 a generated one
// (text: fondo's arguments), 2 a picture file (text: its name). opacity is
// the picture's weight in percent; blend 0 mixes channels, 1 to 3 mix in
// HSV. 1 on success: the result waits for LoadPad.
int DoPad(int mode, const char *text, int w, int h, int opacity, int blend);
// Hands the pad result over as a loaded file: pixels, map and comment pass
// to pinfo, the held file name (empty when none) to fname (len bytes).
void LoadPad(PICDESC *pinfo, char *fname, size_t len);
