// The viewer's least main unit, beyond what core/host.h promises the units:
// the display set-up, loading any file and writing a PPM, shared by the qz
// program and the tests.
#pragma once

#include "../core/host.h"

// Opens the display and fills the shared display state (screen, visual,
// colour map, GC, main font, stipple, cursors, fish). Returns 0 on failure.
int InitDisplay(const char *dispname);
// Closes the display and clears the shared display state.
void CloseDisplay();

// Loads any supported file (expanding a compressed one first) into pinfo.
// On failure returns 0 with the reason on info line 1.
int LoadAnyFile(const char *fname, PICDESC *pinfo);

// Writes a loaded picture as a raw PPM (P6, 255), 8-bit pictures expanded
// through their map. A regular file appears whole or not at all; "-" is the
// standard output, and devices or pipes are written in place. Returns 0 or
// -1 (with errno's text on info line 1).
int WritePicAsPPM(const char *outname, const PICDESC *pinfo);

// Colours (app/colors.cpp). On a DirectColor visual: makes theCmap a map of
// linear ramps and fills directConv to match; elsewhere directConv is the
// identity. InitDisplay calls it.
void SetupDirectColor();
