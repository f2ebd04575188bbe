#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Polls `done` until it holds or `ms` pass; the test's watchdog bounds
// everything else. Between looks it yields, or rests `pause` where the poll
// must leave the machine to what is being measured.
template <class F>
bool Eventually(F done, int ms = 10000,
                std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        else
            std::this_thread::yield();
    }
    return true;
}

} // namespace testing_support
