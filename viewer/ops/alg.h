// Image algorithms: the pixel filters of the Algorithms menu, their
// parameter parsers, Undo All and the entry points the dispatcher calls.
#pragma once

#include <cstdint>
#include <string>

// ---- pure filters: no X, no shared state ----
// Each reads the 24-bit picture src (w x h) and writes dst, which holds a
// copy of src on entry, so pixels outside the rectangle stay as they were.
// The rectangle lies inside the picture and is at least 1 x 1.
struct AlgRect {
  int x, y, w, h;
};

// Called every few rows with the operation's name, the rows done and the
// rows in all; tests pass none.
using AlgProgress = void (*)(const char *name, int done, int total);

void doBlur(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r, int n,
            AlgProgress prog);
void doMedianFilter(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r,
                    int n, AlgProgress prog);
// False when its work rows cannot be had (dst then unchanged).
bool doSharpen(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r,
               int factor, AlgProgress prog);
void doEdgeDetect(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r,
                  AlgProgress prog);
void doEmboss(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r,
              AlgProgress prog);
void doOilPaint(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r,
                AlgProgress prog);
void doBlend(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r,
             AlgProgress prog);
// Rotates the rectangle by deg degrees (counter-clockwise when positive).
// With clear, the rectangle is first filled with the clear colour in dst.
void doRotate(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r,
              double deg, bool clear, const unsigned char clearRGB[3], AlgProgress prog);
void doPixelize(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r,
                int cw, int ch, AlgProgress prog);
// Rectangular mode swaps with partners within +-a columns and +-b rows;
// diamond mode (diamond true, radius a) within a diamond. The sequence comes
// from srandom(seed) and random().
void doSpread(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r, int a,
              int b, bool diamond, unsigned seed, AlgProgress prog);

// ---- parameter parsers, shared by the prompts and the command line ----
// What the user typed, read as the prompt reads it; operations that ask
// nothing get OK whatever the text. kind is NOTHING for an empty text (or a rotation of 0, or a spread of 0): nothing is done, as on
// Cancel. ERROR carries the prompt's error text and button label.
struct AlgParam {
  enum { OK, NOTHING, ERROR } kind;
  int a = 0, b = 0;     // sizes, factor, spread ranges
  bool diamond = false; // spread: one number
  double angle = 0;     // rotation
  const char *error = nullptr, *button = nullptr;
};
// The prompt's accepted characters, per operation code.
const char *AlgFilter(int code);
AlgParam ParseAlgParam(int code, const char *text);

// ---- operation codes: the menu's item indices ----
enum {
  ALG_NONE = 0, ALG_SEP, ALG_BLUR, ALG_SHARPEN, ALG_EDGE, ALG_EMBOSS, ALG_OIL,
  ALG_BLEND, ALG_ROTATE, ALG_ROTATECLR, ALG_PIXEL, ALG_SPREAD, ALG_MEDIAN, ALG_MAX
};

// ---- the filter table: one row per filter, in menu order ----
// A new filter is its pure function above, its code in the enum and one
// row in algFilters (alg.cpp): the menu, the Meta key, the prompt, the
// command line and the info line all come from the row.
struct AlgFilterDef {
  int code;
  const char *name;       // command-line name (--filter name[:text])
  const char *menuLabel;  // Algorithms menu item, "\t\xA4" and the key shown
  char metaKey;           // Meta+key that runs it from the picture or control window
  const char *prompt;     // the prompt's text; null when it asks nothing
  const char *accepts;    // the prompt's accepted characters
  // Reads a non-empty text; filtered: every character is in accepts. Null
  // when the filter takes no parameters.
  AlgParam (*parse)(const char *text, bool filtered);
  // Runs the pure filter; false (after a notice) when it could not.
  bool (*apply)(const unsigned char *src, unsigned char *dst, int w, int h, AlgRect r,
                const AlgParam &p, unsigned seed, AlgProgress prog);
  // Info line 0 while it runs.
  void (*info)(const AlgParam &p);
  bool needsSelection = false;  // offered only while there is a selection
};
extern const AlgFilterDef algFilters[ALG_MAX - ALG_SEP - 1];
// The row of code, or null for Undo All, the separator and unknown codes.
const AlgFilterDef *AlgFilterByCode(int code);

// ---- entry points ----
// The picture before the first filter, its type and its loaded colour map;
// null when nothing was filtered. Written by the end step and NoAlg.
extern unsigned char *origPic;
extern int origPicType;
extern unsigned char origrmap[256], origgmap[256], origbmap[256];

// Runs operation code (prompting for its parameters).
void DoAlg(int code);
// A new picture was loaded: forget the saved original.
void AlgInit();
// Undo All: puts the saved original back.
void NoAlg();
// Whether "Undo All" is greyed: exactly when origPic is null.
bool AlgUndoGreyed();

// Runs code with already parsed parameters on the current picture, within
// the rectangle (the whole picture when r is null), through the same start
// and end steps as the menu; seed feeds spread. Returns false when nothing
// was done. For the command line and tests.
bool ApplyAlg(int code, const AlgParam &p, const AlgRect *r, unsigned seed);
// The operation code of a command-line filter name (blur, sharpen, edge,
// emboss, oil, blend, rotate, clear-rotate, pixelize, spread, despeckle),
// or -1.
int AlgCodeByName(const char *name);
