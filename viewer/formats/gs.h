// PostScript and PDF input through Ghostscript: every page rendered as a
// page file, page 1 shown, the page keys stepping through the others.
#pragma once

#include <cstddef>

#include "../core/image.h"

// Rendering resolution in dots per inch; 72 at start (one point a pixel),
// written by qz's -dpi and --dpi options.
extern int gsResolution;
// Seconds a document may keep Ghostscript busy before it is stopped; 120.
extern int gsTimeout;
// The program run; "gs" found through PATH (tests name a missing one).
extern const char *gsProgram;

// Renders a PostScript or PDF file. 1 with page 1 as the picture (and the
// page files of a document of several pages), else 0 with the reason on
// info line 1: Ghostscript's own message, or what to install without it.
int LoadGhostscript(const char *fname, PICDESC *pinfo);

bool ProbePDF(const unsigned char *magic, size_t n, const char *name);
