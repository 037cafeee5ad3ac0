// The work progress page offscreen: what it shows of a failed run and the final choices it
// leaves, and a window closed while the setup task runs, which waits for the task.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "EmulatorProcess.h"
#include "RecordingHost.h"
#include "TestNetns.h"
#include "WindowTestSupport.h"
#include "engine/AnnouncementPort.h"
#include "engine/SearchDevice.Serial.h"
#include "engine/SetupEnvironment.h"
#include "engine/SetupWorkTask.h"
#include "engine/untDriver.h"
#include "flow/StepTable.h"
#include "platform/Clock.h"
#include "qt/UiText.h"
#include "qt/fmuWorkProgress.h"

namespace {

// The main window as the page sees it through its flow, over the process's controller and driver.
class TRecordingWindow final : public TRecordingHost {
public:
    TController& Controller() override { return ::Controller(); }
    TKassor& Driver() override { return ::Driver(); }
    bool DriverAssigned() override { return ::DriverAssigned(); }
};

// The page over its presenter, as the main window puts them together.
struct TProgressPage {
    explicit TProgressPage(IStepHost& AHost)
        : Presenter(AHost, std::make_unique<TSetupEnvironment>(AnnouncementPort())), Page(Presenter)
    {
        Presenter.SetOnChange([this] { Page.Render(); });
    }
    TWorkProgressPresenter Presenter;
    TfmWorkProgress Page;
};

// A manual clock whose first sleeps wait until the test opens it: the task stays in its first
// pause for as long as the test needs.
class TGatedClock final : public platform::IClock {
public:
    std::uint64_t NowMs() override { return FClock.NowMs(); }
    void SleepMs(std::uint32_t AMilliseconds) override
    {
        {
            std::unique_lock Lock(FLock);
            FSleeping = true;
            FOpened.wait(Lock, [this] { return FOpen; });
        }
        FClock.SleepMs(AMilliseconds);
    }
    void Open()
    {
        std::lock_guard Lock(FLock);
        FOpen = true;
        FOpened.notify_all();
    }
    bool Sleeping()
    {
        std::lock_guard Lock(FLock);
        return FSleeping;
    }

private:
    platform::TManualClock FClock{1000000};
    std::mutex FLock;
    std::condition_variable FOpened;
    bool FOpen = false;
    bool FSleeping = false;
};

class WorkProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        std::ofstream(FDriverConf) << "[driver]\n";
        CreateDriver();
    }
    void TearDown() override
    {
        FreeDriver();
        platform::SetClock(nullptr);
    }

    TTempFolder FFolder;
    std::string FDriverConf = FFolder.Path() + "/kassor.conf";
    TEnvironmentVariable FConf{"KASSOR_DRIVER_CONF", FDriverConf};
    TRecordingWindow Window;
};

} // namespace

TEST_F(WorkProgress, AFailedRunShowsTheTasksTextAndLeavesTheTwoFinalChoices)
{
    Controller().WorkType = wtUnknown;
    TProgressPage Shown(Window);
    auto& Page = Shown.Page;
    Page.show();
    for (int Visit = 0; Visit < 2; ++Visit) {
        Shown.Presenter.FormShow();
        // A new visit hides the last one's outcome before anything else.
        EXPECT_FALSE(Page.ResultLabel()->isVisible());
        EXPECT_FALSE(Page.FinalLabel()->isVisible());
        EXPECT_FALSE(Window.AnyNavigation());
        ASSERT_TRUE(WaitWithEvents([&] { return !Page.TimerActive(); }));

        EXPECT_EQ(StdText(Page.StatusEdit()->text()), "Ошибка");
        EXPECT_EQ(StdText(Page.ResultLabel()->text()), "Ошибка: ");
        EXPECT_EQ(Page.ResultLabel()->palette().color(QPalette::WindowText), UiColor(clRed));
        EXPECT_EQ(StdText(Page.InfoMemo()->toPlainText()), "Не выбран тип подключения ККТ");
        EXPECT_TRUE(Page.ResultLabel()->isVisible() && Page.InfoMemo()->isVisible());
        EXPECT_TRUE(Page.FinalLabel()->isVisible() && Page.FinalLabel2()->isVisible());
        EXPECT_FALSE(Page.StopButton()->isEnabled());
        EXPECT_EQ(Window.Caption, "Ошибка");
        EXPECT_EQ(Window.CaptionColor, clRed);
        EXPECT_TRUE(Window.NextEnabled && Window.PrevEnabled && Window.HomeEnabled && Window.SettingsEnabled);
        EXPECT_EQ(Window.PrevText, "Выход");
        EXPECT_EQ(Window.PrevAction, baClose);
        EXPECT_EQ(Window.NextText, "Настроить новую ККТ");
        EXPECT_EQ(Window.NextAction, baNext);
        Window = TRecordingWindow();
    }
    // Next ("Настроить новую ККТ") leads to the first page.
    EXPECT_EQ(NextStepRow(TStep::stWorkProgress, Controller()).To, TStep::stConnectDevice);
}

TEST_F(WorkProgress, ClosingWhileTheTaskRunsWaitsForItAndLosesNothing)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root: the register comes back on the fixed port 7778 in a namespace of the test's own";
    TTestNetns Ns;
    TInsideNetns Inside(Ns);
    TGatedClock Clock;
    platform::SetClock(&Clock);
    TEmulatorProcess Register({"--family", "nxp", "--reboot-time", "100"});

    auto& D = Driver();
    D.SetConnectionType(ConnectionTypeTCP);
    D.SetIPAddress("127.0.0.1");
    D.SetTCPPort(Register.Port());
    D.SetPassword(DevicePassword());
    D.SetTimeout(5000);
    auto& C = Controller();
    C.DeviceParams.UIN = ReadTableString(D, kktlink::stIdentity, kktlink::IdentityRow, kktlink::ifUIN);
    C.WorkType = wtEthernet;
    C.EthernetParams.isStatic = true;
    C.EthernetParams.IP = MakeIPAddress(127, 0, 0, 2);
    C.EthernetParams.Mask = MakeIPAddress(255, 0, 0, 0);
    C.EthernetParams.Gateway = MakeIPAddress(127, 0, 0, 1);
    C.EthernetParams.SocksEnabled = false;

    auto Shown = std::make_unique<TProgressPage>(Window);
    auto* Page = &Shown->Page;
    std::atomic<bool> Succeeded{false};
    Page->Task().SetOnCompleted([&](TWorkThread& ATask) { Succeeded = ATask.State().Succeeded(); });
    Page->show();
    Shown->Presenter.FormShow();
    ASSERT_TRUE(WaitWithEvents([&] { return StdText(Page->StatusEdit()->text()) == "Ожидание устройства"; }));
    EXPECT_TRUE(Clock.Sleeping());
    EXPECT_FALSE(Window.AnyNavigation());
    EXPECT_TRUE(Page->StopButton()->isEnabled());

    // The main window frees its pages when it closes; the page's task is still in its pause.
    std::thread Opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Clock.Open();
    });
    Shown.reset();
    Opener.join();
    EXPECT_TRUE(Succeeded);
    const auto Journal = Register.Journal();
    std::size_t Reboot = Journal.size();
    std::size_t LinkTest = Journal.size();
    for (std::size_t I = 0; I < Journal.size(); ++I) {
        if (Journal[I].find(" RebootKKT ") != std::string::npos)
            Reboot = I;
        else if (Journal[I].find(" GetECRStatus ") != std::string::npos && Reboot < I)
            LinkTest = I;
    }
    EXPECT_LT(Reboot, LinkTest) << "the link test after the reboot ran before the page was gone";
}
