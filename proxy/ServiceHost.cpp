/*
 * Carries a TService through installing, uninstalling and running, and leaves the platform's own
 * work to IServicePlatform. TServiceApplication::Run parses the command line, then prints help,
 * version or usage, hands INSTALL or UNINSTALL to ReportOutcome, or runs ServeControls through the
 * platform's RunAsService. ServeControls reports the start, calls the start handler, then loops on
 * WaitForControl: one handler per request, then a status report. During installation or removal a
 * std::exception becomes exit code 1; while the service runs it goes to the event log and leaves
 * the state as it was.
 */
#include "ServiceHost.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <utility>

#include "platform/ErrorText.h"

// ---------------------------------------------------------------------------------------------
// TService: default handlers

TService::TService(std::string AName, std::string ADisplayName, std::string ADescription)
    : FName(std::move(AName)), FDisplayName(std::move(ADisplayName)), FDescription(std::move(ADescription))
{
}

TService::~TService() = default;

// The default handlers report success and do nothing, so a service overrides only the handlers it
// needs.
void TService::ServiceStart(bool& AStarted)
{
    AStarted = true;
}

void TService::ServiceStop(bool& AStopped)
{
    AStopped = true;
}

void TService::ServicePause(bool& APaused)
{
    APaused = true;
}

void TService::ServiceContinue(bool& AContinued)
{
    AContinued = true;
}

void TService::ServiceShutdown()
{
}
void TService::ServiceBeforeInstall()
{
}
void TService::ServiceAfterInstall()
{
}
void TService::ServiceBeforeUninstall()
{
}
void TService::ServiceAfterUninstall()
{
}

bool TService::DoCustomControl(std::uint32_t)
{
    return false;
}

void TService::ServiceReload()
{
}

void TService::ReportIncomplete(std::string AWhat)
{
    FIncomplete.push_back(std::move(AWhat));
}

std::vector<std::string> TService::TakeIncomplete()
{
    // Swapping in an empty vector means each call returns only what was reported since the
    // previous call.
    return std::exchange(FIncomplete, {});
}

void TService::LogMessage(const std::string& AText, TEventType AType)
{
    {
        std::lock_guard lock(FEventLogLock);
        // The event log is opened by the first message and under the lock, so calls from more than
        // one thread open it once.
        if (!FEventLog)
            FEventLog = std::make_unique<TEventLog>(FName);
        FEventLog->LogMessage(AText, AType);
    }
    // Errors are printed outside the lock, and the flush gets the line out even if the process
    // ends right after.
    if (AType == TEventType::etError) {
        fmt::print(stderr, "{}\n", AText);
        std::fflush(stderr);
    }
}

// ---------------------------------------------------------------------------------------------
// Command line

namespace {

std::string SwitchName(const std::string& AArg)
{
    std::string name = AArg;
    // "--" is tested before "-", so "--help" loses both dashes; "/Install" becomes "INSTALL" and
    // "--silent" becomes "SILENT".
    if (name.starts_with("--"))
        name.erase(0, 2);
    else if (name.starts_with('-') || name.starts_with('/'))
        name.erase(0, 1);
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char AChar) { return static_cast<char>(std::toupper(AChar)); });
    return name;
}

} // namespace

TServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& AArgs)
{
    TServiceCommandLine result;
    bool install = false;
    bool uninstall = false;
    // Help, version and unknown words return at once and ignore the rest: "HELP foo" gives saHelp,
    // "foo HELP" gives saUsage. INSTALL and UNINSTALL only set flags, so their order does not
    // matter.
    for (const auto& arg : AArgs) {
        const std::string name = SwitchName(arg);
        if (name == "INSTALL")
            install = true;
        else if (name == "UNINSTALL")
            uninstall = true;
        else if (name == "SILENT")
            result.Silent = true;
        else if (name == "HELP" || name == "H" || name == "?")
            return {TServiceAction::saHelp, false};
        else if (name == "VERSION")
            return {TServiceAction::saVersion, false};
        else
            return {TServiceAction::saUsage, false};
    }
    // SILENT alone leaves saRun with Silent set, which Run ignores.
    if (install && uninstall)
        result.Action = TServiceAction::saUsage;
    else if (install)
        result.Action = TServiceAction::saInstall;
    else if (uninstall)
        result.Action = TServiceAction::saUninstall;
    return result;
}

