// The shared variables the main unit owns (declared in core/host.h): the
// picture chain and its maps, the display, the windows and the file list.
// Units read and write them as host.h says; only this file defines them.
#include <climits>

#include "../core/host.h"

unsigned char *pic, *cpic, *epic, *egampic;
int pWIDE, pHIGH, picType;
int cXOFF, cYOFF, cWIDE, cHIGH;
int eWIDE = 1, eHIGH = 1;
XImage *theImage;
int epicMode;
unsigned char rMap[256], gMap[256], bMap[256];
unsigned char rorg[256], gorg[256], borg[256];
int numcols, ncols = 255;
unsigned long cols[256];
unsigned char rdisp[256], gdisp[256], bdisp[256];
unsigned char colAllocOrder[256];
int colorMapMode, allocMode;
float normaspect = 1.0f;
char *picComments;
char fullfname[PATH_MAX];
int clearR, clearG, clearB;
char printCmd[PRINTCMDLEN] = "lpr";

Display *theDisp;
int theScreen;
Visual *theVisual;
Colormap theCmap, LocalCmap;
GC theGC;
int dispDEEP, ncells, mono;
int dispWIDE, dispHIGH;
Window mainW, rootW, vrootW;
int useroot;
int maxWIDE, maxHIGH;
const char *cmd = "qz";
const char *tmpdir = "/tmp";
int DEBUG;

int bwidth = 2;
XFontStruct *mfinfo;
int ctrlColor = 1;
Pixmap dimStip;
Window infoW, ctrlW, dirW, gamW, psW, jpegW;
Pixmap iconPix, iconmask, riconPix, riconmask;
Cursor arrow, cross, zoom;
int showzoomcursor;
unsigned long infofg, infobg, hicol, locol;
int autoDelete;

int viewonly, autoquit, autoclose, waitsec = -1, waitloop, polling;
int curPage;

char **namelist;
int numnames;
char initdir[PATH_MAX];
char pageBaseName[PATH_MAX];
int numPages;

// Widget toolkit look (set by InitWidgetLook).
Font mfont, monofont;
XFontStruct *monofinfo;
unsigned long fgcolor, bgcolor;

// 24/8 menu state: 24-bit, unlocked.
int picMode824 = PIC24, lock824 = 0, conv24 = CONV24_SLOW, state824 = 0;
