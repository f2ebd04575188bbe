// DCs that draw into a window: GetDC and the paint DC of BeginPaint.

#include "Gdi.h"
#include "Internal.h"
#include "WindowTable.h"

#include <mutex>

using namespace win32::detail;

HDC GetDC(HWND hwnd) {
    // A null hwnd is accepted and yields a window-kind DC with no window. A non-null handle must
    // name a live window.
    if (hwnd && !IsWindow(hwnd))
        return nullptr;
    return NewDc(DcKind::Window, hwnd);
}

int ReleaseDC(HWND, HDC hdc) {
    {
        auto& gdi = Gdi();
        std::lock_guard lock(gdi.mutex);
        auto* dc = gdi.Find<DcObject>(hdc, GdiKind::Dc);
        // Only DCs from GetDC are released here. A paint DC from BeginPaint returns 0 and is freed
        // by EndPaint.
        if (!dc || dc->dcKind != DcKind::Window)
            return 0;
    }
    return EraseDc(hdc) ? 1 : 0;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    if (!paint)
        return nullptr;
    *paint = PAINTSTRUCT{};
    bool erase = false;
    RECT update{};
    // The pending update is taken and cleared under one lock, so an invalidation that arrives
    // afterwards is kept for the next BeginPaint.
    if (!Windows().WithWindow(hwnd, [&](Window& w) {
            erase = w.erasePending;
            update = w.updatePending ? w.updateRect : RECT{};
            w.updatePending = false;
            w.erasePending = false;
            w.updateRect = RECT{};
        }))
        return nullptr;
    HDC hdc = NewDc(DcKind::Paint, hwnd);
    paint->hdc = hdc;
    paint->rcPaint = update;
    // fErase TRUE tells the caller to erase. It turns FALSE only when an erase was pending and
    // WM_ERASEBKGND returned nonzero.
    paint->fErase = TRUE;
    if (erase)
        paint->fErase =
            SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!paint || !paint->hdc)
        return FALSE;
    EraseDc(paint->hdc);
    HWND top = nullptr;
    top = Windows().TopLevelOf(hwnd);
    // Content changes are reported for the top-level window that contains hwnd, since top-level
    // windows are the ones that hold surfaces.
    if (top)
        NotifyContentChanged(top);
    return TRUE;
}
