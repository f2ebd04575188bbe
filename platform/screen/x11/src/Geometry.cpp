#include "Geometry.h"

#include <algorithm>

namespace screen::x11 {

bool PictureOutOfPlace(const StackChange& change, unsigned long picture, unsigned long frame) {
    if (!picture || !frame)
        return false;
    if (change.window == picture)
        return change.above != frame; // our own restack puts it right there
    return change.window == frame || change.above == frame;
}

POINT OntoScreen(const RECT& rect, SIZE screen) {
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    const bool shows =
        rect.right > 0 && rect.bottom > 0 && rect.left < screen.cx && rect.top < screen.cy;
    if (shows)
        return POINT{rect.left, rect.top};
    // Clamped to the screen; a window larger than the screen keeps its
    // top-left corner on it.
    const LONG x = std::max<LONG>(0, std::min<LONG>(rect.left, screen.cx - width));
    const LONG y = std::max<LONG>(0, std::min<LONG>(rect.top, screen.cy - height));
    return POINT{x, y};
}

std::vector<Span> ShapeFromAlpha(const std::uint32_t* pixels, int width, int height,
                                 std::uint8_t constantAlpha, bool perPixelAlpha) {
    std::vector<Span> out;
    if (!pixels || width <= 0 || height <= 0 || constantAlpha == 0)
        return out;
    if (!perPixelAlpha) {
        out.push_back(Span{0, 0, width, height});
        return out;
    }
    // A pixel shows when its alpha survives the constant alpha's scaling:
    // round(a * c / 255) > 0.
    const std::uint32_t c = constantAlpha;
    auto shows = [c](std::uint32_t p) { return (p >> 24) * c >= 128; };
    std::size_t previousStart = 0, previousEnd = 0; // the runs of the row above
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
        const std::size_t start = out.size();
        for (int x = 0; x < width;) {
            while (x < width && !shows(row[x]))
                ++x;
            if (x == width)
                break;
            const int from = x;
            while (x < width && shows(row[x]))
                ++x;
            out.push_back(Span{from, y, x - from, 1});
        }
        // The same runs as the row above: that row's spans grow instead.
        const std::size_t count = out.size() - start;
        if (y > 0 && count == previousEnd - previousStart && count > 0 &&
            std::equal(
                out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                out.begin() + static_cast<std::ptrdiff_t>(previousStart),
                [](const Span& a, const Span& b) { return a.x == b.x && a.width == b.width; })) {
            out.resize(start);
            for (std::size_t i = previousStart; i < previousEnd; ++i)
                ++out[i].height;
            continue;
        }
        previousStart = start;
        previousEnd = out.size();
    }
    return out;
}

} // namespace screen::x11
