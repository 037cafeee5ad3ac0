// The service framework's shared part: the switches, the order of the handlers around the
// platform's work, and the start path as systemd reads it.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ServiceHost.h"
#include "SystemdUnitFolder.h"

namespace {

TEST(ServiceHost, SwitchesInAnyFormAndCombination)
{
    using enum TServiceAction;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TServiceCommandLine commandLine = ParseServiceCommandLine(c.Args);
        EXPECT_EQ(commandLine.Action, c.Action);
        EXPECT_EQ(commandLine.Silent, c.Silent);
    }
}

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

TEST(ServiceHost, UnitTextEscapesTheDescriptionForSystemd)
{
    EXPECT_EQ(SystemdUnitText("Relay 100% of $work", "/opt/x y/ferrolink"),
              "[Unit]\n"
              "Description=Relay 100%% of $$work\n"
              "After=network.target\n"
              "\n"
              "[Service]\n"
              "Type=simple\n"
              "ExecStart=\"/opt/x y/ferrolink\"\n"
              "\n"
              "[Install]\n"
              "WantedBy=multi-user.target\n");
}

// Records the calls of the framework, on the platform and on the service, in one list.
struct TJournal {
    std::vector<std::string> Calls;
    std::string FailingCall;
    int StopRequestsDeclined = 0;

    void Call(const std::string& AName)
    {
        Calls.push_back(AName);
        if (AName == FailingCall)
            throw std::runtime_error(AName + " failed");
    }
};

class TRecordingPlatform final : public IServicePlatform {
public:
    explicit TRecordingPlatform(TJournal& AJournal) : FJournal(AJournal) {}

    std::string UsageText(const std::string& AName) const override { return "usage of " + AName + "\n"; }
    void CheckCanRegister(const char* ADoing) override { FJournal.Call(std::string("CheckCanRegister ") + ADoing); }
    void CheckRegistered(const TService&) override { FJournal.Call("CheckRegistered"); }
    void Register(const TService&) override { FJournal.Call("Register"); }
    void Forget(const TService&) noexcept override { FJournal.Calls.push_back("Forget"); }
    void Unregister(const TService&) override { FJournal.Call("Unregister"); }
    void PrepareToRun() override { FJournal.Call("PrepareToRun"); }
    void WaitForStopRequest() override { FJournal.Call("WaitForStopRequest"); }

private:
    TJournal& FJournal;
};

class TRecordingService final : public TService {
public:
    explicit TRecordingService(TJournal& AJournal) : TService("probe", "Probe", "Probe service"), FJournal(AJournal) {}

    void ServiceStart(bool& AStarted) override
    {
        FJournal.Call("ServiceStart");
        AStarted = FJournal.FailingCall != "ServiceStart(false)";
    }
    void ServiceStop(bool& AStopped) override
    {
        FJournal.Call("ServiceStop");
        AStopped = FJournal.StopRequestsDeclined-- <= 0;
    }
    void ServiceBeforeInstall() override { FJournal.Call("ServiceBeforeInstall"); }
    void ServiceAfterInstall() override { FJournal.Call("ServiceAfterInstall"); }
    void ServiceBeforeUninstall() override { FJournal.Call("ServiceBeforeUninstall"); }
    void ServiceAfterUninstall() override { FJournal.Call("ServiceAfterUninstall"); }

private:
    TJournal& FJournal;
};

struct TSequenceCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string FailingCall;
    int StopRequestsDeclined;
    int ExitCode;
    std::vector<std::string> Calls;
};

TEST(ServiceHost, HandlersRunInTheirOrderAroundThePlatformsWork)
{
    const TSequenceCase cases[] = {
        {"install", {"INSTALL", "SILENT"}, "", 0, 0,
         {"CheckCanRegister install", "ServiceBeforeInstall", "Register", "ServiceAfterInstall"}},
        {"no rights: no handler runs", {"INSTALL", "SILENT"}, "CheckCanRegister install", 0, 1,
         {"CheckCanRegister install"}},
        {"failed registration is not undone twice", {"INSTALL", "SILENT"}, "Register", 0, 1,
         {"CheckCanRegister install", "ServiceBeforeInstall", "Register"}},
        {"failing after-install hook undoes the registration", {"INSTALL", "SILENT"}, "ServiceAfterInstall", 0, 1,
         {"CheckCanRegister install", "ServiceBeforeInstall", "Register", "ServiceAfterInstall", "Forget"}},
        {"uninstall", {"UNINSTALL", "SILENT"}, "", 0, 0,
         {"CheckCanRegister remove", "CheckRegistered", "ServiceBeforeUninstall", "Unregister",
          "ServiceAfterUninstall"}},
        {"uninstalling what is not registered", {"UNINSTALL", "SILENT"}, "CheckRegistered", 0, 1,
         {"CheckCanRegister remove", "CheckRegistered"}},
        {"run until a stop request", {}, "", 0, 0,
         {"PrepareToRun", "ServiceStart", "WaitForStopRequest", "ServiceStop"}},
        {"a declined stop waits for the next request", {}, "", 1, 0,
         {"PrepareToRun", "ServiceStart", "WaitForStopRequest", "ServiceStop", "WaitForStopRequest",
          "ServiceStop"}},
        {"start reporting failure", {}, "ServiceStart(false)", 0, 1, {"PrepareToRun", "ServiceStart"}},
        {"usage touches nothing", {"bogus"}, "", 0, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJournal journal{{}, c.FailingCall, c.StopRequestsDeclined};
        TRecordingPlatform platform(journal);
        TRecordingService service(journal);
        TServiceApplication application(c.Args);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(application.Run(service, platform), c.ExitCode);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(journal.Calls, c.Calls);
        const bool registering = !c.Args.empty() && c.Args[0] != "bogus";
        if (registering && c.ExitCode == 1) {
            EXPECT_THAT(errors, ::testing::MatchesRegex("Service \"probe\" failed to (un)?install with error: " +
                                                        c.FailingCall + " failed\n"));
        } else if (registering) {
            EXPECT_EQ(errors, "");
        }
    }
}

TEST(ServiceHost, UsageGoesToStandardErrorWithTheTitleAndHelpToStandardOutput)
{
    TJournal journal;
    TRecordingPlatform platform(journal);
    TRecordingService service(journal);
    for (const bool help : {false, true}) {
        TServiceApplication application({help ? "/?" : "--bogus"});
        application.SetTitle("Probe title");
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(application.Run(service, platform), help ? 0 : 2);
        const std::string output = ::testing::internal::GetCapturedStdout();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(help ? output : errors, "Probe title\nusage of probe\n");
        EXPECT_EQ(help ? errors : output, "");
    }
}

} // namespace
