#pragma once

#include "ProcReadings.h"
#include "SensorPlan.h"

#include <sysread/KeptFiles.h>

#include <filesystem>
#include <optional>

namespace vendorlib {

// The library's whole state. Not locked: the exports hold the one lock.
class VendorLibrary {
public:
    int Init(int mode);
    int InitCpuUsage();
    int Finit();
    int Reading(int index);
    int SetRootDirectory(const char* path);

private:
    void FindSensors();
    int FirstTemperature(const std::vector<std::string>& candidates);
    int HottestTemperature();
    int FanSpeed();
    int CpuLoad();
    int MemoryLoad();

    std::filesystem::path m_root = "/";
    std::optional<SensorPlan> m_plan;
    std::optional<CpuTimes> m_lastCpuTimes;
    int m_lastCpuLoad = -1;
    std::vector<std::optional<long long>> m_fanRpm;
    // The sensor inputs and /proc files read on every GetInfo2, kept open
    // from the first reading to Finit or a change of root.
    sysread::KeptFiles m_files;
    std::string m_text;
};

} // namespace vendorlib
