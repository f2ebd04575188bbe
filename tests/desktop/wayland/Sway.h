#pragma once

// Headless sway of a test's own, run as an unprivileged user (sway refuses
// root) with a private runtime directory and a config of its own, and the
// processes a test starts on it: they die with the test however it ends.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wltest {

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

struct SpawnOptions {
    // Added to (or replacing in) the environment; a bare name is removed.
    std::vector<std::string> env;
    std::string dir;    // empty: this process's
    std::string output; // stdout and stderr; empty: /dev/null
    bool pipes = false; // stdin and stdout through pipes of the parent
};

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& o) noexcept { *this = std::move(o); }
    Child& operator=(Child&& o) noexcept {
        if (this != &o) {
            Stop();
            m_pid = std::exchange(o.m_pid, -1);
            m_status = o.m_status;
            m_in = std::exchange(o.m_in, -1);
            m_out = std::exchange(o.m_out, -1);
            m_buffered = std::move(o.m_buffered);
        }
        return *this;
    }
    ~Child() { Stop(); }

    static Child Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {}) {
        Child child;
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (options.pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0))
            return child;
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::setpgid(0, 0);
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
                ::close(fd);
            for (const std::string& e : options.env)
                ::putenv(const_cast<char*>(e.c_str()));
            if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0)
                ::_exit(127);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        child.m_pid = pid;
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

    // The exit status once it has ended within `limit`; -1 if it still runs,
    // 128 + signal if a signal ended it.
    int WaitExit(std::chrono::milliseconds limit) {
        if (!PollUntil([this] { return !Running(); }, limit))
            return -1;
        if (WIFEXITED(m_status))
            return WEXITSTATUS(m_status);
        return WIFSIGNALED(m_status) ? 128 + WTERMSIG(m_status) : -1;
    }

    void Stop() {
        if (m_in >= 0)
            ::close(std::exchange(m_in, -1));
        if (m_out >= 0)
            ::close(std::exchange(m_out, -1));
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        if (WaitExit(std::chrono::seconds(3)) == -1 && m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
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
    int m_status = 0;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffered;
};

// Headless sway on one 1024 × 768 output with a solid background.
class Sway {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    static constexpr std::uint32_t kBackground = 0x336699;

    Sway() = default;
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;
    ~Sway() {
        m_sway.Stop();
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }

    // True once sway listens; `extraConfig` is added to its config.
    bool Start(const std::string& extraConfig = {}) {
        char tmpl[] = "/tmp/tarvik-sway-XXXXXX";
        if (!::mkdtemp(tmpl))
            return false;
        m_dir = tmpl;
        m_runtime = m_dir + "/run";
        ::mkdir(m_runtime.c_str(), 0700);
        const std::string config = m_dir + "/config";
        {
            std::ofstream out(config);
            out << "output * bg #336699 solid_color\n"
                << "output HEADLESS-1 resolution " << kWidth << "x" << kHeight << " position 0 0\n"
                << "default_border none\n"
                << "default_floating_border none\n"
                << "focus_follows_mouse no\n"
                << "xwayland disable\n"
                << extraConfig << "\n";
        }
        ::chmod(m_dir.c_str(), 0755);
        ::chmod(config.c_str(), 0644);
        std::vector<std::string> argv{"sway", "--config", config};
        if (::geteuid() == 0) {
            // Root runs it as nobody, in a runtime directory of nobody's.
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::chown(m_runtime.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                return false;
            argv.insert(argv.begin(),
                        {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        }
        m_sway = Child::Spawn(
            argv, SpawnOptions{{"XDG_RUNTIME_DIR=" + m_runtime, "HOME=" + m_dir,
                                "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                "WLR_RENDERER=pixman", "WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"},
                               {},
                               m_dir + "/sway.log"});
        return PollUntil([&] {
            if (!m_sway.Running())
                return false;
            for (const auto& e : std::filesystem::directory_iterator(m_runtime)) {
                const std::string name = e.path().filename().string();
                if (name.rfind("wayland-", 0) == 0 && e.is_socket())
                    m_display = name;
                else if (name.rfind("sway-ipc.", 0) == 0 && e.is_socket())
                    m_ipc = e.path().string();
            }
            return !m_display.empty() && !m_ipc.empty();
        });
    }

    bool Running() { return m_sway.Running(); }
    // Ends it, as a crash of the compositor would end it for its clients.
    void Kill() {
        if (m_sway.Pid() > 0)
            ::kill(m_sway.Pid(), SIGKILL);
        m_sway.WaitExit(std::chrono::seconds(10));
    }

    // What a client of this sway needs (and no X display).
    std::vector<std::string> Env() const {
        return {"XDG_RUNTIME_DIR=" + m_runtime, "WAYLAND_DISPLAY=" + m_display, "SWAYSOCK=" + m_ipc,
                "DISPLAY"};
    }
    const std::string& Dir() const { return m_dir; }
    // The display's socket, as an absolute path a client can connect to.
    std::string Socket() const { return m_runtime + "/" + m_display; }
    std::string Log() const {
        std::ifstream in(m_dir + "/sway.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    Child m_sway;
    std::string m_dir;
    std::string m_runtime;
    std::string m_display;
    std::string m_ipc;
};

} // namespace wltest
