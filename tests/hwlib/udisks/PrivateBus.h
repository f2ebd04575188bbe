#pragma once

// A system bus of the test's own (dbus-daemon with a configuration written
// here) and, on it, the stand-in udisks2 (a python-dbusmock template). The
// library finds the bus through DBUS_SYSTEM_BUS_ADDRESS while it lives.

#include <systemd/sd-bus.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace udisks_test {

namespace fs = std::filesystem;

inline pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd = -1) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

inline void Stop(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

class PrivateBus {
public:
    PrivateBus() {
        std::string pattern = (fs::temp_directory_path() / "udisks-bus-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
        std::ofstream(m_dir / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type>\n"
               "<listen>unix:path="
            << (m_dir / "socket").string()
            << "</listen><auth>EXTERNAL</auth>\n"
               "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
               "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>\n"
               "</busconfig>\n";
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe");
        m_daemon = Spawn({TARVIK_DBUS_DAEMON, "--config-file=" + (m_dir / "bus.conf").string(),
                          "--nofork", "--nopidfile", "--print-address=1"},
                         fds[1]);
        ::close(fds[1]);
        // The daemon writes its address once it listens.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (line.find('\n') == std::string::npos)
            throw std::runtime_error("dbus-daemon gave no address");
        m_address = line.substr(0, line.find('\n'));
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
    }
    ~PrivateBus() {
        StopUDisks();
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        Stop(m_daemon);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& Address() const { return m_address; }

    // (Re)starts the stand-in udisks2 with these parameters and waits,
    // boundedly, until it owns its name.
    void StartUDisks(const std::string& parametersJson) {
        StopUDisks();
        m_udisks = Spawn({TARVIK_PYTHON3, "-m", "dbusmock", "--system", "--template",
                          UDISKS_STANDIN, "-p", parametersJson});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!HasOwner("org.freedesktop.UDisks2")) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the stand-in udisks2 did not come up");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void StopUDisks() { Stop(m_udisks); }

private:
    bool HasOwner(const char* name) const {
        sd_bus* bus = nullptr;
        if (sd_bus_new(&bus) < 0)
            return false;
        int has = 0;
        if (sd_bus_set_address(bus, m_address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
            sd_bus_start(bus) >= 0) {
            sd_bus_message* reply = nullptr;
            if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                                   name) >= 0)
                sd_bus_message_read(reply, "b", &has);
            sd_bus_message_unref(reply);
        }
        sd_bus_flush_close_unref(bus);
        return has > 0;
    }

    fs::path m_dir;
    std::string m_address;
    pid_t m_daemon = -1;
    pid_t m_udisks = -1;
};

} // namespace udisks_test
