#pragma once

#include "FileReader.h"
#include "HardwareItem.h"
#include "HwmonSet.h"

#include <chrono>

namespace hwlib {

// A GPU with its own hwmon chip (amdgpu, radeon, nouveau, i915, xe):
// temperatures, then the busy percentages of its device, fans, and power.
class Graphics final : public HardwareItem {
public:
    Graphics(const std::filesystem::path& root, const sysread::HwmonChip& chip);

    void Update() override;
    std::string GetReport() override;

    static bool IsGpuChip(const std::string& name);

    // Where the power of a card that only counts energy takes its time from;
    // nullptr restores the steady clock.
    using Clock = std::chrono::steady_clock::time_point (*)();
    static void SetClock(Clock clock);

private:
    static std::string NameOf(const std::filesystem::path& root, const sysread::HwmonChip& chip);
    void UpdateEnergyPower(const std::filesystem::path& root);

    std::string m_driver;
    std::string m_devicePath;
    HwmonSet m_hwmon;
    Sensor* m_busy = nullptr;
    Sensor* m_memoryBusy = nullptr;
    FileReader m_reader;
    std::string m_path;
    // Intel cards count microjoules instead of giving a power reading: the
    // power is the growth of that count over the time between two updates.
    Sensor* m_energyPower = nullptr;
    std::string m_energyFile;
    std::optional<long long> m_lastEnergy;
    std::chrono::steady_clock::time_point m_lastTime;
};

} // namespace hwlib
