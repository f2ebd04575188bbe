#pragma once

// A file replaced by a FIFO that holds `text` with its writer kept open, so
// that a reader gets the text and then blocks instead of seeing the end: a
// reader that stops at the lines it needs returns, one that reads on hangs.

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

class HeldFifo {
public:
    HeldFifo(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::remove(file);
        if (::mkfifo(file.c_str(), 0600) != 0)
            return;
        m_writer = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (m_writer >= 0 &&
            ::write(m_writer, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            ::close(m_writer);
            m_writer = -1;
        }
    }
    ~HeldFifo() {
        if (m_writer >= 0)
            ::close(m_writer);
    }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

    // False when the FIFO could not be made, opened or filled.
    bool Ready() const { return m_writer >= 0; }

private:
    int m_writer = -1;
};

} // namespace testing_support
