// Faults the X11 screen had on real X servers, each on an Xvfb of the test's
// own (with openbox where a window manager is part of it), driven with
// xdotool and looked at through Xlib, as a user would see them.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <raster/Pixel.h>
#include <raster/Png.h>
#include <string>
#include <vector>

// X11 last: its macros (None, Bool, ...) must not reach the headers above.
#include "X11Windows.h"
#include "XServer.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

using namespace std::chrono_literals;
using desktop::Child;
using desktop::Geometry;
using desktop::Near;
using desktop::PollUntil;

namespace {

constexpr int kWidth = desktop::kSkinWidth;
constexpr int kHeight = desktop::kSkinHeight;

class ScreenFaults : public testing::Test {
protected:
    void SetUp() override {
        m_skin = raster::ReadPngFile(TARVIK_SKIN_PNG);
        ASSERT_TRUE(m_skin);
    }

    void TearDown() override {
        m_gadget.Stop();
        if (!m_log.empty())
            std::filesystem::remove(m_log);
        m_compositor.Stop();
        m_wm.Stop();
    }

    void StartServer(const std::string& screen = "1024x768x24") {
        ASSERT_TRUE(m_server.Start(screen)) << "Xvfb did not start";
        m_dpy = m_server.Dpy();
        m_root = DefaultRootWindow(m_dpy);
    }

    void StartOpenbox() {
        m_wm = Spawn({"openbox"});
        const Atom check = XInternAtom(m_dpy, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom workarea = XInternAtom(m_dpy, "_NET_WORKAREA", False);
        ASSERT_TRUE(PollUntil([&] {
            return !Cardinals(m_root, check).empty() && !Cardinals(m_root, workarea).empty();
        })) << "openbox did not come up";
    }

    void StartCompositor() {
        m_compositor = Spawn({"xcompmgr"});
        const Atom cm = XInternAtom(m_dpy, "_NET_WM_CM_S0", False);
        ASSERT_TRUE(PollUntil([&] { return XGetSelectionOwner(m_dpy, cm) != 0; }))
            << "xcompmgr did not come up";
    }

    Child Spawn(const std::vector<std::string>& argv, const std::string& output = {}) {
        return Child::Spawn(argv, {.env = {m_server.DisplayEnv()}, .output = output});
    }

    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Child xdo = Spawn(args);
        ASSERT_EQ(xdo.WaitExit(10s), 0) << "xdotool " << args[1] << " failed";
    }

    std::vector<long> Cardinals(::Window w, Atom property) {
        return desktop::Cardinals(m_dpy, w, property);
    }

    enum class Role { Display, Dialog, Box };
    ::Window Find(Role role) {
        for (::Window w : desktop::WindowsOf(m_dpy, m_gadget.Pid())) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(m_dpy, w, &a) || a.map_state != IsViewable)
                continue;
            const bool display = a.override_redirect && a.depth == 32;
            if (role == Role::Display
                    ? display
                    : !a.override_redirect && (role == Role::Box) == desktop::IsBox(m_dpy, w))
                return w;
        }
        return 0;
    }

    // The window once it is on the screen (a manager maps the dialog a moment
    // after the display window shows).
    ::Window WaitFor(Role role) {
        ::Window w = 0;
        EXPECT_TRUE(PollUntil([&] { return (w = Find(role)) != 0; }));
        return w;
    }

    std::optional<Geometry> Viewable(::Window w) { return desktop::Viewable(m_dpy, w); }

    std::vector<std::uint32_t> Grab(const Geometry& g) { return desktop::GrabRoot(m_dpy, g); }

    // The opaque skin pixels beside the panels, within what the screen's
    // depth can tell apart.
    bool ShowsSkin(const Geometry& at, int tolerance = 3) {
        return desktop::ShowsSkin(
            Grab(Geometry{at.x, at.y, kWidth, kHeight}),
            [&](int x, int y) { return m_skin->At(x, y); }, tolerance);
    }

    void StartGadget() {
        m_log = (std::filesystem::temp_directory_path() /
                 ("tarvik-faults-" + std::to_string(::getpid()) + ".log"))
                    .string();
        m_gadget =
            Child::Spawn({std::string(TARVIK_BIN_DIR) + "/Tarvik"},
                         {.env = {m_server.DisplayEnv()}, .dir = TARVIK_BIN_DIR, .output = m_log});
        ASSERT_TRUE(m_gadget.Started());
    }

    Geometry WaitForGadget(int tolerance = 3) {
        Geometry g;
        EXPECT_TRUE(PollUntil([&] {
            auto at = Viewable(Find(Role::Display));
            if (!at)
                return false;
            g = *at;
            return ShowsSkin(g, tolerance);
        })) << "no faded-in picture of the skin";
        return g;
    }

    bool HasFocus(::Window w) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_dpy, &focus, &revert);
        return w && focus == w;
    }

    void FocusGadget(const Geometry& g) {
        Xdo({"mousemove", std::to_string(g.x + 182), std::to_string(g.y + 200), "click", "1"});
        ASSERT_TRUE(PollUntil([&] { return HasFocus(Find(Role::Dialog)); }))
            << "the click did not reach the dialog";
    }

    // The child of the root that holds `w`.
    ::Window TopOf(::Window w) {
        for (;;) {
            ::Window r = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(m_dpy, w, &r, &parent, &children, &n))
                return 0;
            if (children)
                XFree(children);
            if (parent == m_root)
                return w;
            w = parent;
        }
    }

    // The root's children from the bottom up.
    std::vector<::Window> Stack() {
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        std::vector<::Window> out;
        if (XQueryTree(m_dpy, m_root, &r, &parent, &children, &n) && children) {
            out.assign(children, children + n);
            XFree(children);
        }
        return out;
    }

    std::string LastLogLine() {
        std::ifstream in(m_log);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty())
                last = line;
        return last;
    }

    desktop::XServer m_server;
    Display* m_dpy = nullptr;
    ::Window m_root = 0;
    Child m_wm;
    Child m_compositor;
    Child m_gadget;
    std::string m_log;
    std::optional<raster::Bitmap> m_skin;
};

