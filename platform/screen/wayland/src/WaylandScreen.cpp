// The Wayland screen's glue: the desktop window the layer is offered, and
// the public face (the index of its files is in ScreenImpl.h).

#include "ScreenImpl.h"

#include "DesktopWindow.h"

#include <cstdlib>

namespace screen {

// The layer's coordinates are the screen's: the margins of a layer surface
// anchored top-left.
void WaylandScreen::Impl::CreateDesktop() {
    desktop = OpenDesktop(ScreenSizeNow());
}

void WaylandScreen::Impl::DestroyDesktop() {
    CloseDesktop(desktop.exchange(nullptr));
}

// ---- the public face -------------------------------------------------------

std::unique_ptr<WaylandScreen> WaylandScreen::Open(const char* display, std::string* error) {
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    impl->display = wl_display_connect(display);
    if (!impl->display) {
        const char* name = display ? display : std::getenv("WAYLAND_DISPLAY");
        return fail(name && *name ? std::string("cannot connect to the Wayland display ") + name
                                  : std::string("no Wayland display (WAYLAND_DISPLAY is not set)"));
    }
    impl->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    impl->registry = wl_display_get_registry(impl->display);
    wl_registry_add_listener(impl->registry, &Impl::kRegistryListener, impl.get());
    // The globals, then what they tell on binding (output modes, seat).
    if (wl_display_roundtrip(impl->display) < 0 || wl_display_roundtrip(impl->display) < 0)
        return fail("the Wayland compositor closed the connection");
    if (!impl->layerShell)
        return fail("the Wayland compositor has no layer shell (zwlr_layer_shell_v1)");
    if (!impl->compositor || !impl->subcompositor || !impl->shm || !impl->wmBase)
        return fail("the Wayland compositor lacks wl_compositor 4, wl_subcompositor, wl_shm "
                    "or xdg_wm_base");
    if (!impl->xkb)
        return fail("xkbcommon has no context");
    impl->UpdateScreenSize();
    impl->thread = GetCurrentThreadId();
    impl->changes.SetThread(impl->thread);
    std::unique_ptr<WaylandScreen> screen(new WaylandScreen(std::move(impl)));
    win32::InstallScreen(screen.get());
    screen->m_impl->CreateDesktop();
    return screen;
}

WaylandScreen::WaylandScreen(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

WaylandScreen::~WaylandScreen() {
    if (GetCurrentThreadId() == m_impl->thread)
        m_impl->DestroyDesktop();
    if (win32::InstalledScreen() == this)
        win32::InstallScreen(nullptr);
}

void WaylandScreen::WindowChanged(HWND hwnd) {
    if (!m_impl->Ours(hwnd))
        m_impl->changes.Changed(hwnd);
}

void WaylandScreen::WindowDestroyed(HWND hwnd) {
    m_impl->changes.Destroyed(hwnd);
}

void WaylandScreen::WindowContentChanged(HWND hwnd) {
    if (!m_impl->Ours(hwnd))
        m_impl->changes.ContentChanged(hwnd);
}

// The compositor holds the pointer for the surface a button went down on
// until it comes up: the move loop needs no grab of its own.
void WaylandScreen::CaptureChanged(HWND) {}

// Wayland gives the keyboard where the user clicks; a client cannot take it.
void WaylandScreen::FocusWindowChanged(HWND) {}

void WaylandScreen::MessageBoxShown(HWND box, const std::wstring&, const std::wstring&, UINT) {
    WindowChanged(box);
}

int WaylandScreen::EventFd() const {
    return wl_display_get_fd(m_impl->display);
}

DWORD WaylandScreen::EventThread() const {
    return m_impl->thread;
}

void WaylandScreen::ProcessEvents() {
    if (GetCurrentThreadId() != m_impl->thread)
        return;
    m_impl->ApplyPending();
    m_impl->ReadEvents();
    m_impl->ApplyPending();
    m_impl->Flush();
}

void WaylandScreen::Idle() {
    if (GetCurrentThreadId() != m_impl->thread)
        return;
    m_impl->ApplyPending();
    m_impl->PushPending();
    m_impl->Flush();
}

SIZE WaylandScreen::ScreenSize() const {
    return m_impl->ScreenSizeNow();
}

} // namespace screen
