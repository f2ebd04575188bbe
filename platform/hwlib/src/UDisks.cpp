#include "UDisks.h"

#include "LoadedLibrary.h"
#include "Report.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace hwlib {

// Typed from sd-bus.h's own declarations; nothing of libsystemd is linked.
struct SdBusEntries {
    decltype(&sd_bus_open_system) openSystem = nullptr;
    decltype(&sd_bus_flush_close_unref) flushCloseUnref = nullptr;
    decltype(&sd_bus_set_method_call_timeout) setMethodCallTimeout = nullptr;
    decltype(&sd_bus_get_property) getProperty = nullptr;
    decltype(&sd_bus_get_property_trivial) getPropertyTrivial = nullptr;
    decltype(&sd_bus_call_method) callMethod = nullptr;
    decltype(&sd_bus_message_unref) messageUnref = nullptr;
    decltype(&sd_bus_message_read) read = nullptr;
    decltype(&sd_bus_message_read_basic) readBasic = nullptr;
    decltype(&sd_bus_message_enter_container) enterContainer = nullptr;
    decltype(&sd_bus_message_exit_container) exitContainer = nullptr;
    decltype(&sd_bus_message_peek_type) peekType = nullptr;
    decltype(&sd_bus_message_skip) skip = nullptr;
    decltype(&sd_bus_error_free) errorFree = nullptr;
    decltype(&sd_bus_error_has_name) errorHasName = nullptr;
};

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr const char* kAta = "org.freedesktop.UDisks2.Drive.Ata";
constexpr const char* kNvme = "org.freedesktop.UDisks2.NVMe.Controller";

LibraryName& TheFileName() {
    static LibraryName* name = new LibraryName("libsystemd.so.0");
    return *name;
}

