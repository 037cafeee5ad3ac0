/*
 * Reads a process's resident memory from the VmRSS line of /proc/<pid>/status, accepting only a
 * number followed by the unit "kB".
 */
#include "ProcessMemory.h"

#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "BenchError.h"

namespace bench {

std::uint64_t ResidentKiB(int APid)
{
    const std::string path = fmt::format("/proc/{}/status", APid);
    std::ifstream status(path);
    if (!status)
        throw EBenchError(fmt::format("process {} is not running", APid));
    std::string line;
    while (std::getline(status, line)) {
        // A prefix test: rfind anchored at position 0 matches only lines that start with "VmRSS:".
        if (line.rfind("VmRSS:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(6));
        std::uint64_t kib = 0;
        std::string unit;
        if (fields >> kib >> unit && unit == "kB")
            return kib;
        // A VmRSS line that does not parse ends the search and falls through to the error below.
        break;
    }
    throw EBenchError(fmt::format("no VmRSS in {} (process {} a zombie?)", path, APid));
}

} // namespace bench
