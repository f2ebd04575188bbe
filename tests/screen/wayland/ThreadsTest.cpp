// The Wayland screen told about windows of other threads: a message box that
// a worker thread shows (as a collector shows its load failure) becomes a
// toplevel on the compositor, drawn by that thread and sent by the UI
// thread, and goes away with the box. Real headless sway; run as nobody.

#include "../../desktop/wayland/Sway.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <screen/WaylandScreen.h>
#include <thread>
#include <win32/Kernel.h>
#include <win32/Screen.h>
#include <win32/User.h>

using namespace std::chrono_literals;

namespace {

// Titles of the toplevels of app id "tarvik" in sway's tree.
std::vector<std::string> Toplevels(const wltest::Sway& sway) {
    std::vector<std::string> found;
    sway.ForEachTarvikNode(
        [&](const nlohmann::json& node) { found.push_back(node.value("name", "")); });
    return found;
}

HWND FindBox(const wchar_t* caption) {
    for (HWND hwnd : win32::TopLevelWindowsBottomUp()) {
        wchar_t text[64]{};
        GetWindowTextW(hwnd, text, 64);
        if (std::wstring(text) == caption)
            return hwnd;
    }
    return nullptr;
}

TEST(WaylandThreads, AWorkersMessageBoxComesAndGoesThroughTheUiThread) {
    wltest::Sway sway;
    ASSERT_TRUE(sway.Start()) << sway.Log();
    std::string error;
    auto screen = screen::WaylandScreen::Open(sway.Socket().c_str(), &error);
    ASSERT_TRUE(screen) << error;

    const DWORD ui = GetCurrentThreadId();
    std::atomic<int> answer{-1};
    std::thread worker(
        [&] { answer = MessageBoxW(nullptr, L"shown by a worker thread", L"Worker box", MB_OK); });
    std::atomic<bool> appeared{false}, gone{false};
    // Looks from outside while the UI thread pumps; its polls are bounded,
    // and it always ends the UI thread's loop.
    std::thread checker([&] {
        appeared = wltest::PollUntil([&] {
            const auto all = Toplevels(sway);
            return all.size() == 1 && all.front() == "Worker box";
        });
        HWND box = nullptr;
        wltest::PollUntil([&] { return (box = FindBox(L"Worker box")) != nullptr; });
        if (box)
            PostMessageW(box, WM_CLOSE, 0, 0);
        gone = wltest::PollUntil([&] { return Toplevels(sway).empty(); });
        PostThreadMessageW(ui, WM_QUIT, 0, 0);
    });
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    checker.join();
    worker.join();
    EXPECT_TRUE(appeared) << "the worker's box never showed";
    EXPECT_TRUE(gone) << "the box stayed after it was closed";
    EXPECT_NE(answer.load(), -1);
    screen.reset();
    EXPECT_TRUE(sway.Running()) << sway.Log();
}

} // namespace
