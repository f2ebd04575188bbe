/*
 * Creates, destroys, shows and enables windows, and tells the installed screen backend about
 * changes. Each call reads or changes the table inside a WithTable or WithWindow call and copies
 * what it needs into locals. Only after the lock is let go does it send messages, run hooks or
 * call the screen. Creation registers the window first, then sends WM_NCCREATE, WM_CREATE, WM_SIZE
 * and WM_MOVE. Destruction removes owned windows and hides a visible top-level window, then sends
 * WM_DESTROY and WM_NCDESTROY over the tree before the table entries are erased.
 */
#include "Hooks.h"
#include "Internal.h"
#include "Threads.h"
#include "WindowTable.h"

#include <algorithm>
#include <win32/Kernel.h>

using namespace win32::detail;
using win32::InstalledScreen;
using win32::ScreenBackend;

namespace win32::detail {

void NotifyWindowChanged(HWND hwnd) {
    if (ScreenBackend* screen = InstalledScreen())
        screen->WindowChanged(hwnd);
}

void NotifyContentChanged(HWND hwnd) {
    if (ScreenBackend* screen = InstalledScreen())
        screen->WindowContentChanged(hwnd);
}

} // namespace win32::detail

namespace {

bool IsTopLevel(const Window& w) {
    // A window counts as top-level unless it has both WS_CHILD and a parent, so one unparented by
    // SetParent, which keeps WS_CHILD, still counts.
    return !(w.style & WS_CHILD) || !w.parent;
}

// Pointer-sized slot of a window's extra bytes, or null when out of range.
void DestroyTree(HWND hwnd);

} // namespace

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    EnsureSystemClasses();
    const DWORD thread = CurrentThreadId();
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    // HWND_MESSAGE is treated as no parent, which makes an ordinary unowned top-level window.
    if (parent == HWND_MESSAGE)
        parent = nullptr;
    // 0, or why no window was made.
    const DWORD error = Windows().WithTable([&](LockedWindows& table) -> DWORD {
        cls = table.FindClass(className, instance);
        if (!cls)
            return ERROR_CLASS_DOES_NOT_EXIST;
        Window* parentWindow = parent ? table.Find(parent) : nullptr;
        if (parent && !parentWindow)
            return ERROR_INVALID_WINDOW_HANDLE;
        // WS_CHILD without a parent fails, while a top-level window may name any live window as
        // its owner.
        if ((style & WS_CHILD) && !parentWindow)
            return ERROR_INVALID_PARAMETER;
        auto w = std::make_shared<Window>();
        hwnd = table.NewHandle();
        w->handle = hwnd;
        w->cls = cls;
        w->threadId = thread;
        w->proc = cls->proc;
        // WS_VISIBLE is held back so nothing shows before the creation messages. ShowWindow
        // applies it at the end.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        // A title given as a resource ordinal is not read, and the text starts empty.
        w->text = windowName && !IS_INTRESOURCE(windowName) ? windowName : L"";
        w->instance = instance;
        // The extra bytes are rounded up to whole slots: wndExtra 12 with 8-byte slots gives 2
        // slots, so offsets 0 and 8 are valid.
        w->extra.assign(
            (static_cast<std::size_t>(std::max(cls->wndExtra, 0)) + sizeof(LONG_PTR) - 1) /
                sizeof(LONG_PTR),
            0);
        if (style & WS_CHILD) {
            w->parent = parent;
            w->id = reinterpret_cast<LONG_PTR>(menu);
            // push_back puts the newest child at the bottom, since the list is kept top first.
            parentWindow->children.push_back(hwnd); // children stack in creation order
        } else {
            // A top-level window's "parent" is its owner: the owner's
            // top-level window.
            w->owner = parent ? table.TopLevelOf(parent) : nullptr;
            // A new top-level window goes to the top of the z-order and gets a surface of its
            // size.
            table.topLevels.insert(table.topLevels.begin(), hwnd);
            ResizeSurface(*w, width, height);
        }
        ++cls->windowCount;
        table.windows[hwnd] = std::move(w);
        return 0;
    });
    if (error) {
        SetLastError(error);
        return nullptr;
    }

    // The positional initialisation follows CREATESTRUCTW's field order, which lists height before
    // width and y before x.
    CREATESTRUCTW cs{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    RunCreateHooks(hwnd, cs);
    // A zero WM_NCCREATE result skips WM_CREATE. Either that or -1 from WM_CREATE destroys the
    // window and returns null.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    RECT client{};
    GetClientRect(hwnd, &client);
    // WM_SIZE carries the client size, here the whole window: a 100 x 50 window sends 100 in the
    // low word and 50 in the high word.
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    const RECT rect = Windows().Read(hwnd, &Window::rect).value_or(RECT{});
    SendMessageW(hwnd, WM_MOVE, 0,
                 MAKELPARAM(static_cast<WORD>(rect.left), static_cast<WORD>(rect.top)));
    NotifyWindowChanged(hwnd);
    if (style & WS_VISIBLE) {
        // Children and WS_EX_NOACTIVATE windows are shown without being activated.
        const bool noActivate = (exStyle & WS_EX_NOACTIVATE) || (style & WS_CHILD);
        ShowWindow(hwnd, noActivate ? SW_SHOWNA : SW_SHOW);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

namespace {

// WM_DESTROY goes to a window before its children; WM_NCDESTROY after them.
void DestroyTree(HWND hwnd) {
    std::vector<HWND> children;
    // Marking the window as destroying first makes DestroyWindow refuse it and FindWindowW skip it
    // while its messages run. The children are copied because the list may change meanwhile.
    if (!Windows().WithWindow(hwnd, [&](Window& w) {
            w.destroying = true;
            children = w.children;
        }))
        return;
    ForgetWindow(hwnd);
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : children)
        DestroyTree(child);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    ReleaseWindowDCs(hwnd);
    // Let go of after the lock: a drawing may still hold the surface.
    std::shared_ptr<Window> gone;
    Windows().WithTable([&](LockedWindows& table) {
        auto it = table.windows.find(hwnd);
        if (it == table.windows.end())
            return;
        gone = it->second;
        // A child is erased from its parent's list while the parent is still in the table, because
        // DestroyTree finishes the children before erasing the parent.
        auto& siblings = table.SiblingsOf(*gone);
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
        if (gone->parent == nullptr)
            table.topLevels.erase(std::remove(table.topLevels.begin(), table.topLevels.end(), hwnd),
                                  table.topLevels.end());
        --gone->cls->windowCount;
        table.windows.erase(it);
    });
}

} // namespace

BOOL DestroyWindow(HWND hwnd) {
    std::vector<HWND> owned;
    bool topLevel = false;
    const DWORD error = Windows().WithTable([&](LockedWindows& table) -> DWORD {
        Window* w = table.Find(hwnd);
        // A window already being destroyed fails with ERROR_INVALID_WINDOW_HANDLE, so re-entering
        // DestroyWindow from its messages does nothing.
        if (!w || w->destroying)
            return ERROR_INVALID_WINDOW_HANDLE;
        // Only the owning thread may destroy a window.
        if (w->threadId != CurrentThreadId())
            return ERROR_ACCESS_DENIED;
        topLevel = IsTopLevel(*w);
        for (auto& [h, other] : table.windows)
            if (other->owner == hwnd && !other->destroying)
                owned.push_back(h);
        return 0;
    });
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    // Handles only grow, so sorting destroys owned windows oldest first. Each is destroyed before
    // its owner, and any failure is ignored.
    std::sort(owned.begin(), owned.end());
    for (HWND h : owned)
        DestroyWindow(h);
    // A visible top-level window is hidden and the screen told, so the screen learns it is hidden
    // before WM_DESTROY is sent.
    if (topLevel && IsWindowVisible(hwnd)) {
        Windows().WithWindow(hwnd, [](Window& w) { w.style &= ~WS_VISIBLE; });
        NotifyWindowChanged(hwnd);
    }
    DestroyTree(hwnd);
    if (topLevel)
        if (ScreenBackend* screen = InstalledScreen())
            screen->WindowDestroyed(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return Windows().WithWindow(hwnd, [](Window&) {}) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    bool visible = false;
    Windows().WithWindow(
        hwnd, [&](Window& w, LockedWindows& table) { visible = table.IsReallyVisible(w); });
    return visible ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    return Windows().Read(hwnd, &Window::enabled).value_or(false) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled = false;
    bool changed = false;
    if (!Windows().WithWindow(hwnd, [&](Window& w) {
            wasDisabled = !w.enabled;
            changed = w.enabled != (enable != FALSE);
            w.enabled = enable != FALSE;
        }))
        return FALSE;
    // Returns the previous disabled state, and sends WM_ENABLE only when the state actually
    // changed.
    if (!changed)
        return wasDisabled ? TRUE : FALSE;
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    bool wasVisible = false;
    bool topLevel = false;
    bool noActivate = false;
    const bool show = cmd != SW_HIDE;
    if (!Windows().WithWindow(hwnd, [&](Window& w) {
            wasVisible = (w.style & WS_VISIBLE) != 0;
            topLevel = IsTopLevel(w);
            noActivate = (w.exStyle & WS_EX_NOACTIVATE) != 0;
        }))
        return FALSE;
    if (wasVisible != show) {
        // WM_SHOWWINDOW is sent before the style changes, so the procedure still sees the old
        // visibility. If it destroys the window, the previous visibility is returned.
        SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!Windows().WithWindow(hwnd, [&](Window& w) {
                if (show)
                    w.style |= WS_VISIBLE;
                else
                    w.style &= ~WS_VISIBLE;
            }))
            return wasVisible ? TRUE : FALSE;
        if (show)
            InvalidateRect(hwnd, nullptr, TRUE);
        else if (!topLevel) {
            // What the child covered must be drawn again.
            HWND parent = GetParent(hwnd);
            // The child's rectangle is already in its parent's client coordinates, so it is
            // exactly the area to invalidate in the parent.
            const RECT r = Windows().Read(hwnd, &Window::rect).value_or(RECT{});
            if (parent)
                InvalidateRect(parent, &r, TRUE);
        }
        NotifyWindowChanged(hwnd);
    }
    // A show activates a top-level window even when it was already visible, unless SW_SHOWNA or
    // WS_EX_NOACTIVATE applies.
    if (show && topLevel && cmd != SW_SHOWNA && !noActivate)
        ActivateWindow(hwnd, WA_ACTIVE);
    return wasVisible ? TRUE : FALSE;
}
