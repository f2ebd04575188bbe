// The Tarvik executable on a real X server: Xvfb of the test's own, with and
// without a window manager (openbox) and a compositor (xcompmgr), looked at
// through Xlib and driven with xdotool, as a user would.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <raster/Png.h>
#include <sstream>
#include <string>
#include <vector>

// X11 last: its macros (None, Bool, ...) must not reach the headers above.
#include "Desktop.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

using namespace std::chrono_literals;
using desktop::Child;
using desktop::Geometry;
using desktop::HasText;
using desktop::Kind;
using desktop::Near;
using desktop::PollUntil;

namespace {

constexpr int kWidth = desktop::kSkinWidth;
constexpr int kHeight = desktop::kSkinHeight;

// The checks that every desktop must pass, each on a desktop of its own.
class GadgetTest : public testing::TestWithParam<Kind> {
protected:
    GadgetTest() : m_desktop(GetParam()) {}

    void SetUp() override {
        const std::string error = m_desktop.Start();
        ASSERT_TRUE(error.empty()) << error;
        m_dpy = m_desktop.Dpy();
        m_root = DefaultRootWindow(m_dpy);
        m_skin = raster::ReadPngFile(TARVIK_SKIN_PNG);
        ASSERT_TRUE(m_skin);
        ASSERT_EQ(m_skin->Width(), kWidth);
        ASSERT_EQ(m_skin->Height(), kHeight);
        // What the desktop shows where no window is.
        m_before =
            m_desktop.Grab(Geometry{0, 0, m_desktop.ScreenWidth(), m_desktop.ScreenHeight()});
        ASSERT_FALSE(m_before.empty()) << "no picture of the desktop";
    }

    void TearDown() override {
        m_gadget.Stop();
        m_pointer.Stop();
        if (!m_log.empty())
            std::filesystem::remove(m_log);
    }

    Child Spawn(const std::vector<std::string>& argv, const std::string& dir = {},
                const std::string& output = {}) {
        return m_desktop.Spawn(argv, dir, output);
    }

    // xdotool with its arguments, to its end.
    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Child xdo = Spawn(args);
        ASSERT_EQ(xdo.WaitExit(10s), 0) << "xdotool " << args[1] << " failed";
    }

    std::vector<long> Cardinals(::Window w, Atom property) {
        return desktop::Cardinals(m_dpy, w, property);
    }

    std::string Name(::Window w) {
        char* name = nullptr;
        std::string out;
        if (XFetchName(m_dpy, w, &name) && name) {
            out = name;
            XFree(name);
        }
        return out;
    }

    std::vector<::Window> WindowsOf(pid_t pid) { return desktop::WindowsOf(m_dpy, pid); }

    std::optional<Geometry> Viewable(::Window w) { return desktop::Viewable(m_dpy, w); }

    std::string Where(::Window w) {
        const auto at = w ? Viewable(w) : std::nullopt;
        return at ? std::to_string(at->x) + "," + std::to_string(at->y) + " " +
                        std::to_string(at->width) + "x" + std::to_string(at->height)
                  : std::string("nowhere");
    }

    ::Window DisplayWindow() { return desktop::DisplayWindowOf(m_dpy, m_gadget.Pid()); }

    bool IsBox(::Window w) { return desktop::IsBox(m_dpy, w); }

