// Which screen the gadget takes at start: Wayland only where the compositor
// has the layer shell, else X11 without a word; TARVIK_SCREEN forces one.
// The compositor without the layer shell is a fake of the test's own (as
// GNOME's is, for this purpose); the X server is Xvfb.

#include "../../screen/wayland/FakeCompositor.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// X11 last: its macros (None, Bool, ...) must not reach the headers above.
#include "../XServer.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace std::chrono_literals;

namespace {

class ScreenChoiceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_compositor.Running());
        m_log = (std::filesystem::temp_directory_path() /
                 ("tarvik-choice-" + std::to_string(::getpid()) + ".log"))
                    .string();
    }
    void TearDown() override {
        m_gadget.Stop();
        std::filesystem::remove(m_log);
    }

    // `forced`: TARVIK_SCREEN's value, or empty for none.
    void Start(const std::string& forced, const std::string& display) {
        std::vector<std::string> env{"WAYLAND_DISPLAY=" + m_compositor.Socket(),
                                     forced.empty() ? "TARVIK_SCREEN" : "TARVIK_SCREEN=" + forced,
                                     display.empty() ? "DISPLAY" : display};
        m_gadget = desktop::Child::Spawn({std::string(TARVIK_BIN_DIR) + "/Tarvik"},
                                         {.env = env, .dir = TARVIK_BIN_DIR, .output = m_log});
        ASSERT_TRUE(m_gadget.Started());
    }

    std::string Log() const {
        std::ifstream in(m_log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A window of the gadget's on the X server.
    bool HasXWindow(Display* dpy) {
        const Atom netPid = XInternAtom(dpy, "_NET_WM_PID", False);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        bool found = false;
        if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
            return false;
        for (unsigned i = 0; i < n && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, children[i], netPid, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &count, &after, &data) == Success &&
                data) {
                found = count == 1 && *reinterpret_cast<long*>(data) == m_gadget.Pid();
                XFree(data);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    wltest::FakeCompositor m_compositor{{{&wl_compositor_interface, 4},
                                         {&wl_subcompositor_interface, 1},
                                         {&wl_shm_interface, 1},
                                         {&wl_output_interface, 2}}};
    desktop::Child m_gadget;
    std::string m_log;
};

TEST_F(ScreenChoiceTest, WithoutTheLayerShellItTakesX11AndSaysNothing) {
    desktop::XServer server;
    ASSERT_TRUE(server.Start());
    Start("", server.DisplayEnv());
    EXPECT_TRUE(desktop::PollUntil([&] { return HasXWindow(server.Dpy()); }))
        << "no X window; it said:\n"
        << Log();
    EXPECT_TRUE(m_gadget.Running());
    EXPECT_EQ(m_compositor.Clients(), 1) << "it never looked at the Wayland compositor";
    EXPECT_EQ(Log(), "");
}

TEST_F(ScreenChoiceTest, ForcedX11LeavesWaylandAlone) {
    desktop::XServer server;
    ASSERT_TRUE(server.Start());
    Start("x11", server.DisplayEnv());
    EXPECT_TRUE(desktop::PollUntil([&] { return HasXWindow(server.Dpy()); })) << Log();
    EXPECT_EQ(m_compositor.Clients(), 0);
}

TEST_F(ScreenChoiceTest, AForcedScreenThatCannotOpenOrAnUnknownOneIsOneLineAndStatusOne) {
    const struct {
        std::string forced;
        std::string says;
    } cases[] = {
        {"wayland", "Tarvik: the Wayland compositor has no layer shell (zwlr_layer_shell_v1)\n"},
        {"x11", "Tarvik: no X display (DISPLAY is not set)\n"},
        {"X11", "Tarvik: TARVIK_SCREEN must be \"wayland\" or \"x11\", not \"X11\"\n"},
    };
    for (const auto& c : cases) {
        Start(c.forced, "");
        EXPECT_EQ(m_gadget.WaitExit(15s), 1) << c.forced;
        EXPECT_EQ(Log(), c.says);
    }
}

} // namespace
