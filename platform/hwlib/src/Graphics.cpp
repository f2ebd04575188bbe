#include "Graphics.h"

#include "Report.h"

#include <hwlib/Environment.h>

#include <atomic>
#include <cctype>

namespace hwlib {

namespace {

std::atomic<Graphics::Clock> g_clock{nullptr};

std::string Capitalized(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::chrono::steady_clock::time_point Now() {
    const Graphics::Clock clock = g_clock.load();
    return clock ? clock() : std::chrono::steady_clock::now();
}

std::string TemperatureName(const sysread::HwmonChannel& channel) {
    if (channel.label == "mem" || channel.label == "vram")
        return "GPU Memory";
    if (channel.label == "pkg")
        return "GPU Package";
    if (channel.label && !channel.label->empty())
        return "GPU " + Capitalized(Printable(*channel.label));
    if (channel.index > 1)
        return "GPU Temperature #" + std::to_string(channel.index);
    return "GPU Core";
}

std::string HexId(const std::filesystem::path& root, const std::string& file) {
    std::string id = sysread::ReadAttribute(root, file).value_or("");
    if (id.rfind("0x", 0) == 0)
        id.erase(0, 2);
    return id;
}

} // namespace

bool Graphics::IsGpuChip(const std::string& name) {
    return name == "amdgpu" || name == "radeon" || name == "nouveau" || name == "i915" ||
           name == "xe";
}

std::string Graphics::NameOf(const std::filesystem::path& root, const sysread::HwmonChip& chip) {
    if (auto product = sysread::ReadAttribute(root, chip.devicePath + "/product_name");
        product && !product->empty())
        return Printable(*product);
    const std::string vendor = HexId(root, chip.devicePath + "/vendor");
    const std::string device = HexId(root, chip.devicePath + "/device");
    if (vendor.empty() || device.empty())
        return "Graphics (" + chip.name + ")";
    return "Graphics " + vendor + ":" + device + " (" + chip.name + ")";
}

Graphics::Graphics(const std::filesystem::path& root, const sysread::HwmonChip& chip)
    : HardwareItem(NameOf(root, chip), chip.name == "nouveau" ? ohm::HardwareType::GpuFamilyA
                                                              : ohm::HardwareType::GpuFamilyB),
      m_driver(chip.name), m_devicePath(chip.devicePath) {
    for (const auto& channel : chip.channels) {
        if (channel.kind == "temp")
            m_hwmon.Bind(chip, channel,
                         AddSensor(TemperatureName(channel), ohm::SensorType::Temperature), 1e-3);
    }
    if (!m_devicePath.empty()) {
        if (sysread::ReadFile(root, m_devicePath + "/gpu_busy_percent", 64))
            m_busy = &AddSensor("GPU Core", ohm::SensorType::Load);
        if (sysread::ReadFile(root, m_devicePath + "/mem_busy_percent", 64))
            m_memoryBusy = &AddSensor("GPU Memory Controller", ohm::SensorType::Load);
    }
    for (const auto& channel : chip.channels) {
        if (channel.kind == "fan")
            m_hwmon.Bind(chip, channel,
                         AddSensor(channel.index > 1 ? "GPU Fan #" + std::to_string(channel.index)
                                                     : std::string("GPU Fan"),
                                   ohm::SensorType::Fan),
                         1.0);
    }
    // The card's own power reading where the driver has one (amdgpu: an
    // average on older kernels, an input on newer ones); else its energy.
    const sysread::HwmonChannel* power = nullptr;
    const sysread::HwmonChannel* energy = nullptr;
    for (const auto& channel : chip.channels) {
        if (channel.kind == "power" && channel.index == 1)
            power = &channel;
        if (channel.kind == "energy" && channel.index == 1)
            energy = &channel;
    }
    if (power) {
        m_hwmon.Bind(chip, *power, AddSensor("GPU Power", ohm::SensorType::Power), 1e-6);
    } else if (sysread::ReadFile(root, chip.path + "/power1_average", 64)) {
        sysread::HwmonChannel average{"power", 1, std::nullopt, chip.path + "/power1_average"};
        m_hwmon.Bind(chip, average, AddSensor("GPU Power", ohm::SensorType::Power), 1e-6);
    } else if (energy) {
        m_energyPower = &AddSensor("GPU Power", ohm::SensorType::Power);
        m_energyFile = energy->inputPath;
    }
}

void Graphics::SetClock(Clock clock) {
    g_clock.store(clock);
}

void Graphics::UpdateEnergyPower(const std::filesystem::path& root) {
    const auto energy = m_reader.ReadInteger(root, m_energyFile);
    const auto now = Now();
    std::optional<float> watts;
    if (energy && m_lastEnergy && *energy >= *m_lastEnergy && now > m_lastTime) {
        const double seconds = std::chrono::duration<double>(now - m_lastTime).count();
        watts = static_cast<float>(static_cast<double>(*energy - *m_lastEnergy) * 1e-6 / seconds);
    }
    // A counter that went back (wrapped, or the driver reloaded) starts over.
    m_lastEnergy = energy;
    m_lastTime = now;
    m_energyPower->SetValue(watts);
}

void Graphics::Update() {
    const auto root = ohm::RootDirectory();
    for (auto [sensor, file] :
         {std::pair{m_busy, "/gpu_busy_percent"}, std::pair{m_memoryBusy, "/mem_busy_percent"}}) {
        if (!sensor)
            continue;
        m_path.assign(m_devicePath).append(file);
        const auto value = m_reader.ReadInteger(root, m_path);
        sensor->SetValue(value ? std::optional<float>(static_cast<float>(*value)) : std::nullopt);
    }
    m_hwmon.Update(root, m_reader);
    if (m_energyPower)
        UpdateEnergyPower(root);
}

std::string Graphics::GetReport() {
    std::string report;
    AppendLine(report, "Graphics: " + Name());
    AppendLine(report, "Driver: " + m_driver);
    AppendLine(report, "Device: " + m_devicePath);
    AppendLine(report, "");
    AppendSensorTable(report, *this);
    return report;
}

} // namespace hwlib
