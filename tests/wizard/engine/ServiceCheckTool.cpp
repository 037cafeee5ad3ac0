// service_check <service> [start]: the proxy check page's questions about a service, asked through
// the wizard's own service routines, for the Windows checks under Wine. With "start" the service is
// first started and waited for as the page does. Prints "INSTALLED" or "NOT-INSTALLED", then the
// state (STOPPED, START-PENDING, STOP-PENDING, RUNNING or the manager's number). Exit status 0,
// or 1 when a start was asked for and the service did not end up running.
#include <iostream>
#include <string>

#include "engine/ServiceManager.h"

namespace {

std::string StateName(std::uint32_t AState)
{
    switch (AState) {
    case ServiceStopped:
        return "STOPPED";
    case ServiceStartPending:
        return "START-PENDING";
    case ServiceStopPending:
        return "STOP-PENDING";
    case ServiceRunning:
        return "RUNNING";
    default:
        return std::to_string(AState);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "start")) {
        std::cerr << "usage: service_check <service> [start]\n";
        return 2;
    }
    const std::string Name = argv[1];
    const bool Started = argc == 3 ? StartServiceWait(Name) : true;
    std::cout << (IsServiceInstalled(Name) ? "INSTALLED " : "NOT-INSTALLED ") << StateName(GetServiceState(Name))
              << "\n";
    return Started ? 0 : 1;
}
