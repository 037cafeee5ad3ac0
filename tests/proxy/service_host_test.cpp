// The service framework's shared part: the switches, the order of the handlers around the
// platform's work, and the start path as systemd reads it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Firewall.h"
#include "InstallRecord.h"
#include "ServiceHost.h"
#include "SystemdUnitFolder.h"
#include "untFerrolinkSvc.h"

namespace {

// Checks ParseServiceCommandLine against a table of argument lists. In the table, a switch matches
// in any letter case, either bare or after one "/", one "-" or two "-". Repeating the same switch
// is accepted, but two different actions or any unknown word give saUsage. SILENT alone keeps
// saRun. HELP or VERSION wins only when it comes before any unknown word, so
// {"SILENT","HELP","bogus"} gives saHelp while {"bogus","HELP"} gives saUsage. Between the two,
// the first one given wins. Silent is expected false whenever the result is help, version or
// usage, even after SILENT.
TEST(ServiceHost, SwitchesInAnyFormAndCombination)
{
    using enum TServiceAction;
    // One row: the words after the program name, then the action and silent flag the parser must
    // return for them.
    const struct {
        std::vector<std::string> Args;
        TServiceAction Action;
        bool Silent;
    } cases[] = {
        {{}, saRun, false},
        {{"INSTALL"}, saInstall, false},
        {{"/install"}, saInstall, false},
        {{"-Install"}, saInstall, false},
        {{"--iNsTaLl"}, saInstall, false},
        {{"UNINSTALL"}, saUninstall, false},
        {{"/UnInstall"}, saUninstall, false},
        {{"INSTALL", "SILENT"}, saInstall, true},
        {{"-silent", "--uninstall"}, saUninstall, true},
        {{"SILENT"}, saRun, true},
        {{"INSTALL", "INSTALL"}, saInstall, false},
        {{"INSTALL", "UNINSTALL"}, saUsage, false},
        {{"INSTALL", "now"}, saUsage, false},
        {{"---install"}, saUsage, false},
        {{"//install"}, saUsage, false},
        {{"install/"}, saUsage, false},
        {{""}, saUsage, false},
        {{"/"}, saUsage, false},
        {{"--help"}, saHelp, false},
        {{"-h"}, saHelp, false},
        {{"/?"}, saHelp, false},
        {{"SILENT", "HELP", "bogus"}, saHelp, false},
        {{"bogus", "HELP"}, saUsage, false},
        {{"--version"}, saVersion, false},
        {{"/VERSION"}, saVersion, false},
        {{"-Version"}, saVersion, false},
        {{"INSTALL", "SILENT", "--version"}, saVersion, false},
        {{"--version", "--help"}, saVersion, false},
        {{"--help", "--version"}, saHelp, false},
        {{"--version", "bogus"}, saVersion, false},
        {{"bogus", "--version"}, saUsage, false},
        {{"--versions"}, saUsage, false},
        {{"-v"}, saUsage, false},
    };
    for (const auto& c : cases) {
        // Naming the argument list in the trace makes a failing row identifiable among the many
        // checked in one test.
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TServiceCommandLine commandLine = ParseServiceCommandLine(c.Args);
        EXPECT_EQ(commandLine.Action, c.Action);
        EXPECT_EQ(commandLine.Silent, c.Silent);
    }
}

// Checks how SystemdExecStartPath turns a path into one ExecStart word. Across the rows, "%" and
// "$" are always doubled and a backslash becomes two. Quotes are added only for a space, a quote
// of either kind or a control byte. Inside the quotes, a double quote gets a backslash and each
// control byte becomes lowercase \xNN, so tab becomes \x09 and byte 0x7F becomes \x7f. A single
// quote is only enclosed, and non-ASCII letters pass through unchanged. The last row combines all
// of these at once.
TEST(ServiceHost, ExecStartPathIsOneWordForSystemd)
{
    const struct {
        std::string Path;
        std::string Word;
    } cases[] = {
        {"/opt/ferrolink/ferrolink", "/opt/ferrolink/ferrolink"},
        {"/opt/my proxy/ferrolink", "\"/opt/my proxy/ferrolink\""},
        {"/opt/100%/ferrolink", "/opt/100%%/ferrolink"},
        {"/opt/%h/ferrolink", "/opt/%%h/ferrolink"},
        {"/opt/$HOME/ferrolink", "/opt/$$HOME/ferrolink"},
        {"/opt/${HOME}/x", "/opt/$${HOME}/x"},
        {R"(/opt/back\slash/x)", R"(/opt/back\\slash/x)"},
        {R"(/opt/say "hi"/x)", R"("/opt/say \"hi\"/x")"},
        {"/opt/it's/x", "\"/opt/it's/x\""},
        {"/opt/tab\there/x", "\"/opt/tab\\x09here/x\""},
        {"/opt/line\nfeed/x", "\"/opt/line\\x0afeed/x\""},
        {"/opt/del\x7F/x", "\"/opt/del\\x7f/x\""},
        {"/opt/кириллица/x", "/opt/кириллица/x"},
        {R"(/a b/"100%" $x \y)", R"("/a b/\"100%%\" $$x \\y")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(SystemdExecStartPath(c.Path), c.Word);
    }
}

// The unit's confinement: everything of [Service] after ExecStart, for a program in AFolder.
std::string Hardening(const std::string& AReadWrite, const char* AProtectHome, const char* APrivateTmp)
{
    // Only three values vary. AReadWrite is inserted exactly as given, so callers pass the folder
    // already in the form SystemdExecStartPath produces, such as "\"/opt/x y\"" with its quotes.
    // AProtectHome and APrivateTmp are the words expected after ProtectHome= and PrivateTmp=.
    // Every other line of [Service] after ExecStart is the same in every expected unit.
    return std::string("ExecReload=/bin/kill -HUP $MAINPID\n"
                       "Restart=on-failure\n"
                       "LimitNOFILE=65536\n"
                       "NoNewPrivileges=yes\n"
                       "CapabilityBoundingSet=CAP_NET_BIND_SERVICE CAP_DAC_OVERRIDE\n"
                       "ProtectSystem=strict\n"
                       "ReadWritePaths=") +
           AReadWrite + "\nProtectHome=" + AProtectHome + "\nPrivateTmp=" + APrivateTmp +
           "\n"
           "PrivateMounts=yes\n"
           "ProtectProc=invisible\n"
           "ProcSubset=pid\n"
           "ProtectKernelTunables=yes\n"
           "ProtectKernelModules=yes\n"
           "ProtectKernelLogs=yes\n"
           "ProtectControlGroups=yes\n"
           "ProtectClock=yes\n"
           "ProtectHostname=yes\n"
           "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
           "RestrictNamespaces=yes\n"
           "RestrictRealtime=yes\n"
           "RestrictSUIDSGID=yes\n"
           "LockPersonality=yes\n"
           "MemoryDenyWriteExecute=yes\n"
           "SystemCallArchitectures=native\n"
           "SystemCallFilter=@system-service\n"
           "SystemCallErrorNumber=EPERM\n";
}

// The Description gets the same "%" and "$" doubling as ExecStart but no quotes despite its
// spaces: "Relay 100% of $work" becomes "Relay 100%% of $$work". The program path is quoted in
// ExecStart, and its folder is quoted in ReadWritePaths.
TEST(ServiceHost, UnitTextEscapesForSystemdAndConfinesTheService)
{
    EXPECT_EQ(SystemdUnitText("Relay 100% of $work", "/opt/x y/ferrolink"),
              "[Unit]\n"
              "Description=Relay 100%% of $$work\n"
              "After=network.target\n"
              "\n"
              "[Service]\n"
              "Type=simple\n"
              "ExecStart=\"/opt/x y/ferrolink\"\n" +
                  Hardening("\"/opt/x y\"", "yes", "yes") +
                  "\n"
                  "[Install]\n"
                  "WantedBy=multi-user.target\n");
}

// Checks how the program's folder changes the confinement. ReadWritePaths is always the program's
// folder, cleaned of "./" and escaped as a word. A folder under /home or /root gives
// ProtectHome=read-only instead of yes, and one under /tmp or /var/tmp gives PrivateTmp=no.
// "/homestead" keeps both at yes, so the match is on whole path components, not on a text prefix.
TEST(ServiceHost, UnitKeepsTheProgramsFolderWritableWhereverItIs)
{
    const struct {
        std::string Program;
        std::string Hardening;
    } cases[] = {
        {"/opt/ferrolink/ferrolink", Hardening("/opt/ferrolink", "yes", "yes")},
        {"/opt/100% $x/./ferrolink", Hardening("\"/opt/100%% $x\"", "yes", "yes")},
        // Hiding the folder the program lives in would take its log file away.
        {"/home/kassa/ferrolink/ferrolink", Hardening("/home/kassa/ferrolink", "read-only", "yes")},
        {"/root/ferrolink", Hardening("/root", "read-only", "yes")},
        {"/tmp/try/ferrolink", Hardening("/tmp/try", "yes", "no")},
        {"/var/tmp/ferrolink", Hardening("/var/tmp", "yes", "no")},
        {"/homestead/ferrolink", Hardening("/homestead", "yes", "yes")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Program);
        // Searching for the block between a newline and "[Install]" requires the hardening to be
        // exactly the tail of [Service], not just to appear somewhere in it. On failure the whole
        // unit text is printed.
        EXPECT_NE(SystemdUnitText("d", c.Program).find("\n" + c.Hardening + "\n[Install]"), std::string::npos)
            << SystemdUnitText("d", c.Program);
    }
}

// Records the calls of the framework, on the platform and on the service, in one list.
struct TJournal {
    // Filled by both the platform and the service, so the expected lists show the order of calls
    // across the two.
    std::vector<std::string> Calls;
    // A call of exactly this name throws after being recorded. "ServiceStart(false)" and
    // "incomplete" never match a real call; the service reads them to report failure or an
    // incomplete result instead of throwing.
    std::string FailingCall;
    // Counted down by ServiceStop; each positive value declines one stop request.
    int StopRequestsDeclined = 0;
    // What the service manager asks, in order; a stop when the list runs out.
    std::vector<TServiceRequest> Requests;
    // Every state passed to ReportStatus, in order, including repeats of the same state.
    std::vector<TServiceState> Statuses;
    // The service was registered before an installation: Register brings it up to date.
    bool RegisteredBefore = false;

