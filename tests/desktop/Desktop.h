#pragma once

// The desktops a user may start the gadget on, each of the test's own: an
// X server with no window manager, openbox, either of them under xcompmgr,
// mutter as the X11 window and compositing manager, and sway's Xwayland.
// A test looks at what the screen shows (the X server's own pixels, or
// through the compositor with grim) and talks to the X server, as a user's
// programs would.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <raster/Png.h>
#include <sstream>
#include <string>
#include <vector>

// X11 last: its macros (None, Bool, ...) must not reach the headers above.
#include "X11Windows.h"
#include "XServer.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace desktop {

enum class Kind { NoWm, NoWmXcompmgr, Openbox, OpenboxXcompmgr, Mutter, SwayXwayland };

inline const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::NoWm:
        return "NoWm";
    case Kind::NoWmXcompmgr:
        return "NoWmXcompmgr";
    case Kind::Openbox:
        return "Openbox";
    case Kind::OpenboxXcompmgr:
        return "OpenboxXcompmgr";
    case Kind::Mutter:
        return "Mutter";
    case Kind::SwayXwayland:
        return "SwayXwayland";
    }
    return "?";
}

class Desktop {
public:
    explicit Desktop(Kind kind) : m_kind(kind) {}
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop() { Stop(); }

    Kind GetKind() const { return m_kind; }
    // Whether something composes the windows, so that a window's transparent
    // pixels show what lies beneath without the window's own help.
    bool Composited() const { return m_kind != Kind::NoWm && m_kind != Kind::Openbox; }

    // Empty when the desktop is up, else what went wrong.
    std::string Start() {
        if (m_kind == Kind::SwayXwayland)
            return StartSway();
        if (!m_xvfb.Start())
            return "Xvfb did not start";
        m_dpy = m_xvfb.Dpy();
        m_display = m_xvfb.Name();
        SetRootPicture();
        const Window root = DefaultRootWindow(m_dpy);
        const Atom check = XInternAtom(m_dpy, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom workarea = XInternAtom(m_dpy, "_NET_WORKAREA", False);
        const auto managing = [&] {
            return !Cardinals(root, check).empty() && !Cardinals(root, workarea).empty();
        };
        if (m_kind == Kind::Openbox || m_kind == Kind::OpenboxXcompmgr) {
            m_wm = Spawn({"openbox"});
            // The work area is among the last things it sets up before it
            // manages windows.
            if (!PollUntil(managing))
                return "openbox did not come up";
        }
        if (m_kind == Kind::Mutter) {
            m_runtime = MakeRuntimeDir(nullptr);
            m_wm =
                Child::Spawn({"dbus-run-session", "--", "mutter", "--x11", "--replace"},
                             {.env = {"DISPLAY=" + m_display,
                                      "XDG_RUNTIME_DIR=" + m_runtime.string(), "WAYLAND_DISPLAY"},
                              .output = LogPath("mutter")});
            // It paints a background of its own over the root's picture
            // once its first frame is out.
            const auto painted = [&] {
                const auto corner = Grab(Geometry{0, 0, 1, 1});
                return !corner.empty() && corner[0] != RootPicturePixel(0, 0);
            };
            if (!PollUntil(managing, std::chrono::seconds(30)) ||
                !PollUntil([this] { return CompositorOwned(); }) || !PollUntil(painted))
                return "mutter did not come up:\n" + Tail(LogPath("mutter"));
        }
        if (m_kind == Kind::NoWmXcompmgr || m_kind == Kind::OpenboxXcompmgr) {
            m_compositor = Spawn({"xcompmgr"});
            if (!PollUntil([this] { return CompositorOwned(); }))
                return "xcompmgr did not come up";
        }
        return {};
    }

    void Stop() {
        m_compositor.Stop();
        m_wm.Stop();
        if (m_ownDpy) {
            XCloseDisplay(m_ownDpy);
            m_ownDpy = nullptr;
        }
        m_sway.Stop();
        if (!m_runtime.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_runtime, ignored);
            m_runtime.clear();
        }
    }

