#pragma once

#include "UDisks.h"

#include <string>

namespace hwlib {

// The drive report's health section for the kernel block device
// `blockName`: smartctl's table where smartctl can give it (as root), else
// udisks2's over the system bus, else why neither could.
std::string DriveHealthSection(const std::string& blockName);

// udisks2's answer as a health section, its counters in the columns of
// smartctl's; an answer without a table says so.
std::string UDisksSection(const UDisksHealth& health);

} // namespace hwlib
