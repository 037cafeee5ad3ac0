#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The four service routines of the proxy check page over the system's service manager, which is
// reached through IServiceControl (systemd on Linux). Waits go through the process clock.
// Main thread (a start blocks its caller while it waits).

// Service states as the page reads them.
constexpr std::uint32_t ServiceStopped = 1;
constexpr std::uint32_t ServiceStartPending = 2;
constexpr std::uint32_t ServiceStopPending = 3;
constexpr std::uint32_t ServiceRunning = 4;

// The longest StartServiceWait waits for a service that stays start pending, and its shortest
// sleep between two queries.
constexpr std::uint64_t StartWaitLimitMs = 60000;
constexpr std::uint32_t StartPollMinMs = 250;

struct TServiceStatus {
    std::uint32_t CurrentState = ServiceStopped;
    std::uint32_t CheckPoint = 0;
    std::uint32_t WaitHintMs = 0;
};

// The system's service manager, one request per call.
class IServiceControl {
public:
    virtual ~IServiceControl() = default;
    // The service's status; nothing when the manager or the service cannot be reached or queried
    // (not installed, manager not running, no rights).
    virtual std::optional<TServiceStatus> QueryStatus(const std::string& AName) = 0;
    // Asks the service to start without waiting for it; false when the request is refused.
    virtual bool Start(const std::string& AName) = 0;
    // Makes the service start with the system, changing nothing else; false when refused.
    virtual bool SetAutoStart(const std::string& AName) = 0;
    // Whether the service starts with the system; nothing when that cannot be asked.
    virtual std::optional<bool> StartsWithSystem(const std::string& AName)
    {
        (void)AName;
        return std::nullopt;
    }
};

// The process-wide service manager: the system's unless a test put another in its place.
IServiceControl& ServiceControl();
// nullptr restores the system's; the caller keeps ownership.
void SetServiceControl(IServiceControl* AControl);

bool IsServiceInstalled(const std::string& AName);
// ServiceStopped when the service cannot be reached or queried.
std::uint32_t GetServiceState(const std::string& AName);
bool IsServiceRunning(const std::string& AName);
// Whether the service starts with the system; nothing when the manager cannot say.
std::optional<bool> IsServiceAutoStart(const std::string& AName);
// Starts the service, waits while it is start pending (at most StartWaitLimitMs), then sets it to
// start with the system. True when the last state seen is running.
bool StartServiceWait(const std::string& AName);
