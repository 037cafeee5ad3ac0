#include "engine/ServiceManager.h"

#include <algorithm>

#include "platform/Clock.h"

namespace {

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
    const auto Status = ServiceControl().QueryStatus(AName);
    return Status ? Status->CurrentState : ServiceStopped;
}

bool IsServiceRunning(const std::string& AName)
{
    return GetServiceState(AName) == ServiceRunning;
}

bool StartServiceWait(const std::string& AName)
{
    auto& Control = ServiceControl();
    auto& Clock = platform::Clock();
    std::uint32_t State = ServiceStopped;
    if (!Control.Start(AName))
        return false;
    auto Status = Control.QueryStatus(AName);
    if (Status) {
        State = Status->CurrentState;
        const auto Started = Clock.NowMs();
        while (State == ServiceStartPending) {
            const auto Waited = Clock.NowMs() - Started;
            if (Waited >= StartWaitLimitMs)
                break;
            const auto CheckPoint = Status->CheckPoint;
            const auto Sleep =
                std::min<std::uint64_t>(std::max(Status->WaitHintMs, StartPollMinMs), StartWaitLimitMs - Waited);
            Clock.SleepMs(static_cast<std::uint32_t>(Sleep));
            Status = Control.QueryStatus(AName);
            if (!Status || Status->CheckPoint < CheckPoint)
                break;
            State = Status->CurrentState;
        }
    }
    Control.SetAutoStart(AName);
    return State == ServiceRunning;
}
