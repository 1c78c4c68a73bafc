// PCX reader: 1-bit planes, 8-bit with header or trailing palette, 24-bit
// three planes.
#pragma once

#include <cstddef>

#include "../core/image.h"

int LoadPCX(const char *fname, PICDESC *pinfo);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbePCX(const unsigned char *magic, size_t n, const char *name);
