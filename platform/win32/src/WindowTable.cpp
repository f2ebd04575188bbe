/*
 * Implements the window table's helpers: the single process-wide table, replacement of a top-level
 * window's surface on resize, handle allocation, class lookup by atom or folded name, and walks
 * over parent chains and the top-level z-order. Every LockedWindows method here assumes the
 * table's lock is held, which WindowTable's calls take before handing the LockedWindows to their
 * function.
 */
#include "WindowTable.h"

#include <algorithm>
#include <cwctype>

namespace win32::detail {

// Lowercases each character with towlower, so class names match regardless of case against the
// folded keys of the class map.
std::wstring FoldCase(const std::wstring& s) {
    std::wstring out(s);
    for (auto& c : out)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

WindowTable& Windows() {
    // Immortal, like the queues: a thread left running at exit may still ask.
    static WindowTable* table = new WindowTable;
    return *table;
}

void ResizeSurface(Window& w, int width, int height) {
    width = w.surfaceDropped ? 0 : std::max(width, 0);
    height = w.surfaceDropped ? 0 : std::max(height, 0);
    // An equal size keeps the current surface and its pixels, and a dropped surface is always 0 x
    // 0.
    if (w.surface->width == width && w.surface->height == height)
        return;
    // A new surface rather than the old one resized: a drawing in progress
    // keeps the old one, and the table's lock never waits for it.
    auto surface = std::make_shared<Surface>();
    surface->width = width;
    surface->height = height;
    // The pixel count is computed in size_t: 200 x 100 gives 20000 entries.
    surface->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                           0xFF000000u);
    w.surface = std::move(surface);
}

HWND WindowTable::TopLevelOf(HWND hwnd) {
    return WithTable([&](LockedWindows& t) { return t.TopLevelOf(hwnd); });
}

Window* LockedWindows::Find(HWND hwnd) {
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

HWND LockedWindows::NewHandle() {
    // Handles are never reused, so a stale handle never names a new window.
    m_next += 2;
    return reinterpret_cast<HWND>(m_next);
}

std::shared_ptr<WindowClass> LockedWindows::FindClass(LPCWSTR name, HINSTANCE) {
    if (!name)
        return nullptr;
    // An atom is matched by a linear scan over all classes. The instance argument plays no part in
    // either lookup.
    if (IS_INTRESOURCE(name)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& [key, cls] : classes)
            if (cls->atom == atom)
                return cls;
        return nullptr;
    }
    auto it = classes.find(FoldCase(name));
    return it == classes.end() ? nullptr : it->second;
}

std::vector<HWND>& LockedWindows::SiblingsOf(Window& w) {
    // A parent handle that no longer resolves falls back to the top-level list.
    if (w.parent)
        if (Window* p = Find(w.parent))
            return p->children;
    return topLevels;
}

POINT LockedWindows::ScreenOrigin(const Window& w) {
    POINT origin{w.rect.left, w.rect.top};
    const Window* cur = &w;
    while (cur->parent) {
        const Window* p = Find(cur->parent);
        if (!p)
            break;
        // Offsets add up along the parent chain: a child at (5, 5) in a top-level window at (100,
        // 50) has its origin at (105, 55). A missing ancestor ends the walk.
        origin.x += p->rect.left;
        origin.y += p->rect.top;
        cur = p;
    }
    return origin;
}

HWND LockedWindows::TopLevelOf(HWND hwnd) {
    Window* w = Find(hwnd);
    while (w && w->parent) {
        Window* p = Find(w->parent);
        if (!p)
            break;
        w = p;
    }
    // An unknown hwnd gives null; otherwise the result is the highest ancestor still in the table.
    return w ? w->handle : nullptr;
}

std::vector<HWND> LockedWindows::BottomUp() {
    std::vector<HWND> order;
    order.reserve(topLevels.size());
    // Emits a window, then the windows it owns above it.
    auto emit = [&](auto&& self, HWND hwnd, int depth) -> void {
        order.push_back(hwnd);
        // The depth cap bounds the recursion along chains of owner links.
        if (depth > 64)
            return;
        // Owned windows are visited bottom first, so several windows owned by one owner keep their
        // relative z-order above it.
        for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
            Window* w = Find(*it);
            if (w && w->owner == hwnd)
                self(self, *it, depth + 1);
        }
    };
    for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
        Window* w = Find(*it);
        if (!w)
            continue;
        // Windows with a live owner other than themselves are skipped here and emitted right after
        // their owner. Example: topLevels {B, C, A} with B owned by A gives A, B, C.
        if (w->owner && Find(w->owner) && w->owner != *it)
            continue;
        emit(emit, *it, 0);
    }
    return order;
}

bool LockedWindows::IsReallyVisible(const Window& w) {
    const Window* cur = &w;
    while (cur) {
        if (!(cur->style & WS_VISIBLE))
            return false;
        // Each ancestor must carry WS_VISIBLE. An ancestor missing from the table ends the walk as
        // visible.
        cur = cur->parent ? Find(cur->parent) : nullptr;
    }
    return true;
}

} // namespace win32::detail
