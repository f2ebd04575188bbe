// Where windows are and how big: moving, sizing and restacking, and
// converting points between screen and client coordinates.

#include "Internal.h"
#include "WindowTable.h"

#include <algorithm>
#include <mutex>
#include <win32/Kernel.h>

using namespace win32::detail;

// Computes the new rectangle and z-order under one lock. It then sends WM_MOVE and WM_SIZE,
// invalidates, shows or hides, and notifies the screen, with no lock held for any of these steps.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    bool moved = false;
    bool sized = false;
    RECT rect{};
    if (!Windows().WithWindow(hwnd, [&](Window& w, LockedWindows& table) {
            RECT r = w.rect;
            if (!(flags & SWP_NOMOVE)) {
                moved = r.left != x || r.top != y;
                const LONG width = r.right - r.left;
                const LONG height = r.bottom - r.top;
                // A move keeps the size: rect {10, 10, 110, 60} moved to (20, 30) becomes {20, 30,
                // 120, 80}.
                r = RECT{x, y, x + width, y + height};
            }
            if (!(flags & SWP_NOSIZE)) {
                // Negative sizes become 0, and the size change is measured against the rectangle
                // after any move.
                cx = std::max(cx, 0);
                cy = std::max(cy, 0);
                sized = (r.right - r.left) != cx || (r.bottom - r.top) != cy;
                r.right = r.left + cx;
                r.bottom = r.top + cy;
            }
            w.rect = r;
            rect = r;
            if (sized && !w.parent)
                ResizeSurface(w, r.right - r.left, r.bottom - r.top);
            if (!(flags & SWP_NOZORDER)) {
                auto& siblings = table.SiblingsOf(w);
                // The window is removed first, so an insertAfter equal to hwnd itself is not found
                // and the window goes to the top.
                siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
                if (insertAfter == HWND_TOP)
                    siblings.insert(siblings.begin(), hwnd);
                else if (insertAfter == HWND_BOTTOM)
                    siblings.push_back(hwnd);
                else {
                    auto it = std::find(siblings.begin(), siblings.end(), insertAfter);
                    // An insertAfter that is not a sibling also puts the window at the front of
                    // the list, which is kept top first.
                    siblings.insert(it == siblings.end() ? siblings.begin() : std::next(it), hwnd);
                }
            }
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Coordinates are packed as 16-bit words, so a left of -5 arrives as 0xFFFB in the low word.
    if (moved)
        SendMessageW(hwnd, WM_MOVE, 0,
                     MAKELPARAM(static_cast<WORD>(rect.left), static_cast<WORD>(rect.top)));
    if (sized) {
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(rect.right - rect.left),
                                static_cast<WORD>(rect.bottom - rect.top)));
        // A resize repaints the whole window with erase unless SWP_NOREDRAW is given. A move alone
        // invalidates nothing.
        if (!(flags & SWP_NOREDRAW))
            InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    // The screen is notified on every successful call, even when nothing changed.
    NotifyWindowChanged(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // SWP_NOZORDER makes the null insertAfter irrelevant.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    RECT onScreen{};
    if (!rect || !Windows().WithWindow(hwnd, [&](Window& w, LockedWindows& table) {
            // The client area is the whole window, so the screen rectangle is the client origin on
            // the screen plus the window's size.
            const POINT origin = table.ScreenOrigin(w);
            onScreen = RECT{origin.x, origin.y, origin.x + (w.rect.right - w.rect.left),
                            origin.y + (w.rect.bottom - w.rect.top)};
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = onScreen;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    // The client rectangle always starts at 0,0: rect {20, 30, 120, 80} gives {0, 0, 100, 50}.
    const std::optional<RECT> r = Windows().Read(hwnd, &Window::rect);
    if (!r || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, r->right - r->left, r->bottom - r->top};
    return TRUE;
}

namespace {
// Moves a point by the window's client origin on the screen, times `sign`.
BOOL ShiftByClientOrigin(HWND hwnd, LPPOINT point, int sign) {
    POINT origin{};
    if (!point || !Windows().WithWindow(hwnd, [&](Window& w, LockedWindows& table) {
            origin = table.ScreenOrigin(w);
        }))
        return FALSE;
    point->x += sign * origin.x;
    point->y += sign * origin.y;
    return TRUE;
}
} // namespace

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    return ShiftByClientOrigin(hwnd, point, -1);
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    return ShiftByClientOrigin(hwnd, point, 1);
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    // Mapping (0,0) from the source's client area to the screen, then into the target's client
    // area, gives one offset for all points. A null handle stands for the screen. With client
    // origins (100, 50) and (30, 20), the offset is (70, 30).
    POINT offset{0, 0};
    if (from)
        ClientToScreen(from, &offset);
    if (to)
        ScreenToClient(to, &offset);
    for (UINT i = 0; i < count; ++i) {
        points[i].x += offset.x;
        points[i].y += offset.y;
    }
    // The offset is returned packed, with x in the low word and y in the high word.
    return MAKELONG(static_cast<WORD>(offset.x), static_cast<WORD>(offset.y));
}

BOOL IsRectEmpty(const RECT* rect) {
    // A null rectangle, or one with zero or negative width or height, counts as empty.
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out)
        return FALSE;
    RECT r{};
    // The overlap takes the larger left and top and the smaller right and bottom: {0,0,10,10} and
    // {5,5,20,20} give {5,5,10,10}. Disjoint rectangles or a null input yield an all-zero
    // rectangle and FALSE.
    if (a && b)
        r = RECT{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    *out = IsRectEmpty(&r) ? RECT{} : r;
    return !IsRectEmpty(out);
}

BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out)
        return FALSE;
    // Empty inputs are ignored rather than stretched over, so the union of an empty rectangle and
    // {1,1,3,3} is {1,1,3,3}.
    const bool hasA = !IsRectEmpty(a), hasB = !IsRectEmpty(b);
    if (hasA && hasB)
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    else
        *out = hasA ? *a : hasB ? *b : RECT{};
    return hasA || hasB;
}
