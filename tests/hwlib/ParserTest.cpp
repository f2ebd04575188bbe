#include "CpuTimes.h"
#include "CpuTopology.h"
#include "DeviceTree.h"
#include "Drive.h"
#include "Memory.h"
#include "MountTable.h"
#include "UdevDatabase.h"

#include <gtest/gtest.h>

using namespace hwlib;

TEST(CpuTimes, SumsBusyAndIdleFieldsPerCpu) {
    std::vector<CpuTimes> times(8); // stale entries must be cleared
    times[7] = {true, 1, 1};
    ParseCpuTimes("cpu  10 20 30 40 50 60 70 80 90 100\n"
                  "cpu0 1 2 3 4 5 6 7 8 9 10\n"
                  "cpu2 100 0 50 1000 10\n" // an old kernel: five fields, cpu1 offline
                  "cpu3 garbage\n"
                  "intr 5 6 7\n",
                  times);
    ASSERT_GE(times.size(), 4u);
    EXPECT_TRUE(times[0].present);
    EXPECT_EQ(times[0].busy, 1u + 2 + 3 + 6 + 7 + 8); // guest (9, 10) is already in user
    EXPECT_EQ(times[0].idle, 4u + 5);
    EXPECT_FALSE(times[1].present);
    EXPECT_EQ(times[2].busy, 150u);
    EXPECT_EQ(times[2].idle, 1010u);
    EXPECT_FALSE(times[3].present);
    EXPECT_FALSE(times[7].present);
}

// Counters whose sum does not fit 64 bits used to wrap into small busy or
// idle times. Such a line is garbled, like any other.
TEST(CpuTimes, ALineWhoseSumWrapsIsGarbled) {
    std::vector<CpuTimes> times;
    ParseCpuTimes("cpu0 18446744073709551615 1 0 0\n"
                  "cpu1 0 0 0 18446744073709551615 1\n"
                  "cpu2 18446744073709551615 0 0 1\n"
                  "cpu3 9223372036854775807 0 0 9223372036854775807\n",
                  times);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_FALSE(times[0].present);
    EXPECT_FALSE(times[1].present);
    EXPECT_FALSE(times[2].present);
    EXPECT_TRUE(times[3].present);
    EXPECT_EQ(times[3].busy + times[3].idle, 18446744073709551614u);
}

TEST(CpuTimes, KnowsWhenAllCpuLinesAreIn) {
    EXPECT_FALSE(HasAllCpuLines("cpu  1 2 3\ncpu0 1 2"));
    EXPECT_FALSE(HasAllCpuLines("cpu  1 2 3\ncpu0 1 2 3\ncp"));
    EXPECT_TRUE(HasAllCpuLines("cpu  1 2 3\ncpu0 1 2 3\nintr 1"));
}

TEST(CpuInfo, ReadsModelAndPlacePerProcessor) {
    const auto entries = ParseCpuInfo("processor\t: 0\nmodel name\t: Example CPU  \n"
                                      "physical id\t: 1\ncore id\t\t: 3\n\n"
                                      "processor\t: 1\nmodel name\t: Example CPU\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].modelName, "Example CPU");
    EXPECT_EQ(entries[0].physicalId, 1);
    EXPECT_EQ(entries[0].coreId, 3);
    EXPECT_EQ(entries[1].processor, 1);
    EXPECT_FALSE(entries[1].physicalId);
}

TEST(MemInfo, TakesTotalAndAvailable) {
    const auto info = ParseMemInfo("MemTotal:       16000000 kB\nMemFree:  100 kB\n"
                                   "MemAvailable:    4000000 kB\n");
    EXPECT_EQ(info.totalKiB, 16000000u);
    EXPECT_EQ(info.availableKiB, 4000000u);
    // A kernel without MemAvailable, and garbage, give no values.
    EXPECT_FALSE(ParseMemInfo("MemTotal: 100 kB\nMemFree: 50 kB\n").availableKiB);
    EXPECT_FALSE(ParseMemInfo("MemTotal: lots\n").totalKiB);
}

TEST(MemInfo, KnowsWhenBothLinesAreIn) {
    const struct {
        const char* text;
        bool enough;
    } cases[] = {
        {"MemTotal: 100 kB\nMemFree: 50 kB\nMemAvailable: 70", false},
        {"MemTotal: 100 kB\nMemFree: 50 kB\nMemAvailable: 70 kB\n", true},
        {"MemTotal: 100 kB\nMemFree: 50 kB\nMemAvailable: 70 kB\nBuff", true},
        {"MemFree: 50 kB\nMemAvailable: 70 kB\nXMemTotal: 1\n", false},
        {"MemTotal: 100 kB\nMemFree: 50 kB\nBuffers: 1 kB\n", false}, // before 3.14: read all
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasMemInfoLines(c.text), c.enough) << c.text;
}

TEST(MountTable, ParsesMountInfoWithOptionalFieldsAndEscapes) {
    std::vector<MountEntry> mounts;
    ParseMountInfo("28 1 259:2 / / rw,relatime shared:1 master:2 - ext4 /dev/nvme0n1p2 rw\n"
                   "40 28 8:1 / /mnt/my\\040disk rw - vfat /dev/sda1 rw\n"
                   "41 28 8:3 / /broken rw shared:1\n",
                   mounts);
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].device, "259:2");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/nvme0n1p2");
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/my disk");

    ParseMounts("/dev/sda2 / ext4 rw 0 0\nnonsense\n", mounts);
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].source, "/dev/sda2");
    EXPECT_TRUE(mounts[0].device.empty());
}