struct BusDeleter {
    const SdBusEntries* sd;
    void operator()(sd_bus* bus) const { sd->flushCloseUnref(bus); }
};
struct MessageDeleter {
    const SdBusEntries* sd;
    void operator()(sd_bus_message* message) const { sd->messageUnref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

// An sd_bus_error that frees itself.
class Error {
public:
    explicit Error(const SdBusEntries& sd) : m_sd(sd) {}
    ~Error() { m_sd.errorFree(&m_error); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    sd_bus_error* operator&() { return &m_error; }
    bool Is(const char* name) const { return m_sd.errorHasName(&m_error, name) > 0; }
    // The interface or object is not there: udisks2 does not offer this.
    bool NotOffered() const {
        for (const char* name : {"org.freedesktop.DBus.Error.UnknownMethod",
                                 "org.freedesktop.DBus.Error.UnknownObject",
                                 "org.freedesktop.DBus.Error.UnknownInterface",
                                 "org.freedesktop.DBus.Error.UnknownProperty",
                                 "org.freedesktop.DBus.Error.InvalidArgs"}) {
            if (Is(name))
                return true;
        }
        return false;
    }
    std::string Why(int r) const {
        if (r == -ETIMEDOUT || Is("org.freedesktop.DBus.Error.Timeout") ||
            Is("org.freedesktop.DBus.Error.NoReply"))
            return "udisks2 did not answer in time";
        if (Is("org.freedesktop.DBus.Error.ServiceUnknown") ||
            Is("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return "udisks2 is not running";
        if (m_error.message && *m_error.message)
            return "udisks2: " + Printable(m_error.message);
        return "udisks2 could not be asked (" + Printable(std::strerror(-r)) + ")";
    }

private:
    const SdBusEntries& m_sd;
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

bool ReadInteger(const SdBusEntries& sd, sd_bus_message* reply, char type, std::uint64_t& out) {
    union {
        std::uint8_t y;
        std::int16_t n;
        std::uint16_t q;
        std::int32_t i;
        std::uint32_t u;
        std::int64_t x;
        std::uint64_t t;
    } value{};
    if (sd.readBasic(reply, type, &value) < 0)
        return false;
    std::int64_t signedValue = 0;
    switch (type) {
    case 'y':
        out = value.y;
        return true;
    case 'q':
        out = value.q;
        return true;
    case 'u':
        out = value.u;
        return true;
    case 't':
        out = value.t;
        return true;
    case 'n':
        signedValue = value.n;
        break;
    case 'i':
        signedValue = value.i;
        break;
    case 'x':
        signedValue = value.x;
        break;
    default:
        return false;
    }
    if (signedValue < 0)
        return false;
    out = static_cast<std::uint64_t>(signedValue);
    return true;
}

bool IsIntegerType(const char* contents) {
    return contents && std::strlen(contents) == 1 && std::strchr("yqutnix", contents[0]);
}

} // namespace

void SdBusLibrary::SetFileName(std::string name) {
    TheFileName().Set(std::move(name));
}

std::string SdBusLibrary::FileName() {
    return TheFileName().Get();
}

std::shared_ptr<const SdBusLibrary> SdBusLibrary::Load(std::string* why) {
    const std::string name = FileName();
    void* handle = OpenByBareName(name);
    if (!handle) {
        if (why)
            *why = "the system bus library " + Printable(name) + " is not installed";
        return nullptr;
    }
    auto entries = std::make_unique<SdBusEntries>();
    SdBusEntries& e = *entries;
    const char* missing = nullptr;
    auto need = [&](const char* symbol, auto& function) {
        if (!missing && !Resolve(handle, symbol, function))
            missing = symbol;
    };
    need("sd_bus_open_system", e.openSystem);
    need("sd_bus_flush_close_unref", e.flushCloseUnref);
    need("sd_bus_set_method_call_timeout", e.setMethodCallTimeout);
    need("sd_bus_get_property", e.getProperty);
    need("sd_bus_get_property_trivial", e.getPropertyTrivial);
    need("sd_bus_call_method", e.callMethod);
    need("sd_bus_message_unref", e.messageUnref);
    need("sd_bus_message_read", e.read);
    need("sd_bus_message_read_basic", e.readBasic);
    need("sd_bus_message_enter_container", e.enterContainer);
    need("sd_bus_message_exit_container", e.exitContainer);
    need("sd_bus_message_peek_type", e.peekType);
    need("sd_bus_message_skip", e.skip);
    need("sd_bus_error_free", e.errorFree);
    need("sd_bus_error_has_name", e.errorHasName);
    if (missing) {
        ::dlclose(handle);
        if (why)
            *why = "the system bus library " + Printable(name) + " lacks " + missing;
        return nullptr;
    }
    return std::shared_ptr<const SdBusLibrary>(new SdBusLibrary(handle, std::move(entries)));
}

SdBusLibrary::SdBusLibrary(void* handle, std::unique_ptr<SdBusEntries> entries)
    : m_handle(handle), m_entries(std::move(entries)) {}

SdBusLibrary::~SdBusLibrary() {
    ::dlclose(m_handle);
}

std::string UDisksBlockPath(const std::string& blockName) {
    static const char kHex[] = "0123456789abcdef";
    std::string path = "/org/freedesktop/UDisks2/block_devices/";
    for (char c : blockName) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_') {
            path.push_back(c);
        } else {
            path.push_back('_');
            path.push_back(kHex[byte >> 4]);
            path.push_back(kHex[byte & 15]);
        }
    }
    return path;
}

bool ReadUDisksAtaAttributes(const SdBusLibrary& library, sd_bus_message* reply,
                             std::vector<UDisksAtaAttribute>& out) {
    const SdBusEntries& sd = library.Entries();
    out.clear();
    if (sd.enterContainer(reply, 'a', "(ysqiiixia{sv})") <= 0)
        return false;
    int r = 0;
    while ((r = sd.enterContainer(reply, 'r', "ysqiiixia{sv}")) > 0) {
        UDisksAtaAttribute attribute;
        const char* name = nullptr;
        std::uint16_t flags = 0;
        if (sd.read(reply, "ysqiiixi", &attribute.id, &name, &flags, &attribute.value,
                    &attribute.worst, &attribute.threshold, &attribute.pretty,
                    &attribute.prettyUnit) < 0 ||
            sd.skip(reply, "a{sv}") < 0 || sd.exitContainer(reply) < 0)
            return false;
        attribute.name = name ? name : "";
        out.push_back(std::move(attribute));
    }
    return r == 0 && sd.exitContainer(reply) >= 0;
}

bool ReadUDisksNvmeAttributes(const SdBusLibrary& library, sd_bus_message* reply,
                              std::vector<std::pair<std::string, std::uint64_t>>& out) {
    const SdBusEntries& sd = library.Entries();
    out.clear();
    if (sd.enterContainer(reply, 'a', "{sv}") <= 0)
        return false;
    int r = 0;
    while ((r = sd.enterContainer(reply, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if (sd.readBasic(reply, 's', &key) < 0)
            return false;
        char type = 0;
        const char* contents = nullptr;
        if (sd.peekType(reply, &type, &contents) <= 0 || type != 'v')
            return false;
        // Numbers are kept; arrays (temperature sensors) and the rest are not.
        if (IsIntegerType(contents)) {
            std::uint64_t value = 0;
            if (sd.enterContainer(reply, 'v', contents) <= 0)
                return false;
            const bool ok = ReadInteger(sd, reply, contents[0], value);
            if (sd.exitContainer(reply) < 0)
                return false;
            if (ok)
                out.emplace_back(key ? key : "", value);
        } else if (sd.skip(reply, "v") < 0) {
            return false;
        }
        if (sd.exitContainer(reply) < 0)
            return false;
    }
    return r == 0 && sd.exitContainer(reply) >= 0;
}

std::optional<std::uint64_t> AtaStartStopCount(const std::vector<UDisksAtaAttribute>& table) {
    for (const auto& attribute : table) {
        if (attribute.id == 4 && attribute.prettyUnit == 1 && attribute.pretty >= 0)
            return static_cast<std::uint64_t>(attribute.pretty);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> AtaPowerOnHours(const std::vector<UDisksAtaAttribute>& table) {
    for (const auto& attribute : table) {
        if (attribute.id != 9 || attribute.pretty < 0)
            continue;
        // udisks2 turns the drive's hours into milliseconds.
        if (attribute.prettyUnit == 2)
            return static_cast<std::uint64_t>(attribute.pretty) / 3600000u;
        if (attribute.prettyUnit == 1)
            return static_cast<std::uint64_t>(attribute.pretty);
    }
    return std::nullopt;
}

UDisksHealth AskUDisks(const std::string& blockName, std::chrono::milliseconds timeout) {
    UDisksHealth health;
    const auto library = SdBusLibrary::Load(&health.why);
    if (!library)
        return health;
    const SdBusEntries& sd = library->Entries();
    sd_bus* rawBus = nullptr;
    int r = sd.openSystem(&rawBus);
    Bus bus(rawBus, BusDeleter{&sd});
    if (r < 0) {
        health.why = "the system bus could not be reached (" + Printable(std::strerror(-r)) + ")";
        return health;
    }
    sd.setMethodCallTimeout(bus.get(),
                            static_cast<std::uint64_t>(std::chrono::microseconds(timeout).count()));

    std::string drive;
    {
        Error error(sd);
        sd_bus_message* raw = nullptr;
        r = sd.getProperty(bus.get(), kService, UDisksBlockPath(blockName).c_str(), kBlock, "Drive",
                           &error, &raw, "o");
        Message reply(raw, MessageDeleter{&sd});
        const char* path = nullptr;
        if (r < 0) {
            health.why = error.NotOffered() ? "udisks2 does not know /dev/" + Printable(blockName)
                                            : error.Why(r);
            return health;
        }
        if (sd.readBasic(reply.get(), 'o', &path) < 0 || !path) {
            health.why = "udisks2's answer could not be read";
            return health;
        }
        drive = path;
    }
    if (drive == "/") {
        health.why = "udisks2 knows no drive behind /dev/" + Printable(blockName);
        return health;
    }

    {
        Error error(sd);
        sd_bus_message* raw = nullptr;
        r = sd.callMethod(bus.get(), kService, drive.c_str(), kAta, "SmartGetAttributes", &error,
                          &raw, "a{sv}", 0);
        Message reply(raw, MessageDeleter{&sd});
        if (r >= 0) {
            if (!ReadUDisksAtaAttributes(*library, reply.get(), health.ata)) {
                health.ata.clear();
                health.why = "udisks2's answer could not be read";
                return health;
            }
            health.kind = UDisksHealth::Kind::Ata;
            return health;
        }
        if (!error.NotOffered()) {
            health.why = error.Why(r);
            return health;
        }
    }

    // Not an ATA drive: NVMe, where udisks2 reads it (2.10 and later).
    {
        Error error(sd);
        sd_bus_message* raw = nullptr;
        r = sd.callMethod(bus.get(), kService, drive.c_str(), kNvme, "SmartGetAttributes", &error,
                          &raw, "a{sv}", 0);
        Message reply(raw, MessageDeleter{&sd});
        if (r < 0) {
            health.why = error.NotOffered() ? "udisks2 offers no health counters for this drive "
                                              "(NVMe drives need udisks2 2.10 or later)"
                                            : error.Why(r);
            return health;
        }
        if (!ReadUDisksNvmeAttributes(*library, reply.get(), health.nvme)) {
            health.nvme.clear();
            health.why = "udisks2's answer could not be read";
            return health;
        }
    }
    {
        Error error(sd);
        std::uint64_t hours = 0;
        r = sd.getPropertyTrivial(bus.get(), kService, drive.c_str(), kNvme, "SmartPowerOnHours",
                                  &error, 't', &hours);
        if (r >= 0)
            health.nvmePowerOnHours = hours;
    }
    health.kind = UDisksHealth::Kind::Nvme;
    return health;
}

} // namespace hwlib
