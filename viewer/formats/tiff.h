// TIFF reader through libtiff: strips and tiles, the compressions libtiff
// decodes, grey, palette, RGB, RGBA and CMYK; several pages make a document
// the page keys step through.
#pragma once

#include <cstddef>

#include "../core/image.h"

// Loads the first page of a TIFF file (and writes every page as a page file
// when there are several). 1 on success, else 0 with the reason on info
// line 1.
int LoadTIFF(const char *fname, PICDESC *pinfo);

bool ProbeTIFF(const unsigned char *magic, size_t n, const char *name);
