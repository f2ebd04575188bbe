// A stand-in for NVIDIA's management library, built as libnvidia-ml.so.1 for
// tests only. Its cards and readings come from the text file named by
// FAKE_NVML_SCRIPT, read afresh on every call so a test can change a value
// between two updates:
//
//   init-error 9          nvmlInit_v2 fails with this status
//   card NAME             a new card; the lines after it describe it
//   handle-error 4        the card cannot be handed out
//   lost                  every query of the card fails (GPU_IS_LOST)
//   temperature 54        fan 38        utilization 12 7
//   memory TOTAL USED     clock-graphics 1410     clock-memory 7000
//   raw-name HEX          the name buffer's bytes, as NVML would fill them
//
// A reading without its line answers "not supported". Without the variable
// the driver is "not loaded".
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum : int {
    kSuccess = 0,
    kUninitialized = 1,
    kInvalidArgument = 2,
    kNotSupported = 3,
    kInsufficientSize = 7,
    kDriverNotLoaded = 9,
    kGpuIsLost = 15,
};

struct Card {
    std::string name;
    std::string rawName;
    bool hasRawName = false;
    int handleError = 0;
    bool lost = false;
    std::vector<std::pair<std::string, std::vector<unsigned long long>>> values;

    const std::vector<unsigned long long>* Find(const std::string& key) const {
        for (const auto& [k, v] : values) {
            if (k == key)
                return &v;
        }
        return nullptr;
    }
};

struct Script {
    int initError = 0;
    std::vector<Card> cards;
};

bool ReadScript(Script& script) {
    const char* path = std::getenv("FAKE_NVML_SCRIPT");
    if (!path)
        return false;
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "init-error") {
            words >> script.initError;
        } else if (key == "card") {
            script.cards.emplace_back();
            std::getline(words >> std::ws, script.cards.back().name);
        } else if (script.cards.empty()) {
            continue;
        } else if (key == "handle-error") {
            words >> script.cards.back().handleError;
        } else if (key == "lost") {
            script.cards.back().lost = true;
        } else if (key == "raw-name") {
            std::string hex;
            words >> hex;
            auto& card = script.cards.back();
            card.hasRawName = true;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                card.rawName.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        } else if (!key.empty()) {
            std::vector<unsigned long long> numbers;
            unsigned long long n = 0;
            while (words >> n)
                numbers.push_back(n);
            script.cards.back().values.emplace_back(key, numbers);
        }
    }
    return true;
}

std::atomic<int> g_inits{0};

} // namespace

struct nvmlDevice_st {
    unsigned int index;
};

