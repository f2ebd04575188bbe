#include "CpuTopology.h"

namespace hwlib {

namespace {

struct ArmCore {
    int implementer;
    int part;
    std::string_view name;
};

// The MIDR implementer and part numbers that /proc/cpuinfo shows as "CPU
// implementer" and "CPU part", from the kernel's
// arch/arm64/include/asm/cputype.h and util-linux's sys-utils/lscpu-arm.c,
// for the cores of the boards and laptops people run Linux on.
// clang-format off
constexpr ArmCore kArmCores[] = {
    {0x41, 0xb76, "ARM1176"}, // Raspberry Pi 1 and Zero
    {0x41, 0xc07, "Cortex-A7"},
    {0x41, 0xc08, "Cortex-A8"},
    {0x41, 0xc09, "Cortex-A9"},
    {0x41, 0xc0d, "Cortex-A17"},
    {0x41, 0xc0e, "Cortex-A17"},
    {0x41, 0xc0f, "Cortex-A15"},
    {0x41, 0xd03, "Cortex-A53"},
    {0x41, 0xd04, "Cortex-A35"},
    {0x41, 0xd05, "Cortex-A55"},
    {0x41, 0xd07, "Cortex-A57"},
    {0x41, 0xd08, "Cortex-A72"},
    {0x41, 0xd09, "Cortex-A73"},
    {0x41, 0xd0a, "Cortex-A75"},
    {0x41, 0xd0b, "Cortex-A76"},
    {0x41, 0xd0c, "Neoverse-N1"},
    {0x41, 0xd0d, "Cortex-A77"},
    {0x41, 0xd40, "Neoverse-V1"},
    {0x41, 0xd41, "Cortex-A78"},
    {0x41, 0xd44, "Cortex-X1"},
    {0x41, 0xd46, "Cortex-A510"},
    {0x41, 0xd47, "Cortex-A710"},
    {0x41, 0xd48, "Cortex-X2"},
    {0x41, 0xd49, "Neoverse-N2"},
    {0x41, 0xd4b, "Cortex-A78C"},
    {0x41, 0xd4c, "Cortex-X1C"},
    {0x41, 0xd4d, "Cortex-A715"},
    {0x41, 0xd4e, "Cortex-X3"},
    {0x41, 0xd4f, "Neoverse-V2"},
    {0x41, 0xd80, "Cortex-A520"},
    {0x41, 0xd81, "Cortex-A720"},
    {0x41, 0xd82, "Cortex-X4"},
    {0x4e, 0x004, "Carmel"}, // NVIDIA
    {0x51, 0x001, "Oryon"},  // Qualcomm Snapdragon X
    {0x51, 0x802, "Kryo 3XX Gold"},
    {0x51, 0x803, "Kryo 3XX Silver"},
    {0x51, 0x804, "Kryo 4XX Gold"},
    {0x51, 0x805, "Kryo 4XX Silver"},
    {0x61, 0x022, "Icestorm"}, // Apple M1
    {0x61, 0x023, "Firestorm"},
    {0x61, 0x024, "Icestorm"}, // M1 Pro
    {0x61, 0x025, "Firestorm"},
    {0x61, 0x028, "Icestorm"}, // M1 Max
    {0x61, 0x029, "Firestorm"},
    {0x61, 0x032, "Blizzard"}, // M2
    {0x61, 0x033, "Avalanche"},
};
// clang-format on

} // namespace

std::string_view ArmCoreName(int implementer, int part) {
    for (const ArmCore& core : kArmCores)
        if (core.implementer == implementer && core.part == part)
            return core.name;
    return {};
}

} // namespace hwlib
