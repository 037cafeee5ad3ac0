/*
 * Installs one handler for SIGINT and SIGTERM that sets the caller's flag through a file-scope
 * pointer.
 */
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
    // Stored first, so no signal reaches the handler while the pointer is null.
    GStop = &AStop;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