TEST(DriveModel, FullAtaModelFromTheIdentifier) {
    const std::string model = "Samsung SSD 860 EVO 500GB";
    EXPECT_EQ(AtaModelFromWwid("t10.ATA     " + model + std::string(40 - model.size(), ' ') +
                               "S3Z1NB0K123456A"),
              model);
    EXPECT_EQ(AtaModelFromWwid("naa.5000c500a1b2c3d4"), "");
    EXPECT_EQ(AtaModelFromWwid("t10.ATA"), "");
}

TEST(CpuInfo, ArmCoresByImplementerAndPart) {
    const std::string text = "processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\n"
                             "CPU architecture: 8\nCPU variant\t: 0x0\nCPU part\t: 0xd08\n\n"
                             "processor\t: 1\nCPU implementer\t: 0x41\nCPU part\t: 0xd0b\n\n"
                             "processor\t: 2\nCPU implementer\t: 41\nCPU part\t: 0xd0b0000\n\n"
                             "processor\t: 3\nCPU implementer\t: 0x-1\nCPU part\t: 0x+d0b\n\n"
                             "Hardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model B Rev 1.4\n";
    const auto entries = ParseCpuInfo(text);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].implementer, 0x41);
    EXPECT_EQ(entries[0].part, 0xd08);
    EXPECT_EQ(entries[1].part, 0xd0b);
    EXPECT_FALSE(entries[2].implementer); // not hexadecimal
    EXPECT_FALSE(entries[2].part);        // too long for a part number
    EXPECT_FALSE(entries[3].implementer); // a sign is no hexadecimal digit (a fuzz finding)
    EXPECT_FALSE(entries[3].part);
    EXPECT_EQ(ArmCoreName(0x41, 0xd08), "Cortex-A72");
    EXPECT_EQ(ArmCoreName(0x41, 0xd0b), "Cortex-A76");
    EXPECT_EQ(ArmCoreName(0x41, 0xd05), "Cortex-A55");
    EXPECT_EQ(ArmCoreName(0x61, 0x023), "Firestorm");
    EXPECT_EQ(ArmCoreName(0x42, 0xd08), ""); // the part number of another implementer
    EXPECT_EQ(CpuInfoMachineLine(text, "Model"), "Raspberry Pi 4 Model B Rev 1.4");
    EXPECT_EQ(CpuInfoMachineLine(text, "Hardware"), "BCM2835");
    EXPECT_EQ(CpuInfoMachineLine("model\t\t: 154\n", "Model"), ""); // x86's model number
}

TEST(CpuInfo, GenericArmModelNames) {
    EXPECT_TRUE(IsGenericArmModelName("ARMv8 Processor rev 3 (v8l)"));
    EXPECT_TRUE(IsGenericArmModelName("ARMv7 Processor rev 4 (v7l)"));
    EXPECT_TRUE(IsGenericArmModelName("ARMv6-compatible processor rev 7 (v6l)"));
    EXPECT_FALSE(IsGenericArmModelName("AMD Ryzen 7 5800X 8-Core Processor"));
    EXPECT_FALSE(IsGenericArmModelName("ARMv Processor rev 1"));
}

TEST(CpuInfo, PackageNameFallsBackInOrder) {
    auto entry = [](int n, std::string model, std::optional<int> part) {
        CpuInfoEntry e;
        e.processor = n;
        e.modelName = std::move(model);
        if (part) {
            e.implementer = 0x41;
            e.part = part;
        }
        return e;
    };
    const std::vector<CpuInfoEntry> x86 = {entry(0, "Intel(R) Xeon(R) CPU", std::nullopt)};
    EXPECT_EQ(PackageName(x86, {0}, "", "Broadcom BCM2711", "Board"), "Intel(R) Xeon(R) CPU");
    // big.LITTLE: each core name once, in the order of the CPUs.
    const std::vector<CpuInfoEntry> rk = {entry(0, "", 0xd05), entry(1, "", 0xd05),
                                          entry(4, "", 0xd0b), entry(5, "", 0xd0b)};
    EXPECT_EQ(PackageName(rk, {0, 1, 4, 5}, "", "Rockchip RK3588", ""),
              "Rockchip RK3588 (Cortex-A55 + Cortex-A76)");
    EXPECT_EQ(PackageName(rk, {4, 5}, "", "", ""), "Cortex-A76");
    EXPECT_EQ(PackageName(rk, {0}, "", "Rockchip RK3588", "Radxa ROCK 5B"),
              "Rockchip RK3588 (Cortex-A55)");
    const std::vector<CpuInfoEntry> bare = {entry(0, "ARMv8 Processor rev 3 (v8l)", 0x999)};
    EXPECT_EQ(PackageName(bare, {0}, "", "", "Radxa ROCK 5B"), "Radxa ROCK 5B");
    EXPECT_EQ(PackageName(bare, {0}, "Model\t: Raspberry Pi 3 Model B Plus Rev 1.3\n", "", ""),
              "Raspberry Pi 3 Model B Plus Rev 1.3");
    EXPECT_EQ(PackageName(bare, {0}, "", "", ""), "ARMv8 Processor rev 3 (v8l)");
    EXPECT_EQ(PackageName({}, {0}, "Hardware\t: Qualcomm Technologies, Inc SM8250\n", "", ""),
              "Qualcomm Technologies, Inc SM8250");
    EXPECT_EQ(PackageName({}, {0}, "", "", ""), "Unknown Processor");
}

