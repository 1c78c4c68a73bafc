// PDS and VICAR reader (planetary images, 8 and 16 bits; Huffman-compressed
// PDS through the external vdcomp program).
#pragma once

#include "../core/image.h"

int LoadPDS(const char *fname, PICDESC *pinfo);

// The decompressor run for Huffman-compressed files, looked up on the PATH.
extern const char *pdsDecompressor;
