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
// On failure returns 0 with the reason on info line 1.
int LoadAnyFile(const char *fname, PICDESC *pinfo);

// A picture as a writer takes it: pixels in layout ptype, the map of an
// 8-bit picture, the colour style (F_FULLCOLOR, F_GREYSCALE, F_BWDITHER,
// F_REDUCED), the comment to store, if the format keeps one, and the name
// the file is written under (WritePicFile fills it in when it is not set).
struct SavePic {
  const unsigned char *pic;
  int ptype, w, h;
  const unsigned char *r, *g, *b;
  int numcols;
  int colorstyle;
  const char *comment;
  const char *name = nullptr;  // the output file's name, for formats that store it
};

// The writers, by name and file-name suffix. write returns 0 or -1 (errno
// set); a format whose writer seeks is written to a temporary file first
// when the output is a pipe or the standard output.
struct SaveFormat {
  const char *name;
  const char *suffixes;  // blank-separated, lower case
  int (*write)(FILE *fp, const SavePic &sp);
  bool seeks;
};
// By --format name; nullptr when unknown.
const SaveFormat *FindSaveFormat(const char *name);
// By the suffix of outname, without case; the raw PPM writer when no
// format claims it.
const SaveFormat *SaveFormatForFile(const char *outname);

// The one safe output routine of every writer: a regular file is written
// beside its final name and renamed, so it appears whole or not at all; "-"
// is the standard output, and devices or pipes are written in place.
// Returns 0 or -1 (with errno's text on info line 1).
int WritePicFile(const char *outname, const SaveFormat *fmt, const SavePic &sp);

// Makes a loaded picture the current one: the old chain goes, the record's
// pixels, maps and comment pass to the shared picture state, and the
// filters forget their saved original.
void InstallLoadedPic(PICDESC *pd);

// The picture a writer is handed in a colour style, converted as the save
// dialog converts it: F_GREYSCALE to 8-bit greys (r*11 + g*16 + b*5) >> 5
// with the identity map; F_BWDITHER by FSDither to values 0 (black) and 1
// (white); F_REDUCED by Conv24to8 (an 8-bit picture stays as it is);
// F_FULLCOLOR as it is. out's pixels and map live in buf. false when memory
// runs out.
struct SaveBuffer {
  std::vector<unsigned char> pix;
  unsigned char r[256], g[256], b[256];
};
bool ConvertSaveColors(const SavePic &in, int colorstyle, SaveBuffer &buf, SavePic &out);

// A loaded picture as it is, full colour, with its comment; an 8-bit one
// counts the map entries up to its highest pixel value. CurrentSavePic is
// the same for the current picture (pic, picType, rMap, picComments).
SavePic SavePicOf(const PICDESC *pinfo);
SavePic CurrentSavePic();

// Loads the widget fonts and allocates the widget colours (look.cpp);
// called by InitDisplay.
void InitWidgetLook();

// Colours (app/colors.cpp). On a DirectColor visual: makes theCmap a map of
// linear ramps and fills directConv to match; elsewhere directConv is the
// identity. InitDisplay calls it.
void SetupDirectColor();

// The control window's file list (namelist, numnames): add a name (joined
// to fpath when relative), or add one and show it selected in the list.
void AddFNameToCtrlList(const char *fpath, const char *fname);
void StickInCtrlList(const char *fullname);
// Takes entry i out of the list (the selection follows).
void RemoveFromCtrlList(int i);
