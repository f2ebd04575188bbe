#pragma once

#include "HardwareItem.h"
#include "Nvml.h"

#include <memory>
#include <vector>

namespace hwlib {

// An NVIDIA card read through NVML (the proprietary driver has no hwmon):
// temperature, core and memory loads, fan, clocks. A sensor is made only for
// what the card answered when the item was made.
class NvidiaGraphics final : public HardwareItem {
public:
    NvidiaGraphics(std::shared_ptr<NvmlLibrary> nvml, nvml::Device device, unsigned int index,
                   std::string name);

    void Update() override;
    std::string GetReport() override;

    // One item per card NVML hands out; none without the library or a driver.
    static std::vector<std::unique_ptr<HardwareItem>> Discover();

private:
    std::shared_ptr<NvmlLibrary> m_nvml;
    nvml::Device m_device;
    unsigned int m_index;
    Sensor* m_temperature = nullptr;
    Sensor* m_coreLoad = nullptr;
    Sensor* m_controllerLoad = nullptr;
    Sensor* m_memoryLoad = nullptr;
    Sensor* m_fan = nullptr;
    Sensor* m_coreClock = nullptr;
    Sensor* m_memoryClock = nullptr;
};

} // namespace hwlib
