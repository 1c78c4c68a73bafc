// Selection, cut and paste: the one rectangular selection on the picture
// (kept in picture coordinates, so crops and zooms leave it in place), its
// marching outline and mouse gestures, and Copy/Cut/Paste/Clear through a
// clipboard shared by every running viewer: the root property
// "QZ_CLIPBOARD", or the file ".qzclip" in $HOME (or ".").
//
// Two floors: cut-core.cpp (selection state, coordinate conversions,
// clipboard records, the clipboard file and the pixel work of a paste) is
// in qz-lower and touches no window; cut.cpp (drawing, gestures, commands,
// the root property) is a window unit.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "../core/cut-core.h"

// ---- window side (cut.cpp) ----
void EnableSelection(int on);
void DrawSelection(int advance);
void MoveGrowSelection(int dx, int dy, int dw, int dh);
void BlinkSelection(int n);
void FlashSelection(int n);
int DoSelection(XButtonEvent *ev);
int CutAllowed();
int PasteAllowed();
void DoImgCopy();
void DoImgCut();
void DoImgPaste();
void DoImgClear();
// Stores a record in the root property, or in the file when forced or when
// the server refuses it.
void SaveToClip(const std::vector<unsigned char> &rec);
// The stored record (property first, else the file); empty when there is
// none or it could not be read (the notice was shown).
std::vector<unsigned char> ReadClip();
// Set by the -clipfile option: the clipboard lives in the file only. The
// main unit writes it before the first event; ForceClipFile also deletes
// the property.
extern int forceClipFile;
void ForceClipFile();
