// A layered window's picture keeps where it changed: UpdateLayeredWindow
// writes only what differs and records it, until a screen takes it.

#include <Dib.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <win32/Gdi.h>
#include <win32/Screen.h>
#include <win32/User.h>

namespace {

using testing_support::DibHeader;

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// What a screen reads of the window, the damage taken or only looked at.
struct Read {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool damageKnown = false;
    RECT damage{};
};

Read ReadPicture(HWND hwnd, win32::PictureDamage damage) {
    Read out;
    EXPECT_TRUE(win32::ReadWindowPicture(hwnd, damage, [&](const win32::WindowPictureView& v) {
        out.width = v.width;
        out.height = v.height;
        if (v.pixels)
            out.pixels.assign(v.pixels, v.pixels + static_cast<std::size_t>(v.width) * v.height);
        out.damageKnown = v.damageKnown;
        out.damage = v.damage;
    }));
    return out;
}

// A click-through layered window fed from a DIB of its own, bottom-up like
// the gadget's; pixels are addressed top row first.
class LayeredDamage : public testing::Test {
protected:
    static constexpr int kWidth = 24, kHeight = 16;

    void SetUp() override {
        m_hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE, L"Static",
                                 nullptr, WS_POPUP | WS_VISIBLE, 30, 40, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_TRUE(m_hwnd);
        BITMAPINFO info = DibHeader(kWidth, kHeight);
        void* bits = nullptr;
        m_dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(m_dib);
        m_bits = static_cast<std::uint32_t*>(bits);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_dib);
        // Every pixel its own, half of them half transparent.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                Pixel(x, y) = ((x + y) % 2 ? 0xFF000000u : 0x80000000u) |
                              static_cast<std::uint32_t>(y << 8 | x);
    }
    void TearDown() override {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_dib);
        DestroyWindow(m_hwnd);
    }

    std::uint32_t& Pixel(int x, int y) {
        return m_bits[static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x];
    }
    void Change(const RECT& r) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                Pixel(x, y) ^= 0x00800000u;
    }
    // The DIB as the picture must hold it, top row first.
    std::vector<std::uint32_t> Expected(bool opaque = false) {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                out.push_back(Pixel(x, y) | (opaque ? 0xFF000000u : 0u));
        return out;
    }

    BOOL Show(BYTE format = AC_SRC_ALPHA, DWORD flags = ULW_ALPHA, POINT at = {30, 40},
              SIZE size = {kWidth, kHeight}) {
        POINT src{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, format};
        return UpdateLayeredWindow(m_hwnd, nullptr, &at, &size, m_dc, &src, 0, &blend, flags);
    }
    RECT Taken() { return ReadPicture(m_hwnd, win32::PictureDamage::Take).damage; }

    HWND m_hwnd = nullptr;
    HBITMAP m_dib = nullptr;
    std::uint32_t* m_bits = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

TEST_F(LayeredDamage, OnlyWhatChangedIsDamagedAndThePictureIsTheNewOne) {
    ASSERT_TRUE(Show());
    Read first = ReadPicture(m_hwnd, win32::PictureDamage::Take);
    EXPECT_TRUE(first.damageKnown);
    EXPECT_EQ(Text(first.damage), Text(RECT{0, 0, kWidth, kHeight})) << "the first picture";
    EXPECT_EQ(first.pixels, Expected());

    const struct {
        const char* what;
        std::vector<RECT> changed;
        RECT damage;
    } rows[] = {
        {"the same picture again", {}, RECT{}},
        {"one panel", {{3, 4, 9, 7}}, {3, 4, 9, 7}},
        {"one pixel in the last column",
         {{kWidth - 1, 9, kWidth, 10}},
         {kWidth - 1, 9, kWidth, 10}},
        {"the first row", {{0, 0, kWidth, 1}}, {0, 0, kWidth, 1}},
        // Each row's own span; the damage holds them all.
        {"two panels", {{2, 1, 5, 3}, {15, 11, 20, 14}}, {2, 1, 20, 14}},
    };
    for (const auto& row : rows) {
        for (const RECT& r : row.changed)
            Change(r);
        ASSERT_TRUE(Show());
        const Read read = ReadPicture(m_hwnd, win32::PictureDamage::Take);
        EXPECT_EQ(Text(read.damage), Text(row.damage)) << row.what;
        EXPECT_EQ(read.pixels, Expected()) << row.what;
    }
}

