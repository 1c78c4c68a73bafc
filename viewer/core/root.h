// Root display: the display image composed into a server pixmap in one of
// ten arrangements and installed as the background of mainW (the root, or
// virtual root, while useroot is set); the default background restored;
// the colours handed over to the server at exit on dynamic visuals.
#pragma once

#include <X11/Xlib.h>

// Arrangement 0..9 (tiled, integer tiled, mirrored, integer mirrored,
// centre tiled, centred, centred warp, centred brick, symmetrical tiled,
// symmetrical mirrored); written by the main unit's options and menus.
enum { RM_TILE = 0, RM_INTEGER, RM_MIRROR, RM_IMIRROR, RM_CENTILE, RM_CENTER, RM_CWARP, RM_CBRICK, RM_ECENTER,
       RM_ECMIRR, RM_MAX = RM_ECMIRR };
extern int rootMode;
// Set: the pixmap may be as large as maxWIDE x maxHIGH instead of the screen.
extern int nolimits;
// Error code of the last failed X request, while the root unit watches.
extern int xerrcode;
// Pattern colours of modes 5 to 7 (black and white unless set).
extern unsigned long rootfg, rootbg;

void MakeRootPic();
void ClearRoot();
void SaveRootInfo();
void KillOldRootInfo();