    Display* Dpy() const { return m_dpy; }
    // The environment a client of this desktop starts with.
    std::vector<std::string> ClientEnv() const {
        return {"DISPLAY=" + m_display, "WAYLAND_DISPLAY"};
    }

    // What a Wayland client of sway's needs (root may reach sway's socket).
    std::vector<std::string> WaylandEnv() const {
        return {"XDG_RUNTIME_DIR=" + m_runtime.string(), "WAYLAND_DISPLAY=" + m_wayland, "DISPLAY"};
    }

    Child Spawn(const std::vector<std::string>& argv, const std::string& dir = {},
                const std::string& output = {}) const {
        return Child::Spawn(argv, {.env = ClientEnv(), .dir = dir, .output = output});
    }

    int ScreenWidth() const { return DisplayWidth(m_dpy, DefaultScreen(m_dpy)); }
    int ScreenHeight() const { return DisplayHeight(m_dpy, DefaultScreen(m_dpy)); }

    // What the screen shows, 0xRRGGBB per pixel, row by row; empty when the
    // rectangle is off the screen or the picture could not be taken.
    std::vector<std::uint32_t> Grab(Geometry g) const {
        std::vector<std::uint32_t> out;
        g.width = std::min(g.width, ScreenWidth() - g.x);
        g.height = std::min(g.height, ScreenHeight() - g.y);
        if (g.x < 0 || g.y < 0 || g.width <= 0 || g.height <= 0)
            return out;
        return m_kind == Kind::SwayXwayland ? GrabWithGrim(g) : GrabRoot(m_dpy, g);
    }

    std::vector<long> Cardinals(Window w, Atom property) const {
        return desktop::Cardinals(m_dpy, w, property);
    }

    // The root window's background picture (Xvfb desktops): stripes, so
    // that a pixel shown in the wrong place does not pass for the right one.
    static std::uint32_t RootPicturePixel(int x, int y) {
        return ((x / 12 + y / 24) % 2) ? 0x3A6EA5 : 0xB08A3C;
    }

private:
    bool CompositorOwned() const {
        const Atom cm = XInternAtom(m_dpy, "_NET_WM_CM_S0", False);
        return XGetSelectionOwner(m_dpy, cm) != 0;
    }

    // In the runtime directory, which goes with the desktop.
    std::string LogPath(const std::string& what) const {
        return (m_runtime / (what + ".log")).string();
    }

    // The end of a log, for a failure's message.
    static std::string Tail(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::string out;
        for (std::size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i)
            out += lines[i] + "\n";
        return out;
    }

    // A private runtime directory (mode 0700), owned by `user` when given.
    std::filesystem::path MakeRuntimeDir(const User* user) const {
        std::string templ =
            (std::filesystem::temp_directory_path() / "tarvik-runtime-XXXXXX").string();
        if (!::mkdtemp(templ.data()))
            return {};
        if (user && ::chown(templ.c_str(), user->uid, user->gid) != 0)
            return {};
        return templ;
    }

