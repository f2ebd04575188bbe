#include "SharedSources.h"

namespace hwlib {

namespace {

constexpr const char* kMountInfo = "/proc/self/mountinfo";
constexpr const char* kMounts = "/proc/mounts";

} // namespace

const std::vector<CpuTimes>& SharedSources::CpuSample(std::uint64_t& seen,
                                                      const std::filesystem::path& root) {
    if (seen == m_cpuSequence) {
        // The cpu lines come first; the interrupt line after them can be
        // long, so stop reading once they are all in.
        if (m_reader.ReadUntil(root, "/proc/stat", m_statText, 4 * 1024 * 1024, HasAllCpuLines))
            ParseCpuTimes(m_statText, m_cpu);
        else
            m_cpu.clear();
        ++m_cpuSequence;
    }
    seen = m_cpuSequence;
    return m_cpu;
}

const std::vector<MountEntry>& SharedSources::Mounts(std::uint64_t& seen,
                                                     const std::filesystem::path& root) {
    if (seen == m_mountSequence) {
        // The kernel writes out every mount for each read; between mounts
        // and unmounts the text stays the same, and a kept table says so.
        if (!m_mountsFrom || root.native() != m_mountsRoot.native() ||
            m_reader.MayHaveChanged(root, m_mountsFrom))
            ReadMounts(root);
        ++m_mountSequence;
    }
    seen = m_mountSequence;
    return m_mounts;
}

void SharedSources::ReadMounts(const std::filesystem::path& root) {
    ++m_mountTableReads;
    m_mountsRoot = root;
    if (m_reader.Read(root, kMountInfo, m_mountText, 4 * 1024 * 1024)) {
        ParseMountInfo(m_mountText, m_mounts);
        m_mountsFrom = kMountInfo;
    } else if (m_reader.Read(root, kMounts, m_mountText, 4 * 1024 * 1024)) {
        ParseMounts(m_mountText, m_mounts);
        m_mountsFrom = kMounts;
    } else {
        m_mounts.clear();
        m_mountsFrom = nullptr;
    }
    if (m_mountsVersion == 0 || m_mountText != m_lastMountText) {
        m_lastMountText = m_mountText;
        ++m_mountsVersion;
    }
}

} // namespace hwlib
