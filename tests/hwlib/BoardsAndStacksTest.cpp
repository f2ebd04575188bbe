// The fixture machines of ARM boards and of layered storage: a Raspberry Pi
// 4, a Radxa ROCK 5B (RK3588), a ThinkPad whose root is btrfs on LUKS over
// NVMe with zram swap, and a server with md RAID 1 over two SATA disks.
#include "SensorRows.h"
#include "TestTree.h"

#include <hwlib/Computer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace hwlib_test;
using ohm::HardwareType;
using ohm::SensorType;

namespace {

class SpaceByMountPoint final : public ohm::IFileSystemStats {
public:
    std::optional<ohm::FileSystemSpace> Space(const fs::path&,
                                              const std::string& mountPoint) override {
        asked.push_back(mountPoint);
        auto it = spaces.find(mountPoint);
        if (it == spaces.end())
            return std::nullopt;
        return it->second;
    }
    std::map<std::string, ohm::FileSystemSpace> spaces;
    std::vector<std::string> asked;
};

class NoSmartctl final : public ohm::IProgramRunner {
public:
    ohm::ProgramResult Run(const std::vector<std::string>&, std::chrono::milliseconds,
                           std::size_t) override {
        return {ohm::ProgramResult::Status::NotFound, -1, {}};
    }
};

// The load since boot of the CPUs the fixtures' /proc/stat was written for.
float LoadOf(std::initializer_list<int> cpus, int seed) {
    double busy = 0, total = 0;
    for (int n : cpus) {
        const double b = 200000.0 + 1000 * n + seed + 300 + n + 40000 + 100 * n + 600 + n;
        busy += b;
        total += b + 1500000 + 7000 * n + 1500 + n;
    }
    return static_cast<float>(100 * busy / total);
}

std::vector<Row> ProcessorRows(int cores, int seed, std::optional<float> package) {
    std::vector<Row> rows;
    for (int core = 0; core < cores; ++core)
        rows.push_back(
            {"CPU Core #" + std::to_string(core + 1), SensorType::Load, LoadOf({core}, seed)});
    double busy = 0, total = 0;
    for (int n = 0; n < cores; ++n) {
        const double b = 200000.0 + 1000 * n + seed + 300 + n + 40000 + 100 * n + 600 + n;
        busy += b;
        total += b + 1500000 + 7000 * n + 1500 + n;
    }
    rows.push_back({"CPU Total", SensorType::Load, static_cast<float>(100 * busy / total)});
    rows.push_back({"CPU Package", SensorType::Temperature, package});
    return rows;
}

class Boards : public ::testing::Test {
protected:
    void SetUp() override {
        m_space = std::make_shared<SpaceByMountPoint>();
        ohm::SetFileSystemStats(m_space);
        ohm::SetProgramRunner(std::make_shared<NoSmartctl>());
    }
    void TearDown() override {
        ohm::SetFileSystemStats(nullptr);
        ohm::SetProgramRunner(nullptr);
        ohm::SetRootDirectory("/");
    }
    std::vector<ohm::IHardware*> Open(ohm::Computer& computer, const std::string& machine) {
        ohm::SetRootDirectory(Fixture(machine));
        computer.Open();
        computer.CPUEnabled(true);
        computer.GPUEnabled(true);
        computer.HDDEnabled(true);
        computer.MainboardEnabled(true);
        computer.RAMEnabled(true);
        auto items = computer.Hardware();
        for (ohm::IHardware* item : items)
            item->Update();
        return items;
    }
    std::shared_ptr<SpaceByMountPoint> m_space;
};

bool Has(const std::string& report, const std::string& line) {
    return report.find(line + "\r\n") != std::string::npos;
}

} // namespace

