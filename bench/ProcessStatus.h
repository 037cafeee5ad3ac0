#pragma once

#include <cstdint>

namespace bench {

// Figures of a running process from the system; each raises EBenchError when the process is gone
// or the figure cannot be read.

// Resident memory (VmRSS) in KiB.
std::uint64_t ResidentKiB(int APid);
// Threads of the process.
std::uint64_t ThreadCount(int APid);
// CPU time (user and system) the process and every process below it have used so far, in
// microseconds: relays that fork count as a whole. Each running process's own time is its CPU
// clock, to the nanosecond and with its ended threads; children that ended and were waited for
// count in the system's clock ticks (10 ms here).
std::uint64_t TreeCpuMicroseconds(int APid);

} // namespace bench
