#include "TestTree.h"
#include "udisks/PrivateBus.h"

#include <DriveHealth.h>
#include <UDisks.h>

#include <hwlib/Computer.h>

#include <gtest/gtest.h>

using namespace hwlib_test;
using udisks_test::PrivateBus;
using Status = ohm::ProgramResult::Status;

namespace {

class FixedRunner final : public ohm::IProgramRunner {
public:
    explicit FixedRunner(ohm::ProgramResult result) : m_result(std::move(result)) {}
    ohm::ProgramResult Run(const std::vector<std::string>&, std::chrono::milliseconds,
                           std::size_t) override {
        return m_result;
    }

private:
    ohm::ProgramResult m_result;
};

// The caller's scan: 66 characters on from the label's first, up to a space.
std::string Scan(const std::string& report, const std::string& label) {
    const std::size_t at = report.find(label);
    if (at == std::string::npos || at + 66 > report.size())
        return "<missing>";
    std::string piece = report.substr(at + 66, 9);
    return piece.substr(0, piece.find(' '));
}

// What a desktop user gets from smartctl: the device cannot be opened.
const char* kNotRoot =
    R"({"smartctl": {"exit_status": 2, "messages": [{"string": "Smartctl open device: /dev/sda failed: Permission denied", "severity": "error"}]}})";

const char* kRootAta = R"({
  "smartctl": {"exit_status": 0},
  "ata_smart_attributes": {"revision": 1, "table": [
    {"id": 4, "name": "Start_Stop_Count", "value": 99, "worst": 99, "thresh": 0,
     "raw": {"value": 42, "string": "42"}},
    {"id": 9, "name": "Power_On_Hours", "value": 95, "worst": 95, "thresh": 0,
     "raw": {"value": 7, "string": "7"}}
  ]}
})";

// Drives as udisks2 2.9 (ATA only) and 2.10 (NVMe too) show them.
const char* kStandIn = R"({"drives": {
  "sda": {"ata": [[1, "raw-read-error-rate", 200, 200, 51, 0, 1],
                  [4, "start-stop-count", 99, 99, 0, 1234, 1],
                  [9, "power-on-hours", 95, 95, 0, 77450400000, 2],
                  [194, "temperature-celsius-2", 110, 97, 0, 304150, 4]]},
  "sdb": {"ata_error": "SMART data not collected"},
  "sdd": {"ata": [[9, "power-on-hours", 95, 95, 0, 21514, 0]]},
  "nvme0n1": {"nvme": {"power_cycles": 1287, "hours": 5678}},
  "nvme1n1": {},
  "sdc": {"hang": true}
}})";

class DriveHealth : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_bus = new PrivateBus;
        s_bus->StartUDisks(kStandIn);
    }
    static void TearDownTestSuite() {
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override { ::setenv("DBUS_SYSTEM_BUS_ADDRESS", s_bus->Address().c_str(), 1); }
    void TearDown() override {
        ohm::SetProgramRunner(nullptr);
        ohm::SetRootDirectory("/");
    }
    static void Smartctl(int exitCode, const char* json) {
        ohm::SetProgramRunner(
            std::make_shared<FixedRunner>(ohm::ProgramResult{Status::Exited, exitCode, json}));
    }
    static PrivateBus* s_bus;
};

PrivateBus* DriveHealth::s_bus = nullptr;

} // namespace

TEST_F(DriveHealth, WithoutRootTheCountersComeFromUDisks) {
    Smartctl(2, kNotRoot);
    const std::string ata = hwlib::DriveHealthSection("sda");
    EXPECT_EQ(Scan(ata, "Start/Stop Count"), "1234");
    EXPECT_EQ(Scan(ata, "Power-On Hours (POH)"), "21514"); // 77450400000 ms
    EXPECT_NE(ata.find("read by udisks2"), std::string::npos);
    // A temperature in millikelvin is no raw count: not shown as one.
    EXPECT_EQ(Scan(ata, "Temperature"), "-");

    const std::string nvme = hwlib::DriveHealthSection("nvme0n1");
    EXPECT_EQ(Scan(nvme, "Start/Stop Count"), "1287");
    EXPECT_EQ(Scan(nvme, "Power-On Hours (POH)"), "5678");
    EXPECT_NE(nvme.find("(unsafe_shutdowns)"), std::string::npos);

    // Through the drive item's report, on a fixture laptop whose disk is sda.
    TestTree tree("intel-laptop-1260p");
    ohm::Computer computer;
    computer.HDDEnabled(true);
    computer.Open();
    const std::string report = computer.Hardware().at(0)->GetReport();
    EXPECT_EQ(Scan(report, "Start/Stop Count"), "1234");
    EXPECT_EQ(Scan(report, "Power-On Hours (POH)"), "21514");
}