    void Call(const std::string& AName)
    {
        // Recording before the throw is why every expected list ends with the call that failed.
        Calls.push_back(AName);
        if (AName == FailingCall)
            throw std::runtime_error(AName + " failed");
    }
};

// Stands in for the operating system's service manager. It records the registration and run steps
// into the journal, and throws for the step named as failing.
class TRecordingPlatform final : public IServicePlatform {
public:
    explicit TRecordingPlatform(TJournal& AJournal) : FJournal(AJournal) {}

    std::string UsageText(const std::string& AName) const override { return "usage of " + AName + "\n"; }
    // ADoing arrives as "install" or "remove", as the expected call lists show.
    void CheckCanRegister(const char* ADoing) override { FJournal.Call(std::string("CheckCanRegister ") + ADoing); }
    void CheckRegistered(const TService&) override { FJournal.Call("CheckRegistered"); }
    TRegistration Register(TService&) override
    {
        FJournal.Call("Register");
        // rgUpdated marks an install over an existing registration. The upgrade test expects the
        // handler then to see InstalledBefore() as true.
        return FJournal.RegisteredBefore ? TRegistration::rgUpdated : TRegistration::rgNew;
    }
    // Pushed directly rather than through Call, because Forget is noexcept and a throw out of it
    // would call std::terminate.
    void Forget(const TService&) noexcept override { FJournal.Calls.push_back("Forget"); }
    void Unregister(const TService&) override { FJournal.Call("Unregister"); }
    void PrepareToRun() override { FJournal.Call("PrepareToRun"); }
    // Runs the service body on the calling thread and is not recorded, so the run lists go
    // straight from PrepareToRun to ServiceStart.
    int RunAsService(const TService&, const std::function<int()>& ARun) override { return ARun(); }
    // Only the state is kept; the second argument is ignored.
    void ReportStatus(TServiceState AState, int) override { FJournal.Statuses.push_back(AState); }
    TServiceRequest WaitForControl() override
    {
        FJournal.Call("WaitForControl");
        // An empty queue answers stop with code 0, so every run loop ends. For example, Requests
        // {pause, continue} yields pause, continue, then stop.
        if (FJournal.Requests.empty())
            return {TServiceControl::scStop, 0};
        const TServiceRequest request = FJournal.Requests.front();
        FJournal.Requests.erase(FJournal.Requests.begin());
        return request;
    }

private:
    TJournal& FJournal;
};

// A service whose handlers record themselves in the shared journal. Each handler throws when its
// name is the failing call; otherwise it reports success.
class TRecordingService final : public TService {
public:
    explicit TRecordingService(TJournal& AJournal) : TService("probe", "Probe", "Probe service"), FJournal(AJournal) {}

