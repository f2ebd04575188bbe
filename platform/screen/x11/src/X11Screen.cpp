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
//   Changes.cpp       the layer's changes carried out on the X side
//   Events.cpp        X events handed to their owners
//   Moves.cpp         drags: the layer's own, or handed to the compositor

#include "ScreenImpl.h"

namespace screen {
namespace {

constexpr wchar_t kDesktopClass[] = L"Progman";
constexpr wchar_t kDesktopTitle[] = L"Program Manager";

} // namespace

// The desktop draws nothing (the root window is the desktop) and hands the
// keyboard to the window on it when it is activated.
namespace {
LRESULT CALLBACK DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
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
} // namespace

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
    impl->changes.SetThread(impl->thread);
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
    if (!m_impl->Ours(hwnd))
        m_impl->changes.Changed(hwnd);
}

void X11Screen::WindowDestroyed(HWND hwnd) {
    m_impl->changes.Destroyed(hwnd);
}

void X11Screen::WindowContentChanged(HWND hwnd) {
    if (!m_impl->Ours(hwnd))
        m_impl->changes.ContentChanged(hwnd);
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
