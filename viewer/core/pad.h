// Reading a file for internal use, and padding (pad.cpp).
#pragma once

#include <cstddef>

struct PICDESC;

// Loads any file into pinfo (expanding a compressed one); 1 on success,
// else 0 with the reason in a pop-up.
int ReadImageFile1(const char *name, PICDESC *pinfo);
// Pads the current picture onto a w x h background: mode 0 a solid colour
// (text "r,g,b", "r g b", "0xRRGGBB" or a colour name), 1 a generated one
// (text: fondo's arguments), 2 a picture file (text: its name). opacity is
// the picture's weight in percent; blend 0 mixes channels, 1 to 3 mix in
// HSV. 1 on success: the result waits for LoadPad.
int DoPad(int mode, const char *text, int w, int h, int opacity, int blend);
// Hands the pad result over as a loaded file: pixels, map and comment pass
// to pinfo, the held file name (empty when none) to fname (len bytes).
void LoadPad(PICDESC *pinfo, char *fname, size_t len);
