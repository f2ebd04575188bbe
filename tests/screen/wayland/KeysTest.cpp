// The pure parts of the Wayland screen: keys, pointer positions during a
// drag, and the rows a new picture changes.

#include "Keys.h"

#include <gtest/gtest.h>
#include <vector>
#include <win32/User.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

using namespace screen::wl;

TEST(WaylandKeys, KeysymsBecomeTheLayersVirtualKeys) {
    const struct {
        std::uint32_t sym;
        UINT vk;
    } cases[] = {
        {XKB_KEY_Return, VK_RETURN},
        {XKB_KEY_KP_Enter, VK_RETURN},
        {XKB_KEY_Escape, VK_ESCAPE},
        {XKB_KEY_Tab, VK_TAB},
        {XKB_KEY_ISO_Left_Tab, VK_TAB},
        {XKB_KEY_space, VK_SPACE},
        {XKB_KEY_a, 'A'},
        {XKB_KEY_Z, 'Z'},
        {XKB_KEY_0, '0'},
        {XKB_KEY_9, '9'},
        {XKB_KEY_F1, 0},
        {XKB_KEY_Shift_L, 0},
        {XKB_KEY_NoSymbol, 0},
        {XKB_KEY_udiaeresis, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyOfKeysym(c.sym), c.vk) << std::hex << c.sym;
}

TEST(WaylandKeys, OnlyPrintableCharactersAreTyped) {
    EXPECT_EQ(CharOfCodePoint('a'), L'a');
    EXPECT_EQ(CharOfCodePoint(0x20), L' ');
    EXPECT_EQ(CharOfCodePoint(0xFC), L'\u00FC');
    EXPECT_EQ(CharOfCodePoint(0x2103), L'\u2103');
    for (std::uint32_t none : {0x0u, 0x0Du, 0x1Bu, 0x7Fu, 0x9Fu, 0xD800u, 0x1F600u})
        EXPECT_EQ(CharOfCodePoint(none), 0) << std::hex << none;
}

// Sway keeps reporting positions relative to where the surface was at the
// press while the button is held: a drag that moved the surface must not
// count that move twice.
TEST(WaylandKeys, APositionDuringADragIsMeasuredFromThePressOrigin) {
    const POINT pressOrigin{100, 50};
    const POINT movedTo{300, 150}; // where the drag has put the surface since
    const POINT held = ScreenPointOf(movedTo, pressOrigin, true, 382.0, 300.0);
    EXPECT_EQ(held.x, 482);
    EXPECT_EQ(held.y, 350);
    const POINT free = ScreenPointOf(movedTo, pressOrigin, false, 10.0, 20.0);
    EXPECT_EQ(free.x, 310);
    EXPECT_EQ(free.y, 170);
    // Fractions go down, also left of and above the surface.
    const POINT fraction = ScreenPointOf(POINT{0, 0}, POINT{}, false, 4.75, -0.25);
    EXPECT_EQ(fraction.x, 4);
    EXPECT_EQ(fraction.y, -1);
}

TEST(WaylandKeys, OnlyTheRowsThatChangedAreDamaged) {
    constexpr int w = 3, h = 5;
    const std::vector<std::uint32_t> before(w * h, 0xFF102030u);
    struct Case {
        std::vector<int> changedRows;
        RowSpan expected;
    } cases[] = {
        {{}, {h, h}},     {{0}, {0, 1}},    {{4}, {4, 5}},
        {{1, 3}, {1, 4}}, {{0, 4}, {0, 5}}, {{2}, {2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> after = before;
        for (int row : c.changedRows)
            after[static_cast<std::size_t>(row) * w + (row % w)] ^= 1u; // one pixel of the row
        const RowSpan span = ChangedRows(before.data(), after.data(), w, h);
        EXPECT_EQ(span.first, c.expected.first);
        EXPECT_EQ(span.last, c.expected.last);
    }
}

} // namespace
