#pragma once

#include <cstdint>
#include <vector>

// The byte buffer both programs pass around: frames, protocol replies, binary streams. A plain
// value type; no synchronisation of its own.
namespace platform {

using TBytes = std::vector<std::uint8_t>;

} // namespace platform
