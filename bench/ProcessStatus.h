#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// Figures of a running process from the system; each raises EBenchError when the process is gone
// or the figure cannot be read.

// Resident memory (VmRSS) in KiB.
std::uint64_t ResidentKiB(int APid);
// Threads of the process.
std::uint64_t ThreadCount(int APid);
// CPU time (user and system) the process and every process below it have used so far: relays
// that fork count as a whole.
struct TCpuReading {
    // As the system counts it for processes, in clock ticks (10 ms here) turned into microseconds.
    std::uint64_t TickMicroseconds = 0;
    // The same time to the nanosecond, summed over the threads running when it was read; threads
    // and processes that ended before are missing from it.
    std::uint64_t RunNanoseconds = 0;
    // The threads (system ids, ascending) it was summed over.
    std::vector<int> Threads;
};
TCpuReading TreeCpu(int APid);
// The CPU time used between two readings, in microseconds: to the nanosecond when the same
// threads ran at both (a relay with a fixed set of threads), otherwise from the ticks.
double CpuMicrosecondsBetween(const TCpuReading& AStart, const TCpuReading& AEnd);

} // namespace bench