// ---------------------------------------------------------------------------------------------
// The order of the handlers around the platform's work

namespace {

void Install(TService& AService, IServicePlatform& APlatform)
{
    APlatform.CheckCanRegister("install");
    // If ServiceBeforeInstall raises, nothing has been registered yet.
    AService.ServiceBeforeInstall();
    const TRegistration registration = APlatform.Register(AService);
    // This is set before ServiceAfterInstall so that the handler can tell an upgrade from a new
    // registration.
    AService.SetInstalledBefore(registration == TRegistration::rgUpdated);
    try {
        AService.ServiceAfterInstall();
    } catch (...) {
        // An upgrade's registration was there before: it stays, as the administrator had it.
        if (registration == TRegistration::rgNew)
            APlatform.Forget(AService);
        throw;
    }
}

void Uninstall(TService& AService, IServicePlatform& APlatform)
{
    APlatform.CheckCanRegister("remove");
    // An uninstalled service fails here, before any uninstall handler runs.
    APlatform.CheckRegistered(AService);
    AService.ServiceBeforeUninstall();
    APlatform.Unregister(AService);
    AService.ServiceAfterUninstall();
}

constexpr int DoneExitCode = 0;
constexpr int FailedExitCode = 1;
constexpr int IncompleteExitCode = 3;

// AStep: Install or Uninstall; AVerb: "install" or "uninstall". What the handlers could not do
// around a successful step is always said, silent or not, since the program does not end with 0.
int ReportOutcome(TService& AService, IServicePlatform& APlatform, void (*AStep)(TService&, IServicePlatform&),
                  const char* AVerb, const char* ADone, bool ASilent)
{
    // This drops anything reported before the step, so only this step's entries affect the
    // outcome.
    AService.TakeIncomplete();
    try {
        AStep(AService, APlatform);
    } catch (const std::exception& e) {
        fmt::print(stderr, "Service \"{}\" failed to {} with error: {}\n", AService.Name(), AVerb,
                   platform::ExceptionText(e));
        return FailedExitCode;
    }
    const std::vector<std::string> incomplete = AService.TakeIncomplete();
    // SILENT hides the success line only when nothing is incomplete. Otherwise the line goes to
    // stdout, each entry goes to stderr, and the exit code is 3.
    if (!ASilent || !incomplete.empty())
        fmt::print("{}\n", ADone);
    for (const auto& what : incomplete)
        fmt::print(stderr, "Service \"{}\": {}\n", AService.Name(), what);
    return incomplete.empty() ? DoneExitCode : IncompleteExitCode;
}

// A handler that raises leaves the service as it was; the failure goes to the event log.
template <class FHandler>
bool Handled(TService& AService, const char* AAction, FHandler AHandler)
{
    try {
        // This returns the handler's own verdict, or false when it raises.
        return AHandler();
    } catch (const std::exception& e) {
        AService.LogMessage(fmt::format("Service failed on {}: {}", AAction, platform::ExceptionText(e)),
                            TEventType::etError);
        return false;
    }
}

// The exit code of a service that could not start, as the service manager reports it.
constexpr int StartFailedExitCode = 1;

int ServeControls(TService& AService, IServicePlatform& APlatform)
{
    // This comes before ServiceStart so that threads made by the start handler inherit what it
    // sets, such as the blocked signals on Linux.
    APlatform.PrepareToRun();
    APlatform.ReportStatus(TServiceState::ssStartPending, 0);
    // The start handler reports failure by clearing this or by raising; both lead to a stopped
    // report with exit code 1.
    bool started = true;
    try {
        AService.ServiceStart(started);
    } catch (const std::exception& e) {
        AService.LogMessage(platform::ExceptionText(e), TEventType::etError);
        started = false;
    }
    if (!started) {
        APlatform.ReportStatus(TServiceState::ssStopped, StartFailedExitCode);
        return StartFailedExitCode;
    }

    TServiceState state = TServiceState::ssRunning;
    APlatform.ReportStatus(state, 0);
    for (;;) {
        const TServiceRequest request = APlatform.WaitForControl();
        switch (request.Control) {
        case TServiceControl::scStop:
            APlatform.ReportStatus(TServiceState::ssStopPending, 0);
            if (Handled(AService, "stop", [&] {
                    bool stopped = true;
                    AService.ServiceStop(stopped);
                    return stopped;
                })) {
                APlatform.ReportStatus(TServiceState::ssStopped, 0);
                return 0;
            }
            break;
        case TServiceControl::scPause:
            // Pause is taken only while running and continue only while paused; an ignored request
            // still gets its state reported at the end of the loop.
            if (state != TServiceState::ssRunning)
                break;
            APlatform.ReportStatus(TServiceState::ssPausePending, 0);
            if (Handled(AService, "pause", [&] {
                    bool paused = true;
                    AService.ServicePause(paused);
                    return paused;
                }))
                state = TServiceState::ssPaused;
            break;
        case TServiceControl::scContinue:
            if (state != TServiceState::ssPaused)
                break;
            APlatform.ReportStatus(TServiceState::ssContinuePending, 0);
            if (Handled(AService, "continue", [&] {
                    bool continued = true;
                    AService.ServiceContinue(continued);
                    return continued;
                }))
                state = TServiceState::ssRunning;
            break;
        case TServiceControl::scShutdown:
            // The system goes down: the process ends without a stop.
            Handled(AService, "shutdown", [&] {
                AService.ServiceShutdown();
                return true;
            });
            APlatform.ReportStatus(TServiceState::ssStopped, 0);
            return 0;
        case TServiceControl::scCustom:
            // The handler's true or false only decides whether Handled returns true; nothing here
            // acts on it.
            Handled(AService, "a custom control", [&] { return AService.DoCustomControl(request.Code); });
            break;
        case TServiceControl::scReload:
            Handled(AService, "reload", [&] {
                AService.ServiceReload();
                return true;
            });
            break;
        }
        // Every request that does not end the loop is followed by this report, which closes any
        // pending state it opened.
        APlatform.ReportStatus(state, 0);
    }
}

int RunService(TService& AService, IServicePlatform& APlatform)
{
    // The platform may run ServeControls on another thread; its return value becomes the process's
    // exit code.
    return APlatform.RunAsService(AService, [&] { return ServeControls(AService, APlatform); });
}

} // namespace

