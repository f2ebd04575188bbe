// The X11 screen's glue: changes the layer reports from any thread are kept
// under one lock and applied on the UI thread, which also drains the X
// events and hands each to the part that owns it.
//
//   Connection.cpp    the display, its visuals, extensions and atoms
//   WindowSet.cpp     X windows of layer windows, and their hints
//   Pictures.cpp      pictures going out (MIT-SHM or plain)
//   Input.cpp         X input into the layer's neutral events
//   Uncomposited.cpp  the screen without a compositor
//   Geometry.cpp      stacking, placement and shape decisions

#include <screen/X11Screen.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <win32/Gdi.h>
#include <win32/Kernel.h>
#include <win32/User.h>

#include "Connection.h"
#include "Input.h"
#include "Pictures.h"
#include "Uncomposited.h"
#include "WindowSet.h"

namespace screen {

using namespace x11;

namespace {

// A layered window below this constant alpha shows nothing a user can see.
constexpr BYTE kInvisibleAlpha = 16;

constexpr wchar_t kDesktopClass[] = L"Progman";
constexpr wchar_t kDesktopTitle[] = L"Program Manager";

// How long after the gadget got the keyboard back a window manager's own
// choice of focus (as a report box goes) is overruled.
constexpr auto kRefocusWindow = std::chrono::seconds(2);

Kind KindOf(HWND hwnd, const win32::WindowPicture& picture) {
    const auto ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    if ((ex & WS_EX_LAYERED) && (ex & WS_EX_TRANSPARENT))
        return Kind::Picture;
    if ((ex & WS_EX_LAYERED) && !picture.perPixelAlpha && picture.constantAlpha < kInvisibleAlpha)
        return Kind::InputSink;
    return Kind::Surface;
}

// The window whose WM_CLOSE ends what `hwnd` belongs to.
HWND RootOwner(HWND hwnd) {
    HWND top = hwnd;
    for (HWND o = GetWindow(top, GW_OWNER); o; o = GetWindow(top, GW_OWNER))
        top = o;
    return top;
}

} // namespace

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
    // The window the gadget's keyboard went back to, until when.
    ::Window refocus = 0;
    std::chrono::steady_clock::time_point refocusUntil;

    // Changes reported from any thread, applied on the event thread.
    std::mutex mutex;
    std::set<HWND> toSync;
    std::set<HWND> toPush;
    std::set<HWND> gone;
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

    void Wake() {
        if (GetCurrentThreadId() != thread)
            PostThreadMessageW(thread, WM_NULL, 0, 0);
    }

    void Push(HWND hwnd) {
        std::lock_guard lock(mutex);
        toPush.insert(hwnd);
    }

    bool Ours(HWND hwnd) const { return hwnd && hwnd == desktop; }

    // A display window stays directly above its owner's frame.
    void Restack(XWin& picture, HWND hwnd) {
        HWND owner = GetWindow(hwnd, GW_OWNER);
        XWin* o = owner ? windows.XWinOf(owner) : nullptr;
        if (!o || !o->mapped || !o->frame) {
            XRaiseWindow(c->dpy, picture.xid);
            return;
        }
        XWindowChanges changes{};
        changes.sibling = o->frame;
        changes.stack_mode = Above;
        XConfigureWindow(c->dpy, picture.xid, CWSibling | CWStackMode, &changes);
    }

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

    void RestackPicturesAbove(::Window frame) {
        ForEachPicture([&](XWin& w, HWND hwnd, XWin* o) {
            if (o && o->frame == frame)
                Restack(w, hwnd);
        });
    }