    void ServiceStart(bool& AStarted) override
    {
        FJournal.Call("ServiceStart");
        // The name "ServiceStart(false)" differs from "ServiceStart", so Call does not throw. The
        // start just reports that it did not start, which the framework turns into exit code 1
        // with no stop afterwards.
        AStarted = FJournal.FailingCall != "ServiceStart(false)";
    }
    void ServiceStop(bool& AStopped) override
    {
        FJournal.Call("ServiceStop");
        // Post-decrement: with 1, the first stop compares 1 <= 0 and is declined, leaving 0. The
        // second compares 0 <= 0 and succeeds. The counter may go negative afterwards, which still
        // accepts.
        AStopped = FJournal.StopRequestsDeclined-- <= 0;
    }
    void ServicePause(bool& APaused) override
    {
        FJournal.Call("ServicePause");
        APaused = true;
    }
    void ServiceContinue(bool& AContinued) override
    {
        FJournal.Call("ServiceContinue");
        AContinued = true;
    }
    void ServiceShutdown() override { FJournal.Call("ServiceShutdown"); }
    bool DoCustomControl(std::uint32_t ACode) override
    {
        FJournal.Call("DoCustomControl " + std::to_string(ACode));
        return true;
    }
    void ServiceReload() override { FJournal.Call("ServiceReload"); }
    void ServiceBeforeInstall() override { FJournal.Call("ServiceBeforeInstall"); }
    void ServiceAfterInstall() override
    {
        // Recording a different name on an upgrade lets a case fail only the upgrade variant, via
        // FailingCall "ServiceAfterInstall over the registration".
        FJournal.Call(InstalledBefore() ? "ServiceAfterInstall over the registration" : "ServiceAfterInstall");
        if (FJournal.FailingCall == "incomplete")
            ReportIncomplete("no firewall rule");
    }
    void ServiceBeforeUninstall() override { FJournal.Call("ServiceBeforeUninstall"); }
    void ServiceAfterUninstall() override
    {
        FJournal.Call("ServiceAfterUninstall");
        if (FJournal.FailingCall == "incomplete")
            ReportIncomplete("no firewall rule");
    }

private:
    TJournal& FJournal;
};

// One install, uninstall or run scenario: its switches, the failing call, the number of stops to
// decline, the expected exit code and the expected journal.
struct TSequenceCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string FailingCall;
    int StopRequestsDeclined;
    int ExitCode;
    std::vector<std::string> Calls;
};

