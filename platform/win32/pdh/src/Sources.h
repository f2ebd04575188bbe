#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <sysread/KeptFiles.h>

namespace pdh {

// The vmstat counters behind "\Memory\Pages/sec".
struct PagingSample {
    std::uint64_t majorFaults = 0; // pgmajfault
    std::uint64_t pagesOut = 0;    // pswpout
};

// Weighted milliseconds of I/O (field 11 of the disk statistics) per whole disk.
using DiskSample = std::map<std::string, std::uint64_t>;

std::optional<PagingSample> ParseVmstat(std::string_view text);

// Lines of disks that `isPhysical` accepts; a line too short or garbled is
// left out.
DiskSample ParseDiskstats(std::string_view text,
                          const std::function<bool(std::string_view)>& isPhysical);

// A whole disk has a device below it in /sys/block; loop, ram, zram, device
// mapper and md arrays never count.
bool IsPhysicalDisk(const std::filesystem::path& root, std::string_view name);

// Which names of /proc/diskstats are physical disks. Asking sysfs costs a
// path lookup per name and collection, yet the answer changes only when
// devices come or go, and then the lines of diskstats change with them: the
// names are decided again only when the devices listed (major, minor and
// name of each line) differ from those of the last decision.
class DiskDecisions {
public:
    // Fits the decisions to `text`, of which only whole lines count when it
    // was `cut` at the read limit.
    void Update(const std::filesystem::path& root, std::string_view text, bool cut);
    bool IsPhysical(std::string_view name) const;
    // How many times the names were decided.
    std::uint64_t Rounds() const { return m_rounds; }

private:
    std::filesystem::path m_root;
    std::string m_devices; // "major minor name\n" per line, as last decided
    std::string m_listed;
    std::map<std::string, bool, std::less<>> m_physical;
    std::uint64_t m_rounds = 0;
};

// Both read through `files`, which keeps the /proc file open between
// collections, into `text`.
std::optional<PagingSample> ReadPaging(sysread::KeptFiles& files, const std::filesystem::path& root,
                                       std::string& text);
std::optional<DiskSample> ReadDisks(sysread::KeptFiles& files, const std::filesystem::path& root,
                                    std::string& text, DiskDecisions& disks);

// Growth of a kernel counter kept in an unsigned long. Going backwards is a
// 32-bit wrap when that growth is at most `plausible`; otherwise the counter
// was reset and grew by nothing that can be known, 0.
std::uint64_t CounterGrowth(std::uint64_t before, std::uint64_t after, std::uint64_t plausible);

} // namespace pdh
