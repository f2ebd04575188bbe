// udev's record of a block device (/run/udev/data/b<major>:<minor>), up to
// the disk's model.
#include "Check.h"

#include <UdevDatabase.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view record = fuzz::Text(data, size);
    const std::string model = hwlib::UdevModel(record);
    FUZZ_CHECK(model.size() <= hwlib::kUdevModelMax);
    for (char c : model)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    FUZZ_CHECK(model.empty() || (model.front() != ' ' && model.back() != ' '));
    const auto value = hwlib::UdevProperty(record, "ID_MODEL_ENC");
    FUZZ_CHECK(value.find('\n') == std::string_view::npos);
    // Decoding never grows a string.
    FUZZ_CHECK(hwlib::DecodeUdevString(value).size() <= value.size());
    FUZZ_CHECK(hwlib::DecodeUdevString(record).size() <= record.size());
    return 0;
}
