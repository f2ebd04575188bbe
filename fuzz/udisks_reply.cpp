// udisks2's replies as sd-bus hands them over: the input is a small program
// that builds a message of any shape (right, wrong or half right), which
// the two readers and the report section then take in.
#include "Check.h"

#include <DriveHealth.h>
#include <UDisks.h>

#include <systemd/sd-bus.h>

#include <cstring>
#include <sys/socket.h>

namespace {

// A bus that never connects anywhere, only so that messages can be made.
sd_bus* Bus() {
    static sd_bus* bus = [] {
        sd_bus* b = nullptr;
        int fds[2];
        FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
        FUZZ_CHECK(sd_bus_new(&b) >= 0);
        FUZZ_CHECK(sd_bus_set_fd(b, fds[0], fds[0]) >= 0);
        FUZZ_CHECK(sd_bus_start(b) >= 0);
        return b;
    }();
    return bus;
}

class Program {
public:
    Program(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    template <typename T>
    T Number() {
        T value{};
        unsigned char bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = Byte();
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

const char* const kArrays[] = {"(ysqiiixia{sv})", "{sv}", "y", "q"};
const char* const kVariants[] = {"t", "y", "q", "u", "i", "x", "n", "s", "aq", "b"};

void Build(sd_bus_message* m, Program& program) {
    int depth = 0;
    while (program.More()) {
        const std::uint8_t op = program.Byte() % 11;
        switch (op) {
        case 0: {
            const std::uint8_t y = program.Byte();
            sd_bus_message_append_basic(m, 'y', &y);
            break;
        }
        case 1: {
            std::string text;
            for (std::uint8_t n = program.Byte() % 32; n > 0; --n)
                text.push_back(static_cast<char>(program.Byte()));
            sd_bus_message_append_basic(m, 's', text.c_str());
            break;
        }
        case 2: {
            const auto q = program.Number<std::uint16_t>();
            sd_bus_message_append_basic(m, 'q', &q);
            break;
        }
        case 3: {
            const auto i = program.Number<std::int32_t>();
            sd_bus_message_append_basic(m, 'i', &i);
            break;
        }
        case 4: {
            const auto x = program.Number<std::int64_t>();
            sd_bus_message_append_basic(m, 'x', &x);
            break;
        }
        case 5: {
            const auto t = program.Number<std::uint64_t>();
            sd_bus_message_append_basic(m, 't', &t);
            break;
        }
        case 6:
            if (sd_bus_message_open_container(m, 'a', kArrays[program.Byte() % 4]) >= 0)
                ++depth;
            break;
        case 7:
            if (sd_bus_message_open_container(m, 'r', "ysqiiixia{sv}") >= 0)
                ++depth;
            break;
        case 8:
            if (sd_bus_message_open_container(m, 'e', "sv") >= 0)
                ++depth;
            break;
        case 9:
            if (sd_bus_message_open_container(m, 'v', kVariants[program.Byte() % 10]) >= 0)
                ++depth;
            break;
        default:
            if (depth > 0 && sd_bus_message_close_container(m) >= 0)
                --depth;
            break;
        }
    }
    while (depth-- > 0)
        sd_bus_message_close_container(m);
}

sd_bus_message* Message(const std::uint8_t* data, std::size_t size) {
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_signal(Bus(), &m, "/a", "a.b", "C") < 0)
        return nullptr;
    Program program(data, size);
    Build(m, program);
    if (sd_bus_message_seal(m, 1, 0) < 0 || sd_bus_message_rewind(m, 1) < 0) {
        sd_bus_message_unref(m);
        return nullptr;
    }
    return m;
}

void CheckLines(const std::string& section) {
    FUZZ_CHECK(section.size() >= 2 && section.ends_with("\r\n"));
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (section[i] == '\r')
            FUZZ_CHECK(i + 1 < section.size() && section[i + 1] == '\n');
        if (section[i] == '\n')
            FUZZ_CHECK(i > 0 && section[i - 1] == '\r');
    }
}

// The readers go through the library loaded at run time, which is the one
// this program links: the same functions as the messages'.
const hwlib::SdBusLibrary& Library() {
    static const auto library = [] {
        auto loaded = hwlib::SdBusLibrary::Load(nullptr);
        FUZZ_CHECK(loaded != nullptr);
        return loaded;
    }();
    return *library;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sd_bus_message* m = Message(data, size);
    if (!m)
        return 0;
    hwlib::UDisksHealth ata;
    if (hwlib::ReadUDisksAtaAttributes(Library(), m, ata.ata)) {
        ata.kind = hwlib::UDisksHealth::Kind::Ata;
        CheckLines(hwlib::UDisksSection(ata));
        if (const auto starts = hwlib::AtaStartStopCount(ata.ata)) {
            bool found = false;
            for (const auto& a : ata.ata)
                found = found || (a.id == 4 && a.prettyUnit == 1 &&
                                  static_cast<std::uint64_t>(a.pretty) == *starts);
            FUZZ_CHECK(found);
        }
    }
    sd_bus_message_rewind(m, 1);
    hwlib::UDisksHealth nvme;
    if (hwlib::ReadUDisksNvmeAttributes(Library(), m, nvme.nvme)) {
        nvme.kind = hwlib::UDisksHealth::Kind::Nvme;
        CheckLines(hwlib::UDisksSection(nvme));
    }
    sd_bus_message_unref(m);
    return 0;
}
