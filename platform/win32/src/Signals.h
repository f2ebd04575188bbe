#pragma once

namespace win32::detail {

// Runs the termination watch's request on the watching thread if a signal
// came since the last look; called by every pass over a message queue.
void TakeTerminationRequest();

} // namespace win32::detail
