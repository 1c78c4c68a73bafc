// Utah RLE reader.
#pragma once

#include <cstddef>

#include "../core/image.h"

int LoadRLE(const char *fname, PICDESC *pinfo);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeRLE(const unsigned char *magic, size_t n, const char *name);