TEST_F(LayeredDamage, DamageAddsUpUntilItIsTaken) {
    ASSERT_TRUE(Show());
    Taken();
    Change(RECT{2, 2, 4, 3});
    ASSERT_TRUE(Show());
    Change(RECT{10, 12, 13, 14});
    ASSERT_TRUE(Show());
    ASSERT_TRUE(Show()); // nothing new: nothing lost either
    EXPECT_EQ(Text(ReadPicture(m_hwnd, win32::PictureDamage::Keep).damage),
              Text(RECT{2, 2, 13, 14}))
        << "a look leaves it";
    Change(RECT{20, 0, 21, 1});
    ASSERT_TRUE(Show());
    EXPECT_EQ(Text(Taken()), Text(RECT{2, 0, 21, 14}));
    EXPECT_EQ(Text(Taken()), Text(RECT{})) << "taken once";
    // A copy for tests and the headless screen leaves it too.
    Change(RECT{5, 5, 6, 6});
    ASSERT_TRUE(Show());
    win32::WindowPicture copy;
    ASSERT_TRUE(win32::GetWindowPicture(m_hwnd, copy));
    EXPECT_EQ(copy.pixels, Expected());
    EXPECT_EQ(Text(Taken()), Text(RECT{5, 5, 6, 6}));
}

