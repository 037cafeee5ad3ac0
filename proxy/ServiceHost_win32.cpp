#include "ServiceHost.h"

#include <windows.h>
#include <winsvc.h>

#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "FerrolinkError.h"
#include "Registry_win32.h"
#include "platform/Clock.h"
#include "platform/ErrorText.h"
#include "platform/ProgramPath.h"
#include "platform/WideText_win32.h"

// The service framework on Windows: the service control manager starts the program, whose main
// thread hands itself to StartServiceCtrlDispatcher; the service runs on the thread the manager
// gives it, and the manager's requests arrive on the main thread, which queues them for it.
// Installation creates the service and writes its description beside it.

namespace {

// How long a pending start, stop, pause or continue may take before the manager gives up on it.
constexpr DWORD WaitHintMs = 5000;
// A parameter change (sc control <name> paramchange) is the reload request, as SIGHUP is on Linux.
constexpr DWORD AcceptedControls =
    SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PARAMCHANGE;
constexpr DWORD FirstCustomControl = 128;
constexpr DWORD LastCustomControl = 255;
// UNINSTALL stops a running service first and waits this long for it.
constexpr std::uint64_t UninstallStopWaitMs = 30000;
constexpr std::uint32_t StopPollMs = 100;
const std::string ServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";
// After a failure the manager starts the service again: soon, then less eagerly, and it forgets
// the failures after a day without one. A start that fails (the address it must listen on comes
// up later, say) counts as a failure too.
constexpr DWORD RestartDelaysMs[] = {5000, 30000, 60000};
constexpr DWORD FailureCountResetSeconds = 24 * 60 * 60;

[[noreturn]] void RaiseLastError(const std::string& AWhat)
{
    throw EFerrolinkError(AWhat + ": " + platform::SystemErrorText(GetLastError()));
}

// A handle of the service control manager or of a service, closed with its owner.
class TScHandle {
public:
    explicit TScHandle(SC_HANDLE AHandle) : FHandle(AHandle) {}
    ~TScHandle()
    {
        if (FHandle)
            CloseServiceHandle(FHandle);
    }
    TScHandle(TScHandle&& AOther) noexcept : FHandle(std::exchange(AOther.FHandle, nullptr)) {}
    TScHandle(const TScHandle&) = delete;
    TScHandle& operator=(const TScHandle&) = delete;
    TScHandle& operator=(TScHandle&&) = delete;

    SC_HANDLE Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }

private:
    SC_HANDLE FHandle;
};

TScHandle OpenManager(DWORD AAccess, const std::string& AWhat)
{
    TScHandle manager(OpenSCManagerW(nullptr, nullptr, AAccess));
    if (!manager)
        RaiseLastError(AWhat);
    return manager;
}

TScHandle OpenExistingService(const TScHandle& AManager, const TService& AService, DWORD AAccess)
{
    TScHandle service(OpenServiceW(AManager.Get(), platform::Utf8ToWide(AService.Name()).c_str(), AAccess));
    if (!service)
        RaiseLastError("cannot open the service \"" + AService.Name() + "\"");
    return service;
}

void SetRecoveryActions(const TScHandle& AService)
{
    SC_ACTION actions[std::size(RestartDelaysMs)];
    for (std::size_t i = 0; i < std::size(RestartDelaysMs); ++i)
        actions[i] = {SC_ACTION_RESTART, RestartDelaysMs[i]};
    SERVICE_FAILURE_ACTIONSW failureActions{};
    failureActions.dwResetPeriod = FailureCountResetSeconds;
    failureActions.cActions = static_cast<DWORD>(std::size(actions));
    failureActions.lpsaActions = actions;
    if (!ChangeServiceConfig2W(AService.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failureActions))
        RaiseLastError("cannot set the service's recovery actions");
    // Without this flag only a crash counts; a service that stops with an error code does not. A
    // service manager that has no such setting (Wine's) restarts after a crash only, and there is
    // nothing more to ask of it.
    SERVICE_FAILURE_ACTIONS_FLAG flag{};
    flag.fFailureActionsOnNonCrashFailures = TRUE;
    if (!ChangeServiceConfig2W(AService.Get(), SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag) &&
        GetLastError() != ERROR_INVALID_LEVEL)
        RaiseLastError("cannot make the service's recovery actions cover a failed start");
}

