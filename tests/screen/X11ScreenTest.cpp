// The X11 screen on an Xvfb of the test's own: the layouts it reads from
// real visuals, pictures pushed from several threads, and pushes while the
// server is stalled.

#include <Watchdog.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <screen/X11Screen.h>
#include <thread>
#include <vector>
#include <win32/Gdi.h>
#include <win32/Kernel.h>
#include <win32/User.h>

// X11 last: its macros must not reach the headers above.
#include "Connection.h"
#include "XServer.h"

namespace {

using desktop::PollUntil;

bool HaveXvfb() {
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

TEST(X11Formats, EachScreenDepthGivesItsVisualsLayout) {
    ASSERT_TRUE(HaveXvfb()) << "Xvfb is missing (scripts/install-deps installs it)";
    const struct {
        const char* screen;
        raster::VisualFormat expected;
    } rows[] = {
        {"64x64x15", raster::kRgb15},
        {"64x64x16", raster::kRgb16},
        {"64x64x24", raster::kRgb24},
        {"64x64x30", raster::kRgb30},
    };
    for (const auto& row : rows) {
        desktop::XServer server;
        ASSERT_TRUE(server.Start(row.screen)) << row.screen;
        std::string error;
        auto c = screen::x11::Connection::Open(server.Name().c_str(), &error);
        ASSERT_TRUE(c) << error;
        const raster::VisualFormat& f = c->defaultFormat;
        EXPECT_EQ(f.depth, row.expected.depth) << row.screen;
        EXPECT_EQ(f.bitsPerPixel, row.expected.bitsPerPixel) << row.screen;
        EXPECT_EQ(f.redMask, row.expected.redMask) << row.screen;
        EXPECT_EQ(f.greenMask, row.expected.greenMask) << row.screen;
        EXPECT_EQ(f.blueMask, row.expected.blueMask) << row.screen;
        EXPECT_EQ(f.alphaMask, 0u) << row.screen;
        EXPECT_TRUE(f.Valid()) << row.screen;
        // And the windows with a picture of their own get ARGB at every depth.
        EXPECT_EQ(c->argbFormat.alphaMask, 0xFF000000u) << row.screen;
        EXPECT_EQ(c->argbFormat.redMask, 0x00FF0000u) << row.screen;
    }
}

constexpr int kSide = 48;

// A layered, click-through window fed with pictures.
class Layered {
public:
    Layered(int x, int y, int width = kSide, int height = kSide)
        : m_at{x, y}, m_size{width, height} {
        static const ATOM registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"X11ScreenTestLayered";
            return RegisterClassExW(&wc);
        }();
        (void)registered;
        m_hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT,
                                 L"X11ScreenTestLayered", nullptr, WS_VISIBLE, x, y, width, height,
                                 nullptr, nullptr, nullptr, nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<std::uint32_t*>(bits);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_dib);
    }
    ~Layered() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_dib);
        DestroyWindow(m_hwnd);
    }
    Layered(const Layered&) = delete;
    Layered& operator=(const Layered&) = delete;

    void Show(std::uint32_t rgb) {
        Show(std::vector<std::uint32_t>(static_cast<std::size_t>(m_size.cx) * m_size.cy,
                                        0xFF000000u | rgb));
    }
    // Premultiplied B G R A words, top row first.
    void Show(const std::vector<std::uint32_t>& pixels) {
        std::copy(pixels.begin(), pixels.end(), m_bits);
        POINT src{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(m_hwnd, nullptr, &m_at, &m_size, m_dc, &src, 0, &blend, ULW_ALPHA);
    }

private:
    POINT m_at;
    SIZE m_size;
    HWND m_hwnd = nullptr;
    HBITMAP m_dib = nullptr;
    std::uint32_t* m_bits = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

// An Xvfb of the test's own with the X11 screen on it, and the UI thread's
// loop.
template <typename Base>
class OnXvfb : public Base {
protected:
    void StartServer() {
        ASSERT_TRUE(HaveXvfb()) << "Xvfb is missing (scripts/install-deps installs it)";
        ASSERT_TRUE(m_server.Start("320x240x24"));
    }
    void OpenScreen() {
        std::string error;
        m_screen = screen::X11Screen::Open(m_server.Name().c_str(), &error);
        ASSERT_TRUE(m_screen) << error;
    }
    void TearDown() override {
        Pump();
        m_screen.reset();
    }

    // What the UI thread's loop does: its queue, then the wait (with the
    // screen's idle turn), a few milliseconds at a time.
    static void Pump() {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    }

    desktop::XServer m_server;
    std::unique_ptr<screen::X11Screen> m_screen;
};

class X11ScreenTest : public OnXvfb<testing::Test> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        ASSERT_NO_FATAL_FAILURE(OpenScreen());
    }

    // The colour the server shows at a point, through the test's own
    // connection.
    std::uint32_t Seen(int x, int y) {
        Display* dpy = m_server.Dpy();
        XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xDEADBEEF;
        const auto p = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
        return p;
    }

    bool PumpUntilSeen(int x, int y, std::uint32_t rgb) {
        return PollUntil([&] {
            Pump();
            return Seen(x, y) == rgb;
        });
    }
};

