#include "SmartReport.h"

#include "Report.h"

#include <climits>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace hwlib {

namespace {

using OpenHardwareMonitor::Hardware::ProgramResult;

std::string Unavailable(std::string_view why) {
    std::string out;
    AppendLine(out, "S.M.A.R.T. values not available: " + std::string(why));
    return out;
}

} // namespace

std::string AtaAttributeName(long long id, std::string_view otherName) {
    static const std::pair<int, const char*> kNames[] = {
        {1, "Read Error Rate"},
        {3, "Spin-Up Time"},
        {4, "Start/Stop Count"},
        {5, "Reallocated Sectors Count"},
        {7, "Seek Error Rate"},
        {9, "Power-On Hours (POH)"},
        {10, "Spin Retry Count"},
        {12, "Power Cycle Count"},
        {190, "Airflow Temperature"},
        {194, "Temperature"},
        {196, "Reallocation Event Count"},
        {197, "Current Pending Sector Count"},
        {198, "Uncorrectable Sector Count"},
        {199, "UltraDMA CRC Error Count"},
    };
    for (const auto& [known, name] : kNames) {
        if (known == id)
            return name;
    }
    std::string name =
        otherName.empty() ? std::string("Unknown Attribute") : std::string(otherName);
    for (char& c : name) {
        if (c == '_')
            c = ' ';
    }
    return Printable(name);
}

std::string SmartRow(std::string_view id, std::string_view label, std::string_view value,
                     std::string_view rest) {
    return " " + PadColumn(id, 4) + PadColumn(label, kSmartValueColumn) + std::string(value) + " " +
           std::string(rest);
}

namespace {

using Json = nlohmann::json;

// A member of an object, or null (also when `node` is no object).
const Json* Find(const Json* node, const char* key) {
    if (!node || !node->is_object())
        return nullptr;
    const auto it = node->find(key);
    return it == node->end() ? nullptr : &*it;
}

const std::string* Text(const Json* node) {
    return node && node->is_string() ? node->get_ptr<const std::string*>() : nullptr;
}

std::optional<long long> Integer(const Json* node) {
    if (node && node->is_number_integer()) {
        if (node->is_number_unsigned()) {
            const auto v = node->get<std::uint64_t>();
            if (v <= static_cast<std::uint64_t>(LLONG_MAX))
                return static_cast<long long>(v);
            return std::nullopt;
        }
        return node->get<long long>();
    }
    return std::nullopt;
}

// A number as smartctl wrote it: whole counters exactly (raw values run to
// 48 bits), anything else in its shortest form.
std::string NumberText(const Json* value) {
    if (!value || !value->is_number())
        return "-";
    if (value->is_number_unsigned())
        return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer())
        return std::to_string(value->get<long long>());
    return value->dump();
}

// The parser refuses a whole document for one malformed UTF-8 sequence in a
// string, and a drive's identify bytes can be anything: such bytes become
// '?' first, by the ranges of RFC 3629 that the parser holds to.
std::string WellFormedUtf8(std::string_view text) {
    std::string out(text);
    auto in = [&](std::size_t at, unsigned lo, unsigned hi) {
        if (at >= out.size())
            return false;
        const auto b = static_cast<unsigned char>(out[at]);
        return b >= lo && b <= hi;
    };
    for (std::size_t i = 0; i < out.size();) {
        const auto lead = static_cast<unsigned char>(out[i]);
        std::size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = in(i + 1, 0x80, 0xBF) ? 2 : 0;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = in(i + 1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) &&
                             in(i + 2, 0x80, 0xBF)
                         ? 3
                         : 0;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = in(i + 1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) &&
                             in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)
                         ? 4
                         : 0;
        if (length == 0) {
            out[i] = '?';
            length = 1;
        }
        i += length;
    }
    return out;
}

std::string AtaName(long long id, const Json* smartctlName) {
    const std::string* name = Text(smartctlName);
    return AtaAttributeName(id, name ? *name : std::string());
}

// The leading count of a raw value ("1234", "5678h+12m+03.123s", "38 (Min/Max 20/45)").
std::string RawText(const Json* raw) {
    if (const std::string* text = Text(Find(raw, "string"))) {
        std::string digits;
        for (char c : *text) {
            if (c < '0' || c > '9')
                break;
            digits.push_back(c);
        }
        if (!digits.empty())
            return digits;
    }
    return NumberText(Find(raw, "value"));
}

std::string Row(std::string_view id, std::string_view label, std::string_view value,
                std::string_view rest) {
    return SmartRow(id, label, value, rest);
}

