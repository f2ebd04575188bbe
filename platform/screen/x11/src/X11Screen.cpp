// The X11 screen's glue: changes the layer reports from any thread are kept
// (PendingChanges) and applied on the UI thread, which also drains the X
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

#include "DesktopWindow.h"

namespace screen {

// A click on a window on the desktop activates it, and the desktop hands
// the keyboard on.
void X11Screen::Impl::CreateDesktop() {
    desktop = OpenDesktop(SIZE{screenWidth, screenHeight});
}

void X11Screen::Impl::DestroyDesktop() {
    CloseDesktop(desktop);
    desktop = nullptr;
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

// Every pass of the loop: what Xlib has already read. Reading the connection
// here would cost a failing read on nearly every pass.
void X11Screen::ProcessEvents() {
    if (GetCurrentThreadId() != m_impl->thread)
        return;
    Display* dpy = m_impl->c->dpy;
    m_impl->ApplyPending();
    while (XEventsQueued(dpy, QueuedAlready) > 0) {
        XEvent e;
        XNextEvent(dpy, &e);
        m_impl->Handle(e);
    }
    m_impl->ApplyPending();
}

void X11Screen::ReadEvents() {
    if (GetCurrentThreadId() != m_impl->thread)
        return;
    XEventsQueued(m_impl->c->dpy, QueuedAfterReading);
    ProcessEvents();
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
