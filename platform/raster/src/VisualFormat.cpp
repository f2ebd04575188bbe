#include <raster/VisualFormat.h>

#include <bit>
#include <cstring>
#include <raster/Pixel.h>
#include <raster/PixelView.h>

namespace raster {
namespace {

bool Contiguous(std::uint32_t mask) {
    if (mask == 0)
        return false;
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

int Width(std::uint32_t mask) {
    return std::popcount(mask);
}

} // namespace

bool VisualFormat::Valid() const {
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    if (depth < 3 || depth > bitsPerPixel)
        return false;
    const std::uint32_t inDepth = depth == 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
    const std::uint32_t masks[4] = {redMask, greenMask, blueMask, alphaMask};
    std::uint32_t seen = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t m = masks[i];
        if (i == 3 && m == 0)
            continue;
        if (!Contiguous(m) || Width(m) > 16 || (m & ~inDepth) || (m & seen))
            return false;
        seen |= m;
    }
    return true;
}

PixelConverter::PixelConverter(const VisualFormat& format) : m_format(format) {
    m_valid = format.Valid();
    if (!m_valid)
        return;
    m_hasAlpha = format.alphaMask != 0;
    const std::uint32_t masks[4] = {format.blueMask, format.greenMask, format.redMask,
                                    format.alphaMask};
    for (int i = 0; i < 4; ++i) {
        if (masks[i] == 0)
            continue;
        Channel& c = m_channels[static_cast<std::size_t>(i)];
        c.shift = std::countr_zero(masks[i]);
        const std::uint32_t max = masks[i] >> c.shift;
        for (std::uint32_t v = 0; v < 256; ++v)
            c.scale[v] = static_cast<std::uint16_t>((v * max + 127) / 255);
    }
    m_direct = format.bitsPerPixel == 32 && !format.msbFirst && format.redMask == 0x00FF0000u &&
               format.greenMask == 0x0000FF00u && format.blueMask == 0x000000FFu &&
               (format.alphaMask == 0 || format.alphaMask == 0xFF000000u);
}

std::uint32_t PixelConverter::Encode(Pixel p) const {
    if (m_direct)
        return m_hasAlpha ? p : p & 0x00FFFFFFu;
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == 3 && !m_hasAlpha)
            break;
        const Channel& c = m_channels[static_cast<std::size_t>(i)];
        out |= static_cast<std::uint32_t>(c.scale[(p >> (8 * i)) & 0xFF]) << c.shift;
    }
    return out;
}

Pixel PixelConverter::Decode(std::uint32_t value) const {
    if (!m_valid)
        return kOpaque;
    const std::uint32_t masks[4] = {m_format.blueMask, m_format.greenMask, m_format.redMask,
                                    m_format.alphaMask};
    Pixel out = m_hasAlpha ? 0 : kOpaque;
    for (int i = 0; i < 4; ++i) {
        if (masks[i] == 0)
            continue;
        const int shift = m_channels[static_cast<std::size_t>(i)].shift;
        const std::uint32_t max = masks[i] >> shift;
        const std::uint32_t v = (value & masks[i]) >> shift;
        out |= ((v * 255 + max / 2) / max) << (8 * i);
    }
    return out;
}

void PixelConverter::ConvertRow(const Pixel* src, std::size_t count, std::uint8_t constantAlpha,
                                bool opaque, void* dst, const Pixel* under) const {
    if (!m_valid)
        return;
    const Pixel fill = opaque ? kOpaque : 0;
    auto* bytes = static_cast<unsigned char*>(dst);
    if (m_direct && !under) {
        // The common case (ARGB or RGB words): no table, no blend.
        const Pixel keep = m_hasAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
        for (std::size_t i = 0; i < count; ++i) {
            const Pixel p = constantAlpha == 255 ? (src[i] | fill) & keep
                                                 : ScalePixel(src[i] | fill, constantAlpha) & keep;
            std::memcpy(bytes + i * 4, &p, 4);
        }
        return;
    }
    const int size = m_format.BytesPerPixel();
    for (std::size_t i = 0; i < count; ++i) {
        Pixel p = src[i] | fill;
        if (constantAlpha != 255)
            p = ScalePixel(p, constantAlpha);
        if (under)
            p = Over(under[i] | kOpaque, p);
        const std::uint32_t v = Encode(p);
        if (m_direct) {
            std::memcpy(bytes + i * 4, &v, 4);
        } else if (m_format.msbFirst) {
            for (int b = 0; b < size; ++b)
                bytes[i * static_cast<std::size_t>(size) + static_cast<std::size_t>(b)] =
                    static_cast<unsigned char>(v >> (8 * (size - 1 - b)));
        } else {
            for (int b = 0; b < size; ++b)
                bytes[i * static_cast<std::size_t>(size) + static_cast<std::size_t>(b)] =
                    static_cast<unsigned char>(v >> (8 * b));
        }
    }
}

void PixelConverter::Convert(ConstPixelView src, std::uint8_t constantAlpha, bool opaque, void* dst,
                             std::size_t dstStride) const {
    auto* out = static_cast<unsigned char*>(dst);
    for (int y = 0; y < src.Height(); ++y)
        ConvertRow(src.Row(y), static_cast<std::size_t>(src.Width()), constantAlpha, opaque,
                   out + static_cast<std::size_t>(y) * dstStride);
}

} // namespace raster
