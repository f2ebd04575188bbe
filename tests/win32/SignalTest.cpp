// Termination signals handed to a thread's message loop: each test is its own
// process under ctest, so the dispositions it changes go with it.

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <win32/Kernel.h>
#include <win32/Signals.h>
#include <win32/User.h>

namespace {

constexpr UINT kRequested = WM_USER + 7;

constexpr UINT kTimedOut = WM_USER + 8;

// Waits for the watch's message with a watchdog: a lost wake fails the test
// instead of hanging it.
bool WaitForRequest(int& requests) {
    const DWORD self = GetCurrentThreadId();
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
            PostThreadMessageW(self, kTimedOut, 0, 0);
    });
    MSG msg{};
    bool got = false;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message == kRequested) {
            ++requests;
            got = true;
            break;
        }
        if (msg.message == kTimedOut)
            break;
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    return got;
}

TEST(TerminationSignals, EachIsTakenOnTheWatchingThreadFromItsMessageWait) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const DWORD self = GetCurrentThreadId();
        int requests = 0;
        DWORD ranOn = 0;
        auto watch = win32::WatchTerminationSignals([&] {
            ranOn = GetCurrentThreadId();
            PostThreadMessageW(self, kRequested, 0, 0);
        });
        ASSERT_TRUE(watch);
        // From another thread, before or while this one waits: either way
        // the wait ends for it.
        std::thread sender([sig] { ::kill(::getpid(), sig); });
        EXPECT_TRUE(WaitForRequest(requests));
        sender.join();
        EXPECT_EQ(requests, 1);
        EXPECT_EQ(ranOn, self);
        watch.reset();
        // The disposition it found is back.
        struct sigaction now {};
        ::sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

TEST(TerminationSignals, OneWatchAtATimeAndNothingTakenWithoutASignal) {
    auto watch = win32::WatchTerminationSignals([] { ADD_FAILURE() << "no signal came"; });
    ASSERT_TRUE(watch);
    EXPECT_FALSE(win32::WatchTerminationSignals([] {}));
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    watch.reset();
    EXPECT_TRUE(win32::WatchTerminationSignals([] {}));
}

TEST(TerminationSignals, ASecondSignalEndsTheProcessAsTheSignalWould) {
    EXPECT_EXIT(
        {
            auto watch = win32::WatchTerminationSignals([] {});
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            // Not reached: the second one ends the process.
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

} // namespace
