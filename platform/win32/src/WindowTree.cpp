// Where a window stands among others: parent, owner, children, siblings,
// and finding windows by class, title or control id.

#include "Internal.h"
#include "WindowTable.h"

#include <algorithm>
#include <mutex>
#include <unistd.h>
#include <win32/Kernel.h>

using namespace win32::detail;

BOOL IsChild(HWND parent, HWND hwnd) {
    // Follows parent links upward, so any ancestor counts, not only the direct parent. Owner links
    // are not followed, and unknown or top-level windows give FALSE.
    return Windows().WithTable([&](LockedWindows& table) -> BOOL {
        Window* w = table.Find(hwnd);
        while (w && w->parent) {
            if (w->parent == parent)
                return TRUE;
            w = table.Find(w->parent);
        }
        return FALSE;
    });
}

HWND GetParent(HWND hwnd) {
    HWND parent = nullptr;
    Windows().WithWindow(hwnd, [&](Window& w) {
        // A child reports its parent and a WS_POPUP window its owner. Any other top-level window
        // gives null.
        parent = w.parent ? w.parent : (w.style & WS_POPUP) ? w.owner : nullptr;
    });
    return parent;
}

HWND SetParent(HWND child, HWND newParent) {
    enum class Outcome { Unknown, Cycle, Moved };
    HWND old = nullptr;
    const Outcome outcome = Windows().WithTable([&](LockedWindows& table) {
        Window* w = table.Find(child);
        // An unknown child or new parent, or a window made its own parent, fails with
        // ERROR_INVALID_WINDOW_HANDLE. A new parent inside the child's own subtree is a cycle and
        // returns null without setting an error.
        if (!w || (newParent && !table.Find(newParent)) || newParent == child)
            return Outcome::Unknown;
        for (Window* p = newParent ? table.Find(newParent) : nullptr; p;
             p = p->parent ? table.Find(p->parent) : nullptr)
            if (p->handle == child)
                return Outcome::Cycle;
        old = w->parent;
        // SiblingsOf runs before the parent field changes, so the window leaves its old list
        // rather than its new one.
        auto& siblings = table.SiblingsOf(*w);
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
        w->parent = newParent;
        if (newParent) {
            // The window keeps its coordinates, now in the new parent's client area.
            auto& children = table.Find(newParent)->children;
            children.insert(children.begin(), child);
            w->style |= WS_CHILD;
            w->style &= ~WS_POPUP;
        } else {
            table.topLevels.insert(table.topLevels.begin(), child);
            // A window moved to the top level gets a surface sized to its rectangle, which is now
            // read as screen coordinates.
            ResizeSurface(*w, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
        }
        return Outcome::Moved;
    });
    if (outcome == Outcome::Unknown) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (outcome == Outcome::Cycle)
        return nullptr;
    NotifyWindowChanged(child);
    // Having had no parent is reported as the desktop handle rather than null.
    return old ? old : GetDesktopWindow();
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    return Windows().WithTable([&](LockedWindows& table) -> HWND {
        Window* w = table.Find(hwnd);
        if (!w)
            return nullptr;
        // GW_CHILD gives the topmost child, since children are listed top first. For the same
        // reason, GW_HWNDNEXT moves down the z-order and GW_HWNDPREV moves up.
        if (cmd == GW_CHILD)
            return w->children.empty() ? nullptr : w->children.front();
        if (cmd == GW_OWNER)
            return w->owner;
        auto& siblings = table.SiblingsOf(*w);
        auto it = std::find(siblings.begin(), siblings.end(), hwnd);
        if (it == siblings.end())
            return nullptr;
        switch (cmd) {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            return std::next(it) == siblings.end() ? nullptr : *std::next(it);
        case GW_HWNDPREV:
            return it == siblings.begin() ? nullptr : *std::prev(it);
        default:
            return nullptr;
        }
    });
}

// m_next starts at this same value and NewHandle adds 2 before returning, so no window handle
// equals it.
HWND GetDesktopWindow() {
    // The desktop is no window of the layer; a fixed non-null value stands
    // for it where the platform returns one.
    return reinterpret_cast<HWND>(0x10010);
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    // System classes are registered first so their names resolve. An unknown class name ends the
    // search at once.
    EnsureSystemClasses();
    return Windows().WithTable([&](LockedWindows& table) -> HWND {
        std::shared_ptr<WindowClass> cls;
        if (className) {
            cls = table.FindClass(className, nullptr);
            if (!cls)
                return nullptr;
        }
        // Only top-level windows are searched, topmost first, skipping those being destroyed. The
        // title must match exactly, case included, and with both names null the topmost live
        // window is returned.
        for (HWND hwnd : table.topLevels) {
            Window* w = table.Find(hwnd);
            if (!w || w->destroying)
                continue;
            if (cls && w->cls != cls)
                continue;
            if (windowName && w->text != windowName)
                continue;
            return hwnd;
        }
        return nullptr;
    });
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    const std::optional<DWORD> thread = Windows().Read(hwnd, &Window::threadId);
    // Every window belongs to this process, so its process id comes from getpid. An unknown window
    // gives 0 for both the process and the thread.
    if (processId)
        *processId = thread ? static_cast<DWORD>(::getpid()) : 0;
    return thread.value_or(0);
}

int GetDlgCtrlID(HWND hwnd) {
    return static_cast<int>(GetWindowLongW(hwnd, GWL_ID));
}

HWND GetDlgItem(HWND dialog, int id) {
    HWND found = nullptr;
    Windows().WithWindow(dialog, [&](Window& w, LockedWindows& table) {
        // Only direct children are searched, topmost first, and the first with a matching id wins.
        for (HWND child : w.children)
            if (Window* c = table.Find(child); c && c->id == id) {
                found = child;
                return;
            }
    });
    return found;
}
