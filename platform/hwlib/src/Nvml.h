#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hwlib {

// The part of NVIDIA's management library (NVML) that we call, declared from
// its public reference: plain C functions returning a status, 0 for success.
namespace nvml {

using Return = int;
struct DeviceHandle;
using Device = DeviceHandle*;

struct Utilization {
    unsigned int gpu;    // percent of time a kernel ran
    unsigned int memory; // percent of time device memory was read or written
};

struct Memory {
    unsigned long long total; // bytes
    unsigned long long free;
    unsigned long long used;
};

inline constexpr Return kSuccess = 0;
inline constexpr int kTemperatureGpu = 0; // NVML_TEMPERATURE_GPU
inline constexpr int kClockGraphics = 0;  // NVML_CLOCK_GRAPHICS
inline constexpr int kClockMemory = 2;    // NVML_CLOCK_MEM
// NVML_DEVICE_NAME_V2_BUFFER_SIZE, the larger of the two documented sizes.
inline constexpr unsigned int kNameSize = 96;

} // namespace nvml

// NVML loaded from the system by its bare name and initialised; shut down and
// unloaded when the last holder lets go.
class NvmlLibrary {
public:
    // nullptr when the library is not installed, lacks an entry point we
    // cannot do without, or finds no driver.
    static std::shared_ptr<NvmlLibrary> Load();
    ~NvmlLibrary();
    NvmlLibrary(const NvmlLibrary&) = delete;
    NvmlLibrary& operator=(const NvmlLibrary&) = delete;

    unsigned int Count() const;
    // nullptr for a card NVML will not hand out (no permission, lost).
    nvml::Device Handle(unsigned int index) const;

    // Each empty when the card cannot say (not supported, lost, no entry).
    std::optional<std::string> Name(nvml::Device device) const;
    std::optional<unsigned int> Temperature(nvml::Device device) const;
    std::optional<unsigned int> FanPercent(nvml::Device device) const;
    std::optional<nvml::Utilization> Utilization(nvml::Device device) const;
    std::optional<nvml::Memory> MemoryInfo(nvml::Device device) const;
    std::optional<unsigned int> ClockMHz(nvml::Device device, int clockType) const;

    // The bare name that Load asks the dynamic loader for; tests point it
    // elsewhere. Never resolved against the current directory.
    static void SetFileName(std::string name);
    static std::string FileName();

private:
    struct Entries;
    explicit NvmlLibrary(void* handle, std::unique_ptr<Entries> entries);

    void* m_handle;
    std::unique_ptr<Entries> m_entries;
};

// A name NVML wrote into a buffer of `size` bytes: up to the first NUL (the
// whole buffer when it has none), control characters replaced, trimmed.
std::string NvmlText(const char* buffer, std::size_t size);

} // namespace hwlib
