#include "Nvml.h"

#include "Report.h"

#include <sysread/SysRead.h>

#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace hwlib {

namespace {

struct FileNameSetting {
    std::mutex lock;
    std::string name = "libnvidia-ml.so.1";
};

FileNameSetting& TheFileName() {
    static FileNameSetting* setting = new FileNameSetting;
    return *setting;
}

template <typename Function>
Function Entry(void* handle, const char* name) {
    void* symbol = ::dlsym(handle, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return function;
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
    FileNameSetting& s = TheFileName();
    std::lock_guard guard(s.lock);
    s.name = std::move(name);
}

std::string NvmlLibrary::FileName() {
    FileNameSetting& s = TheFileName();
    std::lock_guard guard(s.lock);
    return s.name;
}

std::shared_ptr<NvmlLibrary> NvmlLibrary::Load() {
    const std::string name = FileName();
    // A name with a slash would be opened as a path, relative ones against
    // the current directory: only a bare name goes to the loader's search.
    if (name.empty() || name.find('/') != std::string::npos)
        return nullptr;
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    auto entries = std::make_unique<Entries>();
    entries->init = Entry<decltype(entries->init)>(handle, "nvmlInit_v2");
    entries->shutdown = Entry<decltype(entries->shutdown)>(handle, "nvmlShutdown");
    entries->count = Entry<decltype(entries->count)>(handle, "nvmlDeviceGetCount_v2");
    entries->handleByIndex =
        Entry<decltype(entries->handleByIndex)>(handle, "nvmlDeviceGetHandleByIndex_v2");
    entries->name = Entry<decltype(entries->name)>(handle, "nvmlDeviceGetName");
    entries->temperature =
        Entry<decltype(entries->temperature)>(handle, "nvmlDeviceGetTemperature");
    entries->fanSpeed = Entry<decltype(entries->fanSpeed)>(handle, "nvmlDeviceGetFanSpeed");
    entries->utilization =
        Entry<decltype(entries->utilization)>(handle, "nvmlDeviceGetUtilizationRates");
    entries->memory = Entry<decltype(entries->memory)>(handle, "nvmlDeviceGetMemoryInfo");
    entries->clock = Entry<decltype(entries->clock)>(handle, "nvmlDeviceGetClockInfo");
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
