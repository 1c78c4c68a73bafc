// Entry points of the units not in the tree yet (JPEG and
// PostScript dialogs, grab command): exactly the
// marked defaults in viewer/app/defaults.cpp, one declaration per default.
// The issue that builds a unit moves its declarations to the unit's own
// header and deletes the defaults; nothing else belongs here.
#pragma once

#include <X11/Xlib.h>

// ---- JPEG and PostScript save dialogs ----
// The file dialog hands them the output name and colour kind, then shows
// them; they save through OpenOutFile, GenSavePic and CloseOutFile
// (ui/dir.h). Their events, and showing or hiding them.
void JPEGSaveParams(const char *fname, int colType);
void JPEGDialog(int show);
void PSSaveParams(const char *fname, int colType);
void PSDialog(int show);
int PSCheckEvent(XEvent *ev);
int JPEGCheckEvent(XEvent *ev);

// ---- grab command ----
// Behind the Grab button: 1 when a picture was grabbed (it then waits to be
// loaded).
int GrabCmd();
