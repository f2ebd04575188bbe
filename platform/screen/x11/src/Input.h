#pragma once

// X input turned into the layer's neutral input events, before any window
// procedure sees it.

#include <win32/Types.h>

#include "Xlib.h"

namespace screen::x11 {

class WindowSet;

// The virtual key of a key symbol; 0 for keys the layer has no use for.
UINT VirtualKeyOf(KeySym sym);

// The character a key press types, if it is one the layer takes (printable
// ASCII); 0 otherwise.
wchar_t CharOf(const char* text, int length);

class Input {
public:
    Input(Display* dpy, WindowSet& windows) : m_dpy(dpy), m_windows(windows) {}

    // True when `e` was input (and has been handed on).
    bool Handle(XEvent& e);
    // The server time of the latest input: what a grab or a focus request
    // that follows from it carries.
    Time LastTime() const { return m_lastTime; }
    // Where on the screen the latest press of a button was.
    POINT LastPress() const { return m_lastPress; }

private:
    Display* m_dpy;
    WindowSet& m_windows;
    Time m_lastTime = CurrentTime;
    POINT m_lastPress{};
};

} // namespace screen::x11
