#pragma once

// Pictures going out to windows, through a shared segment (MIT-SHM) when the
// server can read this machine's memory, else in the request itself. No push
// waits for the server: while a shared put is in flight a newer picture only
// marks the window, and goes out when the server says it is done.

#include <cstdint>
#include <win32/Screen.h>

#include "WindowSet.h"

namespace screen::x11 {

class Connection;

// Converts `picture` into the window's layout and sends it. `under` (the
// picture's size, or null) is what lies beneath without a compositor: the
// result is then opaque. False when a put is still in flight: the window is
// marked stale and wants a push once it completes.
bool PutPicture(Connection& c, XWin& w, const win32::WindowPicture& picture,
                const std::uint32_t* under);

// The last picture again (after an Expose).
void RepaintPicture(Connection& c, XWin& w);

// A shared put finished; true when a newer picture waits to go out.
bool PutCompleted(XWin& w);

void FreeImage(Connection& c, Image& image);

} // namespace screen::x11
