// The viewer's least main unit, beyond what core/host.h promises the units:
// the display set-up, loading any file and writing a PPM, shared by the qz
// program and the tests.
#pragma once

#include <vector>

#include "../core/host.h"

// Opens the display and fills the shared display state (screen, visual,
// colour map, GC, main font, stipple, cursors, fish). Returns 0 on failure.
int InitDisplay(const char *dispname);
// Closes the display and clears the shared display state.
void CloseDisplay();

// Loads any supported file (expanding a compressed one first) into pinfo.
// On failure returns 0 with the reason on info line 1. The page files of a
// multi-page document are removed, unless keepPages: then pinfo's pageBase
// and pageCount name them and the caller removes them.
int LoadAnyFile(const char *fname, PICDESC *pinfo, bool keepPages = false);

// Makes a loaded picture the current one: the old chain goes, the record's
// pixels, maps and comment pass to the shared picture state, and the
// filters forget their saved original.
void InstallLoadedPic(PICDESC *pd);

// A loaded picture as it is, full colour, with its comment; an 8-bit one
// counts the map entries up to its highest pixel value. CurrentSavePic is
// the same for the current picture (pic, picType, rMap, picComments).
SavePic SavePicOf(const PICDESC *pinfo);
SavePic CurrentSavePic();

// Shows entry i of the control window's file list selected (the list
// redrawn with the names as they are now): what StickInCtrlList does after
// adding, for a name the list holds already.
void ShowCtrlListEntry(int i);

// Loads the widget fonts and allocates the widget colours (look.cpp);
// called by InitDisplay.
void InitWidgetLook();

// Colours (app/colors.cpp). On a DirectColor visual: makes theCmap a map of
// linear ramps and fills directConv to match; elsewhere directConv is the
// identity. InitDisplay calls it.
void SetupDirectColor();
