// What a DC carries between drawing calls: origin, clip, saved states,
// colours and background mode.

#include "Gdi.h"

#include <utility>

using namespace win32::detail;

namespace {
template <class F>
BOOL WithDc(HDC hdc, F&& f) {
    auto& gdi = Gdi();
    std::lock_guard lock(gdi.mutex);
    auto* dc = gdi.Find<DcObject>(hdc, GdiKind::Dc);
    if (!dc)
        return FALSE;
    f(*dc);
    return TRUE;
}
} // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    return WithDc(hdc, [&](DcObject& dc) {
        if (previous)
            *previous = dc.state.origin;
        dc.state.origin = POINT{x, y};
    });
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
    return WithDc(hdc, [&](DcObject& dc) {
        if (previous)
            *previous = dc.state.origin;
        dc.state.origin.x += dx;
        dc.state.origin.y += dy;
    });
}

int SaveDC(HDC hdc) {
    int level = 0;
    WithDc(hdc, [&](DcObject& dc) {
        dc.saved.push_back(dc.state);
        level = static_cast<int>(dc.saved.size());
    });
    return level;
}

BOOL RestoreDC(HDC hdc, int saved) {
    BOOL ok = FALSE;
    WithDc(hdc, [&](DcObject& dc) {
        const int count = static_cast<int>(dc.saved.size());
        const int level = saved < 0 ? count + saved + 1 : saved;
        if (level < 1 || level > count)
            return;
        // The bitmap stays what it is: SaveDC does not keep a selection alive.
        const HBITMAP bitmap = dc.state.bitmap;
        dc.state = dc.saved[static_cast<std::size_t>(level - 1)];
        dc.state.bitmap = bitmap;
        dc.saved.resize(static_cast<std::size_t>(level - 1));
        ok = TRUE;
    });
    return ok;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    WithDc(hdc, [&](DcObject& dc) {
        // Stored in device pixels: the origin at the time of the call counts.
        RECT r{left + dc.state.origin.x, top + dc.state.origin.y, right + dc.state.origin.x,
               bottom + dc.state.origin.y};
        dc.state.clip = dc.state.clip ? Intersect(*dc.state.clip, r) : r;
    });
    return 2; // SIMPLEREGION
}

int GetClipBox(HDC hdc, LPRECT rect) {
    DrawTarget target = AcquireTarget(hdc);
    if (!target.Valid() || !rect)
        return 0;
    RECT c = target.Clip();
    c.left -= target.Origin().x;
    c.right -= target.Origin().x;
    c.top -= target.Origin().y;
    c.bottom -= target.Origin().y;
    *rect = c;
    return 2;
}

int GetDeviceCaps(HDC, int index) {
    switch (index) {
    case BITSPIXEL:
        return 32;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    default:
        return 0;
    }
}

namespace {
// Sets one member of a DC's state and gives the one it had; `none` for an
// unknown DC.
template <class T>
T Exchange(HDC hdc, T DcState::*member, T value, T none) {
    T old = none;
    WithDc(hdc, [&](DcObject& dc) { old = std::exchange(dc.state.*member, value); });
    return old;
}
} // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return Exchange(hdc, &DcState::textColor, color, COLORREF{0xFFFFFFFF});
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return Exchange(hdc, &DcState::bkColor, color, COLORREF{0xFFFFFFFF});
}

int SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return Exchange(hdc, &DcState::bkMode, mode, 0);
}

int GetBkMode(HDC hdc) {
    auto s = StateOf(hdc);
    return s ? s->bkMode : 0;
}
