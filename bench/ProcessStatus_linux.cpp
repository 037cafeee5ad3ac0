#include "ProcessStatus.h"

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "BenchError.h"

namespace bench {

namespace {

// The number after AKey ("VmRSS:") in /proc/<pid>/status, and the word after it, if any.
std::uint64_t StatusField(int APid, std::string_view AKey, std::string_view AUnit)
{
    const std::string path = fmt::format("/proc/{}/status", APid);
    std::ifstream status(path);
    if (!status)
        throw EBenchError(fmt::format("process {} is not running", APid));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(AKey, 0) != 0)
            continue;
        std::istringstream fields(line.substr(AKey.size()));
        std::uint64_t value = 0;
        std::string unit;
        if (fields >> value && (AUnit.empty() || (fields >> unit && unit == AUnit)))
            return value;
        break;
    }
    throw EBenchError(fmt::format("no usable \"{}\" in {} (has process {} ended?)", AKey, path, APid));
}

} // namespace

std::uint64_t ResidentKiB(int APid) { return StatusField(APid, "VmRSS:", "kB"); }

std::uint64_t ThreadCount(int APid) { return StatusField(APid, "Threads:", ""); }

} // namespace bench
