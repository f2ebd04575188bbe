#include "DeviceTree.h"

#include "Report.h"

#include <sysread/SysRead.h>

namespace hwlib {

namespace {

struct Vendor {
    std::string_view prefix;
    std::string_view maker;
    bool chips; // makes systems on a chip
};

// Vendor prefixes of compatible strings, as the kernel registers them in
// Documentation/devicetree/bindings/vendor-prefixes.yaml, with the short
// name people know the maker by. Boards of makers not listed show the prefix.
constexpr Vendor kVendors[] = {
    {"acer", "Acer", false},
    {"allwinner", "Allwinner", true},
    {"amlogic", "Amlogic", true},
    {"apple", "Apple", true},
    {"asus", "ASUS", false},
    {"beagle", "BeagleBoard.org", false},
    {"brcm", "Broadcom", true},
    {"friendlyarm", "FriendlyElec", false},
    {"fsl", "NXP", true},
    {"google", "Google", false},
    {"hardkernel", "Hardkernel", false},
    {"khadas", "Khadas", false},
    {"lenovo", "Lenovo", false},
    {"libretech", "Libre Computer", false},
    {"mediatek", "MediaTek", true},
    {"microsoft", "Microsoft", false},
    {"nvidia", "NVIDIA", true},
    {"nxp", "NXP", true},
    {"olimex", "Olimex", false},
    {"pine64", "Pine64", false},
    {"qcom", "Qualcomm", true},
    {"radxa", "Radxa", false},
    {"raspberrypi", "Raspberry Pi", false},
    {"rockchip", "Rockchip", true},
    {"samsung", "Samsung", true},
    {"sifive", "SiFive", true},
    {"starfive", "StarFive", true},
    {"ti", "Texas Instruments", true},
    {"xunlong", "Xunlong", false},
};

const Vendor* FindVendor(std::string_view prefix) {
    for (const Vendor& vendor : kVendors)
        if (vendor.prefix == prefix)
            return &vendor;
    return nullptr;
}

std::string_view PrefixOf(std::string_view compatible) {
    const std::size_t comma = compatible.find(',');
    return comma == std::string_view::npos ? std::string_view() : compatible.substr(0, comma);
}

std::vector<std::string> ReadStrings(const std::filesystem::path& root, const char* property) {
    for (const char* base : {"/sys/firmware/devicetree/base/", "/proc/device-tree/"}) {
        if (auto text = sysread::ReadFile(root, std::string(base) + property, 4096))
            return ParseDeviceTreeStrings(*text);
    }
    return {};
}

} // namespace

std::vector<std::string> ParseDeviceTreeStrings(std::string_view property) {
    std::vector<std::string> strings;
    while (!property.empty() && strings.size() < kDeviceTreeMaxStrings) {
        const std::size_t end = property.find('\0');
        const std::string_view piece = property.substr(0, end);
        property.remove_prefix(end == std::string_view::npos ? property.size() : end + 1);
        const std::string printable = Printable(piece.substr(0, kDeviceTreeMaxLength));
        const std::string_view text = sysread::Trim(printable);
        if (!text.empty())
            strings.emplace_back(text);
    }
    return strings;
}

DeviceTree ReadDeviceTree(const std::filesystem::path& root) {
    DeviceTree tree;
    const auto model = ReadStrings(root, "model");
    if (!model.empty())
        tree.model = model.front();
    tree.compatible = ReadStrings(root, "compatible");
    return tree;
}

std::string MakerOf(std::string_view compatible) {
    const std::string_view prefix = PrefixOf(compatible);
    const Vendor* vendor = FindVendor(prefix);
    return std::string(vendor ? vendor->maker : prefix);
}

std::string SocName(const DeviceTree& tree) {
    for (std::size_t i = 1; i < tree.compatible.size(); ++i) {
        const std::string_view entry = tree.compatible[i];
        const Vendor* vendor = FindVendor(PrefixOf(entry));
        if (!vendor || !vendor->chips || entry.size() == vendor->prefix.size() + 1)
            continue;
        std::string name(vendor->maker);
        name += ' ';
        for (char c : entry.substr(vendor->prefix.size() + 1))
            name.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
        return name;
    }
    return {};
}

} // namespace hwlib
