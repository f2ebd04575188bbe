// Pixels drawn by plain GDI calls. Each goes through a Canvas, so that the
// clip and origin are honoured the same way everywhere, far-off coordinates
// are clamped rather than overflowed, and a window's screen hears of every
// change.

#include "Canvas.h"
#include "Gdi.h"

#include <raster/Rect.h>
#include <vector>

using namespace win32::detail;

COLORREF GetPixel(HDC hdc, int x, int y) {
    std::vector<std::uint32_t> px;
    if (!ReadPixels(hdc, x, y, 1, 1, px))
        return CLR_INVALID;
    const std::uint32_t p = px[0];
    return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    Canvas canvas(hdc);
    const RECT pixel{x, y, x + 1, y + 1};
    if (!canvas.Valid() ||
        raster::Intersect(canvas.ClipWith(nullptr), canvas.Device(pixel)).Empty())
        return CLR_INVALID;
    canvas.Fill(pixel, color);
    return color;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!rect)
        return 0;
    auto color = BrushColor(brush);
    if (!color)
        return 0;
    Canvas canvas(hdc);
    if (!canvas.Valid())
        return 0;
    canvas.Fill(*rect, *color);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return 0;
    auto color = BrushColor(brush);
    if (!color)
        return 0;
    Canvas canvas(hdc);
    if (!canvas.Valid())
        return 0;
    const RECT r = *rect;
    canvas.Fill(RECT{r.left, r.top, r.right, r.top + 1}, *color);
    canvas.Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, *color);
    canvas.Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, *color);
    canvas.Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, *color);
    return 1;
}
