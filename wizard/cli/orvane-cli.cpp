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
    auto Args = platform::ProgramArguments(argc, argv);
    if (!Args.empty())
        Args.erase(Args.begin());
    const auto Parsed = ParseCliOptions(Args, std::cin, std::cout, std::cerr);
    if (!Parsed.Options)
        return Parsed.ExitCode;

    WatchStopSignals(Interrupted);
    // The shared driver lives on this thread, as on the wizard's window thread; the search's own
    // threads initialise COM for themselves. A failure shows later as the driver's own error.
    const platform::TComInit Com(platform::caSingleThreaded, false);
    return RunCliCommand(*Parsed.Options, Interrupted, std::cout, std::cerr);
}
