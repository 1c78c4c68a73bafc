// GIF87a/GIF89a reader: the first image of the file as an 8-bit picture.
#pragma once

#include <cstddef>

#include "../core/image.h"

int LoadGIF(const char *fname, PICDESC *pinfo);
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbeGIF(const unsigned char *magic, size_t n, const char *name);
