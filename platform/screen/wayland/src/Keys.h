#pragma once

// Keys and pointer positions of the Wayland screen, apart from the
// connection so that tests can pin them.

#include <cstdint>
#include <win32/Types.h>

namespace screen::wl {

// The layer's virtual-key code of an XKB keysym; 0 for keys the layer does
// not know.
UINT VirtualKeyOfKeysym(std::uint32_t sym);

// The character a key press types, for WM_CHAR: printable code points only
// (no controls, nothing outside the BMP); 0 for none.
wchar_t CharOfCodePoint(std::uint32_t cp);

// Where a pointer position on a surface is on the screen. While a button is
// held the compositor keeps reporting positions relative to where the
// surface was at the press (sway does), so a surface the drag has moved
// since is measured from that press origin, not from where it is now.
POINT ScreenPointOf(POINT surfaceOrigin, POINT pressOrigin, bool buttonHeld, double localX,
                    double localY);

// The rows [first, last) in which two pictures of `width` × `height` pixels
// differ; first == last when they do not.
struct RowSpan {
    int first = 0;
    int last = 0;
};
RowSpan ChangedRows(const std::uint32_t* before, const std::uint32_t* after, int width, int height);

} // namespace screen::wl
