#pragma once

#include <cstdint>

namespace platform {

// The operating system's numeric identifier of the calling thread.
std::uint64_t CurrentThreadId();

} // namespace platform
