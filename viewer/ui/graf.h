// Graph editor widget: draws a curve (graf-core.h) with its handles in a
// window of its own, lets the user drag handles with a position read-out,
// and offers six picture buttons (gamma, reset, spline, lines, remove and
// add a handle). The curve's state and text form are graf-core's; the
// natural cubic spline is the ground floor's (misc.h, spline.cpp).
#pragma once

#include <X11/Xlib.h>

#include "../ops/graf-core.h"
#include "misc.h"

// The widget's size: the curve's drawing area (GRAF_GSIZE square, a pixel
// per two input values), the read-out and the button column.
enum { GRAF_GSIZE = 128, GRAF_WIDE = 172, GRAF_HIGH = 158 };

// Makes gp's windows in parent at x, y (mapped), titled title; the curve
// state is InitGraf's unless gp already holds one. Fatal when the windows
// or the button pictures cannot be made.
void CreateGraf(GRAF *gp, Window parent, int x, int y, unsigned long fg, unsigned long bg, const char *title);
// what 0: the curve only; 1: the whole widget.
void RedrawGraf(GRAF *gp, int what);
// A press of button 1 at mx, my in child (gp->win or gp->gwin): drags a
// handle or works a picture button. 1 when the curve changed.
int ClickGraf(GRAF *gp, Window child, int mx, int my);
// A typed key: "s" spline, "l" lines, "r" reset, "+" / "=" add, "-"
// remove, "g" the gamma prompt. 1 when the curve changed.
int GrafKey(GRAF *gp, const char *str);
// Called after each step of a handle drag that changed the curve (the
// colour editor applies while dragging); may be null.
extern void (*grafDragHook)(GRAF *gp);
