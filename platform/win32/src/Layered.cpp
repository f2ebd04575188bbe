#include "Gdi.h"
#include "Internal.h"
#include "WindowTable.h"

using namespace win32::detail;

namespace {

// The buffer of the picture a window held before its latest one, kept for
// the next composition on this thread instead of being freed and allocated
// again each time.
std::vector<std::uint32_t>& SparePicture() {
    thread_local std::vector<std::uint32_t> spare;
    return spare;
}

} // namespace

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags) {
    bool layered = false;
    Windows().WithWindow(hwnd, [&](Window& w) {
        layered = (w.exStyle & WS_EX_LAYERED) != 0;
        if (!layered)
            return;
        w.layeredAttributes = true;
        w.layeredFlags = flags;
        w.layeredAlpha = (flags & LWA_ALPHA) ? alpha : 255;
        // A window uses one way of layering at a time.
        w.layeredPicture = false;
    });
    if (!layered)
        return FALSE;
    NotifyWindowChanged(hwnd);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
    bool given = false;
    BYTE givenAlpha = 0;
    DWORD givenFlags = 0;
    Windows().WithWindow(hwnd, [&](Window& w) {
        given = (w.exStyle & WS_EX_LAYERED) && w.layeredAttributes;
        givenAlpha = w.layeredAlpha;
        givenFlags = w.layeredFlags;
    });
    if (!given)
        return FALSE;
    if (key)
        *key = 0;
    if (alpha)
        *alpha = givenAlpha;
    if (flags)
        *flags = givenFlags;
    return TRUE;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* destination, SIZE* size, HDC sourceDC,
                         POINT* source, COLORREF, BLENDFUNCTION* blend, DWORD flags) {
    RECT rect{};
    bool layered = false;
    Windows().WithWindow(hwnd, [&](Window& w) {
        layered = (w.exStyle & WS_EX_LAYERED) && !w.parent;
        rect = w.rect;
    });
    if (!layered)
        return FALSE;
    std::vector<std::uint32_t> pixels = std::move(SparePicture());
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (size) {
        width = size->cx;
        height = size->cy;
    }
    if (sourceDC) {
        if (width <= 0 || height <= 0)
            return FALSE;
        const POINT from = source ? *source : POINT{0, 0};
        if (!ReadPixels(sourceDC, from.x, from.y, width, height, pixels))
            return FALSE;
        if (!(blend && (blend->AlphaFormat & AC_SRC_ALPHA)) || (flags & ULW_OPAQUE))
            for (auto& p : pixels)
                p |= 0xFF000000u;
    }
    const int x = destination ? destination->x : rect.left;
    const int y = destination ? destination->y : rect.top;
    if (x != rect.left || y != rect.top || width != rect.right - rect.left ||
        height != rect.bottom - rect.top)
        SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    std::shared_ptr<Surface> picture;
    if (!Windows().WithWindow(hwnd, [&](Window& w) {
            w.layeredAttributes = false;
            w.pictureAlpha = blend && !(flags & ULW_OPAQUE) ? blend->SourceConstantAlpha : 255;
            if (sourceDC)
                w.layeredPicture = true;
            picture = w.picture;
        }))
        return FALSE;
    if (sourceDC) {
        std::lock_guard lock(picture->mutex);
        picture->width = width;
        picture->height = height;
        picture->pixels.swap(pixels);
    }
    SparePicture() = std::move(pixels);
    NotifyContentChanged(hwnd);
    return TRUE;
}
