#include "UdevDatabase.h"

#include "Report.h"

#include <sysread/SysRead.h>

namespace hwlib {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Tidy(std::string_view text) {
    const std::string printable = Printable(text);
    return std::string(sysread::Trim(sysread::Trim(printable).substr(0, kUdevModelMax)));
}

} // namespace

std::string_view UdevProperty(std::string_view record, std::string_view key) {
    while (!record.empty()) {
        const std::size_t end = record.find('\n');
        std::string_view line = record.substr(0, end);
        record.remove_prefix(end == std::string_view::npos ? record.size() : end + 1);
        if (line.size() > key.size() + 2 && line.substr(0, 2) == "E:" &&
            line.substr(2, key.size()) == key && line[2 + key.size()] == '=')
            return line.substr(3 + key.size());
    }
    return {};
}

std::string DecodeUdevString(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x') {
            const int high = HexDigit(encoded[i + 2]);
            const int low = HexDigit(encoded[i + 3]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(encoded[i]);
    }
    return out;
}

std::string UdevModel(std::string_view record) {
    if (const auto encoded = UdevProperty(record, "ID_MODEL_ENC"); !encoded.empty()) {
        std::string model = Tidy(DecodeUdevString(encoded));
        if (!model.empty())
            return model;
    }
    std::string model(UdevProperty(record, "ID_MODEL"));
    for (char& c : model)
        if (c == '_')
            c = ' ';
    return Tidy(model);
}

} // namespace hwlib
