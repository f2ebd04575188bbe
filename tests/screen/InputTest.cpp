#include <gtest/gtest.h>
#include <win32/User.h>

#include "Input.h"

namespace screen::x11 {
namespace {

TEST(Keys, TheKeysTheLayerUsesGetTheirVirtualKeys) {
    const struct {
        KeySym sym;
        UINT vk;
    } rows[] = {
        {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN},
        {XK_Escape, VK_ESCAPE},
        {XK_Tab, VK_TAB},
        {XK_ISO_Left_Tab, VK_TAB},
        {XK_space, VK_SPACE},
        {XK_a, 'A'},
        {XK_z, 'Z'},
        {XK_A, 'A'},
        {XK_0, '0'},
        {XK_9, '9'},
        {XK_F1, 0},
        {XK_Shift_L, 0},
        {XK_eacute, 0},
        {NoSymbol, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(VirtualKeyOf(row.sym), row.vk) << std::hex << row.sym;
}

TEST(Keys, OnlyPrintableAsciiIsTyped) {
    EXPECT_EQ(CharOf("a", 1), L'a');
    EXPECT_EQ(CharOf(" ", 1), L' ');
    EXPECT_EQ(CharOf("~", 1), L'~');
    EXPECT_EQ(CharOf("\r", 1), 0);
    EXPECT_EQ(CharOf("\x7f", 1), 0);
    EXPECT_EQ(CharOf("\xc3\xa9", 2), 0); // UTF-8 é: not taken
    EXPECT_EQ(CharOf("", 0), 0);
}

} // namespace
} // namespace screen::x11
