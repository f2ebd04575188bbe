// The layer's changes, reported from any thread, carried out on the UI
// thread.

#include "ScreenImpl.h"

namespace screen {

void WaylandScreen::Impl::ApplyPending() {
    for (int pass = 0; pass < 4; ++pass) {
        const PendingChanges::Taken taken = changes.TakeChanges();
        if (taken.Empty())
            break;
        for (HWND hwnd : taken.gone)
            Destroy(hwnd);
        for (HWND hwnd : taken.sync)
            Sync(hwnd);
    }
    UpdateScreenSize();
}

// Pictures go out when the UI thread has caught up with its queue (its
// idle turn): every paint that would make a newer one is done.
void WaylandScreen::Impl::PushPending() {
    for (HWND hwnd : changes.TakePushes()) {
        if (Surf* s = SurfOf(hwnd)) {
            Push(*s);
        } else if (!Ours(hwnd)) {
            // A layered window shows nothing until its first picture:
            // that picture is what makes its surface.
            Sync(hwnd);
        }
    }
}

} // namespace screen
