#pragma once

// Pictures going out to windows, through a shared segment (MIT-SHM) when the
// server can read this machine's memory, else in the request itself. Only
// the rectangle that changed since the last picture goes out. No push waits
// for the server: while a shared put is in flight a newer picture only marks
// the window, and goes out when the server says it is done.

#include <cstdint>
#include <win32/Screen.h>

#include "WindowSet.h"

namespace screen::x11 {

class Connection;

struct Staged {
    RECT band{};               // what changed; empty: nothing to send
    bool alphaChanged = false; // the picture's alpha changed inside `band` (asked for only)
};

// A shared put is still in flight: nothing may be written into the image
// yet. The window is marked, and wants a push once the put completes.
bool PutInFlight(XWin& w);
// Damage taken from the layer and not yet written into the image: added to
// what the next band covers.
void KeepDamage(XWin& w, const win32::WindowPictureView& picture);

// Writes what changed of `picture` into the window's image, in the window's
// layout: the layer's damage where the picture keeps it (added to what was
// taken before and not yet written), else the rectangle in which it differs
// from the last picture. `under` (the picture's size, or null) is what lies
// beneath without a compositor: the result is then opaque. `alpha`: tell
// whether alpha changed inside the band. Never while PutInFlight.
Staged StagePicture(Connection& c, XWin& w, const win32::WindowPictureView& picture,
                    const std::uint32_t* under, bool alpha);
// Sends `band` of the staged image.
void SendPicture(Connection& c, XWin& w, const RECT& band);

// The last picture again, whole (after an Expose).
void RepaintPicture(Connection& c, XWin& w);
// The window's contents may be gone: the next put sends everything.
void ForgetShown(XWin& w);

// A shared put finished; true when a newer picture waits to go out.
bool PutCompleted(XWin& w);

void FreeImage(Connection& c, Image& image);

} // namespace screen::x11
