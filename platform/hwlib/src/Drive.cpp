#include "Drive.h"

#include "DriveHealth.h"
#include "Report.h"
#include "UdevDatabase.h"

#include <hwlib/Environment.h>
#include <hwlib/ReadingText.h>

#include <algorithm>

namespace hwlib {

namespace {

bool IsWholePhysicalDisk(const std::string& name) {
    for (const char* virtualPrefix : {"loop", "zram", "dm-", "md", "ram", "nbd", "sr", "fd"}) {
        if (name.rfind(virtualPrefix, 0) == 0)
            return false;
    }
    // mmcblk0boot0, mmcblk0boot1 and mmcblk0rpmb are areas of the card mmcblk0.
    if (name.rfind("mmcblk", 0) == 0 &&
        (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos))
        return false;
    return true;
}

// Adds the block device at `path` (named `name`), its partitions and what
// holds them, once each.
void AddStacked(const std::filesystem::path& root, const std::string& path, const std::string& name,
                DiskInfo& disk, int depth) {
    if (depth > 8 ||
        std::find(disk.partitions.begin(), disk.partitions.end(), name) != disk.partitions.end())
        return;
    disk.partitions.push_back(name);
    if (auto dev = sysread::ReadAttribute(root, path + "/dev"))
        disk.devices.push_back(*dev);
    // A device-mapper device is mounted by its name under /dev/mapper.
    if (auto mapped = sysread::ReadAttribute(root, path + "/dm/name"); mapped && !mapped->empty())
        disk.partitions.push_back("mapper/" + *mapped);
    for (const auto& entry : sysread::ListDirectory(root, path)) {
        if (entry.rfind(name, 0) == 0 && entry.size() > name.size() &&
            sysread::ReadFile(root, path + "/" + entry + "/partition", 64))
            AddStacked(root, path + "/" + entry, entry, disk, depth + 1);
    }
    for (const auto& holder : sysread::ListDirectory(root, path + "/holders"))
        AddStacked(root, "/sys/block/" + holder, holder, disk, depth + 1);
}

// SD and eMMC cards have no model attribute: "SD SL16G" from the card's type
// and product name.
std::string CardName(const std::filesystem::path& root, const std::string& base) {
    const auto name = sysread::ReadAttribute(root, base + "/device/name");
    if (!name || name->empty())
        return {};
    const auto type = sysread::ReadAttribute(root, base + "/device/type");
    return Printable(type && !type->empty() ? *type + " " + *name : *name);
}

std::string Gib(std::uint64_t bytes) {
    return ohm::ReadingText(static_cast<float>(static_cast<double>(bytes) / (1u << 30)), ".") +
           " GiB";
}

} // namespace

std::string AtaModelFromWwid(std::string_view wwid) {
    constexpr std::string_view prefix = "t10.ATA";
    if (wwid.rfind(prefix, 0) != 0)
        return {};
    // "t10." then the 8-character vendor "ATA     " then 40 of model.
    std::string_view rest = wwid.substr(4);
    if (rest.size() < 8)
        return {};
    rest.remove_prefix(8);
    return std::string(sysread::Trim(rest.substr(0, 40)));
}

std::vector<DiskInfo> DiscoverDisks(const std::filesystem::path& root) {
    std::vector<DiskInfo> disks;
    for (const auto& name : sysread::ListDirectory(root, "/sys/block")) {
        if (!IsWholePhysicalDisk(name))
            continue;
        const std::string base = "/sys/block/" + name;
        auto device = sysread::ResolveLink(root, base + "/device");
        if (!device)
            continue;
        DiskInfo disk;
        disk.name = name;
        disk.devicePath = *device;
        if (auto wwid = sysread::ReadAttribute(root, base + "/device/wwid"))
            disk.model = AtaModelFromWwid(*wwid);
        if (disk.model.empty())
            disk.model = sysread::ReadAttribute(root, base + "/device/model").value_or("");
        // The SCSI model attribute is cut at 16 characters; udev's record
        // of the disk has the whole model that the drive reports.
        if (auto dev = sysread::ReadAttribute(root, base + "/dev")) {
            const auto record = sysread::ReadFile(root, "/run/udev/data/b" + *dev, 64 * 1024);
            const std::string full = record ? UdevModel(*record) : std::string();
            if (!full.empty() && (disk.model.empty() || (full.size() > disk.model.size() &&
                                                         full.rfind(disk.model, 0) == 0)))
                disk.model = full;
        }
        if (disk.model.empty())
            disk.model = CardName(root, base);
        FollowStack(root, disk);
        disks.push_back(std::move(disk));
    }
    return disks;
}

void FollowStack(const std::filesystem::path& root, DiskInfo& disk) {
    disk.devices.clear();
    disk.partitions.clear();
    AddStacked(root, "/sys/block/" + disk.name, disk.name, disk, 0);
}

bool Drive::IsDriveChip(const std::string& name) {
    return name == "nvme" || name == "drivetemp";
}

Drive::Drive(DiskInfo disk, std::shared_ptr<SharedSources> sources,
             const std::vector<sysread::HwmonChip>& chips)
    : HardwareItem(disk.model.empty() ? "Generic Disk " + disk.name : disk.model,
                   ohm::HardwareType::Drive),
      m_disk(std::move(disk)), m_sources(std::move(sources)) {
    for (const auto& chip : chips) {
        // An NVMe chip hangs under the controller, which /sys/block/X/device
        // leads to; drivetemp under the SCSI device itself.
        if (!IsDriveChip(chip.name) || chip.devicePath.empty() ||
            chip.devicePath != m_disk.devicePath)
            continue;
        const sysread::HwmonChannel* pick = nullptr;
        for (const auto& channel : chip.channels) {
            if (channel.kind != "temp")
                continue;
            if (channel.label == "Composite") {
                pick = &channel;
                break;
            }
            if (!pick)
                pick = &channel;
        }
        if (pick) {
            m_hwmon.Bind(chip, *pick, AddSensor("Temperature", ohm::SensorType::Temperature), 1e-3);
            break;
        }
    }
    const auto root = ohm::RootDirectory();
    CollectFileSystems(root);
    if (!m_fileSystems.empty())
        m_used = &AddSensor("Used Space", ohm::SensorType::Load);
}

bool Drive::IsOurs(const MountEntry& mount) const {
    if (!mount.device.empty() && mount.device.rfind("0:", 0) != 0)
        return std::find(m_disk.devices.begin(), m_disk.devices.end(), mount.device) !=
               m_disk.devices.end();
    // No real device number (btrfs, /proc/mounts): go by the source's name.
    if (mount.source.rfind("/dev/", 0) != 0)
        return false;
    const std::string_view base = std::string_view(mount.source).substr(5);
    return std::find(m_disk.partitions.begin(), m_disk.partitions.end(), base) !=
           m_disk.partitions.end();
}

void Drive::CollectFileSystems(const std::filesystem::path& root) {
    const auto& mounts = m_sources->Mounts(m_seen, root);
    const auto stats = ohm::FileSystemStats();
    // The same table holds the same file systems: only their space changes.
    if (m_sources->MountsVersion() == m_mountsVersion) {
        for (FileSystem& fs : m_fileSystems)
            fs.space = stats->Space(root, fs.mountPoint);
        return;
    }
    // What lives on the disk changes when the mounts do (a volume unlocked,
    // an array assembled and mounted): follow the stack again then.
    if (m_mountsVersion != 0)
        FollowStack(root, m_disk);
    m_mountsVersion = m_sources->MountsVersion();
    m_fileSystems.clear();
    m_keys.clear();
    for (const MountEntry& mount : mounts) {
        if (!IsOurs(mount))
            continue;
        // A file system mounted twice, or bind-mounted, counts once, as df does.
        const std::string& key =
            mount.device.empty() || mount.device.rfind("0:", 0) == 0 ? mount.source : mount.device;
        if (std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end())
            continue;
        m_keys.push_back(key);
        m_fileSystems.push_back(
            {mount.mountPoint, mount.fsType, mount.source, stats->Space(root, mount.mountPoint)});
    }
}

void Drive::Update() {
    const auto root = ohm::RootDirectory();
    m_hwmon.Update(root, m_sources->Reader());
    if (!m_used)
        return;
    CollectFileSystems(root);
    std::uint64_t used = 0;
    std::uint64_t available = 0;
    for (const FileSystem& fs : m_fileSystems) {
        if (!fs.space || fs.space->freeBytes > fs.space->totalBytes)
            continue;
        used += fs.space->totalBytes - fs.space->freeBytes;
        available += fs.space->availableBytes;
    }
    m_used->SetValue(used + available > 0 ? std::optional<float>(static_cast<float>(
                                                100.0 * static_cast<double>(used) /
                                                static_cast<double>(used + available)))
                                          : std::nullopt);
}

std::string Drive::GetReport() {
    std::string report;
    AppendLine(report, "Drive: " + Printable(Name()));
    AppendLine(report, "Device: /dev/" + m_disk.name);
    AppendLine(report, "");
    AppendSensorTable(report, *this);
    AppendLine(report, "");
    if (m_fileSystems.empty())
        AppendLine(report, "File systems: none mounted");
    for (const FileSystem& fs : m_fileSystems) {
        std::string line = "File system: " + Printable(fs.mountPoint) + " (" +
                           Printable(fs.fsType) + ", " + Printable(fs.source) + ")";
        if (fs.space)
            line += " size " + Gib(fs.space->totalBytes) + ", free " + Gib(fs.space->freeBytes) +
                    ", available " + Gib(fs.space->availableBytes);
        else
            line += " size unknown";
        AppendLine(report, line);
    }
    AppendLine(report, "");
    report += DriveHealthSection(m_disk.name);
    return report;
}

} // namespace hwlib
