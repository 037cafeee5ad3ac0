/*
 * Implements the service requests with the Windows service control manager. Each request opens the
 * manager with the connect right and the named service with the one right it needs, then makes a
 * single call. The unique_ptr deleters close both handles on return. A failure to open or to call
 * becomes an empty answer or false. The static_assert keeps the page's state numbers equal to the
 * system's, so QueryStatus copies dwCurrentState unchanged.
 */
#include "engine/ServiceManager_win32.h"

#include <windows.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "platform/WideText_win32.h"

static_assert(ServiceStopped == SERVICE_STOPPED && ServiceStartPending == SERVICE_START_PENDING &&
              ServiceStopPending == SERVICE_STOP_PENDING && ServiceRunning == SERVICE_RUNNING);

namespace {

struct TCloseServiceHandle {
    void operator()(SC_HANDLE AHandle) const { CloseServiceHandle(AHandle); }
};
using TServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, TCloseServiceHandle>;

// The service AName opened with ARights; empty when the manager or the service cannot be opened.
// The manager's handle may go before the service's: each is a handle of its own.
TServiceHandle OpenNamedService(const std::string& AName, DWORD ARights)
{
    // An empty name is refused before the manager is opened.
    if (AName.empty())
        return nullptr;
    const TServiceHandle Manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!Manager)
        return nullptr;
    // The UTF-8 name is converted to UTF-16 for the wide call.
    return TServiceHandle(OpenServiceW(Manager.get(), platform::Utf8ToWide(AName).c_str(), ARights));
}

} // namespace

IServiceControl& SystemServiceControl()
{
    static TScmServiceControl Control;
    return Control;
}

std::optional<TServiceStatus> TScmServiceControl::QueryStatus(const std::string& AName)
{
    const auto Service = OpenNamedService(AName, SERVICE_QUERY_STATUS);
    SERVICE_STATUS Status{};
    if (!Service || !QueryServiceStatus(Service.get(), &Status))
        return std::nullopt;
    TServiceStatus Result;
    Result.CurrentState = Status.dwCurrentState;
    Result.CheckPoint = Status.dwCheckPoint;
    Result.WaitHintMs = Status.dwWaitHint;
    return Result;
}

bool TScmServiceControl::Start(const std::string& AName)
{
    const auto Service = OpenNamedService(AName, SERVICE_START);
    return Service && StartServiceW(Service.get(), 0, nullptr);
}

std::optional<bool> TScmServiceControl::StartsWithSystem(const std::string& AName)
{
    const auto Service = OpenNamedService(AName, SERVICE_QUERY_CONFIG);
    if (!Service)
        return std::nullopt;
    DWORD Needed = 0;
    // The first call, with no buffer, only reports the size needed; a size of 0 means that query
    // failed.
    QueryServiceConfigW(Service.get(), nullptr, 0, &Needed);
    if (Needed == 0)
        return std::nullopt;
    // The byte buffer holds the structure and the strings it points into, so Config is valid only
    // while Buffer lives.
    std::vector<unsigned char> Buffer(Needed);
    auto* Config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(Buffer.data());
    if (!QueryServiceConfigW(Service.get(), Config, Needed, &Needed))
        return std::nullopt;
    // Only SERVICE_AUTO_START counts; demand, boot, system and disabled start types give false.
    return Config->dwStartType == SERVICE_AUTO_START;
}

bool TScmServiceControl::SetAutoStart(const std::string& AName)
{
    const auto Service = OpenNamedService(AName, SERVICE_CHANGE_CONFIG);
    // SERVICE_NO_CHANGE and the null pointers leave every other setting as it is; only the start
    // type becomes automatic.
    return Service && ChangeServiceConfigW(Service.get(), SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
