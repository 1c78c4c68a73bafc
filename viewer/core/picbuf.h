// What the picture units (display, geometry, ximage, pad) share about the
// pixel buffers of the chain: sizes in bytes, multiplied in 64 bits so any
// picture a reader accepts is indexed inside its buffer.
#pragma once

#include <cstddef>

#include "image.h"

namespace picbuf {

inline size_t bytesOf(int type) { return type == PIC24 ? 3 : 1; }
inline size_t area(int w, int h) { return (size_t)w * (size_t)h; }

// Copies the sw x sh rectangle at x,y of a w-wide picture (geometry.cpp).
void copyRect(unsigned char *dst, const unsigned char *src, int type, int w, int x, int y, int sw, int sh);

// Does a w x h display size fit maxWIDE x maxHIGH (no limit when either is
// unset)? (display.cpp)
bool fitsMax(long long w, long long h);

}  // namespace picbuf
