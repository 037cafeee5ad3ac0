#include "cli/StopSignals.h"

#include <windows.h>

namespace {

std::atomic<bool>* GStop = nullptr;

// Runs on a thread the system starts for the console event.
BOOL WINAPI OnConsoleControl(DWORD AEvent)
{
    switch (AEvent) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        *GStop = true;
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void WatchStopSignals(std::atomic<bool>& AStop)
{
    GStop = &AStop;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
