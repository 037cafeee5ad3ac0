// How a search over N serial ports scales: each port is probed by a task of its own, so a search
// should cost about what its slowest port costs (a silent port: ten unanswered exchanges), not the
// sum over the ports. Runs emulated registers on pseudo-terminals, half of them silent, half
// answering at mixed line speeds, and prints each search's time as a ratio to a search over one
// silent port measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "EmulatorProcess.h"
#include "engine/SearchDevice.Serial.h"
#include "platform/FileDescriptor.h"

namespace {

constexpr std::int32_t SearchReplyTimeoutMs = 600; // what the search page gives every probe
constexpr int FirstComNumber = 11;
const std::vector<int> AnsweringSpeeds{115200, 9600, 57600, 2400};
const std::vector<int> PortCounts{1, 4, 16};

// Emulated registers on COM<FirstComNumber>...: port i is silent when i is even.
std::vector<std::unique_ptr<TEmulatorProcess>> StartRegisters(int ACount)
{
    std::vector<std::unique_ptr<TEmulatorProcess>> registers;
    for (int i = 0; i < ACount; ++i) {
        std::vector<std::string> arguments{"--no-tcp", "--com", std::to_string(FirstComNumber + i)};
        if (i % 2 == 0)
            arguments.push_back("--mute");
        else
            arguments.insert(
                arguments.end(),
                {"--baud", std::to_string(AnsweringSpeeds[static_cast<std::size_t>(i / 2) % AnsweringSpeeds.size()])});
        registers.push_back(std::make_unique<TEmulatorProcess>(arguments));
    }
    return registers;
}

struct TSearchRun {
    double Seconds = 0;
    std::size_t Found = 0;
};

TSearchRun Search(int ACount)
{
    const auto registers = StartRegisters(ACount);
    TSearchDeviceMulti search;
    for (int i = 0; i < ACount; ++i)
        search.AddItem(std::make_unique<TSearchDeviceSerial>(FirstComNumber + i, SearchReplyTimeoutMs));
    const auto start = std::chrono::steady_clock::now();
    search.Start();
    while (!search.Finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TSearchRun run;
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t i = 0; i < search.Count(); ++i)
        run.Found += search[i].Devices().Count();
    return run;
}

} // namespace

int main()
{
    // The emulators talk on standard output; the table goes to the original one.
    FILE* table = ::fdopen(::dup(STDOUT_FILENO), "w");
    {
        const platform::TFileDescriptor quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!table || !quiet.IsValid() || ::dup2(quiet.Get(), STDOUT_FILENO) < 0)
            return EXIT_FAILURE;
    }

    TTempFolder folder;
    TEnvironmentVariable serialFolder("VANTREL_SERIAL_DIR", folder.Path());
    const auto driverConf = folder.Path() + "/kassor.conf";
    std::ofstream(driverConf) << "[driver]\n";
    TEnvironmentVariable driver("KASSOR_DRIVER_CONF", driverConf);

    std::fprintf(stderr, "reference: one silent port...\n");
    const auto reference = Search(1);
    std::fprintf(table, "%-6s %-10s %-7s %-18s %s\n", "ports", "seconds", "found", "ratio to 1 port",
                 "ratio if sequential");
    std::fprintf(table, "%-6d %-10.2f %-7zu %-18.2f %.2f\n", 1, reference.Seconds, reference.Found, 1.0, 1.0);
    int failures = 0;
    for (const int count : PortCounts) {
        if (count == 1)
            continue;
        std::fprintf(stderr, "%d ports...\n", count);
        const auto run = Search(count);
        const auto silent = (count + 1) / 2;
        std::fprintf(table, "%-6d %-10.2f %-7zu %-18.2f %.2f\n", count, run.Seconds, run.Found,
                     run.Seconds / reference.Seconds, static_cast<double>(silent));
        if (run.Found != static_cast<std::size_t>(count - silent))
            ++failures;
    }
    std::fclose(table);
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
