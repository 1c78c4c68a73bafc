// IFF ILBM reader (plain, extra-half-bright, HAM6, HAM8 and 24 planes).
#pragma once

#include <cstddef>

#include "../core/image.h"

int LoadIFF(const char *fname, PICDESC *pinfo);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeIFF(const unsigned char *magic, size_t n, const char *name);
