// The gadget in its session: a kill, Ctrl+C or a logout close it as its user
// would, a machine without a Chinese font is told what to install, and its
// threads share one processor. On an Xvfb of the test's own, with a vendor
// library that says when "Finit" runs.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sysread/OneProcessor.h>
#include <vector>

#include <sched.h>

// X11 last: its macros (None, Bool, ...) must not reach the headers above.
#include "Desktop.h"

using namespace std::chrono_literals;
using desktop::Child;
using desktop::Kind;
using desktop::PollUntil;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountLinesWith(const std::string& text, const std::string& what) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(what) != std::string::npos;
    return count;
}

// Each thread's Cpus_allowed_list.
std::vector<std::string> ThreadProcessors(pid_t pid) {
    std::vector<std::string> lists;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream status(ReadFile(task.path() / "status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Cpus_allowed_list:", 0) == 0)
                lists.push_back(line.substr(line.find_first_not_of(" \t", 18)));
    }
    return lists;
}

bool OnProcessors(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

class SessionTest : public testing::Test {
protected:
    SessionTest() : m_desktop(Kind::NoWm) {}

    void SetUp() override {
        const std::string error = m_desktop.Start();
        ASSERT_TRUE(error.empty()) << error;
        m_dpy = m_desktop.Dpy();
        // The gadget beside the probe, which it loads from its own folder
        // before the real library.
        m_dir = fs::temp_directory_path() /
                ("tarvik-session-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "empty");
        for (const auto& [from, name] : std::vector<std::pair<fs::path, std::string>>{
                 {fs::path(TARVIK_BIN_DIR) / "Tarvik", "Tarvik"},
                 {fs::path(TARVIK_BIN_DIR) / "OpenHardwareMonitorLib.dll",
                  "OpenHardwareMonitorLib.dll"},
                 {fs::path(TARVIK_PROBE_DIR) / "ComputerZ_HardwareDll.dll",
                  "ComputerZ_HardwareDll.dll"}}) {
            std::error_code linked;
            fs::create_hard_link(from, m_dir / name, linked);
            if (linked)
                fs::copy_file(from, m_dir / name);
        }
        m_finit = m_dir / "finit";
        m_log = m_dir / "gadget.log";
    }

    void TearDown() override {
        m_gadget.Stop();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // Starts the gadget in `cwd` (its folder: the hardware-monitoring
    // library is there) with `env` added to the client's.
    void StartGadget(const std::vector<std::string>& env = {}, const fs::path& cwd = {}) {
        std::vector<std::string> all = m_desktop.ClientEnv();
        all.push_back("TARVIK_PROBE_FINIT=" + m_finit.string());
        all.insert(all.end(), env.begin(), env.end());
        m_gadget = Child::Spawn(
            {(m_dir / "Tarvik").string()},
            {.env = all, .dir = (cwd.empty() ? m_dir : cwd).string(), .output = m_log.string()});
        ASSERT_TRUE(m_gadget.Started());
    }

    struct Shown {
        ::Window window;
        desktop::Geometry at;
    };

    // The gadget's top-level windows on the screen: the display window
    // (override-redirect), or the others (the dialog, a box).
    std::vector<Shown> ShownWindows(bool overrideRedirect) {
        const Atom netPid = XInternAtom(m_dpy, "_NET_WM_PID", False);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        std::vector<Shown> out;
        if (!XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &n))
            return out;
        for (unsigned i = 0; i < n; ++i) {
            const auto pid = m_desktop.Cardinals(children[i], netPid);
            XWindowAttributes a{};
            if (!pid.empty() && pid[0] == m_gadget.Pid() &&
                XGetWindowAttributes(m_dpy, children[i], &a) && a.map_state == IsViewable &&
                (a.override_redirect != 0) == overrideRedirect)
                out.push_back({children[i], {a.x, a.y, a.width, a.height}});
        }
        if (children)
            XFree(children);
        return out;
    }

    bool ShowsAWindow(bool overrideRedirect) { return !ShownWindows(overrideRedirect).empty(); }

    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Child xdo = m_desktop.Spawn(args);
        ASSERT_EQ(xdo.WaitExit(10s), 0) << "xdotool " << args[1] << " failed";
    }

    desktop::Desktop m_desktop;
    Display* m_dpy = nullptr;
    fs::path m_dir;
    fs::path m_finit;
    fs::path m_log;
    Child m_gadget;
};

// A kill, Ctrl+C and a logout each close the gadget as WM_CLOSE does: the
// teardown runs, "Finit" included, and the status is 0.
TEST_F(SessionTest, EachTerminationSignalClosesTheGadgetThroughItsTeardown) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove(m_finit);
        StartGadget();
        ASSERT_TRUE(PollUntil([&] { return ShowsAWindow(true); })) << "the gadget did not show";
        m_gadget.Signal(sig);
        EXPECT_EQ(m_gadget.WaitExit(20s), 0);
        EXPECT_EQ(ReadFile(m_finit), "Finit\n");
        EXPECT_EQ(CountLinesWith(ReadFile(m_log), "fonts-noto-cjk"), 0) << ReadFile(m_log);
        m_gadget.Stop();
    }
}

