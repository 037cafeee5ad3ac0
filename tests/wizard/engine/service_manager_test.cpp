// The proxy service checks over systemd: a systemctl of the test's own keeps the unit's state, the
// real systemctl shows the path of a machine where the unit is unknown or systemd is not running.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "SystemctlStandIn.h"
#include "engine/ServiceManager_linux.h"
#include "platform/Clock.h"

using ::testing::ElementsAre;

namespace {

constexpr const char* Name = "ferrolink";
// Show asks only for the two states and Start does not block, so the wait polls Show; "--" ends
// the options before the unit name, to which ".service" is appended.
constexpr const char* Show = "show --property=LoadState,ActiveState -- ferrolink.service";
constexpr const char* Start = "start --no-block --no-ask-password -- ferrolink.service";
constexpr const char* Enable = "enable --no-ask-password -- ferrolink.service";

class ServiceManager : public ::testing::Test {
protected:
    // FSystemctl is declared before FControl, so it exists when FControl's initializer asks for
    // its program and run folder. The control and the manual clock are installed globally, and the
    // destructor removes them so no later test uses destroyed objects.
    ServiceManager() : FControl(FSystemctl.Program(), FSystemctl.RunFolder())
    {
        SetServiceControl(&FControl);
        platform::SetClock(&FClock);
    }
    ~ServiceManager() override
    {
        SetServiceControl(nullptr);
        platform::SetClock(nullptr);
    }

    TSystemctlStandIn FSystemctl;
    TSystemctlServiceControl FControl;
    platform::TManualClock FClock;
};

TEST_F(ServiceManager, RunningServiceIsReportedWithoutTouchingIt)
{
    FSystemctl.SetInstalled(true);
    FSystemctl.SetState("active");
    EXPECT_TRUE(IsServiceInstalled(Name));
    EXPECT_TRUE(IsServiceRunning(Name));
    // Each check makes a single Show call, with no Start or Enable.
    EXPECT_THAT(FSystemctl.Calls(), ElementsAre(Show, Show));
    EXPECT_FALSE(FSystemctl.Enabled());
}

TEST_F(ServiceManager, StoppedServiceIsStartedWaitedForOnTheClockAndEnabled)
{
    FSystemctl.SetInstalled(true);
    FSystemctl.SetState("inactive");
    FSystemctl.StartsAs(3, "active");
    EXPECT_EQ(GetServiceState(Name), ServiceStopped);
    const auto Before = FClock.NowMs();
    EXPECT_TRUE(StartServiceWait(Name));
    // The elapsed time is exact because the wait sleeps through the installed manual clock: after
    // Start, four Show calls with three sleeps of StartPollMinMs between them, then Enable.
    EXPECT_EQ(FClock.NowMs() - Before, 3 * StartPollMinMs);
    EXPECT_TRUE(FSystemctl.Enabled());
    EXPECT_THAT(FSystemctl.Calls(), ElementsAre(Show, Start, Show, Show, Show, Show, Enable));
}

TEST_F(ServiceManager, ServiceWhoseProcessEndsWhileStartingIsReportedAndStillEnabled)
{
    FSystemctl.SetInstalled(true);
    FSystemctl.SetState("inactive");
    FSystemctl.StartsAs(2, "failed");
    const auto Before = FClock.NowMs();
    // A start that ends in "failed" returns false after two sleeps, but the unit is still enabled.
    EXPECT_FALSE(StartServiceWait(Name));
    EXPECT_EQ(FClock.NowMs() - Before, 2 * StartPollMinMs);
    EXPECT_TRUE(FSystemctl.Enabled());
}

// The wait itself, apart from systemd: a manager that reports progress the way a service does.
class TPendingService final : public IServiceControl {
public:
    std::optional<TServiceStatus> QueryStatus(const std::string&) override
    {
        ++Queries;
        // Hands out the queued statuses in turn, then repeats the last one; the comma expression
        // stores the front in Last, pops it and yields Last. With an empty queue the service stays
        // start-pending at check point 0.
        return Statuses.empty() ? Last : (Last = Statuses.front(), Statuses.pop_front(), Last);
    }
    bool Start(const std::string&) override { return true; }
    bool SetAutoStart(const std::string&) override
    {
        AutoStart = true;
        return true;
    }