// Under a window manager a report box that goes left the keyboard with the
// manager's choice, not the gadget: Enter and Escape did nothing until a click.
TEST_F(ScreenFaults, TheKeyboardComesBackToTheGadgetAfterEachReportBox) {
    StartServer();
    StartOpenbox();
    StartGadget();
    const Geometry g = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    FocusGadget(g);
    ASSERT_FALSE(HasFailure());
    for (int round = 0; round < 8; ++round) {
        Xdo({"key", "Return"});
        ::Window box = 0;
        ASSERT_TRUE(PollUntil([&] { return HasFocus(box = Find(Role::Box)); }))
            << "round " << round << ": the box did not take the focus";
        Xdo({"key", "Return"});
        ASSERT_TRUE(PollUntil([&] { return Find(Role::Box) == 0; })) << "round " << round;
        ASSERT_TRUE(PollUntil([&] { return HasFocus(Find(Role::Dialog)); }, 5s))
            << "round " << round << ": the gadget did not get the keyboard back";
    }
    Xdo({"key", "Escape"});
    EXPECT_EQ(m_gadget.WaitExit(15s), 0);
}

// 15, 16 and 30 bits: pixels were written as 0xFFRRGGBB whatever the masks,
// and 32-bit images were sent to windows of the screen's depth.
class ScreenDepths : public ScreenFaults, public testing::WithParamInterface<int> {};

TEST_P(ScreenDepths, TheSkinAndTheReportBoxShowTheirOwnColours) {
    const int depth = GetParam();
    StartServer("1024x768x" + std::to_string(depth));
    StartGadget();
    // Five bits a channel tell colours eight apart.
    const int tolerance = depth < 24 ? 8 : 3;
    const Geometry g = WaitForGadget(tolerance);
    ASSERT_FALSE(HasFailure());
    FocusGadget(g);
    ASSERT_FALSE(HasFailure());
    Xdo({"key", "Return"});
    ::Window box = 0;
    ASSERT_TRUE(PollUntil([&] { return (box = Find(Role::Box)) != 0; }));
    // The box is its face colour (212, 208, 200) with black text: most of
    // it is that colour, not stripes of salmon or orange.
    constexpr std::uint32_t kFace = 0xD4D0C8;
    int face = 0, dark = 0, all = 0;
    EXPECT_TRUE(PollUntil([&] {
        const auto at = Viewable(box);
        if (!at)
            return false;
        const auto pixels = Grab(*at);
        all = static_cast<int>(pixels.size());
        face = static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [&](std::uint32_t p) {
            return Near(p, kFace, tolerance);
        }));
        dark = static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
            return ((p >> 8) & 0xFF) < 0x50;
        }));
        return face * 2 > all && dark > 300;
    })) << "at "
        << depth << " bits: " << face << " of " << all << " pixels are the face colour, " << dark
        << " dark";
    Xdo({"key", "Return"});
    EXPECT_TRUE(PollUntil([&] { return Find(Role::Box) == 0; }));
    EXPECT_TRUE(m_gadget.Running());
}

