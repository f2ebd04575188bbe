#pragma once

// The process's windows and window classes, owned and locked in one place.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>
#include <win32/User.h>

namespace win32::detail {

struct WindowClass {
    std::wstring name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    int windowCount = 0;
    bool system = false;
};

// A top-level window's pixels, width × height, top row first, B G R A, under
// their own lock: drawing and the screen's copying never hold the window
// table. The size never changes once a window holds it (a resize gives the
// window a new surface), so it may be read under the table's lock alone.
struct Surface {
    std::mutex mutex;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // A layered window's picture only: the part of `pixels` that changed
    // since the screen last took it (a union; empty when nothing did).
    RECT damage{};
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    DWORD threadId = 0;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    // A child's rectangle is in its parent's client coordinates, a top-level
    // window's on the screen. Windows have no non-client area here: the
    // client area is the whole window.
    RECT rect{};
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children; // top of the z-order first
    std::wstring text;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::vector<LONG_PTR> extra; // cbWndExtra, in pointer-sized slots
    bool enabled = true;
    bool destroying = false;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    HFONT font = nullptr; // WM_SETFONT of a control; not owned

    // Painting: the pending update rectangle in client coordinates.
    bool updatePending = false;
    bool erasePending = false;
    RECT updateRect{};

    // Layered windows.
    bool layeredAttributes = false; // SetLayeredWindowAttributes was called
    BYTE layeredAlpha = 255;
    DWORD layeredFlags = 0;
    bool layeredPicture = false; // UpdateLayeredWindow gave a picture
    BYTE pictureAlpha = 255;
    // UpdateLayeredWindow's pixels, premultiplied; the same object for the
    // window's life.
    std::shared_ptr<Surface> picture = std::make_shared<Surface>();

    // Top-level windows: what they paint. Shared, so that a drawing in
    // progress keeps its surface while the window is resized or goes.
    std::shared_ptr<Surface> surface = std::make_shared<Surface>();
    bool surfaceDropped = false; // the screen never shows it: stays 0 x 0

    // State of a built-in control or dialog, owned by its procedure.
    std::shared_ptr<void> classData;
};

// The table's contents, reachable only through WindowTable's calls, which
// hold its lock while they run the function given to them.
class LockedWindows {
public:
    std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    std::vector<HWND> topLevels; // top of the z-order first
    std::unordered_map<std::wstring, std::shared_ptr<WindowClass>> classes; // by folded name

    Window* Find(HWND hwnd);
    HWND NewHandle();
    std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance);
    // The siblings list that holds `w` (its parent's children, or the
    // top-level list).
    std::vector<HWND>& SiblingsOf(Window& w);
    // Top-left of a window's client area on the screen.
    POINT ScreenOrigin(const Window& w);
    HWND TopLevelOf(HWND hwnd);
    // Top-level windows from the bottom of the z-order up, each owned window
    // right above its owner.
    std::vector<HWND> BottomUp();
    // Visible, including every ancestor.
    bool IsReallyVisible(const Window& w);

private:
    friend class WindowTable;
    LockedWindows() = default;
    std::uintptr_t m_next = 0x10010;
};

// Locks: nothing else is locked while the table's lock is held, and no
// surface's lock is taken under it (a surface is fetched, the table let go,
// then the surface locked), so a lookup never waits for glyphs being drawn.
// No lock is held while a window procedure, a hook or the screen runs.
class WindowTable {
public:
    // `f(LockedWindows&)` under the lock; its result.
    template <class F>
    decltype(auto) WithTable(F&& f) {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(f)(m_locked);
    }

    // `f(Window&)` or `f(Window&, LockedWindows&)` under the lock; false,
    // without calling it, when there is no such window.
    template <class F>
    bool WithWindow(HWND hwnd, F&& f) {
        std::lock_guard lock(m_mutex);
        Window* w = m_locked.Find(hwnd);
        if (!w)
            return false;
        if constexpr (std::is_invocable_v<F&, Window&, LockedWindows&>)
            f(*w, m_locked);
        else
            f(*w);
        return true;
    }

    // A copy of one of a window's fields; none when there is no such window.
    template <class T>
    std::optional<T> Read(HWND hwnd, T Window::*field) {
        std::optional<T> value;
        WithWindow(hwnd, [&](Window& w) { value = w.*field; });
        return value;
    }

    HWND TopLevelOf(HWND hwnd);

private:
    std::mutex m_mutex;
    LockedWindows m_locked;
};

WindowTable& Windows();

// Under the table's lock: a top-level window gets a surface of its new size
// (black), unless it has one of that size already.
void ResizeSurface(Window& w, int width, int height);

std::wstring FoldCase(const std::wstring& s);

} // namespace win32::detail