    std::deque<TServiceStatus> Statuses;
    TServiceStatus Last{ServiceStartPending, 0, 0};
    int Queries = 0;
    bool AutoStart = false;
};

TEST_F(ServiceManager, WaitEndsAtItsLimitOrWhenTheCheckPointGoesBackAndSleepsTheWaitHint)
{
    const struct {
        const char* Name;
        std::deque<TServiceStatus> Statuses;
        bool Running;
        std::uint64_t Waited;
    } Cases[] = {
        {"start pending for ever", {}, false, StartWaitLimitMs},
        {"wait hints above the least sleep",
         {{ServiceStartPending, 1, 2000}, {ServiceStartPending, 2, 3000}, {ServiceRunning, 3, 0}},
         true,
         5000},
        {"check point going back",
         {{ServiceStartPending, 5, 0}, {ServiceStartPending, 4, 0}, {ServiceRunning, 6, 0}},
         false,
         StartPollMinMs},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPendingService Service;
        Service.Statuses = Case.Statuses;
        SetServiceControl(&Service);
        const auto Before = FClock.NowMs();
        EXPECT_EQ(StartServiceWait(Name), Case.Running);
        EXPECT_EQ(FClock.NowMs() - Before, Case.Waited);
        EXPECT_TRUE(Service.AutoStart);
    }
}

TEST_F(ServiceManager, UnknownRefusedOrUnaskableServiceIsNotInstalledAndNotStarted)
{
    FSystemctl.SetInstalled(false);
    // An unknown unit counts as not installed and stopped, and starting it fails.
    EXPECT_FALSE(IsServiceInstalled(Name));
    EXPECT_EQ(GetServiceState(Name), ServiceStopped);
    EXPECT_FALSE(StartServiceWait(Name));

    FSystemctl.SetInstalled(true);
    // When its status cannot be queried, an installed unit counts as not installed.
    FSystemctl.DenyQueries();
    EXPECT_FALSE(IsServiceInstalled(Name));
    FSystemctl.RefuseStart();
    // A refused start returns false and, unlike the failed start above, leaves the unit not
    // enabled.
    EXPECT_FALSE(StartServiceWait(Name));
    EXPECT_FALSE(FSystemctl.Enabled());
}

TEST_F(ServiceManager, WithoutSystemdRunningNothingIsAskedAndNothingIsInstalled)
{
    // A run folder that does not exist means systemd is not running: the test expects no systemctl
    // call at all and every check to report false.
    TSystemctlServiceControl NoSystemd(FSystemctl.Program(), FSystemctl.RunFolder() + "/absent");
    SetServiceControl(&NoSystemd);
    FSystemctl.SetInstalled(true);
    FSystemctl.SetState("active");
    EXPECT_FALSE(IsServiceInstalled(Name));
    EXPECT_FALSE(IsServiceRunning(Name));
    EXPECT_FALSE(StartServiceWait(Name));
    EXPECT_TRUE(FSystemctl.Calls().empty());
}

TEST(ServiceManagerSystem, AnAbsentUnitIsNotInstalledOnThisMachine)
{
    // The machine's own systemctl and systemd (running or not): a unit nobody installed.
    TSystemctlServiceControl System;
    SetServiceControl(&System);
    const std::string Absent = "orvane-test-absent-unit";
    EXPECT_FALSE(IsServiceInstalled(Absent));
    EXPECT_EQ(GetServiceState(Absent), ServiceStopped);
    EXPECT_FALSE(StartServiceWait(Absent));
    // Removed again so that no later test uses this local control after it is destroyed.
    SetServiceControl(nullptr);
}

TEST(ServiceManagerParsing, ShowAnswersAndUnitNames)
{
    const struct {
        const char* Text;
        bool Installed;
        std::uint32_t State;
    } Cases[] = {
        {"LoadState=loaded\nActiveState=active\n", true, ServiceRunning},
        {"ActiveState=activating\nLoadState=loaded", true, ServiceStartPending},
        {"LoadState=loaded\nActiveState=deactivating\n", true, ServiceStopPending},
        {"LoadState=loaded\nActiveState=failed\n", true, ServiceStopped},
        {"LoadState=masked\nActiveState=inactive\n", true, ServiceStopped},
        {"LoadState=not-found\nActiveState=inactive\n", false, 0},
        {"LoadState=\nActiveState=inactive\n", false, 0},
        {"LoadState=loaded\n", false, 0},
        {"", false, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const auto Status = ParseSystemctlShow(Case.Text);
        ASSERT_EQ(Status.has_value(), Case.Installed);
        if (Status) {
            EXPECT_EQ(Status->CurrentState, Case.State);
        }
    }
    // Letters, digits and "-_.@:\" are accepted; empty names, a leading dash, spaces, semicolons
    // and slashes are refused.
    for (const char* Good : {"ferrolink", "a-b_c.d@e:f\\x2d"})
        EXPECT_TRUE(IsValidUnitName(Good)) << Good;
    for (const char* Bad : {"", "-ferrolink", "ferro link", "ferrolink;reboot", "../x", "ferro/link"})
        EXPECT_FALSE(IsValidUnitName(Bad)) << Bad;
}

} // namespace
