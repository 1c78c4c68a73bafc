// PNG reader and writer through libpng. The reader takes every colour type
// and depth: palettes and greys of 8 bits or fewer load as 8-bit pictures
// with their map, the rest as 24-bit ones; 16-bit samples are rounded to 8
// bits; transparency is composited over alphaBackground (alpha.h); text
// chunks become the comment; gamma and colour profiles are ignored.
#pragma once

#include <cstddef>
#include <cstdio>

#include "../core/image.h"

// Writer's zlib level 0-9; 6 at start, written by qz --convert --compression.
extern int pngCompression;

// Loads a PNG file. 1 on success (a damaged or cut file keeps the rows read,
// with a warning on info line 1), else 0 with the reason on info line 1.
int LoadPNG(const char *fname, PICDESC *pinfo);

// How WritePNG stores the picture: as it is (a palette for an 8-bit
// picture, RGB for a 24-bit one), as 8-bit grey (pixels holds grey levels,
// 8-bit), or as a 1-bit grey (pixels 8-bit, its map's light colours white).
enum { PNG_AS_IS = 0, PNG_AS_GREY, PNG_AS_BW };
// Writes w x h pixels; an 8-bit picture's palette holds only the colours it
// uses, at 1, 2, 4 or 8 bits as their number needs. comment (or nullptr)
// goes in a tEXt "Comment" chunk. 0 on success, -1 with errno set.
int WritePNG(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, int kind, const char *comment);

bool ProbePNG(const unsigned char *magic, size_t n, const char *name);
