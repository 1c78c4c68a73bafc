// GIF87a/GIF89a reader: the first image of the file as an 8-bit picture.
#pragma once

#include "../core/image.h"

int LoadGIF(const char *fname, PICDESC *pinfo);
