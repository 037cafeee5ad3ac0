// The wizard's roads over the flow, without a toolkit: a recording window, recording boxes, an
// in-process register on a manual clock behind the driver, search engines and a setup environment
// of the test's own. Every work type and Wi-Fi mode, the Back links, Home, the exit question, the
// failing and the stopped run, the search page's sequence, and every road the step table allows
// asking its confirmation once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeRegister.h"
#include "RecordingDialogs.h"
#include "engine/ServiceManager.h"
#include "engine/SetupEnvironment.h"
#include "engine/SetupWorkTask.h"
#include "engine/untDriver.h"
#include "flow/AddressPresenter.h"
#include "flow/SearchDevicePresenter.h"
#include "flow/SelectWifiModePresenter.h"
#include "flow/SelectWorkTypePresenter.h"
#include "flow/StepTable.h"
#include "flow/WifiPointPresenter.h"
#include "flow/WizardFlow.h"
#include "flow/WorkProgressPresenter.h"
#include "kktlink/RegisterTables.h"
#include "platform/Clock.h"

// A step and a box read by their names in a failed expectation.
void PrintTo(TStep AStep, std::ostream* AOut)
{
    *AOut << StepName(AStep);
}

void PrintTo(const TBox& ABox, std::ostream* AOut)
{
    *AOut << "[" << ABox.Title << "] " << ABox.Text;
}

namespace {

// The boxes' texts, for a failed expectation.
std::string BoxTexts(const std::vector<TBox>& ABoxes)
{
    std::string texts;
    for (const auto& box : ABoxes)
        texts += " [" + box.Title + "] " + box.Text;
    return texts;
}

} // namespace

namespace {

using enum TStep;
using namespace std::chrono_literals;

// Only a stuck setup task waits this long: its pauses pass at once on the manual clock.
constexpr auto TaskLimit = 60s;
// How often the test looks at a running task, more often than a window does.
constexpr auto RunPoll = 5ms;

const char* const WSerial = "00001770100042";
const TSearchDeviceRec SerialRegister =
    TSearchDeviceRec::Create("ККТ", 0, WSerial, ConnectionTypeSerial, 7, 115200, "", 0, 0, "");
const TSearchDeviceRec NetworkRegister =
    TSearchDeviceRec::Create("ККТ", 0, "00001770100043", ConnectionTypeTCP, 0, 0, "10.0.0.50", 7778, 0, "");

// The flow's window: records each page switched to and each request to close; a close asks the
// exit question and, answered Yes, lets every page end, as a window's close does.
class TRecordingView final : public IFlowView {
public:
    explicit TRecordingView(TWizardFlow& AFlow, IFlowDialogs& ADialogs) : FFlow(AFlow), FDialogs(ADialogs) {}

    void SwitchPage(std::optional<TStep>, TStep ANew) override { Shown.push_back(ANew); }
    void FrameChanged() override {}
    void CloseWindow() override { Close(); }

    // The window's close button, or the flow's request.
    void Close()
    {
        if (!FDialogs.ConfirmExit())
            return;
        FFlow.CloseEvent();
        Closed = true;
    }

