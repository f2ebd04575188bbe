#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct sd_bus_message sd_bus_message;

namespace hwlib {

// One row of udisks2's ATA attribute table (Drive.Ata.SmartGetAttributes).
struct UDisksAtaAttribute {
    std::uint8_t id = 0;
    std::string name;
    std::int32_t value = -1; // -1: unknown
    std::int32_t worst = -1;
    std::int32_t threshold = -1;
    std::int64_t pretty = 0;
    std::int32_t prettyUnit = 0; // 0 unknown, 1 a count, 2 milliseconds, 3 sectors, 4 mK
};

// What udisks2 said of one drive's health counters, or why it said nothing.
struct UDisksHealth {
    enum class Kind { None, Ata, Nvme };
    Kind kind = Kind::None;
    std::vector<UDisksAtaAttribute> ata;
    // NVMe: the numeric fields of NVMe.Controller.SmartGetAttributes, in
    // the order given, and the SmartPowerOnHours property.
    std::vector<std::pair<std::string, std::uint64_t>> nvme;
    std::optional<std::uint64_t> nvmePowerOnHours;
    std::string why; // set when kind is None
};

struct SdBusEntries;

// libsystemd's sd-bus, loaded by its bare name only while udisks2 is asked
// and let go afterwards: with what it pulls in (libgcrypt, the compression
// libraries) it would be the largest share of the gadget's resident memory
// for a question asked once a minute.
class SdBusLibrary {
public:
    // nullptr, with `why` set, when the library is not installed or lacks an
    // entry point we call.
    static std::shared_ptr<const SdBusLibrary> Load(std::string* why);
    ~SdBusLibrary();
    SdBusLibrary(const SdBusLibrary&) = delete;
    SdBusLibrary& operator=(const SdBusLibrary&) = delete;

    const SdBusEntries& Entries() const { return *m_entries; }

    // The bare name that Load asks the dynamic loader for; tests point it
    // elsewhere. Never resolved against the current directory.
    static void SetFileName(std::string name);
    static std::string FileName();

private:
    SdBusLibrary(void* handle, std::unique_ptr<SdBusEntries> entries);

    void* m_handle;
    std::unique_ptr<SdBusEntries> m_entries;
};

// Asks udisks2 on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) about
// the drive behind the kernel's block device `blockName` ("sda",
// "nvme0n1"). Every call waits at most `timeout`.
UDisksHealth AskUDisks(const std::string& blockName, std::chrono::milliseconds timeout);

// The readers of udisks2's replies, positioned at the reply's first
// argument. False (with the reply partly read) when it is not of the type
// udisks2 documents.
bool ReadUDisksAtaAttributes(const SdBusLibrary& sd, sd_bus_message* reply,
                             std::vector<UDisksAtaAttribute>& out);
bool ReadUDisksNvmeAttributes(const SdBusLibrary& sd, sd_bus_message* reply,
                              std::vector<std::pair<std::string, std::uint64_t>>& out);

// The object path udisks2 gives a block device: its kernel name, with every
// character other than a letter, digit or underscore written as _XX (hex).
std::string UDisksBlockPath(const std::string& blockName);

// The start/stop count and power-on hours as raw counts, when udisks2's
// interpretation of attributes 4 and 9 allows them to be recovered exactly.
std::optional<std::uint64_t> AtaStartStopCount(const std::vector<UDisksAtaAttribute>& table);
std::optional<std::uint64_t> AtaPowerOnHours(const std::vector<UDisksAtaAttribute>& table);

} // namespace hwlib
