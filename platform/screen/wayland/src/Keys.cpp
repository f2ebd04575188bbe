#include "Keys.h"

#include <cmath>
#include <cstring>
#include <win32/User.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace screen::wl {

UINT VirtualKeyOfKeysym(std::uint32_t sym) {
    switch (sym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
        return VK_RETURN;
    case XKB_KEY_Escape:
        return VK_ESCAPE;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: // Shift+Tab
        return VK_TAB;
    case XKB_KEY_space:
        return VK_SPACE;
    default:
        if (sym >= XKB_KEY_a && sym <= XKB_KEY_z)
            return static_cast<UINT>('A' + (sym - XKB_KEY_a));
        if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z)
            return static_cast<UINT>('A' + (sym - XKB_KEY_A));
        if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9)
            return static_cast<UINT>('0' + (sym - XKB_KEY_0));
        return 0;
    }
}

wchar_t CharOfCodePoint(std::uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0xFFFF || (cp >= 0xD800 && cp < 0xE000))
        return 0;
    return static_cast<wchar_t>(cp);
}

POINT ScreenPointOf(POINT surfaceOrigin, POINT pressOrigin, bool buttonHeld, double localX,
                    double localY) {
    const POINT origin = buttonHeld ? pressOrigin : surfaceOrigin;
    return POINT{origin.x + static_cast<LONG>(std::floor(localX)),
                 origin.y + static_cast<LONG>(std::floor(localY))};
}

RowSpan ChangedRows(const std::uint32_t* before, const std::uint32_t* after, int width,
                    int height) {
    const std::size_t row = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    auto same = [&](int y) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        return std::memcmp(before + at, after + at, row) == 0;
    };
    int first = 0;
    while (first < height && same(first))
        ++first;
    if (first == height)
        return RowSpan{height, height};
    int last = height;
    while (last > first + 1 && same(last - 1))
        --last;
    return RowSpan{first, last};
}

} // namespace screen::wl
