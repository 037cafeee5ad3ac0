#include "ServiceHost.h"

#include <signal.h>
#include <sys/resource.h>

#include <fmt/format.h>

#include "FerrolinkError.h"
#include "SystemdUnitFolder.h"
#include "platform/ProgramPath.h"

// The service framework on Linux: a foreground process under systemd. SIGTERM (systemd's stop) and
// SIGINT (Ctrl+C) are the stop request, SIGHUP (systemd's reload) the reload request; installation
// writes and enables a systemd unit.

namespace {

std::string UnitName(const TService& AService)
{
    return AService.Name() + ".service";
}

void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // Not fatal: the relay then serves fewer clients at once.
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

class TLinuxServicePlatform final : public IServicePlatform {
public:
    TLinuxServicePlatform()
    {
        sigemptyset(&FControlSignals);
        sigaddset(&FControlSignals, SIGTERM);
        sigaddset(&FControlSignals, SIGINT);
        sigaddset(&FControlSignals, SIGHUP);
    }

    std::string UsageText(const std::string& AName) const override
    {
        return fmt::format("Usage: {0}                     run the service in the foreground (as systemd does)\n"
                           "       {0} INSTALL [SILENT]    install and enable the systemd unit {0}.service\n"
                           "       {0} UNINSTALL [SILENT]  stop, disable and remove it\n"
                           "       {0} --version           print the version and exit\n"
                           "       {0} --help              print this help and exit\n",
                           AName);
    }

    void CheckCanRegister(const char* ADoing) override { FUnits.CheckUsable(ADoing); }

    void CheckRegistered(const TService& AService) override
    {
        const std::string unit = UnitName(AService);
        if (!FUnits.HasUnit(unit))
            throw EFerrolinkError(
                fmt::format("the service is not installed ({} does not exist)", FUnits.UnitPath(unit).string()));
    }

    // The unit is ours whole: installing again writes it afresh (an administrator's changes
    // belong in a drop-in, which stays).
    TRegistration Register(TService& AService) override
    {
        const std::string unit = UnitName(AService);
        const TRegistration registration = FUnits.HasUnit(unit) ? TRegistration::rgUpdated : TRegistration::rgNew;
        FUnits.WriteUnit(unit, SystemdUnitText(AService.Description(), platform::ExecutablePath()));
        try {
            FUnits.Enable(unit);
        } catch (...) {
            if (registration == TRegistration::rgNew)
                FUnits.Forget(unit);
            throw;
        }
        return registration;
    }

    void Forget(const TService& AService) noexcept override { FUnits.Forget(UnitName(AService)); }

    void Unregister(const TService& AService) override
    {
        const std::string unit = UnitName(AService);
        FUnits.Disable(unit, true);
        FUnits.RemoveUnit(unit);
    }

    // systemd runs the program as the service itself.
    int RunAsService(const TService&, const std::function<int()>& ARun) override { return ARun(); }

    // Blocked before the service makes its threads, so that every thread inherits the mask and
    // the stop request is taken by sigwait and nowhere else.
    void PrepareToRun() override
    {
        ::pthread_sigmask(SIG_BLOCK, &FControlSignals, nullptr);
        ::signal(SIGPIPE, SIG_IGN);
        RaiseOpenFileLimit();
    }

    // A simple systemd service: being alive is its whole state.
    void ReportStatus(TServiceState, int) override {}

    // Signals carry no pause or continue: a hang-up is a reload, every other request a stop.
    TServiceRequest WaitForControl() override
    {
        int signal = 0;
        while (::sigwait(&FControlSignals, &signal) != 0) {
        }
        return {signal == SIGHUP ? TServiceControl::scReload : TServiceControl::scStop, 0};
    }

private:
    const TSystemdUnitFolder FUnits = TSystemdUnitFolder::FromEnvironment();
    sigset_t FControlSignals;
};

} // namespace

std::unique_ptr<IServicePlatform> CreateServicePlatform()
{
    return std::make_unique<TLinuxServicePlatform>();
}
