// A card name as NVML leaves it in the caller's buffer: any bytes, with or
// without a terminator.
#include "Check.h"

#include <Nvml.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = hwlib::NvmlText(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(name.size() <= size);
    for (char c : name) {
        FUZZ_CHECK(c != '\0');
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    }
    FUZZ_CHECK(name.empty() || (name.front() != ' ' && name.back() != ' '));
    return 0;
}
