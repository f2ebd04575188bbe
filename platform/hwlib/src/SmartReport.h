#pragma once

#include <hwlib/Environment.h>

#include <string>
#include <string_view>

namespace hwlib {

// The drive report's S.M.A.R.T. section from a run of `smartctl -j -A -H -i`:
// the attribute table, or one line that says why there is none. A value row
// puts its raw value 66 characters after the start of its label.
// `hasValues`, when given, tells whether the section holds the drive's table.
std::string SmartSection(const OpenHardwareMonitor::Hardware::ProgramResult& run,
                         bool* hasValues = nullptr);

inline constexpr std::size_t kSmartValueColumn = 66;

// A row of the health table, its value kSmartValueColumn characters after
// the start of its label.
std::string SmartRow(std::string_view id, std::string_view label, std::string_view value,
                     std::string_view rest);

// The label of an ATA attribute: ours for the well-known ones, else
// `otherName` (a tool's name for it) with spaces for underscores.
std::string AtaAttributeName(long long id, std::string_view otherName);

} // namespace hwlib
