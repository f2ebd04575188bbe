// /proc/cpuinfo: model names, ARM core numbers and the place of each
// processor, up to the processor's name.
#include "Check.h"

#include <CpuTopology.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto entries = hwlib::ParseCpuInfo(fuzz::Text(data, size));
    for (const auto& entry : entries) {
        FUZZ_CHECK(!entry.physicalId || (*entry.physicalId >= 0 && *entry.physicalId <= 1 << 20));
        FUZZ_CHECK(!entry.coreId || (*entry.coreId >= 0 && *entry.coreId <= 1 << 20));
        FUZZ_CHECK(entry.modelName.find('\n') == std::string::npos);
        FUZZ_CHECK(!entry.implementer || (*entry.implementer >= 0 && *entry.implementer <= 0xffff));
        FUZZ_CHECK(!entry.part || (*entry.part >= 0 && *entry.part <= 0xffff));
    }
    // The processor's name from cpuinfo alone: never empty.
    std::vector<int> cpus;
    for (const auto& entry : entries)
        cpus.push_back(entry.processor);
    const std::string text(fuzz::Text(data, size));
    FUZZ_CHECK(!hwlib::PackageName(entries, cpus, text, {}, {}).empty());
    return 0;
}
