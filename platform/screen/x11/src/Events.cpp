// X events on the UI thread, each handed to the part that owns it: input,
// finished pushes, screen changes, the compositor's coming and going, and
// what window managers and other programs do to our windows.

#include <vector>

#include "ScreenImpl.h"
// After the layer's headers: it brings in Xlib.
#include "Pictures.h"

namespace screen {
namespace {

// How long after a report box went a window manager's own choice of focus
// is overruled: long enough for its fallback, short enough that a user's
// click elsewhere right after is not.
constexpr auto kRefocusWindow = std::chrono::milliseconds(1000);

// The window whose WM_CLOSE ends what `hwnd` belongs to.
HWND RootOwner(HWND hwnd) {
    HWND top = hwnd;
    for (HWND o = GetWindow(top, GW_OWNER); o; o = GetWindow(top, GW_OWNER))
        top = o;
    return top;
}

} // namespace

void X11Screen::Impl::Handle(XEvent& e) {
    if (input.Handle(e))
        return;
    if (c->shmCompletion >= 0 && e.type == c->shmCompletion) {
        const auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
        if (XWin* w = windows.ByXid(done.drawable); w && PutCompleted(*w))
            changes.Resend(windows.HwndOf(done.drawable));
        return;
    }
    if (c->haveRandr && e.type == c->randrEvent + RRScreenChangeNotify) {
        HandleScreenChange(e);
        return;
    }
    switch (uncomposited.Handle(e)) {
    case Uncomposited::Change::Compositor:
        SwitchCompositing();
        return;
    case Uncomposited::Change::Background:
        for (auto& [hwnd, w] : windows.All())
            w.background.clear();
        SwitchCompositing();
        return;
    case Uncomposited::Change::Nothing:
        break;
    }
    switch (e.type) {
    case Expose:
        if (e.xexpose.count == 0)
            if (XWin* w = windows.ByXid(e.xexpose.window))
                RepaintPicture(*c, *w);
        return;
    case MapNotify:
        if (e.xmap.event == e.xmap.window)
            if (XWin* w = windows.ByXid(e.xmap.window)) {
                w->viewable = true;
                if (w->wantFocus) {
                    w->wantFocus = false;
                    TakeFocus(*w);
                }
            }
        return;
    case UnmapNotify:
        if (e.xunmap.event == e.xunmap.window)
            if (XWin* w = windows.ByXid(e.xunmap.window))
                w->viewable = false;
        return;
    case ReparentNotify:
        // A window manager framed it (or let it go): the display window now
        // rides on that frame.
        if (e.xreparent.event == e.xreparent.window)
            if (XWin* w = windows.ByXid(e.xreparent.window)) {
                w->frame = e.xreparent.parent == c->root ? w->xid : windows.FrameOf(w->xid);
                RestackPicturesAbove(w->frame);
            }
        return;
    case ConfigureNotify:
        if (e.xconfigure.event == c->root)
            HandleRootConfigure(e.xconfigure);
        else if (e.xconfigure.event == e.xconfigure.window)
            HandleConfigure(e.xconfigure);
        return;
    case DestroyNotify:
        if (e.xdestroywindow.event == e.xdestroywindow.window)
            HandleDestroy(e.xdestroywindow.window);
        return;
    case FocusOut:
        // A window manager giving the focus elsewhere as a box goes, after
        // the gadget took it back: the gadget keeps it.
        if (e.xfocus.window == refocus && e.xfocus.mode == NotifyNormal &&
            e.xfocus.detail != NotifyInferior && std::chrono::steady_clock::now() < refocusUntil)
            if (XWin* w = windows.ByXid(refocus); w && w->viewable)
                XSetInputFocus(c->dpy, w->xid, RevertToParent, CurrentTime);
        return;
    case ClientMessage:
        if (e.xclient.message_type == c->atoms.wmProtocols &&
            static_cast<Atom>(e.xclient.data.l[0]) == c->atoms.wmDeleteWindow)
            if (HWND hwnd = windows.HwndOf(e.xclient.window))
                PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return;
    default:
        return;
    }
}

// The keyboard to `w`. When it comes back to the gadget as a report box goes,
// a window manager is also asked to activate it, and its own choice of a
// window to fall back on is overruled for a moment: left alone, openbox kept
// the focus elsewhere after most boxes, and Enter and Escape did nothing.
void X11Screen::Impl::TakeFocus(XWin& w) {
    XSetInputFocus(c->dpy, w.xid, RevertToParent, CurrentTime);
    refocus = 0;
    const auto now = std::chrono::steady_clock::now();
    if (w.kind != Kind::InputSink || now - boxGoneAt >= kRefocusWindow)
        return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.xid;
    e.xclient.message_type = c->atoms.netActiveWindow;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager: no focus-stealing rules apply
    e.xclient.data.l[1] = static_cast<long>(input.LastTime());
    XSendEvent(c->dpy, c->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    refocus = w.xid;
    refocusUntil = now + kRefocusWindow;
}

void X11Screen::Impl::HandleRootConfigure(const XConfigureEvent& e) {
    const StackChange change{e.window, e.above};
    ForEachPicture([&](XWin& w, HWND hwnd, XWin* o) {
        if (o && PictureOutOfPlace(change, w.xid, o->frame))
            Restack(w, hwnd);
    });
}

void X11Screen::Impl::HandleConfigure(const XConfigureEvent& e) {
    HWND hwnd = windows.HwndOf(e.window);
    XWin* w = windows.Find(hwnd);
    // While the layer drags it, the layer says where it is.
    if (!w || w->kind == Kind::Picture || grabbed == hwnd)
        return;
    // Root coordinates: the manager's synthetic notice, or a window
    // straight on the root; a framed window's real notice is relative to
    // its frame and says nothing about where it is.
    if (!e.send_event && w->frame != w->xid)
        return;
    if (e.x == w->rect.left && e.y == w->rect.top)
        return;
    const int width = w->rect.right - w->rect.left;
    const int height = w->rect.bottom - w->rect.top;
    w->rect = RECT{e.x, e.y, e.x + width, e.y + height};
    // The layer follows; its coordinates of a desktop child are the
    // desktop's, which start at the screen's corner.
    SetWindowPos(hwnd, nullptr, e.x, e.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Another program destroyed one of our windows: what it belonged to
// closes as if asked to, rather than living on without it.
void X11Screen::Impl::HandleDestroy(::Window xid) {
    HWND hwnd = windows.HwndOf(xid);
    XWin* w = windows.Find(hwnd);
    if (!w)
        return;
    if (grabbed == hwnd)
        grabbed = nullptr;
    windows.Destroy(*w, false);
    windows.All().erase(hwnd);
    PostMessageW(RootOwner(hwnd), WM_CLOSE, 0, 0);
}

void X11Screen::Impl::HandleScreenChange(XEvent& e) {
    XRRUpdateConfiguration(&e);
    const SIZE size{DisplayWidth(c->dpy, c->screen), DisplayHeight(c->dpy, c->screen)};
    screenWidth = size.cx;
    screenHeight = size.cy;
    if (desktop)
        SetWindowPos(desktop, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A window left off the screen comes back onto it (a display window
    // follows its owner).
    std::vector<std::pair<HWND, POINT>> moves;
    for (auto& [hwnd, w] : windows.All()) {
        RECT r{};
        if (!w.xid || w.kind == Kind::Picture || !GetWindowRect(hwnd, &r))
            continue;
        const POINT p = OntoScreen(r, size);
        if (p.x != r.left || p.y != r.top)
            moves.emplace_back(hwnd, p);
    }
    for (const auto& [hwnd, p] : moves)
        SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace screen
