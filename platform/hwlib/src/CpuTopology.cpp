#include "CpuTopology.h"

#include <sysread/SysRead.h>

#include "DeviceTree.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace hwlib {

namespace {

std::optional<int> AsInt(std::string_view text) {
    const auto value = sysread::ParseInteger(text);
    if (!value || *value < 0 || *value > 1 << 20)
        return std::nullopt;
    return static_cast<int>(*value);
}

// "0x41", "0xd08": the numbers ARM kernels print in hexadecimal.
std::optional<int> AsHex(std::string_view text) {
    if (text.size() < 3 || text.size() > 6 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    // Unsigned: "0x-1" is no number.
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return static_cast<int>(value);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::vector<CpuInfoEntry> ParseCpuInfo(std::string_view text) {
    std::vector<CpuInfoEntry> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = sysread::Trim(line.substr(0, colon));
        const std::string_view value = sysread::Trim(line.substr(colon + 1));
        if (key == "processor") {
            entries.emplace_back();
            if (auto n = sysread::ParseInteger(value))
                entries.back().processor = static_cast<int>(*n);
            continue;
        }
        if (entries.empty())
            continue;
        CpuInfoEntry& entry = entries.back();
        if (key == "model name")
            entry.modelName.assign(value);
        else if (key == "physical id")
            entry.physicalId = AsInt(value);
        else if (key == "core id")
            entry.coreId = AsInt(value);
        else if (key == "CPU implementer")
            entry.implementer = AsHex(value);
        else if (key == "CPU part")
            entry.part = AsHex(value);
    }
    return entries;
}

std::string CpuInfoMachineLine(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && sysread::Trim(line.substr(0, colon)) == key)
            return std::string(sysread::Trim(line.substr(colon + 1)));
    }
    return {};
}

bool IsGenericArmModelName(std::string_view name) {
    // "ARMv" digits, then " Processor rev " or "-compatible processor rev ".
    constexpr std::string_view head = "ARMv";
    if (name.substr(0, head.size()) != head)
        return false;
    name.remove_prefix(head.size());
    std::size_t i = 0;
    while (i < name.size() && IsDigit(name[i]))
        ++i;
    name.remove_prefix(i);
    return i > 0 && (name.substr(0, 14) == " Processor rev" ||
                     name.substr(0, 25) == "-compatible processor rev");
}

std::string PackageName(const std::vector<CpuInfoEntry>& info, const std::vector<int>& cpus,
                        std::string_view cpuinfoText, const std::string& socName,
                        const std::string& machineModel) {
    std::string generic;
    std::vector<std::string_view> cores;
    for (int cpu : cpus) {
        auto entry = std::find_if(info.begin(), info.end(),
                                  [&](const CpuInfoEntry& e) { return e.processor == cpu; });
        if (entry == info.end())
            continue;
        if (!entry->modelName.empty()) {
            if (!IsGenericArmModelName(entry->modelName))
                return entry->modelName;
            if (generic.empty())
                generic = entry->modelName;
        }
        if (entry->implementer && entry->part) {
            const auto core = ArmCoreName(*entry->implementer, *entry->part);
            if (!core.empty() && std::find(cores.begin(), cores.end(), core) == cores.end())
                cores.push_back(core);
        }
    }
    std::string coreNames;
    for (const auto core : cores)
        coreNames.append(coreNames.empty() ? "" : " + ").append(core);
    if (!socName.empty() && !coreNames.empty())
        return socName + " (" + coreNames + ")";
    if (!socName.empty())
        return socName;
    if (!coreNames.empty())
        return coreNames;
    if (!machineModel.empty())
        return machineModel;
    const std::string model = CpuInfoMachineLine(cpuinfoText, "Model");
    if (!model.empty())
        return model;
    if (!generic.empty())
        return generic;
    const std::string hardware = CpuInfoMachineLine(cpuinfoText, "Hardware");
    return hardware.empty() ? "Unknown Processor" : hardware;
}

