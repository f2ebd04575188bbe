#include "Nvml.h"

#include "LoadedLibrary.h"
#include "Report.h"

#include <sysread/SysRead.h>

#include <cstring>

namespace hwlib {

namespace {

LibraryName& TheFileName() {
    static LibraryName* name = new LibraryName("libnvidia-ml.so.1");
    return *name;
}

} // namespace

struct NvmlLibrary::Entries {
    nvml::Return (*init)() = nullptr;
    nvml::Return (*shutdown)() = nullptr;
    nvml::Return (*count)(unsigned int*) = nullptr;
    nvml::Return (*handleByIndex)(unsigned int, nvml::Device*) = nullptr;
    nvml::Return (*name)(nvml::Device, char*, unsigned int) = nullptr;
    nvml::Return (*temperature)(nvml::Device, int, unsigned int*) = nullptr;
    nvml::Return (*fanSpeed)(nvml::Device, unsigned int*) = nullptr;
    nvml::Return (*utilization)(nvml::Device, nvml::Utilization*) = nullptr;
    nvml::Return (*memory)(nvml::Device, nvml::Memory*) = nullptr;
    nvml::Return (*clock)(nvml::Device, int, unsigned int*) = nullptr;
};

void NvmlLibrary::SetFileName(std::string name) {
    TheFileName().Set(std::move(name));
}

std::string NvmlLibrary::FileName() {
    return TheFileName().Get();
}

std::shared_ptr<NvmlLibrary> NvmlLibrary::Load() {
    void* handle = OpenByBareName(FileName());
    if (!handle)
        return nullptr;
    auto entries = std::make_unique<Entries>();
    Resolve(handle, "nvmlInit_v2", entries->init);
    Resolve(handle, "nvmlShutdown", entries->shutdown);
    Resolve(handle, "nvmlDeviceGetCount_v2", entries->count);
    Resolve(handle, "nvmlDeviceGetHandleByIndex_v2", entries->handleByIndex);
    Resolve(handle, "nvmlDeviceGetName", entries->name);
    Resolve(handle, "nvmlDeviceGetTemperature", entries->temperature);
    Resolve(handle, "nvmlDeviceGetFanSpeed", entries->fanSpeed);
    Resolve(handle, "nvmlDeviceGetUtilizationRates", entries->utilization);
    Resolve(handle, "nvmlDeviceGetMemoryInfo", entries->memory);
    Resolve(handle, "nvmlDeviceGetClockInfo", entries->clock);
    if (!entries->init || !entries->shutdown || !entries->count || !entries->handleByIndex ||
        entries->init() != nvml::kSuccess) {
        ::dlclose(handle);
        return nullptr;
    }
    return std::shared_ptr<NvmlLibrary>(new NvmlLibrary(handle, std::move(entries)));
}

NvmlLibrary::NvmlLibrary(void* handle, std::unique_ptr<Entries> entries)
    : m_handle(handle), m_entries(std::move(entries)) {}

NvmlLibrary::~NvmlLibrary() {
    m_entries->shutdown();
    ::dlclose(m_handle);
}

unsigned int NvmlLibrary::Count() const {
    unsigned int count = 0;
    return m_entries->count(&count) == nvml::kSuccess ? count : 0;
}

nvml::Device NvmlLibrary::Handle(unsigned int index) const {
    nvml::Device device = nullptr;
    return m_entries->handleByIndex(index, &device) == nvml::kSuccess ? device : nullptr;
}

std::optional<std::string> NvmlLibrary::Name(nvml::Device device) const {
    char buffer[nvml::kNameSize] = {};
    if (!m_entries->name || m_entries->name(device, buffer, sizeof buffer) != nvml::kSuccess)
        return std::nullopt;
    return NvmlText(buffer, sizeof buffer);
}

std::optional<unsigned int> NvmlLibrary::Temperature(nvml::Device device) const {
    unsigned int value = 0;
    if (!m_entries->temperature ||
        m_entries->temperature(device, nvml::kTemperatureGpu, &value) != nvml::kSuccess)
        return std::nullopt;
    return value;
}

std::optional<unsigned int> NvmlLibrary::FanPercent(nvml::Device device) const {
    unsigned int value = 0;
    if (!m_entries->fanSpeed || m_entries->fanSpeed(device, &value) != nvml::kSuccess)
        return std::nullopt;
    return value;
}

std::optional<nvml::Utilization> NvmlLibrary::Utilization(nvml::Device device) const {
    nvml::Utilization value{};
    if (!m_entries->utilization || m_entries->utilization(device, &value) != nvml::kSuccess)
        return std::nullopt;
    return value;
}

std::optional<nvml::Memory> NvmlLibrary::MemoryInfo(nvml::Device device) const {
    nvml::Memory value{};
    if (!m_entries->memory || m_entries->memory(device, &value) != nvml::kSuccess)
        return std::nullopt;
    return value;
}

std::optional<unsigned int> NvmlLibrary::ClockMHz(nvml::Device device, int clockType) const {
    unsigned int value = 0;
    if (!m_entries->clock || m_entries->clock(device, clockType, &value) != nvml::kSuccess)
        return std::nullopt;
    return value;
}

std::string NvmlText(const char* buffer, std::size_t size) {
    const std::size_t length = ::strnlen(buffer, size);
    return std::string(sysread::Trim(Printable(std::string_view(buffer, length))));
}

} // namespace hwlib
