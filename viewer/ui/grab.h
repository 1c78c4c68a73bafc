// Grabbing pixels from the screen: a window's or a rectangle's pixels read
// with XGetImage and turned into 24-bit RGB through the window's own visual
// and colour map, at any depth and visual class the server offers. The
// engine (GrabArea) needs no window of the viewer; GrabCmd is the Grab
// command behind the button and Ctrl-G, which keeps what it grabbed until
// the main unit takes it (TakeGrabbedPic).
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

struct GrabResult {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // w * h * 3
  std::string why;                  // the reason, when the grab failed
};

// Reads the rectangle x, y, w, h (in win's coordinates, clipped to it) of
// win on disp. false with out.why when the window is not viewable, the
// rectangle is empty or the server refuses the read.
bool GrabArea(Display *disp, Window win, int x, int y, int w, int h, GrabResult &out);
// The whole window.
bool GrabWindow(Display *disp, Window win, GrabResult &out);

// The Grab command: the grab dialog (delay, "Hide QZ windows"), then Left
// button a window, Middle button a rectangle dragged on the root, Right
// cancels; AutoGrab takes the window under the pointer after the delay.
// 1 when a picture was grabbed (TakeGrabbedPic then has it).
int GrabCmd();
// Hands over the last grab (empty rgb when none).
GrabResult TakeGrabbedPic();
