#include <sysread/KeptFiles.h>

#include <sysread/SysRead.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace sysread {

namespace {

long long ChangeTime(const struct stat& st) {
    return static_cast<long long>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

} // namespace

KeptFiles::~KeptFiles() {
    Clear();
}

KeptFiles::KeptFiles(KeptFiles&& other) noexcept : m_files(std::move(other.m_files)) {
    other.m_files.clear();
}

KeptFiles& KeptFiles::operator=(KeptFiles&& other) noexcept {
    if (this != &other) {
        Clear();
        m_files = std::move(other.m_files);
        other.m_files.clear();
    }
    return *this;
}

void KeptFiles::Clear() {
    for (auto& [path, file] : m_files)
        ::close(file.fd);
    m_files.clear();
}

void KeptFiles::Join(const std::filesystem::path& root, std::string_view path) {
    m_full.assign(root.native());
    if (!m_full.empty() && m_full.back() == '/')
        m_full.pop_back();
    if (path.empty() || path.front() != '/')
        m_full.push_back('/');
    m_full.append(path);
}

void KeptFiles::Forget(const std::string& full) {
    if (auto it = m_files.find(full); it != m_files.end()) {
        ::close(it->second.fd);
        m_files.erase(it);
    }
}

const KeptFiles::File* KeptFiles::Descriptor(const std::string& full, bool& fresh) {
    fresh = false;
    if (auto it = m_files.find(full); it != m_files.end()) {
        File& file = it->second;
        if (file.kernel)
            return &file;
        // A fixture may replace a file (a new inode) or change its mode: one
        // stat of the path still costs less than the open, fstat and close
        // it saves.
        struct stat st {};
        if (::stat(full.c_str(), &st) == 0 && st.st_dev == file.dev && st.st_ino == file.ino &&
            ChangeTime(st) == file.ctimeNs)
            return &file;
        ::close(file.fd);
        m_files.erase(it);
    }
    fresh = true;
    const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    File file;
    file.fd = fd;
    file.dev = st.st_dev;
    file.ino = st.st_ino;
    file.ctimeNs = ChangeTime(st);
    file.kept = S_ISREG(st.st_mode);
    file.shortIsEnd = true;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0) {
        file.kernel = fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
        file.shortIsEnd = fs.f_type != PROC_SUPER_MAGIC;
        file.proc = fs.f_type == PROC_SUPER_MAGIC;
    }
    if (!file.kept)
        file.shortIsEnd = false;
    return &m_files.insert_or_assign(full, file).first->second;
}

bool KeptFiles::ReadChunk(const File& file, std::string& out, std::size_t limit, bool& eof) {
    const std::size_t chunk = std::min<std::size_t>(4096, limit - out.size());
    const std::size_t old = out.size();
    out.resize(old + chunk);
    for (;;) {
        const ssize_t n = file.kept
                              ? ::pread(file.fd, out.data() + old, chunk, static_cast<off_t>(old))
                              : ::read(file.fd, out.data() + old, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.resize(old);
            return false;
        }
        out.resize(old + static_cast<std::size_t>(n));
        eof = n == 0 || (file.shortIsEnd && static_cast<std::size_t>(n) < chunk);
        return true;
    }
}

bool KeptFiles::MayHaveChanged(const std::filesystem::path& root, std::string_view path) {
    // Other procfs files never flag anything: they could not say "changed".
    if (!path.ends_with("/mountinfo") && !path.ends_with("/mounts"))
        return true;
    Join(root, path);
    const auto it = m_files.find(m_full);
    if (it == m_files.end() || !it->second.proc)
        return true;
    pollfd watch{it->second.fd, POLLPRI, 0};
    int ready = 0;
    do
        ready = ::poll(&watch, 1, 0);
    while (ready < 0 && errno == EINTR);
    // Nothing asked for is ready: no change since the last look.
    return ready < 0 || (watch.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0;
}

std::optional<long long> KeptFiles::ReadInteger(const std::filesystem::path& root,
                                                std::string_view path) {
    if (!Read(root, path, m_small, 4096))
        return std::nullopt;
    return ParseInteger(m_small);
}

} // namespace sysread
