#include "PendingChanges.h"

#include <win32/Kernel.h>
#include <win32/User.h>

namespace screen {

void PendingChanges::SetThread(DWORD thread) {
    std::lock_guard lock(m_mutex);
    m_thread = thread;
}

void PendingChanges::Wake() const {
    DWORD thread = 0;
    {
        std::lock_guard lock(m_mutex);
        thread = m_thread;
    }
    if (GetCurrentThreadId() != thread)
        PostThreadMessageW(thread, WM_NULL, 0, 0);
}

void PendingChanges::Changed(HWND hwnd) {
    Resync(hwnd);
    Wake();
}

void PendingChanges::ContentChanged(HWND hwnd) {
    Resend(hwnd);
    Wake();
}

void PendingChanges::Destroyed(HWND hwnd) {
    {
        std::lock_guard lock(m_mutex);
        m_sync.erase(hwnd);
        m_push.erase(hwnd);
        m_gone.insert(hwnd);
    }
    Wake();
}

void PendingChanges::Resync(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    m_sync.insert(hwnd);
}

void PendingChanges::Resend(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    m_push.insert(hwnd);
}

void PendingChanges::Unpush(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    m_push.erase(hwnd);
}

PendingChanges::Taken PendingChanges::TakeChanges() {
    Taken taken;
    std::lock_guard lock(m_mutex);
    taken.gone.swap(m_gone);
    taken.sync.swap(m_sync);
    return taken;
}

std::set<HWND> PendingChanges::TakePushes() {
    std::set<HWND> push;
    std::lock_guard lock(m_mutex);
    push.swap(m_push);
    return push;
}

bool PendingChanges::PushesWaiting() const {
    std::lock_guard lock(m_mutex);
    return !m_push.empty();
}

} // namespace screen
