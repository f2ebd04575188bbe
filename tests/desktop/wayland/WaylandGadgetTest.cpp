// The Tarvik executable natively on a Wayland compositor with the layer
// shell: headless sway of the test's own, looked at with grim and swaymsg,
// driven through a virtual pointer and keyboard held for the whole test.

#include "../Pixels.h"
#include "Sway.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <raster/Png.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using desktop::Near;
using wltest::Child;
using wltest::PollUntil;
using wltest::SpawnOptions;
using wltest::Sway;

namespace {

constexpr int kWidth = desktop::kSkinWidth;
constexpr int kHeight = desktop::kSkinHeight;
constexpr int kKeyEsc = 1;
constexpr int kKeyEnter = 28;
constexpr int kCorner = 48; // where the parked cursor shows

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A skin pixel (straight ARGB) over the background, as a compositor blends
// a premultiplied picture.
std::uint32_t Over(std::uint32_t skin, std::uint32_t background) {
    const unsigned a = skin >> 24;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned c = (skin >> shift) & 0xFF;
        const unsigned bg = (background >> shift) & 0xFF;
        const unsigned premultiplied = (c * a + 127) / 255;
        out |= std::min(255u, premultiplied + (bg * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

class WaylandGadgetTest : public testing::Test {
protected:
    // The sway the gadget runs on.
    virtual bool StartSway() { return m_sway.Start(); }

    void SetUp() override {
        ASSERT_TRUE(StartSway()) << "sway did not come up:\n" << m_sway.Log();
        m_skin = raster::ReadPngFile(TARVIK_SKIN_PNG);
        ASSERT_TRUE(m_skin);
        ASSERT_EQ(m_skin->Width(), kWidth);
        ASSERT_EQ(m_skin->Height(), kHeight);
        // The part of the skin that differs from the background once blended
        // over it: what the screen shows of it.
        m_skinLeft = kWidth;
        m_skinTop = kHeight;
        m_skinRight = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Over(m_skin->At(x, y), Sway::kBackground) != Sway::kBackground) {
                    m_skinLeft = std::min(m_skinLeft, x);
                    m_skinTop = std::min(m_skinTop, y);
                    m_skinRight = std::max(m_skinRight, x);
                }
        m_input = Child::Spawn(
            {TARVIK_WL_INPUT, std::to_string(Sway::kWidth), std::to_string(Sway::kHeight)},
            SpawnOptions{m_sway.Env(), {}, {}, true});
        ASSERT_EQ(m_input.Ask(""), "ok") << "the input helper did not come up";
        Park();
    }

    void TearDown() override {
        m_gadget.Stop();
        m_input.Stop();
        if (!m_killedSway) {
            EXPECT_TRUE(m_sway.Running()) << "sway ended during the test:\n" << m_sway.Log();
        }
    }

    void Input(const std::string& command) { EXPECT_EQ(m_input.Ask(command), "ok") << command; }
    void ClickAt(int x, int y) {
        Input("move " + std::to_string(x) + " " + std::to_string(y));
        Input("down");
        Input("up");
        Park();
    }
    // A press at (x, y), `steps` equal moves to (x + dx, y + dy), a release.
    void Drag(int x, int y, int dx, int dy, int steps = 1) {
        Input("move " + std::to_string(x) + " " + std::to_string(y));
        Input("down");
        for (int step = 1; step <= steps; ++step)
            Input("move " + std::to_string(x + dx * step / steps) + " " +
                  std::to_string(y + dy * step / steps));
        Input("up");
        Park();
    }
    // Sway draws the cursor into what grim sees: it waits in the corner of
    // the layout, which the screenshots' checks leave out.
    void Park() {
        Input("move " + std::to_string(m_extentWidth - 1) + " " +
              std::to_string(m_extentHeight - 1));
    }
    bool InCorner(int x, int y) const {
        return x >= m_extentWidth - kCorner && y >= m_extentHeight - kCorner;
    }

    // swaymsg with these arguments; its output, or nothing if it failed.
    std::optional<std::string> Swaymsg(const std::vector<std::string>& args) {
        const std::string out = m_sway.Dir() + "/swaymsg.out";
        std::vector<std::string> argv{"swaymsg"};
        argv.insert(argv.end(), args.begin(), args.end());
        Child msg = Child::Spawn(argv, SpawnOptions{m_sway.Env(), {}, out, false});
        if (msg.WaitExit(10s) != 0)
            return std::nullopt;
        std::ifstream in(out);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The outputs sway has switched on.
    std::vector<nlohmann::json> ActiveOutputs() {
        std::vector<nlohmann::json> active;
        const auto out = Swaymsg({"-r", "-t", "get_outputs"});
        const auto all = nlohmann::json::parse(out.value_or(""), nullptr, false);
        if (all.is_array())
            for (const auto& o : all)
                if (o.value("active", false))
                    active.push_back(o);
        return active;
    }
    void Key(int code) { Input("key " + std::to_string(code)); }

    void StartGadget(const std::string& dir = TARVIK_BIN_DIR) {
        m_log = m_sway.Dir() + "/gadget.log";
        m_gadget = Child::Spawn({std::string(TARVIK_BIN_DIR) + "/Tarvik"},
                                SpawnOptions{m_sway.Env(), dir, m_log});
        ASSERT_TRUE(m_gadget.Started());
    }

    std::string GadgetLog() const {
        std::ifstream in(m_log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The output the test looks at, 0xRRGGBB per pixel.
    std::optional<raster::Bitmap> Screenshot() {
        const std::string path = m_sway.Dir() + "/shot.png";
        std::filesystem::remove(path);
        Child grim =
            Child::Spawn({"grim", "-o", m_output, path}, SpawnOptions{m_sway.Env(), {}, {}, false});
        if (grim.WaitExit(10s) != 0)
            return std::nullopt;
        return raster::ReadPngFile(path);
    }

    static std::uint32_t Rgb(const raster::Bitmap& shot, int x, int y) {
        return shot.At(x, y) & 0xFFFFFF;
    }

    // Where the gadget is: the box of what is not the background, less the
    // skin's transparent edge.
    std::optional<Rect> FindGadget(const raster::Bitmap& shot) {
        int left = shot.Width(), top = shot.Height(), right = -1, bottom = -1;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x)
                if (Rgb(shot, x, y) != Sway::kBackground && !InCorner(x, y)) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        if (right < 0)
            return std::nullopt;
        return Rect{left - m_skinLeft, top - m_skinTop, right - left + 1, bottom - top + 1};
    }

    // Skin pixels beside the panels, opaque and half-transparent, exactly as
    // the skin over the background shows them.
    bool ShowsSkin(const raster::Bitmap& shot, const Rect& at, int* halfChecked = nullptr) {
        int checked = 0, half = 0;
        for (int y = 0; y < kHeight; y += 3)
            for (int x : {0, 2, 4, 6, 10, 20, 160, 170, 180, 186, 188, 190, 192, 194}) {
                const std::uint32_t skin = m_skin->At(x, y);
                const unsigned a = skin >> 24;
                const int sx = at.x + x, sy = at.y + y;
                if (a == 0 || sx < 0 || sy < 0 || sx >= shot.Width() || sy >= shot.Height())
                    continue;
                ++checked;
                if (a != 255)
                    ++half;
                if (!Near(Rgb(shot, sx, sy), Over(skin, Sway::kBackground)))
                    return false;
            }
        if (halfChecked)
            *halfChecked = half;
        return checked > 50;
    }

    // Waits until the gadget shows, faded in; its place on the screen.
    Rect WaitForGadget() {
        Rect at;
        EXPECT_TRUE(PollUntil([&] {
            auto shot = Screenshot();
            auto found = shot ? FindGadget(*shot) : std::nullopt;
            if (!found || !ShowsSkin(*shot, *found))
                return false;
            at = *found;
            return true;
        })) << "no faded-in picture of the skin; the gadget said:\n"
            << GadgetLog();
        return at;
    }

    // Dark pixels of text on a light ground, with the in-between greys that
    // real, smoothed glyphs have.
    static bool HasText(const raster::Bitmap& shot, const Rect& r, int minimum) {
        std::vector<std::uint32_t> pixels;
        for (int y = std::max(0, r.y); y < std::min(shot.Height(), r.y + r.height); ++y)
            for (int x = std::max(0, r.x); x < std::min(shot.Width(), r.x + r.width); ++x)
                pixels.push_back(shot.At(x, y));
        return desktop::HasText(pixels, minimum);
    }

    // The sway tree's windows of app id "tarvik" (message boxes).
    struct Toplevel {
        Rect rect;
        std::string name;
        bool focused = false;
    };
    std::vector<Toplevel> Toplevels() {
        std::vector<Toplevel> found;
        m_sway.ForEachTarvikNode([&](const nlohmann::json& node) {
            const auto& r = node["rect"];
            found.push_back(Toplevel{Rect{r["x"], r["y"], r["width"], r["height"]},
                                     node.value("name", ""), node.value("focused", false)});
        });
        return found;
    }

    std::optional<Toplevel> WaitForBox() {
        std::optional<Toplevel> box;
        EXPECT_TRUE(PollUntil([&] {
            const auto all = Toplevels();
            if (all.empty())
                return false;
            box = all.front();
            return true;
        })) << "no message box";
        return box;
    }

    bool BoxShowsText(const Toplevel& box, int minimum) {
        return PollUntil([&] {
            auto shot = Screenshot();
            return shot && HasText(*shot, box.rect, minimum);
        });
    }

    // OK sits at the bottom of a box, in the middle: the lowest dark row of
    // the middle column is its frame, once the box has painted it.
    void ClickOk(const Toplevel& box) {
        const int mid = box.rect.x + box.rect.width / 2;
        int frame = -1;
        EXPECT_TRUE(PollUntil([&] {
            auto shot = Screenshot();
            if (!shot)
                return false;
            for (int y = box.rect.y + box.rect.height - 1; y > box.rect.y + 10 && frame < 0; --y)
                if (((shot->At(mid, y) >> 8) & 0xFF) < 0x50)
                    frame = y;
            return frame > 0;
        })) << "no frame of OK";
        ClickAt(mid, frame - 5);
    }

    // Enter on the gadget gives the report box, which has the keyboard.
    std::optional<Toplevel> OpenReport() {
        Key(kKeyEnter);
        auto box = WaitForBox();
        EXPECT_TRUE(box && box->name == "Tarvik");
        EXPECT_TRUE(PollUntil([&] {
            const auto all = Toplevels();
            return !all.empty() && all.front().focused;
        })) << "the box did not take the keyboard";
        return box;
    }

    // The gadget takes the keyboard on a click: a point of the skin beside
    // the panels, where a press only starts a drag.
    void FocusGadget(const Rect& at) { ClickAt(at.x + 182, at.y + 200); }

    Sway m_host; // the sway a nested m_sway runs in, if any; it outlives m_sway
    Sway m_sway;
    Child m_input;
    Child m_gadget;
    std::string m_log;
    std::optional<raster::Bitmap> m_skin;
    int m_skinLeft = 0;
    int m_skinTop = 0;
    int m_skinRight = 0;
    bool m_killedSway = false;
    std::string m_output = "HEADLESS-1";
    int m_extentWidth = Sway::kWidth; // of the pointer's absolute positions
    int m_extentHeight = Sway::kHeight;
};

TEST_F(WaylandGadgetTest, ShowsTheSkinWithRealGlyphsOnTheBottomLayer) {
    StartGadget(); // with no X display: only the native screen can show it
    const Rect at = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    auto shot = Screenshot();
    ASSERT_TRUE(shot);
    int half = 0;
    EXPECT_TRUE(ShowsSkin(*shot, at, &half));
    EXPECT_GT(half, 5) << "no half-transparent skin pixels were looked at";
    EXPECT_EQ(at.width, m_skinRight - m_skinLeft + 1) << "what shows is not the skin's size";
    // The processor's panel (top left) fills with text within a pass or two.
    EXPECT_TRUE(PollUntil([&] {
        auto s = Screenshot();
        return s && HasText(*s, Rect{at.x + 42, at.y + 45, 100, 70}, 150);
    }));
    // No window of its own in the tree: the gadget lives on a layer.
    EXPECT_TRUE(Toplevels().empty());
    EXPECT_TRUE(m_gadget.Running());
}

TEST_F(WaylandGadgetTest, AnOrdinaryWindowCoversIt) {
    StartGadget();
    const Rect at = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    Input("window ff0000"); // sway tiles it over the whole output
    EXPECT_TRUE(PollUntil([&] {
        auto shot = Screenshot();
        return shot && Rgb(*shot, at.x + 182, at.y + 200) == 0xFF0000 &&
               Rgb(*shot, at.x + 60, at.y + 60) == 0xFF0000;
    })) << "the gadget showed over an ordinary window";
    EXPECT_TRUE(m_gadget.Running());
}

TEST_F(WaylandGadgetTest, AnOutputAppearingLeavesItWhereItIs) {
    StartGadget();
    const Rect at = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(Swaymsg({"create_output"}));
    const auto outputs = ActiveOutputs();
    ASSERT_EQ(outputs.size(), 2u);
    // The pointer's absolute positions now span both outputs.
    int right = 0, bottom = 0;
    for (const auto& o : outputs) {
        right = std::max(right, o["rect"]["x"].get<int>() + o["rect"]["width"].get<int>());
        bottom = std::max(bottom, o["rect"]["y"].get<int>() + o["rect"]["height"].get<int>());
    }
    Input("extent " + std::to_string(right) + " " + std::to_string(bottom));
    // Still there on its output, and still taking the mouse: a drag moves it.
    auto shot = Screenshot();
    ASSERT_TRUE(shot);
    const auto found = FindGadget(*shot);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->x, at.x);
    EXPECT_EQ(found->y, at.y);
    EXPECT_TRUE(ShowsSkin(*shot, at));
    Drag(at.x + 182, at.y + 200, 30, 20);
    const Rect moved{at.x + 30, at.y + 20, kWidth, kHeight};
    EXPECT_TRUE(PollUntil([&] {
        auto s = Screenshot();
        return s && ShowsSkin(*s, moved);
    }));
    EXPECT_TRUE(m_gadget.Running());
}

TEST_F(WaylandGadgetTest, PressAndDragMovesThePictureAndTheInputTogether) {
    StartGadget();
    const Rect at = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    const int x = at.x + 182, y = at.y + 200;
    Drag(x, y, 200, 100, 10);
    const Rect moved{at.x + 200, at.y + 100, kWidth, kHeight};
    EXPECT_TRUE(PollUntil([&] {
        auto shot = Screenshot();
        return shot && FindGadget(*shot) && FindGadget(*shot)->x == moved.x &&
               FindGadget(*shot)->y == moved.y && ShowsSkin(*shot, moved);
    })) << "the picture did not end up 200, 100 further";
    // The input went along: a drag from the new place moves it back.
    Drag(x + 200, y + 100, -200, -100, 5);
    EXPECT_TRUE(PollUntil([&] {
        auto shot = Screenshot();
        return shot && FindGadget(*shot) && FindGadget(*shot)->x == at.x &&
               FindGadget(*shot)->y == at.y && ShowsSkin(*shot, at);
    })) << "the second drag did not bring it back";
    EXPECT_TRUE(m_gadget.Running());
}

TEST_F(WaylandGadgetTest, EnterShowsTheReportInAToplevelThatEnterAnswers) {
    StartGadget();
    const Rect at = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    for (int press = 0; press < 2; ++press) {
        FocusGadget(at);
        Key(kKeyEnter);
        const auto box = WaitForBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->name, "Tarvik");
        EXPECT_TRUE(PollUntil([&] {
            const auto all = Toplevels();
            return !all.empty() && all.front().focused;
        })) << "the box did not take the keyboard";
        EXPECT_TRUE(BoxShowsText(*box, 300)); // the report is long
        Key(kKeyEnter);
        EXPECT_TRUE(PollUntil([&] { return Toplevels().empty(); })) << "Enter did not answer it";
        EXPECT_TRUE(m_gadget.Running());
    }
    // The compositor repaints what the box covered on its next frame, not
    // when its tree says the box is gone.
    EXPECT_TRUE(PollUntil([&] {
        auto shot = Screenshot();
        return shot && ShowsSkin(*shot, at);
    })) << "the gadget did not show again once the box had gone";
}

// The box hands the keyboard back as it goes, however it is answered: the
// next Enter and Escape reach the gadget with no click on it.
TEST_F(WaylandGadgetTest, TheKeyboardComesBackWhenTheBoxCloses) {
    StartGadget();
    const Rect at = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    FocusGadget(at);
    auto box = OpenReport();
    ASSERT_TRUE(box);
    ASSERT_TRUE(BoxShowsText(*box, 300));
    ClickOk(*box);
    ASSERT_TRUE(PollUntil([&] { return Toplevels().empty(); })) << "the click did not answer it";
    ASSERT_TRUE(OpenReport()) << "Enter after a click on OK did not reach the gadget";
    Key(kKeyEnter);
    ASSERT_TRUE(PollUntil([&] { return Toplevels().empty(); })) << "Enter did not answer it";
    Key(kKeyEsc);
    EXPECT_EQ(m_gadget.WaitExit(15s), 0) << "Escape after the box did not reach the gadget\n"
                                         << GadgetLog();
}

// Taking the keyboard back steals nothing: a window opened next has it,
// and the gadget is back on the bottom layer, under that window.
TEST_F(WaylandGadgetTest, AWindowOpenedAfterTheBoxHasTheKeyboard) {
    StartGadget();
    const Rect at = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    FocusGadget(at);
    ASSERT_TRUE(OpenReport());
    Key(kKeyEnter);
    ASSERT_TRUE(PollUntil([&] { return Toplevels().empty(); })) << "Enter did not answer it";
    Input("window ff0000");
    // Over the gadget, however sway placed it: a window opened while the
    // box's container is still going may float beside it.
    ASSERT_TRUE(Swaymsg(
        {"[title=\"ordinary window\"]", "floating", "enable,", "move", "position", "0", "0"}));
    EXPECT_TRUE(PollUntil([&] { return m_input.Ask("focus") == "focus yes"; }))
        << "the window did not get the keyboard";
    Key(kKeyEsc);
    EXPECT_EQ(m_input.Ask("keys"), "keys 1") << "Escape did not reach the window";
    EXPECT_TRUE(m_gadget.Running());
    EXPECT_TRUE(PollUntil([&] {
        auto shot = Screenshot();
        return shot && Rgb(*shot, at.x + 182, at.y + 200) == 0xFF0000 &&
               Rgb(*shot, at.x + 60, at.y + 60) == 0xFF0000;
    })) << "the gadget stayed above the window";
}

TEST_F(WaylandGadgetTest, EscapeEndsItWithStatusZero) {
    StartGadget();
    const Rect at = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    FocusGadget(at);
    Key(kKeyEsc);
    EXPECT_EQ(m_gadget.WaitExit(15s), 0) << GadgetLog();
    EXPECT_TRUE(PollUntil([&] {
        auto shot = Screenshot();
        return shot && !FindGadget(*shot);
    })) << "the picture stayed";
}

TEST_F(WaylandGadgetTest, ALostCompositorEndsItWithOneLineAndAFailure) {
    StartGadget();
    WaitForGadget();
    ASSERT_FALSE(HasFailure());
    m_input.Stop();
    m_killedSway = true;
    m_sway.Kill();
    const int status = m_gadget.WaitExit(15s);
    EXPECT_NE(status, -1) << "it kept running without its compositor";
    EXPECT_NE(status, 0);
    EXPECT_LT(status, 128) << "a signal ended it";
    const std::string log = GadgetLog();
    EXPECT_EQ(log.rfind("Tarvik: ", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(WaylandGadgetTest, WithoutTheLibraryTheNotFoundBoxComesFirst) {
    const std::string dir = m_sway.Dir() + "/nolib";
    std::filesystem::create_directories(dir);
    StartGadget(dir);
    ASSERT_TRUE(WaitForBox());
    std::optional<Toplevel> box;
    ASSERT_TRUE(PollUntil([&] {
        const auto all = Toplevels();
        if (all.size() != 1)
            return false;
        box = all.front();
        auto shot = Screenshot();
        return shot && HasText(*shot, box->rect, 40);
    })) << "the box shows no text";
    EXPECT_EQ(box->name, "Tarvik");
    auto shot = Screenshot();
    ASSERT_TRUE(shot);
    // Nothing of the gadget yet: only the box differs from the background.
    int outside = 0;
    for (int y = 0; y < shot->Height(); y += 4)
        for (int x = 0; x < shot->Width(); x += 4) {
            const bool inBox = x >= box->rect.x && x < box->rect.x + box->rect.width &&
                               y >= box->rect.y && y < box->rect.y + box->rect.height;
            if (!inBox && !InCorner(x, y) && Rgb(*shot, x, y) != Sway::kBackground)
                ++outside;
        }
    EXPECT_EQ(outside, 0) << "something showed beside the box (at " << box->rect.x << ","
                          << box->rect.y << " " << box->rect.width << "x" << box->rect.height
                          << ") before it was answered";
    ClickOk(*box);
    EXPECT_TRUE(PollUntil([&] { return Toplevels().empty(); })) << "the click did not answer it";
    WaitForGadget();
    EXPECT_TRUE(m_gadget.Running());
}

// Sway in windows of another sway, whose outputs can go away.
class WaylandOutputsTest : public WaylandGadgetTest {
protected:
    bool StartSway() override {
        m_output = "WL-1";
        return m_host.Start(Sway::HostConfig()) && m_sway.StartNested(m_host);
    }
};

// Its output unplugged, it comes back on the one that is left, where it
// was, and takes the mouse there.
TEST_F(WaylandOutputsTest, ItsOutputGoingAwayBringsItBackOnTheOneLeft) {
    StartGadget();
    const Rect at = WaitForGadget();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(Swaymsg({"create_output"}));
    ASSERT_TRUE(PollUntil([&] { return ActiveOutputs().size() == 2; }));
    ASSERT_TRUE(m_host.Unplug("WL-1"));
    std::vector<nlohmann::json> outputs;
    ASSERT_TRUE(PollUntil([&] { return (outputs = ActiveOutputs()).size() == 1; }))
        << "WL-1 did not go away";
    m_output = outputs.front()["name"].get<std::string>();
    ASSERT_EQ(m_output, "WL-2");
    m_extentWidth = outputs.front()["rect"]["width"].get<int>();
    m_extentHeight = outputs.front()["rect"]["height"].get<int>();
    Input("extent " + std::to_string(m_extentWidth) + " " + std::to_string(m_extentHeight));
    Park();
    EXPECT_TRUE(PollUntil([&] {
        auto shot = Screenshot();
        const auto found = shot ? FindGadget(*shot) : std::nullopt;
        return found && found->x == at.x && found->y == at.y && ShowsSkin(*shot, at);
    })) << "it did not show again on WL-2; the gadget said:\n"
        << GadgetLog();
    ASSERT_TRUE(m_gadget.Running()) << GadgetLog();
    Drag(at.x + 182, at.y + 200, 30, 20);
    const Rect moved{at.x + 30, at.y + 20, kWidth, kHeight};
    EXPECT_TRUE(PollUntil([&] {
        auto shot = Screenshot();
        return shot && ShowsSkin(*shot, moved);
    })) << "a drag on the output left did not move it";
    EXPECT_TRUE(m_gadget.Running());
}

} // namespace
