#pragma once

// Child processes of the desktop tests (display servers, window managers,
// compositors, the gadget, helpers), which die with the test even when it
// crashes. Each child leads a process group of its own, and its whole group
// is ended with it: a compositor's Xwayland and a session's bus daemon leave
// their parent. Other people's processes of the same name are never touched.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace desktop {

using Clock = std::chrono::steady_clock;

// Polls `done` every 20 ms until it holds or `limit` has passed.
inline bool PollUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto end = Clock::now() + limit;
    for (;;) {
        if (done())
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// An unprivileged account to run a child as (a compositor that refuses to
// run as root).
struct User {
    uid_t uid;
    gid_t gid;
};

struct SpawnOptions {
    // Added to (or replacing in) the environment; a bare name is removed.
    std::vector<std::string> env{};
    std::string dir{};    // empty: this process's
    std::string output{}; // stdout and stderr; empty: /dev/null
    bool pipes = false;   // stdin and stdout through pipes of the parent (Ask)
    int keepFd = -1;      // stays open in the child
    const User* user = nullptr;
};

class Child {
public:
    using User = desktop::User;

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept { *this = std::move(other); }
    Child& operator=(Child&& other) noexcept {
        if (this != &other) {
            Stop();
            m_pid = std::exchange(other.m_pid, -1);
            m_group = std::exchange(other.m_group, -1);
            m_status = other.m_status;
            m_in = std::exchange(other.m_in, -1);
            m_out = std::exchange(other.m_out, -1);
            m_buffered = std::move(other.m_buffered);
        }
        return *this;
    }
    ~Child() { Stop(); }

    // Starts `argv` as `options` say.
    static Child Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {}) {
        static const bool subreaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
        (void)subreaper;
        Child child;
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (options.pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0))
            return child;
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            // A change of user clears the death signal: it is set after.
            if (options.user && (::setgroups(0, nullptr) != 0 || ::setgid(options.user->gid) != 0 ||
                                 ::setuid(options.user->uid) != 0))
                ::_exit(127);
            // Dies with the test, however the test ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            const int log = ::open(options.output.empty() ? "/dev/null" : options.output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            if (options.pipes) {
                ::dup2(in[0], 0);
                ::dup2(out[1], 1);
            }
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != options.keepFd)
                    ::close(fd);
            for (const std::string& e : options.env) {
                if (e.find('=') == std::string::npos)
                    ::unsetenv(e.c_str());
                else
                    ::putenv(const_cast<char*>(e.c_str()));
            }
            if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0)
                ::_exit(127);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        // Also here, so that a stop right after the start reaches the group.
        ::setpgid(pid, pid);
        child.m_pid = pid;
        child.m_group = pid;
        if (options.pipes) {
            ::close(in[0]);
            ::close(out[1]);
            child.m_in = in[1];
            child.m_out = out[0];
        }
        return child;
    }

    pid_t Pid() const { return m_pid; }
    bool Started() const { return m_pid > 0; }

    bool Running() {
        if (m_pid <= 0)
            return false;
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_status = status;
            m_pid = -1;
            return false;
        }
        return r == 0;
    }

    void Signal(int sig) {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }

    // The exit status once it has ended within `limit`; -1 if it still runs
    // (it is then left running), 128 + signal if a signal ended it.
    int WaitExit(std::chrono::milliseconds limit) {
        if (!PollUntil([this] { return !Running(); }, limit))
            return -1;
        if (WIFEXITED(m_status))
            return WEXITSTATUS(m_status);
        return WIFSIGNALED(m_status) ? 128 + WTERMSIG(m_status) : -1;
    }

    // Ends the child and everything left in its process group.
    void Stop() {
        if (m_in >= 0)
            ::close(std::exchange(m_in, -1));
        if (m_out >= 0)
            ::close(std::exchange(m_out, -1));
        if (m_group > 0)
            ::kill(-m_group, SIGTERM);
        if (m_pid > 0 && WaitExit(std::chrono::seconds(3)) == -1 && m_pid > 0) {
            ::kill(-m_group, SIGKILL);
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_group > 0) {
            // Orphans of the group are this process's children (a subreaper),
            // so they are reaped here and do not linger as zombies.
            const auto gone = [this] {
                while (::waitpid(-m_group, nullptr, WNOHANG) > 0) {
                }
                return ::kill(-m_group, 0) != 0;
            };
            if (!PollUntil(gone, std::chrono::seconds(3))) {
                ::kill(-m_group, SIGKILL);
                PollUntil(gone, std::chrono::seconds(3));
            }
            m_group = -1;
        }
    }

    // A line to its standard input, then its next line of output within
    // `limit` (nullopt: none came).
    std::optional<std::string> Ask(const std::string& line,
                                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        if (!line.empty()) {
            const std::string text = line + "\n";
            if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                return std::nullopt;
        }
        const auto end = Clock::now() + limit;
        for (;;) {
            if (const auto nl = m_buffered.find('\n'); nl != std::string::npos) {
                std::string answer = m_buffered.substr(0, nl);
                m_buffered.erase(0, nl + 1);
                return answer;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{m_out, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                return std::nullopt;
            char chunk[256];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffered.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t m_pid = -1;
    pid_t m_group = -1;
    int m_status = 0;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffered;
};

} // namespace desktop