    void Sync(HWND hwnd) {
        if (Ours(hwnd))
            return;
        win32::WindowPicture picture;
        if (!IsWindow(hwnd) || !win32::GetWindowPicture(hwnd, picture)) {
            gone.insert(hwnd);
            return;
        }
        // Child windows are drawn into their top-level window's pixels; only
        // top-level windows are X windows, and the children of the desktop,
        // which are windows on the desktop.
        const bool onDesktop = desktop && GetParent(hwnd) == desktop;
        if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && !onDesktop) {
            windows.Erase(hwnd);
            return;
        }
        XWin& w = windows[hwnd];
        const Kind kind = KindOf(hwnd, picture);
        if (!picture.visible) {
            if (w.xid && w.mapped) {
                XUnmapWindow(c->dpy, w.xid);
                w.mapped = false;
                w.viewable = false;
            }
            return;
        }
        // The hints of a managed window count when it is mapped: a window
        // that changes what it is gets a new X window.
        if (w.xid && (w.kind != kind || w.onDesktop != onDesktop))
            Unmake(hwnd, w);
        const bool fresh = !w.xid;
        if (fresh) {
            bool box = false;
            {
                std::lock_guard lock(mutex);
                box = boxes.count(hwnd) != 0;
            }
            windows.Create(hwnd, w, kind, onDesktop, picture.rect, box);
        }
        const RECT& r = picture.rect;
        const bool moved = r.left != w.rect.left || r.top != w.rect.top;
        const bool sized = (r.right - r.left) != (w.rect.right - w.rect.left) ||
                           (r.bottom - r.top) != (w.rect.bottom - w.rect.top);
        if (moved || sized) {
            XMoveResizeWindow(c->dpy, w.xid, r.left, r.top,
                              static_cast<unsigned>(std::max<int>(1, r.right - r.left)),
                              static_cast<unsigned>(std::max<int>(1, r.bottom - r.top)));
            w.rect = r;
        }
        if (!w.mapped) {
            if (kind == Kind::Picture)
                XMapWindow(c->dpy, w.xid);
            else
                XMapRaised(c->dpy, w.xid);
            w.mapped = true;
        }
        if (kind == Kind::Picture && (fresh || moved))
            Restack(w, hwnd);
        if (kind != Kind::Picture && fresh)
            RestackPicturesAbove(w.frame);
        // Without a compositor a moved picture shows another piece of the
        // desktop beneath it.
        if (fresh || sized || (moved && kind == Kind::Picture && uncomposited.Active()))
            Push(hwnd);
    }

    void Unmake(HWND hwnd, XWin& w) {
        if (grabbed == hwnd) {
            XUngrabPointer(c->dpy, CurrentTime);
            grabbed = nullptr;
        }
        windows.Destroy(w);
    }

    void PushOne(HWND hwnd, XWin& w) {
        win32::WindowPicture picture;
        if (!win32::GetWindowPicture(hwnd, picture))
            return;
        const std::uint32_t* under = nullptr;
        if (w.kind == Kind::Picture && uncomposited.Active()) {
            HWND owner = GetWindow(hwnd, GW_OWNER);
            XWin* input = owner ? windows.XWinOf(owner) : nullptr;
            uncomposited.Shape(w, input && input->kind == Kind::InputSink ? input : nullptr,
                               picture);
            const auto& beneath = uncomposited.Beneath(w, picture.rect);
            if (beneath.size() == picture.pixels.size())
                under = beneath.data();
        }
        PutPicture(*c, w, picture, under);
    }

    // The compositor came or went: every display window is shown the other way.
    void SwitchCompositing() {
        const bool fallback = uncomposited.Active();
        for (auto& [hwnd, w] : windows.All()) {
            if (!w.xid)
                continue;
            if (!fallback)
                uncomposited.Unshape(w);
            w.background.clear();
            if (w.kind == Kind::Picture)
                Push(hwnd);
        }
    }

    void HandleRootConfigure(const XConfigureEvent& e) {
        const StackChange change{e.window, e.above};
        ForEachPicture([&](XWin& w, HWND hwnd, XWin* o) {
            if (o && PictureOutOfPlace(change, w.xid, o->frame))
                Restack(w, hwnd);
        });
    }

    void HandleConfigure(const XConfigureEvent& e) {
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
    void HandleDestroy(::Window xid) {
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

    void HandleScreenChange(XEvent& e) {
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

    void Handle(XEvent& e);
    void ApplyPending();
    void PushPending();
    void TakeFocus(XWin& w);
    void CreateDesktop();
    void DestroyDesktop();
};

void X11Screen::Impl::Handle(XEvent& e) {
    if (input.Handle(e))
        return;
    if (c->shmCompletion >= 0 && e.type == c->shmCompletion) {
        const auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
        if (XWin* w = windows.ByXid(done.drawable); w && PutCompleted(*w))
            Push(windows.HwndOf(done.drawable));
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

// The keyboard to `w`, and a window manager told to activate it, so that it
// does not hand the focus elsewhere.
void X11Screen::Impl::TakeFocus(XWin& w) {
    XSetInputFocus(c->dpy, w.xid, RevertToParent, CurrentTime);
    refocus = 0;
    if (w.kind == Kind::InputSink) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w.xid;
        e.xclient.message_type = c->atoms.netActiveWindow;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // from a pager: no focus-stealing rules apply
        e.xclient.data.l[1] = static_cast<long>(input.LastTime());
        XSendEvent(c->dpy, c->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        refocus = w.xid;
        refocusUntil = std::chrono::steady_clock::now() + kRefocusWindow;
    }
}

// Window changes, capture and focus: applied at once, on every pass of the UI
// thread's message loop.
void X11Screen::Impl::ApplyPending() {
    std::set<HWND> sync, destroyed;
    bool capChanged, focChanged;
    HWND cap, foc;
    {
        std::lock_guard lock(mutex);
        sync.swap(toSync);
        destroyed.swap(gone);
        capChanged = captureChanged;
        captureChanged = false;
        cap = capture;
        focChanged = focusChanged;
        focusChanged = false;
        foc = focus;
        for (HWND hwnd : destroyed)
            boxes.erase(hwnd);
    }
    for (HWND hwnd : destroyed) {
        if (XWin* w = windows.Find(hwnd))
            Unmake(hwnd, *w);
        windows.All().erase(hwnd);
    }
    for (HWND hwnd : sync)
        Sync(hwnd);
    if (capChanged) {
        XWin* w = cap ? windows.XWinOf(cap) : nullptr;
        if (w && w->mapped) {
            // The drag's own grab, from the press that started it.
            XGrabPointer(c->dpy, w->xid, False,
                         ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                         GrabModeAsync, 0, 0, input.LastTime());
            grabbed = windows.HwndOf(w->xid);
        } else if (grabbed) {
            XUngrabPointer(c->dpy, CurrentTime);
            grabbed = nullptr;
        }
    }
    // The desktop taking the activation hands the keyboard to the window on
    // it that has the focus (after a message box, the gadget).
    if (focChanged && foc == desktop)
        foc = GetFocus();
    if (focChanged)
        refocus = 0; // the gadget's keyboard went elsewhere: a box, or nothing
    if (focChanged && foc && foc != desktop) {
        if (XWin* w = windows.XWinOf(foc); w && w->kind != Kind::Picture) {
            if (w->viewable)
                TakeFocus(*w);
            else
                w->wantFocus = true; // once it is on the screen
        }
    }
    XFlush(c->dpy);
}

static bool PaintPending(HWND hwnd) {
    if (GetUpdateRect(hwnd, nullptr, FALSE) && IsWindowVisible(hwnd))
        return true;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (PaintPending(child))
            return true;
    return false;
}

// Only the latest picture of each window that changed since the last time.
void X11Screen::Impl::PushPending() {
    {
        std::lock_guard lock(mutex);
        if (toPush.empty())
            return;
    }
    // A window still to paint makes a newer picture: a later idle turn
    // (after that paint) sends it.
    for (const auto& [hwnd, w] : windows.All())
        if (w.xid && PaintPending(hwnd))
            return;
    std::set<HWND> push;
    {
        std::lock_guard lock(mutex);
        push.swap(toPush);
    }
    for (HWND hwnd : push) {
        if (Ours(hwnd))
            continue;
        if (!windows.Find(hwnd)) {
            // A layered window shows nothing until its first picture: that
            // picture is what makes its X window.
            Sync(hwnd);
            if (!windows.Find(hwnd))
                continue;
            std::lock_guard lock(mutex);
            toPush.erase(hwnd);
        }
        PushOne(hwnd, *windows.Find(hwnd));
    }
    XFlush(c->dpy);
}

// The desktop draws nothing (the root window is the desktop) and hands the
// keyboard to the window on it when it is activated.
static LRESULT CALLBACK DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            HWND focus = GetFocus();
            if (!focus || focus == hwnd)
                for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                    if (IsWindowVisible(c) && IsWindowEnabled(c)) {
                        SetFocus(c);
                        break;
                    }
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void X11Screen::Impl::CreateDesktop() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DesktopProc;
    wc.hInstance = instance;
    wc.lpszClassName = kDesktopClass;
    RegisterClassExW(&wc);
    // At the screen's corner, so that its client coordinates are the
    // screen's. A click on a window on it activates it, and it hands the
    // keyboard on (DesktopProc).
    desktop = CreateWindowExW(0, kDesktopClass, kDesktopTitle, WS_POPUP | WS_VISIBLE, 0, 0,
                              screenWidth, screenHeight, nullptr, nullptr, instance, nullptr);
    if (desktop)
        win32::DropWindowSurface(desktop); // never an X window: nothing shows its pixels
}

void X11Screen::Impl::DestroyDesktop() {
    if (desktop && IsWindow(desktop))
        DestroyWindow(desktop);
    desktop = nullptr;
    UnregisterClassW(kDesktopClass, GetModuleHandleW(nullptr));
}

std::unique_ptr<X11Screen> X11Screen::Open(const char* display, std::string* error) {
    auto connection = Connection::Open(display, error);
    if (!connection)
        return nullptr;
    auto impl = std::make_unique<Impl>(std::move(connection));
    Connection& c = *impl->c;
    // Frames of managed windows come and go and restack on the root; the
    // desktop picture is a property of it.
    XSelectInput(c.dpy, c.root, SubstructureNotifyMask | PropertyChangeMask);
    if (c.haveRandr)
        XRRSelectInput(c.dpy, c.root, RRScreenChangeNotifyMask);
    impl->uncomposited.Watch();
    impl->thread = GetCurrentThreadId();
    std::unique_ptr<X11Screen> screen(new X11Screen(std::move(impl)));
    win32::InstallScreen(screen.get());
    screen->m_impl->CreateDesktop();
    return screen;
}

X11Screen::X11Screen(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

X11Screen::~X11Screen() {
    if (GetCurrentThreadId() == m_impl->thread)
        m_impl->DestroyDesktop();
    if (win32::InstalledScreen() == this)
        win32::InstallScreen(nullptr);
    for (auto& [hwnd, w] : m_impl->windows.All())
        m_impl->windows.Destroy(w);
}

void X11Screen::WindowChanged(HWND hwnd) {
    if (m_impl->Ours(hwnd))
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->toSync.insert(hwnd);
    }
    m_impl->Wake();
}

void X11Screen::WindowDestroyed(HWND hwnd) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->toSync.erase(hwnd);
        m_impl->toPush.erase(hwnd);
        m_impl->gone.insert(hwnd);
    }
    m_impl->Wake();
}

void X11Screen::WindowContentChanged(HWND hwnd) {
    if (m_impl->Ours(hwnd))
        return;
    m_impl->Push(hwnd);
    m_impl->Wake();
}

void X11Screen::CaptureChanged(HWND hwnd) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->capture = hwnd;
        m_impl->captureChanged = true;
    }
    m_impl->Wake();
}

