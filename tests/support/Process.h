#pragma once

// What a test may ask about its own process: where its executable lies (the
// gadget's libraries are built beside it) and how many threads and open
// files it has, to see that a teardown leaves none behind.

#include <cstddef>
#include <filesystem>

namespace testing_support {

inline std::filesystem::path ExecutableFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

inline std::size_t EntriesOf(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

inline std::size_t ThreadCount() {
    return EntriesOf("/proc/self/task");
}

inline std::size_t OpenFileCount() {
    return EntriesOf("/proc/self/fd");
}

} // namespace testing_support
