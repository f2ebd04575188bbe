#pragma once

// Runs a test's body where it may mount and unmount without privileges over
// the machine: a child process with a mount namespace of its own (inside a
// user namespace of its own when not root), every mount in it private so
// that nothing propagates out or in. The real /proc mount tables then change
// only when the body changes them.

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace detail {

inline bool WriteWhole(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

inline bool EnterPrivateMountNamespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !WriteWhole("/proc/self/setgroups", "deny") ||
            !WriteWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace detail

// What `body` reports from the child: empty when all held, else what did
// not, or that this machine gives no such namespace (a container without the
// capability, user namespaces switched off).
inline std::string InPrivateMountNamespace(const std::function<std::string()>& body) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return "no fork";
    }
    if (child == 0) {
        ::close(pipe[0]);
        if (!detail::EnterPrivateMountNamespace())
            ::_exit(77);
        const std::string report = body();
        const bool written = report.empty() || ::write(pipe[1], report.data(), report.size()) ==
                                                   static_cast<ssize_t>(report.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n > 0)
            report.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return "no private mount namespace: unshare failed (run as root, or with user "
               "namespaces allowed)";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += " (the child ended with status " + std::to_string(status) + ")";
    return report;
}

} // namespace testing_support