    std::vector<TStep> Shown;
    bool Closed = false;

private:
    TWizardFlow& FFlow;
    IFlowDialogs& FDialogs;
};

// A search engine that has found its records as soon as it starts.
class TListedEngine final : public TSearchDevice {
public:
    explicit TListedEngine(std::vector<TSearchDeviceRec> ARecords) : FRecords(std::move(ARecords)) {}
    bool Finished() override { return true; }
    void Start() override
    {
        ClearDevices();
        for (const auto& record : FRecords)
            AddDevice(record);
    }
    void Stop() override {}

private:
    std::vector<TSearchDeviceRec> FRecords;
};

// The proxy service, installed and running.
class TRunningService final : public IServiceControl {
public:
    std::optional<TServiceStatus> QueryStatus(const std::string&) override
    {
        return TServiceStatus{ServiceRunning, 0, 0};
    }
    bool Start(const std::string&) override { return true; }
    bool SetAutoStart(const std::string&) override { return true; }
};

// The PC as the setup task sees it: one register adapter, and a network search that finds the
// register at once.
class TFoundAtOnce final : public ISetupNetworkSearch {
public:
    void Start() override {}
    void Stop() override {}
    std::optional<TSearchDeviceRec> FindTCP() override { return NetworkRegister; }
};

class TTestEnvironment final : public ISetupEnvironment {
public:
    std::unique_ptr<ISetupNetworkSearch> CreateNetworkSearch() override { return std::make_unique<TFoundAtOnce>(); }
    void EnumEnabledAdapters(const std::string& ANamePart, std::vector<std::string>& AList) override
    {
        AList = {ANamePart + " adapter"};
    }
    void SetAdapterStaticIP(const std::string&, const std::string&, const std::string&) override {}
};

// A manual clock whose next sleep can be held: the setup task's worker then waits inside it until
// what the test waits for has happened, so that the test acts while the task runs.
class TGatedClock final : public platform::IClock {
public:
    std::uint64_t NowMs() override { return FClock.NowMs(); }
    void SleepMs(std::uint32_t AMilliseconds) override
    {
        FClock.SleepMs(AMilliseconds);
        std::unique_lock lock(FLock);
        if (!FHoldUntil)
            return;
        FHeld = true;
        FChanged.notify_all();
        // What ends the hold happens on another thread without telling the clock.
        while (!FHoldUntil())
            FChanged.wait_for(lock, HoldPoll);
        FHoldUntil = nullptr;
    }
    // Holds the next sleep until AUntil says so.
    void HoldUntil(std::function<bool()> AUntil)
    {
        const std::lock_guard lock(FLock);
        FHoldUntil = std::move(AUntil);
        FHeld = false;
    }
    // Waits until a sleep is being held.
    bool WaitHeld()
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, TaskLimit, [this] { return FHeld; });
    }

private:
    static constexpr auto HoldPoll = std::chrono::milliseconds(5);

    platform::TManualClock FClock;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::function<bool()> FHoldUntil;
    bool FHeld = false;
};

// What an engineer does on a road.
enum class TAct : std::uint8_t {
    acNext,
    acBack,
    acHome,
    acChoose,   // the work type or Wi-Fi mode of the page shown
    acProxyOn,  // the page's proxy box ticked, with a static address
    acWifiName, // a name for the Wi-Fi network
    acClose,    // the window's close button
};

struct TMove {
    TAct Act;
    std::int32_t Value = 0;
};

constexpr TMove Next{TAct::acNext};
constexpr TMove Back{TAct::acBack};
constexpr TMove Home{TAct::acHome};
constexpr TMove ProxyOn{TAct::acProxyOn};
constexpr TMove WifiName{TAct::acWifiName};
constexpr TMove Close{TAct::acClose};

constexpr TMove Choose(std::int32_t AValue)
{
    return {TAct::acChoose, AValue};
}

class Roads : public ::testing::Test {
protected:
    Roads()
    {
        platform::SetClock(&FClock);
        SetServiceControl(&FService);
        ResetRegister();
    }
    ~Roads() override
    {
        FView.reset();
        FFlow.reset();
        FreeDriver();
        SetServiceControl(nullptr);
        platform::SetClock(nullptr);
    }

    // A register of the family with Wi-Fi, its module joined to its network, that answers at the
    // address it was set up for.
    void ResetRegister()
    {
        FRegister.Reset();
        FRegister.ListensAnywhereAfterReboot = true;
        FRegister.Tables[{kktlink::stIdentity, kktlink::IdentityRow, kktlink::ifUIN}] = std::string("420001234");
        FRegister.Tables[{kktlink::stCommunication, kktlink::CommunicationRow, kktlink::cfWifiState}] =
            std::int32_t{kktlink::wsConnected};
        FRegister.Tables[{kktlink::stNetwork, kktlink::nrWifi, kktlink::nfAddressState}] =
            std::int32_t{kktlink::asObtained};
    }

