#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hwlib {

// A string property of the device tree: "model" is one NUL-terminated
// string, "compatible" a list of them ("radxa,rock-5b\0rockchip,rk3588\0").
// Empty strings are dropped, control characters become spaces, and a garbled
// property gives at most kDeviceTreeMaxStrings strings of at most
// kDeviceTreeMaxLength bytes.
std::vector<std::string> ParseDeviceTreeStrings(std::string_view property);
inline constexpr std::size_t kDeviceTreeMaxStrings = 16;
inline constexpr std::size_t kDeviceTreeMaxLength = 128;

struct DeviceTree {
    std::string model;                   // "Raspberry Pi 4 Model B Rev 1.4"
    std::vector<std::string> compatible; // most specific first: the board, then its SoC
};

// From /sys/firmware/devicetree/base, else /proc/device-tree (a link to it on
// a live system); empty on machines described by ACPI alone.
DeviceTree ReadDeviceTree(const std::filesystem::path& root);

// The maker a compatible string's vendor prefix stands for ("Raspberry Pi"
// for "raspberrypi,4-model-b"), or the prefix itself when it is not in our
// table; empty when the string has no prefix.
std::string MakerOf(std::string_view compatible);

// The system on a chip from the compatible list, "Rockchip RK3588" for
// "radxa,rock-5b", "rockchip,rk3588": the first entry after the board's whose
// vendor makes chips; empty when none is.
std::string SocName(const DeviceTree& tree);

} // namespace hwlib