void X11Screen::FocusWindowChanged(HWND hwnd) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->focus = hwnd;
        m_impl->focusChanged = true;
    }
    m_impl->Wake();
}

void X11Screen::MessageBoxShown(HWND box, const std::wstring&, const std::wstring&, UINT) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->boxes.insert(box);
    }
    m_impl->Wake();
}

int X11Screen::EventFd() const {
    return ConnectionNumber(m_impl->c->dpy);
}

DWORD X11Screen::EventThread() const {
    return m_impl->thread;
}

void X11Screen::ProcessEvents() {
    if (GetCurrentThreadId() != m_impl->thread)
        return;
    Display* dpy = m_impl->c->dpy;
    m_impl->ApplyPending();
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        m_impl->Handle(e);
    }
    m_impl->ApplyPending();
}

void X11Screen::Idle() {
    if (GetCurrentThreadId() != m_impl->thread)
        return;
    m_impl->PushPending();
    // Events read while pushing sit in Xlib's queue, where the wait's poll
    // does not see them.
    if (XEventsQueued(m_impl->c->dpy, QueuedAlready) > 0)
        PostThreadMessageW(m_impl->thread, WM_NULL, 0, 0);
}

void X11Screen::WaitForServer() {
    XSync(m_impl->c->dpy, False);
}

SIZE X11Screen::ScreenSize() const {
    return SIZE{m_impl->screenWidth.load(), m_impl->screenHeight.load()};
}

} // namespace screen
