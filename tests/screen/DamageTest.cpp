// What a push sends: the rectangle where a picture differs from the last one,
// and when the layer's words can go out as they are.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Damage.h"

namespace {

using screen::x11::AlphaChanged;
using screen::x11::ChangedRect;
using screen::x11::CopiesAsIs;

constexpr int kWidth = 40;
constexpr int kHeight = 30;

// Every pixel distinct, so that a rectangle off by one shows.
std::vector<std::uint32_t> Pattern() {
    std::vector<std::uint32_t> p(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            p[y * kWidth + x] = 0xFF000000u | static_cast<std::uint32_t>(y << 8 | x);
    return p;
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

TEST(ChangedRect, IsTheSmallestRectangleHoldingEveryChange) {
    const struct {
        const char* what;
        std::vector<POINT> changed;
        RECT expected;
    } rows[] = {
        {"nothing", {}, RECT{}},
        {"the first pixel", {{0, 0}}, {0, 0, 1, 1}},
        {"the last pixel", {{kWidth - 1, kHeight - 1}}, {kWidth - 1, kHeight - 1, kWidth, kHeight}},
        {"a panel's corners", {{5, 10}, {24, 10}, {5, 17}, {24, 17}}, {5, 10, 25, 18}},
        // Only the middle rows of a band reach furthest out.
        {"a diamond", {{20, 3}, {2, 8}, {37, 9}, {21, 14}}, {2, 3, 38, 15}},
        {"two panels far apart", {{1, 1}, {38, 28}}, {1, 1, 39, 29}},
        {"a whole row", {{0, 12}, {kWidth - 1, 12}}, {0, 12, kWidth, 13}},
    };
    for (const auto& row : rows) {
        const auto before = Pattern();
        auto now = before;
        for (const POINT& p : row.changed)
            now[p.y * kWidth + p.x] ^= 0x00800000u;
        const RECT r = ChangedRect(before.data(), kWidth * 4, now.data(), kWidth, kHeight);
        EXPECT_EQ(Text(r), Text(row.expected)) << row.what;
    }
}

// The last picture as an X image holds it: rows padded beyond the picture's
// width, the padding never compared.
TEST(ChangedRect, ReadsPaddedRowsAndAnAlphaOnlyChange) {
    const auto now = Pattern();
    constexpr std::size_t kStride = kWidth * 4 + 24;
    std::vector<unsigned char> image(kStride * kHeight, 0xAB);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(image.data() + y * kStride, now.data() + y * kWidth, kWidth * 4);
    EXPECT_EQ(Text(ChangedRect(image.data(), kStride, now.data(), kWidth, kHeight)), Text(RECT{}));

    // A pixel that only became transparent changed too.
    image[7 * kStride + 9 * 4 + 3] = 0x00;
    EXPECT_EQ(Text(ChangedRect(image.data(), kStride, now.data(), kWidth, kHeight)),
              Text(RECT{9, 7, 10, 8}));
    EXPECT_TRUE(AlphaChanged(image.data(), kStride, now.data(), kWidth, RECT{9, 7, 10, 8}));
    EXPECT_FALSE(AlphaChanged(image.data(), kStride, now.data(), kWidth, RECT{10, 7, 20, 8}))
        << "outside the rectangle";
}

TEST(AlphaChanged, OnlyTheAlphaBytesCount) {
    const auto before = Pattern();
    auto now = before;
    for (int x = 3; x < 30; ++x)
        now[5 * kWidth + x] ^= 0x00FFFFFFu;
    const RECT all{0, 0, kWidth, kHeight};
    EXPECT_FALSE(AlphaChanged(before.data(), kWidth * 4, now.data(), kWidth, all));
    now[29 * kWidth + 39] &= 0x00FFFFFFu;
    EXPECT_TRUE(AlphaChanged(before.data(), kWidth * 4, now.data(), kWidth, all));
    EXPECT_FALSE(AlphaChanged(before.data(), kWidth * 4, now.data(), kWidth, RECT{0, 0, 39, 30}));
}

TEST(CopiesAsIs, OnlyForLittleEndianArgbWordsAtFullAlphaUnblended) {
    raster::VisualFormat bigEndian = raster::kArgb32;
    bigEndian.msbFirst = true;
    // Alpha in the low byte: the channels are not where the layer has them.
    const raster::VisualFormat rgba{32,          32,          0xFF000000u, 0x00FF0000u,
                                    0x0000FF00u, 0x000000FFu, false};
    raster::VisualFormat packed24 = raster::kRgb24;
    packed24.bitsPerPixel = 24;
    const struct {
        const char* what;
        raster::VisualFormat format;
        std::uint8_t alpha;
        bool opaque, blended, expected;
    } rows[] = {
        {"ARGB at full alpha", raster::kArgb32, 255, false, false, true},
        {"ARGB faded", raster::kArgb32, 200, false, false, false},
        {"ARGB, alpha bytes to be made opaque", raster::kArgb32, 255, true, false, false},
        {"ARGB blended over the desktop", raster::kArgb32, 255, false, true, false},
        {"ARGB on a big-endian server", bigEndian, 255, false, false, false},
        {"RGBA", rgba, 255, false, false, false},
        {"24-bit in 32-bit words", raster::kRgb24, 255, false, false, false},
        {"24-bit packed", packed24, 255, false, false, false},
        {"30-bit", raster::kRgb30, 255, false, false, false},
        {"16-bit", raster::kRgb16, 255, false, false, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CopiesAsIs(row.format, row.alpha, row.opaque, row.blended), row.expected)
            << row.what;
}

} // namespace