TEST(DeviceTree, StringsSplitAtNulAndBounded) {
    EXPECT_EQ(ParseDeviceTreeStrings(std::string("radxa,rock-5b\0rockchip,rk3588\0", 30)),
              (std::vector<std::string>{"radxa,rock-5b", "rockchip,rk3588"}));
    // No final NUL, empty strings, control characters, overlong strings.
    EXPECT_EQ(ParseDeviceTreeStrings(std::string("\0\0Pi\n4\0", 7)),
              (std::vector<std::string>{"Pi 4"}));
    const auto longOne = ParseDeviceTreeStrings(std::string(1000, 'x'));
    ASSERT_EQ(longOne.size(), 1u);
    EXPECT_EQ(longOne[0].size(), kDeviceTreeMaxLength);
    EXPECT_EQ(ParseDeviceTreeStrings(std::string(1000, '\0') + "a").size(), 1u);
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "v,x" + std::to_string(i) + '\0';
    EXPECT_EQ(ParseDeviceTreeStrings(many).size(), kDeviceTreeMaxStrings);
}

TEST(DeviceTree, MakerAndSoc) {
    EXPECT_EQ(MakerOf("raspberrypi,4-model-b"), "Raspberry Pi");
    EXPECT_EQ(MakerOf("radxa,rock-5b"), "Radxa");
    EXPECT_EQ(MakerOf("someone,board"), "someone"); // not in the table: the prefix itself
    EXPECT_EQ(MakerOf("no-prefix"), "");
    EXPECT_EQ(SocName({"", {"raspberrypi,5-model-b", "brcm,bcm2712"}}), "Broadcom BCM2712");
    EXPECT_EQ(SocName({"", {"lenovo,thinkpad-x13s", "qcom,sc8280xp"}}), "Qualcomm SC8280XP");
    EXPECT_EQ(SocName({"", {"apple,j274", "apple,t8103", "apple,arm-platform"}}), "Apple T8103");
    EXPECT_EQ(SocName({"", {"rockchip,rk3588-evb1-v10", "rockchip,"}}), "");
    EXPECT_EQ(SocName({"", {"brcm,bcm2711"}}), ""); // only the board's own entry
    EXPECT_EQ(SocName({"", {"radxa,rock-5b", "radxa,rock-5"}}), "");
}

TEST(UdevDatabase, ModelFromTheEncodedValueElseTheUnderscoredOne) {
    const std::string record = "S:disk/by-id/ata-WDC_WD40EFRX-68N32N0_WD-WCC7K3PJ9XYZ\n"
                               "E:ID_BUS=ata\nE:ID_MODEL=WDC_WD40EFRX-68N32N0\n"
                               "E:ID_MODEL_ENC=WDC\\x20WD40EFRX-68N32N0\\x20\\x20\\x20\n"
                               "E:ID_REVISION=82.00A82\n";
    EXPECT_EQ(UdevProperty(record, "ID_BUS"), "ata");
    EXPECT_EQ(UdevProperty(record, "ID_MODEL"), "WDC_WD40EFRX-68N32N0");
    EXPECT_EQ(UdevProperty(record, "ID_MOD"), "");
    EXPECT_EQ(UdevModel(record), "WDC WD40EFRX-68N32N0");
    EXPECT_EQ(UdevModel("E:ID_MODEL=Samsung_SSD_870_EVO_1TB\n"), "Samsung SSD 870 EVO 1TB");
    EXPECT_EQ(UdevModel("E:ID_MODEL_ENC=\\x20\\x20\nE:ID_MODEL=X\n"), "X");
    EXPECT_EQ(UdevModel("S:disk/by-id/x\nE:ID_TYPE=disk\n"), "");
    EXPECT_EQ(DecodeUdevString("a\\x41\\x0a\\xZZ\\x4"), "aA\n\\xZZ\\x4");
    EXPECT_EQ(UdevModel("E:ID_MODEL_ENC=A\\x0aB\\x00C\n"), "A B C"); // no control characters
    EXPECT_EQ(UdevModel("E:ID_MODEL=" + std::string(1000, 'm') + "\n").size(), kUdevModelMax);
}
