// PostScript and PDF input through Ghostscript: page 1 shown, the page
// keys stepping through the others, each rendered when first asked for.
#pragma once

#include <cstddef>

#include "../core/image.h"

// Rendering resolution in dots per inch; 72 at start (one point a pixel),
// written by qz's -dpi and --dpi options.
extern int gsResolution;
// Seconds an open (the page count and page 1) or a later page may take
// before Ghostscript is stopped, and its CPU time limit; 120. Written by
// qz's options; thumbs lowers it around one picture's read to keep its
// per-file budget, and restores it.
extern int gsTimeout;
// The program run; "gs" found through PATH (tests name a missing one).
extern const char *gsProgram;

// Renders a PostScript or PDF file. 1 with page 1 as the picture (a
// document of several pages keeps its source for MakePageFile, pages.h),
// else 0 with the reason on info line 1: Ghostscript's own message, the
// limit it passed, or what to install without it.
int LoadGhostscript(const char *fname, PICDESC *pinfo);

bool ProbePDF(const unsigned char *magic, size_t n, const char *name);