    // The flow of a new run, its first page shown, over a register as new.
    void Open()
    {
        FView.reset();
        FFlow.reset();
        FreeDriver();
        FController = TController();
        FDialogs = TRecordingDialogs();
        const bool listens = FRegister.ListensAnywhereAfterReboot;
        ResetRegister();
        FRegister.ListensAnywhereAfterReboot = listens;
        TWizardSession session{FController,
                               [this]() -> TKassor& {
                                   CreateDriver([this] { return MakeDriver(); });
                                   return ::Driver();
                               },
                               [] { return DriverAssigned(); }, [this] { return Sources(); },
                               [] { return std::make_unique<TTestEnvironment>(); }};
        FFlow = std::make_unique<TWizardFlow>(std::move(session), FDialogs, FRunner);
        FView = std::make_unique<TRecordingView>(*FFlow, FDialogs);
        FFlow->SetView(FView.get());
        FFlow->Start();
    }

    std::unique_ptr<TKassor> MakeDriver()
    {
        auto backend = FRegister.CreateBackend();
        backend->SetProperty("DriverMajorVersion", std::int32_t{5});
        backend->SetProperty("DriverMinorVersion", std::int32_t{19});
        backend->SetProperty("DriverRelease", std::int32_t{0});
        backend->SetProperty("DriverBuild", std::int32_t{1100});
        backend->SetProperty("ECRSoftDate",
                             TKassorDate{std::chrono::year{2024}, std::chrono::month{5}, std::chrono::day{17}});
        backend->SetProperty("SerialNumber", std::string(WSerial));
        return std::make_unique<TKassor>(std::move(backend));
    }

    // Each search finds the next round's records; the last round repeats.
    TSearchSources Sources()
    {
        TSearchSources sources;
        sources.AddEngines = [this](TSearchDeviceMulti& ASearch) {
            const auto round = std::min(FSearches++, FFinds.size() - 1);
            ASearch.AddItem(std::make_unique<TListedEngine>(FFinds.at(round)));
        };
        sources.Adapters = [this] { return FAdapters; };
        sources.ConfigureAdapter = [this](const std::string& AAdapter, const std::string& AAddress,
                                          const std::string& AMask) {
            FConfigured.push_back(AAdapter + " " + AAddress + " " + AMask);
        };
        return sources;
    }

    TStep Shown() const { return FFlow->VisibleStep().value(); }

    TSearchDevicePresenter& SearchPage() const { return FFlow->PresenterAs<TSearchDevicePresenter>(stSearchDevice); }
    TWorkProgressPresenter& ProgressPage() const { return FFlow->PresenterAs<TWorkProgressPresenter>(stWorkProgress); }

    // The view's timer on the search page until the search has ended.
    void EndSearch() const
    {
        for (int tick = 0; SearchPage().View().Polling && tick < 100; ++tick)
            SearchPage().Tick();
    }

    // The view's timer on the progress page until the setup task has ended.
    bool EndRun() const
    {
        const auto deadline = std::chrono::steady_clock::now() + TaskLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            ProgressPage().Tick();
            if (ProgressPage().View().Ended)
                return true;
            std::this_thread::sleep_for(RunPoll);
        }
        return false;
    }

    // What the page shown does with AMove; the search and the run end before the page is left, as
    // the engineer waits for them.
    void Do(const TMove& AMove)
    {
        switch (AMove.Act) {
        case TAct::acNext:
            if (Shown() == stSearchDevice)
                EndSearch();
            FFlow->PressNext();
            break;
        case TAct::acBack:
            FFlow->PressPrev();
            break;
        case TAct::acHome:
            FFlow->PressHome();
            break;
        case TAct::acChoose:
            if (Shown() == stSelectWorkType)
                FFlow->PresenterAs<TSelectWorkTypePresenter>(Shown()).Select(static_cast<TWorkType>(AMove.Value));
            else
                FFlow->PresenterAs<TSelectWifiModePresenter>(Shown()).Select(AMove.Value);
            break;
        case TAct::acProxyOn: {
            auto& page = FFlow->PresenterAs<TAddressPresenter>(Shown());
            page.SetStatic(true);
            page.SetProxy(true);
            break;
        }
        case TAct::acWifiName:
            FFlow->PresenterAs<TWifiPointPresenter>(Shown()).SetName("Сеть");
            break;
        case TAct::acClose:
            FView->Close();
            break;
        }
        if (FFlow->VisibleStep() == stWorkProgress && ProgressPage().View().Polling) {
            ASSERT_TRUE(EndRun()) << "the setup task did not end";
        }
    }

    TGatedClock FClock;
    TFakeRegister FRegister{FClock};
    TRunningService FService;
    TController FController;
    TRecordingDialogs FDialogs;
    TInlineTaskRunner FRunner;
    std::unique_ptr<TWizardFlow> FFlow;
    std::unique_ptr<TRecordingView> FView;
    std::vector<std::vector<TSearchDeviceRec>> FFinds{{SerialRegister}};
    std::size_t FSearches = 0;
    std::vector<std::string> FAdapters;
    std::vector<std::string> FConfigured;
};

