#include "PanelWindow.h"
#include "RealtimeInfo.h"
#include "udisks/PrivateBus.h"

#include <gtest/gtest.h>
#include <hwlib/Environment.h>

#include <memory>

using namespace collectors_test;
namespace ohm = OpenHardwareMonitor::Hardware;

namespace {

class NotRoot final : public ohm::IProgramRunner {
public:
    ohm::ProgramResult Run(const std::vector<std::string>&, std::chrono::milliseconds,
                           std::size_t) override {
        return {
            ohm::ProgramResult::Status::Exited, 2,
            R"({"smartctl": {"exit_status": 2, "messages": [{"string": "Permission denied"}]}})"};
    }
};

// The health panel of a desktop user, whom smartctl refuses: the counters
// come from the stand-in udisks2 on a bus of the test's own.
class DriveHealthPanel : public ::testing::Test {
protected:
    void SetUp() override { ohm::SetProgramRunner(std::make_shared<NotRoot>()); }
    void TearDown() override {
        ohm::SetProgramRunner(nullptr);
        ohm::SetRootDirectory("/");
    }
    std::wstring Smart(const std::string& machine) {
        ohm::SetRootDirectory(std::filesystem::path(HWLIB_FIXTURES) / machine);
        auto info = std::make_unique<_tagRealtimeInfo>();
        RealtimeInfoSetUp(*info);
        RealtimeInfoPass(m_window.Handle(), *info, 0);
        return m_window.Text(IDC_SMART);
    }
    PanelWindow m_window;
};

TEST_F(DriveHealthPanel, CountersFromUDisks) {
    udisks_test::PrivateBus bus;
    bus.StartUDisks(R"({"drives": {
      "sda": {"ata": [[4, "start-stop-count", 99, 99, 0, 1234, 1],
                      [9, "power-on-hours", 95, 95, 0, 77450400000, 2]]},
      "nvme0n1": {"nvme": {"power_cycles": 1287, "hours": 5678}}}})");
    EXPECT_EQ(Smart("intel-laptop-1260p"), L"重启  1234次\n通电时间 21514小时\n");
    EXPECT_EQ(Smart("amd-desktop-5800x"), L"重启  1287次\n通电时间 5678小时\n");

    // udisks2 2.9 has no NVMe interface, and without udisks2 there is no
    // answer: the values stay empty, never made up.
    bus.StartUDisks(R"({"drives": {"nvme0n1": {}}})");
    EXPECT_EQ(Smart("amd-desktop-5800x"), L"重启  次\n通电时间 小时\n");
    bus.StopUDisks();
    EXPECT_EQ(Smart("intel-laptop-1260p"), L"重启  次\n通电时间 小时\n");
}

} // namespace
