// orvane-cli: the wizard's engine without windows, for scripts and end-to-end tests.
#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"

namespace {

std::atomic<bool> Interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler writes the flag");

extern "C" void OnStopSignal(int)
{
    Interrupted = true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> Args(argv + 1, argv + argc);
    const auto Parsed = ParseCliOptions(Args, std::cin, std::cout, std::cerr);
    if (!Parsed.Options)
        return Parsed.ExitCode;

    // Ctrl+C or a stop from a script ends a search or stops the setup task cleanly, so that the
    // driver's link is closed and the outcome printed.
    struct sigaction Action {};
    Action.sa_handler = OnStopSignal;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGINT, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);

    return RunCliCommand(*Parsed.Options, Interrupted, std::cout, std::cerr);
}