TEST_F(LayeredDamage, ANewSizeOrAPictureAfterAttributesIsWhole) {
    ASSERT_TRUE(Show());
    Taken();
    ASSERT_TRUE(Show(AC_SRC_ALPHA, ULW_ALPHA, {30, 40}, {kWidth - 4, kHeight - 2}));
    Read smaller = ReadPicture(m_hwnd, win32::PictureDamage::Take);
    EXPECT_EQ(smaller.width, kWidth - 4);
    EXPECT_EQ(Text(smaller.damage), Text(RECT{0, 0, kWidth - 4, kHeight - 2}));
    EXPECT_EQ(smaller.pixels[static_cast<std::size_t>(kHeight - 3) * (kWidth - 4) + 5],
              Pixel(5, kHeight - 3));

    // Moved, same size: the bits are read before the move, and only what
    // changed is damaged.
    ASSERT_TRUE(Show());
    Taken();
    Change(RECT{1, 1, 2, 2});
    ASSERT_TRUE(Show(AC_SRC_ALPHA, ULW_ALPHA, {50, 60}));
    RECT r{};
    GetWindowRect(m_hwnd, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(Text(Taken()), Text(RECT{1, 1, 2, 2}));

    // Shown by its attributes meanwhile: the next picture replaces that.
    ASSERT_TRUE(SetLayeredWindowAttributes(m_hwnd, 0, 200, LWA_ALPHA));
    EXPECT_FALSE(ReadPicture(m_hwnd, win32::PictureDamage::Keep).damageKnown)
        << "a painted surface keeps no damage";
    ASSERT_TRUE(Show(AC_SRC_ALPHA, ULW_ALPHA, {50, 60}));
    EXPECT_EQ(Text(Taken()), Text(RECT{0, 0, kWidth, kHeight}));
}

// Without per-pixel alpha, or with ULW_OPAQUE, the picture is opaque: an
// alpha change alone changes nothing shown, and is no damage.
TEST_F(LayeredDamage, AnOpaquePictureIsComparedAsShown) {
    for (const auto& [format, flags] :
         {std::pair<BYTE, DWORD>{0, ULW_ALPHA}, std::pair<BYTE, DWORD>{AC_SRC_ALPHA, ULW_OPAQUE}}) {
        SCOPED_TRACE(testing::Message() << "format " << int(format) << " flags " << flags);
        ASSERT_TRUE(Show(format, flags));
        Taken();
        EXPECT_EQ(ReadPicture(m_hwnd, win32::PictureDamage::Keep).pixels, Expected(true));
        Pixel(4, 4) ^= 0x7F000000u; // alpha only
        ASSERT_TRUE(Show(format, flags));
        EXPECT_EQ(Text(Taken()), Text(RECT{}));
        Pixel(6, 5) ^= 0x00000001u;
        ASSERT_TRUE(Show(format, flags));
        EXPECT_EQ(Text(Taken()), Text(RECT{6, 5, 7, 6}));
        EXPECT_EQ(ReadPicture(m_hwnd, win32::PictureDamage::Keep).pixels, Expected(true));
    }
    // Back to per-pixel alpha: the alphas forced before now differ.
    ASSERT_TRUE(Show());
    EXPECT_EQ(ReadPicture(m_hwnd, win32::PictureDamage::Keep).pixels, Expected());
    EXPECT_EQ(Text(Taken()), Text(RECT{0, 0, kWidth, kHeight}));
}

// A source rectangle reaching past the DIB reads 0 there (opaque black when
// forced), as the whole-copy read always did.
TEST_F(LayeredDamage, ASourceReachingPastTheBitmapReadsZeroThere) {
    for (const bool opaque : {false, true}) {
        POINT at{30, 40}, src{3, 2};
        SIZE size{kWidth, kHeight};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, static_cast<BYTE>(opaque ? 0 : AC_SRC_ALPHA)};
        ASSERT_TRUE(
            UpdateLayeredWindow(m_hwnd, nullptr, &at, &size, m_dc, &src, 0, &blend, ULW_ALPHA));
        const Read read = ReadPicture(m_hwnd, win32::PictureDamage::Take);
        const std::uint32_t outside = opaque ? 0xFF000000u : 0u;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x + 3 < kWidth && y + 2 < kHeight;
                const std::uint32_t want =
                    inside ? Pixel(x + 3, y + 2) | (opaque ? 0xFF000000u : 0u) : outside;
                ASSERT_EQ(read.pixels[static_cast<std::size_t>(y) * kWidth + x], want)
                    << x << "," << y << (opaque ? " opaque" : "");
            }
    }
}

TEST_F(LayeredDamage, AFailedCallChangesNothing) {
    ASSERT_TRUE(Show());
    Taken();
    const auto before = ReadPicture(m_hwnd, win32::PictureDamage::Keep).pixels;
    Change(RECT{0, 0, kWidth, kHeight});
    // A DC that is gone, a window that is not layered, no size.
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    POINT at{30, 40}, src{0, 0};
    SIZE size{kWidth, kHeight}, none{0, kHeight};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
    EXPECT_FALSE(UpdateLayeredWindow(m_hwnd, nullptr, &at, &size, gone, &src, 0, &blend, 0));
    EXPECT_FALSE(UpdateLayeredWindow(m_hwnd, nullptr, &at, &none, m_dc, &src, 0, &blend, 0));
    HWND plain = CreateWindowExW(0, L"Static", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(UpdateLayeredWindow(plain, nullptr, &at, &size, m_dc, &src, 0, &blend, 0));
    DestroyWindow(plain);
    const Read after = ReadPicture(m_hwnd, win32::PictureDamage::Keep);
    EXPECT_EQ(after.pixels, before);
    EXPECT_EQ(Text(after.damage), Text(RECT{}));
    win32::WindowPicture copy;
    ASSERT_TRUE(win32::GetWindowPicture(m_hwnd, copy));
    EXPECT_EQ(copy.constantAlpha, 255) << "the failed calls' alpha was not taken";
}

} // namespace