    void SetRootPicture() {
        const int screen = DefaultScreen(m_dpy);
        const Window root = RootWindow(m_dpy, screen);
        const unsigned w = static_cast<unsigned>(DisplayWidth(m_dpy, screen));
        const unsigned h = static_cast<unsigned>(DisplayHeight(m_dpy, screen));
        const Pixmap picture =
            XCreatePixmap(m_dpy, root, w, h, static_cast<unsigned>(DefaultDepth(m_dpy, screen)));
        GC gc = XCreateGC(m_dpy, picture, 0, nullptr);
        for (unsigned y = 0; y < h; y += 24)
            for (unsigned x = 0; x < w; x += 12) {
                XSetForeground(m_dpy, gc,
                               RootPicturePixel(static_cast<int>(x), static_cast<int>(y)));
                XFillRectangle(m_dpy, picture, gc, static_cast<int>(x), static_cast<int>(y), 12,
                               24);
            }
        XFreeGC(m_dpy, gc);
        XSetWindowBackgroundPixmap(m_dpy, root, picture);
        XClearWindow(m_dpy, root);
        // Where desktop widgets look for it (the pixmap lives as long as the
        // test's connection).
        for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
            const Atom atom = XInternAtom(m_dpy, name, False);
            XChangeProperty(m_dpy, root, atom, XA_PIXMAP, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&picture), 1);
        }
        XSync(m_dpy, False);
    }

    // sway refuses to run as root: it runs as nobody with a runtime
    // directory and a configuration of the test's own, and lets root's
    // clients reach its Xwayland.
    std::string StartSway() {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return "no user nobody to run sway as";
        m_user = User{nobody->pw_uid, nobody->pw_gid};
        m_runtime = MakeRuntimeDir(&*m_user);
        if (m_runtime.empty())
            return "no runtime directory for sway";
        const auto config = m_runtime / "sway.conf";
        const auto ready = m_runtime / "displays";
        {
            std::ofstream out(config);
            // xhost runs as sway's user, the owner of the Xwayland; the
            // names are written last, once root may connect.
            out << "xwayland force\n"
                << "output HEADLESS-1 mode 1024x768 position 0 0\n"
                << "exec sh -c 'xhost +si:localuser:root && echo \"$DISPLAY $WAYLAND_DISPLAY\" > "
                << ready.string() << ".new && mv " << ready.string() << ".new " << ready.string()
                << "'\n";
        }
        std::filesystem::permissions(config, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
        m_sway = Child::Spawn(
            {"sway", "-c", config.string()},
            {.env = {"XDG_RUNTIME_DIR=" + m_runtime.string(), "HOME=" + m_runtime.string(),
                     "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                     "DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"},
             .dir = m_runtime.string(),
             .output = LogPath("sway"),
             .user = &*m_user});
        std::string names;
        if (!PollUntil(
                [&] {
                    std::ifstream in(ready);
                    return std::getline(in, names) && !names.empty();
                },
                std::chrono::seconds(30)))
            return "sway's Xwayland did not come up:\n" + Tail(LogPath("sway"));
        std::istringstream split(names);
        split >> m_display >> m_wayland;
        PollUntil([&] { return (m_ownDpy = XOpenDisplay(m_display.c_str())) != nullptr; },
                  std::chrono::seconds(10));
        if (!m_ownDpy)
            return "root may not connect to sway's Xwayland " + m_display;
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_dpy = m_ownDpy;
        return {};
    }

    // Xwayland has no picture of its own desktop: the compositor has it.
    std::vector<std::uint32_t> GrabWithGrim(const Geometry& g) const {
        std::vector<std::uint32_t> out;
        const auto file = m_runtime / "shot.png";
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        const std::string region = std::to_string(g.x) + "," + std::to_string(g.y) + " " +
                                   std::to_string(g.width) + "x" + std::to_string(g.height);
        Child grim = Child::Spawn({"grim", "-t", "png", "-l", "0", "-g", region, file.string()},
                                  {.env = {"XDG_RUNTIME_DIR=" + m_runtime.string(),
                                           "WAYLAND_DISPLAY=" + m_wayland, "DISPLAY"},
                                   .user = &*m_user});
        if (grim.WaitExit(std::chrono::seconds(10)) != 0)
            return out;
        const auto shot = raster::ReadPngFile(file);
        if (!shot || shot->Width() != g.width || shot->Height() != g.height)
            return out;
        out.resize(static_cast<std::size_t>(g.width) * g.height);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                out[static_cast<std::size_t>(y) * g.width + x] = shot->At(x, y) & 0xFFFFFF;
        return out;
    }

    Kind m_kind;
    XServer m_xvfb;
    Child m_sway;
    Child m_wm;
    Child m_compositor;
    std::optional<User> m_user;
    std::filesystem::path m_runtime;
    std::string m_display;
    std::string m_wayland;
    Display* m_dpy = nullptr;
    Display* m_ownDpy = nullptr;
};

} // namespace desktop
