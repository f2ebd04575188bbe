#include <gtest/gtest.h>
#include <string>
#include <win32/Utf8.h>

namespace {

TEST(Utf8, WideTextBecomesWellFormedUtf8) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {L"CPU 45", "CPU 45"},
        {L"温度℃", "\xE6\xB8\xA9\xE5\xBA\xA6\xE2\x84\x83"},
        {std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xF0\x9F\x98\x80"},
        {std::wstring(1, static_cast<wchar_t>(0x10FFFF)), "\xF4\x8F\xBF\xBF"},
        // Not characters: a surrogate half, a value past the last plane.
        {std::wstring(1, static_cast<wchar_t>(0xD83D)), "\xEF\xBF\xBD"},
        {std::wstring(1, static_cast<wchar_t>(0xDE00)), "\xEF\xBF\xBD"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
        {std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF)), "\xEF\xBF\xBD"},
        {L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(win32::ToUtf8(c.wide), c.utf8);
        if (c.utf8 != "\xEF\xBF\xBD") {
            EXPECT_EQ(win32::FromUtf8(c.utf8), c.wide); // and back
        }
    }
}

TEST(Utf8, WhatIsNotUtf8BecomesOneReplacementPerByte) {
    EXPECT_EQ(win32::FromUtf8("a\xE6\xB8"), L"a\xFFFD\xFFFD");         // truncated
    EXPECT_EQ(win32::FromUtf8("\xC0\xAF"), L"\xFFFD\xFFFD");           // overlong
    EXPECT_EQ(win32::FromUtf8("\xED\xA0\x80"), L"\xFFFD\xFFFD\xFFFD"); // an encoded surrogate
    EXPECT_EQ(win32::FromUtf8("\xF4\x90\x80\x80"), std::wstring(4, L'\xFFFD')); // past U+10FFFF
    EXPECT_EQ(win32::FromUtf8("\x80z"), L"\xFFFDz");
}

} // namespace
