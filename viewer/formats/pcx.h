// PCX reader: 1-bit planes, 8-bit with header or trailing palette, 24-bit
// three planes.
#pragma once

#include "../core/image.h"

int LoadPCX(const char *fname, PICDESC *pinfo);
