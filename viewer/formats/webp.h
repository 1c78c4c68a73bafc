// WebP reader through libwebp: still pictures, lossy and lossless, with
// alpha composited over alphaBackground; an animation shows its first frame.
#pragma once

#include <cstddef>

#include "../core/image.h"

// Loads a WebP file as a 24-bit picture. 1 on success, else 0 with the
// reason on info line 1.
int LoadWebP(const char *fname, PICDESC *pinfo);

bool ProbeWebP(const unsigned char *magic, size_t n, const char *name);
