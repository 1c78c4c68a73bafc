// Utah RLE reader.
#pragma once

#include "../core/image.h"

int LoadRLE(const char *fname, PICDESC *pinfo);
