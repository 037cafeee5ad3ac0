#pragma once

#include <cstdint>

namespace bench {

// Resident memory of a running process (VmRSS) in KiB; raises EBenchError when the process is
// gone or the figure cannot be read.
std::uint64_t ResidentKiB(int APid);

} // namespace bench