namespace {

nvmlDevice_st g_devices[16] = {{0}, {1}, {2},  {3},  {4},  {5},  {6},  {7},
                               {8}, {9}, {10}, {11}, {12}, {13}, {14}, {15}};

// The card behind a handle, or the status that the query returns.
int CardOf(nvmlDevice_st* device, Script& script, const Card*& card) {
    if (g_inits.load() <= 0)
        return kUninitialized;
    if (!device || device < g_devices || device >= g_devices + 16)
        return kInvalidArgument;
    if (!ReadScript(script) || device->index >= script.cards.size())
        return kGpuIsLost;
    card = &script.cards[device->index];
    return card->lost ? kGpuIsLost : kSuccess;
}

int Reading(nvmlDevice_st* device, const char* key, std::size_t count, unsigned long long* out) {
    Script script;
    const Card* card = nullptr;
    if (const int status = CardOf(device, script, card))
        return status;
    const auto* values = card->Find(key);
    if (!values || values->size() < count)
        return kNotSupported;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = (*values)[i];
    return kSuccess;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int nvmlInit_v2() {
    Script script;
    if (!ReadScript(script))
        return kDriverNotLoaded;
    if (script.initError)
        return script.initError;
    ++g_inits;
    return kSuccess;
}

__attribute__((visibility("default"))) int nvmlShutdown() {
    if (g_inits.load() <= 0)
        return kUninitialized;
    --g_inits;
    return kSuccess;
}

// How many initialisations are not shut down yet: a test's check that every
// init is matched.
__attribute__((visibility("default"))) int FakeNvmlOpenInits() {
    return g_inits.load();
}

__attribute__((visibility("default"))) int nvmlDeviceGetCount_v2(unsigned int* count) {
    Script script;
    if (g_inits.load() <= 0)
        return kUninitialized;
    if (!count)
        return kInvalidArgument;
    ReadScript(script);
    *count = static_cast<unsigned int>(script.cards.size());
    return kSuccess;
}

__attribute__((visibility("default"))) int nvmlDeviceGetHandleByIndex_v2(unsigned int index,
                                                                         nvmlDevice_st** device) {
    Script script;
    if (g_inits.load() <= 0)
        return kUninitialized;
    if (!device || !ReadScript(script) || index >= script.cards.size() || index >= 16)
        return kInvalidArgument;
    if (script.cards[index].handleError)
        return script.cards[index].handleError;
    *device = &g_devices[index];
    return kSuccess;
}

__attribute__((visibility("default"))) int nvmlDeviceGetName(nvmlDevice_st* device, char* name,
                                                             unsigned int length) {
    Script script;
    const Card* card = nullptr;
    if (const int status = CardOf(device, script, card))
        return status;
    if (!name)
        return kInvalidArgument;
    if (card->hasRawName) {
        // Exactly the bytes given, without adding a terminator.
        if (card->rawName.size() > length)
            return kInsufficientSize;
        std::memcpy(name, card->rawName.data(), card->rawName.size());
        return kSuccess;
    }
    if (card->name.size() + 1 > length)
        return kInsufficientSize;
    std::memcpy(name, card->name.c_str(), card->name.size() + 1);
    return kSuccess;
}

__attribute__((visibility("default"))) int
nvmlDeviceGetTemperature(nvmlDevice_st* device, int sensor, unsigned int* temperature) {
    unsigned long long value = 0;
    if (sensor != 0 || !temperature)
        return kInvalidArgument;
    const int status = Reading(device, "temperature", 1, &value);
    if (status == kSuccess)
        *temperature = static_cast<unsigned int>(value);
    return status;
}

__attribute__((visibility("default"))) int nvmlDeviceGetFanSpeed(nvmlDevice_st* device,
                                                                 unsigned int* speed) {
    unsigned long long value = 0;
    if (!speed)
        return kInvalidArgument;
    const int status = Reading(device, "fan", 1, &value);
    if (status == kSuccess)
        *speed = static_cast<unsigned int>(value);
    return status;
}

struct FakeUtilization {
    unsigned int gpu;
    unsigned int memory;
};

__attribute__((visibility("default"))) int
nvmlDeviceGetUtilizationRates(nvmlDevice_st* device, FakeUtilization* utilization) {
    unsigned long long values[2] = {};
    if (!utilization)
        return kInvalidArgument;
    const int status = Reading(device, "utilization", 2, values);
    if (status == kSuccess)
        *utilization = {static_cast<unsigned int>(values[0]), static_cast<unsigned int>(values[1])};
    return status;
}

struct FakeMemory {
    unsigned long long total;
    unsigned long long free;
    unsigned long long used;
};

__attribute__((visibility("default"))) int nvmlDeviceGetMemoryInfo(nvmlDevice_st* device,
                                                                   FakeMemory* memory) {
    unsigned long long values[2] = {};
    if (!memory)
        return kInvalidArgument;
    const int status = Reading(device, "memory", 2, values);
    if (status == kSuccess)
        *memory = {values[0], values[0] >= values[1] ? values[0] - values[1] : 0, values[1]};
    return status;
}

__attribute__((visibility("default"))) int nvmlDeviceGetClockInfo(nvmlDevice_st* device, int type,
                                                                  unsigned int* clock) {
    unsigned long long value = 0;
    if (!clock)
        return kInvalidArgument;
    const char* key = type == 0 ? "clock-graphics" : type == 2 ? "clock-memory" : nullptr;
    if (!key)
        return kNotSupported;
    const int status = Reading(device, key, 1, &value);
    if (status == kSuccess)
        *clock = static_cast<unsigned int>(value);
    return status;
}

} // extern "C"