const TBox Confirmation = QueryBox(texts::ConfirmSettings);
const TBox ExitQuestion = ExitQuestionBox();

TEST_F(Roads, EveryWorkTypeAndWifiModeBackLinksHomeAndTheExitQuestion)
{
    const auto ok = TBoxAnswer::bnOk;
    const auto cancel = TBoxAnswer::bnCancel;
    const auto yes = TBoxAnswer::bnYes;
    const auto no = TBoxAnswer::bnNo;
    const struct {
        const char* Name;
        std::vector<TMove> Moves;
        std::vector<TBoxAnswer> Answers;
        // The pages switched to after the first, in order.
        std::vector<TStep> Pages;
        std::vector<TBox> Boxes;
        // How the run on the progress page ended, when one ran.
        std::optional<bool> Succeeded = std::nullopt;
        bool Closed = false;
    } Cases[] = {
        {"NCM: the proxy check follows, then the confirmation, the run, a new register",
         {Next, Next, Choose(wtNCM), Next, Next, Next, Next},
         {ok},
         {stSearchDevice, stSelectWorkType, stSetupNCMParams, stCheckProxy, stWorkProgress, stConnectDevice},
         {Confirmation},
         true},
        {"RNDIS",
         {Next, Next, Choose(wtRNDIS), Next, Next, Next},
         {ok},
         {stSearchDevice, stSelectWorkType, stSetupRNDISParams, stCheckProxy, stWorkProgress},
         {Confirmation},
         true},
        {"Ethernet without the proxy: Cancel keeps the page, OK runs",
         {Next, Next, Choose(wtEthernet), Next, Next, Next},
         {cancel, ok},
         {stSearchDevice, stSelectWorkType, stSetupEthernetParams, stWorkProgress},
         {Confirmation, Confirmation},
         true},
        {"Ethernet with the proxy: the confirmation comes after the proxy check",
         {Next, Next, Choose(wtEthernet), Next, ProxyOn, Next, Next},
         {ok},
         {stSearchDevice, stSelectWorkType, stSetupEthernetParams, stCheckProxy, stWorkProgress},
         {Confirmation},
         true},
        {"Wi-Fi off: straight to the run, without a confirmation",
         {Next, Next, Choose(wtWifi), Next, Choose(WiFiModeOff), Next},
         {},
         {stSearchDevice, stSelectWorkType, stSelectWifiMode, stWorkProgress},
         {},
         true},
        {"Wi-Fi client without the proxy: network, access point, confirmation",
         {Next, Next, Choose(wtWifi), Next, Choose(WiFiModePowerSaving), Next, Next, WifiName, Next},
         {ok},
         {stSearchDevice, stSelectWorkType, stSelectWifiMode, stSetupWifiParams, stSetupWifiPoint, stWorkProgress},
         {Confirmation},
         true},
        {"Wi-Fi client with the proxy: the proxy check between network and access point",
         {Next, Next, Choose(wtWifi), Next, Choose(WiFiModeNoPowerSaving), Next, ProxyOn, Next, Next, WifiName, Next},
         {ok},
         {stSearchDevice, stSelectWorkType, stSelectWifiMode, stSetupWifiParams, stCheckProxy, stSetupWifiPoint,
          stWorkProgress},
         {Confirmation},
         true},
        {"Wi-Fi access point",
         {Next, Next, Choose(wtWifi), Next, Choose(WiFiModeAccessPoint), Next, WifiName, Next},
         {ok},
         {stSearchDevice, stSelectWorkType, stSelectWifiMode, stSetupWifiPoint, stWorkProgress},
         {Confirmation},
         true},
        {"Back returns along the road taken, Home from anywhere",
         {Next, Next, Choose(wtWifi), Next, Choose(WiFiModeAccessPoint), Next, Back, Back, Back, Next, Home},
         {},
         {stSearchDevice, stSelectWorkType, stSelectWifiMode, stSetupWifiPoint, stSelectWifiMode, stSelectWorkType,
          stSearchDevice, stSelectWorkType, stConnectDevice},
         {}},
        {"Back from the access point page after the network page returns to the network page",
         {Next, Next, Choose(wtWifi), Next, Choose(WiFiModePowerSaving), Next, Next, Back, Back},
         {},
         {stSearchDevice, stSelectWorkType, stSelectWifiMode, stSetupWifiParams, stSetupWifiPoint, stSetupWifiParams,
          stSelectWifiMode},
         {}},
        {"the exit question declined keeps the page, accepted closes",
         {Next, Close, Close},
         {no, yes},
         {stSearchDevice},
         {ExitQuestion, ExitQuestion},
         std::nullopt,
         true},
        {"\"Выход\" after the run asks the exit question",
         {Next, Next, Choose(wtEthernet), Next, Next, Back, Back},
         {ok, no, yes},
         {stSearchDevice, stSelectWorkType, stSetupEthernetParams, stWorkProgress},
         {Confirmation, ExitQuestion, ExitQuestion},
         true,
         true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Open();
        FDialogs.Answers.assign(Case.Answers.begin(), Case.Answers.end());
        for (std::size_t move = 0; move < Case.Moves.size(); ++move) {
            SCOPED_TRACE("move " + std::to_string(move + 1) + " on " + StepName(Shown()));
            ASSERT_NO_THROW(Do(Case.Moves[move])) << BoxTexts(FDialogs.Boxes);
        }
        ASSERT_FALSE(FView->Shown.empty());
        EXPECT_EQ(std::vector<TStep>(FView->Shown.begin() + 1, FView->Shown.end()), Case.Pages);
        EXPECT_EQ(FDialogs.Boxes, Case.Boxes) << BoxTexts(FDialogs.Boxes);
        EXPECT_TRUE(FDialogs.Answers.empty()) << "a box the road expects was not asked";
        EXPECT_EQ(FView->Closed, Case.Closed);
        if (Case.Succeeded) {
            const auto& view = ProgressPage().View();
            EXPECT_TRUE(view.Ended);
            EXPECT_EQ(view.Result, *Case.Succeeded ? texts::ResultSucceeded : texts::ResultFailed) << view.Info;
        }
    }
}

TEST_F(Roads, AFailedRunSaysWhyAndOffersTheTwoWaysOut)
{
    FRegister.ListensAnywhereAfterReboot = false;
    Open();
    FDialogs.Answers = {TBoxAnswer::bnOk};
    for (const auto& move : {Next, Next, Choose(wtEthernet), Next, Next})
        Do(move);
    ASSERT_EQ(Shown(), stWorkProgress) << BoxTexts(FDialogs.Boxes);
    const auto& view = ProgressPage().View();
    EXPECT_EQ(view.Result, texts::ResultFailed);
    EXPECT_NE(view.Info.find("192.168.137.111:7778"), std::string::npos) << view.Info;
    const auto& frame = FFlow->Frame();
    EXPECT_EQ(frame.Caption, texts::CaptionFailed);
    EXPECT_EQ(frame.CaptionColor, clRed);
    EXPECT_EQ(frame.PrevText, texts::ExitButton);
    EXPECT_EQ(frame.NextText, texts::NewDeviceButton);
    EXPECT_TRUE(FFlow->NextUsable() && FFlow->PrevUsable() && FFlow->HomeUsable());
    Do(Next);
    EXPECT_EQ(Shown(), stConnectDevice);
    EXPECT_EQ(FDialogs.Boxes, std::vector<TBox>{Confirmation});
}

TEST_F(Roads, StopDuringTheRunEndsItAsFailedAndKeepsTheWizardUsable)
{
    Open();
    FDialogs.Answers = {TBoxAnswer::bnOk};
    for (const auto& move : {Next, Next, Choose(wtEthernet), Next})
        Do(move);
    // The task is held in its first pause until "Прервать" is pressed; the buttons wait for it.
    auto& state = ProgressPage().Task().State();
    FClock.HoldUntil([&state] { return state.StopRequested(); });
    FFlow->PressNext();
    ASSERT_EQ(Shown(), stWorkProgress);
    ASSERT_TRUE(FClock.WaitHeld());
    ProgressPage().Tick();
    EXPECT_TRUE(ProgressPage().View().StopEnabled);
    EXPECT_FALSE(FFlow->NextUsable() || FFlow->PrevUsable() || FFlow->HomeUsable());
    ProgressPage().StopTask();
    ASSERT_TRUE(EndRun());
    EXPECT_EQ(ProgressPage().View().Result, texts::ResultFailed);
    EXPECT_FALSE(ProgressPage().View().StopEnabled);
    EXPECT_TRUE(FFlow->HomeUsable());
    Do(Home);
    EXPECT_EQ(Shown(), stConnectDevice);
}

TEST_F(Roads, TheSearchPagesSequence)
{
    const TBox NothingFound = NoticeBox(texts::NoDeviceFound);
    const TBox SeveralAdapters = WarningBox(texts::AttentionTitle, texts::SeveralAdapters);
    const struct {
        const char* Name;
        // What each search finds, in turn.
        std::vector<std::vector<TSearchDeviceRec>> Finds;
        std::vector<std::string> Adapters;
        bool StoppedByEngineer;
        bool AdapterAnswer;
        std::vector<TBox> Boxes;
        int AdapterDialogs;
        std::size_t Configured;
        std::size_t Rows;
        // The row selected when the search has ended; Next goes on only with one.
        std::optional<std::size_t> Selected;
    } Cases[] = {
        {"nothing found, no register adapter", {{}}, {}, false, false, {NothingFound}, 0, 0, 0, std::nullopt},
        {"nothing found after a stop: no message", {{}}, {}, true, false, {}, 0, 0, 0, std::nullopt},
        {"nothing found, one register adapter: offered, declined",
         {{}},
         {"usb0"},
         false,
         false,
         {},
         1,
         0,
         0,
         std::nullopt},
        {"nothing found, two register adapters: warned, the first given an address, found on the search again",
         {{}, {SerialRegister}},
         {"usb0", "usb1"},
         false,
         true,
         {SeveralAdapters},
         1,
         1,
         1,
         0},
        {"found on a serial line: selected", {{SerialRegister}}, {}, false, false, {}, 0, 0, 1, 0},
        {"found on the network only: listed, not selected",
         {{NetworkRegister}},
         {},
         false,
         false,
         {},
         0,
         0,
         1,
         std::nullopt},
        {"found twice and on both: each once, the serial one selected",
         {{NetworkRegister, SerialRegister, SerialRegister}},
         {},
         false,
         false,
         {},
         0,
         0,
         2,
         1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FFinds = Case.Finds;
        FSearches = 0;
        FAdapters = Case.Adapters;
        FConfigured.clear();
        Open();
        FDialogs.AdapterAnswer = Case.AdapterAnswer;
        Do(Next);
        ASSERT_EQ(Shown(), stSearchDevice);
        if (Case.StoppedByEngineer)
            SearchPage().StopSearch();
        EndSearch();
        // A configured adapter searches again; the test's timer ends that search too.
        EndSearch();
        const auto& view = SearchPage().View();
        EXPECT_EQ(FDialogs.Boxes, Case.Boxes);
        EXPECT_EQ(FDialogs.AdapterDialogs, Case.AdapterDialogs);
        EXPECT_EQ(FConfigured.size(), Case.Configured);
        if (!FConfigured.empty()) {
            EXPECT_EQ(FConfigured.front().rfind("usb0 ", 0), 0u) << FConfigured.front();
        }
        EXPECT_EQ(view.Rows.size(), Case.Rows);
        EXPECT_EQ(view.Selected, Case.Selected);
        EXPECT_EQ(view.Stopped, Case.StoppedByEngineer);
        EXPECT_EQ(FFlow->NextUsable(), Case.Selected.has_value());
        EXPECT_EQ(view.HintVisible, Case.Selected.has_value());
        if (!Case.Selected)
            continue;
        // Next reads the chosen register's identity and moves on.
        FDialogs.Boxes.clear();
        Do(Next);
        EXPECT_EQ(Shown(), stSelectWorkType);
        EXPECT_EQ(FController.DeviceConnectionParams.ConnectionType, ConnectionTypeSerial);
        EXPECT_EQ(FController.DeviceParams.SerialNumber, WSerial);
        EXPECT_EQ(FController.DeviceParams.UIN, "420001234");
        EXPECT_TRUE(FDialogs.Boxes.empty());
    }
}

// The choices that decide a road: every work type, every Wi-Fi mode, the proxy on and off.
struct TRoadChoices {
    TWorkType WorkType;
    std::int32_t WifiMode;
    bool Proxy;
};

TEST_F(Roads, EveryRoadTheStepTableAllowsAsksItsConfirmationExactlyOnce)
{
    std::vector<TRoadChoices> roads;
    for (const auto type : {wtNCM, wtRNDIS, wtEthernet, wtWifi})
        for (const auto mode : {WiFiModeOff, WiFiModePowerSaving, WiFiModeNoPowerSaving, WiFiModeAccessPoint})
            for (const bool proxy : {false, true})
                if (type == wtWifi || mode == WiFiModeOff)
                    roads.push_back({type, mode, proxy});
    for (const auto& road : roads) {
        SCOPED_TRACE(std::string(WorkTypeTitle(road.WorkType)) + " mode " + std::to_string(road.WifiMode) +
                     (road.Proxy ? " proxy" : ""));
        Open();
        FDialogs.Answers = {TBoxAnswer::bnOk};
        Do(Next);
        Do(Next);
        Do(Choose(road.WorkType));
        // Every page up to the run, filled as the road's choices say; a road that goes round in a
        // circle ends at the step count.
        for (std::size_t page = 0; page < StepCount && Shown() != stWorkProgress; ++page) {
            const auto step = Shown();
            if (step == stSelectWifiMode)
                Do(Choose(road.WifiMode));
            if (step == stSetupWifiPoint)
                Do(WifiName);
            if ((step == stSetupEthernetParams || step == stSetupWifiParams) && road.Proxy)
                Do(ProxyOn);
            Do(Next);
            ASSERT_NE(Shown(), step) << "Next did not leave " << StepName(step) << BoxTexts(FDialogs.Boxes);
        }
        ASSERT_EQ(Shown(), stWorkProgress);
        const auto confirmations = std::count(FDialogs.Boxes.begin(), FDialogs.Boxes.end(), Confirmation);
        // Wi-Fi switched off writes one field and is not confirmed.
        const bool confirmed = !(road.WorkType == wtWifi && road.WifiMode == WiFiModeOff);
        EXPECT_EQ(confirmations, confirmed ? 1 : 0);
        EXPECT_EQ(FDialogs.Boxes.size(), static_cast<std::size_t>(confirmations)) << "no other box on the road";
        EXPECT_EQ(ProgressPage().View().Result, texts::ResultSucceeded) << ProgressPage().View().Info;
    }
}

} // namespace
