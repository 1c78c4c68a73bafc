// What the viewer's main unit (viewer/app) provides to the qz-units
// library, and nothing else: the shared picture, display and window
// variables it owns (app/shared.cpp, app/look.cpp, app/colors.cpp) and its
// services (info lines, file-type detection and reader dispatch,
// decompression, the writers' table, the file list). Library
// units only declare and use these; qz-units never links the main unit: the
// qz program links both, and the tests of the window-free floor link
// qz-lower with the test host (tests/viewer/host) instead.
#pragma once

#include <X11/Xlib.h>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "image.h"

// ---- shared picture state: written by the loaders' receiver (main unit)
// and by the image core along the chain pic -> cpic -> epic -> egampic ----
extern unsigned char *pic, *cpic, *epic, *egampic;
extern int pWIDE, pHIGH, picType;
extern int cXOFF, cYOFF, cWIDE, cHIGH;
extern int eWIDE, eHIGH;
extern XImage *theImage;
extern int epicMode;
extern unsigned char rMap[256], gMap[256], bMap[256];
extern unsigned char rorg[256], gorg[256], borg[256];
extern int numcols, ncols;
extern unsigned long cols[256];
extern unsigned char rdisp[256], gdisp[256], bdisp[256];
extern unsigned char colAllocOrder[256];
extern int colorMapMode, allocMode;
extern float normaspect;
extern char *picComments;
extern char fullfname[];
// The colour "Clear Rotate" fills with; black at start.
extern int clearR, clearG, clearB;

// ---- shared display state: set once by the main unit's display set-up ----
extern Display *theDisp;
extern int theScreen;
extern Visual *theVisual;
extern Colormap theCmap, LocalCmap;
extern GC theGC;
extern int dispDEEP, ncells, mono;
extern int dispWIDE, dispHIGH;
extern Window mainW, rootW, vrootW;
extern int useroot;
extern int maxWIDE, maxHIGH;
extern const char *cmd;
extern const char *tmpdir;
extern int DEBUG;

// ---- window and interface state: created by the main unit, read by the
// toolkit ----
extern int bwidth;
extern XFontStruct *mfinfo;
extern int ctrlColor;
extern Pixmap dimStip;
extern Window infoW, ctrlW, dirW, gamW, psW, jpegW;
extern Pixmap iconPix, iconmask, riconPix, riconmask;
extern Cursor arrow, cross, zoom;
extern int showzoomcursor;
extern unsigned long infofg, infobg, hicol, locol;
extern int autoDelete;

// ---- event-loop options: set by the main unit's command line, read by
// the event loop. waitsec < 0: no slide show; polling: -poll given, the
// loop watches the current file (CheckPoll). ----
extern int viewonly, autoquit, autoclose, waitsec, waitloop, polling;
// Current page (counted from 0) of a multi-page document; the page prompt
// sets it to the chosen page number so that "previous page" loads it.
extern int curPage;

// ---- the file list: the names given to the main unit ----
extern char **namelist;
extern int numnames;
extern char initdir[];
extern char pageBaseName[];
extern int numPages;

// The control window's file list (namelist, numnames): add a name (joined
// to fpath when relative), or add one and show it selected in the list.
void AddFNameToCtrlList(const char *fpath, const char *fname);
void StickInCtrlList(const char *fullname);
// Takes entry i out of the list (the selection follows).
void RemoveFromCtrlList(int i);

// ---- services ----
constexpr int NISTR = 10;
// Info line n (0..NISTR-1); drawn in the info window when there is one.
void SetISTR(int line, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
const char *GetISTR(int line);
// One of the RFT_ codes: RFT_COMPRESS for a compressed file, RFT_ERROR when
// the file cannot be opened, RFT_UNKNOWN when no reader knows it.
int ReadFileType(const char *fname);
// Calls the reader of ftype; 1 on success, 0 with info line 1 set.
int ReadPicFile(const char *fname, int ftype, PICDESC *pinfo, int quick);
int UncompressFile(const char *name, char *uncompname, size_t len);

// ---- widget toolkit look: fonts and colours, set by the main unit's
// display set-up (InitWidgetLook), read by the widget units ----
extern Font mfont;               // main font (metrics in mfinfo)
extern Font monofont;            // fixed-width font for values and read-outs
extern XFontStruct *monofinfo;
extern unsigned long fgcolor, bgcolor;  // widget frame/text and face colours

// ---- colour set-up: the main unit's, written at display set-up ----
// DirectColor: the colour-map cell that shows each desired level, for
// computed pixels (the main unit loads linear ramps, so mostly identity).
extern unsigned char directConv[256];
// Set while the current colours must survive a colour-map mode change.
extern int noFreeCols;
// Obtains the colours of a newly installed picture (8-bit: compacted and
// ordered map, then AllocColors; 24-bit: the standard cube where needed).
void NewPicGetColors();

// ---- 24/8 state: the main unit's, set by the control window's 24/8 menu
// once it exists (until then plain variables that tests set) ----
// picMode824: the menu's current mode (PIC8 or PIC24); lock824: "Lock
// current mode" checked; conv24: the 24->8 method item; state824: set to 1
// by a loader that already reduced a picture to 8 bits.
enum { CONV24_QUICK = 5, CONV24_SLOW = 6, CONV24_BEST = 7 };
extern int picMode824, lock824, conv24, state824;

// Shows the newly installed picture.
void HandleDispMode();

// ---- the writers and the save conversions: the main unit's tables, used
// by the save dialog, qz --convert and the tests ----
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
  // The output file's name as given, for a document's title (PostScript's
  // %%Title); name when null.
  const char *title = nullptr;
};

// The writers, by name and file-name suffix. write returns 0 or -1 (errno
// set); a format whose writer seeks is written to a temporary file first
// when the output is a pipe or the standard output.
struct SaveFormat {
  const char *name;
  const char *suffixes;  // blank-separated, lower case
  int (*write)(FILE *fp, const SavePic &sp);
  bool seeks;
  int id;      // save-format identifier (F_GIF .. F_PM)
  int colors;  // the colour kind the format forces, or F_NOCOLTYPE
};
// The writer of a save-format identifier (the dialog's "Format:" index);
// nullptr while that format's writer is not linked.
const SaveFormat *SaveFormatById(int id);
// Writes sp with fmt to fp, through a temporary file when the writer seeks
// and fp cannot. 0 or -1.
int WriteSaveFormat(FILE *fp, const SaveFormat *fmt, const SavePic &sp);
// By --format name; nullptr when unknown.
const SaveFormat *FindSaveFormat(const char *name);
// By the suffix of outname, without case; nullptr when no format claims it.
const SaveFormat *SaveFormatBySuffix(const char *outname);
// The same, but the raw PPM writer when no format claims the suffix.
const SaveFormat *SaveFormatForFile(const char *outname);

// The one safe output routine of every writer: a regular file is written
// beside its final name and renamed, so it appears whole or not at all; "-"
// is the standard output, and devices or pipes are written in place.
// Returns 0 or -1 (with errno's text on info line 1). It shares
// OpenSafeOut/CloseSafeOut (core/safeout.h) with the save dialog.
int WritePicFile(const char *outname, const SaveFormat *fmt, const SavePic &sp);


// The GIF writer (through giflib): 8-bit pictures with their
// map, 24-bit ones reduced with Conv24to8 first. 0, or -1 on an error.
int WriteGIF(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, int mapColors, int colorstyle,
             const char *comment);
// ---- print command: the main unit's, edited by the print prompt ----
constexpr int PRINTCMDLEN = 256;
extern char printCmd[PRINTCMDLEN];
