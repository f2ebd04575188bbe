// Through the shared library alone, as the gadget loads it: libsystemd is
// mapped only while udisks2 is asked.
#include <hwlib/Computer.h>
#include <hwlib/Environment.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace ohm = OpenHardwareMonitor::Hardware;

namespace {

class NoSmartctl final : public ohm::IProgramRunner {
public:
    ohm::ProgramResult Run(const std::vector<std::string>&, std::chrono::milliseconds,
                           std::size_t) override {
        return {ohm::ProgramResult::Status::NotFound, -1, {}};
    }
};

bool Mapped(const char* name) {
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST(BusLibrary, LoadedOnlyWhileUDisksIsAsked) {
    ASSERT_FALSE(Mapped("libsystemd.so.0")) << "linked into the test or the library";
    ohm::SetRootDirectory(HWLIB_FIXTURES "/amd-desktop-5800x");
    ohm::SetProgramRunner(std::make_shared<NoSmartctl>());
    // A bus named outright is asked even for a fixture machine; nothing
    // listens here, so the ask fails after sd-bus was loaded and used.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-bus-library-test", 1);
    {
        ohm::Computer computer;
        computer.Open();
        computer.HDDEnabled(true);
        int drives = 0;
        for (ohm::IHardware* item : computer.Hardware()) {
            if (item->HardwareType() != ohm::HardwareType::Drive)
                continue;
            ++drives;
            const std::string report = item->GetReport();
            EXPECT_NE(report.find("udisks2: the system bus could not be reached"),
                      std::string::npos)
                << report;
            EXPECT_FALSE(Mapped("libsystemd.so.0"));
        }
        EXPECT_GT(drives, 0);
    }
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ohm::SetProgramRunner(nullptr);
    ohm::SetRootDirectory("/");
}
