// Device-tree string properties (/sys/firmware/devicetree/base/model and
// compatible: NUL-separated strings), up to the board's maker, the SoC and
// the processor's name.
#include "Check.h"

#include <CpuTopology.h>
#include <DeviceTree.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The model, then the compatible list after the first form feed.
    std::string_view model, compatible;
    fuzz::Split(fuzz::Text(data, size), model, compatible);
    hwlib::DeviceTree tree;
    const auto models = hwlib::ParseDeviceTreeStrings(model);
    if (!models.empty())
        tree.model = models.front();
    tree.compatible = hwlib::ParseDeviceTreeStrings(compatible);
    FUZZ_CHECK(tree.compatible.size() <= hwlib::kDeviceTreeMaxStrings);
    for (const auto& text : tree.compatible) {
        FUZZ_CHECK(!text.empty() && text.size() <= hwlib::kDeviceTreeMaxLength);
        FUZZ_CHECK(fuzz::Printable(text));
        FUZZ_CHECK(hwlib::MakerOf(text).size() <= text.size() + 32);
    }
    const std::string soc = hwlib::SocName(tree);
    FUZZ_CHECK(fuzz::Printable(soc));
    FUZZ_CHECK(soc.empty() || soc.back() != ' ');

    // The processor's name from it, for a core of each kind.
    std::vector<hwlib::CpuInfoEntry> info(2);
    info[0].processor = 0;
    info[0].implementer = 0x41;
    info[0].part = 0xd08;
    info[1].processor = 1;
    const std::string name = hwlib::PackageName(info, {0, 1}, "", soc, tree.model);
    FUZZ_CHECK(!name.empty() && fuzz::Printable(name));
    return 0;
}
