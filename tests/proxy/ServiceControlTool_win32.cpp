// service_control <service> <stop|pause|continue|paramchange|<custom code>>: sends one control request through
// the service control manager, waits until the service has left the pending states (at most a
// minute, for a loaded machine running Wine) and prints the state it reports: STOPPED, RUNNING,
// PAUSED, or PENDING. Exit status 0 when the manager accepted the request. For the Windows checks
// of ferrolink under Wine, whose sc command lacks pause, continue, paramchange and custom codes.
// service_control <service> recovery: prints the recovery actions as the manager reads them back,
// e.g. "reset 86400 non-crash 1 restart/5000 restart/30000", exit status 0 when they could be read.
// service_control <rule> firewall: prints the firewall rule of that name as the firewall keeps it
// ("port 1080 protocol 6 direction 1 action 1 profiles 2147483647 enabled 1 remote <addresses>
// program <path>"), or "none"; exit status 0 when the firewall could be asked.
// service_control <service> earlier <program>: registers the service as versions before the
// recovery actions and the firewall rule did (automatic start, LocalSystem, its own process, the
// path quoted, nothing else), for the check of an upgrade over such a registration.
#include <windows.h>

#include <initguid.h>
#include <netfw.h>
#include <oleauto.h>
#include <winsvc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    if (AName == "paramchange")
        return SERVICE_CONTROL_PARAMCHANGE;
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

std::string Narrow(BSTR AText)
{
    if (!AText)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, AText, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, AText, -1, text.data(), length, nullptr, nullptr);
    text.resize(text.size() - 1);
    SysFreeString(AText);
    return text;
}

// Plain COM calls, released in order: a test tool, kept short.
int PrintFirewallRule(const char* AName)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    INetFwPolicy2* policy = nullptr;
    INetFwRules* rules = nullptr;
    INetFwRule* rule = nullptr;
    HRESULT result = CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                                      reinterpret_cast<void**>(&policy));
    if (SUCCEEDED(result))
        result = policy->get_Rules(&rules);
    std::wstring name(AName, AName + std::strlen(AName));
    BSTR bstrName = SysAllocString(name.c_str());
    const HRESULT found = SUCCEEDED(result) ? rules->Item(bstrName, &rule) : result;
    SysFreeString(bstrName);
    int status = 0;
    if (FAILED(result)) {
        std::fprintf(stderr, "cannot reach the firewall: 0x%08lx\n", static_cast<unsigned long>(result));
        status = 1;
    } else if (FAILED(found) || !rule) {
        std::printf("none (0x%08lx)\n", static_cast<unsigned long>(found));
    } else {
        BSTR ports = nullptr;
        BSTR remote = nullptr;
        BSTR program = nullptr;
        LONG protocol = 0;
        LONG profiles = 0;
        NET_FW_RULE_DIRECTION direction{};
        NET_FW_ACTION action{};
        VARIANT_BOOL enabled = VARIANT_FALSE;
        rule->get_LocalPorts(&ports);
        rule->get_RemoteAddresses(&remote);
        rule->get_ApplicationName(&program);
        rule->get_Protocol(&protocol);
        rule->get_Profiles(&profiles);
        rule->get_Direction(&direction);
        rule->get_Action(&action);
        rule->get_Enabled(&enabled);
        std::printf("port %s protocol %ld direction %d action %d profiles %ld enabled %d remote %s program %s\n",
                    Narrow(ports).c_str(), protocol, static_cast<int>(direction), static_cast<int>(action), profiles,
                    enabled ? 1 : 0, Narrow(remote).c_str(), Narrow(program).c_str());
        rule->Release();
    }
    if (rules)
        rules->Release();
    if (policy)
        policy->Release();
    CoUninitialize();
    return status;
}

int RegisterAsEarlierVersion(const char* AName, const char* AProgram)
{
    const SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
    const std::string path = std::string("\"") + AProgram + "\"";
    const SC_HANDLE service = manager
                                  ? CreateServiceA(manager, AName, "Vantrel: KKT Proxy service", SERVICE_ALL_ACCESS,
                                                   SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                                   path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr)
                                  : nullptr;
    if (!service)
        std::fprintf(stderr, "cannot register %s: error %lu\n", AName, GetLastError());
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return service ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[2]) == "earlier")
        return RegisterAsEarlierVersion(argv[1], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: service_control <service> <stop|pause|continue|paramchange|code|recovery|firewall>\n"
                     "       service_control <service> earlier <program>\n");
        return 2;
    }
    if (std::string(argv[2]) == "firewall")
        return PrintFirewallRule(argv[1]);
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
