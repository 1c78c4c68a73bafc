// XPM (version 3) reader and writer.
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

int LoadXPM(const char *fname, PICDESC *pinfo);
// name: the file name the array name is made from.
int WriteXPM(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, int ncolors, int colorstyle,
             const char *name);

// Resolves an X colour text as XParseColor does: "#" and "rgb:"
// forms are parsed here, names through the X colour database file (rgb.txt,
// without case). With a display, XParseColor itself answers. Returns false
// for an unknown colour.
bool XPMParseColor(const char *colour, int *r, int *g, int *b);
// The colour database file used without a display (tests may point it
// elsewhere); "/etc/X11/rgb.txt" by default.
extern const char *xpmColorDB;
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeXPM(const unsigned char *magic, size_t n, const char *name);