TEST_F(DriveHealth, SmartctlFirstWhereItWorks) {
    Smartctl(0, kRootAta);
    const std::string section = hwlib::DriveHealthSection("sda");
    EXPECT_EQ(Scan(section, "Start/Stop Count"), "42");
    EXPECT_EQ(Scan(section, "Power-On Hours (POH)"), "7");
    EXPECT_EQ(section.find("udisks2"), std::string::npos);
}

TEST_F(DriveHealth, NeitherSourceSaysWhyAndInventsNothing) {
    Smartctl(2, kNotRoot);
    struct Case {
        const char* disk;
        const char* why;
    } cases[] = {
        {"sde", "does not know /dev/sde"},
        {"sdb", "SMART data not collected"},
        {"nvme1n1", "udisks2 2.10 or later"},
        // An hours count in a unit udisks2 does not name cannot be taken as hours.
        {"sdd", "read by udisks2"},
    };
    for (const auto& c : cases) {
        const std::string section = hwlib::DriveHealthSection(c.disk);
        EXPECT_NE(section.find(c.why), std::string::npos) << c.disk << "\n" << section;
        EXPECT_EQ(Scan(section, "Start/Stop Count"), "<missing>") << c.disk;
        EXPECT_TRUE(Scan(section, "Power-On Hours (POH)") == "<missing>" ||
                    Scan(section, "Power-On Hours (POH)") == "-")
            << c.disk;
        if (std::string(c.disk) != "sdd") {
            EXPECT_NE(section.find("Permission denied"), std::string::npos) << c.disk;
        }
    }
}

TEST_F(DriveHealth, AHungServiceIsWaitedForBoundedly) {
    const auto start = std::chrono::steady_clock::now();
    const auto health = hwlib::AskUDisks("sdc", std::chrono::milliseconds(300));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(health.kind, hwlib::UDisksHealth::Kind::None);
    EXPECT_NE(health.why.find("did not answer in time"), std::string::npos) << health.why;
}

TEST_F(DriveHealth, NoServiceOrNoBus) {
    Smartctl(2, kNotRoot);
    {
        PrivateBus empty; // a bus on which nothing owns udisks2's name
        const std::string section = hwlib::DriveHealthSection("sda");
        EXPECT_NE(section.find("udisks2 is not running"), std::string::npos) << section;
        EXPECT_EQ(Scan(section, "Start/Stop Count"), "<missing>");
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-test-bus", 1);
    std::string section = hwlib::DriveHealthSection("sda");
    EXPECT_NE(section.find("S.M.A.R.T. values not available from udisks2:"), std::string::npos)
        << section;
    EXPECT_EQ(Scan(section, "Start/Stop Count"), "<missing>");

    // A machine read from a fixture tree is not the one on this system's bus.
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    TestTree tree;
    section = hwlib::DriveHealthSection("sda");
    EXPECT_NE(section.find("not from this system's bus"), std::string::npos) << section;
}

// Without a usable sd-bus the counters fall back as without udisks2, and
// the section says why.
TEST_F(DriveHealth, NoBusLibrary) {
    Smartctl(2, kNotRoot);
    const std::string installed = hwlib::SdBusLibrary::FileName();
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"libtarvik-no-such-bus.so.0", "libtarvik-no-such-bus.so.0 is not installed"},
        // A path is not searched for, even one that exists.
        {"/lib/x86_64-linux-gnu/libsystemd.so.0", "is not installed"},
        {"", "is not installed"},
        // Another library under the name: the stand-in NVML on the test's path.
        {"libnvidia-ml.so.1", "libnvidia-ml.so.1 lacks sd_bus_open_system"},
    };
    for (const auto& c : cases) {
        hwlib::SdBusLibrary::SetFileName(c.name);
        const std::string section = hwlib::DriveHealthSection("sda");
        EXPECT_NE(section.find("S.M.A.R.T. values not available from udisks2: the system bus "
                               "library "),
                  std::string::npos)
            << c.name << "\n"
            << section;
        EXPECT_NE(section.find(c.why), std::string::npos) << c.name << "\n" << section;
        EXPECT_NE(section.find("Permission denied"), std::string::npos) << section;
        EXPECT_EQ(Scan(section, "Start/Stop Count"), "<missing>") << c.name;
    }
    hwlib::SdBusLibrary::SetFileName(installed);
}

TEST(UDisksPath, KernelNamesAreEscaped) {
    EXPECT_EQ(hwlib::UDisksBlockPath("nvme0n1"), "/org/freedesktop/UDisks2/block_devices/nvme0n1");
    EXPECT_EQ(hwlib::UDisksBlockPath("cciss!c0d0"),
              "/org/freedesktop/UDisks2/block_devices/cciss_21c0d0");
    EXPECT_EQ(hwlib::UDisksBlockPath("a-b.c"), "/org/freedesktop/UDisks2/block_devices/a_2db_2ec");
}
