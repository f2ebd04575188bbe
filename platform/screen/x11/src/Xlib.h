#pragma once

// The X headers for the X11 screen's own files, after everything else: their
// macros (None, Bool, Status, KeyPress, ...) must not reach the layer's
// headers, so every file of this screen includes this one last.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
