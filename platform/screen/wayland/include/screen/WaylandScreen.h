#pragma once

// The desktop of a Wayland compositor with the layer shell (sway, KDE
// Plasma, Hyprland, ...): a window on the desktop is a layer surface on the
// bottom layer, placed by its margins; a click-through display window owned
// by it is its subsurface; any other top-level window (a message box) is an
// xdg toplevel. Nothing outside this file's implementation sees a Wayland
// header.

#include <memory>
#include <string>
#include <win32/Screen.h>

namespace screen {

class WaylandScreen final : public win32::ScreenBackend {
public:
    // Connects to `display` (null: $WAYLAND_DISPLAY) and installs itself for
    // the process; null, with the reason in `error`, when there is no
    // compositor to connect to or it lacks a protocol the gadget needs (the
    // layer shell above all). The calling thread becomes the UI thread, and
    // the desktop is offered as the shell's window (class "Progman"), as on
    // X11.
    static std::unique_ptr<WaylandScreen> Open(const char* display, std::string* error);
    ~WaylandScreen() override;
    WaylandScreen(const WaylandScreen&) = delete;
    WaylandScreen& operator=(const WaylandScreen&) = delete;

    void WindowChanged(HWND hwnd) override;
    void WindowDestroyed(HWND hwnd) override;
    void WindowContentChanged(HWND hwnd) override;
    void CaptureChanged(HWND hwnd) override;
    void FocusWindowChanged(HWND hwnd) override;
    void MessageBoxShown(HWND box, const std::wstring& text, const std::wstring& caption,
                         UINT type) override;

    int EventFd() const override;
    DWORD EventThread() const override;
    void ProcessEvents() override;
    void Idle() override;
    SIZE ScreenSize() const override;

    struct Impl;

private:
    explicit WaylandScreen(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace screen