// Exit codes across the table: 0 success, 1 a failed step, 2 an unknown command line, 3 done with
// something reported incomplete. Missing rights run no handler. A throwing Register is not
// followed by Forget, but a throwing after-install handler is. Uninstall first checks the service
// is registered. A declined stop sends the loop back to WaitForControl. A usage error touches
// neither the platform nor the service.
TEST(ServiceHost, HandlersRunInTheirOrderAroundThePlatformsWork)
{
    const TSequenceCase cases[] = {
        {"install",
         {"INSTALL", "SILENT"},
         "",
         0,
         0,
         {"CheckCanRegister install", "ServiceBeforeInstall", "Register", "ServiceAfterInstall"}},
        {"no rights: no handler runs",
         {"INSTALL", "SILENT"},
         "CheckCanRegister install",
         0,
         1,
         {"CheckCanRegister install"}},
        {"failed registration is not undone twice",
         {"INSTALL", "SILENT"},
         "Register",
         0,
         1,
         {"CheckCanRegister install", "ServiceBeforeInstall", "Register"}},
        {"failing after-install hook undoes the registration",
         {"INSTALL", "SILENT"},
         "ServiceAfterInstall",
         0,
         1,
         {"CheckCanRegister install", "ServiceBeforeInstall", "Register", "ServiceAfterInstall", "Forget"}},
        {"an installation with something undone is kept and says so",
         {"INSTALL", "SILENT"},
         "incomplete",
         0,
         3,
         {"CheckCanRegister install", "ServiceBeforeInstall", "Register", "ServiceAfterInstall"}},
        {"uninstall",
         {"UNINSTALL", "SILENT"},
         "",
         0,
         0,
         {"CheckCanRegister remove", "CheckRegistered", "ServiceBeforeUninstall", "Unregister",
          "ServiceAfterUninstall"}},
        {"uninstalling what is not registered",
         {"UNINSTALL", "SILENT"},
         "CheckRegistered",
         0,
         1,
         {"CheckCanRegister remove", "CheckRegistered"}},
        {"an uninstallation with something undone says so",
         {"UNINSTALL", "SILENT"},
         "incomplete",
         0,
         3,
         {"CheckCanRegister remove", "CheckRegistered", "ServiceBeforeUninstall", "Unregister",
          "ServiceAfterUninstall"}},
        {"run until a stop request", {}, "", 0, 0, {"PrepareToRun", "ServiceStart", "WaitForControl", "ServiceStop"}},
        {"a declined stop waits for the next request",
         {},
         "",
         1,
         0,
         {"PrepareToRun", "ServiceStart", "WaitForControl", "ServiceStop", "WaitForControl", "ServiceStop"}},
        {"start reporting failure", {}, "ServiceStart(false)", 0, 1, {"PrepareToRun", "ServiceStart"}},
        {"usage touches nothing", {"bogus"}, "", 0, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Aggregate order: Calls, FailingCall, StopRequestsDeclined, Requests, Statuses.
        // RegisteredBefore keeps its default of false, so every install here is a new
        // registration.
        TJournal journal{{}, c.FailingCall, c.StopRequestsDeclined, {}, {}};
        TRecordingPlatform platform(journal);
        TRecordingService service(journal);
        TServiceApplication application(c.Args);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(application.Run(service, platform), c.ExitCode);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(journal.Calls, c.Calls);
        // Only install and uninstall cases have arguments other than "bogus". The run cases and
        // the usage case have their standard error left unchecked.
        const bool registering = !c.Args.empty() && c.Args[0] != "bogus";
        if (registering && c.ExitCode == 3) {
            EXPECT_EQ(errors, "Service \"probe\": no firewall rule\n");
        } else if (registering && c.ExitCode == 1) {
            // "(un)?" accepts both directions. FailingCall is inserted unescaped; the names used
            // in these rows hold no regular-expression characters.
            EXPECT_THAT(errors, ::testing::MatchesRegex("Service \"probe\" failed to (un)?install with error: " +
                                                        c.FailingCall + " failed\n"));
        } else if (registering) {
            EXPECT_EQ(errors, "");
        }
    }
}

// Installing over a registration (an upgrade) tells the handler so, and a failing handler leaves
// that registration as it found it: it was there before, maybe changed by an administrator.
TEST(ServiceHost, InstallingOverARegistrationKeepsItWhateverTheHandlersDo)
{
    const struct {
        const char* Name;
        std::string FailingCall;
        int ExitCode;
    } cases[] = {
        {"upgrade", "", 0},
        {"failing after-install hook", "ServiceAfterInstall over the registration", 1},
        {"something around it undone", "incomplete", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJournal journal;
        journal.FailingCall = c.FailingCall;
        // Register now returns rgUpdated, so the after-install handler records the upgrade variant
        // of its name.
        journal.RegisteredBefore = true;
        TRecordingPlatform platform(journal);
        TRecordingService service(journal);
        TServiceApplication application({"INSTALL", "SILENT"});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(application.Run(service, platform), c.ExitCode);
        ::testing::internal::GetCapturedStderr();
        // No Forget in any row, not even when the handler threw and the exit code is 1. The
        // registration found before is left in place.
        EXPECT_EQ(journal.Calls, (std::vector<std::string>{"CheckCanRegister install", "ServiceBeforeInstall",
                                                           "Register", "ServiceAfterInstall over the registration"}));
    }
}

// Checks how each control request maps to handlers and reported states. Pause and continue pass
// through a pending state. A pause while paused, or a continue while running, skips the handler
// and re-reports the current state. A throwing pause handler returns to ssRunning. Custom codes
// and reload re-report the state unchanged. Shutdown calls ServiceShutdown and goes to ssStopped
// without ssStopPending.
TEST(ServiceHost, RequestsReachTheirHandlersAndTheStatusFollows)
{
    using enum TServiceControl;
    using enum TServiceState;
    const struct {
        const char* Name;
        std::vector<TServiceRequest> Requests;
        std::string FailingCall;
        std::vector<std::string> Calls;
        std::vector<TServiceState> Statuses;
    } cases[] = {
        {"stop",
         {},
         "",
         {"ServiceStart", "WaitForControl", "ServiceStop"},
         {ssStartPending, ssRunning, ssStopPending, ssStopped}},
        {"pause and continue leave the service serving",
         {{scPause, 0}, {scContinue, 0}},
         "",
         {"ServiceStart", "WaitForControl", "ServicePause", "WaitForControl", "ServiceContinue", "WaitForControl",
          "ServiceStop"},
         {ssStartPending, ssRunning, ssPausePending, ssPaused, ssContinuePending, ssRunning, ssStopPending, ssStopped}},
        {"pausing what is paused and continuing what runs do nothing",
         {{scContinue, 0}, {scPause, 0}, {scPause, 0}},
         "",
         {"ServiceStart", "WaitForControl", "WaitForControl", "ServicePause", "WaitForControl", "WaitForControl",
          "ServiceStop"},
         {ssStartPending, ssRunning, ssRunning, ssPausePending, ssPaused, ssPaused, ssStopPending, ssStopped}},
        {"a raising pause handler leaves the service running",
         {{scPause, 0}},
         "ServicePause",
         {"ServiceStart", "WaitForControl", "ServicePause", "WaitForControl", "ServiceStop"},
         {ssStartPending, ssRunning, ssPausePending, ssRunning, ssStopPending, ssStopped}},
        {"custom codes go to their handler",
         {{scCustom, 200}},
         "",
         {"ServiceStart", "WaitForControl", "DoCustomControl 200", "WaitForControl", "ServiceStop"},
         {ssStartPending, ssRunning, ssRunning, ssStopPending, ssStopped}},
        {"reload keeps the service running, also when its handler raises, and paused when paused",
         {{scReload, 0}, {scPause, 0}, {scReload, 0}},
         "ServiceReload",
         {"ServiceStart", "WaitForControl", "ServiceReload", "WaitForControl", "ServicePause", "WaitForControl",
          "ServiceReload", "WaitForControl", "ServiceStop"},
         {ssStartPending, ssRunning, ssRunning, ssPausePending, ssPaused, ssPaused, ssStopPending, ssStopped}},
        {"shutdown ends without a stop",
         {{scShutdown, 0}},
         "",
         {"ServiceStart", "WaitForControl", "ServiceShutdown"},
         {ssStartPending, ssRunning, ssStopped}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The queued requests drive WaitForControl; once they run out, the stop added by the
        // platform ends the run.
        TJournal journal{{}, c.FailingCall, 0, c.Requests, {}};
        TRecordingPlatform platform(journal);
        TRecordingService service(journal);
        TServiceApplication application({});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(application.Run(service, platform), 0);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // Dropping PrepareToRun lets every expected list start at ServiceStart.
        journal.Calls.erase(journal.Calls.begin()); // PrepareToRun
        EXPECT_EQ(journal.Calls, c.Calls);
        EXPECT_EQ(journal.Statuses, c.Statuses);
        // Standard error must be non-empty exactly in the cases where a handler threw.
        EXPECT_EQ(errors.empty(), c.FailingCall.empty()) << errors;
    }
}

// Help and version go to standard output with exit 0; a usage error goes to standard error with
// exit 2. No platform or service call is made in any case, because UsageText is not recorded.
TEST(ServiceHost, HelpAndVersionGoToStandardOutputAndUsageToStandardError)
{
    // Built from the title, the platform's UsageText for the service name "probe", and the fixed
    // explanation of the exit codes.
    const std::string usage = "Probe title\nusage of probe\nExit status: 0 success, 1 the service could not start, "
                              "install or uninstall,\n2 an unknown command line, 3 installed or uninstalled, but "
                              "something around it was\nnot done (the reason is printed).\n";
    const struct {
        const char* Arg;
        int ExitCode;
        std::string Output;
        std::string Errors;
    } cases[] = {
        {"/?", 0, usage, ""},
        {"--version", 0, "9.8.7.6\n", ""},
        {"--bogus", 2, "", usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arg);
        TJournal journal;
        TRecordingPlatform platform(journal);
        TRecordingService service(journal);
        TServiceApplication application({c.Arg});
        application.SetTitle("Probe title");
        application.SetVersion("9.8.7.6");
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(application.Run(service, platform), c.ExitCode);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.Output);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.Errors);
        EXPECT_THAT(journal.Calls, ::testing::IsEmpty());
    }
}

// The firewall rule of the relay: its port, and the clients the relay itself admits.
TEST(ServiceFirewall, RuleOpensThePortToTheClientsTheRelayAdmits)
{
    // The private and loopback ranges that always come first in the rule's address list.
    const std::string local = "127.0.0.0/8,10.0.0.0/8,172.16.0.0/12,192.168.0.0/16,169.254.0.0/16,::1/128,fc00::/7,"
                              "fe80::/10";
    const struct {
        const char* AllowedClients;
        std::string RemoteAddresses;
    } cases[] = {
        {"", local},
        {"203.0.113.0/24; 2001:db8::/32", local + ",203.0.113.0/24,2001:db8::/32"},
        {"198.51.100.7 bogus", local + ",198.51.100.7/32"},
        {"::ffff:198.51.100.0/120", local + ",198.51.100.0/24"},
        {"10.1.0.0/16 any", "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.AllowedClients);
        std::vector<std::string> errors;
        // The parse messages collected in errors are not checked here; only the rule built from
        // the admission is.
        const TFirewallRule rule =
            RelayFirewallRule("ferrolink", "Vantrel KKT proxy service", "C:\\Program Files\\Vantrel KKT\\ferrolink.exe",
                              1080, TClientAdmission::FromSetting(c.AllowedClients, errors));
        EXPECT_EQ(rule.Name, "ferrolink");
        EXPECT_EQ(rule.Description, "Vantrel KKT proxy service");
        EXPECT_EQ(rule.ProgramPath, "C:\\Program Files\\Vantrel KKT\\ferrolink.exe");
        EXPECT_EQ(rule.Port, 1080);
        EXPECT_EQ(rule.RemoteAddresses, c.RemoteAddresses);
    }
}

// Records what is asked of it; refuses everything when told to.
class TRecordingFirewall final : public IFirewall {
public:
    // Records every call and, when ARefuse is set, throws "access denied" after recording, so a
    // refused call still appears in the list.
    TRecordingFirewall(std::vector<std::string>& ACalls, bool ARefuse) : FCalls(ACalls), FRefuse(ARefuse) {}

    void AddRule(const TFirewallRule& ARule) override
    {
        Call("AddRule " + ARule.Name + " " + std::to_string(ARule.Port));
    }
    void RemoveRule(const std::string& AName) override { Call("RemoveRule " + AName); }
    bool UpdateRule(const TFirewallRule& ARule) override
    {
        Call("UpdateRule " + ARule.Name);
        return true;
    }

private:
    void Call(const std::string& AWhat)
    {
        FCalls.push_back(AWhat);
        if (FRefuse)
            throw std::runtime_error("access denied");
    }

    std::vector<std::string>& FCalls;
    bool FRefuse;
};

// A firewall refusal after installing or uninstalling gives exit 3 and a message naming the rule.
// The service registration is not undone.
TEST(ServiceFirewall, InstallAddsTheRuleUninstallRemovesItAndARefusalKeepsTheService)
{
    const struct {
        const char* Name;
        const char* Switch;
        bool Refuse;
        int ExitCode;
        const char* FirewallCall;
        std::string Errors;
    } cases[] = {
        {"install", "INSTALL", false, 0, "AddRule ferrolink 1080", ""},
        {"uninstall", "UNINSTALL", false, 0, "RemoveRule ferrolink", ""},
        {"install, firewall refusing", "INSTALL", true, 3, "AddRule ferrolink 1080",
         "Service \"ferrolink\": the firewall rule \"ferrolink\" could not be added, clients from other computers "
         "may not get in: access denied\n"},
        {"uninstall, firewall refusing", "UNINSTALL", true, 3, "RemoveRule ferrolink",
         "Service \"ferrolink\": the firewall rule \"ferrolink\" could not be removed: access denied\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> firewallCalls;
        TJournal journal;
        TRecordingPlatform platform(journal);
        // Built with only a firewall; the install record is left to Tferrolink's own default.
        Tferrolink service(std::make_unique<TRecordingFirewall>(firewallCalls, c.Refuse));
        TServiceApplication application({c.Switch, "SILENT"});
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(application.Run(service, platform), c.ExitCode);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        // Exactly one firewall call per run: AddRule with the name and port 1080 on install,
        // RemoveRule on uninstall.
        EXPECT_EQ(firewallCalls, std::vector<std::string>{c.FirewallCall});
        EXPECT_EQ(errors, c.Errors);
        // The service stays registered (or removed) whatever the firewall said.
        EXPECT_THAT(journal.Calls, ::testing::Not(::testing::Contains("Forget")));
    }
}

// A firewall holding rules by name, and the marks of the installation's record; each refuses
// everything when told to.
struct TFirewallState {
    // Rule name mapped to its port; a name absent from the map means no rule exists.
    std::map<std::string, std::uint16_t> Rules;
    std::vector<std::string> Calls;
    bool Refuse = false;
};

// A firewall that keeps its rules, so the test can check the port before and after an install.
// AddRule overwrites a rule of the same name. UpdateRule returns false and changes nothing when
// the name is absent. A refusal throws after recording, before any change.
class TModelFirewall final : public IFirewall {
public:
    explicit TModelFirewall(TFirewallState& AState) : FState(AState) {}

    void AddRule(const TFirewallRule& ARule) override
    {
        Call("AddRule " + ARule.Name);
        FState.Rules[ARule.Name] = ARule.Port;
    }
    void RemoveRule(const std::string& AName) override
    {
        Call("RemoveRule " + AName);
        FState.Rules.erase(AName);
    }
    bool UpdateRule(const TFirewallRule& ARule) override
    {
        Call("UpdateRule " + ARule.Name);
        const auto rule = FState.Rules.find(ARule.Name);
        if (rule == FState.Rules.end())
            return false;
        rule->second = ARule.Port;
        return true;
    }

private:
    void Call(const std::string& AWhat)
    {
        FState.Calls.push_back(AWhat);
        if (FState.Refuse)
            throw std::runtime_error("access denied");
    }

    TFirewallState& FState;
};

struct TRecordState {
    std::set<std::string> Marks;
    bool Refuse = false;
};

// Marks held in a set. When refusing, Has and Set throw before touching it.
class TModelInstallRecord final : public IInstallRecord {
public:
    explicit TModelInstallRecord(TRecordState& AState) : FState(AState) {}

    bool Has(const std::string& AName) override
    {
        if (FState.Refuse)
            throw std::runtime_error("registry refused");
        return FState.Marks.contains(AName);
    }
    void Set(const std::string& AName) override
    {
        if (FState.Refuse)
            throw std::runtime_error("registry refused");
        FState.Marks.insert(AName);
    }

private:
    TRecordState& FState;
};

// An installation over an earlier one adds the rule only where no installation added it before:
// the record's mark tells a rule never added (an earlier version added none) from one that an
// administrator removed.
TEST(ServiceFirewall, UpgradeAddsTheRuleOnlyWhereNoInstallationAddedItBefore)
{
    // Port 0 stands for "no rule" in these rows; no row uses 0 as a real port.
    constexpr std::uint16_t None = 0;
    constexpr std::uint16_t OldPort = 2080;
    const std::string notAdded = "Service \"ferrolink\": the firewall rule \"ferrolink\" could not be added, clients "
                                 "from other computers may not get in: access denied\n";
    // Without the mark, the install adds the rule, overwrites one made by hand on 2080, and sets
    // the mark. With the mark, only UpdateRule runs, so a rule removed by an administrator stays
    // removed. A firewall refusal leaves the mark as it was, exit 3. A refusing record after a
    // successful add leaves the rule unmarked, exit 3.
    const struct {
        const char* Name;
        bool RegisteredBefore;
        bool Marked;
        std::uint16_t PortBefore;
        bool FirewallRefuses;
        bool RecordRefuses;
        const char* Call;
        std::uint16_t PortAfter;
        bool MarkedAfter;
        int ExitCode;
        std::string Errors;
    } cases[] = {
        {"new installation", false, false, None, false, false, "AddRule ferrolink", 1080, true, 0, ""},
        {"upgrade from a version that added no rule", true, false, None, false, false, "AddRule ferrolink", 1080, true,
         0, ""},
        {"upgrade, a rule of the name made by hand, never by an installation", true, false, OldPort, false, false,
         "AddRule ferrolink", 1080, true, 0, ""},
        {"upgrade, the rule removed by an administrator", true, true, None, false, false, "UpdateRule ferrolink", None,
         true, 0, ""},
        {"upgrade, the rule on the port of before", true, true, OldPort, false, false, "UpdateRule ferrolink", 1080,
         true, 0, ""},
        {"upgrade, no mark, the firewall refusing", true, false, None, true, false, "AddRule ferrolink", None, false, 3,
         notAdded},
        {"upgrade, marked, the firewall refusing", true, true, OldPort, true, false, "UpdateRule ferrolink", OldPort,
         true, 3, "Service \"ferrolink\": the firewall rule \"ferrolink\" could not be updated: access denied\n"},
        {"new installation, the record refusing", false, false, None, false, true, "AddRule ferrolink", 1080, false, 3,
         "Service \"ferrolink\": the firewall rule \"ferrolink\" was added, but that could not be recorded (an "
         "upgrade would add it again after it was removed): registry refused\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFirewallState firewall;
        if (c.PortBefore != None)
            firewall.Rules["ferrolink"] = c.PortBefore;
        firewall.Refuse = c.FirewallRefuses;
        TRecordState record;
        if (c.Marked)
            record.Marks.insert("FirewallRuleAdded");
        record.Refuse = c.RecordRefuses;
        TJournal journal;
        journal.RegisteredBefore = c.RegisteredBefore;
        TRecordingPlatform platform(journal);
        Tferrolink service(std::make_unique<TModelFirewall>(firewall), std::make_unique<TModelInstallRecord>(record));
        TServiceApplication application({"INSTALL", "SILENT"});
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(application.Run(service, platform), c.ExitCode);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(errors, c.Errors);
        EXPECT_EQ(firewall.Calls, std::vector<std::string>{c.Call});
        const auto rule = firewall.Rules.find("ferrolink");
        // A missing rule counts as None, so "removed" and "never added" compare equal to 0.
        EXPECT_EQ(rule == firewall.Rules.end() ? None : rule->second, c.PortAfter);
        record.Refuse = false;
        EXPECT_EQ(record.Marks.contains("FirewallRuleAdded"), c.MarkedAfter);
        // Neither a firewall nor a record failure undoes the service registration.
        EXPECT_THAT(journal.Calls, ::testing::Not(::testing::Contains("Forget")));
    }
}

} // namespace
