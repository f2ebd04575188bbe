#include "DriveHealth.h"

#include "Report.h"
#include "SmartReport.h"

#include <hwlib/Environment.h>

#include <cstdlib>

namespace hwlib {

namespace {

namespace ohm = OpenHardwareMonitor::Hardware;

std::string Number(std::int64_t value) {
    return value < 0 ? std::string("-") : std::to_string(value);
}

std::string Count(const std::optional<std::uint64_t>& value) {
    return value ? std::to_string(*value) : std::string("-");
}

} // namespace

std::string UDisksSection(const UDisksHealth& health) {
    std::string out;
    if (health.kind == UDisksHealth::Kind::None) {
        AppendLine(out, "S.M.A.R.T. values not available from udisks2: " + health.why);
        return out;
    }
    AppendLine(out, "S.M.A.R.T. (read by udisks2)");
    AppendLine(out, "");
    if (health.kind == UDisksHealth::Kind::Ata) {
        AppendLine(out, SmartRow("ID", "Attribute", "Raw Value", " Value  Worst  Threshold"));
        const auto starts = AtaStartStopCount(health.ata);
        const auto hours = AtaPowerOnHours(health.ata);
        for (const auto& attribute : health.ata) {
            // Only what comes back exactly as the drive's raw count is shown.
            std::string raw = "-";
            if (attribute.id == 4)
                raw = Count(starts);
            else if (attribute.id == 9)
                raw = Count(hours);
            else if (attribute.prettyUnit == 1)
                raw = Number(attribute.pretty);
            const std::string rest = " " + PadColumn(Number(attribute.value), 7) +
                                     PadColumn(Number(attribute.worst), 7) +
                                     Number(attribute.threshold);
            AppendLine(out, SmartRow(std::to_string(attribute.id),
                                     AtaAttributeName(attribute.id, attribute.name), raw, rest));
        }
        if (health.ata.empty())
            AppendLine(out, "S.M.A.R.T. values not available: the drive reported no attributes");
        return out;
    }
    AppendLine(out, SmartRow("", "Health Information", "Value", "(field)"));
    for (const auto& [key, value] : health.nvme) {
        // Power cycles take the label that ATA drives' start/stop count has,
        // so both kinds read alike.
        const std::string label = key == "power_cycles" ? "Start/Stop Count" : Printable(key);
        AppendLine(out, SmartRow("", label, std::to_string(value), "(" + Printable(key) + ")"));
    }
    if (health.nvmePowerOnHours)
        AppendLine(out, SmartRow("", "Power-On Hours (POH)",
                                 std::to_string(*health.nvmePowerOnHours), "(SmartPowerOnHours)"));
    return out;
}

std::string DriveHealthSection(const std::string& blockName) {
    const auto run =
        ohm::ProgramRunner()->Run({"smartctl", "-j", "-A", "-H", "-i", "/dev/" + blockName},
                                  std::chrono::seconds(5), 1024 * 1024);
    bool hasValues = false;
    std::string section = SmartSection(run, &hasValues);
    if (hasValues)
        return section;
    // A fixture tree stands for another machine, which the system bus here
    // knows nothing of; a bus named outright is asked all the same.
    UDisksHealth health;
    if (ohm::RootDirectory() == "/" || std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
        health = AskUDisks(blockName, std::chrono::seconds(3));
    else
        health.why = "the machine is read from " + Printable(ohm::RootDirectory().string()) +
                     ", not from this system's bus";
    if (health.kind != UDisksHealth::Kind::None)
        return UDisksSection(health);
    return section + UDisksSection(health);
}

} // namespace hwlib
