// What of a window must be painted again, and the WM_PAINT it brings.

#include "Internal.h"
#include "Threads.h"
#include "WindowTable.h"

#include <algorithm>
#include <mutex>
#include <win32/Kernel.h>

using namespace win32::detail;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    DWORD owner = 0;
    if (!Windows().WithWindow(hwnd, [&](Window& w, LockedWindows& table) {
            const RECT client{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
            RECT r{};
            if (IntersectRect(&r, rect ? rect : &client, &client)) {
                if (w.updatePending)
                    UnionRect(&w.updateRect, &w.updateRect, &r);
                else
                    w.updateRect = r;
                w.updatePending = true;
                if (erase)
                    w.erasePending = true;
            }
            // Children lying under the invalid part paint again too.
            std::vector<HWND> stack(w.children.begin(), w.children.end());
            while (!stack.empty()) {
                Window* c = table.Find(stack.back());
                stack.pop_back();
                if (!c)
                    continue;
                if (!(c->style & WS_VISIBLE))
                    continue;
                const RECT cr = c->rect;
                if (cr.left < r.right && r.left < cr.right && cr.top < r.bottom &&
                    r.top < cr.bottom && cr.right > cr.left && cr.bottom > cr.top) {
                    c->updatePending = true;
                    c->erasePending = c->erasePending || erase;
                    c->updateRect = RECT{0, 0, cr.right - cr.left, cr.bottom - cr.top};
                }
            }
            owner = w.threadId;
        }))
        return FALSE;
    if (auto queue = QueueOf(owner))
        queue->Wake();
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
    return Windows().WithWindow(hwnd,
                                [](Window& w) {
                                    w.updatePending = false;
                                    w.erasePending = false;
                                    w.updateRect = RECT{};
                                })
               ? TRUE
               : FALSE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    bool pending = false;
    RECT update{};
    if (!Windows().WithWindow(hwnd, [&](Window& w) {
            pending = w.updatePending;
            update = pending ? w.updateRect : RECT{};
        }))
        return FALSE;
    if (rect)
        *rect = update;
    return pending ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    bool pending = false;
    if (!Windows().WithWindow(hwnd, [&](Window& w, LockedWindows& table) {
            pending = w.updatePending && table.IsReallyVisible(w);
        }))
        return FALSE;
    if (pending)
        SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}
