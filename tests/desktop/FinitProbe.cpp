// A vendor sensor library that says when "Finit" runs: it appends a line to
// the file named by TARVIK_PROBE_FINIT, and with TARVIK_PROBE_HANG set it
// then never returns, a teardown that hangs.

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT int GetInfo2(int index) {
    return 40 + index;
}

PROBE_EXPORT int Init(int, int (*callback)()) {
    if (callback)
        callback();
    return 0;
}

PROBE_EXPORT int InitCpuUsage() {
    return 0;
}

PROBE_EXPORT int Finit() {
    if (const char* path = std::getenv("TARVIK_PROBE_FINIT")) {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const char line[] = "Finit\n";
            [[maybe_unused]] ssize_t n = ::write(fd, line, std::strlen(line));
            ::close(fd);
        }
    }
    if (std::getenv("TARVIK_PROBE_HANG"))
        for (;;)
            ::pause();
    return 0;
}
