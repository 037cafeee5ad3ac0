// service_control <service> <stop|pause|continue|<custom code>>: sends one control request through
// the service control manager, waits until the service has left the pending states (at most a
// minute, for a loaded machine running Wine) and prints the state it reports: STOPPED, RUNNING,
// PAUSED, or PENDING. Exit status 0 when the manager accepted the request. For the Windows checks
// of ferrolink under Wine, whose sc command lacks pause, continue and custom codes.
// service_control <service> recovery: prints the recovery actions as the manager reads them back,
// e.g. "reset 86400 non-crash 1 restart/5000 restart/30000", exit status 0 when they could be read.
#include <windows.h>
#include <winsvc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD WaitMs = 60000;
constexpr DWORD PollMs = 100;

const char* StateName(DWORD AState)
{
    switch (AState) {
    case SERVICE_STOPPED:
        return "STOPPED";
    case SERVICE_RUNNING:
        return "RUNNING";
    case SERVICE_PAUSED:
        return "PAUSED";
    default:
        return "PENDING";
    }
}

DWORD ControlCode(const std::string& AName)
{
    if (AName == "stop")
        return SERVICE_CONTROL_STOP;
    if (AName == "pause")
        return SERVICE_CONTROL_PAUSE;
    if (AName == "continue")
        return SERVICE_CONTROL_CONTINUE;
    return static_cast<DWORD>(std::strtoul(AName.c_str(), nullptr, 10));
}

const char* ActionName(SC_ACTION_TYPE AType)
{
    switch (AType) {
    case SC_ACTION_NONE:
        return "none";
    case SC_ACTION_RESTART:
        return "restart";
    case SC_ACTION_REBOOT:
        return "reboot";
    case SC_ACTION_RUN_COMMAND:
        return "run";
    default:
        return "other";
    }
}

// Each ChangeServiceConfig2 level read back with QueryServiceConfig2W into a buffer of its size.
bool QueryConfig(SC_HANDLE AService, DWORD ALevel, std::vector<BYTE>& ABuffer)
{
    DWORD needed = 0;
    QueryServiceConfig2W(AService, ALevel, nullptr, 0, &needed);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    ABuffer.assign(needed, 0);
    return QueryServiceConfig2W(AService, ALevel, ABuffer.data(), needed, &needed) != 0;
}

int PrintRecovery(SC_HANDLE AService)
{
    std::vector<BYTE> actions;
    std::vector<BYTE> flag;
    if (!QueryConfig(AService, SERVICE_CONFIG_FAILURE_ACTIONS, actions)) {
        std::fprintf(stderr, "cannot read the failure actions: error %lu\n", GetLastError());
        return 1;
    }
    if (!QueryConfig(AService, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, flag)) {
        std::fprintf(stderr, "cannot read the failure actions flag: error %lu\n", GetLastError());
        return 1;
    }
    const auto* failure = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(actions.data());
    const auto* nonCrash = reinterpret_cast<const SERVICE_FAILURE_ACTIONS_FLAG*>(flag.data());
    std::printf("reset %lu non-crash %d", failure->dwResetPeriod, nonCrash->fFailureActionsOnNonCrashFailures);
    for (DWORD i = 0; i < failure->cActions; ++i)
        std::printf(" %s/%lu", ActionName(failure->lpsaActions[i].Type), failure->lpsaActions[i].Delay);
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: service_control <service> <stop|pause|continue|code|recovery>\n");
        return 2;
    }
    if (std::string(argv[2]) == "recovery") {
        const SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        const SC_HANDLE service = manager ? OpenServiceA(manager, argv[1], SERVICE_QUERY_CONFIG) : nullptr;
        const int status = service ? PrintRecovery(service) : 1;
        if (!service)
            std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
        if (service)
            CloseServiceHandle(service);
        if (manager)
            CloseServiceHandle(manager);
        return status;
    }
    const SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    const SC_HANDLE service =
        manager
            ? OpenServiceA(manager, argv[1],
                           SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL | SERVICE_QUERY_STATUS)
            : nullptr;
    if (!service) {
        std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    SERVICE_STATUS status{};
    const bool accepted = ControlService(service, ControlCode(argv[2]), &status) != 0;
    if (!accepted)
        std::fprintf(stderr, "control refused: error %lu\n", GetLastError());
    for (DWORD waited = 0; waited < WaitMs && QueryServiceStatus(service, &status); waited += PollMs) {
        if (status.dwCurrentState == SERVICE_STOPPED || status.dwCurrentState == SERVICE_RUNNING ||
            status.dwCurrentState == SERVICE_PAUSED)
            break;
        Sleep(PollMs);
    }
    std::printf("%s\n", StateName(status.dwCurrentState));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return accepted ? 0 : 1;
}
