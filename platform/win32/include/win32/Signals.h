#pragma once

// The session's requests to end (SIGTERM from a kill or a shutdown, SIGINT
// from Ctrl+C, SIGHUP from a logout) handed to one thread's message loop, so
// that the program closes the way its user would close it instead of dying
// where it stands.

#include <functional>
#include <memory>

namespace win32 {

class TerminationWatch {
public:
    virtual ~TerminationWatch() = default;
};

// While the returned watch lives, the first of those signals calls
// `onRequest` on the calling thread, from its next pass over its message
// queue (a wait for messages wakes for it); a second one ends the process at
// once, as the signal would have without the watch. The dispositions the
// process had are restored when the watch goes. One watch at a time: while
// one lives, another call returns null.
std::unique_ptr<TerminationWatch> WatchTerminationSignals(std::function<void()> onRequest);

} // namespace win32