TEST_F(Boards, RaspberryPi4) {
    m_space->spaces = {{"/", {1000, 400, 300}}, {"/boot/firmware", {500, 250, 250}}};
    ohm::Computer computer;
    const auto items = Open(computer, "raspberry-pi-4b");
    ASSERT_EQ(items.size(), 4u); // no DMI, no graphics chip: board, processor, memory, card

    // The board from the device tree; its only hwmon chips are the
    // processor's zone and the undervoltage alarm, no board sensor.
    EXPECT_EQ(items[0]->HardwareType(), HardwareType::Mainboard);
    EXPECT_EQ(items[0]->Name(), "Raspberry Pi 4 Model B Rev 1.4");
    EXPECT_TRUE(items[0]->Sensors().empty());
    const std::string board = items[0]->GetReport();
    EXPECT_TRUE(Has(board, "Mainboard Manufacturer: Raspberry Pi")) << board;
    EXPECT_TRUE(Has(board, "Mainboard Name: Raspberry Pi 4 Model B Rev 1.4")) << board;

    // No "model name": the SoC of the device tree and the core of 0x41/0xd08;
    // the cpu-thermal zone is the processor's temperature.
    EXPECT_EQ(items[1]->Name(), "Broadcom BCM2711 (Cortex-A72)");
    ExpectRows(*items[1], ProcessorRows(4, 0, 46.738f));

    EXPECT_EQ(items[3]->HardwareType(), HardwareType::Drive);
    EXPECT_EQ(items[3]->Name(), "SD SL16G"); // the card's type and name, not "Generic Disk"
    ExpectRows(*items[3], {{"Used Space", SensorType::Load, 100.0f * 850 / 1400}});
}

TEST_F(Boards, RadxaRock5B) {
    // Armbian keeps /var/log on zram1: it counts for no drive.
    m_space->spaces = {{"/", {1000, 400, 300}}, {"/var/log", {100, 0, 0}}};
    ohm::Computer computer;
    const auto items = Open(computer, "radxa-rock-5b");
    ASSERT_EQ(items.size(), 4u); // the eMMC's boot areas and zram are no drives

    EXPECT_EQ(items[0]->Name(), "Radxa ROCK 5B");
    EXPECT_TRUE(Has(items[0]->GetReport(), "Mainboard Manufacturer: Radxa"));
    // The fan header has no tachometer: nothing to show.
    EXPECT_TRUE(items[0]->Sensors().empty());

    // Eight cores, though the kernel numbers the cores of each of the three
    // clusters from 0; soc-thermal rather than a cluster's own zone.
    EXPECT_EQ(items[1]->Name(), "Rockchip RK3588 (Cortex-A55 + Cortex-A76)");
    ExpectRows(*items[1], ProcessorRows(8, 500, 41.615f));
    const std::string cpu = items[1]->GetReport();
    EXPECT_TRUE(Has(cpu, "  Core #5 (core id 0): CPU 4")) << cpu;
    EXPECT_TRUE(Has(cpu, "  Core #8 (core id 1): CPU 7")) << cpu;

    EXPECT_EQ(items[3]->Name(), "MMC DA4064");
    ExpectRows(*items[3], {{"Used Space", SensorType::Load, 100.0f * 600 / 900}});
    EXPECT_EQ(m_space->asked, (std::vector<std::string>{"/", "/"}));
}

