// The Debian package as a user meets it: checked by lintian, resolved by apt
// against the machine's Debian archives, and unpacked into a folder of its
// own whose tarvik command must bring the gadget up, panels filled, on an X
// server of the test's own. The package_build fixture builds the .deb from
// this tree; nothing is installed.

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <raster/Png.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// X11 last: its macros (None, Bool, ...) must not reach the headers above.
#include "X11Windows.h"
#include "XServer.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace std::chrono_literals;
using desktop::Child;
using desktop::Geometry;
using desktop::HasText;
using desktop::PollUntil;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = desktop::kSkinWidth;
constexpr int kHeight = desktop::kSkinHeight;

struct Result {
    int status = -1;
    std::string output;
};

// A shell command's exit status and everything it wrote.
Result Shell(const std::string& command) {
    Result r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.erase(s.begin());
    return s;
}

// The one package that the fixture built.
std::string Deb() {
    std::vector<std::string> debs;
    for (const auto& entry : fs::directory_iterator(TARVIK_DEB_DIR))
        if (entry.path().extension() == ".deb" &&
            entry.path().filename().string().rfind("tarvik_", 0) == 0)
            debs.push_back(entry.path().string());
    return debs.size() == 1 ? debs[0] : std::string();
}

std::string Field(const std::string& deb, const std::string& name) {
    return Trim(Shell("dpkg-deb -f '" + deb + "' " + name).output);
}

// The package names of a relation field, every alternative included:
// "libc6 (>= 2.34), a | b" gives libc6, a, b.
std::set<std::string> Names(const std::string& relations) {
    std::set<std::string> names;
    std::string name;
    bool inVersion = false;
    for (const char c : relations + ",") {
        if (c == '(')
            inVersion = true;
        else if (c == ')')
            inVersion = false;
        else if (!inVersion && (c == ',' || c == '|')) {
            name = Trim(name);
            if (!name.empty())
                names.insert(name.substr(0, name.find(':'))); // an arch qualifier
            name.clear();
        } else if (!inVersion)
            name += c;
    }
    return names;
}

TEST(Package, LintianFindsNoErrors) {
    const std::string deb = Deb();
    ASSERT_FALSE(deb.empty()) << "no single tarvik_*.deb in " << TARVIK_DEB_DIR;
    const Result lint = Shell("lintian --fail-on error '" + deb + "'");
    std::istringstream lines(lint.output);
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        if (line.rfind("W: ", 0) == 0)
            std::printf("lintian: %s\n", line.c_str()); // named in the run's log
    }
    EXPECT_EQ(lint.status, 0) << lint.output;
}

TEST(Package, ControlFieldsNameTheGadgetAndWhatItNeeds) {
    const std::string deb = Deb();
    ASSERT_FALSE(deb.empty());
    EXPECT_EQ(Field(deb, "Package"), "tarvik");
    EXPECT_EQ(Field(deb, "Version"), TARVIK_VERSION);
    EXPECT_EQ(Field(deb, "Architecture"), Trim(Shell("dpkg --print-architecture").output));

    // The libraries' packages come from dpkg-shlibdeps, so they show that it
    // ran; the font and the drive-health tools are named by hand.
    const std::set<std::string> depends = Names(Field(deb, "Depends"));
    for (const char* needed : {"libc6", "libstdc++6", "libpng16-16", "libfreetype6",
                               "libfontconfig1", "libx11-6", "fonts-wqy-zenhei"})
        EXPECT_TRUE(depends.count(needed)) << needed << " missing from Depends";
    const std::set<std::string> recommends = Names(Field(deb, "Recommends"));
    // sd-bus is loaded at run time, out of dpkg-shlibdeps' sight.
    for (const char* wanted : {"smartmontools", "udisks2", "libsystemd0"})
        EXPECT_TRUE(recommends.count(wanted)) << wanted << " missing from Recommends";

    // Nothing runs at install or removal: the libraries are private, so
    // ldconfig has nothing to do, and a postrm would leave the package in
    // state "rc" after `apt remove`.
    const std::string info = Shell("dpkg-deb --info '" + deb + "'").output;
    for (const char* script : {"preinst", "postinst", "prerm", "postrm"})
        EXPECT_EQ(info.find(script), std::string::npos) << script << " in\n" << info;
}

TEST(Package, AptResolvesEveryDependencyFromDebian) {
    const std::string deb = Deb();
    ASSERT_FALSE(deb.empty());
    const Result sim =
        Shell("apt-get install --simulate -o APT::Install-Recommends=true '" + deb + "'");
    EXPECT_EQ(sim.status, 0) << sim.output;
    EXPECT_NE(sim.output.find("Inst tarvik "), std::string::npos) << sim.output;

    // Whether installed here or not, every package named must be offered by
    // one of the machine's Debian archives (apt-cache madison leaves out
    // what only dpkg's own database knows). apt-get above passes over a
    // recommendation that nothing offers; this does not.
    std::set<std::string> names = Names(Field(deb, "Depends"));
    names.merge(Names(Field(deb, "Recommends")));
    ASSERT_FALSE(names.empty());
    std::string all;
    for (const std::string& name : names)
        all += " '" + name + "'";
    // "   libc6 | 2.36-9+deb12u14 | http://deb.debian.org/debian bookworm/main amd64 Packages"
    const Result madison = Shell("apt-cache madison" + all);
    for (const std::string& name : names) {
        bool offered = false;
        std::istringstream lines(madison.output);
        std::string line;
        while (std::getline(lines, line)) {
            line = Trim(line);
            offered |= line.rfind(name + " |", 0) == 0 && line.find("debian") != std::string::npos;
        }
        EXPECT_TRUE(offered) << name << " is offered by no Debian archive:\n" << madison.output;
    }
}

