// The layer's changes, reported from any thread, carried out on the UI
// thread.

#include "ScreenImpl.h"

namespace screen {

void WaylandScreen::Impl::ApplyPending() {
    for (int pass = 0; pass < 4; ++pass) {
        std::set<HWND> sync, destroyed;
        {
            std::lock_guard lock(mutex);
            sync.swap(toSync);
            destroyed.swap(gone);
        }
        if (sync.empty() && destroyed.empty())
            break;
        for (HWND hwnd : destroyed)
            Destroy(hwnd);
        for (HWND hwnd : sync)
            Sync(hwnd);
    }
    UpdateScreenSize();
}

// Pictures go out when the UI thread has caught up with its queue (its
// idle turn): every paint that would make a newer one is done.
void WaylandScreen::Impl::PushPending() {
    std::set<HWND> push;
    {
        std::lock_guard lock(mutex);
        push.swap(toPush);
    }
    for (HWND hwnd : push) {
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
