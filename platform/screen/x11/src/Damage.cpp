#include "Damage.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace screen::x11 {
namespace {

// `before` may be an X image's bytes: read its words without aliasing them.
std::uint32_t WordAt(const unsigned char* row, int x) {
    std::uint32_t w;
    std::memcpy(&w, row + static_cast<std::size_t>(x) * 4, 4);
    return w;
}

} // namespace

RECT ChangedRect(const void* before, std::size_t beforeStride, const std::uint32_t* now, int width,
                 int height) {
    if (width <= 0 || height <= 0)
        return RECT{};
    const auto* old = static_cast<const unsigned char*>(before);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const auto oldRow = [&](int y) { return old + static_cast<std::size_t>(y) * beforeStride; };
    const auto newRow = [&](int y) { return now + static_cast<std::size_t>(y) * width; };
    int top = 0;
    while (top < height && std::memcmp(oldRow(top), newRow(top), rowBytes) == 0)
        ++top;
    if (top == height)
        return RECT{};
    int bottom = height - 1;
    while (bottom > top && std::memcmp(oldRow(bottom), newRow(bottom), rowBytes) == 0)
        --bottom;
    // Each row only looks beyond the columns already known to differ.
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const unsigned char* a = oldRow(y);
        const std::uint32_t* b = newRow(y);
        int x = 0;
        while (x < left && WordAt(a, x) == b[x])
            ++x;
        left = std::min(left, x);
        x = width - 1;
        while (x > right && WordAt(a, x) == b[x])
            --x;
        right = std::max(right, x);
    }
    return RECT{left, top, right + 1, bottom + 1};
}

bool AlphaChanged(const void* before, std::size_t beforeStride, const std::uint32_t* now, int width,
                  const RECT& rect) {
    const auto* old = static_cast<const unsigned char*>(before);
    for (int y = rect.top; y < rect.bottom; ++y) {
        const unsigned char* a = old + static_cast<std::size_t>(y) * beforeStride;
        const std::uint32_t* b = now + static_cast<std::size_t>(y) * width;
        for (int x = rect.left; x < rect.right; ++x)
            if ((WordAt(a, x) ^ b[x]) & 0xFF000000u)
                return true;
    }
    return false;
}

bool CopiesAsIs(const raster::VisualFormat& format, std::uint8_t constantAlpha, bool opaque,
                bool blended) {
    return std::endian::native == std::endian::little && !format.msbFirst &&
           format.bitsPerPixel == 32 && format.depth == 32 && format.redMask == 0x00FF0000u &&
           format.greenMask == 0x0000FF00u && format.blueMask == 0x000000FFu &&
           format.alphaMask == 0xFF000000u && constantAlpha == 255 && !opaque && !blended;
}

} // namespace screen::x11
