#pragma once

#include <sysread/SysRead.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendorlib {

using sysread::ThermalZone;

// A fan input, and whether its chip labels it as the processor's fan.
struct FanSource {
    std::string path;
    bool processor = false;
};

// The files each reading is taken from, best first; a reading uses the first
// one that reads, so a sensor that vanished gives way to the next.
struct SensorPlan {
    std::vector<std::string> cpuTemp;
    std::vector<std::string> boardTemp;
    std::vector<FanSource> fan; // in hwmon order
    std::vector<std::string> allTemps;
};

SensorPlan MakeSensorPlan(const std::vector<sysread::HwmonChip>& chips,
                          const std::vector<ThermalZone>& zones);

// True for fan labels that name the processor's fan: "CPU Fan", "cpu_fan",
// "Processor Fan", "CPU_FAN", "CPU OPT".
bool IsProcessorFanLabel(std::string_view label);

// Reading 7 from the fans' current readings (empty where a fan could not be
// read), beside their sources: the processor's fan where a chip labels one,
// else the first fan that is turning, else the first with a reading (0 is a
// stopped fan). Empty when no fan has a reading.
std::optional<long long> ChooseFan(const std::vector<FanSource>& fans,
                                   const std::vector<std::optional<long long>>& rpm);

} // namespace vendorlib