// Windows of other threads change while the UI thread runs the screen: each
// ends up showing its last picture.
TEST_F(X11ScreenTest, PicturesPushedFromOtherThreadsAllArrive) {
    testing_support::Watchdog watchdog(std::chrono::seconds(60));
    constexpr int kThreads = 3;
    constexpr int kPictures = 40;
    std::atomic<int> finished{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Layered window(20 + t * 80, 40);
            for (int i = 0; i < kPictures; ++i)
                window.Show(static_cast<std::uint32_t>(0x100000 * (t + 1) + i));
            // The last picture says which thread it came from.
            window.Show(0x00FF00u + static_cast<std::uint32_t>(t));
            ++finished;
            // The window lives until the test has looked at it.
            while (!release) {
                MSG msg{};
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&msg);
                Sleep(5);
            }
        });
    ASSERT_TRUE(PollUntil([&] {
        Pump();
        return finished == kThreads;
    }));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(PumpUntilSeen(20 + t * 80 + kSide / 2, 40 + kSide / 2,
                                  0x00FF00u + static_cast<std::uint32_t>(t)))
            << "thread " << t;
    release = true;
    for (auto& thread : threads)
        thread.join();
}

// A stalled server (stopped, as a busy or hung one is) must not hold the UI
// thread: pushes go on without waiting, and once it is back the latest
// picture is what it shows.
TEST_F(X11ScreenTest, PushesDoNotWaitForAStalledServer) {
    testing_support::Watchdog watchdog(std::chrono::seconds(60));
    Layered window(100, 100);
    window.Show(0x0000FFu);
    ASSERT_TRUE(PumpUntilSeen(124, 124, 0x0000FFu));

    m_server.Pause(true);
    // Far more picture data than the connection's buffers hold: a push that
    // waited for the server would stop the loop here (and the watchdog would
    // end the test).
    for (int i = 0; i < 300; ++i) {
        window.Show(static_cast<std::uint32_t>(0x010101 * (i % 200)));
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        m_screen->Idle();
    }
    window.Show(0xFF8000u);
    m_screen->Idle();
    m_server.Pause(false);
    EXPECT_TRUE(PumpUntilSeen(124, 124, 0xFF8000u));
}

