#pragma once

#include <asio.hpp>

#include "FaultControl.h"

// Looks at the control file at a short interval, so that a change is taken up, and confirmed
// in the journal, while no command comes: a test that changed the faults waits for that.
namespace kktemu {

class TControlFileWatch {
public:
    TControlFileWatch(asio::io_context& AIo, TFaultControl& AFaults);

    void Start();
    void Stop();

private:
    void Wait();

    TFaultControl& FFaults;
    asio::steady_timer FTimer;
};

} // namespace kktemu