    // The dialog: the managed window under the display window that takes the
    // mouse and keyboard. Its template has no title; a box has the
    // application's name.
    ::Window DialogWindow() {
        for (::Window w : WindowsOf(m_gadget.Pid())) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(m_dpy, w, &a) && !a.override_redirect &&
                a.map_state == IsViewable && !IsBox(w) && Name(w).empty())
                return w;
        }
        return 0;
    }

    // A message box.
    ::Window MessageBoxWindow() {
        for (::Window w : WindowsOf(m_gadget.Pid())) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(m_dpy, w, &a) && a.c_class == InputOutput &&
                !a.override_redirect && a.map_state == IsViewable && (IsBox(w) || !Name(w).empty()))
                return w;
        }
        return 0;
    }

    std::vector<std::uint32_t> Grab(const Geometry& g) { return m_desktop.Grab(g); }

    // What the desktop showed at a point before the gadget started.
    std::uint32_t Before(int x, int y) const {
        return m_before.at(static_cast<std::size_t>(y) * m_desktop.ScreenWidth() + x);
    }

    // Opaque skin pixels beside the panels: the picture, faded in, shows them
    // exactly.
    bool ShowsSkin(const Geometry& at) {
        return desktop::ShowsSkin(Grab(Geometry{at.x, at.y, kWidth, kHeight}),
                                  [&](int x, int y) { return m_skin->At(x, y); });
    }

    // Starts the gadget in `dir` and waits until its picture has faded in.
    void StartGadget(const std::string& dir = TARVIK_BIN_DIR) {
        m_log = (std::filesystem::temp_directory_path() /
                 ("tarvik-desktop-" + std::to_string(::getpid()) + ".log"))
                    .string();
        m_gadget = Spawn({std::string(TARVIK_BIN_DIR) + "/Tarvik"}, dir, m_log);
        ASSERT_TRUE(m_gadget.Started());
    }

    Geometry WaitForGadget() {
        Geometry g;
        EXPECT_TRUE(PollUntil([&] {
            const ::Window w = DisplayWindow();
            auto at = w ? Viewable(w) : std::nullopt;
            if (!at)
                return false;
            g = *at;
            return ShowsSkin(g);
        })) << "no faded-in picture of the skin";
        return g;
    }

    void ClickAt(int x, int y) {
        Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }

    // The gadget takes the keyboard on a click (a point of the skin beside the
    // panels, where a press only starts a drag).
    void FocusGadget(const Geometry& g) {
        XSetInputFocus(m_dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(m_dpy, False);
        ClickAt(g.x + 182, g.y + 200);
        ASSERT_TRUE(PollUntil([&] {
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_dpy, &focus, &revert);
            return focus != 0 && focus == DialogWindow();
        })) << "the click did not reach the dialog";
    }

    // A press at x, y, a move by dx, dy in ten steps, and a release.
    void Drag(int x, int y, int dx, int dy) {
        if (GetParam() == Kind::SwayXwayland) {
            DragWithSwaysCursor(x, y, dx, dy);
            return;
        }
        Xdo({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
        for (int step = 1; step <= 10; ++step)
            Xdo({"mousemove", std::to_string(x + dx * step / 10),
                 std::to_string(y + dy * step / 10)});
        Xdo({"mouseup", "1"});
    }

    // sway moves a managed window only by its own interactive move, which
    // follows its own cursor; xdotool's XTEST input stays inside Xwayland.
    // The press, moves and release go through a virtual pointer, and the
    // moves wait until the gadget has asked sway to take the drag over.
    void DragWithSwaysCursor(int x, int y, int dx, int dy) {
        if (!m_pointer.Started()) {
            m_pointer = Child::Spawn({TARVIK_WL_INPUT, std::to_string(m_desktop.ScreenWidth()),
                                      std::to_string(m_desktop.ScreenHeight())},
                                     {.env = m_desktop.WaylandEnv(), .pipes = true});
            ASSERT_EQ(m_pointer.Ask(""), "ok") << "the input helper did not come up";
            // The gadget's request reaches the root's listeners too.
            XSelectInput(m_dpy, m_root, SubstructureNotifyMask);
            XSync(m_dpy, False);
        }
        const auto move = [&](int px, int py) {
            ASSERT_EQ(m_pointer.Ask("move " + std::to_string(px) + " " + std::to_string(py)), "ok");
        };
        const Atom moveresize = XInternAtom(m_dpy, "_NET_WM_MOVERESIZE", False);
        XSync(m_dpy, True); // only what comes from this press on
        move(x, y);
        ASSERT_EQ(m_pointer.Ask("down"), "ok");
        long direction = -1;
        ::Window asked = 0;
        ASSERT_TRUE(PollUntil([&] {
            XEvent e;
            while (XCheckTypedEvent(m_dpy, ClientMessage, &e))
                if (e.xclient.message_type == moveresize) {
                    asked = e.xclient.window;
                    direction = e.xclient.data.l[2];
                }
            return asked != 0;
        })) << "the gadget did not ask sway to move it";
        EXPECT_EQ(asked, DialogWindow());
        EXPECT_EQ(direction, 8) << "not _NET_WM_MOVERESIZE_MOVE";
        // A round trip through sway once it has the request.
        move(x, y);
        for (int step = 1; step <= 10; ++step)
            move(x + dx * step / 10, y + dy * step / 10);
        ASSERT_EQ(m_pointer.Ask("up"), "ok");
        // sway draws its cursor into what grim sees: out of the way.
        move(m_desktop.ScreenWidth() - 1, m_desktop.ScreenHeight() - 1);
    }

    void ExpectTogetherAt(int x, int y) {
        EXPECT_TRUE(PollUntil([&] {
            const auto display = Viewable(DisplayWindow());
            const auto dialog = Viewable(DialogWindow());
            return display && dialog && display->x == x && display->y == y &&
                   dialog->x == display->x && dialog->y == display->y;
        })) << "the windows did not end up together at "
            << x << "," << y << ": the display window is at " << Where(DisplayWindow())
            << ", the dialog at " << Where(DialogWindow());
        // Composited a frame later.
        EXPECT_TRUE(PollUntil([&] { return ShowsSkin(Geometry{x, y, kWidth, kHeight}); }));
    }

    ::Window WaitForBox() {
        ::Window box = 0;
        EXPECT_TRUE(PollUntil([&] { return (box = MessageBoxWindow()) != 0; })) << "no message box";
        return box;
    }

    bool HasFocus(::Window w) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_dpy, &focus, &revert);
        return focus == w;
    }

    // A box is drawn a moment after it is mapped (and composited).
    bool ShowsText(::Window w, int minimum) {
        return PollUntil([&] {
            const auto at = Viewable(w);
            return at && HasText(Grab(*at), minimum);
        });
    }

    desktop::Desktop m_desktop;
    Display* m_dpy = nullptr;
    ::Window m_root = 0;
    std::vector<std::uint32_t> m_before;
    Child m_gadget;
    Child m_pointer;
    std::string m_log;
    std::optional<raster::Bitmap> m_skin;
};

