#include "PanelWindow.h"
#include "RealtimeInfo.h"

#include <gtest/gtest.h>
#include <hwlib/Environment.h>

#include <cstdlib>
#include <memory>

using namespace collectors_test;
namespace ohm = OpenHardwareMonitor::Hardware;

namespace {

// The graphics panel of desktops whose cards the library reads through NVML
// (the stand-in, found by the loader as the real one would be) or through
// Intel's hwmon.
class GraphicsPanel : public ::testing::Test {
protected:
    void Pass(const std::string& machine) {
        const auto root = std::filesystem::path(HWLIB_FIXTURES) / machine;
        ohm::SetRootDirectory(root);
        ::setenv("FAKE_NVML_SCRIPT", (root / "nvml").c_str(), 1);
        m_info = std::make_unique<_tagRealtimeInfo>();
        RealtimeInfoSetUp(*m_info);
        RealtimeInfoPass(m_window.Handle(), *m_info, 0);
    }
    void TearDown() override {
        ::unsetenv("FAKE_NVML_SCRIPT");
        ohm::SetRootDirectory("/");
    }

    PanelWindow m_window;
    std::unique_ptr<_tagRealtimeInfo> m_info;
};

TEST_F(GraphicsPanel, NvidiaDesktop) {
    Pass("desktop-b650-rtx4070");
    // The fan (a percentage of its speed) and the clocks are not shown.
    EXPECT_EQ(m_window.Text(IDC_GPU), L"NVIDIA GeForce RTX 4070\n\nGPU Core\t41℃\nGPU Core\t12%\n"
                                      L"GPU Memory Controller\t7%\nGPU Memory\t8%\n");
    EXPECT_EQ(m_window.Text(IDC_MAINBOARD),
              L"Micro-Star International Co., Ltd. MAG B650 TOMAHAWK WIFI (MS-7D75)\n"
              L"Micro-Star International Co., Ltd.\n\n");
}

TEST_F(GraphicsPanel, IntelDiscreteCards) {
    Pass("desktop-b760-arc-b580");
    EXPECT_EQ(m_window.Text(IDC_GPU),
              L"Graphics 8086:e20b (xe)\n\nGPU Package\t44℃\nGPU Memory\t52℃\n");
    // i915 offers no temperature: the card's name alone.
    Pass("desktop-z790-arc-a750");
    EXPECT_EQ(m_window.Text(IDC_GPU), L"Graphics 8086:56a1 (i915)\n\n");
}

} // namespace
