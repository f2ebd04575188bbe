#pragma once

// The desktop window a screen offers the layer as the shell's window (class
// "Progman"): windows on the desktop are its children. It draws nothing (the
// compositor or the root window shows the desktop) and, when activated,
// hands the keyboard to the window on it. For the screens under
// platform/screen only.

#include <win32/Types.h>

namespace screen {

// At the screen's corner, so that its client coordinates are the screen's;
// never a surface of its own. Null when it cannot be made.
HWND OpenDesktop(SIZE size);
// Destroys it if it is still there, and its class with it.
void CloseDesktop(HWND desktop);

} // namespace screen
