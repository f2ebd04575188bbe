#include "SensorRows.h"
#include "TestTree.h"

#include <Graphics.h>
#include <Nvml.h>

#include <hwlib/Computer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

using namespace hwlib_test;
using ohm::HardwareType;
using ohm::SensorType;

namespace {

// The graphics group alone, opened and updated once.
class Gpus {
public:
    Gpus() {
        m_computer.GPUEnabled(true);
        m_computer.Open();
        Update();
    }
    void Update() {
        for (ohm::IHardware* item : m_computer.Hardware())
            item->Update();
    }
    std::vector<ohm::IHardware*> Items() const { return m_computer.Hardware(); }
    ohm::Computer& Computer() { return m_computer; }

private:
    ohm::Computer m_computer;
};

// The stand-in NVML's script: a file of the test's own, or the fixture's.
class NvmlScript {
public:
    NvmlScript() : m_path(fs::temp_directory_path() / ("nvml-" + std::to_string(::getpid()))) {}
    ~NvmlScript() {
        ::unsetenv("FAKE_NVML_SCRIPT");
        fs::remove(m_path);
    }
    void Write(const std::string& text) {
        std::ofstream(m_path, std::ios::trunc) << text;
        ::setenv("FAKE_NVML_SCRIPT", m_path.c_str(), 1);
    }
    static void Use(const fs::path& path) { ::setenv("FAKE_NVML_SCRIPT", path.c_str(), 1); }

private:
    fs::path m_path;
};

// How many NVML initialisations are open, asked of the stand-in if it is
// loaded at all; -1 when it is not.
int OpenNvmlInits() {
    void* handle = ::dlopen("libnvidia-ml.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return -1;
    auto* inits = reinterpret_cast<int (*)()>(::dlsym(handle, "FakeNvmlOpenInits"));
    const int open = inits ? inits() : -2;
    ::dlclose(handle);
    return open;
}

class Graphics : public ::testing::Test {
protected:
    void TearDown() override {
        ohm::SetRootDirectory("/");
        hwlib::NvmlLibrary::SetFileName("libnvidia-ml.so.1");
        hwlib::Graphics::SetClock(nullptr);
    }
    NvmlScript m_script;
};

} // namespace

TEST_F(Graphics, NvidiaDesktopThroughNvml) {
    ohm::SetRootDirectory(Fixture("desktop-b650-rtx4070"));
    NvmlScript::Use(Fixture("desktop-b650-rtx4070") / "nvml");
    Gpus gpus;
    const auto items = gpus.Items();
    ASSERT_EQ(items.size(), 1u); // no hwmon chip of its own: NVML alone
    EXPECT_EQ(items[0]->Name(), "NVIDIA GeForce RTX 4070");
    EXPECT_EQ(items[0]->HardwareType(), HardwareType::GpuFamilyA);
    ExpectRows(*items[0], {{"GPU Core", SensorType::Temperature, 41.0f},
                           {"GPU Core", SensorType::Load, 12.0f},
                           {"GPU Memory Controller", SensorType::Load, 7.0f},
                           {"GPU Memory", SensorType::Load, 100.0f * 1073741824 / 12878610432},
                           {"GPU Fan", SensorType::Control, 30.0f},
                           {"GPU Core", SensorType::Clock, 2475.0f},
                           {"GPU Memory", SensorType::Clock, 10501.0f}});
    const std::string report = items[0]->GetReport();
    EXPECT_NE(report.find("Graphics: NVIDIA GeForce RTX 4070\r\n"), std::string::npos);
    EXPECT_NE(report.find("GPU Fan"), std::string::npos);
}

TEST_F(Graphics, NvmlValuesFollowTheCardAndALostCardReadsEmpty) {
    m_script.Write("card NVIDIA GeForce GTX 1650\ntemperature 50\nutilization 3 1\n");
    Gpus gpus;
    ohm::IHardware& card = *gpus.Items().at(0);
    // A card that gave no fan or clock reading at the start has no such sensor.
    ExpectRows(card, {{"GPU Core", SensorType::Temperature, 50.0f},
                      {"GPU Core", SensorType::Load, 3.0f},
                      {"GPU Memory Controller", SensorType::Load, 1.0f}});

    m_script.Write("card NVIDIA GeForce GTX 1650\ntemperature 63\nutilization 98 40\n");
    gpus.Update();
    ExpectRows(card, {{"GPU Core", SensorType::Temperature, 63.0f},
                      {"GPU Core", SensorType::Load, 98.0f},
                      {"GPU Memory Controller", SensorType::Load, 40.0f}});

    m_script.Write("card NVIDIA GeForce GTX 1650\nlost\ntemperature 63\nutilization 98 40\n");
    gpus.Update();
    ExpectRows(card, {{"GPU Core", SensorType::Temperature, std::nullopt},
                      {"GPU Core", SensorType::Load, std::nullopt},
                      {"GPU Memory Controller", SensorType::Load, std::nullopt}});
}

TEST_F(Graphics, WhatNvmlDoesNotGiveMakesNoItem) {
    const std::string unterminated(96 * 2, '4'); // 96 'D's, no terminator
    struct Case {
        const char* script; // nullptr: the driver is not loaded
        std::vector<std::string> names;
    } cases[] = {
        {nullptr, {}},
        {"init-error 9\ncard NVIDIA GeForce RTX 3060\ntemperature 40\n", {}},
        {"", {}}, // the driver runs, no card
        // The first card is not handed out (another user's, or lost at start).
        {"card NVIDIA A2\nhandle-error 4\ncard NVIDIA T400\ntemperature 40\n", {"NVIDIA T400"}},
        {"card   \ntemperature 40\n", {"NVIDIA Graphics #1"}},
        {"card x\nraw-name 2020525458203330393009000000\n", {"RTX 3090"}},
    };
    for (const auto& c : cases) {
        if (c.script)
            m_script.Write(c.script);
        else
            ::unsetenv("FAKE_NVML_SCRIPT");
        Gpus gpus;
        std::vector<std::string> names;
        for (auto* item : gpus.Items())
            names.push_back(item->Name());
        EXPECT_EQ(names, c.names) << (c.script ? c.script : "(no driver)");
    }

    // A name that fills NVML's whole buffer without a terminator stays
    // inside it.
    m_script.Write("card x\nraw-name " + unterminated + "\n");
    Gpus gpus;
    ASSERT_EQ(gpus.Items().size(), 1u);
    EXPECT_EQ(gpus.Items()[0]->Name(), std::string(96, 'D'));
}

TEST_F(Graphics, NvmlIsLoadedOnlyByItsBareNameAndLetGoOnClose) {
    m_script.Write("card NVIDIA GeForce RTX 4070\ntemperature 41\n");
    {
        Gpus one;
        Gpus two;
        EXPECT_EQ(one.Items().size(), 1u);
        EXPECT_EQ(OpenNvmlInits(), 2);
        one.Computer().Close();
        EXPECT_EQ(OpenNvmlInits(), 1);
        one.Computer().GPUEnabled(false);
        one.Computer().Open();
        EXPECT_EQ(OpenNvmlInits(), 1);
    }
    EXPECT_EQ(OpenNvmlInits(), -1); // shut down and unloaded

    // Not installed.
    hwlib::NvmlLibrary::SetFileName("libtarvik-no-such-nvml.so.1");
    EXPECT_TRUE(Gpus().Items().empty());

    // A copy in the current directory is never loaded, by its bare name or
    // by a relative path.
    TestTree tree;
    const fs::path here = fs::current_path();
    fs::copy_file(FAKE_NVML_PATH, tree.Path("/libtarvik-cwd-nvml.so.1"));
    ASSERT_EQ(::chdir(tree.Root().c_str()), 0);
    for (const char* name : {"libtarvik-cwd-nvml.so.1", "./libtarvik-cwd-nvml.so.1"}) {
        hwlib::NvmlLibrary::SetFileName(name);
        EXPECT_TRUE(Gpus().Items().empty()) << name;
    }
    ASSERT_EQ(::chdir(here.c_str()), 0);
}

namespace {

std::chrono::steady_clock::time_point g_now;
std::chrono::steady_clock::time_point FakeNow() {
    return g_now;
}

} // namespace

TEST_F(Graphics, IntelArcOnI915) {
    TestTree tree("desktop-z790-arc-a750");
    hwlib::Graphics::SetClock(FakeNow);
    const std::string energy =
        "/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/0000:02:01.0/0000:03:00.0/hwmon/"
        "hwmon3/energy1_input";
    Gpus gpus;
    const auto items = gpus.Items();
    // The processor's own graphics has no sensor: no item for it.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->Name(), "Graphics 8086:56a1 (i915)");
    // i915 gives no temperature; the power needs two readings of the energy.
    ExpectRows(*items[0],
               {{"GPU Fan", SensorType::Fan, 1218.0f}, {"GPU Power", SensorType::Power, {}}});

    g_now += std::chrono::seconds(2);
    tree.Write(energy, "1221393553\n"); // 100 J more in 2 s
    gpus.Update();
    ExpectRows(*items[0],
               {{"GPU Fan", SensorType::Fan, 1218.0f}, {"GPU Power", SensorType::Power, 50.0f}});

    // A counter that goes back, or cannot be read, gives no power for that
    // pass, and the next pass counts from there.
    struct Step {
        const char* text; // nullptr: the file is gone
        std::optional<float> watts;
    } steps[] = {{"5000000\n", {}},
                 {"9000000\n", 2.0f},
                 {nullptr, {}},
                 {"13000000\n", {}},
                 {"15000000\n", 1.0f}};
    for (const auto& step : steps) {
        g_now += std::chrono::seconds(2);
        if (step.text)
            tree.Write(energy, step.text);
        else
            tree.Remove(energy);
        gpus.Update();
        const auto value = items[0]->Sensors()[1]->Value();
        ASSERT_EQ(value.has_value(), step.watts.has_value()) << (step.text ? step.text : "gone");
        if (value) {
            EXPECT_NEAR(*value, *step.watts, 1e-4);
        }
    }
}

TEST_F(Graphics, IntelArcOnXe) {
    TestTree tree("desktop-b760-arc-b580");
    Gpus gpus;
    const auto items = gpus.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->Name(), "Graphics 8086:e20b (xe)");
    EXPECT_EQ(items[0]->HardwareType(), HardwareType::GpuFamilyB);
    // Two fan channels read 0 although a fan turns: that is what the driver
    // says (two fans on one tach line), not something to hide.
    ExpectRows(*items[0], {{"GPU Package", SensorType::Temperature, 44.0f},
                           {"GPU Memory", SensorType::Temperature, 52.0f},
                           {"GPU Fan", SensorType::Fan, 1543.0f},
                           {"GPU Fan #2", SensorType::Fan, 0.0f},
                           {"GPU Fan #3", SensorType::Fan, 0.0f},
                           {"GPU Power", SensorType::Power, {}}});
}