// The screen's size is followed at run time. Xvfb cannot change its size,
// so the server's notice is sent by another client to one of the screen's
// windows (an event sent with no mask goes to the window's creator).
TEST_F(X11ScreenTest, AScreenChangeIsFollowedAndAWindowLeftOffItComesBack) {
    testing_support::Watchdog watchdog(std::chrono::seconds(60));
    static const ATOM registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"X11ScreenTestPlain";
        return RegisterClassExW(&wc);
    }();
    (void)registered;
    HWND hwnd = CreateWindowExW(0, L"X11ScreenTestPlain", L"plain", WS_POPUP | WS_VISIBLE, 250, 200,
                                60, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    for (int i = 0; i < 5; ++i)
        Pump();
    EXPECT_EQ(m_screen->ScreenSize().cx, 320);

    std::string error;
    auto c = screen::x11::Connection::Open(m_server.Name().c_str(), &error);
    ASSERT_TRUE(c && c->haveRandr) << error;
    XRRScreenChangeNotifyEvent e{};
    e.type = c->randrEvent + RRScreenChangeNotify;
    e.display = nullptr;
    e.root = c->root;
    e.window = c->root;
    e.rotation = RR_Rotate_0;
    e.width = 200;
    e.height = 150;
    e.mwidth = 50;
    e.mheight = 40;
    ::Window target = 0;
    ASSERT_TRUE(PollUntil([&] {
        Pump();
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(c->dpy, c->root, &r, &parent, &children, &n) && children) {
            if (n > 0)
                target = children[n - 1];
            XFree(children);
        }
        return target != 0;
    }));
    e.window = target;
    ASSERT_TRUE(XSendEvent(c->dpy, target, False, 0, reinterpret_cast<XEvent*>(&e)));
    XFlush(c->dpy);
    ASSERT_TRUE(PollUntil([&] {
        Pump();
        RECT r{};
        GetWindowRect(hwnd, &r);
        return m_screen->ScreenSize().cx == 200 && m_screen->ScreenSize().cy == 150 &&
               r.left == 140 && r.top == 120;
    })) << "the window did not come back onto the smaller screen";
    DestroyWindow(hwnd);
}

// A picture that changes in one panel's rectangle at a time: what the window
// shows is exactly the new picture, everywhere, with and without a
// compositor, also when pictures come while the server is stalled with a put
// in flight. Transparent pixels show the desktop: without a compositor the
// window is cut there and the root window's own background shows (kRootColour);
// a compositor paints the desktop picture (kPictureColour).
class PanelChanges : public OnXvfb<testing::TestWithParam<bool>> {
protected:
    static constexpr int kX = 60, kY = 50, kWidth = 96, kHeight = 120;
    static constexpr std::uint32_t kRootColour = 0x3A6EA5;
    static constexpr std::uint32_t kPictureColour = 0x80C040;
    static constexpr RECT kPanels[] = {
        {8, 10, 80, 26}, {8, 40, 80, 56}, {8, 70, 80, 86}, {8, 100, 80, 116}};

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        Display* dpy = m_server.Dpy();
        const ::Window root = DefaultRootWindow(dpy);
        XSetWindowBackground(dpy, root, kRootColour);
        XClearWindow(dpy, root);
        m_desktop = XCreatePixmap(dpy, root, 320, 240, 24);
        GC gc = XCreateGC(dpy, m_desktop, 0, nullptr);
        XSetForeground(dpy, gc, kPictureColour);
        XFillRectangle(dpy, m_desktop, gc, 0, 0, 320, 240);
        XFreeGC(dpy, gc);
        XChangeProperty(dpy, root, XInternAtom(dpy, "_XROOTPMAP_ID", False), XA_PIXMAP, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&m_desktop), 1);
        XSync(dpy, False);
        if (GetParam()) {
            m_compositor = desktop::Child::Spawn({"xcompmgr"}, {.env = {m_server.DisplayEnv()}});
            const Atom cm = XInternAtom(dpy, "_NET_WM_CM_S0", False);
            ASSERT_TRUE(PollUntil([&] { return XGetSelectionOwner(dpy, cm) != 0; }))
                << "xcompmgr did not come up (scripts/install-deps installs it)";
        }
        ASSERT_NO_FATAL_FAILURE(OpenScreen());
    }

    // Every pixel its own colour, `seed` telling pictures apart.
    static void Paint(std::vector<std::uint32_t>& pixels, const RECT& r, int seed) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels[static_cast<std::size_t>(y) * kWidth + x] =
                    0xFF000000u | static_cast<std::uint32_t>(((x * 5 + seed * 37) & 0xFF) << 16 |
                                                             ((y * 3 + seed * 11) & 0xFF) << 8 |
                                                             ((x ^ y ^ seed) & 0xFF));
    }

    // What the screen must show over the window for `picture` (alpha 0 or 255).
    std::vector<std::uint32_t> Expected(const std::vector<std::uint32_t>& picture) const {
        std::vector<std::uint32_t> out(picture.size());
        const std::uint32_t desk = GetParam() ? kPictureColour : kRootColour;
        std::transform(picture.begin(), picture.end(), out.begin(),
                       [&](std::uint32_t p) { return (p >> 24) ? p & 0xFFFFFFu : desk; });
        return out;
    }

    std::vector<std::uint32_t> Shown() {
        Display* dpy = m_server.Dpy();
        std::vector<std::uint32_t> out;
        XImage* image =
            XGetImage(dpy, DefaultRootWindow(dpy), kX, kY, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image)
            return out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
        return out;
    }

    // Pumps until the screen shows `picture`; else says where it differs.
    ::testing::AssertionResult ShowsExactly(const std::vector<std::uint32_t>& picture) {
        const auto expected = Expected(picture);
        std::vector<std::uint32_t> shown;
        if (PollUntil([&] {
                Pump();
                shown = Shown();
                return shown == expected;
            }))
            return ::testing::AssertionSuccess();
        if (shown.size() != expected.size())
            return ::testing::AssertionFailure() << "could not read the screen";
        int wrong = 0, firstX = -1, firstY = -1;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != expected[i] && wrong++ == 0) {
                firstX = static_cast<int>(i % kWidth);
                firstY = static_cast<int>(i / kWidth);
            }
        return ::testing::AssertionFailure()
               << wrong << " pixels wrong, the first at " << firstX << "," << firstY;
    }

    desktop::Child m_compositor;
    Pixmap m_desktop = 0;
};

