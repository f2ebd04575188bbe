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
            RECT r = rect ? *rect : client;
            r.left = std::max(r.left, client.left);
            r.top = std::max(r.top, client.top);
            r.right = std::min(r.right, client.right);
            r.bottom = std::min(r.bottom, client.bottom);
            if (r.left < r.right && r.top < r.bottom) {
                if (w.updatePending) {
                    w.updateRect.left = std::min(w.updateRect.left, r.left);
                    w.updateRect.top = std::min(w.updateRect.top, r.top);
                    w.updateRect.right = std::max(w.updateRect.right, r.right);
                    w.updateRect.bottom = std::max(w.updateRect.bottom, r.bottom);
                } else {
                    w.updateRect = r;
                }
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