TServiceApplication::TServiceApplication(std::vector<std::string> AArgs) : FArgs(std::move(AArgs))
{
}

int TServiceApplication::Run(TService& AService)
{
    // The platform object lives only for this call, which covers the service's whole run.
    const auto platform = CreateServicePlatform();
    return Run(AService, *platform);
}

int TServiceApplication::Run(TService& AService, IServicePlatform& APlatform)
{
    const TServiceCommandLine commandLine = ParseServiceCommandLine(FArgs);
    // The usage text is built only for the help and unknown-command-line cases.
    const auto usage = [&] {
        return fmt::format("{}\n{}Exit status: 0 success, 1 the service could not start, install or uninstall,\n"
                           "2 an unknown command line, 3 installed or uninstalled, but something around it was\n"
                           "not done (the reason is printed).\n",
                           FTitle, APlatform.UsageText(AService.Name()));
    };
    switch (commandLine.Action) {
    case TServiceAction::saHelp:
        fmt::print(stdout, "{}", usage());
        return 0;
    case TServiceAction::saVersion:
        fmt::print(stdout, "{}\n", FVersion);
        return 0;
    case TServiceAction::saUsage:
        fmt::print(stderr, "{}", usage());
        // Exit code 2 marks a command line that was not understood, and its usage goes to stderr,
        // not stdout.
        return 2;
    case TServiceAction::saInstall:
        return ReportOutcome(AService, APlatform, Install, "install", "Service installed successfully",
                             commandLine.Silent);
    case TServiceAction::saUninstall:
        return ReportOutcome(AService, APlatform, Uninstall, "uninstall", "Service uninstalled successfully",
                             commandLine.Silent);
    case TServiceAction::saRun:
        // Only saRun falls through to running the service.
        break;
    }
    return RunService(AService, APlatform);
}
