#pragma once

// What the desktop tests look for in a picture of the screen, whichever
// display server took it: the skin's opaque pixels, and smoothed text.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace desktop {

// The gadget's picture: the skin's size.
constexpr int kSkinWidth = 195;
constexpr int kSkinHeight = 413;

// Two 0xRRGGBB colours within the rounding of a blend.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -tolerance || d > tolerance)
            return false;
    }
    return true;
}

// Whether a picture of the gadget shows the skin's opaque pixels beside the
// panels: the picture, faded in, shows them within `tolerance`. `skinAt`
// gives the skin's 0xAARRGGBB pixel at x, y; `shot` is kSkinWidth wide.
template <class SkinAt>
bool ShowsSkin(const std::vector<std::uint32_t>& shot, SkinAt skinAt, int tolerance = 3) {
    if (shot.size() < static_cast<std::size_t>(kSkinWidth) * kSkinHeight)
        return false;
    int checked = 0;
    for (int y = 20; y < kSkinHeight - 20; y += 10)
        for (int x : {4, 10, 20, 160, 170, 180, 188}) {
            const std::uint32_t skin = skinAt(x, y);
            if ((skin >> 24) != 0xFF)
                continue;
            ++checked;
            if (!Near(shot[static_cast<std::size_t>(y) * kSkinWidth + x], skin & 0xFFFFFF,
                      tolerance))
                return false;
        }
    return checked > 20;
}

// Dark pixels of text on a light ground, with the in-between greys that
// real, smoothed glyphs have.
inline bool HasText(const std::vector<std::uint32_t>& pixels, int minimum) {
    int dark = 0, grey = 0;
    for (std::uint32_t p : pixels) {
        const int g = static_cast<int>((p >> 8) & 0xFF);
        if (g < 0x50)
            ++dark;
        else if (g < 0xB0)
            ++grey;
    }
    return dark >= minimum && grey >= minimum / 2;
}

} // namespace desktop
