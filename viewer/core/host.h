// What the viewer's main unit (viewer/app) provides to the qz-units
// library, and nothing else: the shared picture, display and window
// variables it owns (app/shared.cpp, app/look.cpp, app/colors.cpp) and its
// services (info lines, file-type detection and reader dispatch over the
// format registry, decompression, the file list). Library units only
// declare and use these; qz-units never links the main unit: the qz
// program links both, and the tests of the window-free floor link
// qz-lower with the test host (tests/viewer/host) instead.
#pragma once

#include <X11/Xlib.h>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "image.h"
// The writers and the save conversions (SavePic, SaveFormat, WritePicFile)
// are the format registry's, here for the units that reach them through
// this header.
#include "../formats/registry.h"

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

// ---- print command: the main unit's, edited by the print prompt ----
constexpr int PRINTCMDLEN = 256;
extern char printCmd[PRINTCMDLEN];
