/*
 * Sends the page's service routines through one process-wide IServiceControl: the one set by
 * SetServiceControl, otherwise the system's. A status that cannot be read means not installed, and
 * reads as stopped. StartServiceWait asks for a start, then polls the status through the process
 * clock while the service is start pending, and finally asks for start with the system.
 */
#include "engine/ServiceManager.h"

#include <algorithm>

#include "platform/Clock.h"

namespace {

// Not owned; while null, ServiceControl hands out the system's control.
IServiceControl* GControl = nullptr;

} // namespace

// The system's own, in ServiceManager_<os>.cpp.
IServiceControl& SystemServiceControl();

IServiceControl& ServiceControl()
{
    return GControl ? *GControl : SystemServiceControl();
}

void SetServiceControl(IServiceControl* AControl)
{
    GControl = AControl;
}

bool IsServiceInstalled(const std::string& AName)
{
    return ServiceControl().QueryStatus(AName).has_value();
}

std::uint32_t GetServiceState(const std::string& AName)
{
    const auto status = ServiceControl().QueryStatus(AName);
    // An unreachable service reads as stopped, so IsServiceRunning is false for it as well.
    return status ? status->CurrentState : ServiceStopped;
}

bool IsServiceRunning(const std::string& AName)
{
    return GetServiceState(AName) == ServiceRunning;
}

std::optional<bool> IsServiceAutoStart(const std::string& AName)
{
    return ServiceControl().StartsWithSystem(AName);
}

bool StartServiceWait(const std::string& AName)
{
    auto& control = ServiceControl();
    auto& clock = platform::Clock();
    std::uint32_t state = ServiceStopped;
    if (!control.Start(AName))
        return false;
    auto status = control.QueryStatus(AName);
    if (status) {
        state = status->CurrentState;
        // The limit counts from the first status after the start request.
        const auto started = clock.NowMs();
        while (state == ServiceStartPending) {
            const auto waited = clock.NowMs() - started;
            if (waited >= StartWaitLimitMs)
                break;
            const auto checkPoint = status->CheckPoint;
            // The sleep is the manager's wait hint, at least StartPollMinMs and never past the
            // limit. A hint of 100 after 5000 ms gives 250. A hint of 90000 after 59000 ms gives
            // 1000.
            const auto sleep =
                std::min<std::uint64_t>(std::max(status->WaitHintMs, StartPollMinMs), StartWaitLimitMs - waited);
            clock.SleepMs(static_cast<std::uint32_t>(sleep));
            status = control.QueryStatus(AName);
            // A lost status or a checkpoint that went backwards ends the wait, and state keeps the
            // last value seen.
            if (!status || status->CheckPoint < checkPoint)
                break;
            state = status->CurrentState;
        }
    }
    // This runs whether or not the wait reached running, and its result does not change the return
    // value.
    control.SetAutoStart(AName);
    return state == ServiceRunning;
}
