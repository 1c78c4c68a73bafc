// The control window (file list, command buttons, menu buttons, two info
// lines) and the scrolling list widget it shares with the file dialog.
// Presses in the control window are only resolved here (ClickCtrl, the
// menus' MBTrack); what they do belongs to the dispatcher.
//
// List invariants: selected is -1 or an index below nstr; the scrollbar's
// value is the first visible row, in [0, max(0, nstr - nlines)]; no entry
// outside [0, nstr) is ever read.
#pragma once

#include <X11/Xlib.h>

#include "butt.h"
#include "scrl.h"

struct LIST {
  Window win;
  int x, y, w, h;
  unsigned long fg, bg, hi, lo;
  const char *const *str;  // entry texts (the caller's)
  int nstr;
  int selected;
  int nlines;              // visible rows
  SCRL scrl;
  int filetypes;           // first character of each entry is its kind
  int dirsonly;            // directories (and links) are not selectable
  SCRLHook hook;           // the owner's, called after each scroll
  Time lastTime;           // last click, for double clicks
  int lastClick;
};

void LSCreate(LIST *lp, Window parent, int x, int y, int w, int h, int rows,
              const char *const *texts, int count, unsigned long fg, unsigned long bg,
              unsigned long hi, unsigned long lo, SCRLHook hook, int typed, int dirsonly);
void LSNewData(LIST *lp, const char *const *texts, int count);
void LSChangeData(LIST *lp, const char *const *texts, int count);
void LSRedraw(LIST *lp);
int LSClick(LIST *lp, XButtonEvent *ev);
void LSKey(LIST *lp, int code);
void ScrollToCurrent(LIST *lp);
// Row height of every list (ascent + descent + 3).
int LSRowHeight();

void SetButtPix(BUTT *bp, Pixmap pix, int w, int h);
Pixmap MakePix1(Window win, const unsigned char *bits, int w, int h);

// ---- the control window: state written by CreateCtrl and CtrlBox ----
constexpr int NBUTTS = 25;
enum {
  BNEXT, BPREV, BLOAD, BSAVE, BDELETE, BPRINT, BCOPY, BCUT, BPASTE, BCLEAR, BGRAB,
  BLARGER, BSMALLER, BROTL, BROTR, BFLIPH, BFLIPV, BPAD, BANNOT, BCROP, BUNCROP,
  BACROP, BABOUT, BQUIT, BQZ
};
extern BUTT but[NBUTTS];
extern MBUTT dispMB, conv24MB, rootMB, windowMB, sizeMB, algMB;
// Follows what the lower units changed (SC_UNDO, SC_PICTYPE with the type,
// SC_CROP) in the menu and button records.
void CtrlStateChanged(int what, int value);
// Items of the display menu and the first two of the 24/8 menu.
enum { DMB_RAW = 0, DMB_DITH, DMB_SMOOTH, DMB_RW = 4, DMB_COLNORM = 6, DMB_COLPERF, DMB_COLOWNC, DMB_COLSTDC };
enum { C24_8BIT = 0, C24_24BIT = 1 };
extern LIST nList;
extern int ctrlUp;

void CreateCtrl(const char *geom);
void CtrlBox(int show);
void RedrawCtrl(int x, int y, int w, int h);
void DrawCtrlStr();
void DrawCtrlNumFiles();
int ClickCtrl(int x, int y);
