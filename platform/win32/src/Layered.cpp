#include "Gdi.h"
#include "Internal.h"
#include "WindowTable.h"

#include <algorithm>
#include <cstring>

using namespace win32::detail;

namespace {

// Writes a new picture of width × height words into the window's, row y
// read from `rowOf(y)`, touching only the words that differ, and adds what
// differed to the picture's damage. A composition changes one panel at a
// time: most rows compare equal and are left alone, so the screen sends only
// that band. Under the picture's lock.
template <class RowOf>
void WritePicture(Surface& picture, int width, int height, bool whole, RowOf&& rowOf) {
    const std::size_t n = static_cast<std::size_t>(width);
    if (picture.width != width || picture.height != height) {
        picture.pixels.resize(n * static_cast<std::size_t>(height));
        picture.width = width;
        picture.height = height;
        whole = true;
    }
    RECT changed{};
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* from = rowOf(y);
        std::uint32_t* to = picture.pixels.data() + static_cast<std::size_t>(y) * n;
        if (whole) {
            std::memcpy(to, from, n * sizeof(std::uint32_t));
            continue;
        }
        if (std::memcmp(to, from, n * sizeof(std::uint32_t)) == 0)
            continue;
        int left = 0, right = width - 1;
        while (to[left] == from[left])
            ++left;
        while (to[right] == from[right])
            --right;
        std::memcpy(to + left, from + left,
                    static_cast<std::size_t>(right - left + 1) * sizeof(std::uint32_t));
        const RECT row{left, y, right + 1, y + 1};
        UnionRect(&changed, &changed, &row);
    }
    if (whole)
        changed = RECT{0, 0, width, height};
    UnionRect(&picture.damage, &picture.damage, &changed);
}

// The rows of a DC's pixels as ReadPixels reads them (what lies outside its
// target is 0), in place where a row lies wholly inside and nothing is to be
// changed, else through one row of scratch.
class SourceRows {
public:
    SourceRows(const DrawTarget& target, POINT from, int width, bool opaque)
        : m_target(target), m_width(width), m_opaque(opaque) {
        m_dx = static_cast<long long>(target.Origin().x) + from.x;
        m_dy = static_cast<long long>(target.Origin().y) + from.y;
        m_from = std::clamp<long long>(m_dx, 0, target.Width());
        m_to = std::clamp<long long>(m_dx + width, 0, target.Width());
    }

    const std::uint32_t* operator()(int row) {
        const long long sy = m_dy + row;
        const bool inRows = sy >= 0 && sy < m_target.Height();
        const std::uint32_t* source = inRows ? m_target.Row(static_cast<int>(sy)) : nullptr;
        if (source && !m_opaque && m_from == m_dx && m_to == m_dx + m_width)
            return source + m_from;
        m_row.assign(static_cast<std::size_t>(m_width), 0);
        if (source && m_to > m_from)
            std::memcpy(m_row.data() + (m_from - m_dx), source + m_from,
                        static_cast<std::size_t>(m_to - m_from) * sizeof(std::uint32_t));
        if (m_opaque)
            for (auto& p : m_row)
                p |= 0xFF000000u;
        return m_row.data();
    }

private:
    const DrawTarget& m_target;
    int m_width;
    bool m_opaque;
    long long m_dx = 0, m_dy = 0, m_from = 0, m_to = 0;
    std::vector<std::uint32_t> m_row;
};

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
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (size) {
        width = size->cx;
        height = size->cy;
    }
    if (sourceDC && (width <= 0 || height <= 0))
        return FALSE;
    const POINT from = source ? *source : POINT{0, 0};
    const bool opaque = !(blend && (blend->AlphaFormat & AC_SRC_ALPHA)) || (flags & ULW_OPAQUE);
    const int x = destination ? destination->x : rect.left;
    const int y = destination ? destination->y : rect.top;
    const bool placed = x != rect.left || y != rect.top || width != rect.right - rect.left ||
                        height != rect.bottom - rect.top;

    // The window's state after the call; false when the window went.
    bool wasPicture = false;
    std::shared_ptr<Surface> picture;
    const auto take = [&] {
        return Windows().WithWindow(hwnd, [&](Window& w) {
            w.layeredAttributes = false;
            w.pictureAlpha = blend && !(flags & ULW_OPAQUE) ? blend->SourceConstantAlpha : 255;
            wasPicture = w.layeredPicture;
            if (sourceDC)
                w.layeredPicture = true;
            picture = w.picture;
        });
    };

    if (!sourceDC || placed) {
        // The bits are the caller's at the time of the call: read before
        // the window moves, since the move's messages may draw into them.
        std::vector<std::uint32_t> pixels;
        if (sourceDC) {
            if (!ReadPixels(sourceDC, from.x, from.y, width, height, pixels))
                return FALSE;
            if (opaque)
                for (auto& p : pixels)
                    p |= 0xFF000000u;
        }
        if (placed)
            SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        if (!take())
            return FALSE;
        if (sourceDC) {
            std::lock_guard lock(picture->mutex);
            WritePicture(*picture, width, height, !wasPicture, [&](int row) {
                return pixels.data() + static_cast<std::size_t>(row) * width;
            });
        }
    } else {
        // The source's own rows straight into the window's picture.
        const DrawTarget target = AcquireTarget(sourceDC);
        if (!target.Valid())
            return FALSE;
        if (!take())
            return FALSE;
        std::lock_guard lock(picture->mutex);
        WritePicture(*picture, width, height, !wasPicture, SourceRows(target, from, width, opaque));
    }
    NotifyContentChanged(hwnd);
    return TRUE;
}