INSTANTIATE_TEST_SUITE_P(Bits, ScreenDepths, testing::Values(15, 16, 30));

// Another program raising the display window left the picture over every
// other window until the gadget moved.
class Restacking : public ScreenFaults, public testing::WithParamInterface<bool> {};

TEST_P(Restacking, ARaisedDisplayWindowGoesBackAboveItsInputWindow) {
    {
        const bool wm = GetParam();
        StartServer();
        if (wm)
            StartOpenbox();
        StartGadget();
        const Geometry g = WaitForGadget();
        ASSERT_FALSE(HasFailure());
        // Another program's window over half of the gadget.
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = 0x00FF00;
        const ::Window other =
            XCreateWindow(m_dpy, m_root, g.x + kWidth / 2, g.y, kWidth, kHeight, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
        XMapRaised(m_dpy, other);
        XSync(m_dpy, False);
        const ::Window display = WaitFor(Role::Display);
        const ::Window frame = TopOf(WaitFor(Role::Dialog));
        ASSERT_NE(frame, 0u);
        auto inPlace = [&] {
            const auto stack = Stack();
            const auto d = std::find(stack.begin(), stack.end(), display);
            const auto o = std::find(stack.begin(), stack.end(), other);
            return d != stack.end() && d != stack.begin() && *(d - 1) == frame && o > d &&
                   Grab(Geometry{g.x + 180, g.y + 200, 1, 1}).at(0) == 0x00FF00u;
        };
        ASSERT_TRUE(PollUntil(inPlace));
        for (::Window raised : {display, frame}) {
            Xdo({"windowraise", std::to_string(raised)});
            // The pair goes back together; the other window stays over the
            // display window when only that one was raised.
            EXPECT_TRUE(PollUntil([&] {
                const auto stack = Stack();
                const auto d = std::find(stack.begin(), stack.end(), display);
                return d != stack.end() && d != stack.begin() && *(d - 1) == frame;
            })) << "raised "
                << (raised == display ? "the display window" : "the input window");
            if (raised == display) {
                EXPECT_TRUE(PollUntil(inPlace)) << "the picture stays over the other window";
            }
        }
        XDestroyWindow(m_dpy, other);
        XSync(m_dpy, False);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, Restacking, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Openbox" : "NoWm");
                         });

// `xdotool windowclose` destroys a window under its owner: the gadget lived
// on without input.
class Destroyed : public ScreenFaults, public testing::WithParamInterface<bool> {};

TEST_P(Destroyed, AWindowDestroyedByAnotherProgramEndsTheGadget) {
    {
        const Role role = GetParam() ? Role::Dialog : Role::Display;
        StartServer();
        StartGadget();
        WaitForGadget();
        ASSERT_FALSE(HasFailure());
        const pid_t pid = m_gadget.Pid();
        const ::Window w = WaitFor(role);
        ASSERT_NE(w, 0u);
        Xdo({"windowclose", std::to_string(w)});
        EXPECT_EQ(m_gadget.WaitExit(15s), 0);
        EXPECT_TRUE(PollUntil([&] { return desktop::WindowsOf(m_dpy, pid).empty(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, Destroyed, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Dialog" : "DisplayWindow");
                         });

// The server going away ended in a busy loop or Xlib's own lines.
TEST_F(ScreenFaults, ALostServerEndsTheGadgetWithOneLine) {
    StartServer();
    StartGadget();
    WaitForGadget();
    ASSERT_FALSE(HasFailure());
    m_server.Kill();
    const int status = m_gadget.WaitExit(15s);
    EXPECT_NE(status, -1) << "the gadget did not end";
    EXPECT_NE(status, 0);
    EXPECT_LT(status, 128) << "ended by a signal";
    EXPECT_EQ(LastLogLine().rfind("Tarvik:", 0), 0u) << LastLogLine();
}

// Without a compositor the skin's transparent corners and its shadow showed
// as a black rectangle.
TEST_F(ScreenFaults, WithoutACompositorTheDesktopPictureShowsAroundTheSkin) {
    StartServer();
    StartOpenbox();
    // A desktop picture of the test's own, set as desktop setters do.
    const int screenDepth = DefaultDepth(m_dpy, 0);
    const Pixmap picture =
        XCreatePixmap(m_dpy, m_root, 1024, 768, static_cast<unsigned>(screenDepth));
    const GC gc = XCreateGC(m_dpy, picture, 0, nullptr);
    auto colourAt = [](int x, int y) {
        return static_cast<std::uint32_t>(0x40 + (x % 128)) << 16 |
               static_cast<std::uint32_t>(0x40 + (y % 128)) << 8 | 0xA0u;
    };
    for (int y = 0; y < 768; y += 4)
        for (int x = 0; x < 1024; x += 4) {
            XSetForeground(m_dpy, gc, colourAt(x, y));
            XFillRectangle(m_dpy, picture, gc, x, y, 4, 4);
        }
    XFreeGC(m_dpy, gc);
    const Atom rootPmap = XInternAtom(m_dpy, "_XROOTPMAP_ID", False);
    XChangeProperty(m_dpy, m_root, rootPmap, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&picture), 1);
    XSetWindowBackgroundPixmap(m_dpy, m_root, picture);
    XClearWindow(m_dpy, m_root);
    XSync(m_dpy, False);
    auto desktopAt = [&](int x, int y) { return colourAt(x - x % 4, y - y % 4); };

    StartGadget();
    Geometry g = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    // Where the skin is clear the desktop picture shows as it is; where it
    // is half clear (the shadow), the skin over it. The app paints a few
    // things of its own over the skin (its controls' faces): a fiftieth of
    // the pixels may differ.
    auto checkAround = [&](int tolerance) {
        const auto shot = Grab(Geometry{g.x, g.y, kWidth, kHeight});
        if (shot.size() != static_cast<std::size_t>(kWidth) * kHeight)
            return false;
        int clear = 0, shadow = 0, clearWrong = 0, shadowWrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const raster::Pixel skin = raster::Premultiplied(m_skin->At(x, y));
                const std::uint32_t a = skin >> 24;
                if (a == 255)
                    continue;
                const std::uint32_t under = desktopAt(g.x + x, g.y + y) | 0xFF000000u;
                const std::uint32_t expected = raster::Over(under, skin) & 0xFFFFFF;
                const bool right =
                    Near(shot[static_cast<std::size_t>(y) * kWidth + x], expected, tolerance);
                (a == 0 ? clear : shadow) += 1;
                (a == 0 ? clearWrong : shadowWrong) += right ? 0 : 1;
            }
        return clear > 1000 && shadow > 1000 && clearWrong * 50 < clear && shadowWrong * 8 < shadow;
    };
    EXPECT_TRUE(PollUntil([&] { return checkAround(4); }))
        << "the corners and the shadow do not show the desktop picture";
    auto bounding = [&] {
        int count = 0, ordering = 0;
        XRectangle* rects =
            XShapeGetRectangles(m_dpy, Find(Role::Display), ShapeBounding, &count, &ordering);
        std::vector<XRectangle> out(rects, rects + std::max(count, 0));
        if (rects)
            XFree(rects);
        return out;
    };
    EXPECT_GT(bounding().size(), 1u) << "the display window is not cut to the skin";

    // Dragged elsewhere, it shows the piece of the picture it now lies on.
    const int x = g.x + 182, y = g.y + 200;
    Xdo({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
    for (int step = 1; step <= 5; ++step)
        Xdo({"mousemove", std::to_string(x + 30 * step), std::to_string(y + 10 * step)});
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(PollUntil([&] {
        const auto at = Viewable(Find(Role::Display));
        return at && at->x == g.x + 150 && at->y == g.y + 50;
    })) << "the drag did not move the gadget";
    g.x += 150;
    g.y += 50;
    EXPECT_TRUE(PollUntil([&] { return checkAround(4); })) << "after the drag";

    // A compositor that starts takes over: the window is whole again, and
    // the picture still shows in the corners; when it goes, the cut is back.
    StartCompositor();
    EXPECT_TRUE(PollUntil([&] {
        const auto rects = bounding();
        return rects.size() == 1 && rects[0].width == kWidth && rects[0].height == kHeight;
    })) << "the shape stayed with a compositor";
    EXPECT_TRUE(PollUntil([&] { return checkAround(4); }));
    m_compositor.Stop();
    EXPECT_TRUE(PollUntil([&] { return bounding().size() > 1; })) << "no cut after the compositor";
    EXPECT_TRUE(PollUntil([&] { return checkAround(4); }));
    EXPECT_TRUE(m_gadget.Running());
    XFreePixmap(m_dpy, picture);
}

} // namespace