// The unpacked package on an X server of the test's own.
class UnpackedTest : public testing::Test {
protected:
    void SetUp() override {
        m_deb = Deb();
        ASSERT_FALSE(m_deb.empty());
        char pattern[] = "/tmp/tarvik-package-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        const Result unpack = Shell("dpkg-deb -x '" + m_deb + "' '" + m_root.string() + "'");
        ASSERT_EQ(unpack.status, 0) << unpack.output;
        m_skin = raster::ReadPngFile(TARVIK_SKIN_PNG);
        ASSERT_TRUE(m_skin);
        ASSERT_TRUE(m_server.Start()) << "Xvfb did not start";
        m_dpy = m_server.Dpy();
    }

    void TearDown() override {
        m_gadget.Stop();
        if (!m_root.empty())
            fs::remove_all(m_root);
    }

    // The gadget's display window, where it stands.
    std::optional<Geometry> DisplayWindow(pid_t pid) {
        return desktop::Viewable(m_dpy, desktop::DisplayWindowOf(m_dpy, pid));
    }

    std::vector<std::uint32_t> Grab(const Geometry& g) { return desktop::GrabRoot(m_dpy, g); }

    // Opaque skin pixels beside the panels, as tests/desktop checks them.
    bool ShowsSkin(const Geometry& at) {
        return desktop::ShowsSkin(Grab(Geometry{at.x, at.y, kWidth, kHeight}),
                                  [&](int x, int y) { return m_skin->At(x, y); });
    }

    std::string m_deb;
    fs::path m_root;
    desktop::XServer m_server;
    Display* m_dpy = nullptr;
    Child m_gadget;
    std::optional<raster::Bitmap> m_skin;
};

TEST_F(UnpackedTest, HoldsTheCommandMenuEntryIconsAndManual) {
    for (const char* path :
         {"usr/bin/tarvik", "usr/lib/tarvik/Tarvik", "usr/lib/tarvik/OpenHardwareMonitorLib.dll",
          "usr/lib/tarvik/ComputerZ_HardwareDll.dll", "usr/share/applications/tarvik.desktop",
          "usr/share/icons/hicolor/16x16/apps/tarvik.png",
          "usr/share/icons/hicolor/32x32/apps/tarvik.png",
          "usr/share/icons/hicolor/48x48/apps/tarvik.png", "usr/share/man/man1/tarvik.1.gz",
          "usr/share/doc/tarvik/copyright", "usr/share/doc/tarvik/changelog.gz"})
        EXPECT_TRUE(fs::is_regular_file(m_root / path)) << path;
    EXPECT_EQ(::access((m_root / "usr/bin/tarvik").c_str(), X_OK), 0);
    // The menu entry starts the command, which finds the gadget's folder.
    const Result exec = Shell("grep -x 'Exec=tarvik' '" +
                              (m_root / "usr/share/applications/tarvik.desktop").string() + "'");
    EXPECT_EQ(exec.status, 0) << "the menu entry does not start tarvik";
}

TEST_F(UnpackedTest, CommandStartsTheGadgetFromItsFolderWithFilledPanels) {
    const fs::path folder = m_root / "usr/lib/tarvik";
    const std::string log =
        (fs::temp_directory_path() / ("tarvik-package-" + std::to_string(::getpid()) + ".log"))
            .string();
    // Started elsewhere: only the command's change of folder lets the gadget
    // find its hardware-monitor library. Without it a message box would come
    // first and the gadget would not show.
    m_gadget = Child::Spawn({(m_root / "usr/bin/tarvik").string()},
                            {.env = {m_server.DisplayEnv()}, .dir = "/", .output = log});
    ASSERT_TRUE(m_gadget.Started());
    const pid_t pid = m_gadget.Pid();

    Geometry g;
    ASSERT_TRUE(PollUntil([&] {
        const auto at = DisplayWindow(pid);
        if (!at)
            return false;
        g = *at;
        return ShowsSkin(g);
    })) << "no faded-in picture of the skin";
    EXPECT_EQ(g.width, kWidth);
    EXPECT_EQ(g.height, kHeight);
    // The processor's panel (top left) is written by the hardware-monitor
    // collector alone; its caption "CPU" has far fewer dark pixels.
    EXPECT_TRUE(PollUntil([&] {
        return HasText(Grab(Geometry{g.x + 42, g.y + 45, 100, 70}), 150);
    })) << "the processor's panel did not fill";

    // The unpacked gadget runs, in its own folder, with its own libraries.
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec), folder / "Tarvik");
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec), folder);
    const Result maps = Shell("cat /proc/" + std::to_string(pid) + "/maps");
    for (const char* library : {"OpenHardwareMonitorLib.dll", "ComputerZ_HardwareDll.dll"})
        EXPECT_NE(maps.output.find((folder / library).string()), std::string::npos)
            << library << " was not loaded from the unpacked folder";
    EXPECT_TRUE(m_gadget.Running());
    fs::remove(log);
}

} // namespace