TEST_P(PanelChanges, TheWindowShowsExactlyTheNewPicture) {
    testing_support::Watchdog watchdog(std::chrono::seconds(90));
    Layered window(kX, kY, kWidth, kHeight);
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight);
    Paint(picture, RECT{0, 0, kWidth, kHeight}, 0);
    window.Show(picture);
    ASSERT_TRUE(ShowsExactly(picture)) << "the first picture";

    Paint(picture, kPanels[0], 1);
    window.Show(picture);
    ASSERT_TRUE(ShowsExactly(picture)) << "one panel changed";

    // A panel turning transparent and back: the cut follows without a
    // compositor.
    const RECT& gone = kPanels[1];
    for (int y = gone.top; y < gone.bottom; ++y)
        std::fill_n(picture.begin() + y * kWidth + gone.left, gone.right - gone.left, 0u);
    window.Show(picture);
    ASSERT_TRUE(ShowsExactly(picture)) << "a panel turned transparent";
    Paint(picture, gone, 2);
    window.Show(picture);
    ASSERT_TRUE(ShowsExactly(picture)) << "the panel came back";

    // The server stalled: the first of these pictures is in flight, the
    // others come while it is; the window ends with the last one whole.
    m_server.Pause(true);
    const struct {
        RECT panel;
        int seed;
    } stalled[] = {{kPanels[2], 3}, {kPanels[3], 4}, {kPanels[0], 5}};
    for (const auto& change : stalled) {
        Paint(picture, change.panel, change.seed);
        window.Show(picture);
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        m_screen->Idle();
    }
    m_server.Pause(false);
    EXPECT_TRUE(ShowsExactly(picture)) << "after the stall";
}

INSTANTIATE_TEST_SUITE_P(Compositing, PanelChanges, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Xcompmgr")
                                               : std::string("NoCompositor");
                         });

} // namespace
