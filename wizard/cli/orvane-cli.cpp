// orvane-cli: the wizard's engine without windows, for scripts and end-to-end tests.
#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/StopSignals.h"
#include "platform/ComInit.h"
#include "platform/CommandLine.h"

namespace {

std::atomic<bool> Interrupted{false};

} // namespace

int main(int argc, char** argv)
{
    auto args = platform::ProgramArguments(argc, argv);
    if (!args.empty())
        args.erase(args.begin());
    const auto parsed = ParseCliOptions(args, std::cin, std::cout, std::cerr);
    if (!parsed.Options)
        return parsed.ExitCode;

    WatchStopSignals(Interrupted);
    // The shared driver lives on this thread, as on the wizard's window thread; the search's own
    // threads initialise COM for themselves. A failure shows later as the driver's own error.
    const platform::TComInit com(platform::caSingleThreaded, false);
    return RunCliCommand(*parsed.Options, Interrupted, std::cout, std::cerr);
}
