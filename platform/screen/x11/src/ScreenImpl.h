#pragma once

// The X11 screen's state, shared by its glue files (X11Screen.cpp,
// Changes.cpp, Events.cpp). Reached only through X11Screen's m_impl.

#include <screen/X11Screen.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <win32/Kernel.h>
#include <win32/User.h>

#include "Connection.h"
#include "Input.h"
#include "PendingChanges.h"
#include "Uncomposited.h"
#include "WindowSet.h"

namespace screen {

using namespace x11;

struct X11Screen::Impl {
    std::unique_ptr<Connection> c;
    WindowSet windows;
    Input input;
    Uncomposited uncomposited;
    DWORD thread = 0;
    std::atomic<int> screenWidth{0};
    std::atomic<int> screenHeight{0};

    // The desktop offered to the layer as the shell's window: children of it
    // live on the desktop.
    HWND desktop = nullptr;
    HWND grabbed = nullptr;
    // The window the gadget's keyboard went back to as a box went, until
    // when a window manager's other choice is overruled.
    ::Window refocus = 0;
    std::chrono::steady_clock::time_point refocusUntil;
    std::chrono::steady_clock::time_point boxGoneAt;

    // Changes reported from any thread, applied on the event thread: the
    // windows' own in `changes`; boxes, capture and focus under `mutex`.
    PendingChanges changes;
    std::mutex mutex;
    std::set<HWND> boxes;
    bool captureChanged = false;
    HWND capture = nullptr;
    HWND focus = nullptr;
    bool focusChanged = false;

    explicit Impl(std::unique_ptr<Connection> connection)
        : c(std::move(connection)), windows(*c), input(c->dpy, windows), uncomposited(*c) {
        screenWidth = DisplayWidth(c->dpy, c->screen);
        screenHeight = DisplayHeight(c->dpy, c->screen);
    }

    void Wake() { changes.Wake(); }

    bool Ours(HWND hwnd) const { return hwnd && hwnd == desktop; }

    // A display window stays directly above its owner's frame.
    void Restack(XWin& picture, HWND hwnd);

    // Calls `f(picture window, its hwnd, its owner's X window)` for every
    // mapped display window.
    template <typename F>
    void ForEachPicture(F f) {
        for (auto& [hwnd, w] : windows.All()) {
            if (w.kind != Kind::Picture || !w.xid || !w.mapped)
                continue;
            HWND owner = GetWindow(hwnd, GW_OWNER);
            f(w, hwnd, owner ? windows.XWinOf(owner) : nullptr);
        }
    }

    void RestackPicturesAbove(::Window frame);

    // Changes.cpp: the layer's changes carried out on the X side.
    void ApplyPending();
    void Sync(HWND hwnd);
    void Unmake(HWND hwnd, XWin& w);
    void PushPending();
    void PushOne(HWND hwnd, XWin& w);
    void SwitchCompositing();

    // Events.cpp: X events, each to the part that owns it.
    void Handle(XEvent& e);
    void HandleRootConfigure(const XConfigureEvent& e);
    void HandleConfigure(const XConfigureEvent& e);
    void HandleDestroy(::Window xid);
    void HandleScreenChange(XEvent& e);
    void TakeFocus(XWin& w);

    // Moves.cpp: a drag of the input window, by the layer or by the manager.
    bool ManagerMoves(const XWin& w) const;
    void BeginDrag(XWin& w);
    void HandOverDrag(XWin& w);

    // X11Screen.cpp: the desktop window the layer is offered.
    void CreateDesktop();
    void DestroyDesktop();
};

} // namespace screen
