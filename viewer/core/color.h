// Colour allocation: orders an 8-bit picture's colour map (most used and
// most different colours first), obtains X pixel values for its entries by
// the current colour-map policy, records what it holds so it can be freed or
// edited, and builds the fixed colour cubes (standard map and browser
// palette). Everything here reads and writes the shared colour state of
// core/host.h; the variables below are this unit's own.
#pragma once

#include <X11/Xlib.h>

// ---- colours held for the current picture (written by AllocColors, read
// and cleared by FreeColors) ----
extern int nfcols;                    // pixel values held
extern unsigned long freecols[256];   // those values, in the order obtained
extern unsigned char fc2pcol[256];    // the map entry each was obtained for
extern unsigned char rwpc2pc[256];    // read/write: entry whose cell i shares
extern int rwthistime;                // 1: the current allocation is read/write

// ---- the colour editor's grouping of entries (written by the editor) ----
extern int cellgroup[256];  // entries with the same non-zero group share a colour
extern int curgroup;        // group of the edited entry, 0 for none
extern int editColor;       // entry being edited
// The colour editor's part of the pipeline, as the core calls it: ops/gam
// installs both at its start-up, before main. A program without the editor
// leaves them null: no picture is corrected and an edited cell keeps its
// colour.
// A corrected copy of a 24-bit picture (malloc'd; ops/gam's GammifyPic24),
// or null when no correction applies.
extern unsigned char *(*gammifyPic24Hook)(const unsigned char *pic24, int w, int h);
// ApplyEditColor's first step: the editor's controls into its map at cell,
// through the pipeline into rMap/gMap/bMap (ApplyECctrls, Gammify1), then
// both colours to every entry of curgroup.
extern void (*editCellHook)(int cell);
// The colour editor's window takes the private map with the picture window
// (its grid then shows the picture's own cells); 1 unless changed before
// the first allocation.
extern int cmapInGam;

// ---- standard colour cube (written by MakeStdCmaps / freeStdCmaps) ----
extern unsigned char stdr[256], stdg[256], stdb[256];  // the 3-3-2 cube
extern int haveStdCmap;  // 0 none, 1 2x2x2, 2 4x4x4, 3 4x8x4, 5 8x8x4
extern unsigned long stdcols[256];  // by 3-3-2 index: pixel to use
extern unsigned char stdrdisp[256], stdgdisp[256], stdbdisp[256];
extern int stdnfcols;
extern unsigned long stdfreecols[256];
extern char stdCmapSuccess[80];

// ---- the browser's palette (written by MakeBrowCmap / MakeStdCmaps) ----
extern unsigned char browR[256], browG[256], browB[256];
extern unsigned long browcols[256];
extern Colormap browCmap;
extern int browPerfect;
// What the browser's windows (ui/browse) answer the colour code: may it use
// the standard cube, is a window up, and recolouring their icons after the
// cube changed. Defined there; the test host (tests/viewer/host) answers
// for a program without windows.
int BrowseMayUseCube();
int BrowseWindowsUp();
void RegenBrowseIcons();

// Counts the pixels of an 8-bit picture, compacts the map to the entries in
// use (trans[old] = new), sets *ncolsUsed and writes the allocation order.
void SortColormap(const unsigned char *pic8, int w, int h, int *ncolsUsed,
                  unsigned char *r, unsigned char *g, unsigned char *b,
                  unsigned char *order, unsigned char *trans);
// Rewrites pic, and cpic and epic where they are separate blocks, through trans.
void ColorCompress8(const unsigned char *trans);
// Orders n colours: the brightest first, then always the farthest from those
// chosen so far.
void diverseOrder(const unsigned char *r, const unsigned char *g, const unsigned char *b,
                  int n, unsigned char *order);

void AllocColors();
void FreeColors();
// XAllocColor, except on TrueColor and DirectColor visuals, where the pixel
// is computed from the visual's masks and no request reaches the server.
int qzAllocColor(Display *dpy, Colormap cmap, XColor *def);
void qzFreeColors(Display *dpy, Colormap cmap, unsigned long *pixels, int npixels,
                  unsigned long planes);

int MakeStdCmaps();
void freeStdCmaps();
void MakeBrowCmap();
void ChangeCmapMode(int mode, int redraw, int freeFirst);
// Read/write cells exist only on PseudoColor and GrayScale visuals, and
// mean nothing with the standard cube: may "Read/Write Colors" be offered.
int RWColorsPossible();
void ApplyEditColor(int regroup);

// Info lines 8 and 9 for a 24-bit picture: the visual, or the cube in use.
void ShowStdCmapInfo();
