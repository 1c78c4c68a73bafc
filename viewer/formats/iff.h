// IFF ILBM reader (plain, extra-half-bright, HAM6, HAM8 and 24 planes).
#pragma once

#include "../core/image.h"

int LoadIFF(const char *fname, PICDESC *pinfo);
