#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EventLog.h"

// The service framework: the service object with its handlers, the command line of a service
// program, and the order in which installing, uninstalling and running call the handlers. What
// differs by platform sits behind IServicePlatform, which ServiceHost_<os>.cpp supplies.

// A system service as the platform's service framework runs it: its registration properties and
// the handlers that the framework calls. Handlers run on the framework's thread, one at a time.
class TService {
public:
    TService(std::string AName, std::string ADisplayName, std::string ADescription);
    virtual ~TService();
    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    // The name the service manager knows the service by.
    const std::string& Name() const { return FName; }
    const std::string& DisplayName() const { return FDisplayName; }
    const std::string& Description() const { return FDescription; }

    // Start request: set AStarted to false when the service could not start.
    virtual void ServiceStart(bool& AStarted);
    // Stop request: leave AStopped true once the service has stopped.
    virtual void ServiceStop(bool& AStopped);
    virtual void ServicePause(bool& APaused);
    virtual void ServiceContinue(bool& AContinued);
    // The system is shutting down; the process ends without a stop request.
    virtual void ServiceShutdown();
    virtual void ServiceBeforeInstall();
    // Raising here undoes a new registration and reports the installation as failed (an
    // upgrade's registration was there before and stays).
    virtual void ServiceAfterInstall();
    virtual void ServiceBeforeUninstall();
    virtual void ServiceAfterUninstall();
    // A control code the framework does not handle itself; true when the service handled it.
    virtual bool DoCustomControl(std::uint32_t ACode);
    // Reload request, while running or paused: what can change without a stop is taken up.
    virtual void ServiceReload();

    // Something that belongs with the installation or removal could not be done, though the
    // service itself was registered or removed: said after it, and the program then ends with
    // exit code 3. For the install and uninstall handlers.
    void ReportIncomplete(std::string AWhat);
    // What ReportIncomplete was given since the last call, emptied.
    std::vector<std::string> TakeIncomplete();

    // While ServiceAfterInstall runs: whether the service was registered before this
    // installation (an upgrade over an earlier version) rather than registered by it. Set by the
    // framework.
    bool InstalledBefore() const { return FInstalledBefore; }
    void SetInstalledBefore(bool AValue) { FInstalledBefore = AValue; }

    // One entry in the system's event log under the service's name. Errors also go to the
    // program's standard error, where the service manager and a person at a terminal see them.
    void LogMessage(const std::string& AText, TEventType AType);

private:
    std::string FName;
    std::string FDisplayName;
    std::string FDescription;
    std::mutex FEventLogLock;
    std::unique_ptr<TEventLog> FEventLog;
    std::vector<std::string> FIncomplete;
    bool FInstalledBefore = false;
};

// What the command line of a service program asks for.
enum class TServiceAction { saRun, saInstall, saUninstall, saHelp, saVersion, saUsage };

struct TServiceCommandLine {
    TServiceAction Action = TServiceAction::saRun;
    bool Silent = false;
};

// "INSTALL", "UNINSTALL" and "SILENT" in any letter case, with or without a leading "/", "-" or
// "--"; "HELP", "H" and "?" ask for the usage, "VERSION" for the version; the first of these wins
// over everything after it. Both INSTALL and UNINSTALL, or any other word, give saUsage.
TServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& AArgs);

// What the service manager asks of a running service.
// scReload: take up changed settings without stopping (Linux: SIGHUP; Windows: a parameter change).
enum class TServiceControl { scStop, scPause, scContinue, scShutdown, scCustom, scReload };

struct TServiceRequest {
    TServiceControl Control = TServiceControl::scStop;
    // The code of an scCustom request.
    std::uint32_t Code = 0;
};

// The states a service reports to the service manager.
enum class TServiceState {
    ssStartPending,
    ssRunning,
    ssPausePending,
    ssPaused,
    ssContinuePending,
    ssStopPending,
    ssStopped,
};

// What Register found: no registration, or one of this program that it brought up to date.
enum class TRegistration { rgNew, rgUpdated };

// The platform's part of the framework: its service manager and how a service process runs.
// Called one call at a time: RunAsService on the thread that runs TServiceApplication, the calls
// its ARun makes on the thread the platform runs it on.
class IServicePlatform {
public:
    virtual ~IServicePlatform() = default;

    // The usage lines after the title; AName is the service's name.
    virtual std::string UsageText(const std::string& AName) const = 0;

    // Raises with the reason when this process cannot change the service manager's services
    // (ADoing: "install" or "remove", for the message).
    virtual void CheckCanRegister(const char* ADoing) = 0;
    // Raises when AService is not registered.
    virtual void CheckRegistered(const TService& AService) = 0;
    // Registers AService to start with the system; leaves nothing behind when it raises. Where
    // this program is registered as AService already (an earlier version of it, say), brings that
    // registration up to date instead, keeping what an administrator changed in it; what could not
    // be brought up to date goes to AService.ReportIncomplete. Raises when AService is registered
    // for another program.
    virtual TRegistration Register(TService& AService) = 0;
    // Undoes a new registration as far as it goes.
    virtual void Forget(const TService& AService) noexcept = 0;
    // Stops AService if it runs and removes its registration.
    virtual void Unregister(const TService& AService) = 0;

    // Runs ARun as this process's service and returns its exit code: on the thread the service
    // manager gives the service where it gives one, otherwise on the calling thread.
    virtual int RunAsService(const TService& AService, const std::function<int()>& ARun) = 0;
    // Readies the process before the service starts (its threads inherit what is set here).
    virtual void PrepareToRun() = 0;
    // Tells the service manager the service's state; AExitCode is that of a stopped service.
    virtual void ReportStatus(TServiceState AState, int AExitCode) = 0;
    // Blocks until the service manager, or a person at a terminal, asks something of the service.
    virtual TServiceRequest WaitForControl() = 0;
};

// This platform's IServicePlatform (ServiceHost_<os>.cpp).
std::unique_ptr<IServicePlatform> CreateServicePlatform();

// The service program's framework. Without switches it runs the service until the service manager
// (or Ctrl+C at a terminal) asks it to stop; pause, continue, shutdown and custom requests go to
// their handlers in between. "INSTALL" registers the service with the service
// manager, to start with the system; "UNINSTALL" stops and removes it; "SILENT" with either keeps
// the success message quiet (failures are always reported). Anything else on the command line
// prints the usage.
//
// On Linux the service manager is systemd: INSTALL writes and enables the unit <Name>.service in
// /etc/systemd/system. The environment variable FERROLINK_UNIT_DIR names another unit folder;
// there the unit is enabled by its multi-user.target.wants link alone, without asking systemd.
// On Windows the service manager is the service control manager: INSTALL creates the service
// (automatic start, LocalSystem, its own process) with its description; run from a console
// rather than by the service manager, the program serves until Ctrl+C.
class TServiceApplication {
public:
    explicit TServiceApplication(std::vector<std::string> AArgs);

    const std::string& Title() const { return FTitle; }
    void SetTitle(std::string AValue) { FTitle = std::move(AValue); }
    // What "VERSION" prints, alone on its line.
    const std::string& Version() const { return FVersion; }
    void SetVersion(std::string AValue) { FVersion = std::move(AValue); }

    // Does what the command line asks for with AService; returns the process's exit code:
    // 0 on success, 1 on a failure to start, install or uninstall, 2 for an unknown command line,
    // 3 for an installation or removal that left something undone (ReportIncomplete).
    int Run(TService& AService);
    // The same on APlatform.
    int Run(TService& AService, IServicePlatform& APlatform);

private:
    std::vector<std::string> FArgs;
    std::string FTitle;
    std::string FVersion;
};
