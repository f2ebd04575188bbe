#pragma once

// An X server of a test's own: Xvfb on a display number it picks itself
// (-displayfd, so that parallel tests never race for one).

#include "Child.h"
#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace desktop {

class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }

    // True once the server answers; false when there is no Xvfb or it did
    // not come up within ten seconds. `screen` is Xvfb's WxHxD.
    bool Start(const std::string& screen = "1024x768x24") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        // The child's copy must survive exec.
        const int childFd = ::dup(fds[1]);
        m_server = Child::Spawn({"Xvfb", "-displayfd", std::to_string(childFd), "-screen", "0",
                                 screen, "-noreset", "-nolisten", "tcp"},
                                {.keepFd = childFd});
        ::close(childFd);
        ::close(fds[1]);
        std::string number;
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char c;
                const ssize_t n = ::read(fds[0], &c, 1);
                if (n <= 0 || c == '\n')
                    break;
                number += c;
            } else if (!m_server.Running()) {
                break;
            }
        }
        ::close(fds[0]);
        if (number.empty())
            return false;
        m_name = ":" + number;
        PollUntil([this] { return (m_dpy = XOpenDisplay(m_name.c_str())) != nullptr; },
                  std::chrono::seconds(10));
        // A window that goes while it is looked at is no reason to end.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        return m_dpy != nullptr;
    }

    const std::string& Name() const { return m_name; }
    std::string DisplayEnv() const { return "DISPLAY=" + m_name; }
    // The test's own connection, for looking at the screen.
    Display* Dpy() const { return m_dpy; }

    // The server goes away under its clients (the test's own connection is
    // closed first).
    void Kill() {
        if (m_dpy)
            XCloseDisplay(m_dpy);
        m_dpy = nullptr;
        if (m_server.Pid() > 0)
            ::kill(m_server.Pid(), SIGKILL);
        m_server.WaitExit(std::chrono::seconds(10));
    }
    // Stops and resumes the server (a stalled server: clients' requests wait).
    void Pause(bool paused) {
        if (m_server.Pid() > 0)
            ::kill(m_server.Pid(), paused ? SIGSTOP : SIGCONT);
    }

private:
    Child m_server;
    std::string m_name;
    Display* m_dpy = nullptr;
};

} // namespace desktop