std::optional<CpuPlace> PlaceOfCpu(const std::filesystem::path& root, int cpu,
                                   const std::vector<CpuInfoEntry>& info) {
    const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    auto package = sysread::ReadInteger(root, base + "physical_package_id");
    auto core = sysread::ReadInteger(root, base + "core_id");
    auto entry = std::find_if(info.begin(), info.end(),
                              [&](const CpuInfoEntry& e) { return e.processor == cpu; });
    if (entry != info.end()) {
        if (!package && entry->physicalId)
            package = *entry->physicalId;
        if (!core && entry->coreId)
            core = *entry->coreId;
    }
    if (!package && !core && entry == info.end())
        return std::nullopt;
    const auto cluster = sysread::ReadInteger(root, base + "cluster_id");
    // Without any topology every CPU counts as a core of its own.
    return CpuPlace{static_cast<int>(package.value_or(0)), static_cast<int>(core.value_or(cpu)),
                    cluster && *cluster >= 0 && *cluster <= 1 << 20 ? static_cast<int>(*cluster)
                                                                    : -1};
}

std::vector<CpuPackage> DiscoverPackages(const std::filesystem::path& root,
                                         const std::vector<int>& onlineCpus) {
    const auto cpuinfo = sysread::ReadFile(root, "/proc/cpuinfo", 8 * 1024 * 1024);
    const auto info = ParseCpuInfo(cpuinfo.value_or(std::string()));

    std::vector<std::pair<int, CpuPlace>> places;
    for (int cpu : onlineCpus) {
        if (const auto place = PlaceOfCpu(root, cpu, info))
            places.emplace_back(cpu, *place);
    }
    // A package whose core ids repeat in different clusters (an RK3588 on a
    // 6.x kernel: cores 0-3, 0-1 and 0-1 of three clusters) tells its cores
    // apart by cluster too; elsewhere the cluster (a shared L2 on x86) is
    // no part of a core's identity.
    std::map<int, std::map<int, int>> clusterOfCore;
    std::map<int, bool> byCluster;
    for (const auto& [cpu, place] : places) {
        auto [it, added] = clusterOfCore[place.packageId].emplace(place.coreId, place.clusterId);
        if (!added && it->second != place.clusterId)
            byCluster[place.packageId] = true;
    }
    std::map<int, std::map<std::pair<int, int>, std::vector<int>>> layout;
    std::map<int, std::vector<int>> cpusOf;
    for (const auto& [cpu, place] : places) {
        const int cluster = byCluster[place.packageId] ? place.clusterId : -1;
        layout[place.packageId][{cluster, place.coreId}].push_back(cpu);
        cpusOf[place.packageId].push_back(cpu);
    }

    // The device tree is read only where cpuinfo does not name the processor.
    const std::string text = cpuinfo.value_or(std::string());
    std::optional<DeviceTree> tree;
    std::vector<CpuPackage> packages;
    for (auto& [packageId, cores] : layout) {
        CpuPackage package;
        package.packageId = packageId;
        const auto& packageCpus = cpusOf[packageId];
        const bool named = std::any_of(packageCpus.begin(), packageCpus.end(), [&](int cpu) {
            auto entry = std::find_if(info.begin(), info.end(),
                                      [&](const CpuInfoEntry& e) { return e.processor == cpu; });
            return entry != info.end() && !entry->modelName.empty() &&
                   !IsGenericArmModelName(entry->modelName);
        });
        if (!named && !tree)
            tree = ReadDeviceTree(root);
        package.name = named ? PackageName(info, packageCpus, text, {}, {})
                             : PackageName(info, packageCpus, text, SocName(*tree), tree->model);
        for (auto& [key, cpus] : cores) {
            std::sort(cpus.begin(), cpus.end());
            package.cores.push_back({key.second, key.first, cpus});
        }
        packages.push_back(std::move(package));
    }
    return packages;
}

} // namespace hwlib
