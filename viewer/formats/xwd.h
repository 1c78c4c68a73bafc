// X Window dump reader: every visual class, either byte order.
#pragma once

#include "../core/image.h"

int LoadXWD(const char *fname, PICDESC *pinfo);
