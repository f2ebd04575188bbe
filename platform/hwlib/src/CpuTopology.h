#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hwlib {

struct CpuCore {
    int coreId = 0;
    // Where core ids start again in each cluster (arm64 device trees give
    // the cores of each cluster ids from 0), the cluster tells cores apart.
    int clusterId = -1;
    std::vector<int> cpus; // hardware threads, ascending
};

struct CpuPackage {
    int packageId = 0;
    std::string name;
    std::vector<CpuCore> cores; // by core id
};

struct CpuPlace {
    int packageId = 0;
    int coreId = 0;
    int clusterId = -1; // topology/cluster_id where the kernel gives it
};

// The processor's "model name" of each "processor" block of /proc/cpuinfo,
// with "physical id" and "core id" where given, and on ARM the "CPU
// implementer" and "CPU part" numbers.
struct CpuInfoEntry {
    int processor = -1;
    std::optional<int> physicalId;
    std::optional<int> coreId;
    std::string modelName;
    std::optional<int> implementer; // 0x41 for Arm
    std::optional<int> part;        // 0xd08 for Cortex-A72
};
std::vector<CpuInfoEntry> ParseCpuInfo(std::string_view text);

// A line of /proc/cpuinfo outside the processor blocks, by its exact key:
// "Model" ("Raspberry Pi 4 Model B Rev 1.4"), "Hardware" ("BCM2835").
std::string CpuInfoMachineLine(std::string_view text, std::string_view key);

// True for the model names of ARM kernels that say nothing of the core:
// "ARMv8 Processor rev 3 (v8l)", "ARMv7 Processor rev 4 (v7l)",
// "ARMv6-compatible processor rev 7 (v6l)".
bool IsGenericArmModelName(std::string_view name);

// The core's name from its implementer and part numbers, "Cortex-A72" for
// 0x41/0xd08; empty when not in our table.
std::string_view ArmCoreName(int implementer, int part);

// The name of a package whose CPUs are `cpus`: the "model name" of cpuinfo,
// else the SoC of the device tree and the names of its cores ("Rockchip
// RK3588 (Cortex-A55 + Cortex-A76)"), else the machine's model from the
// device tree or cpuinfo's "Model" line, else the bare ARM model name, else
// "Unknown Processor".
std::string PackageName(const std::vector<CpuInfoEntry>& info, const std::vector<int>& cpus,
                        std::string_view cpuinfoText, const std::string& socName,
                        const std::string& machineModel);

// Where a CPU sits, from sysfs topology, else from cpuinfo; empty when it is
// offline and neither knows.
std::optional<CpuPlace> PlaceOfCpu(const std::filesystem::path& root, int cpu,
                                   const std::vector<CpuInfoEntry>& info);

// The packages of the CPUs listed, in package order.
std::vector<CpuPackage> DiscoverPackages(const std::filesystem::path& root,
                                         const std::vector<int>& onlineCpus);

} // namespace hwlib
