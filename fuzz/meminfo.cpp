// /proc/meminfo: the hardware library's total and available amounts and the
// vendor library's memory load.
#include "Check.h"

#include <Memory.h>
#include <ProcReadings.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::Text(data, size);
    const auto info = hwlib::ParseMemInfo(text);
    const auto load = vendorlib::ParseMemoryLoad(text);
    if (load)
        FUZZ_CHECK(*load >= 0 && *load <= 100);
    // A read that stops once the needed lines are in gives what the whole
    // file gives.
    for (std::size_t n = 0; n <= text.size(); n += 1 + n / 4) {
        const auto part = text.substr(0, n);
        if (hwlib::HasMemInfoLines(part)) {
            const auto partInfo = hwlib::ParseMemInfo(part);
            FUZZ_CHECK(partInfo.totalKiB == info.totalKiB &&
                       partInfo.availableKiB == info.availableKiB);
        }
        if (vendorlib::HasMemoryLines(part))
            FUZZ_CHECK(vendorlib::ParseMemoryLoad(part) == load);
    }
    return 0;
}
