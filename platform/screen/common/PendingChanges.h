#pragma once

// Changes the layer reports about its windows from any thread, kept until
// the screen's UI thread applies them: which windows to bring in step with
// the layer (placement, style, visibility), whose pictures to send, and
// which are gone. A window is named once however often it is reported. For
// the screens under platform/screen only.

#include <mutex>
#include <set>
#include <win32/Types.h>

namespace screen {

class PendingChanges {
public:
    // The thread that applies the changes: a report from any other thread
    // wakes it with a WM_NULL.
    void SetThread(DWORD thread);
    void Wake() const;

    // Any thread: each reports and wakes.
    void Changed(HWND hwnd);
    void ContentChanged(HWND hwnd);
    // Nothing waits for it any more but its going.
    void Destroyed(HWND hwnd);

    // The applying thread, with no wake: to be brought in step again on the
    // next pass, its picture to go out again, or no longer waiting to.
    void Resync(HWND hwnd);
    void Resend(HWND hwnd);
    void Unpush(HWND hwnd);

    struct Taken {
        std::set<HWND> gone; // apply first: a handle may come back as new
        std::set<HWND> sync;
        bool Empty() const { return gone.empty() && sync.empty(); }
    };
    // What waits to be synced or destroyed, taken in one step.
    Taken TakeChanges();
    std::set<HWND> TakePushes();
    bool PushesWaiting() const;

private:
    mutable std::mutex m_mutex;
    DWORD m_thread = 0;
    std::set<HWND> m_sync;
    std::set<HWND> m_push;
    std::set<HWND> m_gone;
};

} // namespace screen
