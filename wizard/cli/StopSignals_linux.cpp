#include "cli/StopSignals.h"

#include <csignal>

namespace {

std::atomic<bool>* GStop = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler writes the flag");

extern "C" void OnStopSignal(int)
{
    *GStop = true;
}

} // namespace

void WatchStopSignals(std::atomic<bool>& AStop)
{
    GStop = &AStop;
    struct sigaction Action {};
    Action.sa_handler = OnStopSignal;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGINT, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);
}
