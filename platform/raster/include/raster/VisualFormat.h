#pragma once

// The layer's pictures are premultiplied B, G, R, A words; a display wants
// its own pixel layout (5-6-5 at 16 bits, 10-10-10 at 30, ARGB at 32). One
// converter turns the first into the second, with the window's constant
// alpha applied on the way, for every screen back end.

#include <array>
#include <cstddef>
#include <cstdint>

#include <raster/Forward.h>

namespace raster {

// Where the channels of one pixel lie. Pixels are `bitsPerPixel` wide in
// memory (16, 24 or 32), in the byte order given; bits outside every mask
// are written as zero. No alpha mask: the display has no per-pixel alpha.
struct VisualFormat {
    int depth = 24;
    int bitsPerPixel = 32;
    std::uint32_t redMask = 0x00FF0000u;
    std::uint32_t greenMask = 0x0000FF00u;
    std::uint32_t blueMask = 0x000000FFu;
    std::uint32_t alphaMask = 0;
    bool msbFirst = false;

    // Masks that are contiguous, apart, within the depth and at most 16 bits
    // wide; a depth that fits the pixel size.
    bool Valid() const;
    int BytesPerPixel() const { return bitsPerPixel / 8; }
};

// The usual layouts, for callers and tests.
constexpr VisualFormat kArgb32{32, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, false};
constexpr VisualFormat kRgb24{24, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0, false};
constexpr VisualFormat kRgb30{30, 32, 0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0, false};
constexpr VisualFormat kRgb16{16, 16, 0xF800u, 0x07E0u, 0x001Fu, 0, false};
constexpr VisualFormat kRgb15{15, 16, 0x7C00u, 0x03E0u, 0x001Fu, 0, false};

class PixelConverter {
public:
    // An invalid format gives a converter that is not Valid() and writes
    // nothing.
    explicit PixelConverter(const VisualFormat& format);

    bool Valid() const { return m_valid; }
    const VisualFormat& Format() const { return m_format; }

    // Writes `count` pixels of `src`, a premultiplied row, to `dst`
    // (count * BytesPerPixel() bytes). Each pixel is first made opaque when
    // `opaque` (a window without per-pixel alpha, whose alpha bytes mean
    // nothing), then scaled by `constantAlpha`, alpha included. With `under`
    // (a row of what lies beneath, read as opaque) the result is that pixel
    // blended over it and fully opaque; else a format without alpha gets the
    // premultiplied colour, which is the pixel over black. Every channel is
    // rounded to the nearest value its width can hold.
    void ConvertRow(const Pixel* src, std::size_t count, std::uint8_t constantAlpha, bool opaque,
                    void* dst, const Pixel* under = nullptr) const;

    // The same for a whole view, `dstStride` bytes from one row to the next.
    void Convert(ConstPixelView src, std::uint8_t constantAlpha, bool opaque, void* dst,
                 std::size_t dstStride) const;

    // One pixel's value in the format (what ConvertRow stores), for tests
    // and single pixels.
    std::uint32_t Encode(Pixel premultiplied) const;
    // The other way, for pixels read back from the display (a desktop
    // picture): opaque unless the format has alpha.
    Pixel Decode(std::uint32_t value) const;

private:
    struct Channel {
        int shift = 0;
        std::array<std::uint16_t, 256> scale{}; // 8-bit value to the channel's width
    };
    VisualFormat m_format;
    bool m_valid = false;
    bool m_direct = false; // 8-bit channels at 16/8/0 in a little-endian word: no table needed
    std::array<Channel, 4> m_channels{}; // blue, green, red, alpha
    bool m_hasAlpha = false;
};

} // namespace raster
