#include "ProcessStatus.h"

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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

struct TStat {
    int Parent = 0;
    // Its own threads' CPU time, ended threads included, in clock ticks.
    std::uint64_t OwnTicks = 0;
    // That of the children it has waited for, in clock ticks.
    std::uint64_t ChildTicks = 0;
};

// Parent and CPU times of one process, from /proc/<pid>/stat; false when it is gone.
bool ReadStat(int APid, TStat& AStat)
{
    std::ifstream file(fmt::format("/proc/{}/stat", APid));
    std::string text;
    if (!std::getline(file, text))
        return false;
    // The command name, in parentheses, may hold blanks: the fields start after the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 2));
    std::string word;
    std::vector<std::string> values;
    while (fields >> word)
        values.push_back(word);
    // state ppid ... utime (field 14) stime (15) cutime (16) cstime (17), counted from the state
    // as field 3. A child that has ended and been waited for is in its parent's cutime and
    // cstime, so that relays that fork a process per client are counted whole.
    constexpr std::size_t Ppid = 1, Utime = 11, Stime = 12, ChildUtime = 13, ChildStime = 14;
    if (values.size() <= ChildStime)
        return false;
    AStat.Parent = std::stoi(values[Ppid]);
    AStat.OwnTicks = std::stoull(values[Utime]) + std::stoull(values[Stime]);
    AStat.ChildTicks = std::stoull(values[ChildUtime]) + std::stoull(values[ChildStime]);
    return true;
}

// All the CPU time of one process's threads, ended ones included, to the nanosecond (its
// process CPU clock); empty when the clock cannot be read (the process is gone, say).
std::optional<std::uint64_t> ProcessCpuNanoseconds(int APid)
{
    clockid_t clock{};
    timespec time{};
    if (::clock_getcpuclockid(APid, &clock) != 0 || ::clock_gettime(clock, &time) != 0)
        return std::nullopt;
    constexpr std::uint64_t NanosecondsPerSecond = 1000000000;
    return static_cast<std::uint64_t>(time.tv_sec) * NanosecondsPerSecond + static_cast<std::uint64_t>(time.tv_nsec);
}

} // namespace

std::uint64_t TreeCpuMicroseconds(int APid)
{
    std::map<int, TStat> all;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        TStat stat;
        if (ReadStat(std::stoi(name), stat))
            all.emplace(std::stoi(name), stat);
    }
    if (!all.contains(APid))
        throw EBenchError(fmt::format("process {} is not running", APid));
    std::uint64_t ticks = 0;
    std::uint64_t nanoseconds = 0;
    for (const auto& [pid, stat] : all) {
        for (int p = pid; p > 1;) {
            if (p == APid) {
                ticks += stat.ChildTicks;
                if (const auto clock = ProcessCpuNanoseconds(pid))
                    nanoseconds += *clock;
                else
                    ticks += stat.OwnTicks;
                break;
            }
            const auto parent = all.find(p);
            if (parent == all.end())
                break;
            p = parent->second.Parent;
        }
    }
    constexpr std::uint64_t MicrosecondsPerSecond = 1000000;
    constexpr std::uint64_t NanosecondsPerMicrosecond = 1000;
    return ticks * MicrosecondsPerSecond / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK)) +
           nanoseconds / NanosecondsPerMicrosecond;
}

std::uint64_t ResidentKiB(int APid)
{
    return StatusField(APid, "VmRSS:", "kB");
}

std::uint64_t ThreadCount(int APid)
{
    return StatusField(APid, "Threads:", "");
}

} // namespace bench
