#include "LdsInfo.h"
#include "PdhInfo.h"
#include "RealtimeInfo.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <hwlib/Environment.h>
#include <res/Resource.h>
#include <screen/HeadlessScreen.h>
#include <win32/Kernel.h>
#include <win32/PdhSources.h>
#include <win32/User.h>

namespace {

namespace ohm = OpenHardwareMonitor::Hardware;

class FixedSpace final : public ohm::IFileSystemStats {
public:
    std::optional<ohm::FileSystemSpace> Space(const std::filesystem::path&,
                                              const std::string&) override {
        return ohm::FileSystemSpace{512ull << 30, 200ull << 30, 180ull << 30};
    }
};

class NoSmartctl final : public ohm::IProgramRunner {
public:
    ohm::ProgramResult Run(const std::vector<std::string>&, std::chrono::milliseconds,
                           std::size_t) override {
        return {ohm::ProgramResult::Status::NotFound, -1, {}};
    }
};

// One hardware-monitor pass, its panel texts written into real static
// controls on the headless screen (the drive-health refresh every 60th pass,
// as in the gadget).
void RealtimePassOver(benchmark::State& state, const char* root, bool fixedSpace) {
    screen::HeadlessScreen screen;
    ohm::SetRootDirectory(root);
    if (fixedSpace)
        ohm::SetFileSystemStats(std::make_shared<FixedSpace>());
    ohm::SetProgramRunner(std::make_shared<NoSmartctl>());
    const HWND hwnd = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 400,
                                      nullptr, nullptr, nullptr, nullptr);
    for (int nId = IDC_CPU; nId <= IDC_DISK_QUEUE; ++nId)
        CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 150, 60, hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(nId)), nullptr, nullptr);
    _tagRealtimeInfo info;
    RealtimeInfoSetUp(info);
    for (auto _ : state)
        RealtimeInfoPass(hwnd, info, 0);
    DestroyWindow(hwnd);
    ohm::SetProgramRunner(nullptr);
    ohm::SetFileSystemStats(nullptr);
    ohm::SetRootDirectory("/");
}

// Over the 16-thread desktop fixture.
void RealtimePass(benchmark::State& state) {
    RealtimePassOver(state, HWLIB_FIXTURES "/amd-desktop-5800x", true);
}
BENCHMARK(RealtimePass);

// Over this machine's /proc and /sys, as the gadget reads them: the kernel's
// side of each reading counts.
void RealtimePassHere(benchmark::State& state) {
    RealtimePassOver(state, "/", false);
}
BENCHMARK(RealtimePassHere);

// Twelve panels in a window of their own, as the collectors find them.
HWND Panels() {
    const HWND hwnd = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 400,
                                      nullptr, nullptr, nullptr, nullptr);
    for (int nId = IDC_CPU; nId <= IDC_DISK_QUEUE; ++nId)
        CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 150, 60, hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(nId)), nullptr, nullptr);
    return hwnd;
}

// One vendor-library pass (six readings into four panels), without its pause.
void LdsPassOver(benchmark::State& state, const char* root) {
    screen::HeadlessScreen screen;
    HMODULE library = LoadLibraryA("ComputerZ_HardwareDll.dll");
    if (!library) {
        state.SkipWithError("no vendor library beside the benchmark");
        return;
    }
    using SetRoot = int (*)(const char*);
    if (auto set = reinterpret_cast<SetRoot>(GetProcAddress(library, "SetRootDirectory")))
        set(root);
    const auto pfnGetInfo2 = reinterpret_cast<PFNGETINFO2>(GetProcAddress(library, "GetInfo2"));
    const auto pfnInit = reinterpret_cast<PFNINIT>(GetProcAddress(library, "Init"));
    pfnInit(0, tp);
    pfnInit(1, tp);
    const HWND hwnd = Panels();
    for (auto _ : state)
        LdsInfoPass(hwnd, pfnGetInfo2, 0);
    DestroyWindow(hwnd);
    FreeLibrary(library);
}

void LdsPass(benchmark::State& state) {
    LdsPassOver(state, VENDOR_FIXTURES "/amd-desktop");
}
BENCHMARK(LdsPass);

void LdsPassHere(benchmark::State& state) {
    LdsPassOver(state, "/");
}
BENCHMARK(LdsPassHere);

// One performance-counter pass (two panels, one collection), without its
// pause.
void PdhPassOver(benchmark::State& state, const char* root) {
    screen::HeadlessScreen screen;
    PdhSetRootDirectory(root);
    _tagPdhInfo info;
    PdhInfoSetUp(info);
    PdhSetRootDirectory(nullptr);
    const HWND hwnd = Panels();
    for (auto _ : state)
        PdhInfoPass(hwnd, info, 0);
    DestroyWindow(hwnd);
}

void PdhPass(benchmark::State& state) {
    PdhPassOver(state, PDH_FIXTURES "/desktop");
}
BENCHMARK(PdhPass);

void PdhPassHere(benchmark::State& state) {
    PdhPassOver(state, "/");
}
BENCHMARK(PdhPassHere);

} // namespace

BENCHMARK_MAIN();