TEST_P(GadgetTest, ComesUpAsTheSkinWithRealGlyphs) {
    StartGadget();
    const Geometry g = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(g.width, kWidth);
    EXPECT_EQ(g.height, kHeight);

    // The panels (the processor's, top left) fill with text within a pass or two.
    EXPECT_TRUE(PollUntil([&] {
        return HasText(Grab(Geometry{g.x + 42, g.y + 45, 100, 70}), 150);
    }));

    // Where the skin is transparent the desktop shows through, as it showed
    // before the gadget came (composited, or cut away and blended over the
    // root's picture): no black rectangle.
    int checked = 0, wrong = 0;
    std::ostringstream first;
    const auto shot = Grab(g);
    ASSERT_EQ(shot.size(), static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; y += 3)
        for (int x = 0; x < kWidth; x += 3) {
            if ((m_skin->At(x, y) >> 24) != 0)
                continue;
            ++checked;
            const std::uint32_t seen = shot[static_cast<std::size_t>(y) * kWidth + x];
            const std::uint32_t was = Before(g.x + x, g.y + y);
            if (!Near(seen, was) && wrong++ == 0)
                first << std::hex << seen << " instead of " << was << " at " << std::dec << x << ","
                      << y;
        }
    EXPECT_GT(checked, 20);
    EXPECT_EQ(wrong, 0) << "of " << checked << " transparent pixels; the first: " << first.str();
}

TEST_P(GadgetTest, ClicksFallThroughTheDisplayWindowToTheDialog) {
    StartGadget();
    const Geometry g = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    const ::Window display = DisplayWindow();
    int count = 0, ordering = 0;
    XRectangle* input = XShapeGetRectangles(m_dpy, display, ShapeInput, &count, &ordering);
    if (input)
        XFree(input);
    EXPECT_EQ(count, 0) << "the display window takes input";
    // The dialog lies under the display window, and the click reaches it.
    const auto dialog = Viewable(DialogWindow());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->x, g.x);
    EXPECT_EQ(dialog->y, g.y);
    // Of the skin's size: a tiling manager did not take it over.
    EXPECT_EQ(dialog->width, kWidth);
    EXPECT_EQ(dialog->height, kHeight);
    FocusGadget(g);
}

