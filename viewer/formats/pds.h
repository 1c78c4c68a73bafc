// PDS and VICAR reader (planetary images, 8 and 16 bits; Huffman-compressed
// PDS through the external vdcomp program).
#pragma once

#include <cstddef>

#include "../core/image.h"

int LoadPDS(const char *fname, PICDESC *pinfo);

// The decompressor run for Huffman-compressed files, looked up on the PATH.
extern const char *pdsDecompressor;
// Whether a file starting with magic (its first n bytes) and named name is
// one of these (see FormatProbe in filebytes.h).
bool ProbePDS(const unsigned char *magic, size_t n, const char *name);
