// JPEG reader and writer through libjpeg: quick (reduced) loads for
// thumbnails, the picture comment from COM markers, and the writer's
// settings that the save dialog (and qz --convert) set.
#pragma once

#include <cstddef>

#include <cstdio>

#include "../core/image.h"

// Writer settings: quality 1..100 (always baseline) and smoothing 0..100.
// Written by the JPEG dialog's dials, or by qz --convert.
extern int jpegQuality, jpegSmoothing;

// Loads a JFIF/JPEG file; quick asks for a reduced decode (at most 1/8)
// when the picture is much larger than a thumbnail. 1 on success, else 0
// with the reason on info line 1.
int LoadJFIF(const char *fname, PICDESC *pinfo, int quick);

// Writes w x h pixels (one grey byte per pixel when colType is
// F_GREYSCALE, else RGB) with the current picture's comment and a creator
// line. 0 on success, 1 after a libjpeg error.
int writeJFIF(FILE *fp, const unsigned char *pixels, int w, int h, int colType);
// The same with the comment given (nullptr: none).
int writeJFIFComment(FILE *fp, const unsigned char *pixels, int w, int h, int colType, const char *comment);

// The pixels writeJFIF takes for a picture: greyscale (colType
// F_GREYSCALE, or a picture found to hold only greys) as one MONO byte a
// pixel, a 24-bit picture as it is, an 8-bit one expanded through its map.
// Updates *colType; *freeIt tells whether the result is a new heap block.
unsigned char *PrepareJPEGData(const unsigned char *pixels, int ptype, int w, int h,
                               const unsigned char *rmap, const unsigned char *gmap,
                               const unsigned char *bmap, int ncolors, int *colType, int *freeIt);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeJFIF(const unsigned char *magic, size_t n, const char *name);
