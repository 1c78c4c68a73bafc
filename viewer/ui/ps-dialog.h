// The PostScript save dialog: the page preview with the picture's outline,
// the Width and Height dials (with their lock), paper and orientation,
// Center, Origin and Max, the position read-outs, "preview" and
// "compress". It edits the page state of formats/ps.h; Ok saves through
// the file dialog's output path. A window unit: built into qz-units.
#pragma once

#include <X11/Xlib.h>

// Makes the window (hidden) and reads the resources pspaper, psorient and
// psres (a bad value keeps the default, with a message on stderr); once.
void CreatePSD();
// show: the compress box follows the picture (off and greyed for a 24-bit
// one), the scale follows its size, the picture is centred the first time,
// the window maps with Ok under the pointer. 0: unmapped.
void PSDialog(int show);
// 1 when the event was the dialog's (or a key refused while it is up).
int PSCheckEvent(XEvent *ev);
// The output name (a path or a '!'/'|' command) and colour kind to save.
void PSSaveParams(const char *fname, int colType);
// Whether the dialog is up; written by PSDialog.
extern int psUp;
// The read-out texts as drawn (x position, y position, size in inches,
// size in cm, resolution), for the trace and tests.
void PSReadouts(char out[5][80]);
