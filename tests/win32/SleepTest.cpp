#include "Threads.h"

#include <chrono>
#include <gtest/gtest.h>
#include <win32/Kernel.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::steady_clock;
using win32::detail::kSleepTick;
using win32::detail::SleepEnd;

// A time point a whole number of ticks after the clock's start.
steady_clock::time_point Tick(long long n) {
    return steady_clock::time_point(
        std::chrono::duration_cast<steady_clock::duration>(n * kSleepTick));
}

TEST(Sleep, EndsOnTheFirstTickAtOrAfterTheTimeAskedFor) {
    const struct {
        const char* name;
        steady_clock::time_point now;
        DWORD ms;
        steady_clock::time_point end;
    } cases[] = {
        {"zero does not wait", Tick(1000) + nanoseconds(7), 0, Tick(1000) + nanoseconds(7)},
        {"a millisecond from a tick waits for the next", Tick(1000), 1, Tick(1001)},
        {"a second from a tick is a tick", Tick(1000), 1000, Tick(1064)},
        {"just after a tick", Tick(1000) + nanoseconds(1), 1000, Tick(1065)},
        {"just before the next tick", Tick(1001) - nanoseconds(1), 1000, Tick(1065)},
        {"less than two ticks", Tick(1000), 20, Tick(1002)},
        {"longest", Tick(1000) + nanoseconds(1), 0xFFFFFFFE,
         Tick(1000 + 274877907) /* 4294967294 ms is 274877906.8 ticks */},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const steady_clock::time_point end = SleepEnd(c.now, c.ms);
        EXPECT_EQ(end, c.end);
        // Never short of what was asked for, and never a tick or more past it.
        EXPECT_GE(end, c.now + milliseconds(c.ms));
        EXPECT_LT(end, c.now + milliseconds(c.ms) + kSleepTick);
    }
}

TEST(Sleep, ThreadsStartingWithinOneTickWakeTogether) {
    // The collectors' seconds: each starts its sleep when its own pass ends.
    const steady_clock::time_point first = SleepEnd(Tick(500) + milliseconds(1), 1000);
    const steady_clock::time_point last = SleepEnd(Tick(500) + milliseconds(15), 1000);
    EXPECT_EQ(first, last);
    // One a tick later wakes a tick later, not at a moment of its own.
    EXPECT_EQ(SleepEnd(Tick(501) + milliseconds(1), 1000), first + kSleepTick);
}

TEST(Sleep, TheRealSleepEndsNoSoonerThanItsTick) {
    for (const DWORD ms : {1u, 20u, 40u}) {
        SCOPED_TRACE(ms);
        const steady_clock::time_point start = steady_clock::now();
        Sleep(ms);
        EXPECT_GE(steady_clock::now(), SleepEnd(start, ms));
    }
}

} // namespace
