// A drawing into a window holds that window's pixels only: other threads go
// on looking windows up meanwhile, and the window may be resized or
// destroyed under it.

#include <Watchdog.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <win32/Gdi.h>
#include <win32/GdiInternal.h>
#include <win32/Screen.h>
#include <win32/User.h>

namespace {

using win32::detail::AcquireTarget;
using win32::detail::DrawTarget;

HWND Popup(int width, int height, LPCWSTR text = nullptr) {
    return CreateWindowExW(0, L"Static", text, WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, nullptr, nullptr);
}

TEST(SurfaceLock, OtherThreadsLookWindowsUpWhileOneIsBeingDrawn) {
    testing_support::Watchdog watchdog;
    HWND dialog = Popup(60, 40, L"panel host");
    HWND panel = CreateWindowExW(0, L"Static", L"CPU 42", WS_CHILD | WS_VISIBLE, 5, 6, 30, 10,
                                 dialog, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    HWND other = Popup(8, 8);
    ASSERT_NE(panel, nullptr);
    struct Lookup {
        const char* what;
        std::function<bool()> answers; // right on a thread that does not draw
    };
    const Lookup lookups[] = {
        {"GetDlgItem", [&] { return GetDlgItem(dialog, 7) == panel; }},
        {"GetWindowLongW", [&] { return GetWindowLongW(panel, GWL_ID) == 7; }},
        {"GetWindowTextW",
         [&] {
             wchar_t text[16]{};
             return GetWindowTextW(panel, text, 16) == 6 && std::wstring(text) == L"CPU 42";
         }},
        {"GetWindowRect",
         [&] {
             RECT r{};
             return GetWindowRect(panel, &r) && r.left == 5 && r.top == 6 && r.right == 35;
         }},
        {"IsWindowVisible", [&] { return IsWindowVisible(panel) != FALSE; }},
        {"InvalidateRect", [&] { return InvalidateRect(panel, nullptr, FALSE) != FALSE; }},
        {"another window's picture",
         [&] {
             win32::WindowPicture picture;
             return win32::GetWindowPicture(other, picture) && picture.width == 8;
         }},
    };

    HDC dc = GetDC(panel);
    std::future<std::vector<const char*>> wrong;
    {
        const DrawTarget drawing = AcquireTarget(dc);
        ASSERT_TRUE(drawing.Valid());
        wrong = std::async(std::launch::async, [&] {
            std::vector<const char*> failed;
            for (const Lookup& lookup : lookups)
                if (!lookup.answers())
                    failed.push_back(lookup.what);
            return failed;
        });
        // While the drawing is still held: a lookup that waited for it
        // would never be ready here.
        EXPECT_EQ(wrong.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    for (const char* what : wrong.get())
        ADD_FAILURE() << what << " answered wrongly";
    ReleaseDC(panel, dc);
    DestroyWindow(other);
    DestroyWindow(dialog);
}

void Paint(DrawTarget& target, std::uint32_t pixel) {
    for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x)
            target.Row(y)[x] = pixel;
}

TEST(SurfaceLock, AWindowResizedOrDestroyedWhileBeingDrawnLeavesTheDrawingItsPixels) {
    testing_support::Watchdog watchdog;
    HWND hwnd = Popup(40, 30);
    HDC dc = GetDC(hwnd);
    {
        DrawTarget drawing = AcquireTarget(dc);
        ASSERT_TRUE(drawing.Valid());
        ASSERT_EQ(drawing.Width(), 40);
        // The drawing's own thread resizes the window: nothing waits for it.
        ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 60, 50, SWP_NOZORDER | SWP_NOMOVE));
        Paint(drawing, 0xFF0000FFu); // into the pixels it was given, still there
    }
    // The window now shows a surface of its new size, which draws as any.
    win32::WindowPicture picture;
    ASSERT_TRUE(win32::GetWindowPicture(hwnd, picture));
    EXPECT_EQ(picture.width, 60);
    EXPECT_EQ(picture.height, 50);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT corner{50, 40, 60, 50};
    EXPECT_TRUE(FillRect(dc, &corner, red));
    ASSERT_TRUE(win32::GetWindowPicture(hwnd, picture));
    EXPECT_EQ(picture.pixels[49 * 60 + 59], 0xFFFF0000u);
    DeleteObject(red);

    DrawTarget drawing = AcquireTarget(dc);
    ASSERT_TRUE(drawing.Valid());
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    Paint(drawing, 0xFF00FF00u); // the window is gone; its pixels are not, yet
    drawing = DrawTarget{};
    EXPECT_FALSE(AcquireTarget(dc).Valid()); // the window's DC went with it
}

// For ThreadSanitizer above all: drawing on one thread while the owner
// resizes the window and the screen copies its pixels on another.
TEST(SurfaceLock, DrawingRacesNeitherResizesNorTheScreensCopies) {
    testing_support::Watchdog watchdog;
    HWND hwnd = Popup(30, 20);
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    std::thread drawer([&] {
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        while (!stop.load()) {
            HDC dc = GetDC(hwnd);
            RECT all{0, 0, 100, 100};
            FillRect(dc, &all, blue);
            SetPixel(dc, 1, 1, RGB(0, 255, 0));
            ReleaseDC(hwnd, dc);
            drawn.fetch_add(1);
        }
        DeleteObject(blue);
    });
    win32::WindowPicture picture;
    for (int round = 0; round < 200 || drawn.load() < 50; ++round) {
        const int side = 20 + round % 17;
        ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, side, side, SWP_NOZORDER | SWP_NOMOVE));
        ASSERT_TRUE(win32::GetWindowPicture(hwnd, picture));
        ASSERT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) *
                                             static_cast<std::size_t>(picture.height));
    }
    stop = true;
    drawer.join();
    // Once the drawing is over, what it drew is what the screen is shown.
    HDC dc = GetDC(hwnd);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 100, 100};
    FillRect(dc, &all, blue);
    ReleaseDC(hwnd, dc);
    DeleteObject(blue);
    ASSERT_TRUE(win32::GetWindowPicture(hwnd, picture));
    ASSERT_FALSE(picture.pixels.empty());
    EXPECT_EQ(picture.pixels.back(), 0xFF0000FFu);
    DestroyWindow(hwnd);
}

} // namespace