TEST_P(GadgetTest, PressAndDragMovesBothWindowsTogether) {
    StartGadget();
    const Geometry g = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    Drag(g.x + 182, g.y + 200, 200, 100);
    ExpectTogetherAt(g.x + 200, g.y + 100);
    EXPECT_TRUE(m_gadget.Running());
}

TEST_P(GadgetTest, EnterShowsTheReportInABoxThatTakesTheFocusAndGivesItBack) {
    StartGadget();
    const Geometry g = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    FocusGadget(g);
    ASSERT_FALSE(HasFailure());
    // A run of presses with no click between them: each box gives the
    // keyboard back to the gadget when it closes, and the gadget keeps
    // running. Enter answers the box too (the report is taller than the
    // screen, and its OK with it).
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE("press " + std::to_string(press + 1));
        Xdo({"key", "Return"});
        const ::Window box = WaitForBox();
        ASSERT_NE(box, 0u);
        EXPECT_EQ(Name(box), "Tarvik");
        ASSERT_TRUE(PollUntil([&] { return HasFocus(box); })) << "the box did not take the focus";
        EXPECT_TRUE(ShowsText(box, 300)); // the report is long
        Xdo({"key", "Return"});
        ASSERT_TRUE(PollUntil([&] { return MessageBoxWindow() == 0; })) << "the box stayed";
        ASSERT_TRUE(PollUntil([&] { return HasFocus(DialogWindow()); }))
            << "the focus did not come back to the gadget";
        EXPECT_TRUE(m_gadget.Running());
    }
    EXPECT_TRUE(ShowsSkin(g));
}

TEST_P(GadgetTest, EscapeEndsTheProcessWithNoWindowLeft) {
    StartGadget();
    const Geometry g = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    FocusGadget(g);
    ASSERT_FALSE(HasFailure());
    const pid_t pid = m_gadget.Pid();
    Xdo({"key", "Escape"});
    EXPECT_EQ(m_gadget.WaitExit(15s), 0);
    EXPECT_TRUE(PollUntil([&] { return WindowsOf(pid).empty(); }));
}

TEST_P(GadgetTest, WithoutTheLibraryItSaysSoFirst) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarvik-nolib-" + std::to_string(::getpid()) + "-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    StartGadget(dir.string());
    const ::Window box = WaitForBox();
    ASSERT_NE(box, 0u);
    EXPECT_EQ(Name(box), "Tarvik");
    EXPECT_TRUE(ShowsText(box, 40));
    EXPECT_TRUE(PollUntil([&] { return HasFocus(box); })) << "the box did not take the focus";
    EXPECT_EQ(DisplayWindow(), 0u) << "the gadget showed before the box was answered";

    // A click on OK answers it. OK sits at the bottom, in the middle: the
    // lowest dark row of the middle column is its frame.
    const auto at = Viewable(box);
    ASSERT_TRUE(at);
    const auto pixels = Grab(*at);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(at->width) * at->height);
    int frame = -1;
    for (int y = at->height - 1; y >= 0 && frame < 0; --y)
        if (((pixels[static_cast<std::size_t>(y) * at->width + at->width / 2] >> 8) & 0xFF) < 0x50)
            frame = y;
    ASSERT_GT(frame, 10);
    ClickAt(at->x + at->width / 2, at->y + frame - 5);
    WaitForGadget();
    EXPECT_EQ(MessageBoxWindow(), 0u);
    EXPECT_TRUE(m_gadget.Running());
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Desktops, GadgetTest,
                         testing::Values(Kind::NoWm, Kind::NoWmXcompmgr, Kind::Openbox,
                                         Kind::OpenboxXcompmgr, Kind::Mutter, Kind::SwayXwayland),
                         [](const testing::TestParamInfo<Kind>& info) {
                             return std::string(desktop::KindName(info.param));
                         });

} // namespace
