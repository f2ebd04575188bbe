#pragma once

// Decisions about where windows go, kept apart from the X calls that carry
// them out so that they can be tested on their own.

#include <cstdint>
#include <vector>
#include <win32/Types.h>

namespace screen::x11 {

// A restack seen on the root: `window` now lies directly above `above`
// (0: at the bottom).
struct StackChange {
    unsigned long window = 0;
    unsigned long above = 0;
};

// A display window stays directly above the frame of the window it belongs
// to. True when `change` may have broken that: the frame moved in the stack,
// another window went between them, or someone else moved the display window.
bool PictureOutOfPlace(const StackChange& change, unsigned long picture, unsigned long frame);

// Where a window of `rect` goes when the screen becomes `screen`: where it
// is while any of it shows, else fully onto the screen, as near as it can.
POINT OntoScreen(const RECT& rect, SIZE screen);

// One rectangle of a bounding shape, in window coordinates.
struct Span {
    int x = 0, y = 0, width = 0, height = 1;
    bool operator==(const Span&) const = default;
};

// The window's shape from a premultiplied picture seen at `constantAlpha`:
// every pixel that shows anything, as runs of each row, rows with the same
// runs merged.
std::vector<Span> ShapeFromAlpha(const std::uint32_t* pixels, int width, int height,
                                 std::uint8_t constantAlpha, bool perPixelAlpha);

} // namespace screen::x11
