#include <gtest/gtest.h>

#include "Geometry.h"

namespace screen::x11 {
namespace {

TEST(Stacking, ADisplayWindowIsRestackedOnlyWhenItsPlaceMayBeLost) {
    constexpr unsigned long kPicture = 10, kFrame = 20, kOther = 30, kBelow = 40;
    const struct {
        const char* what;
        StackChange change;
        bool restack;
    } rows[] = {
        {"our own restack put it above the frame", {kPicture, kFrame}, false},
        {"another program raised the display window", {kPicture, kOther}, true},
        {"the display window went to the bottom", {kPicture, 0}, true},
        {"the frame was raised", {kFrame, kOther}, true},
        {"the frame went to the bottom", {kFrame, 0}, true},
        {"a window went right above the frame", {kOther, kFrame}, true},
        {"a window elsewhere in the stack", {kOther, kBelow}, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PictureOutOfPlace(row.change, kPicture, kFrame), row.restack) << row.what;
    // Nothing to hold it above before the frame is known.
    EXPECT_FALSE(PictureOutOfPlace({kPicture, kOther}, kPicture, 0));
}

TEST(Placement, AWindowLeftOffAShrunkScreenComesBackOntoIt) {
    const SIZE screen{800, 600};
    const struct {
        const char* what;
        RECT rect;
        POINT expected;
    } rows[] = {
        {"on the screen", {100, 100, 295, 513}, {100, 100}},
        {"partly off: it still shows", {700, 400, 895, 813}, {700, 400}},
        {"beyond the right edge", {900, 100, 1095, 513}, {605, 100}},
        {"beyond the bottom right", {1000, 700, 1195, 1113}, {605, 187}},
        {"above and left of it", {-400, -500, -205, -87}, {0, 0}},
        {"taller than the screen", {900, 0, 1095, 700}, {605, 0}},
    };
    for (const auto& row : rows) {
        const POINT p = OntoScreen(row.rect, screen);
        EXPECT_EQ(p.x, row.expected.x) << row.what;
        EXPECT_EQ(p.y, row.expected.y) << row.what;
    }
}

constexpr std::uint32_t O = 0xFF000000u; // opaque
constexpr std::uint32_t H = 0x80000000u; // half
constexpr std::uint32_t T = 0x01000000u; // nearly clear
constexpr std::uint32_t _ = 0u;

TEST(Shape, RunsOfVisiblePixelsWithEqualRowsMerged) {
    const std::uint32_t pixels[] = {
        _, O, O, _, H, //
        _, O, O, _, H, //
        _, _, _, _, _, //
        O, O, O, O, O, //
        T, _, _, _, O, //
    };
    const auto spans = ShapeFromAlpha(pixels, 5, 5, 255, true);
    const std::vector<Span> expected = {
        {1, 0, 2, 2}, {4, 0, 1, 2}, // two equal rows, one band
        {0, 3, 5, 1},               // row 2 is empty
        {0, 4, 1, 1}, {4, 4, 1, 1}, // a pixel of alpha 1 still shows
    };
    EXPECT_EQ(spans, expected);
}

TEST(Shape, TheConstantAlphaDecidesWhatStillShows) {
    const std::uint32_t pixels[] = {O, H, T};
    // At 2/255 the nearly clear pixel rounds away, the half one stays.
    EXPECT_EQ(ShapeFromAlpha(pixels, 3, 1, 2, true), (std::vector<Span>{{0, 0, 2, 1}}));
    EXPECT_TRUE(ShapeFromAlpha(pixels, 3, 1, 0, true).empty());
    // A window without per-pixel alpha is whole, whatever its alpha bytes.
    const std::uint32_t clear[] = {_, _, _, _};
    EXPECT_EQ(ShapeFromAlpha(clear, 2, 2, 255, false), (std::vector<Span>{{0, 0, 2, 2}}));
    EXPECT_TRUE(ShapeFromAlpha(nullptr, 2, 2, 255, true).empty());
    EXPECT_TRUE(ShapeFromAlpha(clear, 0, 2, 255, true).empty());
}

} // namespace
} // namespace screen::x11
