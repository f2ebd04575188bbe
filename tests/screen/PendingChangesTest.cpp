// The screens' record of window changes reported from any thread: what a run
// of reports leaves to apply, that reports from other threads wake the UI
// thread and its own do not, and that reports racing the takes lose nothing.

#include "PendingChanges.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <win32/Kernel.h>
#include <win32/User.h>

namespace {

using screen::PendingChanges;
using Set = std::set<HWND>;

HWND H(std::uintptr_t n) {
    return reinterpret_cast<HWND>(n);
}

const HWND A = H(0x10);
const HWND B = H(0x20);

struct Case {
    const char* what;
    std::function<void(PendingChanges&)> reports;
    Set gone, sync, push;
};

TEST(ScreenChanges, WhatARunOfReportsLeavesToApply) {
    const Case cases[] = {
        {"a window changed twice is synced once",
         [](PendingChanges& p) { p.Changed(A), p.Changed(A); },
         {},
         {A},
         {}},
        {"a picture changed twice is sent once",
         [](PendingChanges& p) { p.ContentChanged(A), p.ContentChanged(A); },
         {},
         {},
         {A}},
        {"a window gone is neither synced nor sent",
         [](PendingChanges& p) { p.Changed(A), p.ContentChanged(A), p.Destroyed(A); },
         {A},
         {},
         {}},
        {"a handle back after its going is synced after it",
         [](PendingChanges& p) { p.Destroyed(A), p.Changed(A); },
         {A},
         {A},
         {}},
        {"windows apart stay apart",
         [](PendingChanges& p) { p.Changed(A), p.ContentChanged(B), p.Destroyed(B); },
         {B},
         {A},
         {}},
        {"the applying thread's own",
         [](PendingChanges& p) { p.Resync(A), p.ContentChanged(A), p.Resend(B), p.Unpush(A); },
         {},
         {A},
         {B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PendingChanges pending;
        pending.SetThread(GetCurrentThreadId());
        c.reports(pending);
        EXPECT_EQ(pending.PushesWaiting(), !c.push.empty());
        PendingChanges::Taken taken = pending.TakeChanges();
        EXPECT_EQ(taken.gone, c.gone);
        EXPECT_EQ(taken.sync, c.sync);
        EXPECT_EQ(taken.Empty(), c.gone.empty() && c.sync.empty());
        EXPECT_EQ(pending.TakePushes(), c.push);
        // Taken once: nothing is applied twice.
        EXPECT_TRUE(pending.TakeChanges().Empty());
        EXPECT_TRUE(pending.TakePushes().empty());
        EXPECT_FALSE(pending.PushesWaiting());
    }
}

int WakesWaiting() {
    int wakes = 0;
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_NULL));
        EXPECT_EQ(msg.hwnd, nullptr);
        ++wakes;
    }
    return wakes;
}

TEST(ScreenChanges, ReportsFromOtherThreadsWakeTheUiThreadAndItsOwnDoNot) {
    PendingChanges pending;
    pending.SetThread(GetCurrentThreadId());
    WakesWaiting(); // anything an earlier test left

    pending.Changed(A);
    pending.ContentChanged(A);
    pending.Destroyed(B);
    EXPECT_EQ(WakesWaiting(), 0);

    std::thread worker([&] {
        pending.Changed(A);
        pending.ContentChanged(A);
        pending.Destroyed(B);
    });
    worker.join();
    EXPECT_EQ(WakesWaiting(), 3);
}

TEST(ScreenChanges, ReportsRacingTheTakesLoseNothing) {
    constexpr int kThreads = 4;
    constexpr std::uintptr_t kEach = 500;
    PendingChanges pending;
    pending.SetThread(GetCurrentThreadId());
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&pending, t] {
            // Odd handles go after they change; even ones stay.
            for (std::uintptr_t i = 0; i < kEach; ++i) {
                const HWND h = H(1 + t * kEach + i);
                pending.Changed(h);
                pending.ContentChanged(h);
                if (i % 2)
                    pending.Destroyed(h);
            }
        });
    Set gone, sync, push;
    auto take = [&] {
        PendingChanges::Taken taken = pending.TakeChanges();
        gone.insert(taken.gone.begin(), taken.gone.end());
        sync.insert(taken.sync.begin(), taken.sync.end());
        for (HWND h : pending.TakePushes())
            push.insert(h);
    };
    // Takes while the reports come, then one after the last.
    for (int i = 0; i < 200; ++i)
        take();
    for (std::thread& w : workers)
        w.join();
    take();
    for (int t = 0; t < kThreads; ++t)
        for (std::uintptr_t i = 0; i < kEach; ++i) {
            const HWND h = H(1 + t * kEach + i);
            if (i % 2)
                EXPECT_TRUE(gone.count(h)) << i;
            else
                EXPECT_TRUE(sync.count(h) && push.count(h)) << i;
        }
    EXPECT_EQ(gone.size(), kThreads * kEach / 2);
    WakesWaiting();
}

} // namespace