TEST_F(Graphics, GraphicsWithoutSensorsInventNothing) {
    TestTree tree;
    // An integrated chip whose driver registers hwmon but offers no reading,
    // and an AMD card with three temperatures, one of which cannot be read.
    const std::string igpu = "/sys/devices/pci0000:00/0000:00:02.0";
    tree.Write(igpu + "/hwmon/hwmon0/name", "xe\n");
    fs::create_directory_symlink("../..", tree.Path(igpu + "/hwmon/hwmon0/device"));
    fs::create_directories(tree.Path("/sys/class/hwmon"));
    fs::create_directory_symlink("../../devices/pci0000:00/0000:00:02.0/hwmon/hwmon0",
                                 tree.Path("/sys/class/hwmon/hwmon0"));
    const std::string amd = "/sys/devices/pci0000:00/0000:00:03.1/0000:0b:00.0";
    tree.Write(amd + "/hwmon/hwmon1/name", "amdgpu\n");
    for (auto [n, label, value] : {std::tuple{1, "edge", "47000"}, std::tuple{2, "junction", ""},
                                   std::tuple{3, "mem", "56000"}}) {
        tree.Write(amd + "/hwmon/hwmon1/temp" + std::to_string(n) + "_label", label);
        tree.Write(amd + "/hwmon/hwmon1/temp" + std::to_string(n) + "_input", value);
    }
    fs::create_directory_symlink("../..", tree.Path(amd + "/hwmon/hwmon1/device"));
    fs::create_directory_symlink("../../devices/pci0000:00/0000:00:03.1/0000:0b:00.0/hwmon/hwmon1",
                                 tree.Path("/sys/class/hwmon/hwmon1"));
    Gpus gpus;
    const auto items = gpus.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0]->Sensors().empty());
    EXPECT_EQ(items[0]->Name(), "Graphics (xe)");
    ExpectRows(*items[1], {{"GPU Edge", SensorType::Temperature, 47.0f},
                           {"GPU Junction", SensorType::Temperature, {}},
                           {"GPU Memory", SensorType::Temperature, 56.0f}});
}

TEST(NvmlText, BoundedPrintableTrimmed) {
    struct Case {
        std::string buffer;
        std::string text;
    } cases[] = {
        {std::string("NVIDIA GeForce RTX 4070\0garbage", 32), "NVIDIA GeForce RTX 4070"},
        {std::string("  Tesla\tT4\n\0", 12), "Tesla T4"},
        {std::string("\0\0\0", 3), ""},
        {std::string("ABCD"), "ABCD"}, // no terminator in the buffer
    };
    for (const auto& c : cases)
        EXPECT_EQ(hwlib::NvmlText(c.buffer.data(), c.buffer.size()), c.text);
}
