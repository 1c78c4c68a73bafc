// The viewer's event unit: the event loop and the routing of every event
// (keys, mouse, exposures, configures, map/unmap, window-manager requests)
// to the picture, control, dialog and secondary windows, and the window
// commands those events trigger (sizes, rotations, crops, menus, pixel
// read-out, painting, the X error handler).
// Request codes are returned to the main unit; the unit never loads files.
#pragma once

#include <X11/Xlib.h>

#include "../core/host.h"

// ---- event loop and dispatch ----

// ---- window commands, read-out, painting and X errors ----
