#include "Sources.h"

#include <sysread/SysRead.h>

#include <charconv>
#include <system_error>

namespace pdh {

namespace {

// /proc/diskstats grows with the number of block devices.
constexpr std::size_t kDiskstatsLimit = 4 * 1024 * 1024;

std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Calls `line` for every complete line. A file cut at the read limit may end
// in the middle of a number, so an unterminated last line is dropped then.
template <typename F>
void ForEachLine(std::string_view text, bool cut, F line) {
    while (!text.empty()) {
        const auto nl = text.find('\n');
        if (nl == std::string_view::npos) {
            if (!cut)
                line(text);
            return;
        }
        line(text.substr(0, nl));
        text.remove_prefix(nl + 1);
    }
}

// A vmstat text holds the whole line of `name` ("\npgmajfault 12\n").
bool HasWholeLine(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    while ((at = text.find(name, at)) != std::string_view::npos) {
        const std::size_t end = at + name.size();
        if ((at == 0 || text[at - 1] == '\n') && end < text.size() && sysread::IsBlank(text[end]))
            return text.find('\n', end) != std::string_view::npos;
        at = end;
    }
    return false;
}

std::optional<PagingSample> ParseVmstatText(std::string_view text, bool cut) {
    std::optional<std::uint64_t> faults;
    std::optional<std::uint64_t> out;
    ForEachLine(text, cut, [&](std::string_view line) {
        // Two lines of some two hundred: the others are not split.
        if (!line.empty() && !sysread::IsBlank(line.front()) && !line.starts_with("pgmajfault") &&
            !line.starts_with("pswpout"))
            return;
        const std::string_view name = sysread::NextField(line);
        const std::string_view value = sysread::NextField(line);
        if (name == "pgmajfault")
            faults = ParseUnsigned(value);
        else if (name == "pswpout")
            out = ParseUnsigned(value);
    });
    if (!faults)
        return std::nullopt;
    // Some configurations count no swap traffic; then only faults remain.
    return PagingSample{*faults, out.value_or(0)};
}

DiskSample ParseDiskstatsText(std::string_view text, bool cut,
                              const std::function<bool(std::string_view)>& isPhysical) {
    DiskSample sample;
    ForEachLine(text, cut, [&](std::string_view line) {
        // major minor name, then the statistics; field 11 is the 14th column.
        sysread::NextField(line);
        sysread::NextField(line);
        const std::string_view name = sysread::NextField(line);
        std::string_view field;
        for (int column = 4; column <= 14; ++column)
            field = sysread::NextField(line);
        auto weighted = ParseUnsigned(field);
        if (!name.empty() && weighted && isPhysical(name))
            sample[std::string(name)] = *weighted;
    });
    return sample;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::optional<PagingSample> ParseVmstat(std::string_view text) {
    return ParseVmstatText(text, false);
}

DiskSample ParseDiskstats(std::string_view text,
                          const std::function<bool(std::string_view)>& isPhysical) {
    return ParseDiskstatsText(text, false, isPhysical);
}

bool IsPhysicalDisk(const std::filesystem::path& root, std::string_view name) {
    for (std::string_view virtualDisk : {"loop", "ram", "zram", "dm-", "md"})
        if (StartsWith(name, virtualDisk))
            return false;
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string_view::npos)
        return false;
    // /proc/diskstats writes "cciss/c0d0" where /sys/block has "cciss!c0d0".
    std::string entry(name);
    for (char& c : entry)
        if (c == '/')
            c = '!';
    std::error_code ec;
    return std::filesystem::exists(root / "sys/block" / entry / "device", ec);
}

void DiskDecisions::Update(const std::filesystem::path& root, std::string_view text, bool cut) {
    m_listed.clear();
    ForEachLine(text, cut, [&](std::string_view line) {
        for (const char* end : {" ", " ", "\n"})
            m_listed.append(sysread::NextField(line)).append(end);
    });
    if (m_rounds > 0 && m_listed == m_devices && root.native() == m_root.native())
        return;
    ++m_rounds;
    m_devices.swap(m_listed);
    m_root = root;
    m_physical.clear();
    ForEachLine(text, cut, [&](std::string_view line) {
        sysread::NextField(line);
        sysread::NextField(line);
        const std::string_view name = sysread::NextField(line);
        if (!name.empty() && m_physical.find(name) == m_physical.end())
            m_physical.emplace(name, IsPhysicalDisk(root, name));
    });
}

bool DiskDecisions::IsPhysical(std::string_view name) const {
    const auto it = m_physical.find(name);
    return it != m_physical.end() && it->second;
}

std::optional<PagingSample> ReadPaging(sysread::KeptFiles& files, const std::filesystem::path& root,
                                       std::string& text) {
    // Both counters sit in the first half of the file: no need to read on
    // to its end once they are in.
    if (!files.ReadUntil(
            root, "/proc/vmstat", text, sysread::kDefaultLimit, [](std::string_view part) {
                return HasWholeLine(part, "pgmajfault") && HasWholeLine(part, "pswpout");
            }))
        return std::nullopt;
    return ParseVmstatText(text, text.size() >= sysread::kDefaultLimit);
}

std::optional<DiskSample> ReadDisks(sysread::KeptFiles& files, const std::filesystem::path& root,
                                    std::string& text, DiskDecisions& disks) {
    if (!files.Read(root, "/proc/diskstats", text, kDiskstatsLimit))
        return std::nullopt;
    const bool cut = text.size() >= kDiskstatsLimit;
    disks.Update(root, text, cut);
    return ParseDiskstatsText(text, cut,
                              [&](std::string_view name) { return disks.IsPhysical(name); });
}

std::uint64_t CounterGrowth(std::uint64_t before, std::uint64_t after, std::uint64_t plausible) {
    if (after >= before)
        return after - before;
    constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
    if (before < kWrap) {
        const std::uint64_t wrapped = kWrap - before + after;
        if (wrapped <= plausible)
            return wrapped;
    }
    return 0;
}

} // namespace pdh