void AtaTable(std::string& out, const Json& table) {
    AppendLine(out, Row("ID", "Attribute", "Raw Value", " Value  Worst  Threshold"));
    for (const Json& attribute : table) {
        const auto id = Integer(Find(&attribute, "id"));
        if (!id)
            continue;
        std::string rest = " " + PadColumn(NumberText(Find(&attribute, "value")), 7) +
                           PadColumn(NumberText(Find(&attribute, "worst")), 7) +
                           NumberText(Find(&attribute, "thresh"));
        AppendLine(out, Row(std::to_string(*id), AtaName(*id, Find(&attribute, "name")),
                            RawText(Find(&attribute, "raw")), rest));
    }
}

void NvmeTable(std::string& out, const Json& log) {
    // Power cycles and power-on hours take the attribute names that callers
    // look for, so that both kinds of drive read alike.
    static const std::pair<const char*, const char*> kFields[] = {
        {"critical_warning", "Critical Warning"},
        {"temperature", "Temperature"},
        {"available_spare", "Available Spare"},
        {"available_spare_threshold", "Available Spare Threshold"},
        {"percentage_used", "Percentage Used"},
        {"data_units_read", "Data Units Read"},
        {"data_units_written", "Data Units Written"},
        {"host_reads", "Host Read Commands"},
        {"host_writes", "Host Write Commands"},
        {"controller_busy_time", "Controller Busy Time"},
        {"power_cycles", "Start/Stop Count"},
        {"power_on_hours", "Power-On Hours (POH)"},
        {"unsafe_shutdowns", "Unsafe Shutdowns"},
        {"media_errors", "Media Errors"},
        {"num_err_log_entries", "Error Log Entries"},
    };
    AppendLine(out, Row("", "Health Information", "Value", "(field)"));
    for (const auto& [key, label] : kFields) {
        const Json* value = Find(&log, key);
        if (!value || !value->is_number())
            continue;
        AppendLine(out, Row("", label, NumberText(value), "(" + std::string(key) + ")"));
    }
}

std::string FirstError(const Json& document) {
    const Json* messages = Find(Find(&document, "smartctl"), "messages");
    if (messages && messages->is_array()) {
        for (const Json& message : *messages) {
            if (const std::string* text = Text(Find(&message, "string")))
                return Printable(*text);
        }
    }
    return {};
}

} // namespace

std::string SmartSection(const ProgramResult& run, bool* hasValues) {
    if (hasValues)
        *hasValues = false;
    switch (run.status) {
    case ProgramResult::Status::NotFound:
        return Unavailable("smartctl is not installed");
    case ProgramResult::Status::TimedOut:
        return Unavailable("smartctl did not answer in time");
    case ProgramResult::Status::TooMuchOutput:
        return Unavailable("smartctl wrote more output than expected");
    case ProgramResult::Status::Failed:
        return Unavailable("smartctl could not be run");
    case ProgramResult::Status::Exited:
        break;
    }
    // No exceptions: text that is not JSON comes back as a discarded value.
    const Json parsed = Json::parse(WellFormedUtf8(run.output), nullptr, false);
    const Json* document = parsed.is_object() ? &parsed : nullptr;
    if (!document)
        return Unavailable("smartctl's output could not be read (exit status " +
                           std::to_string(run.exitCode) + ")");
    // Bits 0 and 1 of the status: bad command line, or the device could
    // not be opened (commonly: not running as root).
    if (run.exitCode & 3) {
        std::string why = FirstError(*document);
        return Unavailable(why.empty() ? "smartctl could not open the device (exit status " +
                                             std::to_string(run.exitCode) + ")"
                                       : why);
    }

    std::string out;
    AppendLine(out, "S.M.A.R.T.");
    if (const std::string* model = Text(Find(document, "model_name")))
        AppendLine(out, "Model: " + Printable(*model));
    if (const std::string* serial = Text(Find(document, "serial_number")))
        AppendLine(out, "Serial Number: " + Printable(*serial));
    if (const std::string* firmware = Text(Find(document, "firmware_version")))
        AppendLine(out, "Firmware: " + Printable(*firmware));
    if (const Json* passed = Find(Find(document, "smart_status"), "passed");
        passed && passed->is_boolean())
        AppendLine(out, std::string("Health: ") + (passed->get<bool>() ? "PASSED" : "FAILED"));
    AppendLine(out, "");
    const Json* table = Find(Find(document, "ata_smart_attributes"), "table");
    const Json* nvme = Find(document, "nvme_smart_health_information_log");
    const bool ataTable = table && table->is_array();
    const bool nvmeLog = !ataTable && nvme && nvme->is_object();
    if (hasValues)
        *hasValues = ataTable || nvmeLog;
    if (ataTable)
        AtaTable(out, *table);
    else if (nvmeLog)
        NvmeTable(out, *nvme);
    else
        AppendLine(out, "S.M.A.R.T. values not available: the drive reported no attributes");
    return out;
}

} // namespace hwlib
