// PostScript output: the page state the PostScript dialog edits (paper,
// orientation, picture position and size in inches, resolution) and the
// writer of an Encapsulated PostScript file from it. PostScript is never
// read.
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

struct PSPaper {
  const char *label, *resource;
  double w, h, margin;  // inches
};
constexpr int PSNPAPERS = 8;
extern const PSPaper psPapers[PSNPAPERS];

// Page state, written by the dialog (and qz --convert) through the
// functions below. Sizes and positions in inches, to 1/1000; the position
// is from the paper's left and top edges. psizex x psizey is the paper as
// it lies (swapped in landscape).
extern int psPaper, psLandscape, psPreview, psCompress;
extern double psizex, psizey, pos_inx, pos_iny, sz_inx, sz_iny;
extern int dpix, dpiy;
extern double psScaleX, psScaleY;  // the Width and Height dials, in %
extern int psPicW, psPicH;         // size of the picture to save

// The paper whose resource value is name (without case); -1 if none.
int PSFindPaper(const char *name);
void PSSetPaper(int index);
void PSSetOrient(int landscape);
// Scale from the dials and the picture size; keeps half the picture on the paper.
void PSResize();
void PSSetScale(double sx, double sy);
void PSCenter();
void PSOrigin();
void PSMax();
// Moves the picture, limited so that at least half of it stays on the paper.
void PSSetPos(double x, double y);

// Writes the picture (colType: F_FULLCOLOR, F_REDUCED, F_GREYSCALE or
// F_BWDITHER, whose pixels are 0/1) as EPS with the page state. 0, or -1
// on a write error.
int writePS(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
            const unsigned char *gmap, const unsigned char *bmap, int ncolors, int colType, const char *title);

// PostScript files are read through Ghostscript (gs.h).
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbePS(const unsigned char *magic, size_t n, const char *name);
