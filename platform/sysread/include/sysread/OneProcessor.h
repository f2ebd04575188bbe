#pragma once

// The gadget's threads hand their work to each other synchronously (a
// collector sends a text and waits while the UI thread draws it), so they
// never gain from running side by side; on two processors every hand-over
// wakes the other one (an interrupt to a sleeping processor, its way out of
// idle, and back), several times the cost of a plain switch between two
// threads of one processor.

#include <filesystem>
#include <vector>

namespace sysread {

// The processor to keep to, among `allowed` (ascending numbers): one of the
// smallest by cpuN/cpu_capacity under `cpuRoot` (big.LITTLE and hybrid
// machines; where any allowed processor has no readable capacity, all count
// as equal), preferring `current` among them, else the lowest number. -1 when
// `allowed` is empty.
int ChooseProcessor(const std::vector<int>& allowed, int current,
                    const std::filesystem::path& cpuRoot);

// Narrows the calling thread, and so every thread it starts afterwards, to
// the chosen one of the processors it may run on now (a narrower set given
// by the user, e.g. through taskset, is kept to). Returns that processor, or
// -1 when the set could not be read or changed and is left as it was.
int KeepToOneProcessor(const std::filesystem::path& cpuRoot = "/sys/devices/system/cpu");

// The processors the calling thread may run on, ascending; empty on failure.
std::vector<int> AllowedProcessors();

} // namespace sysread
