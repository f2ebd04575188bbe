#include "NvidiaGraphics.h"

#include "Report.h"

namespace hwlib {

namespace {

template <typename T>
std::optional<float> Value(const std::optional<T>& value) {
    return value ? std::optional<float>(static_cast<float>(*value)) : std::nullopt;
}

std::optional<float> MemoryLoad(const std::optional<nvml::Memory>& memory) {
    if (!memory || memory->total == 0 || memory->used > memory->total)
        return std::nullopt;
    return static_cast<float>(100.0 * static_cast<double>(memory->used) /
                              static_cast<double>(memory->total));
}

} // namespace

std::vector<std::unique_ptr<HardwareItem>> NvidiaGraphics::Discover() {
    std::vector<std::unique_ptr<HardwareItem>> items;
    auto nvml = NvmlLibrary::Load();
    if (!nvml)
        return items;
    const unsigned int count = nvml->Count();
    // NVML counts a handful of cards; a count beyond reason is not believed.
    for (unsigned int index = 0; index < count && index < 64; ++index) {
        const nvml::Device device = nvml->Handle(index);
        if (!device)
            continue;
        std::string name = nvml->Name(device).value_or("");
        if (name.empty())
            name = "NVIDIA Graphics #" + std::to_string(index + 1);
        items.push_back(std::make_unique<NvidiaGraphics>(nvml, device, index, std::move(name)));
    }
    return items;
}

NvidiaGraphics::NvidiaGraphics(std::shared_ptr<NvmlLibrary> nvml, nvml::Device device,
                               unsigned int index, std::string name)
    : HardwareItem(std::move(name), ohm::HardwareType::GpuFamilyA), m_nvml(std::move(nvml)),
      m_device(device), m_index(index) {
    if (m_nvml->Temperature(m_device))
        m_temperature = &AddSensor("GPU Core", ohm::SensorType::Temperature);
    if (m_nvml->Utilization(m_device)) {
        m_coreLoad = &AddSensor("GPU Core", ohm::SensorType::Load);
        m_controllerLoad = &AddSensor("GPU Memory Controller", ohm::SensorType::Load);
    }
    if (MemoryLoad(m_nvml->MemoryInfo(m_device)))
        m_memoryLoad = &AddSensor("GPU Memory", ohm::SensorType::Load);
    // A passively cooled card answers "not supported": no fan sensor.
    if (m_nvml->FanPercent(m_device))
        m_fan = &AddSensor("GPU Fan", ohm::SensorType::Control);
    if (m_nvml->ClockMHz(m_device, nvml::kClockGraphics))
        m_coreClock = &AddSensor("GPU Core", ohm::SensorType::Clock);
    if (m_nvml->ClockMHz(m_device, nvml::kClockMemory))
        m_memoryClock = &AddSensor("GPU Memory", ohm::SensorType::Clock);
}

void NvidiaGraphics::Update() {
    if (m_temperature)
        m_temperature->SetValue(Value(m_nvml->Temperature(m_device)));
    if (m_coreLoad) {
        const auto utilization = m_nvml->Utilization(m_device);
        m_coreLoad->SetValue(utilization ? std::optional<float>(utilization->gpu) : std::nullopt);
        m_controllerLoad->SetValue(utilization ? std::optional<float>(utilization->memory)
                                               : std::nullopt);
    }
    if (m_memoryLoad)
        m_memoryLoad->SetValue(MemoryLoad(m_nvml->MemoryInfo(m_device)));
    if (m_fan)
        m_fan->SetValue(Value(m_nvml->FanPercent(m_device)));
    if (m_coreClock)
        m_coreClock->SetValue(Value(m_nvml->ClockMHz(m_device, nvml::kClockGraphics)));
    if (m_memoryClock)
        m_memoryClock->SetValue(Value(m_nvml->ClockMHz(m_device, nvml::kClockMemory)));
}

std::string NvidiaGraphics::GetReport() {
    std::string report;
    AppendLine(report, "Graphics: " + Printable(Name()));
    AppendLine(report, "Driver: nvidia (NVML, card " + std::to_string(m_index) + ")");
    AppendLine(report, "");
    AppendSensorTable(report, *this);
    return report;
}

} // namespace hwlib