TEST_F(Boards, LaptopWithItsRootOnLuks) {
    // btrfs on LUKS holds / and /home (one file system); /boot and
    // /boot/efi are plain partitions of the same drive.
    m_space->spaces = {{"/", {1000, 400, 300}},
                       {"/home", {1000, 400, 300}},
                       {"/boot", {1000, 900, 850}},
                       {"/boot/efi", {600, 590, 590}}};
    ohm::Computer computer;
    const auto items = Open(computer, "thinkpad-x1c9-luks");
    ASSERT_EQ(items.size(), 4u); // dm-0 and zram0 are no drives

    EXPECT_EQ(items[0]->Name(), "LENOVO 20XWCTO1WW"); // DMI wins where there is one
    EXPECT_EQ(items[1]->Name(), "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    EXPECT_EQ(items[1]->Sensors().back()->Name(), "CPU Package");
    EXPECT_NEAR(*items[1]->Sensors().back()->Value(), 53.0f, 1e-4); // coretemp, not a zone

    ohm::IHardware& drive = *items[3];
    EXPECT_EQ(drive.Name(), "SAMSUNG MZVL2512HCJQ-00BL7");
    // 600 + 100 + 10 used, 300 + 850 + 590 available: the encrypted root
    // counts, and once, though two subvolumes are mounted.
    ExpectRows(drive, {{"Temperature", SensorType::Temperature, 34.85f},
                       {"Used Space", SensorType::Load, 100.0f * 710 / 2450}});
    const std::string report = drive.GetReport();
    EXPECT_NE(report.find("File system: / (btrfs, /dev/mapper/luks-3b5b6a1e-6c8f-4a53-9f3d-"
                          "2c4e0f7b9a11)"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("File system: /home"), std::string::npos) << report;
    EXPECT_EQ(std::count(m_space->asked.begin(), m_space->asked.end(), "/home"), 0);
}

TEST_F(Boards, ServerWithMdRaid1) {
    m_space->spaces = {{"/", {1000, 400, 300}}, {"/export/share", {1000, 400, 300}}};
    ohm::Computer computer;
    const auto items = Open(computer, "gigabyte-b450m-raid1");
    ASSERT_EQ(items.size(), 5u); // md0 and md1 are no drives

    EXPECT_EQ(items[1]->Name(), "AMD Ryzen 5 3600 6-Core Processor");
    // Both disks: the whole model from the udev database, not the SCSI
    // model's 16 characters; the RAID 1 root counts for each of them, the
    // bind mount of a folder of it not again.
    for (std::size_t i : {3u, 4u}) {
        EXPECT_EQ(items[i]->HardwareType(), HardwareType::Drive);
        EXPECT_EQ(items[i]->Name(), "WDC WD40EFRX-68N32N0");
    }
    ExpectRows(*items[3], {{"Temperature", SensorType::Temperature, 34.0f},
                           {"Used Space", SensorType::Load, 100.0f * 600 / 900}});
    ExpectRows(*items[4], {{"Temperature", SensorType::Temperature, 35.0f},
                           {"Used Space", SensorType::Load, 100.0f * 600 / 900}});
    EXPECT_TRUE(Has(items[4]->GetReport(), "Device: /dev/sdb"));
    EXPECT_NE(items[4]->GetReport().find("File system: / (ext4, /dev/md0)"), std::string::npos);
}

// A volume unlocked and mounted after the items were made counts from the
// next update on; locked again, it no longer does.
TEST(Stacks, AVolumeUnlockedLaterCountsOnceMounted) {
    TestTree tree("thinkpad-x1c9-luks");
    auto space = std::make_shared<SpaceByMountPoint>();
    space->spaces = {
        {"/", {1000, 400, 300}}, {"/boot", {1000, 900, 850}}, {"/data", {2000, 1000, 1000}}};
    ohm::SetFileSystemStats(space);
    ohm::SetProgramRunner(std::make_shared<NoSmartctl>());
    const std::string part = "/sys/devices/pci0000:00/0000:00:06.0/0000:04:00.0/nvme/nvme0/"
                             "nvme0n1/nvme0n1p3";
    // Before: the partition holds nothing, and nothing of it is mounted.
    tree.Remove(part + "/holders/dm-0");
    tree.Write("/proc/self/mountinfo", "93 1 259:2 / /boot rw - ext4 /dev/nvme0n1p2 rw\n");
    ohm::Computer computer;
    computer.HDDEnabled(true);
    computer.Open();
    ohm::IHardware* drive = computer.Hardware().at(0);
    drive->Update();
    EXPECT_NEAR(*drive->Sensors()[1]->Value(), 100.0f * 100 / 950, 1e-3);

    fs::create_directory_symlink("../../../../../../../../virtual/block/dm-0",
                                 tree.Path(part + "/holders/dm-0"));
    tree.Write("/proc/self/mountinfo", "93 1 259:2 / /boot rw - ext4 /dev/nvme0n1p2 rw\n"
                                       "120 1 253:0 / /data rw - ext4 /dev/mapper/data rw\n");
    drive->Update();
    EXPECT_NEAR(*drive->Sensors()[1]->Value(), 100.0f * 1100 / 2950, 1e-3);

    tree.Remove(part + "/holders/dm-0");
    tree.Write("/proc/self/mountinfo", "93 1 259:2 / /boot rw - ext4 /dev/nvme0n1p2 rw\n");
    drive->Update();
    EXPECT_NEAR(*drive->Sensors()[1]->Value(), 100.0f * 100 / 950, 1e-3);
    ohm::SetFileSystemStats(nullptr);
    ohm::SetProgramRunner(nullptr);
}

// With the mounts unchanged, each update still asks every file system for
// its space, and a file system whose space cannot be read counts for nothing.
TEST(Stacks, SpaceIsAskedEveryUpdateWhileTheMountsStay) {
    TestTree tree("thinkpad-x1c9-luks");
    auto space = std::make_shared<SpaceByMountPoint>();
    space->spaces = {{"/boot", {1000, 900, 850}}, {"/data", {2000, 1000, 1000}}};
    ohm::SetFileSystemStats(space);
    ohm::SetProgramRunner(std::make_shared<NoSmartctl>());
    tree.Write("/proc/self/mountinfo", "93 1 259:2 / /boot rw - ext4 /dev/nvme0n1p2 rw\n"
                                       "120 1 253:0 / /data rw - ext4 /dev/mapper/data rw\n");
    ohm::Computer computer;
    computer.HDDEnabled(true);
    computer.Open();
    ohm::IHardware* drive = computer.Hardware().at(0);
    const struct {
        const char* what;
        std::map<std::string, ohm::FileSystemSpace> spaces;
        float used;
    } steps[] = {
        {"both", {{"/boot", {1000, 900, 850}}, {"/data", {2000, 1000, 1000}}}, 1100.0f / 2950},
        {"data filled", {{"/boot", {1000, 900, 850}}, {"/data", {2000, 100, 100}}}, 2000.0f / 2950},
        {"data unreadable", {{"/boot", {1000, 900, 850}}}, 100.0f / 950},
        {"data back", {{"/boot", {1000, 900, 850}}, {"/data", {2000, 1000, 1000}}}, 1100.0f / 2950},
    };
    for (const auto& step : steps) {
        space->spaces = step.spaces;
        space->asked.clear();
        drive->Update();
        EXPECT_EQ(space->asked, (std::vector<std::string>{"/boot", "/data"})) << step.what;
        EXPECT_NEAR(*drive->Sensors()[1]->Value(), 100.0f * step.used, 1e-3) << step.what;
    }
    ohm::SetFileSystemStats(nullptr);
    ohm::SetProgramRunner(nullptr);
}

// An LVM volume group spread over two disks: its file system counts for each.
TEST(Stacks, LvmAcrossTwoDisksCountsForEach) {
    TestTree tree("gigabyte-b450m-raid1");
    auto space = std::make_shared<SpaceByMountPoint>();
    space->spaces = {{"/", {1000, 400, 300}}, {"/srv", {4000, 1000, 1000}}};
    ohm::SetFileSystemStats(space);
    ohm::SetProgramRunner(std::make_shared<NoSmartctl>());
    // dm-2 (vg0-srv) on sda2 and sdb2 instead of md1.
    const std::string ata = "/sys/devices/pci0000:00/0000:00:01.3/0000:03:00.1/";
    tree.Write("/sys/devices/virtual/block/dm-2/dev", "253:2\n");
    tree.Write("/sys/devices/virtual/block/dm-2/dm/name", "vg0-srv\n");
    fs::create_directory_symlink("../devices/virtual/block/dm-2", tree.Path("/sys/block/dm-2"));
    for (const char* member : {"ata3/host2/target2:0:0/2:0:0:0/block/sda/sda2",
                               "ata4/host3/target3:0:0/3:0:0:0/block/sdb/sdb2"}) {
        tree.Remove(ata + member + "/holders/md1");
        fs::create_directory_symlink("../../../../../../../../../../virtual/block/dm-2",
                                     tree.Path(ata + member + "/holders/dm-2"));
    }
    // Mounted by its /dev/mapper name, and by a device number of 0 (btrfs)
    // the name is what finds it.
    tree.Write("/proc/self/mountinfo", "21 1 9:0 / / rw - ext4 /dev/md0 rw\n"
                                       "90 21 0:44 / /srv rw - btrfs /dev/mapper/vg0-srv rw\n");
    ohm::Computer computer;
    computer.HDDEnabled(true);
    computer.Open();
    ASSERT_EQ(computer.Hardware().size(), 2u);
    for (ohm::IHardware* drive : computer.Hardware()) {
        drive->Update();
        EXPECT_NEAR(*drive->Sensors()[1]->Value(), 100.0f * 3600 / 4900, 1e-3) << drive->Name();
    }
    ohm::SetFileSystemStats(nullptr);
    ohm::SetProgramRunner(nullptr);
}

// Without a udev record, or with one whose model does not complete the
// SCSI model, the SCSI model stays; a record with only ID_MODEL completes it.
TEST(Stacks, TheUdevModelOnlyCompletesTheCutOne) {
    TestTree tree("gigabyte-b450m-raid1");
    tree.Remove("/run/udev/data/b8:0");
    tree.Write("/run/udev/data/b8:16", "E:ID_MODEL=Some_Other_Disk\n");
    ohm::Computer computer;
    computer.HDDEnabled(true);
    computer.Open();
    ASSERT_EQ(computer.Hardware().size(), 2u);
    EXPECT_EQ(computer.Hardware()[0]->Name(), "WDC WD40EFRX-68N");
    EXPECT_EQ(computer.Hardware()[1]->Name(), "WDC WD40EFRX-68N");

    tree.Write("/run/udev/data/b8:16", "E:ID_BUS=ata\nE:ID_MODEL=WDC_WD40EFRX-68N32N0\n");
    computer.Close();
    computer.Open();
    EXPECT_EQ(computer.Hardware()[1]->Name(), "WDC WD40EFRX-68N32N0");
}

TEST(SocZone, RenumberedOrGoneAndBack) {
    TestTree tree("raspberry-pi-4b");
    ohm::Computer computer;
    computer.CPUEnabled(true);
    computer.Open();
    ohm::IHardware* cpu = computer.Hardware().at(0);
    cpu->Update();
    const ohm::ISensor* temp = cpu->Sensors().back();
    EXPECT_NEAR(*temp->Value(), 46.738f, 1e-4);

    // A failed read of a zone that is still there is an empty reading.
    tree.Write("/sys/devices/virtual/thermal/thermal_zone0/temp", "");
    cpu->Update();
    EXPECT_FALSE(temp->Value());

    // The driver comes back with its zone under another number.
    tree.Remove("/sys/class/thermal/thermal_zone0");
    tree.Remove("/sys/devices/virtual/thermal/thermal_zone0");
    tree.Write("/sys/devices/virtual/thermal/thermal_zone2/type", "cpu-thermal\n");
    tree.Write("/sys/devices/virtual/thermal/thermal_zone2/temp", "51121\n");
    cpu->Update();
    EXPECT_FALSE(temp->Value()); // the link is not there yet
    fs::create_directory_symlink("../../devices/virtual/thermal/thermal_zone2",
                                 tree.Path("/sys/class/thermal/thermal_zone2"));
    cpu->Update();
    EXPECT_EQ(cpu->Sensors().back(), temp);
    EXPECT_NEAR(*temp->Value(), 51.121f, 1e-4);
}

// An older Pi on a 32-bit kernel: a bare "ARMv7 Processor" model name, the
// device tree under /proc/device-tree only.
TEST(DeviceTree, ProcDeviceTreeAndABareArmModelName) {
    TestTree tree;
    std::string cpuinfo;
    for (int n = 0; n < 4; ++n)
        cpuinfo += "processor\t: " + std::to_string(n) +
                   "\nmodel name\t: ARMv7 Processor rev 5 (v7l)\nBogoMIPS\t: 38.40\n"
                   "CPU implementer\t: 0x41\nCPU architecture: 7\nCPU variant\t: 0x0\n"
                   "CPU part\t: 0xc07\nCPU revision\t: 5\n\n";
    cpuinfo += "Hardware\t: BCM2835\nRevision\t: a01041\n";
    tree.Write("/proc/cpuinfo", cpuinfo);
    tree.Write("/proc/stat", "cpu  4 0 4 80 0 0 0 0 0 0\ncpu0 1 0 1 20 0 0 0 0 0 0\n"
                             "cpu1 1 0 1 20 0 0 0 0 0 0\ncpu2 1 0 1 20 0 0 0 0 0 0\n"
                             "cpu3 1 0 1 20 0 0 0 0 0 0\nintr 0\n");
    tree.Write("/proc/device-tree/model", std::string("Raspberry Pi 2 Model B Rev 1.1\0", 32));
    tree.Write("/proc/device-tree/compatible",
               std::string("raspberrypi,2-model-b\0brcm,bcm2836\0", 35));
    ohm::Computer computer;
    computer.CPUEnabled(true);
    computer.MainboardEnabled(true);
    computer.Open();
    const auto items = computer.Hardware();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->Name(), "Raspberry Pi 2 Model B Rev 1.1");
    EXPECT_EQ(items[1]->Name(), "Broadcom BCM2836 (Cortex-A7)");
    EXPECT_EQ(items[1]->Sensors().size(), 5u); // four cores and the total; no zone, no sensor

    // Without the device tree, the core alone; without a known core either,
    // the bare model name rather than "Unknown Processor".
    tree.Remove("/proc/device-tree");
    computer.Close();
    computer.Open();
    EXPECT_EQ(computer.Hardware()[0]->Name(), "Unknown Mainboard");
    EXPECT_EQ(computer.Hardware()[1]->Name(), "Cortex-A7");
    std::string unknownCore = cpuinfo;
    for (std::size_t at; (at = unknownCore.find("0xc07")) != std::string::npos;)
        unknownCore.replace(at, 5, "0xfff");
    tree.Write("/proc/cpuinfo", unknownCore);
    computer.Close();
    computer.Open();
    EXPECT_EQ(computer.Hardware()[1]->Name(), "ARMv7 Processor rev 5 (v7l)");
}
