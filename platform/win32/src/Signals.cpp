#include "Signals.h"
#include "Threads.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <unistd.h>
#include <win32/Signals.h>

namespace win32::detail {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler reads: lock-free atomics only, and a queue whose Wake() is
// a bare write() to its eventfd.
std::atomic<bool> g_signalled{false};
std::atomic<bool> g_pending{false};
std::atomic<ThreadQueue*> g_queue{nullptr};
std::atomic<DWORD> g_thread{0};
std::atomic<bool> g_watching{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<DWORD>::is_always_lock_free &&
              std::atomic<ThreadQueue*>::is_always_lock_free);

// Read and written only by the watching thread.
std::function<void()>* g_onRequest = nullptr;

void OnTerminationSignal(int sig) {
    const int savedErrno = errno;
    if (g_signalled.exchange(true)) {
        // The close the first one asked for is stuck or slow: end as the
        // signal ends a process, so that the sender sees why.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    } else {
        g_pending.store(true);
        if (ThreadQueue* queue = g_queue.load())
            queue->Wake();
    }
    errno = savedErrno;
}

class Watch final : public TerminationWatch {
public:
    explicit Watch(std::function<void()> onRequest)
        : m_onRequest(std::move(onRequest)), m_queue(CurrentQueue()) {
        g_signalled.store(false);
        g_pending.store(false);
        g_onRequest = &m_onRequest;
        g_thread.store(m_queue->ThreadId());
        g_queue.store(m_queue.get());
        struct sigaction action {};
        action.sa_handler = &OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        // The other threads' reads and waits go on as if nothing came.
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &m_previous[i]);
    }

    ~Watch() override {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &m_previous[i], nullptr);
        g_queue.store(nullptr);
        g_thread.store(0);
        g_onRequest = nullptr;
        g_pending.store(false);
        g_watching.store(false);
    }

private:
    std::function<void()> m_onRequest;
    std::shared_ptr<ThreadQueue> m_queue; // its eventfd stays open while the handler may write
    struct sigaction m_previous[std::size(kSignals)]{};
};

} // namespace

void TakeTerminationRequest() {
    if (!g_pending.load(std::memory_order_relaxed) || KnownThreadId() != g_thread.load())
        return;
    if (g_pending.exchange(false) && g_onRequest)
        (*g_onRequest)();
}

} // namespace win32::detail

namespace win32 {

std::unique_ptr<TerminationWatch> WatchTerminationSignals(std::function<void()> onRequest) {
    if (detail::g_watching.exchange(true))
        return nullptr;
    return std::make_unique<detail::Watch>(std::move(onRequest));
}

} // namespace win32
