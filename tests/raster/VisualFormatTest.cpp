#include <raster/Pixel.h>
#include <raster/PixelView.h>
#include <raster/VisualFormat.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace raster {
namespace {

struct Case {
    const char* name;
    VisualFormat format;
    Pixel source; // premultiplied
    std::uint8_t constantAlpha;
    bool opaque;
    std::uint32_t expected;
};

// Values worked out by hand from the masks: each channel is round(v * max / 255).
const Case kCases[] = {
    {"white at 16 bits", kRgb16, 0xFFFFFFFFu, 255, false, 0xFFFF},
    {"red at 16 bits", kRgb16, 0xFFFF0000u, 255, false, 0xF800},
    {"green at 16 bits", kRgb16, 0xFF00FF00u, 255, false, 0x07E0},
    {"grey 128 at 16 bits", kRgb16, 0xFF808080u, 255, false, 16u << 11 | 32u << 5 | 16u},
    {"red at 15 bits", kRgb15, 0xFFFF0000u, 255, false, 0x7C00},
    {"grey 128 at 15 bits", kRgb15, 0xFF808080u, 255, false, 16u << 10 | 16u << 5 | 16u},
    {"red at 30 bits", kRgb30, 0xFFFF0000u, 255, false, 0x3FF00000u},
    {"grey 128 at 30 bits", kRgb30, 0xFF808080u, 255, false, 514u << 20 | 514u << 10 | 514u},
    {"24 bits drops alpha", kRgb24, 0x80402010u, 255, false, 0x00402010u},
    {"32 bits keeps premultiplied alpha", kArgb32, 0x80402010u, 255, false, 0x80402010u},
    {"constant alpha scales alpha too", kArgb32, 0xFFFF8000u, 5, false, 0x05050300u},
    {"opaque source ignores its alpha", kArgb32, 0x00123456u, 255, true, 0xFF123456u},
    {"opaque source at constant alpha", kArgb32, 0x00FFFFFFu, 128, true, 0x80808080u},
    {"transparent stays transparent", kArgb32, 0u, 200, false, 0u},
    {"no alpha shows the pixel over black", kRgb16, 0x80800000u, 255, false, 16u << 11},
};

std::uint32_t ConvertOne(const PixelConverter& converter, Pixel p, std::uint8_t alpha, bool opaque,
                         const Pixel* under = nullptr) {
    std::uint32_t out = 0;
    converter.ConvertRow(&p, 1, alpha, opaque, &out, under);
    return out;
}

TEST(VisualFormat, EachLayoutGetsItsOwnBits) {
    for (const Case& c : kCases) {
        PixelConverter converter(c.format);
        ASSERT_TRUE(converter.Valid()) << c.name;
        EXPECT_EQ(ConvertOne(converter, c.source, c.constantAlpha, c.opaque), c.expected) << c.name;
    }
}

TEST(VisualFormat, EveryChannelValueRoundsToTheNearestStep) {
    for (const VisualFormat& format : {kRgb15, kRgb16, kRgb30, kRgb24}) {
        PixelConverter converter(format);
        for (const std::uint32_t mask : {format.redMask, format.greenMask, format.blueMask}) {
            const int shift = std::countr_zero(mask);
            const std::uint32_t max = mask >> shift;
            for (std::uint32_t v = 0; v < 256; ++v) {
                const Pixel grey = Rgb(v, v, v);
                const std::uint32_t got = (converter.Encode(grey) & mask) >> shift;
                // |got / max - v / 255| is at most half a step of the channel.
                const long error = static_cast<long>(got * 255) - static_cast<long>(v * max);
                EXPECT_LE(2 * std::labs(error), static_cast<long>(255)) << v << " of " << max;
            }
        }
    }
}

TEST(VisualFormat, ReadsBackWhatItWrites) {
    for (const VisualFormat& format : {kRgb15, kRgb16, kRgb24, kRgb30}) {
        PixelConverter converter(format);
        for (const Pixel p : {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
            EXPECT_EQ(converter.Decode(converter.Encode(p)), p) << std::hex << p;
        }
        // A colour between two steps comes back as its nearest step.
        EXPECT_EQ(converter.Decode(converter.Encode(0xFF808080u)) >> 24, 0xFFu);
    }
    EXPECT_EQ(PixelConverter(kRgb16).Decode(16u << 11 | 32u << 5 | 16u), 0xFF848284u);
    EXPECT_EQ(PixelConverter(kArgb32).Decode(0x80402010u), 0x80402010u);
}

TEST(VisualFormat, BlendsOverWhatLiesBeneathAndComesOutOpaque) {
    const Pixel halfRed = 0x80800000u;
    const Pixel blue = 0x000000FFu; // read as opaque
    PixelConverter argb(kArgb32);
    EXPECT_EQ(ConvertOne(argb, halfRed, 255, false, &blue), 0xFF80007Fu);
    // The shadow of the skin at its constant alpha: only that much darker.
    EXPECT_EQ(ConvertOne(argb, 0xFF000000u, 51, false, &blue), 0xFF0000CCu);
    // Fully transparent shows the background untouched, in the target's bits.
    PixelConverter rgb16(kRgb16);
    EXPECT_EQ(ConvertOne(rgb16, 0u, 255, false, &blue), 0x001Fu);
}

TEST(VisualFormat, WritesPixelsOfTheirSizeInTheirByteOrder) {
    const Pixel row[2] = {0xFFFF0000u, 0xFF0000FFu};
    unsigned char out[8];
    std::memset(out, 0xAA, sizeof out);
    PixelConverter(kRgb16).ConvertRow(row, 2, 255, false, out);
    const unsigned char little[] = {0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA};
    EXPECT_EQ(std::memcmp(out, little, sizeof little), 0);

    VisualFormat big = kRgb16;
    big.msbFirst = true;
    std::memset(out, 0xAA, sizeof out);
    PixelConverter(big).ConvertRow(row, 2, 255, false, out);
    const unsigned char bigEndian[] = {0xF8, 0x00, 0x00, 0x1F, 0xAA, 0xAA};
    EXPECT_EQ(std::memcmp(out, bigEndian, sizeof bigEndian), 0);

    VisualFormat packed = kRgb24;
    packed.bitsPerPixel = 24;
    std::memset(out, 0xAA, sizeof out);
    PixelConverter(packed).ConvertRow(row, 2, 255, false, out);
    const unsigned char threeBytes[] = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xAA, 0xAA};
    EXPECT_EQ(std::memcmp(out, threeBytes, sizeof threeBytes), 0);
}

TEST(VisualFormat, ANonsenseLayoutIsRefusedAndWritesNothing) {
    struct Bad {
        const char* name;
        VisualFormat format;
    };
    const Bad bad[] = {
        {"overlapping masks", {16, 16, 0xF800u, 0x0FE0u, 0x001Fu, 0, false}},
        {"a mask with a hole", {24, 32, 0x00FF0000u, 0x0000F0F0u, 0x0000000Fu, 0, false}},
        {"a mask outside the depth", {16, 16, 0x1F800u, 0x07E0u, 0x001Fu, 0, false}},
        {"an empty mask", {16, 16, 0xF800u, 0u, 0x001Fu, 0, false}},
        {"eight bits a pixel", {8, 8, 0xE0u, 0x1Cu, 0x03u, 0, false}},
        {"a depth above the pixel size", {24, 16, 0xF800u, 0x07E0u, 0x001Fu, 0, false}},
        {"a channel wider than 16 bits", {32, 32, 0xFFFF8000u, 0x7F00u, 0xFFu, 0, false}},
    };
    for (const Bad& b : bad) {
        PixelConverter converter(b.format);
        EXPECT_FALSE(converter.Valid()) << b.name;
        std::uint32_t out = 0xAAAAAAAAu;
        const Pixel p = 0xFFFFFFFFu;
        converter.ConvertRow(&p, 1, 255, false, &out);
        EXPECT_EQ(out, 0xAAAAAAAAu) << b.name;
    }
}

TEST(VisualFormat, AViewIsWrittenTopRowFirstAtTheGivenStride) {
    // A bottom-up picture: its last row in memory is the top one.
    std::vector<Pixel> pixels = {0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u};
    const auto view = ConstPixelView::BottomUp(pixels.data(), 2, 2);
    std::vector<std::uint16_t> out(6, 0xAAAA); // rows of 3, the last one padding
    PixelConverter(kRgb16).Convert(view, 255, false, out.data(), 3 * sizeof(std::uint16_t));
    const std::vector<std::uint16_t> expected = {0xF800, 0xF800, 0xAAAA, 0x001F, 0x001F, 0xAAAA};
    EXPECT_EQ(out, expected);
}

} // namespace
} // namespace raster
