// One push of a 195 x 413 per-pixel-alpha picture (the gadget's size) to an
// Xvfb of the benchmark's own: UpdateLayeredWindow, the UI thread catching
// up with its queue and taking its idle turn, and the server having taken
// the pixels. With a compositor (xcompmgr) the picture goes as it is; without
// one it is blended over the desktop and the window cut to its alpha.
// BM_X11Push changes every pixel (the constant alpha flips between 200 and
// 255); BM_X11PushPanel changes one panel's rectangle at full alpha, as a
// reading does.

#include <Dib.h>
#include <XServer.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <screen/X11Screen.h>
#include <win32/Gdi.h>
#include <win32/Kernel.h>
#include <win32/User.h>

namespace {

constexpr int kWidth = 195;
constexpr int kHeight = 413;

// What a message loop does before it blocks: empties its queue, then gives
// the screen its idle turn.
void Pump(screen::X11Screen& screen) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    screen.Idle();
}

// A panel of the gadget's left column.
constexpr RECT kPanel{12, 180, 120, 198};

void Run(benchmark::State& state, bool panel) {
    desktop::XServer server;
    if (!server.Start()) {
        state.SkipWithError("Xvfb is missing or did not start: nothing to measure");
        return;
    }
    desktop::Child compositor;
    if (state.range(0)) {
        compositor = desktop::Child::Spawn({"xcompmgr"}, {.env = {server.DisplayEnv()}});
        const Atom cm = XInternAtom(server.Dpy(), "_NET_WM_CM_S0", False);
        if (!desktop::PollUntil([&] { return XGetSelectionOwner(server.Dpy(), cm) != 0; })) {
            state.SkipWithError("xcompmgr is missing or did not start");
            return;
        }
    }
    std::string error;
    auto screen = screen::X11Screen::Open(server.Name().c_str(), &error);
    if (!screen) {
        state.SkipWithError(error.c_str());
        return;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"X11PushBench";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT,
                                L"X11PushBench", nullptr, WS_VISIBLE, 40, 40, kWidth, kHeight,
                                nullptr, nullptr, wc.hInstance, nullptr);

    const BITMAPINFO info = testing_support::DibHeader(kWidth, kHeight);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < kWidth * kHeight; ++i)
        pixels[i] = (i % 7 == 0) ? 0u : 0xFF204080u + static_cast<std::uint32_t>(i % 64);
    HDC screenDc = GetDC(hwnd);
    HDC memDc = CreateCompatibleDC(screenDc);
    HGDIOBJ old = SelectObject(memDc, dib);
    POINT dst{40, 40};
    POINT src{0, 0};
    SIZE size{kWidth, kHeight};
    BYTE alpha = panel ? 255 : 200;
    auto push = [&] {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
        UpdateLayeredWindow(hwnd, screenDc, &dst, &size, memDc, &src, 0, &blend, ULW_ALPHA);
        Pump(*screen);
        screen->WaitForServer();
    };
    push();
    std::uint32_t shade = 0;
    for (auto _ : state) {
        if (panel) {
            shade ^= 0x00303030u;
            for (int y = kPanel.top; y < kPanel.bottom; ++y)
                for (int x = kPanel.left; x < kPanel.right; ++x)
                    pixels[y * kWidth + x] = 0xFFC0C0C0u ^ shade;
        } else {
            alpha = static_cast<BYTE>(alpha == 200 ? 255 : 200);
        }
        push();
    }
    state.SetItemsProcessed(state.iterations());

    SelectObject(memDc, old);
    DeleteDC(memDc);
    ReleaseDC(hwnd, screenDc);
    DeleteObject(dib);
    DestroyWindow(hwnd);
    Pump(*screen);
    UnregisterClassW(L"X11PushBench", wc.hInstance);
}
void BM_X11Push(benchmark::State& state) {
    Run(state, false);
}
void BM_X11PushPanel(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_X11Push)
    ->ArgName("composited")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(BM_X11PushPanel)
    ->ArgName("composited")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
