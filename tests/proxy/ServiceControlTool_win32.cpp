// service_control <service> <stop|pause|continue|<custom code>>: sends one control request through
// the service control manager, waits until the service has left the pending states (at most a
// minute, for a loaded machine running Wine) and prints the state it reports: STOPPED, RUNNING,
// PAUSED, or PENDING. Exit status 0 when the manager accepted the request. For the Windows checks
// of ferrolink under Wine, whose sc command lacks pause, continue and custom codes.
#include <windows.h>
#include <winsvc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: service_control <service> <stop|pause|continue|code>\n");
        return 2;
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
