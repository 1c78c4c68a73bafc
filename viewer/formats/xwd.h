// X Window dump reader: every visual class, either byte order.
#pragma once

#include <cstddef>

#include "../core/image.h"

int LoadXWD(const char *fname, PICDESC *pinfo);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeXWD(const unsigned char *magic, size_t n, const char *name);