// Whether the service has recovery actions of any kind. A manager that cannot say (Wine's) is
// taken to have none.
bool HasRecoveryActions(const TScHandle& AService)
{
    DWORD needed = 0;
    if (QueryServiceConfig2W(AService.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::vector<BYTE> buffer(needed);
    if (!QueryServiceConfig2W(AService.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(), needed, &needed))
        return false;
    return reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(buffer.data())->cActions != 0;
}

// The program a service is registered to start, without the quotes around its path.
std::wstring RegisteredProgram(const TScHandle& AService)
{
    DWORD needed = 0;
    if (QueryServiceConfigW(AService.Get(), nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        RaiseLastError("cannot read the service's configuration");
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(AService.Get(), config, needed, &needed))
        RaiseLastError("cannot read the service's configuration");
    std::wstring path = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    return path;
}

// An installation over a registration of this same program (an earlier version's): what that
// version may not have set is added, and what an administrator set since (start type, account,
// recovery actions of their own) is kept.
void UpdateRegistration(const TScHandle& AManager, TService& AService)
{
    // Setting a restart among the recovery actions needs the right to start the service.
    const TScHandle service =
        OpenExistingService(AManager, AService, SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG | SERVICE_START);
    const std::wstring registered = RegisteredProgram(service);
    if (CompareStringOrdinal(registered.c_str(), -1, platform::Utf8ToWide(platform::ExecutablePath()).c_str(), -1,
                             TRUE) != CSTR_EQUAL)
        throw EFerrolinkError("the service \"" + AService.Name() + "\" is registered for another program (" +
                              platform::WideToUtf8(registered) + "); uninstall that one first");
    try {
        TRegistryKey::Create(HKEY_LOCAL_MACHINE, ServicesKey + AService.Name())
            .WriteString("Description", AService.Description());
    } catch (const std::exception& e) {
        AService.ReportIncomplete(std::string("the service's description could not be written: ") +
                                  platform::ExceptionText(e));
    }
    if (HasRecoveryActions(service))
        return;
    try {
        SetRecoveryActions(service);
    } catch (const std::exception& e) {
        AService.ReportIncomplete(std::string("the service will not be restarted after a failure: ") +
                                  platform::ExceptionText(e));
    }
}

// The manager splits the registered command line at blanks unless the path is quoted.
std::string RegisteredPath(const std::string& APath)
{
    return APath.find(' ') == std::string::npos ? APath : "\"" + APath + "\"";
}

DWORD StateCode(TServiceState AState)
{
    switch (AState) {
    case TServiceState::ssStartPending:
        return SERVICE_START_PENDING;
    case TServiceState::ssRunning:
        return SERVICE_RUNNING;
    case TServiceState::ssPausePending:
        return SERVICE_PAUSE_PENDING;
    case TServiceState::ssPaused:
        return SERVICE_PAUSED;
    case TServiceState::ssContinuePending:
        return SERVICE_CONTINUE_PENDING;
    case TServiceState::ssStopPending:
        return SERVICE_STOP_PENDING;
    case TServiceState::ssStopped:
        break;
    }
    return SERVICE_STOPPED;
}

bool IsPending(TServiceState AState)
{
    return AState == TServiceState::ssStartPending || AState == TServiceState::ssPausePending ||
           AState == TServiceState::ssContinuePending || AState == TServiceState::ssStopPending;
}

class TWin32ServicePlatform final : public IServicePlatform {
public:
    TWin32ServicePlatform() = default;
    ~TWin32ServicePlatform() override
    {
        if (Current == this)
            Current = nullptr;
    }
    TWin32ServicePlatform(const TWin32ServicePlatform&) = delete;
    TWin32ServicePlatform& operator=(const TWin32ServicePlatform&) = delete;

    std::string UsageText(const std::string& AName) const override
    {
        return fmt::format("Usage: {0}                     run the service (as the service control manager does;\n"
                           "                                  from a console it serves until Ctrl+C)\n"
                           "       {0} INSTALL [SILENT]    register the service {0} to start with the system\n"
                           "       {0} UNINSTALL [SILENT]  stop and remove it\n"
                           "       {0} --version           print the version and exit\n"
                           "       {0} --help              print this help and exit\n",
                           AName);
    }

    void CheckCanRegister(const char* ADoing) override
    {
        OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE,
                    fmt::format("cannot {} services with the service control manager", ADoing));
    }

    void CheckRegistered(const TService& AService) override
    {
        const TScHandle manager = OpenManager(SC_MANAGER_CONNECT, "cannot reach the service control manager");
        TScHandle service(
            OpenServiceW(manager.Get(), platform::Utf8ToWide(AService.Name()).c_str(), SERVICE_QUERY_STATUS));
        if (!service && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
            throw EFerrolinkError("the service is not installed");
        if (!service)
            RaiseLastError("cannot open the service \"" + AService.Name() + "\"");
    }

    TRegistration Register(TService& AService) override
    {
        const TScHandle manager =
            OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE, "cannot reach the service control manager");
        const std::wstring path = platform::Utf8ToWide(RegisteredPath(platform::ExecutablePath()));
        // No account: LocalSystem. No load-order group, tag or dependencies.
        const TScHandle service(CreateServiceW(manager.Get(), platform::Utf8ToWide(AService.Name()).c_str(),
                                               platform::Utf8ToWide(AService.DisplayName()).c_str(), SERVICE_ALL_ACCESS,
                                               SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                               path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        if (!service && GetLastError() == ERROR_SERVICE_EXISTS) {
            UpdateRegistration(manager, AService);
            return TRegistration::rgUpdated;
        }
        if (!service)
            RaiseLastError("cannot create the service \"" + AService.Name() + "\"");
        try {
            TRegistryKey::Create(HKEY_LOCAL_MACHINE, ServicesKey + AService.Name())
                .WriteString("Description", AService.Description());
            SetRecoveryActions(service);
        } catch (...) {
            DeleteService(service.Get());
            throw;
        }
        return TRegistration::rgNew;
    }

    void Forget(const TService& AService) noexcept override
    {
        const TScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager)
            return;
        const TScHandle service(OpenServiceW(manager.Get(), platform::Utf8ToWide(AService.Name()).c_str(), DELETE));
        if (service)
            DeleteService(service.Get());
    }

    void Unregister(const TService& AService) override
    {
        const TScHandle manager = OpenManager(SC_MANAGER_CONNECT, "cannot reach the service control manager");
        const TScHandle service = OpenExistingService(manager, AService, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
        StopAndWait(service);
        if (!DeleteService(service.Get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
            RaiseLastError("cannot delete the service \"" + AService.Name() + "\"");
    }

    int RunAsService(const TService& AService, const std::function<int()>& ARun) override
    {
        Current = this;
        FRun = &ARun;
        FName = platform::Utf8ToWide(AService.Name());
        SERVICE_TABLE_ENTRYW table[] = {{FName.data(), &TWin32ServicePlatform::ServiceMain}, {nullptr, nullptr}};
        if (StartServiceCtrlDispatcherW(table))
            return FExitCode;
        if (GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            RaiseLastError("cannot connect to the service control manager");
        // Started from a console, not by the manager: serve until Ctrl+C.
        FConsole = true;
        SetConsoleCtrlHandler(&TWin32ServicePlatform::ConsoleHandler, TRUE);
        return ARun();
    }

    void PrepareToRun() override {}

    void ReportStatus(TServiceState AState, int AExitCode) override
    {
        if (FConsole || !FStatusHandle)
            return;
        SERVICE_STATUS status{};
        status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        status.dwCurrentState = StateCode(AState);
        const bool pending = IsPending(AState);
        status.dwControlsAccepted = pending || AState == TServiceState::ssStopped ? 0 : AcceptedControls;
        if (AExitCode != 0) {
            status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
            status.dwServiceSpecificExitCode = static_cast<DWORD>(AExitCode);
        }
        status.dwCheckPoint = pending ? ++FCheckPoint : 0;
        status.dwWaitHint = pending ? WaitHintMs : 0;
        SetServiceStatus(FStatusHandle, &status);
    }

    TServiceRequest WaitForControl() override
    {
        std::unique_lock lock(FLock);
        FRequestArrived.wait(lock, [this] { return !FRequests.empty(); });
        const TServiceRequest request = FRequests.front();
        FRequests.pop_front();
        return request;
    }

private:
    void Post(TServiceRequest ARequest)
    {
        {
            std::lock_guard lock(FLock);
            FRequests.push_back(ARequest);
        }
        FRequestArrived.notify_one();
    }

    static void StopAndWait(const TScHandle& AService)
    {
        SERVICE_STATUS status{};
        // Not running, or not stoppable now (still starting): the deletion then waits for its end.
        if (!ControlService(AService.Get(), SERVICE_CONTROL_STOP, &status))
            return;
        platform::IClock& clock = platform::Clock();
        const std::uint64_t deadline = clock.NowMs() + UninstallStopWaitMs;
        while (QueryServiceStatus(AService.Get(), &status) && status.dwCurrentState != SERVICE_STOPPED &&
               clock.NowMs() < deadline)
            clock.SleepMs(StopPollMs);
    }

    // The manager's thread for the service.
    static void WINAPI ServiceMain(DWORD, LPWSTR*)
    {
        TWin32ServicePlatform* self = Current;
        self->FStatusHandle =
            RegisterServiceCtrlHandlerExW(self->FName.c_str(), &TWin32ServicePlatform::ControlHandler, self);
        if (!self->FStatusHandle) {
            self->FExitCode = 1;
            return;
        }
        self->FExitCode = (*self->FRun)();
    }

    // Runs on the main thread, inside StartServiceCtrlDispatcher.
    static DWORD WINAPI ControlHandler(DWORD AControl, DWORD, LPVOID, LPVOID AContext)
    {
        auto* self = static_cast<TWin32ServicePlatform*>(AContext);
        switch (AControl) {
        case SERVICE_CONTROL_STOP:
            self->Post({TServiceControl::scStop, 0});
            return NO_ERROR;
        case SERVICE_CONTROL_PAUSE:
            self->Post({TServiceControl::scPause, 0});
            return NO_ERROR;
        case SERVICE_CONTROL_CONTINUE:
            self->Post({TServiceControl::scContinue, 0});
            return NO_ERROR;
        case SERVICE_CONTROL_SHUTDOWN:
            self->Post({TServiceControl::scShutdown, 0});
            return NO_ERROR;
        case SERVICE_CONTROL_PARAMCHANGE:
            self->Post({TServiceControl::scReload, 0});
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            if (AControl >= FirstCustomControl && AControl <= LastCustomControl) {
                self->Post({TServiceControl::scCustom, AControl});
                return NO_ERROR;
            }
            return ERROR_CALL_NOT_IMPLEMENTED;
        }
    }

    static BOOL WINAPI ConsoleHandler(DWORD AEvent)
    {
        if (AEvent != CTRL_C_EVENT && AEvent != CTRL_BREAK_EVENT && AEvent != CTRL_CLOSE_EVENT)
            return FALSE;
        if (TWin32ServicePlatform* self = Current)
            self->Post({TServiceControl::scStop, 0});
        return TRUE;
    }

    // The manager's callbacks carry no context of ours until the control handler is registered.
    static inline TWin32ServicePlatform* Current = nullptr;

    const std::function<int()>* FRun = nullptr;
    std::wstring FName;
    int FExitCode = 0;
    bool FConsole = false;
    SERVICE_STATUS_HANDLE FStatusHandle = nullptr;
    DWORD FCheckPoint = 0;

    std::mutex FLock;
    std::condition_variable FRequestArrived;
    std::deque<TServiceRequest> FRequests;
};

} // namespace

std::unique_ptr<IServicePlatform> CreateServicePlatform()
{
    return std::make_unique<TWin32ServicePlatform>();
}
