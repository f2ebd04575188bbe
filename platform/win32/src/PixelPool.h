#pragma once

// Pixel memory for GDI bitmaps. Every composition makes and frees bitmaps of
// the same few sizes, so a freed block is kept for the next request that it
// fits (up to twice as large as asked) instead of going back to the
// allocator. The pool keeps a few blocks a size and a bounded number of bytes
// in all; what it keeps is freed at exit.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace win32::detail {

// A block of pixels. Several holders may share one (a GDI bitmap and the
// GDI+ images made from it); it goes back to the pool when the last lets go.
using Pixels = std::shared_ptr<std::uint32_t>;

// `count` pixels whose contents are left as they are: the caller clears or
// writes them. Empty for 0 pixels or when memory is short.
Pixels TakePixels(std::size_t count);

struct PixelPoolUse {
    std::size_t blocks = 0;
    std::size_t bytes = 0;
};
// What the pool keeps for later requests right now.
PixelPoolUse PixelPoolInUse();
// Frees every kept block (the pool goes on keeping later ones).
void DrainPixelPool();

// What the pool may keep: blocks of one size, blocks and bytes in all. A
// block larger than the byte limit is never kept.
inline constexpr std::size_t kPixelPoolBlocksPerSize = 2;
inline constexpr std::size_t kPixelPoolBlocks = 32;
inline constexpr std::size_t kPixelPoolBytes = std::size_t{4} << 20;

} // namespace win32::detail