// Over the "not found" box: the box is answered and the gadget still closes
// through its teardown.
TEST_F(SessionTest, ATerminationSignalOverTheFirstBoxClosesBoth) {
    StartGadget({}, m_dir / "empty");
    ASSERT_TRUE(PollUntil([&] { return ShowsAWindow(false); })) << "no box";
    ASSERT_FALSE(ShowsAWindow(true));
    m_gadget.Signal(SIGTERM);
    EXPECT_EQ(m_gadget.WaitExit(20s), 0);
    EXPECT_EQ(ReadFile(m_finit), "Finit\n");
}

// Over the report's box, which the gadget's own handler is waiting on.
TEST_F(SessionTest, ATerminationSignalOverTheReportClosesBoth) {
    StartGadget();
    ASSERT_TRUE(PollUntil([&] { return ShowsAWindow(true); })) << "no gadget";
    const desktop::Geometry at = ShownWindows(true).at(0).at;
    // A click beside the panels gives it the keyboard; Enter opens the report.
    Xdo({"mousemove", std::to_string(at.x + 182), std::to_string(at.y + 200), "click", "1"});
    ASSERT_TRUE(PollUntil([&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_dpy, &focus, &revert);
        for (const Shown& shown : ShownWindows(false))
            if (shown.window == focus)
                return true;
        return false;
    })) << "the click did not reach the dialog";
    Xdo({"key", "Return"});
    ASSERT_TRUE(PollUntil([&] { return ShownWindows(false).size() == 2; })) << "no report";
    m_gadget.Signal(SIGTERM);
    EXPECT_EQ(m_gadget.WaitExit(20s), 0);
    EXPECT_EQ(ReadFile(m_finit), "Finit\n");
}

// A teardown that hangs does not hold the session: the second signal ends
// the process at once, as the signal does.
TEST_F(SessionTest, ASecondSignalEndsAHangingTeardownAtOnce) {
    StartGadget({"TARVIK_PROBE_HANG=1"});
    ASSERT_TRUE(PollUntil([&] { return ShowsAWindow(true); })) << "the gadget did not show";
    m_gadget.Signal(SIGTERM);
    ASSERT_TRUE(PollUntil([&] { return ReadFile(m_finit) == "Finit\n"; }))
        << "the teardown did not reach Finit";
    EXPECT_TRUE(m_gadget.Running());
    m_gadget.Signal(SIGTERM);
    EXPECT_EQ(m_gadget.WaitExit(5s), 128 + SIGTERM);
}

// The collectors hand their texts to the UI thread and wait: all four
// threads run on one processor, one of those the gadget was started with.
TEST_F(SessionTest, AllItsThreadsRunOnOneOfTheProcessorsItWasGiven) {
    const std::vector<int> mine = sysread::AllowedProcessors();
    ASSERT_FALSE(mine.empty());
    for (const std::vector<int>& given : {mine, std::vector<int>{mine.back()}}) {
        SCOPED_TRACE("started on " + std::to_string(given.size()) + " processor(s)");
        // A child inherits the processors of the thread that forks it (and
        // dies with that thread: this one, given those processors for the
        // fork only).
        ASSERT_TRUE(OnProcessors(given));
        StartGadget();
        ASSERT_TRUE(OnProcessors(mine));
        std::vector<std::string> lists;
        ASSERT_TRUE(PollUntil([&] {
            lists = ThreadProcessors(m_gadget.Pid());
            return lists.size() >= 4;
        })) << "the collectors did not start";
        const std::string first = lists.front();
        EXPECT_EQ(std::count(lists.begin(), lists.end(), first),
                  static_cast<std::ptrdiff_t>(lists.size()));
        const int cpu = std::atoi(first.c_str());
        EXPECT_EQ(first, std::to_string(cpu)) << "not one processor";
        EXPECT_NE(std::find(given.begin(), given.end(), cpu), given.end()) << first;
        m_gadget.Stop();
    }
}

// Without a font that has the panels' Chinese, the user is told once what to
// install instead of seeing boxes for characters.
TEST_F(SessionTest, WithoutAChineseFontItSaysOnceWhichPackagesToInstall) {
    const fs::path config = m_dir / "fonts.conf";
    {
        std::ofstream out(config);
        out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
            << "<fontconfig>\n  <dir>" << TARVIK_LATIN_FONT_DIR << "</dir>\n"
            << "  <cachedir>" << (m_dir / "fontcache").string() << "</cachedir>\n"
            << "</fontconfig>\n";
    }
    StartGadget({"FONTCONFIG_FILE=" + config.string()});
    ASSERT_TRUE(PollUntil([&] { return ShowsAWindow(true); })) << "the gadget did not show";
    // Panels are written (and fonts opened for them) within a pass or two.
    ASSERT_TRUE(PollUntil([&] { return CountLinesWith(ReadFile(m_log), "fonts-noto-cjk") > 0; }))
        << ReadFile(m_log);
    m_gadget.Signal(SIGTERM);
    EXPECT_EQ(m_gadget.WaitExit(20s), 0);
    const std::string log = ReadFile(m_log);
    EXPECT_EQ(CountLinesWith(log, "fonts-noto-cjk"), 1) << log;
    EXPECT_EQ(CountLinesWith(log, "fonts-wqy-zenhei"), 1) << log;
    EXPECT_EQ(log.rfind("Tarvik: ", 0), 0u) << log;
}

} // namespace
