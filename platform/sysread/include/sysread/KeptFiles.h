#pragma once

// Files read again and again (counters, sensor inputs) kept open and read
// with pread from offset 0, so that a reading costs one or two calls instead
// of an open, a stat, the reads and a close.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sys/types.h>

namespace sysread {

class KeptFiles {
public:
    KeptFiles() = default;
    ~KeptFiles();
    KeptFiles(const KeptFiles&) = delete;
    KeptFiles& operator=(const KeptFiles&) = delete;
    KeptFiles(KeptFiles&& other) noexcept;
    KeptFiles& operator=(KeptFiles&& other) noexcept;

    // root/path into `out`, at most `limit` bytes; false (and `out` empty)
    // when it cannot be read, as for ReadFile.
    bool Read(const std::filesystem::path& root, std::string_view path, std::string& out,
              std::size_t limit = 64 * 1024) {
        return ReadUntil(root, path, out, limit, [](std::string_view) { return false; });
    }
    // Reads until `enough` says the text so far suffices.
    template <typename Enough>
    bool ReadUntil(const std::filesystem::path& root, std::string_view path, std::string& out,
                   std::size_t limit, Enough enough);
    // A whole integer file (hwmon inputs, sysfs counters).
    std::optional<long long> ReadInteger(const std::filesystem::path& root, std::string_view path);

    // Whether root/path may differ from what was last read of it. Only for
    // the procfs mount tables (/proc/PID/mountinfo, /proc/PID/mounts): their
    // poll flags POLLPRI once the table changed since the previous poll or
    // the open, so a kept one need not be read while nothing changed. Any
    // other file, one not kept open, or one outside procfs (a fixture tree)
    // may always have changed. Ask before the read that it allows.
    bool MayHaveChanged(const std::filesystem::path& root, std::string_view path);

    // Closes every kept descriptor.
    void Clear();
    std::size_t Count() const { return m_files.size(); }

private:
    struct File {
        int fd = -1;
        // Kernel files (procfs, sysfs) are never replaced under a kept
        // descriptor: a removed attribute fails its reads. Anything else (a
        // fixture tree, /run) is checked against its path before each read.
        bool kernel = false;
        // Only regular files are read at an offset and kept; a FIFO or a
        // device is read once, as ReadFile does, and closed.
        bool kept = false;
        // A read shorter than asked is the end on sysfs and plain files; a
        // procfs file stops short at its buffer's end and is read to 0.
        bool shortIsEnd = false;
        // On procfs, where a mount table flags its changes to poll.
        bool proc = false;
        dev_t dev = 0;
        ino_t ino = 0;
        long long ctimeNs = 0;
    };

    // The kept descriptor of the file now at `full`, opened when there is
    // none or the path names another file; null when it cannot be opened.
    const File* Descriptor(const std::string& full, bool& fresh);
    void Forget(const std::string& full);
    // One chunk at offset out.size(); false on a read error.
    static bool ReadChunk(const File& file, std::string& out, std::size_t limit, bool& eof);
    void Join(const std::filesystem::path& root, std::string_view path);

    std::unordered_map<std::string, File> m_files;
    std::string m_full;
    std::string m_small;
};

template <typename Enough>
bool KeptFiles::ReadUntil(const std::filesystem::path& root, std::string_view path,
                          std::string& out, std::size_t limit, Enough enough) {
    Join(root, path);
    // A kept descriptor whose read fails (a hwmon chip re-bound, an attribute
    // gone) is re-opened once; a fresh one that fails is no reading.
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.clear();
        bool fresh = false;
        const File* file = Descriptor(m_full, fresh);
        if (!file)
            return false;
        const bool kept = file->kept;
        bool eof = false;
        bool ok = true;
        while (ok && !eof && out.size() < limit && !enough(std::string_view(out)))
            ok = ReadChunk(*file, out, limit, eof);
        if (ok && !kept)
            Forget(m_full);
        if (ok)
            return true;
        Forget(m_full);
        if (fresh)
            break;
    }
    out.clear();
    return false;
}

} // namespace sysread
