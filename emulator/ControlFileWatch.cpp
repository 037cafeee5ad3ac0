/*
 * Polls the fault control every 20 ms; calling Generation makes it recheck the control file. Stop
 * cancels the timer, and the aborted wait ends the cycle. The callback captures this.
 */
#include "ControlFileWatch.h"

#include <chrono>

namespace kktemu {

namespace {

constexpr std::chrono::milliseconds WatchInterval{20};

} // namespace

TControlFileWatch::TControlFileWatch(asio::io_context& AIo, TFaultControl& AFaults) : FFaults(AFaults), FTimer(AIo)
{
}

void TControlFileWatch::Start()
{
    Wait();
}

void TControlFileWatch::Stop()
{
    FTimer.cancel();
}

void TControlFileWatch::Wait()
{
    FTimer.expires_after(WatchInterval);
    FTimer.async_wait([this](const asio::error_code& AError) {
        if (AError)
            return;
        FFaults.Generation(); // reads the file again when it has changed
        Wait();
    });
}

} // namespace kktemu
