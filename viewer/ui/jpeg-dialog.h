// The JPEG save dialog: the Quality and Smoothing dials over the writer's
// settings (formats/jpeg.h), Ok and Cancel. The file dialog hands it the
// name and colour kind, then shows it; Ok saves through the file dialog's
// output path. A window unit: built into qz-units, never qz-lower.
#pragma once

#include <X11/Xlib.h>

// Makes the window (hidden); once, at start-up.
void CreateJPEGW();
// show: mapped with its Ok button under the pointer; 0: unmapped.
void JPEGDialog(int show);
// 1 when the event was the dialog's (or a key refused while it is up).
int JPEGCheckEvent(XEvent *ev);
// The output name (a path or a '!'/'|' command) and colour kind to save.
void JPEGSaveParams(const char *fname, int colType);
// Whether the dialog is up; written by JPEGDialog.
extern int jpegUp;
