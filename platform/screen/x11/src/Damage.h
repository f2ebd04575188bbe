#pragma once

// Which part of a window's picture has to go out again, and whether it can
// go out as it is. Kept apart from the X calls so that they can be tested on
// their own.

#include <cstddef>
#include <cstdint>
#include <raster/VisualFormat.h>
#include <win32/Types.h>

namespace screen::x11 {

// The smallest rectangle holding every pixel in which `now` (width × height
// words, rows back to back) differs from `before` (rows `beforeStride` bytes
// apart); empty (all zero) when they are the same.
RECT ChangedRect(const void* before, std::size_t beforeStride, const std::uint32_t* now, int width,
                 int height);

// True when a pixel inside `rect` has another alpha in `now` than in `before`
// (laid out as for ChangedRect; B G R A words).
bool AlphaChanged(const void* before, std::size_t beforeStride, const std::uint32_t* now, int width,
                  const RECT& rect);

// True when the layer's pixels (premultiplied B G R A words, in this
// machine's byte order) already are what an image of `format` holds, so rows
// are copied as they are: 32-bit ARGB words in this machine's order, the
// picture's own alpha kept (`opaque` makes it 0xFF), at constant alpha 255
// and not blended over what lies beneath.
bool CopiesAsIs(const raster::VisualFormat& format, std::uint8_t constantAlpha, bool opaque,
                bool blended);

} // namespace screen::x11
