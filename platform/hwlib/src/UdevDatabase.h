#pragma once

#include <string>
#include <string_view>

namespace hwlib {

// What udev keeps of a block device in /run/udev/data/b<major>:<minor>,
// readable by every user: lines "E:KEY=value" among others ("S:", "G:", ...).

// The value of "E:<key>=", or empty.
std::string_view UdevProperty(std::string_view record, std::string_view key);

// udev's encoding of strings that may hold anything ("WDC\x20WD40EFRX"):
// each \xNN is the byte NN; everything else stands for itself.
std::string DecodeUdevString(std::string_view encoded);

// The disk's model: ID_MODEL_ENC decoded, else ID_MODEL with its
// underscores as spaces (udev's stand-in for them), trimmed, control
// characters as spaces, at most kUdevModelMax bytes; empty without either.
std::string UdevModel(std::string_view record);
inline constexpr std::size_t kUdevModelMax = 128;

} // namespace hwlib
